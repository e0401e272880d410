// The Telescope form under Wine: sliders and focal-point boxes under real mouse
// input, the pointer's shape over the objects, and what a redraw costs. The
// fresh picture, the drags and reactivation are checked in a container
// (telescope_hosted_test).
#include "form_test_support.h"
#include "telescope_form.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sim::telescope {
namespace {

using namespace sim::win;
using namespace sim::testing_support;
using namespace simtest;

constexpr Rgb kYellow{255, 255, 0};

class TelescopeFormTest : public FormTest<TelescopeForm> {
protected:
    TelescopeFormTest() : FormTest(L"Telescope", POINT{100, 20}) {}

    ChildShot Canvas() { return ShotOf(L"picCanvas"); }
    // Pixels of a colour in the 9 x 9 square around a canvas point.
    static int Near(const ChildShot& c, double x, double y, Rgb colour) {
        const int cx = c.origin.x + static_cast<int>(x), cy = c.origin.y + static_cast<int>(y);
        return CountNear(c.shot, cx - 4, cy - 4, cx + 4, cy + 4, colour, 0);
    }
    // Whether the dot of a focal point shows at a canvas point, once what was drawn
    // has reached the screen (a busy machine paints late).
    bool DotShows(double x, double y) { return Near(Canvas(), x, y, kYellow) > 10; }
    bool DotGone(double x, double y) { return Near(Canvas(), x, y, kYellow) == 0; }
    bool Pushed(const wchar_t* box) { return SendMessageW(Hwnd(box), BM_GETCHECK, 0, 0) == BST_CHECKED; }
};

TEST_F(TelescopeFormTest, SlidersAndFocalBoxesUnderTheMouse) {
    TelescopeModel& m = form->Model();
    EXPECT_TRUE(Pushed(L"Len1_FPCheck"));
    EXPECT_TRUE(Pushed(L"Len2_FPCheck"));
    EXPECT_TRUE(Eventually([&] { return DotShows(140, 200); })) << "the objective's outer focal point";

    // n of the objective to 1.2: f = 300, its outer focal point moves to x = 500.
    DragSlider(L"Len1_nSlider", 6);
    EXPECT_EQ(Get<Label>(L"Len1_nLabel").Caption(), std::wstring(L"1") + UserDecimalSeparator() + L"2");
    EXPECT_NEAR(m.lenses[0].f, 300, 1e-9);
    EXPECT_TRUE(Eventually([&] { return DotShows(500, 200); }));
    EXPECT_TRUE(DotGone(140, 200));

    // The eyepiece's box, clicked: only its dots go.
    MouseClick(CentreOf(Hwnd(L"Len2_FPCheck")), 80);
    EXPECT_FALSE(Pushed(L"Len2_FPCheck"));
    EXPECT_EQ(m.lenses[1].showFocal, 0);
    EXPECT_TRUE(Eventually([&] { return DotGone(340, 200) && DotGone(260, 200); }));
    EXPECT_TRUE(DotShows(500, 200));
    MouseClick(CentreOf(Hwnd(L"Len2_FPCheck")), 80);
    EXPECT_TRUE(Pushed(L"Len2_FPCheck"));
    EXPECT_TRUE(Eventually([&] { return DotShows(340, 200); }));

    // The lamp tilted to 45: its front face turns, its echo follows.
    DragSlider(L"Lamp_RSlider", 45);
    EXPECT_EQ(Get<Label>(L"Lamp_RLabel").Caption(), L"45");
    EXPECT_EQ(m.lamp.angle, 45);
    EXPECT_TRUE(Eventually([&] { return Canvas().At(100, 190) == kBlack; })) << "the upright face is gone";
    EXPECT_GT(Near(Canvas(), 100 - 7, 175 - 7, kRed), 3) << "the tilted face";

    // The radius of the eyepiece: R = 180 gives f = 90.
    DragSlider(L"Len2_RSlider", 180);
    EXPECT_EQ(Get<Label>(L"Len2_RLabel").Caption(), L"180");
    EXPECT_TRUE(Eventually([&] { return DotShows(390, 200); }));
}

// Over an object the pointer is the sizing arrow, and a press gives the object the
// keyboard's focus, so the arrows go on where the mouse left off; the empty canvas
// shows the plain arrow and a press there leaves the focus where it was.
TEST_F(TelescopeFormTest, SizingArrowAndFocusOfTheObjects) {
    const HCURSOR sizing = LoadCursorW(nullptr, IDC_SIZEALL), arrow = LoadCursorW(nullptr, IDC_ARROW);
    HWND canvas = Hwnd(L"picCanvas");
    const auto focusedItem = [&] {
        const FocusStop* stop = form->FocusedItem();
        return stop ? stop->item : -2;
    };
    const struct {
        POINT at;
        HCURSOR cursor;
        int focusAfterPress;
    } places[] = {
        {{90, 175}, sizing, kLampObject},    // the lamp
        {{250, 100}, arrow, kLampObject},    // empty canvas
        {{205, 230}, sizing, kLens0Object},  // the objective
        {{300, 170}, sizing, kLens1Object},  // the eyepiece
        {{450, 300}, arrow, kLens1Object},
        {{385, 220}, sizing, kEyeObject},    // the eye
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.at.x);
        MouseTo(ScreenPoint(canvas, p.at.x, p.at.y));
        Pump(30);
        EXPECT_EQ(GetCursor(), p.cursor);
        MouseClick(ScreenPoint(canvas, p.at.x, p.at.y));
        Pump(30);
        EXPECT_EQ(focusedItem(), p.focusAfterPress);
    }
    PointerAway();
}

// No timer: the busiest moments are a drag step and a slider change, each a
// whole redraw of the scene, measured with the painting it causes.
TEST_F(TelescopeFormTest, RedrawCost) {
    TelescopeModel& m = form->Model();
    HWND window = form->Window();
    constexpr int kRounds = 200;
    const char* names[] = {"drag step, lens moved and painted", "slider change, redrawn and painted"};
    double cost[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0) m.MouseDown(1, 300, 200);
        const double t0 = ThreadCpuMicroseconds();
        for (int i = 0; i < kRounds; ++i) {
            if (pass == 0) m.MouseMove(1, 300 + (i + 1) % 2 * 40, 200);
            else m.rSliders[0].SetValue(i % 2 ? 15 : 180);
            RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
        cost[pass] = (ThreadCpuMicroseconds() - t0) / kRounds;
        if (pass == 0) m.MouseUp();
        std::printf("Telescope %s: %.0f us thread CPU\n", names[pass], cost[pass]);
        RecordProperty(names[pass], std::to_string(cost[pass]));
    }
    EXPECT_EQ(m.lenses[1].x, 300) << "the drag ended where it began";
    // Well inside a 60 Hz frame, so a drag follows the hand.
    EXPECT_LT(cost[0], 8000.0);
    EXPECT_LT(cost[1], 8000.0);
}

}  // namespace
}  // namespace sim::telescope
