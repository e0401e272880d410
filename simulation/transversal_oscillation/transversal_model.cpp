/*
 * Paints the string and its scales from the wave state the model holds, without changing that
 * state.
 */
#include "transversal_model.h"

namespace sim::transversal {

void TransversalModel::PaintScales(Canvas& canvas) const {
    waves::DrawVerticalScale(canvas, kOriginX, kAxisY, kAxisHalf);
    waves::DrawHorizontalScale(canvas, kOriginX, kAxisY, kLength, false);
}

void TransversalModel::PaintWave(Canvas& canvas) const {
    // Upward displacement is positive.
    for (int i = 0; i <= kLength; ++i) canvas.Point(kOriginX + i, kAxisY - Displacement(i), kGreen);
    // A distance of 0 would leave x unchanged forever, so the check skips the balls.
    for (int x = 0; x <= kLength && s.distance > 0; x += s.distance)
        canvas.Circle(kOriginX + x, kAxisY - Displacement(x), kBallRadius, kRed);
}

}  // namespace sim::transversal
