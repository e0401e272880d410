/*
 * Works out what a key does without touching a window: NextStop walks the focus order, SliderKey
 * moves a slider and KeyDragStep returns an offset for the caller to apply. An empty result or
 * false tells the caller that the key or the Tab was not used here.
 */
#include "keyboard.h"

namespace sim {

std::optional<std::size_t> NextStop(std::span<const FocusStop> order, std::optional<std::size_t> from, bool forward,
                                    const std::function<bool(std::size_t)>& available) {
    const std::size_t n = order.size();
    if (n == 0) return std::nullopt;
    // Positions counted from one, so "before the first" and "after the last" are 0 and n + 1.
    std::size_t at = from ? (*from < n ? *from + 1 : n + 1) : (forward ? 0 : n + 1);
    for (;;) {
        if (forward) {
            // Also catches a `from` beyond the list, which starts at n + 1: forward finds nothing,
            // backward begins at the last stop.
            if (at >= n) return std::nullopt;
            ++at;
        } else {
            if (at <= 1) return std::nullopt;
            --at;
        }
        // Back to a zero-based index: from 0 among three stops, forward tries position 2 and
        // returns 1. An empty `available` accepts every stop.
        if (!available || available(at - 1)) return at - 1;
    }
}

bool SliderKey(SliderModel& slider, Key key) {
    switch (key) {
        case Key::Left: case Key::Up: slider.StepSmall(-1); return true;
        case Key::Right: case Key::Down: slider.StepSmall(+1); return true;
        case Key::PageUp: slider.StepLarge(-1); return true;
        case Key::PageDown: slider.StepLarge(+1); return true;
        case Key::Home: slider.SetValue(slider.Min()); return true;
        case Key::End: slider.SetValue(slider.Max()); return true;
        default: return false;
    }
}

std::optional<DragStep> KeyDragStep(Key key, bool fine) {
    const int d = fine ? kFineKeyDragStep : kKeyDragStep;
    switch (key) {
        case Key::Left: return DragStep{-d, 0};
        case Key::Right: return DragStep{d, 0};
        case Key::Up: return DragStep{0, -d};
        case Key::Down: return DragStep{0, d};
        default: return std::nullopt;
    }
}

}  // namespace sim
