// The Sun, the Earth and Mars on circles, shown side by side with the Sun at
// rest and with the Earth at rest. Portable: the model draws its trails and
// star fields through the canvas interface and moves the sprites through a
// small surface interface that the form implements.
#pragma once

#include "canvas.h"
#include "frame_rate.h"
#include "orbit_engine.h"
#include "shared_routines.h"
#include "slider_model.h"
#include "transport_model.h"

#include <cstdint>
#include <string>

namespace sim::planetarium {

enum class View { SunCentred = 0, EarthCentred = 1 };
inline constexpr int kBodies = 3;  // Sun, Earth, Mars
// Sprite sizes in pixels (square), body 1 to 3.
inline constexpr int kSpriteSize[kBodies] = {40, 8, 16};

// What the model needs from the form besides its slider and buttons (the frame
// rate's part is shared with the other astronomy controls).
class PlanetariumSurface : public virtual FrameRateSurface {
public:
    virtual Canvas& PicCanvas(View view) = 0;
    // Moves the sprite of body `body` (1 to 3) of one view; canvas pixels.
    virtual void MoveSprite(View view, int body, double left, double top) = 0;
    virtual int Tracks() const = 0;  // the trail check box: 1 checked, 0 not
};

// Start table: body 1 the Sun, 2 the Earth, 3 Mars.
inline constexpr orbits::Body kStartTable[kBodies] = {
    {154, 133, 0, 0, {255, 240, 0}},
    {194, 133, 0, 5.4, {140, 105, 38}},
    {234, 133, 0, 2, {206, 80, 17}},
};

class PlanetariumModel {
public:
    explicit PlanetariumModel(PlanetariumSurface& surface);
    PlanetariumModel(const PlanetariumModel&) = delete;
    PlanetariumModel& operator=(const PlanetariumModel&) = delete;

    orbits::OrbitEngine bodies;
    TransportModel transport;  // Running and the button looks
    FrameRate frameRate;       // FramesSlider and FramesPerSecond; Run's start step

    bool Running() const { return transport.running; }

    // Lifecycle of the control.
    void InitProperties() { InitPlanets(); }
    void Show();
    void Clear();  // cmdClear
    void Tick();   // Timer1

    void InitPlanets();
    void ResetPlanets();
    void PaintBackgrounds();
    void PlacePlanets();
    void AdvanceBodies();

private:
    PlanetariumSurface& surface_;
};

}  // namespace sim::planetarium
