// The frame rate of the astronomy controls: FramesSlider with its echo label
// txtFramesPerSecond, FramesPerSecond (read from "ms_per_frame" on load, 20
// after each reset) and ApplyFrameRate as the start step of Run.
#pragma once

#include "shared_routines.h"
#include "slider_model.h"
#include "transport_model.h"

#include <cstdint>
#include <string>

namespace sim {

// What the frame rate needs from the form. The astronomy controls' surfaces
// extend it (as a virtual base, which the timed form implements once), and
// their Show also enables cmdRun once the star field is painted.
class FrameRateSurface {
public:
    virtual ~FrameRateSurface() = default;
    virtual void SetFramesCaption(const std::wstring& text) = 0;  // txtFramesPerSecond
    virtual std::wstring FramesCaption() const = 0;
    virtual IntervalTimer& Timer1() = 0;
    virtual void EnableRun() = 0;  // cmdRun
};

class FrameRate {
public:
    static constexpr const wchar_t* kPropertyKey = L"ms_per_frame";
    static constexpr std::int32_t kDefault = 20;

    // runBackToNormal: the slider's Change handler also shows cmdRun's normal
    // picture (Planetarium, CombinationalPlanetarium). Sets the transport's start step.
    FrameRate(TransportModel& transport, FrameRateSurface& surface, bool runBackToNormal);
    FrameRate(const FrameRate&) = delete;
    FrameRate& operator=(const FrameRate&) = delete;

    SliderModel slider{1, 50, 1, 5, 1};  // FramesSlider, design value 1
    std::int32_t framesPerSecond = 0;    // FramesPerSecond

    void ReadProperties(std::int32_t value) { framesPerSecond = value; }
    // The control's initialisation sets FramesPerSecond to 20 ...
    void Reset() { framesPerSecond = kDefault; }
    // ... and its reset puts it on the slider (Change runs when the slider moves).
    void ShowOnSlider() { slider.SetValue(framesPerSecond); }
    // ApplyFrameRate: Timer1's interval from the caption, 1000 \ n.
    void Apply();

private:
    void Changed();

    TransportModel& transport_;
    FrameRateSurface& surface_;
    bool runBackToNormal_;
};

}  // namespace sim
