// Routines every simulation control carries: timer interval, frame rate,
// star-field background; plus the number helpers the models share.
#pragma once

#include "canvas.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

// Something with a millisecond interval (the control's Timer1).
class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;
    virtual void SetInterval(std::int32_t ms) = 0;
    virtual std::int32_t Interval() const = 0;
};

void SetTimerInterval(IntervalTimer& timer, std::int32_t ms);

// Reads the frame-rate caption as a whole number n and sets the interval to
// 1000 \ n. The caption always holds a slider value of 1 to 50; anything else
// (empty, zero, negative) counts as 1 frame per second rather than dividing by zero.
std::int32_t FramesPerSecondFromCaption(std::wstring_view caption);
void ApplyFrameRate(IntervalTimer& timer, std::wstring_view framesCaption);

// Uniform generator in [0, 1). One sequence per process, never reseeded.
class UniformRandom {
public:
    explicit UniformRandom(std::uint64_t seed = 0x2545F4914F6CDD1DULL) : state_(seed) {}
    double Next();
    static UniformRandom& Process();

private:
    std::uint64_t state_;
};

// Black box over the whole canvas, 100 white points, and the result kept as
// the canvas's background picture.
void PaintStarField(Canvas& canvas, UniformRandom& random = UniformRandom::Process());

// Nearest whole number with halves to the even neighbour, kept inside the
// 16-bit range (values beyond it are clamped instead of overflowing).
std::int16_t RoundToInt16(double value);
std::int32_t RoundToInt32(double value);

// Text of a number in the general number format as captions show it: whole
// numbers without a decimal part, at most 15 significant digits, `decimal` as
// the decimal separator (the user's, on the forms).
std::wstring NumberText(double value, wchar_t decimal = L'.');
// The same as the platform prints a number onto a canvas: one leading blank
// unless the number is negative.
std::wstring PrintedNumberText(double value, wchar_t decimal = L'.');

}  // namespace sim
