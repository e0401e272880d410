#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "command_line/split.h"
#include "picture_format.h"

using namespace waitscreen;
using Args = std::vector<std::wstring>;

TEST(QuoteArg, QuotesOnlyUnquotedArgumentsWithBlanks) {
    struct Case {
        const wchar_t* argument;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L"", L""},
        {L"plain", L"plain"},
        {L"C:\\Apps\\x.exe", L"C:\\Apps\\x.exe"},
        {L"a b", L"\"a b\""},
        {L" ", L"\" \""},
        {L"\"already quoted\"", L"\"already quoted\""},
        {L"\"half quoted", L"\"\"half quoted\""},
        {L"tab\tonly", L"tab\tonly"},
        // backslashes before the closing quote are doubled so the quote still closes
        {L"C:\\Some Dir\\", L"\"C:\\Some Dir\\\\\""},
        {L"C:\\Some Dir\\\\", L"\"C:\\Some Dir\\\\\\\\\""},
        {L"C:\\Some Dir\\x", L"\"C:\\Some Dir\\x\""},
        {L"no\\blank\\", L"no\\blank\\"},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteArg(c.argument), c.expected) << c.argument;
}

TEST(JoinArgs, JoinsFromIndexWithSingleBlanks) {
    const Args twoArguments = {L"prog", L"pic.bmp", L"Title"};
    const Args command = {L"prog", L"pic.bmp", L"Title", L"C:\\My Apps\\run.exe", L"-x", L"a b", L"", L"c"};
    EXPECT_EQ(JoinArgs(twoArguments, 3), L"");
    EXPECT_EQ(JoinArgs(Args{}, 3), L"");
    EXPECT_EQ(JoinArgs(twoArguments, 2), L"Title");
    EXPECT_EQ(JoinArgs(command, 3), L"\"C:\\My Apps\\run.exe\" -x \"a b\"  c");
    EXPECT_EQ(JoinArgs(command, 7), L"c");
    EXPECT_EQ(JoinArgs(command, 8), L"");
    // The joined command is for a program that reads its command line by the C runtime's
    // rules (the Wine test checks what such a program receives). Read back by our own
    // rule, where a backslash is ordinary, every argument comes back as it was, except
    // that backslashes before an added closing quote stay doubled.
    const Args back = command_line::Split(JoinArgs(Args{L"p", L"a b", L"c", L"d e\\", L"f\\"}, 1));
    EXPECT_EQ(back, (Args{L"a b", L"c", L"d e\\\\", L"f\\"}));
}

TEST(FillPlaceholders, ReplacesNumberedValues) {
    EXPECT_EQ(FillPlaceholders(L"Cannot open \"%1\". %2", {L"C:\\a.bmp", L"Not found."}),
              L"Cannot open \"C:\\a.bmp\". Not found.");
    EXPECT_EQ(FillPlaceholders(L"%2-%1-%3 100%", {L"a", L"b"}), L"b-a- 100%");
    EXPECT_EQ(FillPlaceholders(L"%1", {L"%2"}), L"%2");
}

TEST(PictureFormat, ChosenByExtensionInAnyCase) {
    struct Case {
        const wchar_t* path;
        PictureFormat format;
    };
    const Case cases[] = {
        {L"splash.bmp", PictureFormat::Bitmap},
        {L"Pictures\\SPLASH.BMP", PictureFormat::Bitmap},
        {L"a.Ico", PictureFormat::Icon},
        {L"a.wmf", PictureFormat::Metafile},
        {L"a.EMF", PictureFormat::EnhancedMetafile},
        {L"a.png", PictureFormat::Png},
        {L"a.jpg", PictureFormat::Jpeg},
        {L"a.JPEG", PictureFormat::Jpeg},
        {L"a.gif", PictureFormat::Gif},
        {L"a.tif", PictureFormat::Unknown},
        {L"a.bmp.txt", PictureFormat::Unknown},
        {L"a.", PictureFormat::Unknown},
        {L"bmp", PictureFormat::Unknown},
        {L"dir.bmp\\picture", PictureFormat::Unknown},
        {L"", PictureFormat::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureFormatFor(c.path), c.format) << c.path;
    EXPECT_EQ(ExtensionOf(L"C:\\x.y\\Pic.JPG"), L"JPG");
    EXPECT_EQ(ExtensionOf(L"C:\\x.y\\noext"), L"");
}

TEST(SizeArithmetic, RoundsLikeMulDiv) {
    EXPECT_EQ(MulDivRounded(431, 96, 120), 345);  // 344.8
    EXPECT_EQ(MulDivRounded(5, 1, 2), 3);          // halves away from zero
    EXPECT_EQ(MulDivRounded(-5, 1, 2), -3);
    EXPECT_EQ(MulDivRounded(7, 3, 0), 0);
    EXPECT_EQ(MulDivRounded(2000000000, 3, 4), 1500000000);  // no overflow in between
    EXPECT_EQ(DesignSize(120), (PixelSize{431, 252}));
    EXPECT_EQ(DesignSize(96), (PixelSize{345, 202}));
    EXPECT_EQ(DesignSize(144), (PixelSize{517, 302}));
    EXPECT_EQ(EnhancedMetafileSize(0, 0, 2540, 1270, 96), (PixelSize{96, 48}));
    EXPECT_EQ(EnhancedMetafileSize(0, 0, -2540, 1588, 96), (PixelSize{96, 60}));
    EXPECT_EQ(EnhancedMetafileSize(-1270, 100, 1270, 1370, 96), (PixelSize{96, 48}));
}

TEST(SizeArithmetic, HostileMetafileFramesDoNotOverflow) {
    // Extents beyond 32 bits, and the most negative value whose absolute value 32 bits cannot hold.
    EXPECT_EQ(EnhancedMetafileSize(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 96),
              (PixelSize{162329473, 162329473}));
    EXPECT_EQ(EnhancedMetafileSize(0, 0, INT32_MIN, INT32_MIN, 96), (PixelSize{81164736, 81164736}));
    EXPECT_EQ(EnhancedMetafileSize(INT32_MAX, 0, INT32_MIN, 2540, 1000000), (PixelSize{INT_MAX, 1000000}));
}

TEST(SizeArithmetic, PicturesLargerThanTheScreenAreFittedToIt) {
    const PixelSize screen{1024, 768};
    struct Case {
        PixelSize picture, expected;
    };
    const Case cases[] = {
        {{360, 160}, {360, 160}},
        {{1024, 768}, {1024, 768}},            // the screen's own size still fits
        {{16384, 16384}, {768, 768}},          // a small file asking for a huge bitmap
        {{2048, 100}, {1024, 50}},             // wider than the screen
        {{100, 1536}, {50, 768}},              // taller than the screen
        {{1025, 100}, {1024, 100}},            // 99.9 rounds to 100
        {{INT_MAX, 1}, {1024, 1}},             // never thinner than a pixel
        {{162329473, 162329473}, {768, 768}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitWithin(c.picture, screen), c.expected) << c.picture.width << " x " << c.picture.height;
}

namespace {
std::vector<std::uint8_t> PlaceableHeaderBytes(int left, int top, int right, int bottom, int inch) {
    std::vector<std::uint8_t> b;
    auto word = [&b](int v) {
        b.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    word(0xCDD7);
    word(0x9AC6);
    word(0);
    word(left);
    word(top);
    word(right);
    word(bottom);
    word(inch);
    word(0);
    word(0);
    word(0);  // checksum, not checked
    return b;
}
}  // namespace

TEST(PlaceableHeader, GivesScreenSizeAndHimetricExtent) {
    const auto bytes = PlaceableHeaderBytes(0, 0, 1440, 720, 1440);  // 1 x 0.5 inch
    const auto header = ReadPlaceableHeader(bytes.data(), bytes.size(), 96);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->size, (PixelSize{96, 48}));
    EXPECT_EQ(header->widthHimetric, 2540);
    EXPECT_EQ(header->heightHimetric, 1270);

    const auto shifted = PlaceableHeaderBytes(-100, 50, 500, 350, 600);  // negative origin, 1 x 0.5 inch
    EXPECT_EQ(ReadPlaceableHeader(shifted.data(), shifted.size(), 120)->size, (PixelSize{120, 60}));

    struct Bad {
        std::vector<std::uint8_t> bytes;
        const char* why;
    };
    auto wrongKey = bytes;
    wrongKey[0] = 0;
    const Bad bad[] = {
        {PlaceableHeaderBytes(0, 0, 100, 100, 0), "inch 0"},
        {PlaceableHeaderBytes(0, 0, 0, 100, 1440), "empty box"},
        {wrongKey, "not placeable"},
        {std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 21), "short"},
    };
    for (const auto& b : bad) EXPECT_FALSE(ReadPlaceableHeader(b.bytes.data(), b.bytes.size(), 96)) << b.why;
    EXPECT_FALSE(ReadPlaceableHeader(nullptr, 0, 96));
}

TEST(CompositeOver, BlendsPremultipliedPixelsOverBackground) {
    // blue, green, red, alpha (premultiplied)
    std::uint8_t pixels[] = {
        0, 0, 255, 255,    // opaque red stays
        0, 0, 0, 0,        // transparent takes the background
        0, 0, 128, 128,    // half red over grey (200, 200, 200)
    };
    CompositeOver(pixels, 3, 200, 200, 200);
    const std::uint8_t expected[] = {0, 0, 255, 255, 200, 200, 200, 255, 100, 100, 228, 255};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(pixels[i], expected[i]) << i;
}
