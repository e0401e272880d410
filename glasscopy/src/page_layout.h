#pragma once
// Placing the captured picture on the printed page. No Windows headers here.
#include <cstdint>
#include <optional>

namespace glasscopy {

enum class Orientation { kPortrait, kLandscape };

// a * b / c rounded to the nearest, halves away from zero, with the product in 64 bits;
// -1 when c is 0 or the result does not fit 32 bits, -2^31 included (as the platform has it).
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// With auto-orientation the page follows the picture: portrait when it is taller than
// wide, landscape otherwise (a square prints landscape). Without it the page keeps the
// orientation chosen in the print dialog.
Orientation ChooseOrientation(bool autoOrientation, Orientation chosen, std::int32_t width, std::int32_t height);

// Where the picture goes on the page. The picture fills the page's longer side and keeps
// its aspect ratio; whatever would run past the other edge is cut off. The cut is done on
// the source side (only the visible part of the picture is sent), which looks the same on
// paper but keeps every destination extent within the page, so a needle-thin picture
// cannot overflow the printer's coordinates.
struct Placement {
    // Destination rectangle on the printer canvas, always at (0, 0).
    std::int32_t destWidth = 0, destHeight = 0;
    // Source rectangle in the picture, top-left origin (rows counted from the top).
    std::int32_t srcX = 0, srcY = 0, srcWidth = 0, srcHeight = 0;
};

// pageWidth/pageHeight: printable area in printer pixels for the orientation in force.
// pictureWidth/pictureHeight: the captured picture. Nothing is placed for a non-positive size.
std::optional<Placement> PlacePicture(std::int32_t pageWidth, std::int32_t pageHeight,
                                      std::int32_t pictureWidth, std::int32_t pictureHeight);

// Size in bytes of the pixel data of a bottom-up device-independent bitmap (rows padded to
// 32 bits), or nothing when it would not fit 32 bits.
std::optional<std::uint32_t> DibImageSize(std::int32_t width, std::int32_t height, int bitsPerPixel);

}  // namespace glasscopy
