// The keyboard's way through a control: the focus stops of a form in the order of
// its design table (widgets, and the objects a canvas draws and the mouse drags),
// and what a key does to a slider or to a dragged object. No window here: the form
// runtime maps the system's keys onto Key and applies what these answer.
#pragma once

#include "slider_model.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

namespace sim {

// One stop of a form's focus order: a child of the form by name or, with item >= 0,
// one of the objects drawn on that canvas child (they have no window of their own).
struct FocusStop {
    const wchar_t* widget = nullptr;
    int item = -1;
};

// The stop after `from` (before it, going back), skipping those `available` refuses
// (hidden or disabled); with no `from` the first (last) available stop. None past an
// end: the container decides where the focus goes then.
std::optional<std::size_t> NextStop(std::span<const FocusStop> order, std::optional<std::size_t> from, bool forward,
                                    const std::function<bool(std::size_t)>& available);

// The keys a control uses.
enum class Key { Other, Tab, Left, Right, Up, Down, PageUp, PageDown, Home, End, Space, Enter };

// A slider's keys: the arrows by the small step (left and up towards Min), Page Up
// and Page Down by the large one, Home and End to the ends. The Change event follows
// as from a drag. False for a key the slider does not use.
bool SliderKey(SliderModel& slider, Key key);

// An arrow moves a dragged object by this many canvas pixels, with Ctrl by one.
inline constexpr int kKeyDragStep = 5;
inline constexpr int kFineKeyDragStep = 1;

// Where an object drawn on a canvas lies (canvas pixels), for its focus mark.
struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct DragStep {
    int dx = 0, dy = 0;
};
// The step an arrow key moves a focused object by; none for other keys.
std::optional<DragStep> KeyDragStep(Key key, bool fine);

}  // namespace sim
