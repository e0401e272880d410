// Value model of the horizontal slider: bounded integer Value with small and
// large steps. Change fires whenever Value changes, by the user or by code,
// and never when Value is set to what it already holds.
#pragma once

#include <functional>
#include <memory>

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

    // A form's models go before its child windows (the base class holds the windows),
    // so a slider window asks this before it touches its model on the way out.
    std::shared_ptr<const bool> Alive() const { return alive_.mark; }

private:
    // Set while this model exists; a copy is a model of its own with a mark of its own.
    struct LifeMark {
        LifeMark() = default;
        LifeMark(const LifeMark&) {}
        LifeMark& operator=(const LifeMark&) { return *this; }
        ~LifeMark() { *mark = false; }
        std::shared_ptr<bool> mark = std::make_shared<bool>(true);
    };

    int min_, max_, value_, large_, small_;
    LifeMark alive_;
};

}  // namespace sim
