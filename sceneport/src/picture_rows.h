// The captured picture as the Java side receives it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace sceneport {

// From a bottom-up 32-bit device-independent bitmap (blue, green, red, unused per pixel)
// of width x height to 4 x width x height ints: red, green, blue, 255 per pixel, rows
// from the top.
// The picture's length 4 x width x height, counted in 64 bits; nothing for an empty size
// or one above what a Java array holds.
std::optional<std::int32_t> pictureLength(int width, int height);

std::vector<std::int32_t> pictureFromBottomUpBgrx(const std::uint8_t* bits, int width, int height);

}  // namespace sceneport
