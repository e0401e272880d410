#include "wave_form.h"

namespace sim::waves {

using namespace sim::win;

namespace {

struct SettingRow {
    const wchar_t* captionName;
    const wchar_t* caption;
    const wchar_t* echo;
    const wchar_t* slider;
    int top;  // twips in Frame1
};
// In the order of Setting; the blanks line the equals signs up.
constexpr SettingRow kRows[] = {
    {L"Label1", L"Πλάτος         =", L"AmplitudeLabel", L"AmplitudeSlider", 360},
    {L"Label3", L"Συχνότητα   =", L"FrequencyLabel", L"FrequencySlider", 840},
    {L"Label5", L"Υλικό            =", L"MaterialLabel", L"MaterialSlider", 1320},
    {L"Label4", L"Απόσταση     =", L"DistanceLabel", L"DistanceSlider", 1800},
};

SliderModel& SliderOf(WaveModel& m, Setting which) {
    switch (which) {
        case Setting::Amplitude: return m.amplitudeSlider;
        case Setting::Frequency: return m.frequencySlider;
        case Setting::Material: return m.materialSlider;
        case Setting::Distance: break;
    }
    return m.distanceSlider;
}

}  // namespace

void BuildSettingRows(Form& form, WaveModel& model) {
    for (int k = 0; k < 4; ++k) {
        const SettingRow& row = kRows[k];
        const ControlSpec labels[] = {
            {.kind = Kind::Label, .name = row.captionName, .parent = L"Frame1", .left = 120, .top = row.top,
             .width = 1095, .height = 255, .caption = row.caption, .flags = kRight},
            {.kind = Kind::Label, .name = row.echo, .parent = L"Frame1", .left = 1440, .top = row.top, .width = 615,
             .height = 255, .flags = kRight},
        };
        form.Build(labels);
        form.AddSlider(row.slider, L"Frame1", 2640, row.top, 2175, 375, SliderOf(model, static_cast<Setting>(k)));
    }
}

void SetEcho(Form& form, Setting which, const std::wstring& text) {
    form.Get<Label>(kRows[static_cast<int>(which)].echo).SetCaption(text);
}

}  // namespace sim::waves
