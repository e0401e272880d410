// Helpers for the Wine tests of hosted controls: real input (real_input.h), child
// windows found by position, and things on a screenshot found by their colour.
#pragma once

#include "real_input.h"
#include "screen_shot.h"

#include <windows.h>

#include <string>

namespace simtest {

// The deepest visible child window of `top` at a point of its client area.
inline HWND DeepChildAt(HWND top, POINT client) {
    HWND current = top;
    for (;;) {
        const HWND child = ChildWindowFromPointEx(current, client, CWP_SKIPINVISIBLE);
        if (!child || child == current) return current;
        MapWindowPoints(current, child, &client, 1);
        current = child;
    }
}

inline std::wstring TextOf(HWND hwnd) {
    wchar_t buf[256] = {};
    GetWindowTextW(hwnd, buf, 256);
    return buf;
}

// Waits until `holds` is true (or the time is up), pumping messages in between: on a
// busy machine what a window painted reaches the screen a little later.
template <typename Condition>
bool Eventually(Condition holds, int ms = 2000) {
    for (int waited = 0;; waited += 50) {
        if (holds()) return true;
        if (waited >= ms) return false;
        Pump(50);
    }
}

// Pixels of exactly one colour inside a rectangle of a screenshot: how many, and their centre
// relative to the rectangle's top-left corner.
struct ColourSpot {
    int count = 0;
    double x = 0, y = 0;
};

inline ColourSpot FindColour(const sim::testing_support::Shot& shot, const RECT& area, sim::Rgb colour) {
    ColourSpot f;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (shot.At(x, y) == colour) {
                ++f.count;
                f.x += x - area.left;
                f.y += y - area.top;
            }
    if (f.count) {
        f.x /= f.count;
        f.y /= f.count;
    }
    return f;
}

}  // namespace simtest
