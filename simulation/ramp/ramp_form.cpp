/*
 * Builds the ramp control's window from a table of child controls and serves as the surface its
 * model draws and writes on. Sliders are tied to the model's own slider objects, so a change goes
 * to the model, which answers through the surface methods with captions, positions and drawing.
 * Those methods find their target by name on each call, so the children must be built before the
 * model is shown, and the names in the tables and in the code must agree.
 */
#include "ramp_form.h"

namespace sim::ramp {

using namespace sim::win;

namespace {

// Serves as both colours of the Ball shape, so outline and inside look alike.
constexpr Rgb kBallColour{128, 0, 0};

// Placement in twips, as designed.
const ControlSpec kRampForm[] = {
    TitleLabel(L"Label9", L"ΚΕΚΛΙΜΕΝΑ ΕΠΙΠΕΔΑ", 2400, 120, 3375, 375),
    {.kind = Kind::Label, .name = L"Label10", .left = 2400, .top = 480, .width = 3375, .height = 255,
     .caption = L"Νοητικό πείραμα του Γαλιλαίου", .flags = kBorder | kCentre},
    {.kind = Kind::Label, .name = L"Label11", .left = 840, .top = 840, .width = 6495, .height = 495,
     .caption = L"Αλλάξτε το αρχικό ύψος της μπάλας και τη γωνία κλίσης του δεύτερου επιπέδου και δείτε τι "
                L"συμβαίνει με τη διαδρομή της μπάλας στο δεύτερο κεκλιμένο επίπεδο.",
     .flags = kBorder | kCentre, .back = Color::System(5), .fore = Color::System(8)},
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 1440, .width = 8055, .height = 3495,
     .back = Color::Fixed(kWhite)},
    {.kind = Kind::Label, .name = L"BallPositionLabel", .parent = L"picCanvas", .width = 495, .height = 195,
     .flags = kTransparent},
    {.kind = Kind::Label, .name = L"LeftAngleLabel", .parent = L"picCanvas", .width = 495, .height = 195,
     .flags = kTransparent | kRight},
    {.kind = Kind::Label, .name = L"RightAngleLabel", .parent = L"picCanvas", .width = 495, .height = 195,
     .flags = kTransparent},
    {.kind = Kind::Shape, .name = L"Ball", .parent = L"picCanvas", .width = 225, .height = 225, .flags = kCircle,
     .back = Color::Fixed(kBallColour), .fore = Color::Fixed(kBallColour)},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 3240, .top = 5040, .width = 3135, .height = 1935,
     .caption = L"Ρυθμίσεις"},
    {.kind = Kind::Label, .name = L"Label8", .parent = L"Frame1", .left = 120, .top = 270, .width = 2055, .height = 255,
     .caption = L"Αρχικό ύψος"},
    {.kind = Kind::Label, .name = L"BallPosition", .parent = L"Frame1", .left = 2280, .top = 270, .width = 735,
     .height = 255, .flags = kRight},
    {.kind = Kind::Label, .name = L"Label1", .parent = L"Frame1", .left = 120, .top = 1020, .width = 2400,
     .height = 255, .caption = L"Κλίση 2ου κεκλιμένου επιπέδου"},
    {.kind = Kind::Label, .name = L"RightAngle", .parent = L"Frame1", .left = 2520, .top = 1020, .width = 495,
     .height = 255, .flags = kRight},
    {.kind = Kind::Label, .name = L"LeftAngle", .parent = L"Frame1", .left = 2520, .top = 1560, .width = 495,
     .height = 255, .flags = kRight | kHidden},
    {.kind = Kind::PictureBox, .name = L"Picture1", .left = 6600, .top = 5040, .width = 1575, .height = 1455,
     .back = Color::System(9)},
    {.kind = Kind::Label, .name = L"FormulaForce", .parent = L"Picture1", .left = 60, .top = 60, .width = 660,
     .height = 225, .caption = L"F=ma", .back = Color::System(9)},
    {.kind = Kind::Label, .name = L"FormulaSpeed", .parent = L"Picture1", .left = 780, .top = 60, .width = 660,
     .height = 225, .caption = L"u=at", .back = Color::System(9)},
    {.kind = Kind::Label, .name = L"FormulaWeight", .parent = L"Picture1", .left = 60, .top = 300, .width = 660,
     .height = 225, .caption = L"B=mg", .back = Color::System(9)},
    {.kind = Kind::Label, .name = L"FormulaAcceleration", .parent = L"Picture1", .left = 60, .top = 540,
     .width = 1440, .height = 225, .caption = L"a=sin(φ)g", .back = Color::System(9)},
    {.kind = Kind::Label, .name = L"FormulaDistance", .parent = L"Picture1", .left = 60, .top = 840, .width = 1440,
     .height = 255, .caption = L"s = 1/2 a t²", .flags = kBorder | kCentre, .back = Color::System(9)},
    {.kind = Kind::Label, .name = L"FormulaClimb", .parent = L"Picture1", .left = 60, .top = 1140, .width = 1440,
     .height = 255, .caption = L"s = Uot-1/2 a t²", .flags = kBorder | kCentre, .back = Color::System(9)},
};

// What a screen reader hears: the sliders by their captions and echo labels, the
// canvas (its value is the running state), the ball on it and the formulas' box.
const AccessRow kAccess[] = {
    {L"BallPositionSlider", {.nameFrom = L"Label8", .valueFrom = L"BallPosition"}},
    {L"RightAngleSlider", {.nameFrom = L"Label1", .valueFrom = L"RightAngle"}},
    {L"LeftAngleSlider", {.valueFrom = L"LeftAngle"}},
    {L"picCanvas",
     {.name = L"Δύο κεκλιμένα επίπεδα",
      .description = L"Δύο κεκλιμένα επίπεδα, το ένα απέναντι στο άλλο. Μια μπάλα αφήνεται από ένα ύψος στο "
                     L"αριστερό επίπεδο, κυλά προς τα κάτω και ανεβαίνει στο δεξί. Δίπλα στα επίπεδα φαίνονται "
                     L"το αρχικό ύψος της μπάλας και οι γωνίες κλίσης."}},
    {L"Ball", {.name = L"Μπάλα"}},
    {L"Picture1", {.name = L"Τύποι της κίνησης"}},
};

// Transport buttons and catcher on the form; Timer1 at 15 ms, never changed.
constexpr TimedDesign kTimed{.transport = {.run = {840, 5400}, .pause = {1320, 5400}, .clear = {1920, 5400},
                                           .catcher = {240, 5040, 2895, 1455}},
                             .timerMs = 15};

// Turns the model's caption identifiers into the names used in the design table. A new Caption
// value needs a case here and a label of the same name in the table, because the surface methods
// look labels up by this result.
const wchar_t* NameOf(Caption c) {
    switch (c) {
        // These first three sit in Frame1 beside the sliders. The table fixes their place, and the
        // model changes only their text.
        case Caption::BallPosition: return L"BallPosition";
        case Caption::RightAngle: return L"RightAngle";
        case Caption::LeftAngle: return L"LeftAngle";
        // These three lie on picCanvas and are moved by the model's DrawRamp whenever the planes
        // are redrawn.
        case Caption::BallPositionLabel: return L"BallPositionLabel";
        case Caption::LeftAngleLabel: return L"LeftAngleLabel";
        case Caption::RightAngleLabel: return L"RightAngleLabel";
    }
    return L"";
}

// The keyboard's way through the form, in the order of the design table.
constexpr FocusStop kFocusOrder[] = {
    {L"BallPositionSlider"}, {L"RightAngleSlider"}, {L"LeftAngleSlider"}, {L"cmdRun"}, {L"cmdPause"}, {L"cmdClear"},
};

}  // namespace

// The model gets this form as its surface while no child exists yet. That works because the
// model's constructor only keeps the reference and sets callbacks, without calling the surface.
// The kept reference also ties the model to this object, and as the model cannot be copied,
// neither can the form.
RampForm::RampForm(const FormClass& cls) : TimedForm(cls, model_.transport, kTimed), model_(*this) {}

// The order counts: the table creates Picture1 and Frame1, which the following calls refer to by
// name, and the access rows at the end name the sliders added in between.
void RampForm::BuildChildren() {
    Form& f = GetForm();
    f.Build(kRampForm);
    // The table has no entry for a fill pattern here, so the hatching is set on the finished box.
    f.Get<PictureBox>(L"Picture1").Canvas().SetFillStyle(FillStyle::DiagonalCross);
    // Position and size are in twips relative to Frame1, like the table's entries: 120 + 2895 =
    // 3015 stays within the frame's width of 3135. The model's constructor has already set the
    // slider's change handler.
    f.AddSlider(L"BallPositionSlider", L"Frame1", 120, 510, 2895, 420, model_.ballPositionSlider);
    f.AddSlider(L"RightAngleSlider", L"Frame1", 120, 1260, 2895, 420, model_.rightAngleSlider);
    // The left slope stays at its reset value: its slider is never shown.
    f.AddSlider(L"LeftAngleSlider", L"Frame1", 120, 1560, 2895, 420, model_.leftAngleSlider, true);
    // Comes last because the rows for the three sliders have nothing to attach to until the
    // sliders have been added.
    f.SetAccess(kAccess);
}

// The model also reads the pen width back from this canvas to place the ball, so it must be the
// same canvas that DrawRamp paints on.
Canvas& RampForm::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

void RampForm::SetCaption(Caption which, const std::wstring& text) { GetForm().Get<Label>(NameOf(which)).SetCaption(text); }

// Takes canvas pixels as computed by the model, not the twips of the design table.
void RampForm::MoveLabel(Caption which, double left, double top) { GetForm().Get<Label>(NameOf(which)).Move(left, top); }

// DrawRamp needs the width to keep the right edge of the left angle's label at a fixed distance
// from the foot of the plane.
double RampForm::LabelWidth(Caption which) const {
    return GetForm().Get<Label>(NameOf(which)).Width();
}

// Expects the top left corner of the ball's box. The model has already subtracted half the ball's
// size.
void RampForm::MoveBall(double left, double top) { GetForm().Get<Shape>(L"Ball").Move(left, top); }

// In canvas pixels: the table's 225 twips are 15 pixels at 96 dots per inch, with 1440 twips to
// the inch. The model uses it both for placing the ball and for deciding when it reaches the right
// plane.
double RampForm::BallWidth() const { return GetForm().Get<Shape>(L"Ball").Width(); }

double RampForm::BallHeight() const { return GetForm().Get<Shape>(L"Ball").Height(); }

// The span refers to a constant array that lives as long as the program, so callers may keep it.
std::span<const FocusStop> RampForm::FocusOrder() const { return kFocusOrder; }

// The caller owns the form, and with it the model held inside.
std::unique_ptr<ControlForm> CreateRampForm(const FormClass& cls) { return std::make_unique<RampForm>(cls); }

}  // namespace sim::ramp
