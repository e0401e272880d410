// Helpers for the Wine tests of hosted controls. Mouse input as a user gives
// it: the pointer is moved and the button pressed through SendInput, so the
// window under the pointer gets the messages the system makes of it (hit
// testing, capture, clicks). Child windows found by position, and things on a
// screenshot found by their colour.
#pragma once

#include "screen_shot.h"

#include <windows.h>

#include <chrono>
#include <string>

namespace simtest {

inline void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Time is checked between messages too: a busy queue must not keep the test here.
        MSG msg;
        while (std::chrono::steady_clock::now() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    }
}

inline void SendMouse(DWORD flags) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    SendInput(1, &in, sizeof(in));
}

// Moves the pointer to a screen point in a few steps, as a hand would.
inline void MouseTo(POINT screen) {
    POINT from{};
    GetCursorPos(&from);
    for (int i = 1; i <= 4; ++i) {
        SetCursorPos(from.x + (screen.x - from.x) * i / 4, from.y + (screen.y - from.y) * i / 4);
        PumpFor(5);
    }
}

inline void MouseClick(POINT screen) {
    MouseTo(screen);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpFor(15);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpFor(30);
}

inline void MouseDrag(POINT from, POINT to) {
    MouseTo(from);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    PumpFor(15);
    MouseTo(to);
    SendMouse(MOUSEEVENTF_LEFTUP);
    PumpFor(30);
}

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

inline POINT CentreOf(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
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
        PumpFor(50);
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
