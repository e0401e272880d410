#include "page_layout.h"

#include <algorithm>
#include <limits>

namespace glasscopy {
namespace {

constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Length along the cross side of a picture part `part` units long when `along` picture
// units are stretched to `fill` page units: round-half-away like MulDiv, at least 1 so
// a very thin picture still leaves a mark.
std::int64_t Scaled(std::int64_t fill, std::int64_t part, std::int64_t along) {
    const std::int64_t value = (fill * part * 2 + along) / (along * 2);
    return std::max<std::int64_t>(value, 1);
}

}  // namespace

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const std::uint64_t magnitude = product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
    const std::uint64_t divisor = c < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(c))
                                        : static_cast<std::uint64_t>(c);
    const std::uint64_t quotient = (magnitude + divisor / 2) / divisor;
    // -2^31 counts as overflow too, as the platform's MulDiv has it.
    if (quotient > static_cast<std::uint64_t>(kInt32Max)) return -1;
    if (negative) {
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(quotient));
    }
    return static_cast<std::int32_t>(quotient);
}

Orientation ChooseOrientation(bool autoOrientation, Orientation chosen, std::int32_t width, std::int32_t height) {
    if (!autoOrientation) return chosen;
    return height > width ? Orientation::kPortrait : Orientation::kLandscape;
}

std::optional<Placement> PlacePicture(std::int32_t pageWidth, std::int32_t pageHeight,
                                      std::int32_t pictureWidth, std::int32_t pictureHeight) {
    if (pageWidth <= 0 || pageHeight <= 0 || pictureWidth <= 0 || pictureHeight <= 0) return std::nullopt;
    Placement p;
    if (pageWidth < pageHeight) {
        // Portrait page: the picture's height fills the page height.
        const std::int64_t printedWidth = Scaled(pageHeight, pictureWidth, pictureHeight);
        p.destHeight = pageHeight;
        p.srcY = 0;
        p.srcHeight = pictureHeight;
        if (printedWidth <= pageWidth) {
            p.destWidth = static_cast<std::int32_t>(printedWidth);
            p.srcWidth = pictureWidth;
        } else {
            // Columns that reach the page at all (rounded up), and their printed width.
            const std::int64_t visible = std::min<std::int64_t>(
                pictureWidth, (static_cast<std::int64_t>(pageWidth) * pictureHeight + pageHeight - 1) / pageHeight);
            p.srcWidth = static_cast<std::int32_t>(visible);
            p.destWidth = static_cast<std::int32_t>(std::min(Scaled(pageHeight, visible, pictureHeight), kInt32Max));
        }
    } else {
        // Landscape (or square) page: the picture's width fills the page width.
        const std::int64_t printedHeight = Scaled(pageWidth, pictureHeight, pictureWidth);
        p.destWidth = pageWidth;
        p.srcX = 0;
        p.srcWidth = pictureWidth;
        p.srcY = 0;
        if (printedHeight <= pageHeight) {
            p.destHeight = static_cast<std::int32_t>(printedHeight);
            p.srcHeight = pictureHeight;
        } else {
            const std::int64_t visible = std::min<std::int64_t>(
                pictureHeight, (static_cast<std::int64_t>(pageHeight) * pictureWidth + pageWidth - 1) / pageWidth);
            p.srcHeight = static_cast<std::int32_t>(visible);
            p.destHeight = static_cast<std::int32_t>(std::min(Scaled(pageWidth, visible, pictureWidth), kInt32Max));
        }
    }
    return p;
}

std::optional<std::uint32_t> DibImageSize(std::int32_t width, std::int32_t height, int bitsPerPixel) {
    if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || bitsPerPixel > 64) return std::nullopt;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitsPerPixel) + 31) / 32 * 4;
    const std::uint64_t size = stride * static_cast<std::uint64_t>(height);
    if (size > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(size);
}

}  // namespace glasscopy
