// The Magnets form under Wine: real windows and GDI drawing, the magnets dragged
// and reversed and the needle size set with the real mouse, the picture after a
// drag pixel for pixel the one a whole redraw paints, and the cost of a drag step.
#include "form_test_support.h"
#include "magnets_form.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sim::magnets {
namespace {

using namespace sim::win;
using namespace sim::testing_support;
using namespace simtest;

class MagnetsFormTest : public FormTest<MagnetsForm> {
protected:
    MagnetsFormTest() : FormTest(L"Magnets", POINT{100, 20}) {}

    MagnetsModel& Model() { return form->Model(); }
    ChildShot Canvas() { return ShotOf(L"picCanvas"); }
    POINT OnCanvas(int x, int y) { return ScreenPoint(Hwnd(L"picCanvas"), x, y); }

    void RightClick(POINT down, POINT up) {
        MouseTo(down);
        RightButton(true);
        Pump(30);
        MouseTo(up);
        RightButton(false);
        Pump(80);
    }

    // The screen shows the picture a fresh DrawAll paints, every canvas pixel of it.
    void ExpectAsWholeRedraw() {
        const ChildShot now = Canvas();
        Model().DrawAll();
        const ChildShot whole = Canvas();
        int differ = 0;
        POINT first{-1, -1};
        for (int y = 0; y < 281; ++y)
            for (int x = 0; x < 369; ++x)
                if (!(now.At(x, y) == whole.At(x, y)) && differ++ == 0) first = POINT{x, y};
        EXPECT_EQ(differ, 0) << "first at " << first.x << "," << first.y;
    }

    // A needle of the current picture lying along an axis, strongly coloured and off the magnets.
    Needle StrongAxialNeedle() {
        MagnetsModel& m = Model();
        for (int nx = 0; nx < m.Columns(); ++nx)
            for (int ny = 0; ny < m.Rows(); ++ny) {
                const Needle n = m.NeedleAt(nx, ny).value();
                bool covered = false;
                for (int i = 1; i <= 2; ++i)
                    covered = covered || (m.Inside(i, n.v - n.t - 1, n.o - n.t - 1) || m.Inside(i, n.v + n.t + 1, n.o + n.t + 1) ||
                                          m.Inside(i, n.v - n.t - 1, n.o + n.t + 1) || m.Inside(i, n.v + n.t + 1, n.o - n.t - 1));
                if (!n.blank && !covered && (n.dx == 0 || n.dy == 0) && n.tail.g < 150) return n;
            }
        ADD_FAILURE() << "no strong needle along an axis";
        return Needle{};
    }
    // Both halves of a needle along an axis where the model puts them, up to a pixel
    // short of its ends (an end may lie on the edge a later cell's square shares).
    void ExpectNeedle(const ChildShot& c, const Needle& n) {
        SCOPED_TRACE(testing::Message() << "needle at " << n.v << "," << n.o);
        const int ux = n.dx / n.t, uy = n.dy / n.t;  // unit step towards the head
        for (int d : {1, n.t / 2, n.t - 1}) {
            EXPECT_EQ(c.At(n.v - d * ux, n.o - d * uy), n.tail) << d;
            EXPECT_EQ(c.At(n.v + d * ux, n.o + d * uy), n.head) << d;
        }
    }
    void ExpectMagnet(const ChildShot& c, const Magnet& g) {
        SCOPED_TRACE(testing::Message() << "magnet at " << g.MX << "," << g.MY);
        // Below the letters: the left and right halves, the black line between them.
        EXPECT_EQ(c.At(g.MX + 5, g.MY + 55), g.polarity ? kRed : kBlue);
        EXPECT_EQ(c.At(g.MX + 115, g.MY + 55), g.polarity ? kBlue : kRed);
        EXPECT_EQ(c.At(g.MX + 60, g.MY + 55), kBlack);
        // A letter in each half.
        EXPECT_GT(CountNear(c.shot, c.origin.x + g.NX - 5, c.origin.y + g.NY - 8, c.origin.x + g.NX + 10,
                            c.origin.y + g.NY + 12, kBlack, 60),
                  5);
    }
};

TEST_F(MagnetsFormTest, FreshPictureWhereTheModelPutsIt) {
    EXPECT_EQ(Get<Slider>(L"SizeSlider").Model().Value(), 25);
    EXPECT_EQ(Get<Label>(L"SizeLabel").Caption(), L"25");
    const ChildShot c = Canvas();
    c.shot.Save(OutputDir() / "magnets_fresh.bmp");
    ExpectMagnet(c, Model().magnet(1));
    ExpectMagnet(c, Model().magnet(2));
    ExpectNeedle(c, StrongAxialNeedle());
    // The lines between the cells' squares, and the far corner, are white.
    EXPECT_EQ(c.At(25, 100), kWhite);
    EXPECT_EQ(c.At(365, 277), kWhite);
}

TEST_F(MagnetsFormTest, DragsAndRightClicksUnderTheMouse) {
    MagnetsModel& m = Model();
    // Magnet 1 gripped at (160, 180) and put down 40 right, 20 lower.
    MouseDrag(OnCanvas(160, 180), OnCanvas(200, 200), 80);
    EXPECT_EQ(m.magnet(1).MX, 140);
    EXPECT_EQ(m.magnet(1).MY, 170);
    ChildShot c = Canvas();
    ExpectMagnet(c, m.magnet(1));
    EXPECT_NE(c.At(105, 155), kRed) << "nothing left where it stood";
    ExpectAsWholeRedraw();

    // Pulled far over the left edge: it stops short of it, never at x 0.
    MouseDrag(OnCanvas(200, 200), OnCanvas(5, 200), 80);
    EXPECT_GE(m.magnet(1).MX, 1);
    EXPECT_LT(m.magnet(1).MX, 140);
    EXPECT_EQ(m.magnet(1).MY, 170);
    ExpectAsWholeRedraw();

    // Magnet 2 in several steps around the canvas, back over magnet 1.
    const POINT path[] = {{250, 80}, {300, 60}, {330, 150}, {200, 230}, {150, 190}};
    MouseTo(OnCanvas(path[0].x, path[0].y));
    LeftButton(true);
    for (const POINT& p : path) MouseTo(OnCanvas(p.x, p.y));
    LeftButton(false);
    Pump(80);
    EXPECT_NE(m.magnet(2).MX, 200);
    ExpectAsWholeRedraw();

    // Right press on magnet 2 released on bare canvas: nothing; pressed and released on it: reversed.
    const Magnet& g2 = m.magnet(2);
    const POINT on2 = OnCanvas(g2.MX + 100, g2.MY + 10);
    RightClick(on2, OnCanvas(360, 10));
    EXPECT_TRUE(g2.polarity);
    RightClick(on2, on2);
    EXPECT_FALSE(g2.polarity);
    c = Canvas();
    ExpectMagnet(c, g2);
    ExpectMagnet(c, m.magnet(1));
}

TEST_F(MagnetsFormTest, SizeSliderUnderTheMouse) {
    DragSlider(L"SizeSlider", 30, 80);
    EXPECT_EQ(Model().s, 30);
    EXPECT_EQ(Get<Label>(L"SizeLabel").Caption(), L"30");
    ChildShot c = Canvas();
    const Needle n = StrongAxialNeedle();
    EXPECT_EQ(n.t, 14);
    ExpectNeedle(c, n);
    DragSlider(L"SizeSlider", 15, 80);
    EXPECT_EQ(Model().s, 15);
    c = Canvas();
    ExpectNeedle(c, StrongAxialNeedle());
    c.shot.Save(OutputDir() / "magnets_size15.bmp");
}

// A drag step as the window system delivers it: the move, the whole redraw and
// its painting on the screen, in this thread's processor time.
TEST_F(MagnetsFormTest, DragStepCost) {
    HWND canvas = Hwnd(L"picCanvas");
    MagnetsModel& m = Model();
    auto settle = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
    };
    for (int size : {25, 15}) {
        m.sizeSlider.SetValue(size);
        m.DrawAll();
        Pump(30);
        constexpr int kMoves = 300;
        SendMessageW(canvas, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(160, 180));
        const double t0 = ThreadCpuMicroseconds();
        for (int i = 0; i < kMoves; ++i) {
            // A hand's pace: a few pixels a step, to and fro.
            const int x = 160 + (i % 40 < 20 ? i % 20 : 20 - i % 20) * 3, y = 180 + (i % 7) - 3;
            SendMessageW(canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y));
            settle();
        }
        const double step = (ThreadCpuMicroseconds() - t0) / 1000 / kMoves;
        SendMessageW(canvas, WM_LBUTTONUP, 0, MAKELPARAM(160, 180));
        std::printf("Magnets drag step, size %d (%d x %d cells): %.3f ms processor time\n", size, m.Columns(),
                    m.Rows(), step);
        RecordProperty("drag step ms, size " + std::to_string(size), std::to_string(step));
        EXPECT_LT(step, 5.0) << "size " << size;
        ExpectAsWholeRedraw();
    }
}

}  // namespace
}  // namespace sim::magnets
