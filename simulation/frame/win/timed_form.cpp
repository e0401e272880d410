/*
 * Runs the shared part of a timer-driven form. Building makes the derived form's children first,
 * then the transport buttons, then the timer, whose ticks go to the derived OnTick. Button clicks
 * and ticks both end in NoteRunning, which compares the model's running flag with the value last
 * told and notifies the status canvases when they differ. The frame rate is optional: without it,
 * reading properties does nothing and adding its slider throws.
 */
#include "timed_form.h"

#include <stdexcept>

namespace sim::win {

TimedForm::TimedForm(const FormClass& cls, TransportModel& transport, const TimedDesign& design, FrameRate* frameRate)
    : SimForm(cls.className, cls.designTwips), transport_(transport), design_(design), frameRate_(frameRate) {}

namespace {
// The canvas's accessible value: the running state as a pupil needs it.
constexpr const wchar_t* kRunningText[2] = {L"Σε παύση", L"Σε εξέλιξη"};
}  // namespace

void TimedForm::Build() {
    // Show does nothing until the flag is set at the end, so OnShow cannot meet half-built
    // children.
    built_ = false;
    BuildChildren();
    buttons_ = std::make_unique<TransportButtons>(GetForm(), transport_, design_.transport);
    GetForm().AddTimer(L"Timer1", design_.timerMs).onTick = [this] {
        OnTick();
        // A slider's Change handler pauses without a click: the next tick tells it.
        NoteRunning();
    };
    // The text is picked when asked for: running false gives index 0, true gives index 1.
    for (PictureBox* canvas : StatusCanvases())
        canvas->describe = [this](AccessFacts& f) { f.value = kRunningText[transport_.running]; };
    for (TransportButton b : {TransportButton::Run, TransportButton::Pause, TransportButton::Clear}) {
        Image& button = buttons_->Button(b);
        // The old handler moves into click before the new one is assigned; it runs first, so
        // NoteRunning sees its result.
        button.onClick = [this, click = std::move(button.onClick)] {
            click();
            NoteRunning();
        };
    }
    // Starting from the current state keeps the first tick from announcing a change that did not
    // happen.
    toldRunning_ = transport_.running;
    built_ = true;
}

void TimedForm::NoteRunning() {
    if (transport_.running == toldRunning_ || !HasForm()) return;
    toldRunning_ = transport_.running;
    for (PictureBox* canvas : StatusCanvases()) canvas->NotifyAccess(EVENT_OBJECT_VALUECHANGE);
}

std::vector<PictureBox*> TimedForm::StatusCanvases() const {
    std::vector<PictureBox*> out;
    // Null entries, such as the default second one, and names that are not a PictureBox are
    // skipped.
    for (const wchar_t* name : design_.canvases)
        if (auto* canvas = name ? dynamic_cast<PictureBox*>(GetForm().Find(name)) : nullptr) out.push_back(canvas);
    return out;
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
    Slider& slider = GetForm().AddSlider(L"FramesSlider", parent, left, top, width, height, frameRate_->slider, hidden);
    slider.access.nameFrom = parent;
    slider.access.valueFrom = L"txtFramesPerSecond";
    return slider;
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
