// Mouse and keyboard input as a user gives it: through the system's input queue
// (SendInput), so it reaches whatever window lies under the pointer, with the
// hit testing, capture and activation that real input gets. The one place the
// simulation tests make input.
#pragma once

#include "screen_shot.h"

#include <windows.h>

namespace simtest {

using sim::testing_support::Pump;

// Moves the pointer to a screen point at once.
inline void PointerTo(POINT screen) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(screen.x, 65535, w - 1);
    in.mi.dy = MulDiv(screen.y, 65535, h - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof(in));
}

// Where the pointer waits, off every form under test.
inline void PointerAway() { PointerTo(POINT{1000, 740}); }

inline void LeftButton(bool down) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    SendInput(1, &in, sizeof(in));
}

inline void RightButton(bool down) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    SendInput(1, &in, sizeof(in));
}

inline void Key(WORD vk) {
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// A point of a window's client area in screen coordinates.
inline POINT ScreenPoint(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

// The centre of a window on the screen.
inline POINT CentreOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Moves the pointer to a screen point in a few steps, as a hand would.
inline void MouseTo(POINT screen) {
    POINT from{};
    GetCursorPos(&from);
    for (int i = 1; i <= 4; ++i) {
        PointerTo(POINT{from.x + (screen.x - from.x) * i / 4, from.y + (screen.y - from.y) * i / 4});
        Pump(5);
    }
}

// A left click at a screen point; `settleMs` lets what it caused be handled and painted.
inline void MouseClick(POINT screen, int settleMs = 30) {
    MouseTo(screen);
    LeftButton(true);
    Pump(30);
    LeftButton(false);
    Pump(settleMs);
}

inline void MouseDrag(POINT from, POINT to, int settleMs = 30) {
    MouseTo(from);
    LeftButton(true);
    Pump(30);
    MouseTo(to);
    LeftButton(false);
    Pump(settleMs);
}

}  // namespace simtest
