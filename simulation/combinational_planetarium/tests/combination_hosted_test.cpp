// The CombinationalPlanetarium control as containers see it: created from the
// registered library by program identifier in our container and in Wine's ATL
// host, driven by the mouse and checked on the screen where the model puts things.
#include "body_pictures.h"
#include "combination_model.h"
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

const POINT kView{Px(120), Px(840)};
const RECT kViewArea{kView.x, kView.y, kView.x + 312, kView.y + 270};
const Rgb kPlanet = LookOf(BodyPicture::Mars).fill;
const Rgb kSatellite = LookOf(BodyPicture::Earth).fill;

// Slider frames inside Frame5 (twips from the frame's top).
enum SliderRow { kFrames = 660, kPlanetSpeed = 1500, kSatelliteSpeed = 2340, kDistance = 3180 };

class CombinationHosted : public HostedControl {
protected:
    void Open(const axhost::Options& options = {}) { HostedControl::Open(L"CombinationalPlanetarium", options); }
    void Run() { Press(1680 + 200, 5280 + 200); }
    void Pause() { Press(2160 + 200, 5280 + 200); }
    void Clear() { Press(2760 + 200, 5280 + 200); }
    std::wstring Echo(SliderRow row) { return TextOf(At(4920 + 120 + 1920 + 100, 840 + row + 330 + 100)); }
    HWND SliderOf(SliderRow row) { return At(4920 + 120 + 120 + 100, 840 + row + 240 + 200); }
    // A click on the slider's track left of its thumb: one large step down.
    void StepDown(SliderRow row) {
        RECT r{};
        GetWindowRect(SliderOf(row), &r);
        MouseClick(POINT{r.left + 3, r.top + 10});
    }

    ColourSpot Spot(const Shot& s, Rgb colour) { return FindColour(s, kViewArea, colour); }
    double SatelliteDistance() {
        const Shot s = Screen();
        const ColourSpot p = Spot(s, kPlanet), q = Spot(s, kSatellite);
        return std::hypot(q.x - p.x, q.y - p.y);
    }
};

TEST_F(CombinationHosted, ShowsTheEchoesAndPlanetAndSatelliteBesideTheEarth) {
    Open();
    const SIZE extent = host->ExtentPixels();
    EXPECT_EQ(extent.cx, Px(7680));
    EXPECT_EQ(extent.cy, Px(6345));
    const Shot shot = Screen();
    shot.Save(OutputDir() / "combination_fresh.bmp");
    EXPECT_EQ(Echo(kFrames), L"20");
    EXPECT_EQ(Echo(kPlanetSpeed), L"1");
    EXPECT_EQ(Echo(kSatelliteSpeed), L"10");
    EXPECT_EQ(Echo(kDistance), L"27");
    // The planet 86 px left of the centre, the satellite 27 px right of the planet; the
    // Earth's image is hidden, so its trail point shows at the centre.
    EXPECT_EQ(shot.At(kView.x + 154 - 86, kView.y + 133), kPlanet);
    EXPECT_EQ(shot.At(kView.x + 154 - 86 + 27, kView.y + 133), kSatellite);
    EXPECT_EQ(shot.At(kView.x + 154, kView.y + 133), combination::kStartTable[1].trailColour);
    EXPECT_EQ(shot.At(kView.x + 3, kView.y + 3), kBlack);
    EXPECT_GT(Spot(shot, kWhite).count, 60);
}

TEST_F(CombinationHosted, RunDistanceAndClearUnderTheMouse) {
    Open();
    Run();
    Pump(600);
    const Shot running = Screen();
    const ColourSpot satellite = Spot(running, kSatellite);
    ASSERT_GT(satellite.count, 10);
    EXPECT_GT(Spot(running, combination::kStartTable[2].trailColour).count, 3) << "the satellite leaves a trail";
    EXPECT_NEAR(SatelliteDistance(), 27, 1.5);

    // Three large steps down: 27, 22, 17, 15. The label follows, trails go, the run pauses.
    for (int i = 0; i < 3; ++i) StepDown(kDistance);
    EXPECT_EQ(Echo(kDistance), L"15");
    EXPECT_TRUE(Eventually([&] { return Spot(Screen(), combination::kStartTable[2].trailColour).count <= 1; }));
    Pump(200);
    const ColourSpot paused = Spot(Screen(), kSatellite);
    Pump(300);
    const ColourSpot still = Spot(Screen(), kSatellite);
    EXPECT_EQ(still.x, paused.x);
    EXPECT_EQ(still.y, paused.y);

    // Running again, the satellite circles the planet at the labelled distance.
    Run();
    for (int i = 0; i < 4; ++i) {
        Pump(150);
        EXPECT_NEAR(SatelliteDistance(), 15, 1.5) << i;
    }
    Pause();

    // Clear moves the distance slider back, which pauses; the satellite is 27 px right of the planet again.
    Run();
    Clear();
    EXPECT_EQ(Echo(kDistance), L"27");
    const auto satelliteAtStart = [&] { return Screen().At(kView.x + 154 - 86 + 27, kView.y + 133) == kSatellite; };
    EXPECT_TRUE(Eventually(satelliteAtStart));
    Pump(300);
    EXPECT_TRUE(satelliteAtStart()) << "paused by the slider's move";
    Screen().Save(OutputDir() / "combination_after_clear.bmp");
}

TEST_F(CombinationHosted, SavedFrameRateStillShowsTwenty) {
    axhost::Options options;
    options.bag = {{L"ms_per_frame", L"9"}};
    Open(options);
    EXPECT_EQ(Echo(kFrames), L"20");
}

using CombinationInAtl = AtlHosted;

TEST_F(CombinationInAtl, WinesAtlHostShowsTheControl) {
    Open(L"CombinationalPlanetarium", SIZE{TwipsToPixels(7680), TwipsToPixels(6345)});
    EXPECT_EQ(WindowSize(window->ControlWindow()).cx, TwipsToPixels(7680));
    EXPECT_TRUE(Eventually([&] { return Capture(form).At(kView.x + 154 - 86, kView.y + 133) == kPlanet; }));
    Capture(form).Save(OutputDir() / "combination_atl.bmp");
}

}  // namespace
