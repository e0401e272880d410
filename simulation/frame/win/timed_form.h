// Base of the timer-driven controls' forms (Run / Pause / Clear and Timer1):
// adds the transport buttons and Timer1 after the control's own children,
// forwards Show, Terminate and the ticks, and serves the frame rate of the
// astronomy controls (FramesSlider, txtFramesPerSecond, "ms_per_frame").
#pragma once

#include "form_classes.h"
#include "frame_rate.h"
#include "sim_form.h"
#include "transport_buttons.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace sim::win {

struct TimedDesign {
    TransportLayout transport;  // where the buttons stand (inside a frame when it names one)
    std::int32_t timerMs;       // Timer1's design interval
    // The canvases whose accessible value tells whether the simulation runs.
    std::array<const wchar_t*, 2> canvases{L"picCanvas", nullptr};
};

class TimedForm : public SimForm, protected virtual FrameRateSurface {
public:
    // frameRate: the astronomy controls' frame rate (read on load, before any window
    // exists); the derived form may pass members of its model not yet constructed.
    // The transport model and the frame rate belong to the derived form's model: they
    // are gone before this base is destroyed, and nothing here touches them then.
    TimedForm(const FormClass& cls, TransportModel& transport, const TimedDesign& design,
              FrameRate* frameRate = nullptr);

    // The control's Show steps, once its children exist.
    void Show() final;
    // Running becomes False.
    void Terminate() override;
    // "ms_per_frame" into FramesPerSecond when the control has a frame rate.
    void ReadProperties(PropertyReader& reader) override;

    TransportButtons& Buttons() { return *buttons_; }
    Timer& Timer1Control() { return GetForm().Get<Timer>(L"Timer1"); }

protected:
    // The control's own children (its layout table, sliders, pictures).
    virtual void BuildChildren() = 0;
    virtual void OnShow() = 0;
    // Timer1's tick: the control's step (which does nothing while Running is False).
    virtual void OnTick() = 0;

    // FramesSlider over the frame rate, placed in twips in `parent`; call from
    // BuildChildren. The echo label txtFramesPerSecond comes from the layout table.
    Slider& AddFramesSlider(const wchar_t* parent, int left, int top, int width, int height, bool hidden = false);
    // FramesSlider with its frame and echo label txtFramesPerSecond (sim_form.h).
    Slider& AddFramesSlider(const SliderFrame& s);

    // The frame rate's view of the form: txtFramesPerSecond, Timer1 and cmdRun.
    void SetFramesCaption(const std::wstring& text) override;
    std::wstring FramesCaption() const override;
    IntervalTimer& Timer1() override { return Timer1Control(); }
    void EnableRun() override;

private:
    void Build() final;
    void ReleaseChildren() override;
    // Tells assistive technology when Running has changed since it was last told.
    void NoteRunning();
    // The canvases of the design that the form has.
    std::vector<PictureBox*> StatusCanvases() const;

    TransportModel& transport_;
    TimedDesign design_;
    FrameRate* frameRate_;
    std::unique_ptr<TransportButtons> buttons_;
    bool built_ = false;
    bool toldRunning_ = false;
};

}  // namespace sim::win
