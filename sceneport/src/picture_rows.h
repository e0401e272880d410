// The captured picture as the Java side receives it.
#pragma once

#include <cstdint>
#include <vector>

namespace sceneport {

// From a bottom-up 32-bit device-independent bitmap (blue, green, red, unused per pixel)
// of width x height to 4 x width x height ints: red, green, blue, 255 per pixel, rows
// from the top.
std::vector<std::int32_t> pictureFromBottomUpBgrx(const std::uint8_t* bits, int width, int height);

}  // namespace sceneport
