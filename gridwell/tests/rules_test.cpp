// Portable rules: OLE date arithmetic, the text rule, error-value names and failure texts.
#include <gtest/gtest.h>

#include <cmath>

#include "../src/ole_date.h"
#include "../src/text_rules.h"

using gridwell::CalendarFields;

namespace {

// 2000 is a leap year by the 400 rule, while 100 and 1900 are not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m runs from 1 to 12; other values would read outside the table.
int monthLength(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

// Walks every day from 1 January 100 to 31 December 9999 with a plain calendar counter
// and checks both directions against the serial day number, at a time of day that
// changes from day to day.
TEST(OleDate, EveryDayOfTheRangeBothRules) {
    // Day number of 1 January 100, the first day of the walk. The counter moves on with each
    // calendar day, independently of the code under test.
    long long serial = -657434;
    int failures = 0;
    for (int y = 100; y <= 9999; ++y) {
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= monthLength(y, m); ++d, ++serial) {
                // The remainder of a negative number is negative in C++, so a day is added and the
                // remainder taken again. Serial -1 gives -7919, then 78481 seconds, which is
                // 21:48:01.
                const int secs = static_cast<int>((serial * 7919 % 86400 + 86400) % 86400);
                const CalendarFields f{y, m, d, secs / 3600, secs / 60 % 60, secs % 60};
                const double frac = secs / 86400.0;
                // Before day 0 the time of day counts away from zero, so the fraction is
                // subtracted: 06:00 on day -1 is -1.25, not -0.75.
                const double expected = serial >= 0 ? serial + frac : serial - frac;
                const double built = gridwell::makeOleDate(f);
                const auto split = gridwell::splitOleDate(built);
                // The built value is compared exactly, without tolerance, so makeOleDate has to
                // arrive at the same double as the sum above.
                if (built != expected || !split || !(*split == f)) {
                    // Only the first four mismatches are printed, because a systematic error would
                    // otherwise report millions of days. The total is checked after the loops.
                    if (++failures < 5)
                        ADD_FAILURE() << y << '-' << m << '-' << d << " secs " << secs << ": built " << built
                                      << " expected " << expected << (split ? "" : " (no split)");
                }
            }
        }
    }
    // One past 2958465, the number of 31 December 9999, because the counter also steps after the
    // last day. It confirms that the walk itself counted correctly.
    EXPECT_EQ(serial, 2958466);
    EXPECT_EQ(failures, 0);
}

TEST(OleDate, RoundingAndLimits) {
    const double s = 1.0 / 86400.0;
    const double noon = 36526 + (12 * 3600 + 30 * 60 + 15) * s;  // 1 Jan 2000 12:30:15
    // The expected fields show rounding to the nearest second: 0.49 of a second past 12:30:15
    // stays there and 0.51 gives 12:30:16. Limits apply after rounding, so a value just below
    // 2958466 is rejected although its whole part is in range. An empty optional means no valid
    // date.
    struct Case {
        double ole;
        std::optional<CalendarFields> fields;
    } cases[] = {
        {0.0, CalendarFields{1899, 12, 30, 0, 0, 0}},
        {noon, CalendarFields{2000, 1, 1, 12, 30, 15}},
        {noon + 0.49 * s, CalendarFields{2000, 1, 1, 12, 30, 15}},
        {noon + 0.51 * s, CalendarFields{2000, 1, 1, 12, 30, 16}},
        {noon - 0.51 * s, CalendarFields{2000, 1, 1, 12, 30, 14}},
        {36526.9999999, CalendarFields{2000, 1, 2, 0, 0, 0}},       // carries into the next day
        {-1.25, CalendarFields{1899, 12, 29, 6, 0, 0}},             // before the epoch: time counts away from zero
        {-0.5, CalendarFields{1899, 12, 30, 12, 0, 0}},
        {-1.9999999, CalendarFields{1899, 12, 30, 0, 0, 0}},        // 23:59:59.99 on 29 Dec rounds forward
        {-657434.0, CalendarFields{100, 1, 1, 0, 0, 0}},
        {2958465.0 + 86399 * s, CalendarFields{9999, 12, 31, 23, 59, 59}},
        {-657435.0, std::nullopt},
        {2958466.0, std::nullopt},
        {2958465.99999999, std::nullopt},                          // rounds into the year 10000
        {NAN, std::nullopt},
        {1e300, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ole);
        EXPECT_EQ(gridwell::splitOleDate(c.ole), c.fields);
    }
    EXPECT_DOUBLE_EQ(gridwell::makeOleDate({1899, 12, 29, 6, 0, 0}), -1.25);
    EXPECT_DOUBLE_EQ(gridwell::makeOleDate({2000, 1, 1, 12, 30, 15}), noon);
}

// Each pair is checked in both directions, so the encoding has to be lossless even for text that
// is not valid UTF-16. NUL becomes C0 80, which keeps zero bytes out of the encoded form.
TEST(TextRule, ModifiedUtf8BothWays) {
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"", ""},
        {u"Sheet1", "Sheet1"},
        {u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1"},
        {std::u16string(u"a\0b", 3), "a\xC0\x80" "b"},                 // NUL never ends the text
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},                      // two encoded surrogates
        {std::u16string(1, char16_t(0xD800)), "\xED\xA0\x80"},          // an unpaired surrogate survives
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gridwell::modifiedUtf8FromUtf16(c.text), c.bytes);
        EXPECT_EQ(gridwell::utf16FromModifiedUtf8(c.bytes), c.text);
    }
    // Standard UTF-8 four-byte form is accepted; stray bytes become U+FFFD.
    EXPECT_EQ(gridwell::utf16FromModifiedUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    // 0x80 is a continuation byte with no lead and 0xCE a lead byte with nothing after it. Each
    // gives one U+FFFD and the letters around them survive. The literals are split so that the b
    // is not read as part of the hex escape.
    EXPECT_EQ(gridwell::utf16FromModifiedUtf8("a\x80" "b\xCE"), u"a\uFFFD" "b\uFFFD");
}

// 0x800A07D7 has the low half 0x07D7, which is 2007, so it gets the same name as the bare code.
// Codes without a name give an empty string.
TEST(ErrorValues, NamesByLowSixteenBits) {
    struct Case {
        std::uint32_t code;
        std::u16string_view name;
    } cases[] = {
        {2000, u"#NULL!"}, {2007, u"#DIV/0!"}, {2015, u"#VALUE!"}, {2023, u"#REF!"}, {2029, u"#NAME?"},
        {2036, u"#NUM!"},  {2042, u"#N/A"},    {0x800A07D7, u"#DIV/0!"}, {2001, u""}, {0, u""},
    };
    for (const auto& c : cases) EXPECT_EQ(gridwell::errorValueName(c.code), c.name) << c.code;
}

// The number in the message is the distance from 0x80040200: 0x80040264 gives 0x64, or 100. The
// range runs from 0x80040201 to 0x8004FFFF, and codes on either side of it fall back to the hex
// form.
TEST(FailureText, FallbacksAndExceptionCodes) {
    struct Case {
        std::uint32_t hr;
        const char* text;
    } cases[] = {
        {0x80040200, "Unknown error 0x80040200"}, {0x80040201, "IDispatch error #1"},
        {0x80040264, "IDispatch error #100"},     {0x8004FFFF, "IDispatch error #65023"},
        {0x80050000, "Unknown error 0x80050000"}, {0x800401FF, "Unknown error 0x800401FF"},
        {0x12, "Unknown error 0x12"},
    };
    for (const auto& c : cases) EXPECT_EQ(gridwell::fallbackFailureMessage(c.hr), c.text);

    // The first argument is the exception's short code and wins when it is not zero, added to
    // 0x80040200. 0xFDFF lands exactly on 0x8004FFFF, and larger codes are held at that limit.
    EXPECT_EQ(gridwell::exceptionHresult(0, 0x800A03ECu), 0x800A03ECu);
    EXPECT_EQ(gridwell::exceptionHresult(1, 0x800A03ECu), 0x80040201u);
    EXPECT_EQ(gridwell::exceptionHresult(0xFDFF, 0), 0x8004FFFFu);
    EXPECT_EQ(gridwell::exceptionHresult(0xFFFF, 0), 0x8004FFFFu);
    // Neither code, or a status that is no failure: still a failure.
    EXPECT_EQ(gridwell::exceptionHresult(0, 0), 0x80020009u);
    // 1 is a success status, so it cannot be reported as the failure and the general exception
    // code 0x80020009 takes its place.
    EXPECT_EQ(gridwell::exceptionHresult(0, 1), 0x80020009u);
}
