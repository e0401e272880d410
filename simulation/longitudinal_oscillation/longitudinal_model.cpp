#include "longitudinal_model.h"

#include "shared_routines.h"

namespace sim::longitudinal {

std::int16_t LongitudinalModel::D(int i) const { return RoundToInt16(Displacement(i)); }

void LongitudinalModel::PaintScales(Canvas& canvas) const {
    waves::DrawHorizontalScale(canvas, kOriginX, kRowY, kLength, true);
    waves::DrawVerticalScale(canvas, kOriginX, kGraphY, kGraphHalf);
    waves::DrawHorizontalScale(canvas, kOriginX, kGraphY, kLength, false);
}

void LongitudinalModel::PaintWave(Canvas& canvas) const {
    std::int16_t d[kLength + 1];
    for (int i = 0; i <= kLength; ++i) d[i] = D(i);
    // Where the particles crowd together the rows look dense (compression), where
    // they part, thin (rarefaction).
    for (int i = 0; i <= kLength; ++i)
        for (int r = 1; r <= kRows; ++r) canvas.Point(kOriginX + i + d[i], kRowY - 10 * r, kGreen);
    // Forward displacement is drawn upward.
    for (int i = 0; i <= kLength; ++i) canvas.Point(kOriginX + i, kGraphY - d[i], kGreen);
    for (int x = 0; x <= kLength && s.distance > 0; x += s.distance)
        for (int r = 1; r <= kRows; ++r) canvas.Circle(kOriginX + x + d[x], kRowY - 10 * r, kBallRadius, kRed);
}

}  // namespace sim::longitudinal
