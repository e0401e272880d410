#include "pressure_form.h"

#include "fonts.h"

#include <cmath>

namespace sim::pressure {

using namespace sim::win;

namespace {

struct OptionRow {
    const wchar_t* name;
    Liquid liquid;
    int left;  // twips in Frame1
};
constexpr OptionRow kOptions[] = {
    {L"Option1", Liquid::Water, 480},
    {L"Option2", Liquid::Glycerine, 1920},
    {L"Option3", Liquid::Mercury, 3360},
};

// Placement in twips, as designed.
const ControlSpec kPressureForm[] = {
    TitleLabel(L"Label45", L"Ατμοσφαιρική πίεση", 1680, 360, 3975, 495),
    {.kind = Kind::PictureBox, .name = L"picCanvas", .left = 960, .top = 1320, .width = 5415, .height = 4215,
     .back = Color::System(9)},
    {.kind = Kind::Frame, .name = L"Frame1", .left = 960, .top = 5640, .width = 5415, .height = 2535,
     .caption = L"Υγρό"},
    {.kind = Kind::OptionButton, .name = kOptions[0].name, .parent = L"Frame1", .left = kOptions[0].left, .top = 360,
     .width = 1335, .height = 375, .caption = L"Νερό"},
    {.kind = Kind::OptionButton, .name = kOptions[1].name, .parent = L"Frame1", .left = kOptions[1].left, .top = 360,
     .width = 1335, .height = 375, .caption = L"Γλυκερίνη"},
    {.kind = Kind::OptionButton, .name = kOptions[2].name, .parent = L"Frame1", .left = kOptions[2].left, .top = 360,
     .width = 1455, .height = 375, .caption = L"Υδράργυρος"},
    {.kind = Kind::Label, .name = L"Label1", .parent = L"Frame1", .left = 1320, .top = 2160, .width = 2895,
     .height = 255, .caption = L"Υγρά με διαφορετικό ειδικό βάρος", .flags = kBorder | kCentre},
};

// The keyboard's way through the form, in the order of the design table.
constexpr FocusStop kFocusOrder[] = {{L"Option1"}, {L"Option2"}, {L"Option3"}, {L"Slider1"}};
// What a screen reader hears: the canvas (its value is the column's height as the
// read-out shows it) and the slider by the label beneath it, its value the specific weight.
const AccessRow kAccess[] = {
    {L"picCanvas",
     {.name = L"Σωλήνας του Τοριτσέλι",
      .description = L"Ένα δοχείο με υγρό και ένας σωλήνας, κλειστός από πάνω, με το ανοιχτό του άκρο βυθισμένο "
                     L"στο υγρό. Το υγρό ανεβαίνει στον σωλήνα ως ένα ύψος· δίπλα, μια κλίμακα και η ένδειξη του "
                     L"ύψους της στήλης. Όσο βαρύτερο το υγρό, τόσο πιο χαμηλή η στήλη."}},
    {L"Slider1", {.nameFrom = L"Label1"}},
};
constexpr const wchar_t* kColumnText = L"Ύψος στήλης: ";

// The slider holds twice the specific weight.
std::wstring SpecificWeightText(int sliderValue) {
    return std::to_wstring(sliderValue / 2) + (sliderValue % 2 ? L",5" : L"");
}

}  // namespace

PressureForm::PressureForm(const FormClass& cls) : SimForm(cls.className, cls.designTwips), model_(*this) {
    model_.slider1.onChange = [this, change = std::move(model_.slider1.onChange)] {
        change();
        TellColumn();
    };
}

void PressureForm::TellColumn() {
    if (!HasForm() || model_.s.columnHeight == toldColumn_) return;
    toldColumn_ = model_.s.columnHeight;
    GetForm().Get<PictureBox>(L"picCanvas").NotifyAccess(EVENT_OBJECT_VALUECHANGE);
}

void PressureForm::Build() {
    Form& f = GetForm();
    f.Build(kPressureForm);
    Slider& slider = f.AddSlider(L"Slider1", L"Frame1", 360, 1560, 4815, 495, model_.slider1);
    for (const OptionRow& o : kOptions) {
        const Liquid liquid = o.liquid;
        f.Get<OptionButton>(o.name).onClick = [this, liquid] {
            model_.LiquidClicked(liquid);
            TellColumn();
        };
    }
    f.SetAccess(kAccess);
    slider.describe = [this](AccessFacts& a) { a.value = SpecificWeightText(model_.slider1.Value()); };
    f.Get<PictureBox>(L"picCanvas").describe = [this](AccessFacts& a) {
        a.value = kColumnText + std::to_wstring(model_.s.columnHeight);
    };
    AddArrows();
    built_ = true;
}

// Three arrows from the option buttons down to where the slider's thumb stands
// for each liquid (values 2, 3 and 27), heads just above the slider.
void PressureForm::AddArrows() {
    Form& f = GetForm();
    Slider& slider = f.Get<Slider>(L"Slider1");
    const int tipY = TwipsToPixels(1440);
    const int startY = TwipsToPixels(360 + 375);
    const int values[] = {2, 3, 27};
    int line = 1;
    for (int i = 0; i < 3; ++i) {
        const double startX = TwipsToPixels(kOptions[i].left + 120);
        const double tipX = slider.Left() + slider.ThumbCentre(values[i]);
        // Head: two strokes 6 px long, 25 degrees either side of the shaft.
        const double angle = std::atan2(tipY - startY, tipX - startX);
        const double spread = 25 * 3.14159265358979 / 180;
        const double ends[3][2] = {
            {startX, double(startY)},
            {tipX - 6 * std::cos(angle - spread), tipY - 6 * std::sin(angle - spread)},
            {tipX - 6 * std::cos(angle + spread), tipY - 6 * std::sin(angle + spread)},
        };
        for (const auto& end : ends) {
            const std::wstring name = L"Line" + std::to_wstring(line++);
            // A line's placement is its two ends: x1, y1, x2, y2.
            const ControlSpec spec{.kind = Kind::Line, .name = name.c_str(), .parent = L"Frame1",
                                   .left = static_cast<int>(std::lround(end[0])),
                                   .top = static_cast<int>(std::lround(end[1])),
                                   .width = static_cast<int>(std::lround(tipX)), .height = tipY, .flags = kPixels,
                                   .fore = Color::Fixed(kBlack)};
            f.Build({&spec, 1});
        }
    }
}

void PressureForm::Show() {
    if (!built_) return;
    model_.Show();
    TellColumn();
}

Canvas& PressureForm::PicCanvas() { return GetForm().Get<PictureBox>(L"picCanvas").Canvas(); }

void PressureForm::SelectOption(Liquid which) {
    GetForm().Get<OptionButton>(kOptions[static_cast<int>(which)].name).SetValue(true);
}

std::span<const FocusStop> PressureForm::FocusOrder() const { return kFocusOrder; }

std::unique_ptr<ControlForm> CreatePressureForm(const FormClass& cls) { return std::make_unique<PressureForm>(cls); }

}  // namespace sim::pressure
