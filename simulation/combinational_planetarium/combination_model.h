// The geocentric model: seen from the Earth at the centre, a planet moves on a
// large circle and a satellite on a small circle around the planet. The orbit
// engine is the planetarium's; this model adds its start table, its one view
// and the speed and distance sliders.
#pragma once

#include "canvas.h"
#include "frame_rate.h"
#include "orbit_engine.h"
#include "shared_routines.h"
#include "slider_model.h"
#include "transport_model.h"

#include <cstdint>
#include <string>

namespace sim::combination {

inline constexpr int kBodies = 3;  // 1 the planet, 2 the Earth, 3 the satellite
// Image sizes in pixels (square), body 1 to 3.
inline constexpr int kImageSize[kBodies] = {16, 8, 8};

// The echo labels of the model's own sliders.
enum class Caption { Planet, Satellite, Distance };

// What the model needs from the form besides its sliders and buttons (the frame
// rate's part is shared with the other astronomy controls).
class CombinationSurface : public virtual FrameRateSurface {
public:
    virtual Canvas& PicCanvas() = 0;
    // Moves the image of body `body` (1 to 3); canvas pixels.
    virtual void MoveImage(int body, double left, double top) = 0;
    virtual int Tracks() const = 0;  // the trail check box: 1 checked, 0 not
    virtual void SetCaption(Caption which, const std::wstring& text) = 0;
};

inline constexpr orbits::Body kStartTable[kBodies] = {
    {154, 133, 0, 0, {255, 240, 0}},
    {240, 133, 0, 1, {140, 105, 38}},
    {181, 133, 0, 10, {206, 80, 17}},
};

class CombinationModel {
public:
    explicit CombinationModel(CombinationSurface& surface);
    CombinationModel(const CombinationModel&) = delete;
    CombinationModel& operator=(const CombinationModel&) = delete;

    orbits::OrbitEngine bodies;
    TransportModel transport;  // Running and the button looks
    FrameRate frameRate;       // FramesSlider and FramesPerSecond; Run's start step
    SliderModel planetSlider{0, 10, 0, 5, 1};
    SliderModel satelliteSlider{0, 10, 0, 5, 1};
    SliderModel distanceSlider{15, 30, 15, 5, 1};

    bool Running() const { return transport.running; }

    // Lifecycle of the control.
    void InitProperties() { InitCombination(); }
    void Show();
    void Clear();  // cmdClear
    void Tick();   // Timer1

    void InitCombination();
    void ResetCombination();
    void PaintBackground();
    void PlaceCombination();
    void AdvanceBodies();

private:
    void PlanetChanged();
    void SatelliteChanged();
    void DistanceChanged();
    // Redraws before the model changes, so the change shows from the next tick on.
    void BeforeModelChange();
    void AfterSliderChange(Caption label, int value);

    CombinationSurface& surface_;
};

}  // namespace sim::combination
