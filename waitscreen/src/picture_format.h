// Which decoder a picture file goes to, and the size arithmetic of pictures and of
// the window. Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace waitscreen {

enum class PictureFormat { Bitmap, Icon, Metafile, EnhancedMetafile, Png, Jpeg, Gif, Unknown };

// The extension of the file name (after the last dot of the last path element), as written.
std::wstring ExtensionOf(std::wstring_view path);

// The format is chosen by extension alone, in any letter case.
PictureFormat PictureFormatFor(std::wstring_view path);

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

// value * numerator / denominator rounded to the nearest, halves away from zero
// (the platform's MulDiv); 0 when the denominator is 0.
int MulDivRounded(int value, int numerator, int denominator);

// The window's design size (client 431 x 252 at 120 pixels per inch) on a screen of `dpi`.
PixelSize DesignSize(int dpi);

// A placeable metafile starts with a header giving its bounding box in units of which
// `inch` make an inch; the picture's pixel size follows from the screen's `dpi`.
// Returns nothing when the data does not start with a valid header.
struct PlaceableHeader {
    PixelSize size;                  // on the screen
    std::int32_t widthHimetric = 0;  // in 0.01 mm, for the metafile conversion
    std::int32_t heightHimetric = 0;
};
constexpr std::size_t kPlaceableHeaderSize = 22;
std::optional<PlaceableHeader> ReadPlaceableHeader(const std::uint8_t* data, std::size_t size, int dpi);

// An enhanced metafile's frame is given in 0.01 mm. Its corners are whatever the file
// holds, so the extents are worked out in 64 bits.
PixelSize EnhancedMetafileSize(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, int dpi);

// The size the splash gets: a picture larger than `screen` in either direction is
// scaled down to fit it, proportions kept (each side at least one pixel), so that a
// small file cannot ask for a bitmap of any size; a smaller picture keeps its size.
PixelSize FitWithin(PixelSize picture, PixelSize screen);

// Lays premultiplied blue-green-red-alpha pixels over an opaque background colour, in place.
void CompositeOver(std::uint8_t* pixels, std::size_t count, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace waitscreen
