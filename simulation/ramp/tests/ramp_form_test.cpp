// The Ramp form under Wine: real windows, real GDI drawing, mouse and keyboard
// messages sent to the child windows, and a screenshot checked by its pixels.
#include "control_form.h"
#include "form_test_support.h"
#include "ramp_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace sim::ramp {
namespace {

using namespace sim::win;
using namespace sim::testing_support;

POINT OffsetIn(HWND child, HWND ancestor) {
    POINT p{0, 0};
    MapWindowPoints(child, ancestor, &p, 1);
    return p;
}

class RampFormTest : public simtest::FormTest<RampForm> {
protected:
    RampFormTest() : FormTest(L"Ramp", POINT{100, 100}) {}

    // A click as the mouse makes it: move, press, release.
    void Click(const wchar_t* name, int x = 6, int y = 6) {
        HWND h = Hwnd(name);
        const LPARAM at = MAKELPARAM(x, y);
        PostMessageW(h, WM_MOUSEMOVE, 0, at);
        PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(h, WM_LBUTTONUP, 0, at);
        Pump(10);
    }
    void Send(const wchar_t* name, UINT msg, WPARAM wp = 0, int x = 6, int y = 6) {
        PostMessageW(Hwnd(name), msg, wp, MAKELPARAM(x, y));
        Pump(10);
    }
};

TEST_F(RampFormTest, FreshControlShowsPlanesAndBallWhereTheModelSays) {
    RampModel& m = form->Model();
    EXPECT_EQ(Get<Label>(L"BallPosition").Caption(), L"100");
    EXPECT_EQ(Get<Label>(L"RightAngle").Caption(), L"45\u00B0");
    EXPECT_EQ(Get<Label>(L"RightAngleLabel").Caption(), L"45\u00B0");
    EXPECT_FALSE(Get<Slider>(L"LeftAngleSlider").Visible());

    // The shape sits where PlaceBall put it.
    Shape& ball = Get<Shape>(L"Ball");
    EXPECT_EQ(ball.Width(), 15);
    EXPECT_EQ(ball.Left(), std::lround(m.s.ballX - 7.5 + m.s.ballOffsetX));
    EXPECT_EQ(ball.Top(), std::lround(m.s.ballY - 7.5));

    const Shot shot = Capture(host);
    shot.Save(OutputDir() / "ramp_fresh.bmp");
    const POINT c = OffsetIn(Hwnd(L"picCanvas"), host);
    auto at = [&](double x, double y) { return shot.At(c.x + static_cast<int>(std::lround(x)), c.y + static_cast<int>(std::lround(y))); };

    ASSERT_NE(at(5, 5), kBlack) << "screen capture came out black";
    EXPECT_EQ(at(5, 5), kWhite);
    // Solid black planes, 4 px wide: midpoints of the left plane, floor and right plane.
    const double* px = m.s.pointX;
    const double* py = m.s.pointY;
    EXPECT_EQ(at((px[0] + px[1]) / 2, (py[0] + py[1]) / 2), kBlack);
    EXPECT_EQ(at((px[1] + px[2]) / 2, py[1]), kBlack);
    EXPECT_EQ(at((px[1] + px[2]) / 2, py[1] + 1), kBlack);
    EXPECT_EQ(at((px[2] + px[3]) / 2, (py[2] + py[3]) / 2), kBlack);
    // The dotted blue start-height guide across the scene: dotted, so about half its pixels.
    const int guideY = static_cast<int>(std::lround(py[0] + m.s.startDistance * std::sin(m.s.angleRad[0])));
    const int blue = CountNear(shot, c.x + 200, c.y + guideY - 1, c.x + 400, c.y + guideY + 1, kBlue);
    EXPECT_GT(blue, 60);
    EXPECT_LT(blue, 180);
    // Red dotted arc at the right foot, inside the 20 px radius quarter.
    EXPECT_GT(CountNear(shot, c.x + 350, c.y + 178, c.x + 372, c.y + 199, kRed), 5);
    // The ball: its centre pixel in the ball colour.
    const POINT b{c.x + ball.Left(), c.y + ball.Top()};
    EXPECT_EQ(shot.At(b.x + 7, b.y + 7), (Rgb{128, 0, 0}));
    EXPECT_GT(CountNear(shot, b.x, b.y, b.x + 14, b.y + 14, Rgb{128, 0, 0}, 10), 120);

    // The Greek title renders with a face that has the glyphs, in dark text.
    const std::wstring title = Get<Label>(L"Label9").Caption();
    EXPECT_EQ(title, L"ΚΕΚΛΙΜΕΝΑ ΕΠΙΠΕΔΑ");
    EXPECT_TRUE(FontHasGlyphs(TitleFont(), title.c_str())) << "face " << testing::PrintToString(FontFaceOf(TitleFont()));
    std::printf("title font face: %ls, default font face: %ls\n", FontFaceOf(TitleFont()).c_str(),
                FontFaceOf(DefaultFont()).c_str());
    const POINT t = OffsetIn(Hwnd(L"Label9"), host);
    EXPECT_GT(CountNear(shot, t.x + 3, t.y + 3, t.x + 220, t.y + 21, kBlack, 120), 150);
}

TEST_F(RampFormTest, RunPauseAndClearClicksMoveStopAndResetTheBall) {
    RampModel& m = form->Model();
    Shape& ball = Get<Shape>(L"Ball");
    const int startLeft = ball.Left(), startTop = ball.Top();

    Pump(100);
    EXPECT_EQ(ball.Top(), startTop) << "nothing moves before Run";

    Click(L"cmdRun");
    EXPECT_TRUE(m.Running());
    Pump(300);
    EXPECT_GT(ball.Top(), startTop);
    EXPECT_GT(ball.Left(), startLeft);

    Click(L"cmdPause");
    EXPECT_FALSE(m.Running());
    const double ticks = m.s.ticks;
    const int left = ball.Left();
    Pump(150);
    EXPECT_EQ(m.s.ticks, ticks);
    EXPECT_EQ(ball.Left(), left);

    Click(L"cmdRun");  // resumes from where it stopped
    Pump(60);
    EXPECT_GE(ball.Left(), left);
    EXPECT_GT(m.s.ticks + (m.s.phase > 1 ? 1000 : 0), ticks);

    Click(L"cmdClear");
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(m.s.phase, 1);
    Pump(60);
    // Back at the start. The sliders already read 100 and 45, so no Change
    // handler recomputes the start distance: the reset's 58 stays, one pixel
    // further up the plane than the 59 that the first Show's slider change gave.
    EXPECT_EQ(m.s.startDistance, 58);
    EXPECT_EQ(ball.Left(), std::lround(m.s.ballX - 7.5 + m.s.ballOffsetX));
    EXPECT_EQ(ball.Top(), std::lround(m.s.ballY - 7.5));
    EXPECT_NEAR(ball.Left(), startLeft, 1);
    EXPECT_NEAR(ball.Top(), startTop, 1);
}

TEST_F(RampFormTest, PointerShowsHoverAndPressedPictures) {
    auto picture = [&](const wchar_t* name) { return Get<Image>(name).Picture().get(); };
    struct Step {
        const char* what;
        const wchar_t* target;
        UINT msg;
        const wchar_t *run, *pause, *clear;  // expected picture stores
    };
    const Step steps[] = {
        {"hover pause", L"cmdPause", WM_MOUSEMOVE, L"cmdRun_Temp", L"cmdPause_over", L"cmdClear_Temp"},
        {"press pause", L"cmdPause", WM_LBUTTONDOWN, L"cmdRun_Temp", L"cmdPause_pressed", L"cmdClear_Temp"},
        {"release keeps pressed", L"cmdPause", WM_LBUTTONUP, L"cmdRun_Temp", L"cmdPause_pressed", L"cmdClear_Temp"},
        {"hover run", L"cmdRun", WM_MOUSEMOVE, L"cmdRun_over", L"cmdPause_Temp", L"cmdClear_Temp"},
        {"press run", L"cmdRun", WM_LBUTTONDOWN, L"cmdRun_Temp", L"cmdPause_Temp", L"cmdClear_Temp"},
        {"release run", L"cmdRun", WM_LBUTTONUP, L"cmdRun_Temp", L"cmdPause_Temp", L"cmdClear_Temp"},
        {"hover clear", L"cmdClear", WM_MOUSEMOVE, L"cmdRun_Temp", L"cmdPause_Temp", L"cmdClear_over"},
        {"press clear", L"cmdClear", WM_LBUTTONDOWN, L"cmdRun_Temp", L"cmdPause_Temp", L"cmdClear_pressed"},
        {"margin", L"Buttons_MouseOut", WM_MOUSEMOVE, L"cmdRun_Temp", L"cmdPause_Temp", L"cmdClear_Temp"},
    };
    for (const Step& s : steps) {
        Send(s.target, s.msg, s.msg == WM_LBUTTONDOWN ? MK_LBUTTON : 0);
        EXPECT_EQ(picture(L"cmdRun"), picture(s.run)) << s.what;
        EXPECT_EQ(picture(L"cmdPause"), picture(s.pause)) << s.what;
        EXPECT_EQ(picture(L"cmdClear"), picture(s.clear)) << s.what;
    }
    Send(L"cmdClear", WM_LBUTTONUP);
    // The hover picture reaches the screen.
    Send(L"cmdPause", WM_MOUSEMOVE);
    Pump(50);
    const Shot shot = Capture(host);
    const POINT p = OffsetIn(Hwnd(L"cmdPause"), host);
    EXPECT_EQ(shot.At(p.x + 5, p.y + 5), (Rgb{236, 240, 255}));
    const POINT r = OffsetIn(Hwnd(L"cmdRun"), host);
    EXPECT_EQ(shot.At(r.x + 5, r.y + 5), (Rgb{212, 208, 200}));
    shot.Save(OutputDir() / "ramp_pause_hover.bmp");
}

TEST_F(RampFormTest, SliderMovesWhileRunningPauseAndReset) {
    RampModel& m = form->Model();
    Slider& height = Get<Slider>(L"BallPositionSlider");
    Slider& slope = Get<Slider>(L"RightAngleSlider");

    Click(L"cmdRun");
    Pump(200);
    ASSERT_TRUE(m.Running());
    ASSERT_GT(m.s.ticks, 0);
    // Mouse on the track left of the thumb: one large step down.
    const int x = height.ThumbCentre(height.Model().Value()) - 30;
    Send(L"BallPositionSlider", WM_LBUTTONDOWN, MK_LBUTTON, x, 8);
    Send(L"BallPositionSlider", WM_LBUTTONUP, 0, x, 8);
    EXPECT_EQ(height.Model().Value(), 90);
    EXPECT_EQ(Get<Label>(L"BallPosition").Caption(), L"90");
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(m.s.phase, 1);
    EXPECT_EQ(m.s.ticks, 0);

    // Keyboard on the slope slider: one small step (5 degrees).
    Click(L"cmdRun");
    Pump(100);
    ASSERT_TRUE(m.Running());
    PostMessageW(slope.Hwnd(), WM_KEYDOWN, VK_LEFT, 0);
    Pump(20);
    EXPECT_EQ(slope.Model().Value(), 40);
    EXPECT_EQ(Get<Label>(L"RightAngle").Caption(), L"40\u00B0");
    EXPECT_FALSE(m.Running());
    EXPECT_EQ(m.s.phase, 1);
    EXPECT_EQ(m.s.angleDeg[1], 40);

    // Dragging the thumb to the right end.
    const int thumb = slope.ThumbCentre(40);
    Send(L"RightAngleSlider", WM_LBUTTONDOWN, MK_LBUTTON, thumb, 8);
    Send(L"RightAngleSlider", WM_MOUSEMOVE, MK_LBUTTON, slope.Width() + 20, 8);
    Send(L"RightAngleSlider", WM_LBUTTONUP, 0, slope.Width() + 20, 8);
    EXPECT_EQ(slope.Model().Value(), 60);
}

TEST_F(RampFormTest, TickCostWithTheGdiCanvas) {
    RampModel& m = form->Model();
    HWND canvas = Hwnd(L"picCanvas");
    using clock = std::chrono::steady_clock;
    constexpr int kTicks = 400;
    // A timer tick is the step plus the repaint of the two small areas the ball
    // left and entered; a slider change redraws the whole scene.
    const char* names[] = {"tick: step and ball move, painted", "slider change: step, full redraw, painted"};
    double wall[2] = {}, cpu[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        m.Show();
        m.transport.RunClick();
        UpdateWindow(canvas);
        const auto start = clock::now();
        const double cpuStart = simtest::ThreadCpuMicroseconds();
        for (int i = 0; i < kTicks; ++i) {
            if (!m.Running()) {
                m.Show();
                m.transport.RunClick();
            }
            m.Tick();
            if (pass == 1) m.RedrawRamp();
            UpdateWindow(canvas);
        }
        cpu[pass] = (simtest::ThreadCpuMicroseconds() - cpuStart) / kTicks;
        wall[pass] = std::chrono::duration<double, std::micro>(clock::now() - start).count() / kTicks;
        std::printf("Ramp %s: %.0f us wall, %.0f us thread CPU\n", names[pass], wall[pass], cpu[pass]);
        RecordProperty("wall_us_pass" + std::to_string(pass), std::to_string(wall[pass]));
        RecordProperty("cpu_us_pass" + std::to_string(pass), std::to_string(cpu[pass]));
        Pump(20);
    }
    // Far below the 15 ms interval, measured as this thread's own work (the
    // shared test machine makes wall times noisy).
    EXPECT_LT(cpu[0], 1500.0);
    EXPECT_LT(cpu[1], 5000.0);
}

BOOL CALLBACK CountWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK CountWindowAndChildren(HWND h, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    EnumChildWindows(h, &CountWindow, count);
    return TRUE;
}

TEST_F(RampFormTest, CreatedAgainAfterTheContainerDestroyedItsWindow) {
    RECT rc{};
    GetClientRect(host, &rc);
    auto site = [&] {
        return CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, rc.right, rc.bottom,
                               host, nullptr, nullptr, nullptr);
    };
    // This thread's windows, pop-ups (tool tips) included.
    auto threadWindows = [] {
        int count = 0;
        EnumThreadWindows(GetCurrentThreadId(), &CountWindowAndChildren, reinterpret_cast<LPARAM>(&count));
        return count;
    };
    auto again = CreateControlForm(L"Ramp");
    auto* ramp = dynamic_cast<RampForm*>(again.get());
    ASSERT_NE(ramp, nullptr);
    HWND first = site();
    const int windowsBefore = threadWindows();
    ASSERT_NE(again->Create(first, rc), nullptr);
    again->Show();
    ramp->Model().transport.RunClick();
    Pump(100);
    DestroyWindow(first);  // deactivation: the form's window goes with its parent
    EXPECT_EQ(again->Window(), nullptr);
    EXPECT_EQ(threadWindows(), windowsBefore - 1);  // nothing of the form is left but for the site
    Pump(50);  // ticks after the windows are gone must not touch them

    HWND second = site();
    HWND w = again->Create(second, rc);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(again->Window(), w);
    again->Show();
    Pump(100);
    // The new children work: sliders, buttons and the ball.
    Form& f = ramp->GetForm();
    f.Get<Slider>(L"BallPositionSlider").Model().SetValue(40);
    EXPECT_EQ(f.Get<Label>(L"BallPosition").Caption(), L"40");
    EXPECT_EQ(ramp->Model().s.startDistance, 143);
    const int top = f.Get<Shape>(L"Ball").Top();
    PostMessageW(f.Find(L"cmdRun")->Hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageW(f.Find(L"cmdRun")->Hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump(200);
    EXPECT_TRUE(ramp->Model().Running());
    EXPECT_GT(f.Get<Shape>(L"Ball").Top(), top);
    again->Terminate();
    again.reset();
    DestroyWindow(second);
}

TEST(ControlForms, EveryClassHasItsTitleAndDesignSize) {
    const struct {
        const wchar_t* cls;
        const wchar_t* titleName;
        const wchar_t* title;
        LONG cx, cy;
    } cases[] = {
        {L"Ramp", L"Label9", L"ΚΕΚΛΙΜΕΝΑ ΕΠΙΠΕΔΑ", 8310, 8040},
        {L"Planetarium", L"Label2", L"Κίνηση των πλανητών", 10350, 7320},
        {L"CombinationalPlanetarium", L"Label2", L"Γεωκεντρικό μοντέλο", 7680, 6345},
        {L"Newton1", L"Label2", L"Δορυφοροποίηση", 7950, 6705},
        {L"Pressure", L"Label45", L"Ατμοσφαιρική πίεση", 7095, 8310},
        {L"Telescope", L"Label2", L"Τηλεσκόπιο", 7920, 9225},
        {L"Magnets", L"Label45", L"Μαγνητικό πεδίο μαγνήτη", 5805, 6630},
        {L"LongitudinalOscillation", L"Label2", L"Διαμήκη Κύματα", 8625, 6840},
        {L"TransversalOscillation", L"Label2", L"Εγκάρσια Κύματα", 8640, 6960},
    };
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 700, 700, nullptr, nullptr, nullptr, nullptr);
    for (const auto& c : cases) {
        auto f = CreateControlForm(c.cls);
        ASSERT_NE(f, nullptr) << testing::PrintToString(std::wstring(c.cls));
        EXPECT_EQ(f->DesignSizeTwips().cx, c.cx);
        EXPECT_EQ(f->DesignSizeTwips().cy, c.cy);
        RECT rc{0, 0, TwipsToPixels(c.cx), TwipsToPixels(c.cy)};
        HWND w = f->Create(parent, rc);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(f->Window(), w);
        auto* simForm = dynamic_cast<SimForm*>(f.get());
        ASSERT_NE(simForm, nullptr);
        EXPECT_EQ(simForm->GetForm().Get<Label>(c.titleName).Caption(), c.title);
        f->Show();
        f->Terminate();
    }
    EXPECT_EQ(CreateControlForm(L"NoSuchControl"), nullptr);
    EXPECT_EQ(CreateControlForm(nullptr), nullptr);
    DestroyWindow(parent);
}

}  // namespace
}  // namespace sim::ramp
