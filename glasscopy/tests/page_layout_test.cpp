#include "page_layout.h"

#include <gtest/gtest.h>

#include <climits>

#ifdef _WIN32
#include <windows.h>
#endif

namespace glasscopy {
namespace {

const struct {
    std::int32_t a, b, c, expected;
} kMulDivCases[] = {
    {3508, 50, 100, 1754},
    {2479, 100, 50, 4958},
    {10, 1, 4, 3},       // 2.5 rounds up
    {-10, 1, 4, -3},     // -2.5 rounds away from zero
    {10, 1, -4, -3},
    {7, 1, 3, 2},
    {8, 1, 3, 3},
    {5, 5, 0, -1},       // no divisor
    {INT_MAX, 2, 1, -1}, // does not fit
    {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
    {INT_MIN, 1, 1, -1},  // the platform's MulDiv treats -2^31 as overflow
    {-INT_MAX, 1, 1, -INT_MAX},
    {3508, 1, 1000000, 0},
};

TEST(MulDiv, RoundsHalvesAwayAndReportsOverflow) {
    for (const auto& c : kMulDivCases) {
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << '*' << c.b << '/' << c.c;
#ifdef _WIN32
        // The platform's own MulDiv is the reference the layout was written against.
        EXPECT_EQ(::MulDiv(c.a, c.b, c.c), c.expected) << "platform: " << c.a << '*' << c.b << '/' << c.c;
#endif
    }
}

TEST(ChooseOrientation, FollowsThePictureOnlyWhenAuto) {
    const struct {
        bool autoOrientation;
        Orientation chosen;
        std::int32_t w, h;
        Orientation expected;
    } cases[] = {
        {true, Orientation::kLandscape, 50, 100, Orientation::kPortrait},
        {true, Orientation::kLandscape, 100, 50, Orientation::kLandscape},
        {true, Orientation::kLandscape, 64, 64, Orientation::kLandscape},
        {false, Orientation::kPortrait, 100, 50, Orientation::kPortrait},
        {false, Orientation::kPortrait, 50, 100, Orientation::kPortrait},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseOrientation(c.autoOrientation, c.chosen, c.w, c.h), c.expected) << c.w << 'x' << c.h;
    }
}

// A4 at 300 dpi.
constexpr std::int32_t kShort = 2479, kLong = 3508;

struct PlacementCase {
    const char* name;
    std::int32_t pageW, pageH, picW, picH;
    Placement expected;
};

TEST(PlacePicture, FillsTheLongerPageSideAndCutsTheRest) {
    const PlacementCase cases[] = {
        // Landscape page, wide picture: full width, height by aspect.
        {"100x50 landscape", kLong, kShort, 100, 50, {kLong, 1754, 0, 0, 100, 50}},
        // Portrait page, tall picture: full height, width by aspect.
        {"50x100 portrait", kShort, kLong, 50, 100, {1754, kLong, 0, 0, 50, 100}},
        // Square picture on a landscape page: 2479 * 64 / 3508 = 45.2 -> 46 rows shown.
        {"64x64 landscape", kLong, kShort, 64, 64, {kLong, 2521, 0, 0, 64, 46}},
        // Wide picture kept on a portrait page: height fills, only the left columns show.
        // 2479 * 50 / 3508 = 35.33 -> 36 columns, printed 36 * 3508 / 50 = 2525.76 -> 2526.
        {"100x50 portrait", kShort, kLong, 100, 50, {2526, kLong, 0, 0, 36, 50}},
        // The screen (4:3) on landscape A4 runs past the bottom: the top rows show.
        // 2479 * 1024 / 3508 = 723.6 -> 724 rows, printed 724 * 3508 / 1024 = 2480.3 -> 2480.
        {"1024x768 landscape", kLong, kShort, 1024, 768, {kLong, 2480, 0, 0, 1024, 724}},
        // Exactly the page's proportions: nothing cut.
        {"page-shaped", 300, 200, 3, 2, {300, 200, 0, 0, 3, 2}},
        // Needle-thin pictures still leave a mark and never overflow.
        {"1000000x1 landscape", kLong, kShort, 1000000, 1, {kLong, 1, 0, 0, 1000000, 1}},
        {"1x1000000 portrait", kShort, kLong, 1, 1000000, {1, kLong, 0, 0, 1, 1000000}},
        {"1000000x1 portrait", kShort, kLong, 1000000, 1, {kLong, kLong, 0, 0, 1, 1}},
        {"1x2000000000 landscape", kLong, kShort, 1, 2000000000, {kLong, kLong, 0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const auto placed = PlacePicture(c.pageW, c.pageH, c.picW, c.picH);
        ASSERT_TRUE(placed) << c.name;
        const Placement& e = c.expected;
        EXPECT_EQ(placed->destWidth, e.destWidth) << c.name;
        EXPECT_EQ(placed->destHeight, e.destHeight) << c.name;
        EXPECT_EQ(placed->srcX, e.srcX) << c.name;
        EXPECT_EQ(placed->srcY, e.srcY) << c.name;
        EXPECT_EQ(placed->srcWidth, e.srcWidth) << c.name;
        EXPECT_EQ(placed->srcHeight, e.srcHeight) << c.name;
        // The destination always stays within one scaled source pixel of the page.
        EXPECT_LE(placed->destWidth, c.pageW + c.pageH) << c.name;
        EXPECT_LE(placed->destHeight, c.pageW + c.pageH) << c.name;
    }
}

TEST(PlacePicture, MatchesMulDivWhenThePictureFits) {
    // Where nothing is cut, the printed size is exactly the MulDiv of the original layout.
    for (std::int32_t h = 1; h <= 200; h += 7) {
        const std::int32_t w = 201;
        const auto placed = PlacePicture(kLong, kShort, w, h);
        ASSERT_TRUE(placed);
        if (MulDiv(kLong, h, w) <= kShort) {
            EXPECT_EQ(placed->destHeight, std::max(1, MulDiv(kLong, h, w))) << w << 'x' << h;
            EXPECT_EQ(placed->srcHeight, h);
        }
    }
}

TEST(PlacePicture, NothingToPlaceForEmptySizes) {
    EXPECT_FALSE(PlacePicture(0, kLong, 10, 10));
    EXPECT_FALSE(PlacePicture(kShort, kLong, 0, 10));
    EXPECT_FALSE(PlacePicture(kShort, kLong, 10, -1));
}

TEST(DibImageSize, PadsRowsAndRefusesOversizedPictures) {
    const struct {
        std::int32_t w, h;
        int bits;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {100, 50, 32, 20000},
        {3, 2, 24, 24},  // 9 bytes padded to 12
        {1, 1, 1, 4},
        {1024, 768, 16, 1572864},
        {65536, 65536, 32, std::nullopt},
        {0, 10, 32, std::nullopt},
        {10, 10, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(DibImageSize(c.w, c.h, c.bits), c.expected) << c.w << 'x' << c.h << 'x' << c.bits;
}

}  // namespace
}  // namespace glasscopy
