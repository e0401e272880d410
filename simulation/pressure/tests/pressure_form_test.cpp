// The Pressure form under Wine: real windows and GDI drawing, option buttons and
// slider under real mouse input, and screen pixels where the model puts the
// liquid, the column, the scale and the read-out.
#include "form_test_support.h"
#include "pressure_form.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace sim::pressure {
namespace {

using namespace sim::win;
using namespace sim::testing_support;
using namespace simtest;

constexpr Rgb kWaterBlue{100, 100, 255};
constexpr Rgb kSliderGrey{150, 150, 150};
constexpr Rgb kMercuryGrey{200, 200, 200};
constexpr Rgb kGreen{0, 255, 0};

class PressureFormTest : public FormTest<PressureForm> {
protected:
    PressureFormTest() : FormTest(L"Pressure", POINT{100, 20}) {}

    void DragSlider(int value) { FormTest::DragSlider(L"Slider1", value, 80); }
    ChildShot Canvas() { return ShotOf(L"picCanvas"); }

    // Checks the column: liquid from just below its top down into the vessel, the
    // tube empty above it.
    void ExpectColumn(const ChildShot& c, int column, Rgb colour) {
        const int top = 175 - column;
        EXPECT_EQ(c.At(180, top + 1), colour) << "column just below its top " << top;
        EXPECT_EQ(c.At(180, 215), colour) << "column inside the vessel's liquid";
        if (top - 3 > 36) {
            EXPECT_NE(c.At(180, top - 3), colour) << "the tube above the column is empty";
        }
    }
};

TEST_F(PressureFormTest, FreshControlShowsWaterWhereTheModelPutsIt) {
    EXPECT_TRUE(Get<OptionButton>(L"Option1").Value());
    EXPECT_FALSE(Get<OptionButton>(L"Option2").Value());
    EXPECT_EQ(Get<Slider>(L"Slider1").Model().Value(), 2);
    const ChildShot c = Canvas();
    c.shot.Save(OutputDir() / "pressure_fresh.bmp");
    const Rgb back = c.At(20, 20);
    EXPECT_EQ(back, SystemColour(9)) << "the canvas's back colour";
    // The vessel's liquid up to y = 200, the black bottom at 250 and walls at 100 and 250.
    EXPECT_EQ(c.At(130, 225), kWaterBlue);
    EXPECT_EQ(c.At(130, 198), back);
    EXPECT_EQ(c.At(130, 250), kBlack);
    EXPECT_EQ(c.At(100, 220), kBlack);
    EXPECT_EQ(c.At(250, 220), kBlack);
    // The column with its top at y = 40 (135 px), the blue tube walls, its closed top at 25.
    ExpectColumn(c, 135, kWaterBlue);
    EXPECT_EQ(c.At(175, 120), kBlue);
    EXPECT_EQ(c.At(185, 120), kBlue);
    EXPECT_EQ(c.At(180, 25), kBlue);
    // The scale: red spine at x 305, the marker at the column's top, green ticks, the panel.
    EXPECT_EQ(c.At(305, 125), kRed);
    EXPECT_EQ(c.At(310, 40), kRed);
    EXPECT_EQ(c.At(250 - 10, 40), kRed) << "the pointer from the column to the scale";
    EXPECT_EQ(c.At(305, 190), kGreen);
    EXPECT_EQ(c.At(288, 223), kBlack) << "inside the read-out panel";
    EXPECT_GT(CountNear(c.shot, c.origin.x + 287, c.origin.y + 222, c.origin.x + 323, c.origin.y + 238, kWhite, 60), 10)
        << "the read-out's white digits";
}

TEST_F(PressureFormTest, OptionsAndSliderUnderTheMouse) {
    Slider& slider = Get<Slider>(L"Slider1");
    struct Step {
        const wchar_t* option;  // or null: the slider
        int sliderTarget;
        int slider, column;
        Rgb colour;
    } steps[] = {
        {L"Option3", 0, 27, 10, kMercuryGrey},
        {L"Option2", 0, 3, 107, Rgb{200, 100, 100}},
        {nullptr, 30, 30, 9, kSliderGrey},
        {nullptr, 2, 2, 135, kSliderGrey},
        {L"Option1", 0, 2, 135, kWaterBlue},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.slider);
        if (s.option) {
            // On the option's round button, at its left.
            MouseClick(ScreenPoint(Hwnd(s.option), 6, Get<OptionButton>(s.option).Height() / 2), 80);
            EXPECT_TRUE(Get<OptionButton>(s.option).Value());
        } else {
            DragSlider(s.sliderTarget);
        }
        EXPECT_EQ(slider.Model().Value(), s.slider);
        EXPECT_EQ(form->Model().s.columnHeight, s.column);
        const ChildShot c = Canvas();
        ExpectColumn(c, s.column, s.colour);
        EXPECT_EQ(c.At(130, 240), s.colour);
    }
    // The slider left the option buttons alone.
    EXPECT_TRUE(Get<OptionButton>(L"Option1").Value());
}

TEST_F(PressureFormTest, ClickingTheCanvasChangesNothing) {
    form->Model().LiquidClicked(Liquid::Glycerine);
    const ChildShot before = Canvas();
    const POINT at = ScreenPoint(Hwnd(L"picCanvas"), 180, 100);
    MouseClick(at, 80);
    PointerTo(ScreenPoint(Hwnd(L"picCanvas"), 200, 200));
    Pump(50);
    PointerAway();
    const ChildShot after = Canvas();
    EXPECT_EQ(before.shot.pixels, after.shot.pixels);
    EXPECT_EQ(form->Model().s.columnHeight, 107);
}

// Pressure has no timer: its busiest moment is a slider change, which redraws the
// whole picture (twice when an option moves the slider first).
TEST_F(PressureFormTest, RedrawCost) {
    PressureModel& m = form->Model();
    HWND window = form->Window();
    constexpr int kRounds = 200;
    const char* names[] = {"slider change, redrawn into the back-buffer", "option click, whole picture painted"};
    double cost[2] = {};
    for (int pass = 0; pass < 2; ++pass) {
        const double t0 = ThreadCpuMicroseconds();
        for (int i = 0; i < kRounds; ++i) {
            if (pass == 0) {
                m.slider1.SetValue(i % 2 ? 30 : 2);
            } else {
                m.LiquidClicked(i % 2 ? Liquid::Mercury : Liquid::Glycerine);
                RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            }
        }
        cost[pass] = (ThreadCpuMicroseconds() - t0) / kRounds;
        std::printf("Pressure %s: %.0f us thread CPU\n", names[pass], cost[pass]);
        RecordProperty(names[pass], std::to_string(cost[pass]));
    }
    // A fraction of a 15 ms frame.
    EXPECT_LT(cost[1], 7500.0);
}

}  // namespace
}  // namespace sim::pressure
