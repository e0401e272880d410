/*
 * Lays out the four setting rows inside Frame1, connects each slider to the wave model, and writes
 * the echo texts back. The order of the Setting enumerators ties everything together: the same
 * number picks a row's top, its table entry and its slider. BuildSettingRows creates the labels
 * that SetEcho later looks up by name, so it has to run before an echo is set.
 */
#include "wave_form.h"

namespace sim::waves {

using namespace sim::win;

namespace {

constexpr int kRowTop[] = {360, 840, 1320, 1800};  // twips in Frame1, in the order of Setting

// Each row: its caption, then the echo label and the slider. The blanks in the
// captions line the equals signs up.
constexpr ControlSpec Caption(const wchar_t* name, const wchar_t* caption, int top) {
    return ControlSpec{.kind = Kind::Label, .name = name, .parent = L"Frame1", .left = 120, .top = top,
                       .width = 1095, .height = 255, .caption = caption, .flags = kRight};
}
const ControlSpec kCaptions[] = {
    Caption(L"Label1", L"Πλάτος         =", kRowTop[0]),
    Caption(L"Label3", L"Συχνότητα   =", kRowTop[1]),
    Caption(L"Label5", L"Υλικό            =", kRowTop[2]),
    Caption(L"Label4", L"Απόσταση     =", kRowTop[3]),
};

constexpr SliderFrame Row(const wchar_t* caption, const wchar_t* echo, const wchar_t* slider, int top) {
    return SliderFrame{.frame = {.parent = L"Frame1"},
                       .label = {.name = echo, .left = 1440, .top = top, .width = 615, .height = 255, .flags = kRight},
                       .slider = slider, .left = 2640, .top = top, .width = 2175, .height = 375, .caption = caption};
}
const SliderFrame kRows[] = {
    Row(L"Label1", L"AmplitudeLabel", L"AmplitudeSlider", kRowTop[0]),
    Row(L"Label3", L"FrequencyLabel", L"FrequencySlider", kRowTop[1]),
    Row(L"Label5", L"MaterialLabel", L"MaterialSlider", kRowTop[2]),
    Row(L"Label4", L"DistanceLabel", L"DistanceSlider", kRowTop[3]),
};

// Distance leaves the switch and is served by the final return, so a value outside the enumeration
// also yields the distance slider.
SliderModel& SliderOf(WaveModel& m, Setting which) {
    switch (which) {
        case Setting::Amplitude: return m.amplitudeSlider;
        case Setting::Frequency: return m.frequencySlider;
        case Setting::Material: return m.materialSlider;
        case Setting::Distance: break;
    }
    return m.distanceSlider;
}

constexpr FocusStop kFocusOrder[] = {{L"cmdRun"},          {L"cmdPause"},        {L"cmdClear"},
                                     {L"AmplitudeSlider"}, {L"FrequencySlider"}, {L"MaterialSlider"},
                                     {L"DistanceSlider"}};

}  // namespace

std::span<const FocusStop> WaveFocusOrder() { return kFocusOrder; }

void BuildSettingRows(Form& form, WaveModel& model) {
    form.Build(kCaptions);
    // Here k is both the table index and the Setting. For example k = 2 pairs MaterialSlider at
    // top 1320 with materialSlider; reordering one without the other would wire a slider to the
    // wrong setting.
    for (int k = 0; k < 4; ++k) AddSliderFrame(form, kRows[k], SliderOf(model, static_cast<Setting>(k)));
}

void SetEcho(Form& form, Setting which, const std::wstring& text) {
    form.Get<Label>(kRows[static_cast<int>(which)].label.name).SetCaption(text);
}

}  // namespace sim::waves
