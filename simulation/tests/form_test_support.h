// Helpers for the Wine tests of a control's form without a container: a fixture
// around the window that holds the form (form_host.h), a property reader with one
// value, and the cost of the control's ticks measured against its timer interval.
#pragma once

#include "control_form.h"
#include "fonts.h"
#include "form_host.h"
#include "form_runtime.h"
#include "hosted_control.h"
#include "transport_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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

// A fixture for the tests of one control's form: the form made by class name and
// opened for each test, in a host window kept for the whole suite (closing
// top-level windows is slow here) at the place the suite gives.
template <typename FormT>
class FormTest : public ::testing::Test {
protected:
    FormTest(const wchar_t* className, POINT hostAt) : className_(className), hostAt_(hostAt) {}
    static void TearDownTestSuite() { host_.reset(); }

    void SetUp() override {
        PointerAway();
        if (!host_) host_ = std::make_unique<FormHost>(className_, hostAt_);
        host = host_->Hwnd();
        ASSERT_NE(host, nullptr);
        control = sim::CreateControlForm(className_);
        form = dynamic_cast<FormT*>(control.get());
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(host_->Open(*control));
    }
    void TearDown() override {
        if (control) control->Terminate();
        control.reset();
        Pump(20);
    }

    template <typename T>
    T& Get(const wchar_t* name) {
        return form->GetForm().template Get<T>(name);
    }
    HWND Hwnd(const wchar_t* name) { return form->GetForm().Find(name)->Hwnd(); }

    // Drags a slider's thumb to the position of a value with the mouse.
    void DragSlider(const wchar_t* name, int value, int settleMs = 50) {
        sim::win::Slider& s = Get<sim::win::Slider>(name);
        const int y = s.Height() / 3;
        MouseDrag(ScreenPoint(s.Hwnd(), s.ThumbCentre(s.Model().Value()), y),
                  ScreenPoint(s.Hwnd(), s.ThumbCentre(value), y), settleMs);
    }

    // What the screen shows of the host, with a child's origin: At() in the child's pixels.
    struct ChildShot {
        sim::testing_support::Shot shot;
        POINT origin;
        sim::Rgb At(int x, int y) const { return shot.At(origin.x + x, origin.y + y); }
    };
    ChildShot ShotOf(const wchar_t* child) {
        Pump(30);
        ChildShot c{sim::testing_support::Capture(host), POINT{0, 0}};
        MapWindowPoints(Hwnd(child), host, &c.origin, 1);
        return c;
    }

    std::unique_ptr<sim::ControlForm> control;
    FormT* form = nullptr;
    HWND host = nullptr;

private:
    const wchar_t* className_;
    POINT hostAt_;
    static inline std::unique_ptr<FormHost> host_;
};

struct TickCost {
    std::int32_t intervalMs = 0;
    double firstWhole = 0;  // the first tick after Run (the first paint of each view sets up its device context)
    double worstModel = 0, worstWhole = 0;  // milliseconds, every later tick
    double p90Model = 0, p90Whole = 0;
    double meanWhole = 0;     // wall time
    double meanCpuWhole = 0;  // processor time of this thread, the machine's load left out
};

// Processor time of this thread so far: the shared machine makes wall times noisy.
inline double ThreadCpuMicroseconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    auto us = [](FILETIME f) { return ((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10.0; };
    return us(kernel) + us(user);
}

// Runs the control (its Run button's step sets the interval) and times 400 ticks of
// Timer1, delivered as the system delivers them: the step with its drawing and the
// painting of what it changed, and the whole tick until the message loop is idle
// again. Halfway the run is cleared and started again; the Clear's own repaint is a
// click's cost and stays out of the figures. The timer itself is stopped so the ticks
// come only from here.
inline TickCost MeasureTicks(sim::win::Form& form, sim::TransportModel& transport) {
    using Clock = std::chrono::steady_clock;
    sim::win::Timer& timer = form.Get<sim::win::Timer>(L"Timer1");
    auto start = [&] {
        transport.RunClick();
        timer.SetTimerEnabled(false);
        Pump(50);
    };
    start();
    TickCost cost;
    cost.intervalMs = timer.Interval();
    std::vector<double> model, whole;
    // Processor time is counted in whole scheduler ticks: it is read per half, not per tick.
    double cpu = 0, cpu0 = ThreadCpuMicroseconds();
    for (int i = 0; i < 400; ++i) {
        if (i == 200) {
            cpu += ThreadCpuMicroseconds() - cpu0;
            transport.ClearClick();
            start();
            cpu0 = ThreadCpuMicroseconds();
        }
        const auto t0 = Clock::now();
        SendMessageW(timer.Hwnd(), WM_TIMER, 1, 0);
        const auto t1 = Clock::now();
        MSG msg;  // any paint the tick left to the message loop
        while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
        const auto t2 = Clock::now();
        model.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        whole.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
    }
    cpu += ThreadCpuMicroseconds() - cpu0;
    EXPECT_TRUE(transport.running) << "the ticks measured a stopped control";
    cost.meanCpuWhole = cpu / 1000 / 400;
    timer.SetTimerEnabled(true);
    cost.firstWhole = whole.front();
    model.erase(model.begin());
    whole.erase(whole.begin());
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
inline void ReportTickCost(const wchar_t* control, const TickCost& c) {
    const double budget = c.intervalMs * 0.05;
    std::printf("tick cost %ls: interval %d ms, budget %.2f ms; first tick %.3f ms; later ticks: step and painting "
                "worst %.3f p90 %.3f ms, whole tick worst %.3f p90 %.3f mean %.3f ms; processor time %.3f ms\n",
                control, c.intervalMs, budget, c.firstWhole, c.worstModel, c.p90Model, c.worstWhole, c.p90Whole,
                c.meanWhole, c.meanCpuWhole);
    EXPECT_LT(c.meanCpuWhole, budget) << control;
}

// The astronomy controls' frame rate: "ms_per_frame" is read on load, and Show puts
// the default in its place (the model and the echo label).
template <typename FormT>
void ExpectSavedFrameRateGivesWayAtShow(const wchar_t* className, std::int32_t saved) {
    FormHost host(className);
    std::unique_ptr<sim::ControlForm> control = sim::CreateControlForm(className);
    auto* form = dynamic_cast<FormT*>(control.get());
    ASSERT_NE(form, nullptr);
    FixedReader reader(saved);
    control->ReadProperties(reader);
    EXPECT_EQ(reader.asked, L"ms_per_frame");
    EXPECT_EQ(form->Model().frameRate.framesPerSecond, saved);
    ASSERT_TRUE(host.Open(*control));
    EXPECT_EQ(form->Model().frameRate.framesPerSecond, 20);
    EXPECT_EQ(form->GetForm().template Get<sim::win::Label>(L"txtFramesPerSecond").Caption(), L"20");
    control->Terminate();
}

// The tick cost of an astronomy control at its shortest interval (slider at 50: 20 ms).
template <typename FormT>
void ReportTickCostAtFastestRate(const wchar_t* className) {
    FormHost host(className);
    std::unique_ptr<sim::ControlForm> control = sim::CreateControlForm(className);
    auto* form = dynamic_cast<FormT*>(control.get());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(host.Open(*control));
    auto& m = form->Model();
    m.frameRate.slider.SetValue(50);
    ReportTickCost(className, MeasureTicks(form->GetForm(), m.transport));
    control->Terminate();
}

}  // namespace simtest
