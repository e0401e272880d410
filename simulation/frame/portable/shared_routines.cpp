/*
 * Turns a frame-rate caption into a timer interval, paints the star background and converts
 * numbers to integers or text. ApplyFrameRate parses the caption and passes the interval on
 * through SetTimerInterval; PaintStarField draws its positions from a UniformRandom; both integer
 * roundings share RoundHalfEven, and PrintedNumberText builds on NumberText.
 */
#include "shared_routines.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <limits>

namespace sim {

void SetTimerInterval(IntervalTimer& timer, std::int32_t ms) { timer.SetInterval(ms); }

std::int32_t FramesPerSecondFromCaption(std::wstring_view caption) {
    std::size_t i = 0;
    while (i < caption.size() && caption[i] == L' ') ++i;
    bool negative = false;
    // Steps past either sign but remembers only a minus.
    if (i < caption.size() && (caption[i] == L'-' || caption[i] == L'+')) negative = caption[i++] == L'-';
    std::int64_t n = 0;
    for (; i < caption.size() && caption[i] >= L'0' && caption[i] <= L'9'; ++i) {
        n = n * 10 + (caption[i] - L'0');
        // Capping after each digit keeps n * 10 within 64 bits however long the caption is.
        if (n > std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max();
    }
    if (negative || n < 1) return 1;
    return static_cast<std::int32_t>(n);
}

void ApplyFrameRate(IntervalTimer& timer, std::wstring_view framesCaption) {
    // Whole-number division: 20 gives 50 ms, 30 gives 33. The parser returns at least 1, so the
    // divisor is never zero.
    SetTimerInterval(timer, 1000 / FramesPerSecondFromCaption(framesCaption));
}

// A zero state would stay zero through the shifts and the multiplication, so the seed must be
// nonzero.
double UniformRandom::Next() {
    // xorshift64*: plenty for star positions; the top 53 bits give [0, 1).
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    std::uint64_t x = state_ * 0x2545F4914F6CDD1DULL;
    // The shift leaves 53 bits and the divisor is 2^53, so the result stays below 1 and converts
    // exactly.
    return static_cast<double>(x >> 11) * (1.0 / 9007199254740992.0);
}

UniformRandom& UniformRandom::Process() {
    static UniformRandom random;
    return random;
}

void PaintStarField(Canvas& canvas, UniformRandom& random) {
    const double w = canvas.ScaleWidth(), h = canvas.ScaleHeight();
    canvas.Box(0, 0, w, h, kBlack, true);
    for (int i = 1; i <= 100; ++i) {
        double x = random.Next() * w;
        double y = random.Next() * h;
        canvas.Point(x, y, kWhite);
    }
    // Must follow the points, so that a later Clear brings the stars back.
    canvas.KeepAsBackground();
}

namespace {
// 2.5 gives 2 and 3.5 gives 4; for -2.5 the floor is -3, which is odd, so the result is -2.
double RoundHalfEven(double v) {
    double f = std::floor(v);
    double diff = v - f;
    if (diff > 0.5) return f + 1;
    if (diff < 0.5) return f;
    return std::fmod(f, 2.0) == 0 ? f : f + 1;
}
}  // namespace

std::int16_t RoundToInt16(double value) {
    if (std::isnan(value)) return 0;
    double r = RoundHalfEven(value);
    // Checked after rounding, since 32767.5 passes the limit only once it becomes 32768.
    if (r > 32767) return 32767;
    if (r < -32768) return -32768;
    return static_cast<std::int16_t>(r);
}

std::int32_t RoundToInt32(double value) {
    if (std::isnan(value)) return 0;
    double r = RoundHalfEven(value);
    if (r > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

std::wstring NumberText(double value, wchar_t decimal) {
    if (value == 0) value = 0;  // no "-0"
    wchar_t buf[64];
    // From 1e15 on a whole number has more than 15 digits, so it takes the other branch and prints
    // as 1E+15.
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15) {
        std::swprintf(buf, 64, L"%.0f", value);
    } else {
        std::swprintf(buf, 64, L"%.15G", value);
    }
    std::wstring text = buf;
    for (wchar_t& c : text)
        if (c == L'.') c = decimal;
    return text;
}

std::wstring PrintedNumberText(double value, wchar_t decimal) {
    std::wstring text = NumberText(value, decimal);
    return text.starts_with(L'-') ? text : L" " + text;
}

}  // namespace sim
