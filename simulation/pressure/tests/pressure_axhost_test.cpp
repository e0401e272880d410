// The Pressure control as containers see it: created from the registered library
// by program identifier in our container and in Wine's ATL host, the liquid
// chosen and the slider moved with the mouse, checked on the screen where the
// model puts the liquid and the column.
#include "hosted_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace sim;
using namespace sim::testing_support;
using namespace simtest;

int Px(int twips) { return TwipsPx(twips); }

constexpr POINT kCanvas{960, 1320};
constexpr POINT kFrame1{960, 5640};
constexpr Rgb kWaterBlue{100, 100, 255};
constexpr Rgb kMercuryGrey{200, 200, 200};
constexpr Rgb kSliderGrey{150, 150, 150};

// A point of Frame1 (twips inside the frame).
POINT InFrame(HWND form, int x, int y) { return OnForm(form, POINT{kFrame1.x + x, kFrame1.y + y}); }

void ClickAt(POINT screen) { MouseClick(screen, 100); }

struct Picture {
    Shot shot;
    Rgb At(int x, int y) const { return shot.At(Px(kCanvas.x) + x, Px(kCanvas.y) + y); }
};

// Liquid in the vessel and in the column up to y = 175 - column, the tube empty above it.
void ExpectLiquid(HWND form, int column, Rgb colour) {
    const Picture p{Capture(form)};
    EXPECT_EQ(p.At(130, 240), colour) << "the vessel";
    EXPECT_EQ(p.At(180, 176 - column), colour) << "the column just below its top";
    if (column < 130) {
        EXPECT_EQ(p.At(180, 172 - column), SystemColour(9)) << "the tube above the column (the canvas's colour)";
    }
    EXPECT_EQ(p.At(100, 230), kBlack) << "the vessel's left wall";
}

class PressureHosted : public HostedControl {
protected:
    void SetUp() override { Open(L"Pressure"); }
};

TEST_F(PressureHosted, LiquidsAndSliderUnderTheMouse) {
    EXPECT_EQ(host->ExtentPixels().cx, Px(7095));
    EXPECT_EQ(host->ExtentPixels().cy, Px(8310));
    Capture(form).Save(OutputDir() / "pressure_hosted_fresh.bmp");
    ExpectLiquid(form, 135, kWaterBlue);

    // Mercury, on its option's round button.
    ClickAt(InFrame(form, 3360 + 90, 360 + 187));
    ExpectLiquid(form, 10, kMercuryGrey);
    // The slider's track right of the thumb (at 27): one large step, 29 -> specific weight 14.5.
    ClickAt(InFrame(form, 360 + 4815 - 60, 1560 + 150));
    ExpectLiquid(form, 9, kSliderGrey);
    // Water again.
    ClickAt(InFrame(form, 480 + 90, 360 + 187));
    ExpectLiquid(form, 135, kWaterBlue);
    // A click on the canvas changes nothing.
    const Shot before = Capture(form);
    ClickAt(OnForm(form, POINT{kCanvas.x + 2700, kCanvas.y + 1500}));
    PointerAway();
    Pump(50);
    EXPECT_EQ(Capture(form).pixels, before.pixels);
}

using PressureInAtlHost = AtlHosted;

TEST_F(PressureInAtlHost, ShowsWaterAndTakesAClick) {
    Open(L"Pressure", SIZE{Px(7095), Px(8310)});
    ExpectLiquid(form, 135, kWaterBlue);
    ClickAt(InFrame(form, 1920 + 90, 360 + 187));  // glycerine
    ExpectLiquid(form, 107, Rgb{200, 100, 100});
}

}  // namespace
