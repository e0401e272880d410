// The Newton1 control as containers see it: created from the registered library
// by program identifier in our container and in Wine's ATL host, driven by real
// mouse and keyboard input, and checked on the screen where the model puts the
// bodies; the collision notice opens once and the satellite stands while it is open.
#include "hosted_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

using namespace sim;
using namespace sim::testing_support;
using namespace simtest;

constexpr Rgb kOcean{30, 90, 200};
constexpr Rgb kSatellite{200, 200, 200};
int Px(int twips) { return TwipsPx(twips); }

// Design points (twips) of the form.
constexpr POINT kCanvas{120, 960};
constexpr POINT kRun{5520 + 240, 4200 + 255}, kPause{6000 + 262, 4200 + 262}, kClear{6600 + 262, 4200 + 262};
constexpr POINT kSpeedSlider{5040 + 120 + 120, 960 + 240 + 360};  // Frame1 + Frame2 + slider

using Found = ColourSpot;  // centre in canvas pixels

// The satellite: its grey pixels on the canvas.
Found FindSatellite(HWND form) {
    const int ox = Px(kCanvas.x), oy = Px(kCanvas.y);
    return FindColour(Capture(form), RECT{ox, oy, ox + 316, oy + 316}, kSatellite);
}

void ExpectStartPicture(HWND form) {
    const Shot s = Capture(form);
    const int ox = Px(kCanvas.x), oy = Px(kCanvas.y);
    EXPECT_EQ(s.At(ox + 146, oy + 150), kOcean) << "the Earth's centre";
    EXPECT_EQ(s.At(ox + 150, oy + 80), kSatellite) << "the satellite's centre";
    EXPECT_GT(CountNear(s, ox, oy, ox + 315, oy + 315, kBlack, 0), 316 * 316 * 7 / 10) << "the star field";
}

// A click at a design point of the form.
void ClickAt(HWND form, POINT twips) { MouseClick(OnForm(form, twips), 60); }

class Newton1Hosted : public HostedControl {
protected:
    void SetUp() override { Open(L"Newton1"); }
};

TEST_F(Newton1Hosted, RunPauseClearAndTheSpeedSliderUnderTheMouse) {
    EXPECT_EQ(host->ExtentPixels().cx, Px(7950));
    EXPECT_EQ(host->ExtentPixels().cy, Px(6705));
    ExpectStartPicture(form);
    Capture(form).Save(OutputDir() / "newton1_hosted_fresh.bmp");
    const Found start = FindSatellite(form);
    ASSERT_GT(start.count, 30);
    Pump(300);
    EXPECT_EQ(FindSatellite(form).x, start.x) << "nothing moves before Run";

    ClickAt(form, kRun);
    Pump(600);
    const Found flying = FindSatellite(form);
    EXPECT_GT(flying.x, start.x + 10) << "clockwise: first to the right";
    EXPECT_GT(flying.y, start.y);

    ClickAt(form, kPause);
    const Found paused = FindSatellite(form);
    Pump(300);
    const Found still = FindSatellite(form);
    EXPECT_EQ(still.x, paused.x);
    EXPECT_EQ(still.y, paused.y);

    // A click on the speed slider's track, left of the thumb: one large step down,
    // and the flight starts over, paused.
    ClickAt(form, kRun);
    Pump(300);
    ClickAt(form, POINT{kSpeedSlider.x + 200, kSpeedSlider.y + 120});
    const Found restarted = FindSatellite(form);
    EXPECT_NEAR(restarted.x, start.x, 0.5);
    EXPECT_NEAR(restarted.y, start.y, 0.5);
    Pump(300);
    EXPECT_EQ(FindSatellite(form).x, restarted.x) << "the slider paused the flight";

    // Clear puts the speed back to 33 (the slower launch would have fallen onto the Earth).
    ClickAt(form, kClear);
    Pump(100);
    ClickAt(form, kRun);
    Pump(1500);
    EXPECT_GT(FindSatellite(form).y, 150) << "in orbit, on the far side of the Earth";
    // Clear during a flight with the slider at 33 starts the flight over and lets it run on.
    ClickAt(form, kClear);
    const Found cleared = FindSatellite(form);
    EXPECT_LT(std::hypot(cleared.x - start.x, cleared.y - start.y), 25);
    Pump(300);
    EXPECT_GT(FindSatellite(form).x, cleared.x + 5);
}

// The notice is watched from a second thread, while the control's thread sits in
// the notice's modal loop: the satellite must stand still on the screen, and OK
// is pressed with the mouse.
TEST_F(Newton1Hosted, CollisionNoticeOpensOnceAndTheSatelliteStands) {
    // Focus the speed slider with a click on its track, then Home: the slowest launch.
    ClickAt(form, POINT{kSpeedSlider.x + 200, kSpeedSlider.y + 120});
    Key(VK_HOME);
    Pump(100);

    std::atomic<int> boxes{0};
    std::atomic<bool> stood{false}, done{false};
    const DWORD pid = GetCurrentProcessId();
    HWND formWindow = form;
    std::thread watcher([&] {
        HWND seen = nullptr;
        for (int i = 0; i < 200 && !done; ++i) {
            Sleep(50);
            HWND box = nullptr;
            for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w; w = FindWindowExW(nullptr, w, L"#32770", nullptr)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == pid && IsWindowVisible(w)) box = w;
            }
            if (!box || box == seen) continue;
            seen = box;
            ++boxes;
            Sleep(400);  // the last move's repaint may come after the notice opened
            const Found a = FindSatellite(formWindow);
            Sleep(500);  // ten ticks of 50 ms
            const Found b = FindSatellite(formWindow);
            stood = a.count > 0 && a.x == b.x && a.y == b.y;
            const POINT ok = CentreOf(GetDlgItem(box, IDOK));
            PointerTo(ok);
            Sleep(50);
            LeftButton(true);
            LeftButton(false);
        }
    });
    ClickAt(form, kRun);
    for (int i = 0; i < 60 && boxes == 0; ++i) Pump(50);
    Pump(1500);  // the notice is closed; a second one would open here
    done = true;
    watcher.join();

    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(stood);
    // Back at the start, paused.
    ExpectStartPicture(form);
    Pump(300);
    const Found after = FindSatellite(form);
    EXPECT_NEAR(after.x, 150, 0.5);
    EXPECT_NEAR(after.y, 80, 0.5);
}

using Newton1InAtlHost = AtlHosted;

TEST_F(Newton1InAtlHost, ShowsTheStartPictureAndRunsUnderTheMouse) {
    Open(L"Newton1", SIZE{Px(7950), Px(6705)});
    ExpectStartPicture(form);
    const Found start = FindSatellite(form);
    ClickAt(form, kRun);
    Pump(600);
    EXPECT_GT(FindSatellite(form).x, start.x + 10);
}

}  // namespace
