#include "combination_form.h"

#include "body_picture_bitmaps.h"

namespace sim::combination {

using namespace sim::win;
using orbits::BodyPicture;

namespace {

constexpr const wchar_t* kImageName[kBodies] = {L"picPlanet2(0)", L"picPlanet2(1)", L"picPlanet2(2)"};

// A frame of the settings (inside Frame5) holding a slider and the label that echoes it.
constexpr SliderFrame SettingsFrame(const wchar_t* frame, const wchar_t* caption, const wchar_t* slider,
                                    const wchar_t* label, const wchar_t* labelDesignCaption, int top) {
    return SliderFrame{.frame = {.name = frame, .parent = L"Frame5", .left = 120, .top = top, .width = 2415,
                                 .height = 795, .caption = caption},
                       .label = {.name = label, .left = 1920, .top = 330, .width = 375, .height = 255,
                                 .caption = labelDesignCaption, .flags = kCentre},
                       .slider = slider, .left = 120, .top = 240, .width = 1740, .height = 420};
}
// The frame rate's: the timed form adds FramesSlider and serves txtFramesPerSecond by these names.
constexpr SliderFrame kFramesFrame =
    SettingsFrame(L"Frame1", L"Κλίμακα χρόνου", L"FramesSlider", L"txtFramesPerSecond", L"20", 660);
// The model's own sliders, in the order of their captions.
constexpr SliderFrame kModelFrames[] = {
    SettingsFrame(L"Frame2", L"Ταχ. περιστροφής Π1", L"PlanetSlider", L"PlanetLabel", L"Label1", 1500),
    SettingsFrame(L"Frame3", L"Ταχ. περιστροφής Π2", L"SatelliteSlider", L"SatelliteLabel", L"Label2", 2340),
    SettingsFrame(L"Frame4", L"Απόσταση πλανητών", L"DistanceSlider", L"DistanceLabel", L"Label6", 3180),
};

// Placement in twips, as designed; the bodies' images in pixels inside the view.
const ControlSpec kCombinationForm[] = {
    TitleLabel(L"Label2", L"Γεωκεντρικό μοντέλο", 480, 240, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 840, .width = 4680, .height = 4050},
    // The bodies: pictures painted by the view itself (no windows of their own, so
    // a step costs two small repaints each); the Earth's is hidden.
    {.kind = Kind::Shape, .name = kImageName[0], .parent = L"picCanvas", .width = 16, .height = 16, .flags = kPixels,
     .toolTip = L"Ήλιος"},
    {.kind = Kind::Shape, .name = kImageName[1], .parent = L"picCanvas", .width = 8, .height = 8,
     .flags = kPixels | kHidden, .toolTip = L"Γη"},
    {.kind = Kind::Shape, .name = kImageName[2], .parent = L"picCanvas", .width = 8, .height = 8, .flags = kPixels,
     .toolTip = L"Άρης"},

    {.kind = Kind::Frame, .name = L"Frame6", .left = 5400, .top = 5040, .width = 1575, .height = 1095,
     .caption = L"Υπόμνημα"},
    {.kind = Kind::Image, .name = L"picPlanet(4)", .parent = L"Frame6", .left = 180, .top = 360, .width = 120,
     .height = 120, .toolTip = L"Γη"},
    {.kind = Kind::Label, .name = L"Label5(1)", .parent = L"Frame6", .left = 540, .top = 300, .width = 960,
     .height = 255, .caption = L"Δορυφόρος"},
    {.kind = Kind::Image, .name = L"picPlanet(5)", .parent = L"Frame6", .left = 120, .top = 660, .width = 240,
     .height = 240, .toolTip = L"Άρης"},
    {.kind = Kind::Label, .name = L"Label5(2)", .parent = L"Frame6", .left = 540, .top = 660, .width = 960,
     .height = 255, .caption = L"Πλανήτης"},

    {.kind = Kind::Frame, .name = L"Frame5", .left = 4920, .top = 840, .width = 2655, .height = 4095,
     .caption = L"Ρυθμίσεις"},
    {.kind = Kind::CheckBox, .name = L"tracks", .parent = L"Frame5", .left = 120, .top = 300, .width = 2415,
     .height = 255, .caption = L"Εμφάνιση ίχνους", .flags = kChecked},
};

// What a screen reader hears of the canvas (its value is the running state; the
// bodies are its items by their tool tips). The sliders go by their frames' captions.
const AccessRow kAccess[] = {
    {L"picCanvas",
     {.name = L"Πλανήτης και δορυφόρος γύρω από τη Γη",
      .description = L"Το γεωκεντρικό μοντέλο, με τη Γη στο κέντρο: ένας πλανήτης κινείται σε μεγάλο κύκλο "
                     L"γύρω από τη Γη και ένας δορυφόρος σε μικρό κύκλο γύρω από τον πλανήτη. Με την «Εμφάνιση "
                     L"ίχνους» η διαδρομή του δορυφόρου μένει σχεδιασμένη και φαίνονται οι βρόχοι της."}},
};

// Transport buttons and catcher on the form; Timer1 set by the frame rate at each Run.
constexpr TimedDesign kTimed{.transport = {.run = {1680, 5280}, .pause = {2160, 5280}, .clear = {2760, 5280},
                                           .catcher = {960, 4920, 3135, 1455}},
                             .timerMs = 1000};

// The keyboard's way through the form, in the order of the design table.
constexpr FocusStop kFocusOrder[] = {
    {L"tracks"}, {L"FramesSlider"}, {L"PlanetSlider"}, {L"SatelliteSlider"}, {L"DistanceSlider"}, {L"cmdRun"},
    {L"cmdPause"}, {L"cmdClear"},
};

}  // namespace

CombinationForm::CombinationForm(const FormClass& cls)
    : TimedForm(cls, model_.transport, kTimed, &model_.frameRate), model_(*this) {}

void CombinationForm::BuildChildren() {
    Form& f = GetForm();
    f.Build(kCombinationForm);
    const std::shared_ptr<Bitmap> planet = BodyPictureBitmap(BodyPicture::Mars);
    const std::shared_ptr<Bitmap> satellite = BodyPictureBitmap(BodyPicture::Earth);
    f.Get<Shape>(kImageName[0]).picture = planet;
    f.Get<Shape>(kImageName[2]).picture = satellite;
    f.Get<Image>(L"picPlanet(4)").SetPicture(satellite);
    f.Get<Image>(L"picPlanet(5)").SetPicture(planet);

    AddFramesSlider(kFramesFrame);
    SliderModel* const sliders[] = {&model_.planetSlider, &model_.satelliteSlider, &model_.distanceSlider};
    for (int i = 0; i < 3; ++i) AddSliderFrame(f, kModelFrames[i], *sliders[i]);
    f.SetAccess(kAccess);
}

Canvas& CombinationForm::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

void CombinationForm::MoveImage(int body, double left, double top) { GetForm().Get<Shape>(kImageName[body - 1]).Move(left, top); }

int CombinationForm::Tracks() const { return GetForm().Get<CheckBox>(L"tracks").Value(); }

void CombinationForm::SetCaption(Caption which, const std::wstring& text) {
    GetForm().Get<Label>(kModelFrames[static_cast<int>(which)].label.name).SetCaption(text);
}

std::span<const FocusStop> CombinationForm::FocusOrder() const { return kFocusOrder; }

std::unique_ptr<ControlForm> CreateCombinationForm(const FormClass& cls) { return std::make_unique<CombinationForm>(cls); }

}  // namespace sim::combination
