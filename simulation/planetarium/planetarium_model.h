// The Sun, the Earth and Mars on circles, shown side by side with the Sun at
// rest and with the Earth at rest. Portable: the model draws its trails and
// star fields through the canvas interface and moves the sprites through a
// small surface interface that the form implements.
#pragma once

#include "canvas.h"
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

// What the model needs from the form besides its slider and buttons.
class PlanetariumSurface {
public:
    virtual ~PlanetariumSurface() = default;
    virtual Canvas& PicCanvas(View view) = 0;
    // Moves the sprite of body `body` (1 to 3) of one view; canvas pixels.
    virtual void MoveSprite(View view, int body, double left, double top) = 0;
    virtual int Tracks() const = 0;  // the trail check box: 1 checked, 0 not
    virtual void SetFramesCaption(const std::wstring& text) = 0;
    virtual std::wstring FramesCaption() const = 0;
    virtual IntervalTimer& Timer1() = 0;
    virtual void EnableRun() = 0;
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
    std::int32_t framesPerSecond = 0;
    TransportModel transport;  // Running and the button looks
    SliderModel framesSlider{1, 50, 1, 5, 1};

    bool Running() const { return transport.running; }

    // Lifecycle of the control.
    void InitProperties() { InitPlanets(); }
    void ReadProperties(std::int32_t msPerFrame) { framesPerSecond = msPerFrame; }
    void Show();
    void Clear();  // cmdClear
    void Tick();   // Timer1
    void Terminate() { transport.running = false; }

    void InitPlanets();
    void ResetPlanets();
    void PaintBackgrounds();
    void PlacePlanets();
    void AdvanceBodies();

private:
    void FramesChanged();

    PlanetariumSurface& surface_;
};

}  // namespace sim::planetarium
