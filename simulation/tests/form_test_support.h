// Helpers for the Wine tests of a control's form without a container: a
// window to hold the form, a property reader with one value, and the cost of
// the control's ticks measured against its timer interval.
#pragma once

#include "control_form.h"
#include "fonts.h"
#include "form_runtime.h"
#include "hosted_control.h"
#include "transport_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace simtest {

class FixedReader : public sim::PropertyReader {
public:
    explicit FixedReader(std::int32_t v) : value(v) {}
    bool ReadInt32(const wchar_t* key, std::int32_t& out) override {
        asked = key;
        out = value;
        return true;
    }
    std::int32_t value;
    std::wstring asked;
};

// A borderless top-level window at the screen's top-left that a form is created in.
class FormHost {
public:
    FormHost(int width, int height) {
        static const ATOM cls = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            wc.lpszClassName = L"SimFormTestHost";
            return RegisterClassW(&wc);
        }();
        hwnd_ = CreateWindowExW(0, MAKEINTATOM(cls), L"form test", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetCursorPos(1000, 740);  // keep the real pointer away from the form
    }
    ~FormHost() { DestroyWindow(hwnd_); }
    HWND Hwnd() const { return hwnd_; }
    void Open(sim::ControlForm& form) {
        RECT rc{};
        GetClientRect(hwnd_, &rc);
        ASSERT_NE(form.Create(hwnd_, rc), nullptr);
        form.Show();
        PumpFor(100);
    }

private:
    HWND hwnd_ = nullptr;
};

struct TickCost {
    std::int32_t intervalMs = 0;
    double worstModel = 0, worstWhole = 0;  // milliseconds
    double p90Model = 0, p90Whole = 0;
    double meanWhole = 0;     // wall time
    double meanCpuWhole = 0;  // processor time of this thread, the machine's load left out
};

inline double ThreadCpuMs() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](FILETIME f) { return ((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000.0; };
    return ms(kernel) + ms(user);
}

// Runs the control (its Run button's step sets the interval) and times `tick` 400 times
// with a Clear in the middle: the model with its drawing into the back-buffers, and the
// whole tick until what it changed has reached the screen. The timer itself is stopped
// so the ticks come only from here.
inline TickCost MeasureTicks(sim::win::Form& form, sim::TransportModel& transport, const std::function<void()>& tick) {
    using Clock = std::chrono::steady_clock;
    transport.RunClick();
    sim::win::Timer& timer = form.Get<sim::win::Timer>(L"Timer1");
    TickCost cost;
    cost.intervalMs = timer.Interval();
    timer.SetTimerEnabled(false);
    PumpFor(50);
    std::vector<double> model, whole;
    const double cpu0 = ThreadCpuMs();
    for (int i = 0; i < 400; ++i) {
        if (i == 200) transport.ClearClick();
        const auto t0 = Clock::now();
        tick();
        const auto t1 = Clock::now();
        MSG msg;  // the paints the tick caused, as the message loop would dispatch them
        while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
        const auto t2 = Clock::now();
        model.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        whole.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    cost.meanCpuWhole = (ThreadCpuMs() - cpu0) / 400;
    timer.SetTimerEnabled(true);
    auto p90 = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() * 9 / 10];
    };
    cost.worstModel = *std::max_element(model.begin(), model.end());
    cost.worstWhole = *std::max_element(whole.begin(), whole.end());
    cost.p90Model = p90(model);
    cost.p90Whole = p90(whole);
    for (double w : whole) cost.meanWhole += w / whole.size();
    return cost;
}

// Prints the measurement and checks it against 5 % of the interval. The check uses the
// thread's processor time per whole tick: on a shared machine the wall time of single
// ticks mostly measures how long other processes kept this one waiting.
inline void ReportTickCost(const char* control, const TickCost& c) {
    const double budget = c.intervalMs * 0.05;
    std::printf("tick cost %s: interval %d ms, budget %.2f ms; model+drawing worst %.3f p90 %.3f ms; "
                "whole tick worst %.3f p90 %.3f mean %.3f ms, processor time %.3f ms\n",
                control, c.intervalMs, budget, c.worstModel, c.p90Model, c.worstWhole, c.p90Whole, c.meanWhole,
                c.meanCpuWhole);
    EXPECT_LT(c.meanCpuWhole, budget) << control;
}

}  // namespace simtest
