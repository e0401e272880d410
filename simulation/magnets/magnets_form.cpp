/*
 * Connects the magnet model to its window: mouse, keyboard, slider, screen reader and the
 * control's callable methods all end in calls on the one model. The model draws back through
 * PicCanvas and SetSizeLabel, which tolerate the time before the form exists. Canvas items count
 * from 0 while magnets count from 1, so conversions by one occur throughout. After a mouse action
 * or a SwapMagnet call, TellMagnets compares the magnets with the state last announced and reports
 * just the differences.
 */
#include "magnets_form.h"

#include "fonts.h"

namespace sim::magnets {

using namespace sim::win;

namespace {

// Placement in twips, as designed.
const ControlSpec kMagnetsForm[] = {
    TitleLabel(L"Label45", L"Μαγνητικό πεδίο μαγνήτη", 960, 240, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 120, .top = 960, .width = 5535, .height = 4215,
     .back = Color::System(9)},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 240, .top = 5400, .width = 3015, .height = 975,
     .caption = L"Μέγεθος μαγνητικής βελόνας"},
    {.kind = Kind::Label, .name = L"SizeLabel", .parent = L"Frame1", .left = 2640, .top = 0, .width = 255,
     .height = 255},
    {.kind = Kind::Label, .name = L"Label1", .left = 3360, .top = 5640, .width = 2055, .height = 615,
     .caption = L"Με δεξί κλικ πάνω στον μαγνήτη αλλάζει η πολικότητά του.", .flags = kBorder,
     .back = Color::System(9)},
};

// The keyboard's way through the form, in the order of the design table.
constexpr FocusStop kFocusOrder[] = {{L"picCanvas", 0}, {L"picCanvas", 1}, {L"SizeSlider"}};
// What a screen reader hears: the canvas, the magnets on it (their values say where
// they stand and which way they point) and the slider by its frame's caption.
const AccessRow kAccess[] = {
    {L"picCanvas",
     {.name = L"Μαγνητικό πεδίο δύο μαγνητών",
      .description = L"Δύο ραβδόμορφοι μαγνήτες, με τον βόρειο πόλο κόκκινο και τον νότιο μπλε, και γύρω τους ένα "
                     L"πλέγμα από μαγνητικές βελόνες που δείχνουν την κατεύθυνση του πεδίου σε κάθε σημείο. Όσο "
                     L"πιο αχνή είναι μια βελόνα, τόσο πιο ασθενές είναι εκεί το πεδίο. Οι μαγνήτες "
                     L"μετακινούνται, και ο καθένας μπορεί να αντιστραφεί."}},
    {L"SizeSlider", {.nameFrom = L"Frame1", .valueFrom = L"SizeLabel"}},
};
constexpr const wchar_t* kMagnetNames[2] = {L"Μαγνήτης 1", L"Μαγνήτης 2"};
// Where each magnet's north pole lies, as its value ends.
constexpr const wchar_t* kNorthText[2] = {L", βόρειος πόλος δεξιά", L", βόρειος πόλος αριστερά"};

}  // namespace

// The model's constructor only keeps the surface reference and hooks its slider, so no virtual
// call comes back into this form while it is still being constructed.
MagnetsForm::MagnetsForm(const FormClass& cls) : SimForm(cls.className, cls.designTwips), model_(*this) {}

void MagnetsForm::Build() {
    Form& f = GetForm();
    f.Build(kMagnetsForm);
    // The slider works directly on the model's sizeSlider, whose change handler updates the size,
    // the label and the drawing; no handler is needed here.
    f.AddSlider(L"SizeSlider", L"Frame1", 480, 360, 2175, 495, model_.sizeSlider);
    PictureBox& canvas = f.Get<PictureBox>(L"picCanvas");
    canvas.Canvas().SetFont(GreekFont(12, true));
    canvas.onMouseDown = [this](const MouseArgs& a) { model_.MouseDown(a.button, a.x, a.y); };
    // This runs for plain hovering too. Without a drag no magnet moves, and TellMagnets then finds
    // nothing new to report.
    canvas.onMouseMove = [this](const MouseArgs& a) {
        model_.MouseMove(a.x, a.y);
        TellMagnets();
    };
    canvas.onMouseUp = [this](const MouseArgs& a) {
        model_.MouseUp(a.button, a.x, a.y);
        TellMagnets();  // a right click reverses a magnet
    };
    // Items 0 and 1 are magnets 1 and 2: the arrows drag the focused one, Space or
    // Enter reverses it as a right click on it does.
    canvas.itemArea = [this](int item) { return PixelBox(model_.MagnetBounds(item + 1)); };
    // Space and Enter return whether the swap was accepted. An arrow step returns true even when
    // the magnet could not move, while other keys return false.
    canvas.onItemKey = [this](int item, Key key, bool ctrl) {
        if (key == Key::Space || key == Key::Enter) return model_.SwapMagnet(item + 1);
        const auto step = KeyDragStep(key, ctrl);
        if (!step) return false;
        model_.DragMagnetBy(item + 1, step->dx, step->dy);  // a refused step leaves it where it is
        return true;
    };
    canvas.accessItems = [this] {
        std::vector<AccessFacts> items;
        for (int i = 1; i <= 2; ++i) {
            const Magnet& g = model_.magnet(i);
            AccessFacts f;
            f.role = ROLE_SYSTEM_GRAPHIC;
            f.name = kMagnetNames[i - 1];
            // The polarity flag indexes the text: true is 1, north on the left. At the start
            // magnet 1 therefore reads as position 100, 150 followed by the left-hand text.
            f.value = PositionText(g.MX, g.MY) + kNorthText[g.polarity];
            f.state = STATE_SYSTEM_MOVEABLE;
            items.push_back(std::move(f));
        }
        return items;
    };
    f.SetAccess(kAccess);
}

// Announces each magnet that differs from told_. The initial -1, -1 matches no place a magnet is
// given, so the first call with a form reports both.
void MagnetsForm::TellMagnets() {
    if (!HasForm()) return;
    for (int i = 1; i <= 2; ++i) {
        const Magnet& g = model_.magnet(i);
        const Told now{g.MX, g.MY, g.polarity};
        if (now.x == told_[i - 1].x && now.y == told_[i - 1].y && now.polarity == told_[i - 1].polarity) continue;
        PictureBox& canvas = GetForm().Get<PictureBox>(L"picCanvas");
        const long id = canvas.AccessIdOfItem(i - 1);
        // A swap keeps the corner, so it raises only the value change. A move raises both events,
        // because the value text contains the position as well as the pole.
        if (now.x != told_[i - 1].x || now.y != told_[i - 1].y) canvas.NotifyAccess(EVENT_OBJECT_LOCATIONCHANGE, id);
        canvas.NotifyAccess(EVENT_OBJECT_VALUECHANGE, id);
        told_[i - 1] = now;
    }
}

// Null before the form exists; the model checks for it and skips the drawing.
Canvas* MagnetsForm::PicCanvas() {
    if (!HasForm()) return nullptr;
    return &GetForm().Get<PictureBox>(L"picCanvas").Canvas();
}

void MagnetsForm::SetSizeLabel(const std::wstring& text) {
    if (HasForm()) GetForm().Get<Label>(L"SizeLabel").SetCaption(text);
}

namespace {
// Turns the model's yes or no into the result a caller sees: a refusal becomes E_INVALIDARG.
HRESULT Accepted(bool accepted) { return accepted ? S_OK : E_INVALIDARG; }
}  // namespace

HRESULT MagnetsForm::DrawAll() {
    model_.DrawAll();
    return S_OK;
}

HRESULT MagnetsForm::DrawMagnets() {
    model_.DrawMagnets();
    return S_OK;
}

HRESULT MagnetsForm::DrawField() {
    model_.DrawField();
    return S_OK;
}

// A cell centred on a pole is not a refusal: it is painted blank and reports S_OK.
HRESULT MagnetsForm::DrawVector(std::int16_t nx, std::int16_t ny) { return Accepted(model_.DrawVector(nx, ny)); }

HRESULT MagnetsForm::FieldColor(double r, bool s, std::int32_t& color) {
    color = MagnetsModel::FieldColor(r, s);
    return S_OK;
}

// Only recomputes the pole positions from corner and polarity, so there is nothing to redraw or
// announce.
HRESULT MagnetsForm::CalculateMCoords(std::int16_t i) { return Accepted(model_.CalculateMCoords(i)); }

HRESULT MagnetsForm::SwapMagnet(std::int16_t i) {
    // The swap has to come first, since TellMagnets reads the polarity it leaves behind.
    const HRESULT hr = Accepted(model_.SwapMagnet(i));
    TellMagnets();
    return hr;
}

std::span<const FocusStop> MagnetsForm::FocusOrder() const { return kFocusOrder; }

std::unique_ptr<ControlForm> CreateMagnetsForm(const FormClass& cls) { return std::make_unique<MagnetsForm>(cls); }

}  // namespace sim::magnets
