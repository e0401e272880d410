// The Ramp control as a container sees it: created from the registered library
// by program identifier, hosted by our container, driven by mouse messages
// sent to its child windows and checked on the screen.
#include "hosted_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace {

using namespace sim;
using namespace sim::testing_support;
using namespace simtest;

constexpr Rgb kBall{128, 0, 0};
int Px(int twips) { return TwipsPx(twips); }

using Found = ColourSpot;

class RampHosted : public HostedControl {
protected:
    void SetUp() override { Open(L"Ramp"); }

    void Click(HWND button) {
        const LPARAM at = MAKELPARAM(6, 6);
        PostMessageW(button, WM_MOUSEMOVE, 0, at);
        PostMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(button, WM_LBUTTONUP, 0, at);
        Pump(20);
    }
    // The ball's centre on the canvas (canvas pixels).
    Found Ball() { return FindColour(Screen(), RECT{Px(120), Px(1440), Px(120 + 8055), Px(1440 + 3495)}, kBall); }
};

TEST_F(RampHosted, ShowsTheSceneAndRunsPausesAndClearsUnderTheMouse) {
    // Extent of the design surface.
    const SIZE extent = host->ExtentPixels();
    EXPECT_EQ(extent.cx, Px(8310));
    EXPECT_EQ(extent.cy, Px(8040));

    const Shot shot = Capture(form);
    shot.Save(OutputDir() / "ramp_hosted_fresh.bmp");
    // Greek title drawn in dark text inside its label; the canvas white with black planes.
    EXPECT_GT(CountNear(shot, Px(2400) + 3, Px(120) + 3, Px(2400 + 3375) - 3, Px(120 + 375) - 3, kBlack, 120), 150);
    const int cx = Px(120), cy = Px(1440);
    EXPECT_EQ(shot.At(cx + 5, cy + 5), kWhite);
    EXPECT_EQ(shot.At(cx + 250, cy + 200), kBlack);  // the floor, y = 200 from x 150 to 350

    // The ball rests on the left plane about 100 px above the floor (its centre
    // is level with the reference point, which lies 1 px below the start height).
    const Found start = Ball();
    ASSERT_GT(start.count, 120);
    EXPECT_NEAR(200 - start.y, 100 - 1, 2.0);
    EXPECT_NEAR(start.x, 150 - (200 - 59) * std::cos(3.14159265358979 / 4) + 1 + 4 / std::sin(3.14159265358979 / 4) - 2 + 7.5, 1.5);
    Pump(150);
    EXPECT_EQ(Ball().y, start.y) << "nothing moves before Run";

    const HWND run = At(840 + 100, 5400 + 100);
    const HWND pause = At(1320 + 100, 5400 + 100);
    const HWND clear = At(1920 + 100, 5400 + 100);
    ASSERT_TRUE(run && pause && clear && run != pause && pause != clear && run != form);

    Click(run);
    Pump(300);
    const Found moving = Ball();
    EXPECT_GT(moving.y, start.y + 3);
    EXPECT_GT(moving.x, start.x + 3);

    Click(pause);
    const Found paused = Ball();
    Pump(200);
    const Found still = Ball();
    EXPECT_EQ(still.x, paused.x);
    EXPECT_EQ(still.y, paused.y);

    Click(clear);
    const Found cleared = Ball();
    EXPECT_NEAR(cleared.x, start.x, 1.5);
    EXPECT_NEAR(cleared.y, start.y, 1.5);
    Pump(150);
    EXPECT_EQ(Ball().y, cleared.y) << "Clear leaves the control paused";

    // Run to the apex: the ball climbs the right plane to about its start height.
    Click(run);
    double highestOnRight = 1e9;
    Found last{};
    for (int i = 0; i < 300; ++i) {  // up to about 15 s on a slow machine
        Pump(20);
        const Found f = Ball();
        if (f.x > 350) highestOnRight = std::min(highestOnRight, f.y);
        if (f.x > 350 && f.x == last.x && f.y == last.y) break;
        last = f;
    }
    EXPECT_NEAR(highestOnRight, start.y, 6.0);
    const Found stopped = Ball();
    Pump(150);
    EXPECT_EQ(Ball().x, stopped.x) << "the run stops at the apex";
}

TEST_F(RampHosted, HidingAndShowingAgainStartsOver) {
    const Found start = Ball();
    Click(At(840 + 100, 5400 + 100));
    Pump(300);
    ASSERT_GT(Ball().y, start.y + 3);
    EXPECT_EQ(host->DoVerb(OLEIVERB_HIDE), S_OK);
    Pump(50);
    EXPECT_EQ(host->DoVerb(OLEIVERB_SHOW), S_OK);
    Pump(50);
    // Show put the ball back; Running is untouched, so it is already rolling again.
    form = FindWindowExW(host->ControlWindow(), nullptr, L"SimulationFormControl", L"Ramp");
    ASSERT_NE(form, nullptr);
    const Found again = Ball();
    EXPECT_LT(again.y, start.y + 40);
    const Shot shot = Capture(form);
    shot.Save(OutputDir() / "ramp_hosted_reshown.bmp");
}

}  // namespace
