// Repaints asked for while a timer tick runs. Under a window server every
// invalidation, and every repaint it brings, is a round trip; a planetarium step
// moves six sprites and draws trails in two views. Inside a batch the changed
// areas are gathered per window and handed over once, when the tick ends or
// before a modal box opens (so what was drawn shows behind it): a window that can
// paints them at once, any other is invalidated with one request.
#pragma once

#include <windows.h>

#include <vector>

namespace sim::win {

// Invalidates `area` of `hwnd` (RedrawWindow with `flags`), at once or at the end
// of the current batch.
void InvalidateLater(HWND hwnd, const RECT& area, UINT flags);

// Hands over everything gathered so far.
void FlushPaintBatch();

struct PendingRepaint;

// Scope of a batch; batches may nest, and each end hands over what is pending.
class PaintBatch {
public:
    PaintBatch();
    ~PaintBatch();
    PaintBatch(const PaintBatch&) = delete;
    PaintBatch& operator=(const PaintBatch&) = delete;

private:
    friend void InvalidateLater(HWND, const RECT&, UINT);
    friend void FlushPaintBatch();
    bool outermost_;
    std::vector<PendingRepaint> pending_;  // a handful of windows per tick: a list beats a map
};

}  // namespace sim::win
