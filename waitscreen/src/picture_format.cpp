/*
 * Chooses a picture format from the file extension and does the integer arithmetic for picture and
 * window sizes, without shared state or platform calls. Metafile bounds become pixel sizes through
 * ReadPlaceableHeader or EnhancedMetafileSize, and FitWithin shrinks a size to the screen.
 * CompositeOver is the one function here that works on pixels. Products of sizes are formed in 64
 * bits, so that large values do not overflow before the division.
 */
#include "picture_format.h"

#include <climits>
#include <cstdlib>

namespace waitscreen {

std::wstring ExtensionOf(std::wstring_view path) {
    const std::size_t slash = path.find_last_of(L"\\/:");
    const std::size_t dot = path.rfind(L'.');
    if (dot == std::wstring_view::npos) return {};
    // A dot before the last separator belongs to a folder: "C:\x.y\noext" has no extension.
    if (slash != std::wstring_view::npos && dot < slash) return {};
    return std::wstring(path.substr(dot + 1));
}

namespace {
// The second text must already be in lower case, as the entries of kExtensions are. Only A to Z
// are folded, so the outcome does not depend on the locale.
bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view lowerB) {
    if (a.size() != lowerB.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        wchar_t c = a[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != lowerB[i]) return false;
    }
    return true;
}

struct ExtensionRow {
    const wchar_t* extension;
    PictureFormat format;
};
constexpr ExtensionRow kExtensions[] = {
    {L"bmp", PictureFormat::Bitmap},           {L"ico", PictureFormat::Icon},
    {L"wmf", PictureFormat::Metafile},         {L"emf", PictureFormat::EnhancedMetafile},
    {L"png", PictureFormat::Png},              {L"jpg", PictureFormat::Jpeg},
    {L"jpeg", PictureFormat::Jpeg},            {L"gif", PictureFormat::Gif},
};
}  // namespace

PictureFormat PictureFormatFor(std::wstring_view path) {
    const std::wstring extension = ExtensionOf(path);
    for (const auto& row : kExtensions) {
        if (EqualsIgnoringCase(extension, row.extension)) return row.format;
    }
    return PictureFormat::Unknown;
}

int MulDivRounded(int value, int numerator, int denominator) {
    if (denominator == 0) return 0;
    const long long product = static_cast<long long>(value) * numerator;
    long long magnitude = std::llabs(product);
    const long long d = std::llabs(static_cast<long long>(denominator));
    // Half the divisor is added to the magnitude and the sign is put back afterwards, which sends
    // halves away from zero: for -5 * 1 / 2 this is (5 + 1) / 2 = 3, returned as -3.
    long long q = (magnitude + d / 2) / d;
    const bool negative = (product < 0) != (denominator < 0);
    return static_cast<int>(negative ? -q : q);
}

PixelSize DesignSize(int dpi) { return {MulDivRounded(431, dpi, 120), MulDivRounded(252, dpi, 120)}; }

namespace {
// Little-endian, put together byte by byte, so the data needs no alignment.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int16_t S16(const std::uint8_t* p) { return static_cast<std::int16_t>(U16(p)); }
std::uint32_t U32(const std::uint8_t* p) { return U16(p) | (static_cast<std::uint32_t>(U16(p + 2)) << 16); }
}  // namespace

std::optional<PlaceableHeader> ReadPlaceableHeader(const std::uint8_t* data, std::size_t size, int dpi) {
    if (data == nullptr || size < kPlaceableHeaderSize) return std::nullopt;
    if (U32(data) != 0x9AC6CDD7u) return std::nullopt;
    // The checksum word is not checked: drawing does not need it, and files with a
    // wrong one are common.
    const int width = std::abs(S16(data + 10) - S16(data + 6));
    // The corners may come in either order. Differences of 16-bit values always fit in an int.
    const int height = std::abs(S16(data + 12) - S16(data + 8));
    const int inch = U16(data + 14);
    // Zero units per inch would leave nothing to divide by. A tiny box can still round to zero
    // pixels further down, so the caller has to check the resulting size.
    if (inch == 0 || width == 0 || height == 0) return std::nullopt;
    PlaceableHeader header;
    // A box of 1440 x 720 units at 1440 per inch gives 96 x 48 pixels at 96 dpi, and 2540 x 1270
    // in 0.01 mm.
    header.size = {MulDivRounded(width, dpi, inch), MulDivRounded(height, dpi, inch)};
    header.widthHimetric = MulDivRounded(width, 2540, inch);
    header.heightHimetric = MulDivRounded(height, 2540, inch);
    return header;
}

namespace {
// a * b / c rounded to the nearest, for a, b >= 0 and c > 0 small enough not to overflow
// 64 bits; the result is kept within int.
int ScaledSide(std::int64_t a, std::int64_t b, std::int64_t c) {
    const std::int64_t q = (a * b + c / 2) / c;
    return q > INT_MAX ? INT_MAX : static_cast<int>(q);
}
}  // namespace

PixelSize EnhancedMetafileSize(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom, int dpi) {
    // Widened before subtracting: from INT32_MIN to INT32_MAX the extent is 4294967295, more than
    // 32 signed bits hold.
    const std::int64_t width = std::llabs(static_cast<std::int64_t>(right) - left);
    const std::int64_t height = std::llabs(static_cast<std::int64_t>(bottom) - top);
    // A negative resolution counts as zero, which keeps the factors of ScaledSide non-negative.
    const std::int64_t d = dpi > 0 ? dpi : 0;
    return {ScaledSide(width, d, 2540), ScaledSide(height, d, 2540)};
}

PixelSize FitWithin(PixelSize picture, PixelSize screen) {
    // Sizes that are not positive come back unchanged, so callers still have to refuse them.
    if (picture.width <= 0 || picture.height <= 0 || screen.width <= 0 || screen.height <= 0) return picture;
    if (picture.width <= screen.width && picture.height <= screen.height) return picture;
    const std::int64_t w = picture.width, h = picture.height;
    PixelSize fitted;
    // Compares the two ratios by cross-multiplying, without rounding. For 2048 x 100 on 1024 x
    // 768, 1572864 >= 102400, so the width becomes 1024 and the height 50.
    if (w * screen.height >= h * screen.width) {  // the width is the tighter limit
        fitted = {screen.width, ScaledSide(h, screen.width, w)};
    } else {
        fitted = {ScaledSide(w, screen.height, h), screen.height};
    }
    // A very long, thin picture can round to zero on its short side.
    if (fitted.width < 1) fitted.width = 1;
    if (fitted.height < 1) fitted.height = 1;
    return fitted;
}

void CompositeOver(std::uint8_t* pixels, std::size_t count, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint8_t background[3] = {blue, green, red};
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + 4 * i;
        const unsigned transparency = 255u - p[3];
        for (int c = 0; c < 3; ++c) {
            // The colour is already weighted by its alpha, so only the background is scaled. Red
            // 128 with alpha 128 over 200 gives 128 + (200 * 127 + 127) / 255 = 228. The cap
            // catches pixels whose colour exceeds their alpha.
            const unsigned value = p[c] + (background[c] * transparency + 127u) / 255u;
            p[c] = static_cast<std::uint8_t>(value > 255u ? 255u : value);
        }
        p[3] = 255;
    }
}

}  // namespace waitscreen
