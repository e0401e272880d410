// The Newton1 form under Wine: real windows and GDI drawing, real mouse input
// through the system's queue, the modal collision notice, screen pixels where
// the model puts the bodies, and the cost of the worst tick.
#include "form_test_support.h"
#include "newton1_form.h"
#include "newton1_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace sim::newton1 {
namespace {

using namespace sim::win;
using namespace sim::testing_support;
using namespace simtest;

class Newton1FormTest : public FormTest<Newton1Form> {
protected:
    Newton1FormTest() : FormTest(L"Newton1", POINT{100, 100}) {}

    void ClickButton(const wchar_t* name) { MouseClick(CentreOf(Hwnd(name)), 50); }
};

TEST_F(Newton1FormTest, FreshControlShowsStarsEarthAndSatelliteWhereTheModelPutsThem) {
    Newton1Model& m = form->Model();
    EXPECT_EQ(Get<Slider>(L"SpeedSlider").Model().Value(), 33);
    EXPECT_EQ(Get<Slider>(L"FramesSlider").Model().Value(), 20);
    EXPECT_EQ(Get<Label>(L"txtFramesPerSecond").Caption(), L"20");
    EXPECT_FALSE(Get<Label>(L"txtSpeed").Visible());
    EXPECT_FALSE(m.Running());
    Shape& earth = Get<Shape>(L"picPlanet(0)");
    Shape& sat = Get<Shape>(L"picPlanet(1)");
    EXPECT_EQ(earth.Left(), 85);
    EXPECT_EQ(earth.Top(), 89);
    EXPECT_EQ(earth.Width(), 122);
    EXPECT_EQ(sat.Width(), 9);
    EXPECT_NEAR(sat.Left(), 145.5, 0.5);
    EXPECT_NEAR(sat.Top(), 75.5, 0.5);

    const ChildShot c = ShotOf(L"picCanvas");
    c.shot.Save(OutputDir() / "newton1_fresh.bmp");
    EXPECT_EQ(c.At(146, 150), kOcean) << "the Earth's centre";
    EXPECT_EQ(c.At(150, 80), kSatelliteGrey) << "the satellite's centre";
    // The star field: black with a few white points, over the whole canvas.
    const POINT o = c.origin;
    const int black = CountNear(c.shot, o.x, o.y, o.x + 315, o.y + 315, kBlack, 0);
    const int white = CountNear(c.shot, o.x, o.y, o.x + 315, o.y + 315, kWhite, 0);
    EXPECT_GT(black, 316 * 316 * 7 / 10);
    EXPECT_GT(white, 20);
}

TEST_F(Newton1FormTest, RunPauseClearAndSpeedSliderUnderTheMouse) {
    Newton1Model& m = form->Model();
    Shape& sat = Get<Shape>(L"picPlanet(1)");
    const int startLeft = sat.Left(), startTop = sat.Top();
    Pump(200);
    EXPECT_EQ(sat.Left(), startLeft) << "nothing moves before Run";

    ClickButton(L"cmdRun");
    ASSERT_TRUE(m.Running());
    EXPECT_EQ(Get<Timer>(L"Timer1").Interval(), 50);
    Pump(400);
    EXPECT_GT(sat.Left(), startLeft + 5) << "clockwise: first to the right";
    EXPECT_GT(sat.Top(), startTop);

    ClickButton(L"cmdPause");
    EXPECT_FALSE(m.Running());
    const int left = sat.Left(), top = sat.Top();
    Pump(200);
    EXPECT_EQ(sat.Left(), left);
    EXPECT_EQ(sat.Top(), top);

    // A speed change during a flight restarts it from the start, paused.
    ClickButton(L"cmdRun");
    Pump(200);
    ASSERT_TRUE(m.Running());
    DragSlider(L"SpeedSlider", 40);
    EXPECT_EQ(Get<Slider>(L"SpeedSlider").Model().Value(), 40);
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(m.bodies[1].x, 150);
    EXPECT_DOUBLE_EQ(m.bodies[1].vx, 8);
    EXPECT_EQ(sat.Left(), startLeft);
    EXPECT_EQ(Get<Label>(L"txtSpeed").Caption(), L"40");

    // Clear puts the slider back to 33.
    ClickButton(L"cmdRun");
    Pump(150);
    ClickButton(L"cmdClear");
    EXPECT_EQ(Get<Slider>(L"SpeedSlider").Model().Value(), 33);
    EXPECT_DOUBLE_EQ(m.bodies[1].vx, 6.6);
    EXPECT_FALSE(m.Running());
    Pump(100);
    EXPECT_EQ(sat.Left(), startLeft);
    EXPECT_EQ(sat.Top(), startTop);

    // The frame-rate slider pauses; the next Run applies it.
    ClickButton(L"cmdRun");
    DragSlider(L"FramesSlider", 50);
    EXPECT_EQ(Get<Label>(L"txtFramesPerSecond").Caption(), L"50");
    EXPECT_FALSE(m.Running());
    ClickButton(L"cmdRun");
    EXPECT_EQ(Get<Timer>(L"Timer1").Interval(), 20);
}

// Watches for the collision notice from inside its modal loop (a thread timer
// runs there like the control's own): what the model does while it is open.
struct NoticeWatch {
    static NoticeWatch* active;
    Newton1Model* model = nullptr;
    DWORD thread = 0;
    HWND box = nullptr;
    int boxesSeen = 0;
    int polls = 0;
    bool runningWhileOpen = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::wstring text;
    bool clicked = false;

    static BOOL CALLBACK FindBox(HWND hwnd, LPARAM lp) {
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
            *reinterpret_cast<HWND*>(lp) = hwnd;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Poll(HWND, UINT, UINT_PTR, DWORD) {
        NoticeWatch& w = *active;
        HWND found = nullptr;
        EnumThreadWindows(w.thread, &FindBox, reinterpret_cast<LPARAM>(&found));
        if (!found) {
            w.box = nullptr;
            return;
        }
        if (found != w.box) {
            w.box = found;
            ++w.boxesSeen;
            w.polls = 0;
            w.runningWhileOpen = w.model->Running();
            w.x0 = w.model->bodies[1].x;
            w.y0 = w.model->bodies[1].y;
            for (HWND child = GetWindow(found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
                wchar_t t[128] = {};
                GetWindowTextW(child, t, 128);
                if (GetDlgCtrlID(child) != IDOK && t[0]) w.text = t;
            }
        }
        // Open for about half a second (ten ticks of 50 ms), then OK by the mouse.
        if (++w.polls == 12 && !w.clicked) {
            w.runningWhileOpen = w.runningWhileOpen || w.model->Running();
            w.x1 = w.model->bodies[1].x;
            w.y1 = w.model->bodies[1].y;
            w.clicked = true;
            const POINT ok = CentreOf(GetDlgItem(found, IDOK));
            PointerTo(ok);
            LeftButton(true);
            LeftButton(false);
        }
    }
};
NoticeWatch* NoticeWatch::active = nullptr;

TEST_F(Newton1FormTest, CollisionNoticeOpensOnceWhileTheModelStands) {
    Newton1Model& m = form->Model();
    DragSlider(L"SpeedSlider", 1);
    ASSERT_EQ(Get<Slider>(L"SpeedSlider").Model().Value(), 1);

    NoticeWatch watch;
    watch.model = &m;
    watch.thread = GetCurrentThreadId();
    NoticeWatch::active = &watch;
    const UINT_PTR timer = SetTimer(nullptr, 0, 40, &NoticeWatch::Poll);
    ClickButton(L"cmdRun");
    // The fall takes about a second at 50 ms a tick; then the notice is open half a second.
    for (int i = 0; i < 100 && !(watch.clicked && !watch.box); ++i) Pump(50);
    Pump(500);  // a second notice would show up here
    KillTimer(nullptr, timer);
    NoticeWatch::active = nullptr;

    EXPECT_EQ(watch.boxesSeen, 1);
    EXPECT_TRUE(watch.clicked);
    EXPECT_EQ(watch.text, kCollisionText);
    EXPECT_FALSE(watch.runningWhileOpen);
    EXPECT_EQ(watch.x1, watch.x0) << "a tick stepped the model while the notice was open";
    EXPECT_EQ(watch.y1, watch.y0);
    EXPECT_LT(std::hypot(watch.x0 - 146, watch.y0 - 150), 66.5);
    // After OK: back at the start, paused, the slider as the user left it.
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(m.bodies[1].x, 150);
    EXPECT_EQ(m.bodies[1].y, 80);
    EXPECT_EQ(Get<Slider>(L"SpeedSlider").Model().Value(), 1);
    EXPECT_EQ(ShotOf(L"picCanvas").At(150, 80), kSatelliteGrey);
}

// The two kinds of tick: a step in flight (the satellite's picture moves), and the
// step that ends a flight (picture cleared, satellite put back), the costlier one.
// Each is measured as the model's work with the bodies moved (drawing into the
// back-buffer, windows moved), and as the whole tick under the message loop at the
// shortest interval (20 ms): the timer message, the step and the repaints it causes.
// This thread's CPU time is the measure: the shared machine makes wall times noisy,
// and the system reports thread times in coarse steps, so they are averaged.
TEST_F(Newton1FormTest, WorstTickStaysFarBelowTheTimerInterval) {
    Newton1Model& m = form->Model();
    Timer& timer = Get<Timer>(L"Timer1");
    const std::function<void()> tick = timer.onTick;
    struct Pass {
        const char* name;
        bool endOfFlight, messageLoop;
    } passes[] = {{"in flight, step and move", false, false},
                  {"in flight, whole tick under the message loop", false, true},
                  {"end of flight, step and reset", true, false},
                  {"end of flight, whole tick under the message loop", true, true}};
    double worst = 0;
    for (const Pass& p : passes) {
        m.speedSlider.SetValue(33);
        m.frameRate.slider.SetValue(50);
        int ticks = 0;
        auto prepare = [&] {
            if (p.endOfFlight) {
                m.bodies[1].x = 310;  // about to cross the right edge
                m.bodies[1].vx = 10;
            }
            if (!m.Running()) m.transport.RunClick();
            ++ticks;
        };
        m.transport.RunClick();
        ASSERT_EQ(timer.Interval(), 20);
        Pump(50);
        ticks = 0;
        const double cpuStart = ThreadCpuMicroseconds();
        if (p.messageLoop) {
            timer.onTick = [&] {
                prepare();
                tick();
            };
            Pump(4000);
            timer.onTick = tick;
        } else {
            for (int i = 0; i < 400; ++i) {
                prepare();
                m.Tick();
            }
        }
        const double cpu = (ThreadCpuMicroseconds() - cpuStart) / std::max(ticks, 1);
        worst = std::max(worst, cpu);
        std::printf("Newton1 tick, %s: %.0f us thread CPU (%d ticks)\n", p.name, cpu, ticks);
        RecordProperty(p.name, std::to_string(cpu));
        m.transport.PauseClick();
        Pump(20);
    }
    // Under 5 % of the 50 ms interval Run gives after Show (measured also under 5 % of
    // the 20 ms the frame-rate slider allows at most, but the shared machine is noisy).
    EXPECT_LT(worst, 2500.0);
}

}  // namespace
}  // namespace sim::newton1
