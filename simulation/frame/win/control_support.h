// What the form runtime's units share among themselves (not for the forms).
#pragma once

#include "form_control.h"
#include "gdi_owners.h"

#include <windows.h>

#include <algorithm>

namespace sim::win {

// The module that holds the runtime (our window class and tool tips are registered in it).
HINSTANCE ModuleInstance();

// The mouse arguments of a button or move message.
MouseArgs ArgsOf(UINT msg, WPARAM wp, LPARAM lp);

// A WM_PAINT of the whole client area drawn off-screen and copied in one go when
// it ends, so a control that moves or changes never flickers.
class BufferedPaint {
public:
    explicit BufferedPaint(HWND hwnd)
        : paint_(hwnd),
          client_(ClientOf(hwnd)),
          bitmap_(CreateDib(std::max<int>(1, client_.right), std::max<int>(1, client_.bottom))),
          selection_(memory_.get(), bitmap_.get()) {}
    ~BufferedPaint() { BitBlt(paint_.dc(), 0, 0, client_.right, client_.bottom, memory_.get(), 0, 0, SRCCOPY); }
    BufferedPaint(const BufferedPaint&) = delete;
    BufferedPaint& operator=(const BufferedPaint&) = delete;

    HDC Dc() const { return memory_.get(); }
    const RECT& Client() const { return client_; }

private:
    static RECT ClientOf(HWND hwnd) {
        RECT r{};
        GetClientRect(hwnd, &r);
        return r;
    }

    PaintScope paint_;
    RECT client_;
    MemoryDc memory_ = CreateMemoryDc();
    Bitmap bitmap_;
    Selection selection_;
};

}  // namespace sim::win
