// The form the two wave controls share: the title, the canvas, the control frame
// with the transport buttons and the settings frame with its four rows of
// caption, echo label and slider, wired to the control's wave model.
#pragma once

#include "form_classes.h"
#include "timed_form.h"
#include "wave_engine.h"

#include <memory>
#include <span>

namespace sim::waves {

// What differs between the two controls' forms.
struct WaveFormDesign {
    std::span<const win::ControlSpec> children;  // title, picCanvas, Frame2 and Frame1
    win::TimedDesign timed;                      // the buttons inside Frame2; Timer1 at 15 ms
    std::span<const win::AccessRow> access;      // what a screen reader hears of the canvas
};

// The settings rows inside Frame1, in the order of `Setting`.
void BuildSettingRows(win::Form& form, WaveModel& model);
void SetEcho(win::Form& form, Setting which, const std::wstring& text);
// The keyboard's way through a wave form: the buttons of Frame2, then the rows of Frame1.
std::span<const FocusStop> WaveFocusOrder();

template <typename Model>
class WaveForm : public win::TimedForm, private WaveSurface {
public:
    WaveForm(const FormClass& cls, const WaveFormDesign& design)
        : TimedForm(cls, model_.transport, design.timed), design_(design), model_(*this) {}

    Model& GetModel() { return model_; }

protected:
    void BuildChildren() override {
        GetForm().Build(design_.children);
        BuildSettingRows(GetForm(), model_);
        GetForm().SetAccess(design_.access);
    }
    std::span<const FocusStop> FocusOrder() const override { return WaveFocusOrder(); }
    void OnShow() override { model_.Show(); }
    void OnTick() override { model_.Tick(); }

private:
    Canvas& PicCanvas() override { return GetForm().Get<win::PictureBox>(L"picCanvas").Canvas(); }
    void SetCaption(Setting which, const std::wstring& text) override { SetEcho(GetForm(), which, text); }

    WaveFormDesign design_;
    Model model_;
};

}  // namespace sim::waves
