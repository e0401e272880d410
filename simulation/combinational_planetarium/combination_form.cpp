#include "combination_form.h"

#include "body_picture_bitmaps.h"

namespace sim::combination {

using namespace sim::win;
using orbits::BodyPicture;

namespace {


constexpr const wchar_t* kImageName[kBodies] = {L"picPlanet2(0)", L"picPlanet2(1)", L"picPlanet2(2)"};

// A frame of the settings holding a slider and the label that echoes it.
struct SliderFrame {
    const wchar_t* frame;
    const wchar_t* caption;
    const wchar_t* slider;
    const wchar_t* label;
    const wchar_t* labelDesignCaption;
    int top;  // twips inside Frame5
};
constexpr SliderFrame kSliderFrames[] = {
    {L"Frame1", L"Κλίμακα χρόνου", L"FramesSlider", L"txtFramesPerSecond", L"20", 660},
    {L"Frame2", L"Ταχ. περιστροφής Π1", L"PlanetSlider", L"PlanetLabel", L"Label1", 1500},
    {L"Frame3", L"Ταχ. περιστροφής Π2", L"SatelliteSlider", L"SatelliteLabel", L"Label2", 2340},
    {L"Frame4", L"Απόσταση πλανητών", L"DistanceSlider", L"DistanceLabel", L"Label6", 3180},
};

// Placement in twips, as designed; the bodies' images in pixels inside the view.
const ControlSpec kCombinationForm[] = {
    TitleLabel(L"Label2", L"Γεωκεντρικό μοντέλο", 480, 240, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 840, .width = 4680, .height = 4050},
    // The bodies: pictures painted by the view itself (no windows of their own, so
    // a step costs two small repaints each); the Earth's is hidden.
    {.kind = Kind::Shape, .name = kImageName[0], .parent = L"picCanvas", .width = 16, .height = 16, .flags = kPixels},
    {.kind = Kind::Shape, .name = kImageName[1], .parent = L"picCanvas", .width = 8, .height = 8,
     .flags = kPixels | kHidden},
    {.kind = Kind::Shape, .name = kImageName[2], .parent = L"picCanvas", .width = 8, .height = 8, .flags = kPixels},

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

constexpr TransportLayout kTransport{{1680, 5280}, {2160, 5280}, {2760, 5280}, {960, 4920, 3135, 1455}};

const wchar_t* LabelOf(Caption c) { return kSliderFrames[static_cast<int>(c)].label; }

}  // namespace

CombinationForm::CombinationForm(const FormClass& cls) : SimForm(cls.className, cls.designTwips), model_(*this) {}

CombinationForm::~CombinationForm() {
    // The model's handlers point into the form; nothing may call them from here on.
    model_.transport.onLook = nullptr;
}

void CombinationForm::Build() {
    Form& f = GetForm();
    f.Build(kCombinationForm);
    const std::shared_ptr<Bitmap> planet = BodyPictureBitmap(BodyPicture::Mars);
    const std::shared_ptr<Bitmap> satellite = BodyPictureBitmap(BodyPicture::Earth);
    f.Get<Shape>(kImageName[0]).picture = planet;
    f.Get<Shape>(kImageName[2]).picture = satellite;
    f.Get<Image>(L"picPlanet(4)").SetPicture(satellite);
    f.Get<Image>(L"picPlanet(5)").SetPicture(planet);

    SliderModel* const sliders[] = {&model_.framesSlider, &model_.planetSlider, &model_.satelliteSlider,
                                    &model_.distanceSlider};
    for (int i = 0; i < 4; ++i) {
        const SliderFrame& s = kSliderFrames[i];
        const ControlSpec specs[] = {
            {.kind = Kind::Frame, .name = s.frame, .parent = L"Frame5", .left = 120, .top = s.top, .width = 2415,
             .height = 795, .caption = s.caption},
            {.kind = Kind::Label, .name = s.label, .parent = s.frame, .left = 1920, .top = 330, .width = 375,
             .height = 255, .caption = s.labelDesignCaption, .flags = kCentre},
        };
        f.Build(specs);
        f.AddSlider(s.slider, s.frame, 120, 240, 1740, 420, *sliders[i]);
    }
    buttons_ = std::make_unique<TransportButtons>(f, model_.transport, kTransport);
    f.AddTimer(L"Timer1", 1000).onTick = [this] { model_.Tick(); };
    built_ = true;
}

void CombinationForm::ReadProperties(PropertyReader& reader) {
    std::int32_t value = 20;
    reader.ReadInt32(L"ms_per_frame", value);
    model_.ReadProperties(value);
}

void CombinationForm::Show() {
    if (built_) model_.Show();
}

void CombinationForm::Terminate() { model_.Terminate(); }

Canvas& CombinationForm::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

void CombinationForm::MoveImage(int body, double left, double top) { GetForm().Get<Shape>(kImageName[body - 1]).Move(left, top); }

int CombinationForm::Tracks() const { return const_cast<CombinationForm*>(this)->GetForm().Get<CheckBox>(L"tracks").Value(); }

void CombinationForm::SetCaption(Caption which, const std::wstring& text) { GetForm().Get<Label>(LabelOf(which)).SetCaption(text); }

std::wstring CombinationForm::FramesCaption() const {
    return const_cast<CombinationForm*>(this)->GetForm().Get<Label>(LabelOf(Caption::FramesPerSecond)).Caption();
}

IntervalTimer& CombinationForm::Timer1() { return GetForm().Get<Timer>(L"Timer1"); }

void CombinationForm::EnableRun() { buttons_->Button(TransportButton::Run).SetEnabled(true); }

std::unique_ptr<ControlForm> CreateCombinationForm(const FormClass& cls) { return std::make_unique<CombinationForm>(cls); }

}  // namespace sim::combination
