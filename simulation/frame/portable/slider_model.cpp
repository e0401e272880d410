/*
 * Orders the bounds, clamps the starting value into them and stores each new value before redraw
 * and then Change run, so both see it.
 */
#include "slider_model.h"

#include <algorithm>

namespace sim {

SliderModel::SliderModel(int min, int max, int value, int largeChange, int smallChange)
    : min_(std::min(min, max)), max_(std::max(min, max)), value_(std::clamp(value, min_, max_)),
      large_(largeChange), small_(smallChange) {}

void SliderModel::SetValue(int value) {
    value = std::clamp(value, min_, max_);
    if (value == value_) return;
    value_ = value;
    if (onRedraw) onRedraw();
    if (onChange) onChange();
}

}  // namespace sim
