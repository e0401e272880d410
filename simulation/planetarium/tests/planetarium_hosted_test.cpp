// The Planetarium control as containers see it: created from the registered
// library by program identifier in our container and in Wine's ATL host,
// driven by the mouse and checked on the screen where the model puts the bodies.
#include "body_pictures.h"
#include "planetarium_model.h"
#include "hosted_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace sim;
using namespace sim::testing_support;
using namespace simtest;
using orbits::BodyPicture;
using orbits::LookOf;

int Px(int twips) { return TwipsPx(twips); }

// Canvas origins in the form (pixels).
const POINT kView[2] = {{Px(120), Px(840)}, {Px(5400), Px(840)}};
constexpr int kViewWidth = 312, kViewHeight = 270;

using Found = ColourSpot;

Found FindColour(const Shot& s, int view, Rgb colour) {
    return simtest::FindColour(s, RECT{kView[view].x, kView[view].y, kView[view].x + kViewWidth, kView[view].y + kViewHeight},
                               colour);
}

Rgb FillOf(BodyPicture b) { return LookOf(b).fill; }

class PlanetariumHosted : public HostedControl {
protected:
    void Open(const axhost::Options& options = {}) { HostedControl::Open(L"Planetarium", options); }
    void Run() { Press(7200 + 200, 5520 + 200); }
    void Pause() { Press(7680 + 200, 5520 + 200); }
    void Clear() { Press(8280 + 200, 5520 + 200); }
    HWND FramesLabel() { return At(720 + 1800 + 100, 5280 + 360 + 100); }
    HWND FramesSlider() { return At(720 + 120 + 100, 5280 + 240 + 200); }

    Found Earth(int view = 0) { return FindColour(Screen(), view, FillOf(BodyPicture::Earth)); }

};

TEST_F(PlanetariumHosted, ShowsBothViewsWithTheBodiesOnOneLine) {
    Open();
    const SIZE extent = host->ExtentPixels();
    EXPECT_EQ(extent.cx, Px(10350));
    EXPECT_EQ(extent.cy, Px(7320));
    const Shot shot = Screen();
    shot.Save(OutputDir() / "planetarium_fresh.bmp");

    // Sun-centred view: Sun, Earth 40 px and Mars 80 px to its right; Earth-centred:
    // the Earth on the Sun's place, the Sun 40 px left of it.
    struct Spot {
        int view;
        int x, y;
        BodyPicture body;
    };
    const Spot spots[] = {
        {0, 154, 133, BodyPicture::Sun}, {0, 194, 133, BodyPicture::Earth}, {0, 234, 133, BodyPicture::Mars},
        {1, 114, 133, BodyPicture::Sun}, {1, 154, 133, BodyPicture::Earth}, {1, 194, 133, BodyPicture::Mars},
    };
    for (const Spot& s : spots)
        EXPECT_EQ(shot.At(kView[s.view].x + s.x, kView[s.view].y + s.y), FillOf(s.body)) << s.view << " " << s.x;
    // Star fields: black with white points.
    for (int v = 0; v < 2; ++v) {
        EXPECT_EQ(shot.At(kView[v].x + 3, kView[v].y + kViewHeight - 3), kBlack);
        EXPECT_GT(FindColour(shot, v, kWhite).count, 60) << v;
    }
    EXPECT_EQ(TextOf(FramesLabel()), L"20");

    Pump(300);
    EXPECT_NEAR(Earth().x, 194, 0.5) << "nothing moves before Run";
}

TEST_F(PlanetariumHosted, RunPauseClearAndFrameRateUnderTheMouse) {
    Open();
    Run();
    Pump(500);  // about ten ticks of 50 ms
    const Found moved = Earth();
    ASSERT_GT(moved.count, 10);
    // Clockwise on the screen about the Sun at 40 px.
    EXPECT_GT(moved.y, 133 + 3);
    EXPECT_NEAR(std::hypot(moved.x - 154, moved.y - 133), 40, 1.5);
    // In the Earth-centred view the Earth stays on the Sun's place.
    const Found centred = Earth(1);
    EXPECT_NEAR(centred.x, 154, 0.5);
    EXPECT_NEAR(centred.y, 133, 0.5);
    const Rgb earthTrail = planetarium::kStartTable[1].trailColour;
    EXPECT_GT(FindColour(Screen(), 0, earthTrail).count, 3) << "the Earth leaves a dotted trail";

    // Clear during the run: trails gone, bodies back at the start, still running.
    Clear();
    EXPECT_TRUE(Eventually([&] {
        const Shot cleared = Screen();
        return FindColour(cleared, 0, earthTrail).count <= 4 &&
               FindColour(cleared, 1, planetarium::kStartTable[0].trailColour).count <= 4;
    }));
    Pump(300);
    const Found again = Earth();
    EXPECT_GT(again.y, 133 + 2) << "the run goes on after Clear";

    Pause();
    Pump(200);  // what was painted before the pause reaches the screen
    const Found paused = Earth();
    Pump(300);
    const Found still = Earth();
    EXPECT_EQ(still.x, paused.x);
    EXPECT_EQ(still.y, paused.y);

    // Frame rate: drag the slider's thumb to the right end; the label follows, a run pauses.
    Run();
    Pump(100);
    const HWND slider = FramesSlider();
    RECT r{};
    GetWindowRect(slider, &r);
    const int width = r.right - r.left;
    const POINT thumb{r.left + 8 + MulDiv(20 - 1, width - 16, 49), (r.top + r.bottom) / 2 - 4};
    MouseDrag(thumb, POINT{r.right + 40, thumb.y});
    EXPECT_EQ(TextOf(FramesLabel()), L"50");
    Pump(200);
    const Found stopped = Earth();
    Pump(300);
    EXPECT_EQ(Earth().x, stopped.x) << "moving the slider paused the run";
    Run();
    Pump(400);
    EXPECT_NE(Earth().x, stopped.x);
    // Clear puts the slider back to 20, which pauses.
    Clear();
    EXPECT_EQ(TextOf(FramesLabel()), L"20");
    EXPECT_TRUE(Eventually([&] { return std::fabs(Earth().x - 194) <= 0.5; }));
    Pump(300);
    EXPECT_NEAR(Earth().x, 194, 0.5);
    Capture(form).Save(OutputDir() / "planetarium_after_clear.bmp");
}

TEST_F(PlanetariumHosted, SavedFrameRateStillShowsTwenty) {
    axhost::Options options;
    options.bag = {{L"ms_per_frame", L"7"}};
    Open(options);
    EXPECT_EQ(TextOf(FramesLabel()), L"20");
    Run();
    Pump(400);
    EXPECT_GT(Earth().y, 133 + 2);
}

using PlanetariumInAtl = AtlHosted;

TEST_F(PlanetariumInAtl, WinesAtlHostShowsTheControl) {
    Open(L"Planetarium", SIZE{TwipsToPixels(10350), TwipsToPixels(7320)});
    EXPECT_EQ(WindowSize(window->ControlWindow()).cx, TwipsToPixels(10350));
    EXPECT_TRUE(Eventually([&] {
        const Shot shot = Capture(form);
        return shot.At(kView[0].x + 154, kView[0].y + 133) == FillOf(BodyPicture::Sun) &&
               shot.At(kView[1].x + 154, kView[1].y + 133) == FillOf(BodyPicture::Earth);
    }));
    Capture(form).Save(OutputDir() / "planetarium_atl.bmp");
}

}  // namespace
