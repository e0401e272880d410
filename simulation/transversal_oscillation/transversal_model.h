// Transverse waves on a string: the points of the string move up and down while
// the wave runs to the right, marked points as red balls; the string is itself
// the graph of displacement against position, drawn over its scale.
#pragma once

#include "wave_engine.h"

namespace sim::transversal {

// Geometry in canvas pixels.
inline constexpr int kOriginX = 30;  // left end of the string and of the axes
inline constexpr int kAxisY = 100;   // the rest line, which is the horizontal axis
inline constexpr int kAxisHalf = 50;
inline constexpr int kLength = 500;
inline constexpr int kBallRadius = 5;
inline constexpr Rgb kGreen{0, 255, 0};

inline constexpr waves::WaveStart kStart{.distance = 50, .amplitude = 50, .speed = 2};

class TransversalModel : public waves::WaveModel {
public:
    explicit TransversalModel(waves::WaveSurface& surface) : WaveModel(surface, kStart) {}

protected:
    void PaintScales(Canvas& canvas) const override;
    void PaintWave(Canvas& canvas) const override;
};

}  // namespace sim::transversal
