/*
 * Turns bodies by their angle steps and gives rounded offsets between them; with three bodies the
 * outer loop runs once, for body 1.
 */
#include "orbit_engine.h"

#include "shared_routines.h"

#include <cmath>

namespace sim::orbits {

void OrbitEngine::Advance() {
    const int count = BodyCount();
    for (int i = 1; i <= count - 2; ++i) {
        const Body& centre = (*this)(i);
        for (int j = i + 1; j <= count; ++j) {
            Body& b = (*this)(j);
            b.angle += b.angleStep;
            const double theta = kPi / 180 * b.angle;
            // Measured before b moves: 40 px and 5.4 degrees take (194, 133) to about (193.8,
            // 136.8).
            const double r = std::sqrt((centre.y - b.y) * (centre.y - b.y) + (b.x - centre.x) * (b.x - centre.x));
            b.x = centre.x + r * std::cos(theta);
            b.y = centre.y + r * std::sin(theta);
        }
    }
}

Offset OrbitEngine::OffsetOf(int k, int from) const {
    return Offset{RoundToInt16((*this)(k).x - (*this)(from).x), RoundToInt16((*this)(k).y - (*this)(from).y)};
}

}  // namespace sim::orbits
