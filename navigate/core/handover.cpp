/*
 * Turns one look at the earlier window into a decision: take a rectangle now, restore and look
 * again, or give up.
 */
#include "handover.h"

namespace navigate {

Handover DecideHandover(const EarlierWindowView& view) {
    Handover h;
    if (!view.placementRead || view.state == ShowState::Normal) {
        if (!view.rectRead) return h;
        h.step = Handover::Step::Take;
        h.bounds = view.rect;
        return h;
    }
    h.maximised = view.state == ShowState::Maximised || view.restoresToMaximised;
    // A normal rectangle without positive width and height counts as unknown, as does one equal to
    // the current rectangle.
    const bool normalKnown = view.normal.width > 0 && view.normal.height > 0 &&
                             !(view.rectRead && view.normal == view.rect);
    h.step = normalKnown ? Handover::Step::Take : Handover::Step::RestoreAndLookAgain;
    if (normalKnown) h.bounds = view.normal;
    return h;
}

}  // namespace navigate
