// A window to hold a control's form without a container, for the form tests and
// the fuzz run.
#pragma once

#include "control_form.h"
#include "fonts.h"
#include "form_classes.h"
#include "real_input.h"

#include <windows.h>

#include <cwchar>

namespace simtest {

// A borderless top-level window of a class's design size that its form is created
// in, at a given place on the screen (pixel checks are made relative to it). There
// is no window for a class the library does not know.
class FormHost {
public:
    explicit FormHost(const wchar_t* className, POINT at = POINT{0, 0}) {
        static const ATOM cls = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            wc.lpszClassName = L"SimFormTestHost";
            return RegisterClassW(&wc);
        }();
        for (const sim::FormClass& c : sim::FormClasses()) {
            if (std::wcscmp(c.className, className) != 0) continue;
            hwnd_ = CreateWindowExW(0, MAKEINTATOM(cls), L"form test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, at.x,
                                    at.y, sim::win::TwipsToPixels(c.designTwips.cx),
                                    sim::win::TwipsToPixels(c.designTwips.cy), nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
        }
        PointerAway();
        Pump(100);
    }
    ~FormHost() {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    FormHost(const FormHost&) = delete;
    FormHost& operator=(const FormHost&) = delete;
    HWND Hwnd() const { return hwnd_; }

    // Creates the form over the whole window and shows it; false when it was not created.
    bool Open(sim::ControlForm& form) {
        RECT rc{};
        GetClientRect(hwnd_, &rc);
        if (!hwnd_ || !form.Create(hwnd_, rc)) return false;
        form.Show();
        Pump(150);
        return true;
    }

private:
    HWND hwnd_ = nullptr;
};

}  // namespace simtest
