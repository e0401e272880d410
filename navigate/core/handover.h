// Which rectangle a new window takes over from the earlier window of its title.
// Portable: the window layer reads the earlier window and follows the decision.
#pragma once

#include "launch_options.h"

namespace navigate {

enum class ShowState { Normal, Minimised, Maximised };

// One look at the earlier window, in screen coordinates.
struct EarlierWindowView {
    bool placementRead = false;
    ShowState state = ShowState::Normal;
    bool restoresToMaximised = false;  // minimised from the maximised state
    Bounds normal;                     // where it is when neither minimised nor maximised
    bool rectRead = false;
    Bounds rect;                       // where it is now (for a minimised window: the icon)
};

struct Handover {
    enum class Step {
        Take,                 // take `bounds`, maximised when `maximised`
        RestoreAndLookAgain,  // its normal rectangle is not known from here: restore it, then look again
        NotFound,             // nothing could be read: the window counts as not found
    };
    Step step = Step::NotFound;
    Bounds bounds;
    bool maximised = false;
};

// A normal window gives its window rectangle. A minimised or maximised one gives the
// normal rectangle of its placement (its window rectangle is the icon, parked off-screen
// on Windows, or the whole work area) and passes on its maximised state. Some systems
// report the current rectangle as the normal one for another program's window; such a
// normal rectangle is not trusted.
Handover DecideHandover(const EarlierWindowView& view);

}  // namespace navigate
