// Longitudinal waves: five rows of particles oscillating along the direction of
// travel, marked particles as red balls, and below them the graph of each
// particle's displacement against its rest position.
#pragma once

#include "wave_engine.h"

#include <cstdint>

namespace sim::longitudinal {

// Geometry in canvas pixels.
inline constexpr int kOriginX = 80;      // left end of the medium and of every axis
inline constexpr int kRowY = 80;         // the particle axis; the rows lie 10, 20, ... above it
inline constexpr int kRows = 5;
inline constexpr int kGraphOffset = 80;  // the graph's axis this far below the particle axis
inline constexpr int kGraphY = kRowY + kGraphOffset;
inline constexpr int kGraphHalf = 50;
inline constexpr int kLength = 400;
inline constexpr int kBallRadius = 5;
inline constexpr Rgb kGreen{0, 255, 0};

inline constexpr waves::WaveStart kStart{.distance = 20, .amplitude = 25, .speed = 5};

class LongitudinalModel : public waves::WaveModel {
public:
    explicit LongitudinalModel(waves::WaveSurface& surface) : WaveModel(surface, kStart) {}

    // The displacement rounded to whole pixels.
    std::int16_t D(int i) const;

protected:
    void PaintScales(Canvas& canvas) const override;
    void PaintWave(Canvas& canvas) const override;
};

}  // namespace sim::longitudinal
