// Galileo's two inclined planes: model, step and drawing, written against the
// portable canvas and a small surface interface for the form's other children.
#pragma once

#include "canvas.h"
#include "slider_model.h"
#include "transport_model.h"

#include <cstdint>
#include <string>

namespace sim::ramp {

enum class Caption { BallPosition, RightAngle, LeftAngle, BallPositionLabel, LeftAngleLabel, RightAngleLabel };

// What the model needs from the form besides its sliders.
class RampSurface {
public:
    virtual ~RampSurface() = default;
    virtual Canvas& PicCanvas() = 0;
    virtual void SetCaption(Caption which, const std::wstring& text) = 0;
    // Canvas labels (BallPositionLabel, LeftAngleLabel, RightAngleLabel), canvas pixels.
    virtual void MoveLabel(Caption which, double left, double top) = 0;
    virtual double LabelWidth(Caption which) const = 0;
    // The Ball shape, canvas pixels.
    virtual void MoveBall(double left, double top) = 0;
    virtual double BallWidth() const = 0;
    virtual double BallHeight() const = 0;
};

inline constexpr double kPi = 3.14159265358979;
inline constexpr double kPiSingle = 3.1415927;

struct RampState {
    double angleDeg[3] = {};
    double angleRad[3] = {};
    std::int16_t planeLength[3] = {};
    double footX = 0, footY = 0;
    double runX[4] = {}, riseY[4] = {};
    double pointX[4] = {}, pointY[4] = {};
    std::int16_t startDistance = 0;
    double ballX = 0, ballY = 0;
    double ballOffsetX = 0, ballOffsetY = 0;
    double phase = 0;
    double ticks = 0;
    double speed = 0;
    double floorSpeed = 0;
};

class RampModel {
public:
    explicit RampModel(RampSurface& surface);
    RampModel(const RampModel&) = delete;
    RampModel& operator=(const RampModel&) = delete;

    RampState s;
    TransportModel transport;  // holds Running and the button looks
    SliderModel ballPositionSlider{40, 100, 60, 10, 1};
    SliderModel rightAngleSlider{30, 60, 30, 10, 5};
    SliderModel leftAngleSlider{30, 60, 30, 10, 5};

    bool Running() const { return transport.running; }

    // Lifecycle of the control.
    void Show();
    void Clear();  // the cmdClear reset
    void Tick();   // Timer1
    void Terminate() { transport.running = false; }

    void ResetRamp();
    void ShowSettings();
    void ResetAndShow();
    void ComputeGeometry();
    void DrawRamp(Canvas& canvas);
    void RedrawRamp() { DrawRamp(surface_.PicCanvas()); }
    void PlaceBall();
    void AdvanceBall();
    void CheckPhase();

    // Start height above the floor (pixels) for the current geometry and start distance.
    double StartHeight() const;

private:
    void LeftAngleChanged();
    void RightAngleChanged();
    void BallPositionChanged();
    void AfterSliderChange();

    RampSurface& surface_;
};

}  // namespace sim::ramp
