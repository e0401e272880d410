#include "newton1_form.h"

#include "gdi_canvas.h"
#include "newton1_pictures.h"

namespace sim::newton1 {

using namespace sim::win;

namespace {

const wchar_t* const kBodyNames[kBodyCount] = {L"picPlanet(0)", L"picPlanet(1)"};

// Placement in twips, as designed (the images inside the canvas in pixels).
const ControlSpec kNewton1Form[] = {
    TitleLabel(L"Label2", L"Δορυφοροποίηση", 600, 240, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 960, .width = 4740, .height = 4740,
     .back = Color::Fixed(kBlack)},
    // Windowless sprites, painted in this order over the canvas: the orbiting body
    // moves on every tick and passes over the corners of the Earth's picture.
    {.kind = Kind::Shape, .name = kBodyNames[0], .parent = L"picCanvas", .width = kEarthPictureSize,
     .height = kEarthPictureSize, .flags = kPixels, .toolTip = L"Γη"},
    {.kind = Kind::Shape, .name = kBodyNames[1], .parent = L"picCanvas", .width = kSatellitePictureSize,
     .height = kSatellitePictureSize, .flags = kPixels, .toolTip = L"Σελήνη"},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 5040, .top = 960, .width = 2535, .height = 2655,
     .caption = L"Ρυθμίσεις"},
    // Both echo labels are hidden: the user sees the sliders without numbers.
    {.kind = Kind::Frame, .name = L"Frame2", .parent = L"Frame1", .left = 120, .top = 240, .width = 2295,
     .height = 1095, .caption = L"Ταχύτητα"},
    {.kind = Kind::Label, .name = L"txtSpeed", .parent = L"Frame2", .left = 1800, .top = 0, .width = 375,
     .height = 255, .caption = L"1", .flags = kHidden},
    {.kind = Kind::Frame, .name = L"Frame3", .parent = L"Frame1", .left = 120, .top = 1440, .width = 2295,
     .height = 1095, .caption = L"Κλίμακα χρόνου"},
    {.kind = Kind::Label, .name = L"txtFramesPerSecond", .parent = L"Frame3", .left = 1800, .top = 0, .width = 375,
     .height = 255, .caption = L"1", .flags = kHidden},
};

// What a screen reader hears: the launch speed by its frame's caption, the canvas
// (its value is the running state; the bodies are its items by their tool tips).
const AccessRow kAccess[] = {
    {L"SpeedSlider", {.nameFrom = L"Frame2", .valueFrom = L"txtSpeed"}},
    {L"picCanvas",
     {.name = L"Δορυφόρος γύρω από τη Γη",
      .description = L"Η Γη στη μέση, σε μαύρο ουρανό. Ένας δορυφόρος ξεκινά οριζόντια πάνω από τη Γη με την "
                     L"ταχύτητα που δίνει ο ρυθμιστής και κινείται με την έλξη της βαρύτητας: ανάλογα με την "
                     L"ταχύτητα γυρίζει γύρω από τη Γη, πέφτει πάνω της ή απομακρύνεται."}},
};

// Transport buttons and catcher on the form; Timer1 set by the frame rate at each Run.
constexpr TimedDesign kTimed{.transport = {.run = {5520, 4200}, .pause = {6000, 4200}, .clear = {6600, 4200},
                                           .catcher = {4920, 3840, 2895, 1455}},
                             .timerMs = 1000};

// The keyboard's way through the form, in the order of the design table.
constexpr FocusStop kFocusOrder[] = {{L"SpeedSlider"}, {L"FramesSlider"}, {L"cmdRun"}, {L"cmdPause"}, {L"cmdClear"}};

}  // namespace

Newton1Form::Newton1Form(const FormClass& cls)
    : TimedForm(cls, model_.transport, kTimed, &model_.frameRate), model_(*this) {}

Newton1Form::~Newton1Form() { *alive_ = false; }

void Newton1Form::BuildChildren() {
    Form& f = GetForm();
    f.Build(kNewton1Form);
    f.Get<Shape>(kBodyNames[0]).picture = DrawPicture(kEarthPictureSize, kEarthPictureSize, kBlack, &DrawEarthPicture);
    f.Get<Shape>(kBodyNames[1]).picture = DrawPicture(kSatellitePictureSize, kSatellitePictureSize, kBlack, &DrawSatellitePicture);
    f.AddSlider(L"SpeedSlider", L"Frame2", 120, 360, 2055, 495, model_.speedSlider);
    AddFramesSlider(L"Frame3", 120, 360, 2055, 495);
    f.SetAccess(kAccess);
}

Canvas& Newton1Form::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

void Newton1Form::SetSpeedCaption(const std::wstring& text) { GetForm().Get<Label>(L"txtSpeed").SetCaption(text); }

Control& Newton1Form::Body(int index) const {
    return GetForm().Get<Control>(kBodyNames[index]);
}

void Newton1Form::MoveBody(int index, double left, double top) { Body(index).Move(left, top); }

double Newton1Form::BodyWidth(int index) const { return Body(index).Width(); }

double Newton1Form::BodyHeight(int index) const { return Body(index).Height(); }

bool Newton1Form::ShowCollisionMessage() {
    const std::shared_ptr<bool> alive = alive_;
    ShowMessage(Window(), kCollisionText, L"");
    return *alive;
}

std::span<const FocusStop> Newton1Form::FocusOrder() const { return kFocusOrder; }

std::unique_ptr<ControlForm> CreateNewton1Form(const FormClass& cls) { return std::make_unique<Newton1Form>(cls); }

}  // namespace sim::newton1
