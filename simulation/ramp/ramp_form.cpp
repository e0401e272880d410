#include "ramp_form.h"

namespace sim::ramp {

using namespace sim::win;

namespace {

constexpr Rgb kBallColour{128, 0, 0};

// Placement in twips, as designed.
const ControlSpec kRampForm[] = {
    TitleLabel(L"Label9", L"ΚΕΚΛΙΜΕΝΑ ΕΠΙΠΕΔΑ", 2400, 120, 3375, 375),
    {Kind::Label, L"Label10", nullptr, 2400, 480, 3375, 255, L"Νοητικό πείραμα του Γαλιλαίου", kBorder | kCentre, {}, {}, nullptr},
    {Kind::Label, L"Label11", nullptr, 840, 840, 6495, 495,
     L"Αλλάξτε το αρχικό ύψος της μπάλας και τη γωνία κλίσης του δεύτερου επιπέδου και δείτε τι "
     L"συμβαίνει με τη διαδρομή της μπάλας στο δεύτερο κεκλιμένο επίπεδο.",
     kBorder | kCentre, Color::System(5), Color::System(8), nullptr},
    {Kind::PictureBox, L"picCanvas", nullptr, 120, 1440, 8055, 3495, nullptr, 0, Color::Fixed(kWhite), {}, nullptr},
    {Kind::Label, L"BallPositionLabel", L"picCanvas", 0, 0, 495, 195, nullptr, kTransparent, {}, {}, nullptr},
    {Kind::Label, L"LeftAngleLabel", L"picCanvas", 0, 0, 495, 195, nullptr, kTransparent | kRight, {}, {}, nullptr},
    {Kind::Label, L"RightAngleLabel", L"picCanvas", 0, 0, 495, 195, nullptr, kTransparent, {}, {}, nullptr},
    {Kind::Shape, L"Ball", L"picCanvas", 0, 0, 225, 225, nullptr, kCircle, Color::Fixed(kBallColour), Color::Fixed(kBallColour), nullptr},
    {Kind::Frame, L"Frame1", nullptr, 3240, 5040, 3135, 1935, L"Ρυθμίσεις", 0, {}, {}, nullptr},
    {Kind::Label, L"Label8", L"Frame1", 120, 270, 2055, 255, L"Αρχικό ύψος", 0, {}, {}, nullptr},
    {Kind::Label, L"BallPosition", L"Frame1", 2280, 270, 735, 255, nullptr, kRight, {}, {}, nullptr},
    {Kind::Label, L"Label1", L"Frame1", 120, 1020, 2400, 255, L"Κλίση 2ου κεκλιμένου επιπέδου", 0, {}, {}, nullptr},
    {Kind::Label, L"RightAngle", L"Frame1", 2520, 1020, 495, 255, nullptr, kRight, {}, {}, nullptr},
    {Kind::Label, L"LeftAngle", L"Frame1", 2520, 1560, 495, 255, nullptr, kRight | kHidden, {}, {}, nullptr},
    {Kind::PictureBox, L"Picture1", nullptr, 6600, 5040, 1575, 1455, nullptr, 0, Color::System(9), {}, nullptr},
    {Kind::Label, L"FormulaForce", L"Picture1", 60, 60, 660, 225, L"F=ma", 0, Color::System(9), {}, nullptr},
    {Kind::Label, L"FormulaSpeed", L"Picture1", 780, 60, 660, 225, L"u=at", 0, Color::System(9), {}, nullptr},
    {Kind::Label, L"FormulaWeight", L"Picture1", 60, 300, 660, 225, L"B=mg", 0, Color::System(9), {}, nullptr},
    {Kind::Label, L"FormulaAcceleration", L"Picture1", 60, 540, 1440, 225, L"a=sin(φ)g", 0, Color::System(9), {}, nullptr},
    {Kind::Label, L"FormulaDistance", L"Picture1", 60, 840, 1440, 255, L"s = 1/2 a t²", kBorder | kCentre, Color::System(9), {}, nullptr},
    {Kind::Label, L"FormulaClimb", L"Picture1", 60, 1140, 1440, 255, L"s = Uot-1/2 a t²", kBorder | kCentre, Color::System(9), {}, nullptr},
};

constexpr TransportLayout kTransport{{840, 5400}, {1320, 5400}, {1920, 5400}, {240, 5040, 2895, 1455}};

const wchar_t* NameOf(Caption c) {
    switch (c) {
        case Caption::BallPosition: return L"BallPosition";
        case Caption::RightAngle: return L"RightAngle";
        case Caption::LeftAngle: return L"LeftAngle";
        case Caption::BallPositionLabel: return L"BallPositionLabel";
        case Caption::LeftAngleLabel: return L"LeftAngleLabel";
        case Caption::RightAngleLabel: return L"RightAngleLabel";
    }
    return L"";
}

}  // namespace

RampForm::RampForm(const FormClass& cls) : SimForm(cls.className, cls.designTwips), model_(*this) {}

RampForm::~RampForm() {
    // The model's handlers point into the form; nothing may call them from here on.
    model_.transport.onLook = nullptr;
}

void RampForm::Build() {
    Form& f = GetForm();
    f.Build(kRampForm);
    f.Get<PictureBox>(L"Picture1").Canvas().SetFillStyle(FillStyle::DiagonalCross);
    f.AddSlider(L"BallPositionSlider", L"Frame1", 120, 510, 2895, 420, model_.ballPositionSlider);
    f.AddSlider(L"RightAngleSlider", L"Frame1", 120, 1260, 2895, 420, model_.rightAngleSlider);
    // The left slope stays at its reset value: its slider is never shown.
    f.AddSlider(L"LeftAngleSlider", L"Frame1", 120, 1560, 2895, 420, model_.leftAngleSlider, true);
    buttons_ = std::make_unique<TransportButtons>(f, model_.transport, kTransport);
    f.AddTimer(L"Timer1", 15).onTick = [this] { model_.Tick(); };
    built_ = true;
}

void RampForm::Show() {
    if (built_) model_.Show();
}

void RampForm::Terminate() { model_.Terminate(); }

Canvas& RampForm::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

void RampForm::SetCaption(Caption which, const std::wstring& text) { GetForm().Get<Label>(NameOf(which)).SetCaption(text); }

void RampForm::MoveLabel(Caption which, double left, double top) { GetForm().Get<Label>(NameOf(which)).Move(left, top); }

double RampForm::LabelWidth(Caption which) const {
    return const_cast<RampForm*>(this)->GetForm().Get<Label>(NameOf(which)).Width();
}

void RampForm::MoveBall(double left, double top) { GetForm().Get<Shape>(L"Ball").Move(left, top); }

double RampForm::BallWidth() const { return const_cast<RampForm*>(this)->GetForm().Get<Shape>(L"Ball").Width(); }

double RampForm::BallHeight() const { return const_cast<RampForm*>(this)->GetForm().Get<Shape>(L"Ball").Height(); }

std::unique_ptr<ControlForm> CreateRampForm(const FormClass& cls) { return std::make_unique<RampForm>(cls); }

}  // namespace sim::ramp
