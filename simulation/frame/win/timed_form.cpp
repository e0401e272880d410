#include "timed_form.h"

#include <stdexcept>

namespace sim::win {

TimedForm::TimedForm(const FormClass& cls, TransportModel& transport, const TimedDesign& design, FrameRate* frameRate)
    : SimForm(cls.className, cls.designTwips), transport_(transport), design_(design), frameRate_(frameRate) {}

void TimedForm::Build() {
    built_ = false;
    BuildChildren();
    buttons_ = std::make_unique<TransportButtons>(GetForm(), transport_, design_.transport);
    GetForm().AddTimer(L"Timer1", design_.timerMs).onTick = [this] { OnTick(); };
    built_ = true;
}

void TimedForm::ReleaseChildren() {
    // The buttons' look handler must not reach the old buttons while the new ones are built.
    transport_.onLook = nullptr;
    buttons_.reset();
}

void TimedForm::Show() {
    if (built_) OnShow();
}

void TimedForm::Terminate() { transport_.running = false; }

void TimedForm::ReadProperties(PropertyReader& reader) {
    if (!frameRate_) return;
    std::int32_t value = FrameRate::kDefault;
    reader.ReadInt32(FrameRate::kPropertyKey, value);
    frameRate_->ReadProperties(value);
}

Slider& TimedForm::AddFramesSlider(const wchar_t* parent, int left, int top, int width, int height, bool hidden) {
    if (!frameRate_) throw std::logic_error("FramesSlider on a form without a frame rate");
    return GetForm().AddSlider(L"FramesSlider", parent, left, top, width, height, frameRate_->slider, hidden);
}

Slider& TimedForm::AddFramesSlider(const SliderFrame& s) {
    if (!frameRate_) throw std::logic_error("FramesSlider on a form without a frame rate");
    return AddSliderFrame(GetForm(), s, frameRate_->slider);
}

void TimedForm::SetFramesCaption(const std::wstring& text) { GetForm().Get<Label>(L"txtFramesPerSecond").SetCaption(text); }

void TimedForm::EnableRun() { buttons_->Button(TransportButton::Run).SetEnabled(true); }

std::wstring TimedForm::FramesCaption() const {
    return GetForm().Get<Label>(L"txtFramesPerSecond").Caption();
}

}  // namespace sim::win
