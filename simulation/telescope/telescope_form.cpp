/*
 * Builds the telescope window from tables of controls and connects it to the model, which does the
 * simulation. Slider, check box, mouse and key input goes to model_, and the model answers through
 * the form's own methods for the canvas, captions, check boxes and pointer. These look controls up
 * by name, so Build must have run before they are used. The lamp, two lenses and eye are known by
 * the indexes 0 to 3, and the same order has to hold for drawing areas, keyboard focus and
 * accessibility.
 */
#include "telescope_form.h"

namespace sim::telescope {

using namespace sim::win;

namespace {

// Indexed by lens, 0 or 1. The control table, Build and SetFocalCheck share these names, so a
// lookup cannot drift from the control it means.
constexpr const wchar_t* kFocalChecks[2] = {L"Len1_FPCheck", L"Len2_FPCheck"};

// The settings' sliders, each in a frame of its own with its echo label, in the
// order of the echoes (placement in twips).
constexpr SliderFrame IndexFrame(const wchar_t* frame, const wchar_t* parent, const wchar_t* label,
                                 const wchar_t* slider) {
    // Both lenses use this same placement and differ only in parent and names. The echo label has
    // top 0, which puts it on the frame's caption line, so the number reads on from the caption.
    return SliderFrame{.frame = {.name = frame, .parent = parent, .left = 120, .top = 240, .width = 2295,
                                 .height = 855, .caption = L"Δείκτης διάθλασης n="},
                       .label = {.name = label, .left = 1800, .top = 0, .width = 255, .height = 255},
                       .slider = slider, .left = 240, .top = 360, .width = 1815, .height = 255};
}
constexpr SliderFrame RadiusFrame(const wchar_t* frame, const wchar_t* parent, const wchar_t* label,
                                  const wchar_t* slider) {
    return SliderFrame{.frame = {.name = frame, .parent = parent, .left = 120, .top = 1080, .width = 2295,
                                 .height = 735, .caption = L"Ακτίνα R ="},
                       .label = {.name = label, .left = 960, .top = 0, .width = 375, .height = 255},
                       .slider = slider, .left = 240, .top = 240, .width = 1815, .height = 255};
}
// The position in this table links three things: Build pairs row i with sliders[i], and SetCaption
// uses the Echo value as the row number. A row moved here alone would show one slider's value
// beside another.
constexpr SliderFrame kSliderFrames[] = {
    {.frame = {.name = L"Frame9", .parent = L"Frame2", .left = 120, .top = 360, .width = 2415, .height = 615,
               .caption = L"Γωνία πηγής φωτός φ ="},
     .label = {.name = L"Lamp_RLabel", .left = 2040, .top = 0, .width = 255, .height = 255},
     .slider = L"Lamp_RSlider", .left = 240, .top = 240, .width = 1815, .height = 255},
    IndexFrame(L"Frame5", L"Frame3", L"Len1_nLabel", L"Len1_nSlider"),
    RadiusFrame(L"Frame6", L"Frame3", L"Len1_RLabel", L"Len1_RSlider"),
    IndexFrame(L"Frame8", L"Frame4", L"Len2_nLabel", L"Len2_nSlider"),
    RadiusFrame(L"Frame7", L"Frame4", L"Len2_RLabel", L"Len2_RSlider"),
};

// Placement in twips, as designed.
const ControlSpec kTelescopeForm[] = {
    TitleLabel(L"Label2", L"Τηλεσκόπιο", 1920, 120, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 720, .width = 7695, .height = 5655,
     .back = Color::System(COLOR_MENUTEXT)},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 120, .top = 6480, .width = 7695, .height = 2655,
     .caption = L"Ρυθμίσεις"},
    {.kind = Kind::Frame, .name = L"Frame2", .parent = L"Frame1", .left = 0, .top = 240, .width = 2655,
     .height = 1215, .caption = L"Πηγή φωτός"},
    {.kind = Kind::Frame, .name = L"Frame3", .parent = L"Frame1", .left = 2640, .top = 240, .width = 2535,
     .height = 2415, .caption = L"Φακός αντικειμένου"},
    {.kind = Kind::CheckBox, .name = kFocalChecks[0], .parent = L"Frame3", .left = 120, .top = 1920, .width = 2295,
     .height = 375, .caption = L"Εμφάνιση εστιακού σημείου", .flags = kPushStyle},
    {.kind = Kind::Frame, .name = L"Frame4", .parent = L"Frame1", .left = 5160, .top = 240, .width = 2535,
     .height = 2415, .caption = L"Φακός παρατηρητή"},
    {.kind = Kind::CheckBox, .name = kFocalChecks[1], .parent = L"Frame4", .left = 120, .top = 1920, .width = 2295,
     .height = 375, .caption = L"Εμφάνιση εστιακού σημείου", .flags = kPushStyle},
    {.kind = Kind::Label, .name = L"Label1", .parent = L"Frame1", .left = 480, .top = 1920, .width = 1695,
     .height = 255, .caption = L"1/f = (n-1)(1/R1 - 1/R2)"},
};

// The keyboard's way through the form, in the order of the design table.
constexpr FocusStop kFocusOrder[] = {
    {L"picCanvas", kLampObject}, {L"picCanvas", kLens0Object}, {L"picCanvas", kLens1Object}, {L"picCanvas", kEyeObject},
    {L"Lamp_RSlider"}, {L"Len1_nSlider"}, {L"Len1_RSlider"}, {L"Len1_FPCheck"}, {L"Len2_nSlider"}, {L"Len2_RSlider"},
    {L"Len2_FPCheck"},
};
// What a screen reader hears of the canvas and of the objects on it.
const AccessRow kAccess[] = {
    {L"picCanvas",
     {.name = L"Τηλεσκόπιο με δύο φακούς",
      .description = L"Σε σκούρο φόντο, από αριστερά προς τα δεξιά: μια λάμπα, ο φακός αντικειμένου, ο φακός "
                     L"παρατηρητή και το μάτι του παρατηρητή. Επτά ακτίνες φωτός ξεκινούν από τη λάμπα και "
                     L"διαθλώνται καθώς περνούν από τους φακούς. Η λάμπα, οι φακοί και το μάτι μετακινούνται."}},
};
// The draggable objects, in the order of the canvas's items.
constexpr const wchar_t* kObjectNames[] = {L"Λάμπα", L"Φακός αντικειμένου", L"Φακός παρατηρητή", L"Μάτι"};

// index must be 0 to 3, as it picks the name from kObjectNames. The position serves as the
// object's value, so a screen reader can read out where it is.
AccessFacts Draggable(int index, double x, double y) {
    AccessFacts f;
    f.role = ROLE_SYSTEM_GRAPHIC;
    f.name = kObjectNames[index];
    f.value = PositionText(x, y);
    f.state = STATE_SYSTEM_MOVEABLE;
    return f;
}

}  // namespace

// The model receives the form as its surface, although the controls do not exist until Build
// creates them.
TelescopeForm::TelescopeForm(const FormClass& cls) : SimForm(cls.className, cls.designTwips), model_(*this) {}

void TelescopeForm::Build() {
    Form& f = GetForm();
    f.Build(kTelescopeForm);
    // Same order as kSliderFrames: the lamp, then index and radius of the first lens, then of the
    // second. The model keeps the indexes and radii in separate arrays, hence the alternation.
    SliderModel* const sliders[] = {&model_.lampSlider, &model_.nSliders[0], &model_.rSliders[0],
                                    &model_.nSliders[1], &model_.rSliders[1]};
    // Comes after f.Build because the slider frames name Frame2, Frame3 and Frame4 as parents, and
    // those come from the control table.
    for (int i = 0; i < 5; ++i) AddSliderFrame(f, kSliderFrames[i], *sliders[i]);
    for (int i = 0; i < 2; ++i) {
        CheckBox& box = f.Get<CheckBox>(kFocalChecks[i]);
        // i is copied because the loop variable ends with the loop. box refers to the control
        // itself and not to the local name, so it stays valid for as long as the control exists.
        box.onClick = [this, i, &box] { model_.FocalCheckClicked(i, box.Value()); };
    }
    f.SetAccess(kAccess);
    PictureBox& canvas = f.Get<PictureBox>(L"picCanvas");
    canvas.onMouseDown = [this](const MouseArgs& a) { model_.MouseDown(a.button, a.x, a.y); };
    // The model moves the object first, so that the notices sent by TellDragged already find the
    // new position.
    canvas.onMouseMove = [this](const MouseArgs& a) {
        model_.MouseMove(a.button, a.x, a.y);
        TellDragged();
    };
    canvas.onMouseUp = [this](const MouseArgs&) { model_.MouseUp(); };
    canvas.itemArea = [this](int object) { return PixelBox(model_.ObjectBounds(object)); };
    // Returns false for a key that stands for no drag step, leaving it unhandled. A step counts as
    // handled even if the model refuses it.
    canvas.onItemKey = [this](int object, Key key, bool ctrl) {
        const auto step = KeyDragStep(key, ctrl);
        if (!step) return false;
        model_.DragObjectBy(object, step->dx, step->dy);  // a refused step leaves it where it is
        return true;
    };
    canvas.accessItems = [this] { return AccessItems(); };
    // Matches the freshly built canvas, which has no sizing pointer yet. A true left from an
    // earlier window would make SetSizingPointer(true) return early and the pointer would not
    // change.
    sizing_ = false;
}

// Built from the model on each call, so the positions are current. The order has to match the item
// numbers used by ObjectBounds and TellDragged.
std::vector<AccessFacts> TelescopeForm::AccessItems() const {
    const Lamp& lamp = model_.lamp;
    const Eye& eye = model_.eye;
    return {Draggable(0, lamp.x, lamp.y), Draggable(1, model_.lenses[0].x, model_.lenses[0].y),
            Draggable(2, model_.lenses[1].x, model_.lenses[1].y), Draggable(3, eye.x, eye.y)};
}

// Sends two events per dragged object, because a move changes both its place on the screen and its
// value, which is the position text. With no drag under way it sends nothing, so it can run on
// each mouse move.
void TelescopeForm::TellDragged() {
    const bool dragging[] = {model_.lamp.dragging, model_.lenses[0].dragging, model_.lenses[1].dragging,
                             model_.eye.dragging};
    PictureBox& canvas = GetForm().Get<PictureBox>(L"picCanvas");
    for (int i = 0; i < 4; ++i) {
        if (!dragging[i]) continue;
        canvas.NotifyAccess(EVENT_OBJECT_LOCATIONCHANGE, canvas.AccessIdOfItem(i));
        canvas.NotifyAccess(EVENT_OBJECT_VALUECHANGE, canvas.AccessIdOfItem(i));
    }
}

Canvas& TelescopeForm::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

// which is used unchecked as a row of kSliderFrames, so a new Echo value needs a row at the same
// position.
void TelescopeForm::SetCaption(Echo which, const std::wstring& text) {
    GetForm().Get<Label>(kSliderFrames[static_cast<int>(which)].label.name).SetCaption(text);
}

void TelescopeForm::SetFocalCheck(int lens, int value) { GetForm().Get<CheckBox>(kFocalChecks[lens]).SetValue(value); }

// Only a change reaches the control; repeated calls with the same state return at once.
void TelescopeForm::SetSizingPointer(bool sizing) {
    if (sizing == sizing_) return;
    sizing_ = sizing;
    GetForm().Get<PictureBox>(L"picCanvas").SetMousePointer(sizing ? IDC_SIZEALL : nullptr);
}

// The span points into a table with static lifetime, so it stays valid after the call. The canvas
// appears there four times, once for each movable object.
std::span<const FocusStop> TelescopeForm::FocusOrder() const { return kFocusOrder; }

std::unique_ptr<ControlForm> CreateTelescopeForm(const FormClass& cls) { return std::make_unique<TelescopeForm>(cls); }

}  // namespace sim::telescope
