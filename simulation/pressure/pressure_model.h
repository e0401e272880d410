// Torricelli's experiment: a closed tube upside down in a vessel of liquid,
// the liquid column balancing the air's pressure. Model and drawing, written
// against the portable canvas and a small surface interface.
#pragma once

#include "canvas.h"
#include "slider_model.h"

#include <cstdint>

namespace sim::pressure {

enum class Liquid { Water, Glycerine, Mercury };

// What the model needs from the form besides its slider.
class PressureSurface {
public:
    virtual ~PressureSurface() = default;
    virtual Canvas& PicCanvas() = 0;
    // Sets the liquid's option button; like a click, this runs LiquidClicked.
    virtual void SelectOption(Liquid which) = 0;
};

inline constexpr double kPi = 3.14159265358979;
inline constexpr double kPiSingle = 3.1415927;

struct PressureState {
    std::int16_t vesselLeft = 0;
    std::int16_t vesselBottom = 0;
    std::int16_t vesselHeight = 0;
    std::int16_t vesselWidth = 0;
    std::int16_t liquidLevel = 0;
    double wallAngle = 0;
    std::int16_t columnHeight = 0;
    Rgb liquidColour;
    std::int16_t tubeX = 0;
    std::int16_t tubeTopX = 0;
    std::int16_t tubeTopY = 0;
    double specificWeight = 0;
};

class PressureModel {
public:
    explicit PressureModel(PressureSurface& surface);
    PressureModel(const PressureModel&) = delete;
    PressureModel& operator=(const PressureModel&) = delete;

    PressureState s;
    SliderModel slider1{2, 30, 2, 2, 1};  // twice the specific weight

    void Show();
    // The option buttons' Click handlers.
    void LiquidClicked(Liquid which);

    void InitPressure();
    void ShowLiquid();
    void RedrawPressure() { DrawPressure(surface_.PicCanvas()); }
    void DrawPressure(Canvas& canvas);

    void DrawVesselLiquid(Canvas& canvas);
    void DrawVessel(Canvas& canvas);
    void DrawTube(Canvas& canvas, std::int16_t p);
    void DrawScale(Canvas& canvas, std::int16_t p);

private:
    void SliderChanged();

    PressureSurface& surface_;
};

}  // namespace sim::pressure
