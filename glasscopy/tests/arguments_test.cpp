/*
 * Checks the command line rules through the three public parsing functions, without any capture or
 * printing. Most tests walk a table of inputs and expected results and print the failing input
 * with the message, so a new rule usually needs only a new row. The rejection table pins exit
 * codes that callers of the program see, so changing an expected code there changes outward
 * behaviour.
 */
#include "arguments.h"

#include <gtest/gtest.h>

namespace glasscopy {
namespace {

struct KeywordCase {
    std::vector<std::string> arguments;
    TargetKind kind;
};

// Mixed case rows exercise the ASCII folding, and the empty list covers the default target.
TEST(ParseArguments, KeywordsAndNoArgumentsChooseTheTarget) {
    const KeywordCase cases[] = {
        {{}, TargetKind::kScreen},
        {{"screen"}, TargetKind::kScreen},
        {{"SCREEN"}, TargetKind::kScreen},
        {{"Screen"}, TargetKind::kScreen},
        {{"window"}, TargetKind::kForegroundWindow},
        {{"WiNdOw"}, TargetKind::kForegroundWindow},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseArguments(c.arguments);
        EXPECT_FALSE(parsed.syntaxError) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.kind, c.kind) << ::testing::PrintToString(c.arguments);
    }
}

TEST(ParseArguments, FourNumbersGiveTheRectangleInOrder) {
    const auto parsed = ParseArguments({"0", "-5", "99", "+49"});
    // Stops the test on rejection, since the rectangle would then hold only default zeros and the
    // checks below would mislead.
    ASSERT_FALSE(parsed.syntaxError);
    EXPECT_EQ(parsed.kind, TargetKind::kRectangle);
    EXPECT_EQ(parsed.rectangle.x1, 0);
    EXPECT_EQ(parsed.rectangle.y1, -5);
    EXPECT_EQ(parsed.rectangle.x2, 99);
    EXPECT_EQ(parsed.rectangle.y2, 49);
    // A single pixel is a valid rectangle.
    EXPECT_FALSE(ParseArguments({"7", "7", "7", "7"}).syntaxError);
}

struct SyntaxCase {
    std::vector<std::string> arguments;
    ExitCode code;
};

// Covers one, two, three and five arguments as well as four. A lone "0" is judged as a keyword
// because the count picks the form first, and a number too large for 32 bits is reported like text
// that is not a number.
TEST(ParseArguments, RejectedCommandLinesGiveTheirExitCode) {
    const SyntaxCase cases[] = {
        {{"screens"}, kUnknownKeyword},
        {{""}, kUnknownKeyword},
        {{"scr"}, kUnknownKeyword},
        {{"0"}, kUnknownKeyword},
        {{"screen", "window"}, kWrongArgumentCount},
        {{"0", "0", "99"}, kWrongArgumentCount},
        {{"0", "0", "99", "49", "1"}, kWrongArgumentCount},
        {{"0", "0", "abc", "10"}, kCoordinateNotANumber},
        {{"0", "0", "10", "1.5"}, kCoordinateNotANumber},
        {{"0x10", "0", "10", "10"}, kCoordinateNotANumber},
        {{" 1", "0", "10", "10"}, kCoordinateNotANumber},
        {{"0", "0", "2147483648", "10"}, kCoordinateNotANumber},
        // The non-numeric failure wins over corners in the wrong order.
        {{"9", "0", "abc", "10"}, kCoordinateNotANumber},
        {{"10", "0", "9", "10"}, kEmptyRectangle},
        {{"0", "10", "10", "9"}, kEmptyRectangle},
        {{"2147483647", "0", "-2147483648", "0"}, kEmptyRectangle},
    };
    for (const auto& c : cases) {
        const auto parsed = ParseArguments(c.arguments);
        // Must be an ASSERT: the next line dereferences the optional. A failure here also skips
        // the remaining rows.
        ASSERT_TRUE(parsed.syntaxError) << ::testing::PrintToString(c.arguments);
        EXPECT_EQ(*parsed.syntaxError, c.code) << ::testing::PrintToString(c.arguments);
    }
}

// The limits differ by sign, so both sides are tried at the last accepted value and one beyond.
// The 23-digit row is refused at its tenth digit, long before the 64-bit sum could overflow. The
// full-width digit arrives as several bytes, none of them between '0' and '9'.
TEST(ParseCoordinate, AcceptsExactlyThe32BitDecimalRange) {
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"-0", 0},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"1 ", std::nullopt},
        {"--1", std::nullopt},
        {"１", std::nullopt},  // full-width digit one
    };
    // Comparing optionals checks acceptance and value at once: nullopt equals only nullopt, so a
    // wrongly accepted 0 still fails.
    for (const auto& c : cases) EXPECT_EQ(ParseCoordinate(c.text), c.value) << '"' << c.text << '"';
}

// The last two rows need 64-bit arithmetic: the full range counts 2 to the power 32 pixels, and
// the reversed one gives a large negative difference that is raised to 0.
TEST(InclusiveExtent, CountsPixelsWithoutOverflow) {
    EXPECT_EQ(InclusiveExtent(0, 99), 100);
    EXPECT_EQ(InclusiveExtent(5, 5), 1);
    EXPECT_EQ(InclusiveExtent(5, 4), 0);
    EXPECT_EQ(InclusiveExtent(INT32_MIN, INT32_MAX), 4294967296LL);
    EXPECT_EQ(InclusiveExtent(INT32_MAX, INT32_MIN), 0);
}

}  // namespace
}  // namespace glasscopy
