// Satellite launch: a small body thrown sideways above the Earth and pulled by
// Newton's law of gravitation; the step, the end-of-flight checks and the
// reset, written against the portable canvas and a small surface interface.
#pragma once

#include "canvas.h"
#include "frame_rate.h"
#include "shared_routines.h"
#include "slider_model.h"
#include "transport_model.h"

#include <cstdint>
#include <string>

namespace sim::newton1 {

// What the model needs from the form besides its sliders (the frame rate's part
// is shared with the other astronomy controls).
class Newton1Surface : public virtual FrameRateSurface {
public:
    virtual Canvas& PicCanvas() = 0;
    virtual void SetSpeedCaption(const std::wstring& text) = 0;  // txtSpeed
    // picPlanet(index): 0 the Earth, 1 the satellite; canvas pixels.
    virtual void MoveBody(int index, double left, double top) = 0;
    virtual double BodyWidth(int index) const = 0;
    virtual double BodyHeight(int index) const = 0;
    // The modal collision notice; returns when the user has closed it. Returns
    // false when the control went away meanwhile (nothing of it may be touched then).
    virtual bool ShowCollisionMessage() = 0;
};

inline constexpr int kBodyCount = 2;
inline constexpr double kGravity = 100;
// The speed slider shows five times the launch speed in pixels per tick.
inline constexpr double kSpeedScale = 5;
inline const wchar_t* const kCollisionText = L"Έχουμε σύγκρουση των δυο σωμάτων";

struct Body {
    double x = 0, y = 0;    // centre, canvas pixels
    double vx = 0, vy = 0;  // pixels per tick
    double mass = 0;
    double radius = 0;      // for the collision and edge tests
};

enum class FlightEnd { None, LeftPicture, Collision };

class Newton1Model {
public:
    explicit Newton1Model(Newton1Surface& surface);
    Newton1Model(const Newton1Model&) = delete;
    Newton1Model& operator=(const Newton1Model&) = delete;

    // Body 0 is the Earth, body 1 the satellite.
    Body bodies[kBodyCount];
    std::int16_t bodyCount = 0;
    TransportModel transport;  // holds Running and the button looks
    FrameRate frameRate;       // FramesSlider and FramesPerSecond; Run's start step
    SliderModel speedSlider{1, 50, 1, 5, 1};

    bool Running() const { return transport.running; }

    // Lifecycle of the control.
    void Show();
    void Clear();  // the cmdClear reset
    void Tick();   // Timer1

    void InitSatellite();
    void ResetSatellite();
    void PlaceBodies();
    void AdvanceSatellite();
    // Edge and collision tests after a step; says how the flight ended, if it did.
    FlightEnd CheckSatellite();

private:
    void SpeedChanged();

    Newton1Surface& surface_;
};

}  // namespace sim::newton1
