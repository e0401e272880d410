/*
 * Checks a picture's size and spreads its pixels over one int per channel; the conversion checks
 * nothing itself, so pictureLength must have accepted the size.
 */
#include "picture_rows.h"

#include <cstddef>

namespace sceneport {

std::optional<std::int32_t> pictureLength(int width, int height) {
    if (width <= 0 || height <= 0) return std::nullopt;
    const std::int64_t length = 4 * static_cast<std::int64_t>(width) * height;
    if (length > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(length);
}

std::vector<std::int32_t> pictureFromBottomUpBgrx(const std::uint8_t* bits, int width, int height) {
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    std::vector<std::int32_t> out(4 * w * h);
    for (std::size_t i = 0; i < w * h; ++i) {
        const std::uint8_t* src = bits + 4 * i;
        // Flips the rows: with w = 2 and h = 3, i = 1 lies in the bottom row and goes to 4 * (2 *
        // 2 + 1) = 20.
        std::int32_t* dst = &out[4 * (w * (h - 1 - i / w) + i % w)];
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
    }
    return out;
}

}  // namespace sceneport
