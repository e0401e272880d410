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

}  // namespace

MagnetsForm::MagnetsForm(const FormClass& cls) : SimForm(cls.className, cls.designTwips), model_(*this) {}

void MagnetsForm::Build() {
    Form& f = GetForm();
    f.Build(kMagnetsForm);
    f.AddSlider(L"SizeSlider", L"Frame1", 480, 360, 2175, 495, model_.sizeSlider);
    PictureBox& canvas = f.Get<PictureBox>(L"picCanvas");
    canvas.Canvas().SetFont(GreekFont(12, true));
    canvas.onMouseDown = [this](const MouseArgs& a) { model_.MouseDown(a.button, a.x, a.y); };
    canvas.onMouseMove = [this](const MouseArgs& a) { model_.MouseMove(a.x, a.y); };
    canvas.onMouseUp = [this](const MouseArgs& a) { model_.MouseUp(a.button, a.x, a.y); };
    // Items 0 and 1 are magnets 1 and 2: the arrows drag the focused one, Space or
    // Enter reverses it as a right click on it does.
    canvas.itemArea = [this](int item) { return PixelBox(model_.MagnetBounds(item + 1)); };
    canvas.onItemKey = [this](int item, Key key, bool ctrl) {
        if (key == Key::Space || key == Key::Enter) return model_.SwapMagnet(item + 1);
        const auto step = KeyDragStep(key, ctrl);
        if (!step) return false;
        model_.DragMagnetBy(item + 1, step->dx, step->dy);  // a refused step leaves it where it is
        return true;
    };
}

Canvas* MagnetsForm::PicCanvas() {
    if (!HasForm()) return nullptr;
    return &GetForm().Get<PictureBox>(L"picCanvas").Canvas();
}

void MagnetsForm::SetSizeLabel(const std::wstring& text) {
    if (HasForm()) GetForm().Get<Label>(L"SizeLabel").SetCaption(text);
}

namespace {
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

HRESULT MagnetsForm::DrawVector(std::int16_t nx, std::int16_t ny) { return Accepted(model_.DrawVector(nx, ny)); }

HRESULT MagnetsForm::FieldColor(double r, bool s, std::int32_t& color) {
    color = MagnetsModel::FieldColor(r, s);
    return S_OK;
}

HRESULT MagnetsForm::CalculateMCoords(std::int16_t i) { return Accepted(model_.CalculateMCoords(i)); }

HRESULT MagnetsForm::SwapMagnet(std::int16_t i) { return Accepted(model_.SwapMagnet(i)); }

std::span<const FocusStop> MagnetsForm::FocusOrder() const { return kFocusOrder; }

std::unique_ptr<ControlForm> CreateMagnetsForm(const FormClass& cls) { return std::make_unique<MagnetsForm>(cls); }

}  // namespace sim::magnets
