#include "paint_batch.h"

#include "form_runtime.h"
#include "gdi_owners.h"

#include <vector>

namespace sim::win {

struct PendingRepaint {
    HWND hwnd;
    UINT flags;
    std::vector<RECT> areas;
};

namespace {

// The thread's outermost batch. A plain pointer: a thread-local object with a
// destructor would keep the library loaded for good.
thread_local PaintBatch* t_batch = nullptr;

void Hand(HWND hwnd, UINT flags, const std::vector<RECT>& areas) {
    // A picture box paints a tick's changes itself: with no repaint to ask for and
    // none to wait for, a step costs no round trips to the window server.
    if (Control* control = Control::FromHwnd(hwnd); control && control->PaintNow(areas)) return;
    if (areas.size() == 1) {
        RedrawWindow(hwnd, &areas.front(), nullptr, flags);
        return;
    }
    // One region of all the areas: still a single request, and no larger than they are.
    Region all(CreateRectRgn(0, 0, 0, 0));
    if (!all) {
        for (const RECT& a : areas) RedrawWindow(hwnd, &a, nullptr, flags);
        return;
    }
    for (const RECT& a : areas) {
        const Region one(CreateRectRgnIndirect(&a));
        if (one) CombineRgn(all.get(), all.get(), one.get(), RGN_OR);
    }
    RedrawWindow(hwnd, nullptr, all.get(), flags);
}

}  // namespace

void InvalidateLater(HWND hwnd, const RECT& area, UINT flags) {
    if (!hwnd || IsRectEmpty(&area)) return;
    if (!t_batch) {
        RedrawWindow(hwnd, &area, nullptr, flags);
        return;
    }
    for (PendingRepaint& p : t_batch->pending_) {
        if (p.hwnd == hwnd) {
            p.flags |= flags;  // one request per window, for children too when any area asked for them
            p.areas.push_back(area);
            return;
        }
    }
    t_batch->pending_.push_back(PendingRepaint{hwnd, flags, {area}});
}

void FlushPaintBatch() {
    if (!t_batch) return;
    // Taken out first: a repaint request may run code that asks for more.
    std::vector<PendingRepaint> windows;
    windows.swap(t_batch->pending_);
    for (const PendingRepaint& p : windows) Hand(p.hwnd, p.flags, p.areas);
}

PaintBatch::PaintBatch() : outermost_(t_batch == nullptr) {
    if (outermost_) t_batch = this;
}

PaintBatch::~PaintBatch() {
    FlushPaintBatch();
    if (outermost_) t_batch = nullptr;
}

}  // namespace sim::win
