// The orbit engine of the two planetaria: a small table of bodies on circles.
// Every body after the first turns about the first one by its own angle step
// per tick; the radius is whatever distance the body has from it when the
// tick starts, so placing a body elsewhere changes its circle.
#pragma once

#include "canvas.h"

#include <cstdint>
#include <span>
#include <vector>

namespace sim::orbits {

inline constexpr double kPi = 3.14159265358979;

struct Body {
    double x = 0, y = 0;      // centre in canvas pixels
    double angle = 0;         // degrees
    double angleStep = 0;     // degrees per tick
    Rgb trailColour;
};

// Offset of one body from another, each coordinate rounded half to even into 16 bits.
struct Offset {
    std::int16_t dx = 0, dy = 0;
};

class OrbitEngine {
public:
    // Re-creates the body table from a start table (body 1 first).
    void Init(std::span<const Body> start) { bodies_.assign(start.begin(), start.end()); }

    int BodyCount() const { return static_cast<int>(bodies_.size()); }
    // Bodies are numbered from 1, as in the start tables.
    Body& operator()(int k) { return bodies_.at(static_cast<std::size_t>(k - 1)); }
    const Body& operator()(int k) const { return bodies_.at(static_cast<std::size_t>(k - 1)); }

    // One tick: for each centre i from 1 to count - 2, every later body j turns
    // by its step about body i at its current distance from it.
    void Advance();

    // Where body `k` stands relative to body `from`, rounded as the views need it.
    Offset OffsetOf(int k, int from) const;

private:
    std::vector<Body> bodies_;
};

}  // namespace sim::orbits
