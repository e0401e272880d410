/*
 * Drives the model without a window or a real timer: the fake surface records drawing operations,
 * image centres and captions, and the tests call Tick themselves. The fixture initialises and
 * shows the model before each test, so its tests begin paused with the start table on the canvas.
 * Moving a slider stops the run, which is why the tests click Run again after each change before
 * they tick. The last test builds its own model to cover the state before initialisation.
 */
#include "combination_model.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace sim::combination {
namespace {

// A body that has not been placed yet reads as -1, -1, a point outside the canvas.
struct Centre {
    double x = -1, y = -1;
};

class FakeTimer : public IntervalTimer {
public:
    // Starts at a value that the reset frame rate does not produce, so the check for 50 ms proves
    // that the model set it.
    std::int32_t interval = 1000;
    void SetInterval(std::int32_t ms) override { interval = ms; }
    std::int32_t Interval() const override { return interval; }
};

class FakeSurface : public CombinationSurface {
public:
    RecordingCanvas canvas{312, 270};
    std::map<int, Centre> images;  // image centres by body
    std::map<Caption, std::wstring> captions;
    std::wstring frames;
    int tracks = 1;
    FakeTimer timer;

    Canvas& PicCanvas() override { return canvas; }
    // The model passes the top left corner; adding half the image size back gives the centre. Body
    // 1 is 16 px wide, so a left edge of 60 is recorded as 68.
    void MoveImage(int body, double left, double top) override {
        const double half = kImageSize[body - 1] / 2.0;
        images[body] = {left + half, top + half};
    }
    int Tracks() const override { return tracks; }
    void SetCaption(Caption which, const std::wstring& text) override { captions[which] = text; }
    void SetFramesCaption(const std::wstring& text) override { frames = text; }
    std::wstring FramesCaption() const override { return frames; }
    IntervalTimer& Timer1() override { return timer; }
    void EnableRun() override {}
};

int Count(const RecordingCanvas& c, OpKind kind) {
    int n = 0;
    for (const auto& op : c.ops) n += op.kind == kind;
    return n;
}

constexpr double kDeg = 3.14159265358979 / 180;

class CombinationTest : public testing::Test {
protected:
    // Must stay declared before the model, which is constructed with a reference to it and keeps
    // that reference.
    FakeSurface surface;
    CombinationModel model{surface};

    void SetUp() override {
        model.InitProperties();
        model.Show();
    }
    // Ticks have no effect unless the transport is running, so click Run first.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) model.Tick();
    }
    Centre Planet() { return surface.images[1]; }
    Centre Satellite() { return surface.images[3]; }
    double SatelliteRadius() {
        return std::hypot(Satellite().x - Planet().x, Satellite().y - Planet().y);
    }
};

TEST_F(CombinationTest, ShowEchoesTheSettingsAndPlacesPlanetAndSatellite) {
    EXPECT_EQ(surface.frames, L"20");
    EXPECT_EQ(surface.captions[Caption::Planet], L"1");
    EXPECT_EQ(surface.captions[Caption::Satellite], L"10");
    EXPECT_EQ(surface.captions[Caption::Distance], L"27");
    EXPECT_EQ(model.planetSlider.Value(), 1);
    EXPECT_EQ(model.satelliteSlider.Value(), 10);
    EXPECT_EQ(model.distanceSlider.Value(), 27);
    EXPECT_FALSE(model.Running());

    // The Earth (hidden) at the centre, the planet 86 px to its left, the satellite 27 px right of the planet.
    EXPECT_DOUBLE_EQ(surface.images[2].x, 154);
    EXPECT_DOUBLE_EQ(surface.images[2].y, 133);
    EXPECT_DOUBLE_EQ(Planet().x, 154 - 86);
    EXPECT_DOUBLE_EQ(Planet().y, 133);
    EXPECT_DOUBLE_EQ(Satellite().x, 154 - 86 + 27);
    EXPECT_DOUBLE_EQ(Satellite().y, 133);

    // The star field is the last background; the trail points follow it.
    const auto& ops = surface.canvas.ops;
    ASSERT_GE(ops.size(), 4u);
    // With trails on, the placement that ends Show adds one point per body and no clear. The last
    // four operations are therefore the kept background, then the points of bodies 1, 2 and 3.
    EXPECT_EQ(ops[ops.size() - 4].kind, OpKind::KeepAsBackground);
    for (int k = 1; k <= 3; ++k) {
        const DrawOp& p = ops[ops.size() - 4 + k];
        EXPECT_EQ(p.kind, OpKind::Point);
        EXPECT_EQ(p.color, kStartTable[k - 1].trailColour);
    }
}

TEST_F(CombinationTest, SpeedsOfZeroAndTen) {
    // Both sliders leave their start values of 1 and 10, so their handlers set the steps to zero
    // and stop the run. Twenty ticks must then leave the picture where it was.
    model.planetSlider.SetValue(0);
    model.satelliteSlider.SetValue(0);
    model.transport.RunClick();
    const Centre planet = Planet(), satellite = Satellite();
    Ticks(20);
    EXPECT_EQ(Planet().x, planet.x);
    EXPECT_EQ(Satellite().x, satellite.x);
    EXPECT_EQ(Satellite().y, satellite.y);

    // The satellite alone: a circle of radius 27 about the resting planet.
    model.satelliteSlider.SetValue(10);
    model.transport.RunClick();
    // 36 ticks of 10 degrees make one full turn, so the satellite must end where it began.
    for (int i = 1; i <= 36; ++i) {
        model.Tick();
        EXPECT_NEAR(SatelliteRadius(), 27, 1e-9) << i;
        EXPECT_EQ(Planet().x, planet.x);
    }
    EXPECT_NEAR(Satellite().x, satellite.x, 1e-9);
    EXPECT_NEAR(Satellite().y, satellite.y, 1e-9);
}

TEST_F(CombinationTest, ResetSpeedsGiveOneLoopPer36TicksAlongA360TickCircle) {
    model.transport.RunClick();
    // 20 frames per second is 1000 / 20 = 50 ms between ticks.
    EXPECT_EQ(surface.timer.interval, 50);
    // At 1 degree per tick the planet closes its circle after 360 ticks. The satellite turns 3600
    // degrees in that time, ten whole loops, so both must be back at their start positions.
    for (int t = 1; t <= 360; ++t) {
        model.Tick();
        // The planet circles the Earth at 86 px (to the rounding of the Earth's offset).
        EXPECT_NEAR(std::hypot(Planet().x - 154, Planet().y - 133), 86, 1.0) << t;
        // Relative to the planet the satellite has turned 10 degrees per tick.
        const double a = 10.0 * t * kDeg;
        EXPECT_NEAR(Satellite().x - Planet().x, 27 * std::cos(a), 1e-9) << t;
        EXPECT_NEAR(Satellite().y - Planet().y, 27 * std::sin(a), 1e-9) << t;
    }
    EXPECT_NEAR(Planet().x, 154 - 86, 1e-9);
    EXPECT_NEAR(Planet().y, 133, 1e-9);
    EXPECT_NEAR(Satellite().x, 154 - 86 + 27, 1e-9);
}

TEST_F(CombinationTest, WhichChangesEraseTheTrails) {
    model.transport.RunClick();
    Ticks(3);
    struct Case {
        const char* what;
        SliderModel* slider;
        int value;
        // The three sliders of this model clear the canvas in their handlers; the frame rate
        // slider leaves the trails alone.
        int clears;  // at once
    };
    const Case cases[] = {
        {"planet speed", &model.planetSlider, 4, 1},
        {"satellite speed", &model.satelliteSlider, 6, 1},
        {"distance", &model.distanceSlider, 20, 1},
        {"frame rate", &model.frameRate.slider, 30, 0},
    };
    for (const Case& c : cases) {
        // Running again before each case makes the later check show that this very slider stopped
        // it. Each value differs from the current one, for example 4 against 1, so the handler
        // does run.
        model.transport.RunClick();
        surface.canvas.ops.clear();
        c.slider->SetValue(c.value);
        EXPECT_EQ(Count(surface.canvas, OpKind::Clear), c.clears) << c.what;
        EXPECT_FALSE(model.Running()) << c.what;
        EXPECT_EQ(model.transport.Look(TransportButton::Run), ButtonLook::Normal) << c.what;
    }
    EXPECT_EQ(surface.captions[Caption::Planet], L"4");
    EXPECT_EQ(surface.captions[Caption::Satellite], L"6");
    EXPECT_EQ(surface.captions[Caption::Distance], L"20");
    EXPECT_EQ(surface.frames, L"30");
    EXPECT_EQ(model.bodies(2).angleStep, 4);
    EXPECT_EQ(model.bodies(3).angleStep, 6);

    // Unchecking the trail erases at the next tick of a running simulation.
    model.transport.RunClick();
    // Nothing is erased by the change itself; the next placement reads the box, clears once and
    // draws no points.
    surface.tracks = 0;
    surface.canvas.ops.clear();
    model.Tick();
    EXPECT_EQ(Count(surface.canvas, OpKind::Clear), 1);
    EXPECT_EQ(Count(surface.canvas, OpKind::Point), 0);
}

TEST_F(CombinationTest, SliderHandlersRedrawBeforeTheModelChanges) {
    // The picture shows the old distance; the new one from the next tick on.
    surface.canvas.ops.clear();
    model.distanceSlider.SetValue(30);
    EXPECT_DOUBLE_EQ(Satellite().x, 154 - 86 + 27);
    // The body already has its new radius in engine coordinates, 154 + 30 = 184, while its image
    // still stands at 154 - 86 + 27 = 95. The next tick brings the two together.
    EXPECT_DOUBLE_EQ(model.bodies(3).x, 154 + 30);
    EXPECT_DOUBLE_EQ(model.bodies(3).y, 133);
    model.transport.RunClick();
    model.Tick();
    EXPECT_NEAR(SatelliteRadius(), 30, 1e-9);
}

TEST_F(CombinationTest, DistanceChangeKeepsTheSatelliteOnACircleOfTheLabelledRadius) {
    model.planetSlider.SetValue(0);
    model.transport.RunClick();
    Ticks(9);  // the satellite straight below the planet (90 degrees)
    ASSERT_NEAR(Satellite().y - Planet().y, 27, 1e-9);

    model.distanceSlider.SetValue(15);
    EXPECT_EQ(surface.captions[Caption::Distance], L"15");
    model.transport.RunClick();
    for (int i = 1; i <= 36; ++i) {
        model.Tick();
        EXPECT_NEAR(SatelliteRadius(), 15, 1e-9) << i;
    }
    // It went on from where it stood: 90 + 360 degrees.
    EXPECT_NEAR(Satellite().x - Planet().x, 0, 1e-9);
    EXPECT_NEAR(Satellite().y - Planet().y, 15, 1e-9);

    // Repeated changes at other angles do not make the circle grow.
    for (int round = 0; round < 20; ++round) {
        // Alternating 29 and 30 makes every round a real change. The 4 ticks between changes turn
        // the satellite by 40 degrees, so the radius is set at many angles. Round 19 is odd, which
        // leaves 30 as the last distance.
        model.distanceSlider.SetValue(round % 2 ? 30 : 29);
        model.transport.RunClick();
        Ticks(4);
    }
    EXPECT_EQ(surface.captions[Caption::Distance], L"30");
    EXPECT_NEAR(SatelliteRadius(), 30, 1e-9);
}

TEST_F(CombinationTest, ClearPutsBackBodiesSpeedsAndDistanceAndPausesWhenASliderMoves) {
    model.transport.RunClick();
    Ticks(12);
    surface.canvas.ops.clear();
    model.transport.ClearClick();
    // The sliders still hold 1, 10 and 27, the values that Clear sets, so no handler runs and
    // nothing stops the transport. The bodies return to the start table all the same.
    EXPECT_TRUE(model.Running()) << "no slider moved";
    EXPECT_EQ(surface.canvas.ops.front().kind, OpKind::Clear);
    EXPECT_DOUBLE_EQ(Satellite().x, 154 - 86 + 27);
    EXPECT_DOUBLE_EQ(Satellite().y, 133);

    // Now 3 and 22 differ from the start values 10 and 27, so Clear moves both sliders and their
    // handlers stop the run.
    model.satelliteSlider.SetValue(3);
    model.distanceSlider.SetValue(22);
    model.transport.RunClick();
    Ticks(5);
    model.transport.ClearClick();
    EXPECT_FALSE(model.Running());
    EXPECT_EQ(surface.captions[Caption::Satellite], L"10");
    EXPECT_EQ(surface.captions[Caption::Distance], L"27");
    EXPECT_EQ(model.bodies(3).angleStep, 10);
    EXPECT_DOUBLE_EQ(model.bodies(3).x, 181);
    EXPECT_DOUBLE_EQ(model.bodies(3).y, 133);
}

// Without InitProperties the engine does not hold its three bodies yet, so the handlers skip the
// body edit and only update the caption. Clear loads the start table itself, which is why the
// count is 3 afterwards.
TEST(CombinationBeforeShow, SlidersAndClearDoNothingHarmful) {
    FakeSurface surface;
    CombinationModel model(surface);
    model.distanceSlider.SetValue(20);
    model.planetSlider.SetValue(3);
    model.Tick();
    EXPECT_EQ(surface.captions[Caption::Distance], L"20");
    model.transport.ClearClick();
    EXPECT_EQ(model.bodies.BodyCount(), 3);
}

}  // namespace
}  // namespace sim::combination
