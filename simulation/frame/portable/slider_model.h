// Value model of the horizontal slider: bounded integer Value with small and
// large steps. Change fires whenever Value changes, by the user or by code,
// and never when Value is set to what it already holds.
#pragma once

#include <functional>

namespace sim {

class SliderModel {
public:
    SliderModel(int min, int max, int value, int largeChange, int smallChange);

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Value() const { return value_; }
    int LargeChange() const { return large_; }
    int SmallChange() const { return small_; }

    // Out-of-range values are clamped: every input is meant to stay in range,
    // and a stray one must not leave the slider in a state it cannot show.
    void SetValue(int value);
    void StepSmall(int direction) { SetValue(value_ + direction * small_); }
    void StepLarge(int direction) { SetValue(value_ + direction * large_); }

    std::function<void()> onChange;  // the control's Change handler
    std::function<void()> onRedraw;  // the slider's own window

private:
    int min_, max_, value_, large_, small_;
};

}  // namespace sim
