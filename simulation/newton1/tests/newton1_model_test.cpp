/*
 * Flies the model without a window or a clock: a fake surface records captions and sprite places,
 * a recording canvas keeps the draw operations, and the tests call Tick themselves. The fixture
 * shows the model before each test, so a test starts paused with the speed slider at 33 and the
 * satellite at (150, 80). The tests act through the sliders and the transport clicks, then compare
 * the body table with what the surface recorded. The answer of ShowCollisionMessage decides
 * whether the model goes back to the start after a crash.
 */
#include "newton1_model.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace sim::newton1 {
namespace {

constexpr double kPi = 3.14159265358979;

struct Position {
    // No test expects a body at -1, so a sprite that was never moved cannot pass for a placed one.
    double left = -1, top = -1;
};

class FakeTimer : public IntervalTimer {
public:
    // Holds the last interval set; nothing fires by itself, so ticks come from the tests.
    std::int32_t interval = 1000;
    void SetInterval(std::int32_t ms) override { interval = ms; }
    std::int32_t Interval() const override { return interval; }
};

class FakeSurface : public Newton1Surface {
public:
    RecordingCanvas canvas{316, 316};
    FakeTimer timer;
    std::wstring speed, frames;  // txtSpeed, txtFramesPerSecond
    Position bodies[2];
    int messages = 0;
    // Runs inside ShowCollisionMessage, so a test can act while the Tick that opened the message
    // has not returned yet.
    std::function<void()> whileMessageOpen;

    Canvas& PicCanvas() override { return canvas; }
    IntervalTimer& Timer1() override { return timer; }
    void SetSpeedCaption(const std::wstring& text) override { speed = text; }
    void SetFramesCaption(const std::wstring& text) override { frames = text; }
    std::wstring FramesCaption() const override { return frames; }
    void EnableRun() override {}
    void MoveBody(int index, double left, double top) override { bodies[index] = {left, top}; }
    // Half of this size takes a body's centre to its sprite's corner: the Earth at (146, 150) less
    // 61 gives left 85 and top 89.
    double BodyWidth(int index) const override { return index == 0 ? 122 : 9; }
    double BodyHeight(int index) const override { return index == 0 ? 122 : 9; }
    bool ShowCollisionMessage() override {
        ++messages;
        if (whileMessageOpen) whileMessageOpen();
        // True tells the model that the control is still there, so it may restart the flight.
        return true;
    }
};

class Newton1Test : public testing::Test {
protected:
    // Declared before the model that works on it, so it is built first and destroyed last.
    FakeSurface surface;
    Newton1Model model{surface};

    void SetUp() override { model.Show(); }

    // Runs until the flight ends (the model pauses itself); returns the ticks taken.
    int FlyToEnd(int limit = 5000) {
        model.transport.RunClick();
        int n = 0;
        // The limit ends the loop for a satellite that stays in orbit, where Running would remain
        // true.
        while (model.Running() && n < limit) {
            model.Tick();
            ++n;
        }
        return n;
    }
    // Checks the body table and the sprite together: 150 and 80 less half of 9 give 145.5 and
    // 75.5. The launch speed is the slider value over 5, so 33 gives 6.6.
    void ExpectAtStart(double launchSpeed) {
        const Body& sat = model.bodies[1];
        EXPECT_EQ(sat.x, 150);
        EXPECT_EQ(sat.y, 80);
        EXPECT_DOUBLE_EQ(sat.vx, launchSpeed);
        EXPECT_EQ(sat.vy, 0);
        EXPECT_DOUBLE_EQ(surface.bodies[1].left, 145.5);
        EXPECT_DOUBLE_EQ(surface.bodies[1].top, 75.5);
    }
};

TEST_F(Newton1Test, ShowResetsSlidersPaintsStarsAndPlacesBodies) {
    EXPECT_EQ(model.speedSlider.Value(), 33);
    EXPECT_EQ(model.frameRate.slider.Value(), 20);
    EXPECT_EQ(surface.speed, L"33");
    EXPECT_EQ(surface.frames, L"20");
    EXPECT_FALSE(model.Running());
    ExpectAtStart(6.6);
    EXPECT_DOUBLE_EQ(surface.bodies[0].left, 85);
    EXPECT_DOUBLE_EQ(surface.bodies[0].top, 89);

    // Star field: a black box over the canvas, 100 white points, kept as background.
    const auto& ops = surface.canvas.ops;
    ASSERT_EQ(ops.size(), 102u);
    EXPECT_EQ(ops.front().kind, OpKind::Box);
    EXPECT_EQ(ops.back().kind, OpKind::KeepAsBackground);

    model.transport.RunClick();
    // 20 frames a second leave 1000 / 20 = 50 ms for each.
    EXPECT_EQ(surface.timer.interval, 50);
}

TEST_F(Newton1Test, SavedFrameRateIsReplacedByTheResetOnShow) {
    // Must differ from 20, or the test would pass without any reset.
    model.frameRate.ReadProperties(7);
    model.Show();
    EXPECT_EQ(model.frameRate.slider.Value(), 20);
    EXPECT_EQ(surface.frames, L"20");
}

TEST_F(Newton1Test, DoesNotMoveUntilRunAndSatelliteCirclesClockwise) {
    for (int i = 0; i < 10; ++i) model.Tick();
    ExpectAtStart(6.6);

    // Angle of the satellite around the Earth as seen on the screen (y down):
    // clockwise on the screen means the angle atan2(dy, dx) grows.
    model.transport.RunClick();
    // References, so both show the new positions after each Tick.
    const Body& e = model.bodies[0];
    const Body& s = model.bodies[1];
    double swept = 0, last = std::atan2(s.y - e.y, s.x - e.x);
    double nearest = 1e9, farthest = 0;
    // Goes on for one full turn, however many ticks that takes. The asserts inside also leave the
    // test once the flight ends or turns back, when the sum would stop growing.
    while (swept < 2 * kPi) {
        model.Tick();
        ASSERT_TRUE(model.Running()) << "the reset speed keeps the satellite in orbit";
        const double a = std::atan2(s.y - e.y, s.x - e.x);
        double step = a - last;
        // atan2 jumps from pi to -pi on the left of the Earth: going from 3.1 to -3.1 gives -6.2,
        // which becomes about 0.08 once 2 pi is added.
        if (step < -kPi) step += 2 * kPi;
        ASSERT_GT(step, 0);
        swept += step;
        last = a;
        const double r = std::hypot(s.x - e.x, s.y - e.y);
        nearest = std::min(nearest, r);
        farthest = std::max(farthest, r);
    }
    // Slightly elongated: a little faster than circular at 70 px.
    EXPECT_GT(nearest, 66);
    // The flight starts hypot(4, 70), about 70.1 px, from the Earth's centre, so passing 71 shows
    // that the path is not a circle.
    EXPECT_GT(farthest, 71);
    EXPECT_LT(farthest, 80);
    EXPECT_EQ(surface.messages, 0);
    EXPECT_DOUBLE_EQ(surface.bodies[1].left, s.x - 4.5);
}

TEST_F(Newton1Test, FlightEndsByCollisionOrByLeavingThePicture) {
    struct Case {
        // Value 1 launches at 0.2 and falls onto the Earth with one message; 50 launches at 10 and
        // leaves the picture without one.
        int slider;
        int messages;
    } cases[] = {{1, 1}, {50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slider);
        surface.messages = 0;
        model.Show();
        model.speedSlider.SetValue(c.slider);
        ExpectAtStart(c.slider / 5.0);
        // Emptied so that the last operation checked below comes from this flight and its restart.
        surface.canvas.ops.clear();
        EXPECT_GT(FlyToEnd(), 1);
        EXPECT_EQ(surface.messages, c.messages);
        EXPECT_FALSE(model.Running());
        // The restart keeps the chosen speed, unlike Show, which puts 33 back.
        EXPECT_EQ(model.speedSlider.Value(), c.slider);
        ExpectAtStart(c.slider / 5.0);
        ASSERT_FALSE(surface.canvas.ops.empty());
        EXPECT_EQ(surface.canvas.ops.back().kind, OpKind::Clear);
        // The next Run flies again from the start.
        model.transport.RunClick();
        model.Tick();
        EXPECT_NE(model.bodies[1].x, 150);
    }
}

TEST_F(Newton1Test, NoTickStepsTheModelWhileTheCollisionMessageIsOpen) {
    model.speedSlider.SetValue(1);
    Body atMessage;
    bool runningAtMessage = true;
    // The five inner ticks play the part of timer events that arrive while the message is open;
    // the model has to be paused by then for them to do nothing.
    surface.whileMessageOpen = [&] {
        runningAtMessage = model.Running();
        // A copy, because the restart after the message moves the body back.
        atMessage = model.bodies[1];
        for (int i = 0; i < 5; ++i) model.Tick();
        EXPECT_EQ(model.bodies[1].x, atMessage.x);
        EXPECT_EQ(model.bodies[1].y, atMessage.y);
    };
    FlyToEnd();
    // A count of one also shows that the inner ticks opened no second message.
    EXPECT_EQ(surface.messages, 1);
    EXPECT_FALSE(runningAtMessage);
    // The message came with the satellite within 66 px of the Earth's centre.
    EXPECT_LT(std::hypot(atMessage.x - 146, atMessage.y - 150), 66.5);
}

TEST_F(Newton1Test, ControlGoneDuringTheMessageLeavesTheModelAlone) {
    // Answers false where the fixture's surface answers true, hence a surface and a model of its
    // own.
    struct Gone : FakeSurface {
        bool ShowCollisionMessage() override { return false; }
    };
    Gone gone;
    Newton1Model m(gone);
    m.Show();
    m.speedSlider.SetValue(1);
    m.transport.RunClick();
    // The bound turns a flight that never ends into a failed check instead of a hanging test.
    for (int i = 0; i < 1000 && m.Running(); ++i) m.Tick();
    EXPECT_FALSE(m.Running());
    EXPECT_NE(m.bodies[1].y, 80) << "no restart after the control went away";
}

TEST_F(Newton1Test, SpeedChangeDuringFlightRestartsFromStartAndPauses) {
    model.transport.RunClick();
    for (int i = 0; i < 7; ++i) model.Tick();
    // Without a satellite that has left the start, the checks below would prove nothing about a
    // restart.
    ASSERT_NE(model.bodies[1].x, 150);
    model.speedSlider.SetValue(40);
    EXPECT_FALSE(model.Running());
    EXPECT_EQ(model.bodies[1].x, 150);
    EXPECT_EQ(model.bodies[1].y, 80);
    EXPECT_DOUBLE_EQ(model.bodies[1].vx, 8);
    EXPECT_EQ(surface.speed, L"40");
    // The picture shows it there at once, not only after the next Run.
    EXPECT_DOUBLE_EQ(surface.bodies[1].left, 145.5);
    EXPECT_DOUBLE_EQ(surface.bodies[1].top, 75.5);
}

TEST_F(Newton1Test, ClearRestoresSpeed33AndPausesOnlyThroughTheSlider) {
    // Moves the slider away from 33, so that Clear really changes it; that change is what pauses
    // the run.
    model.speedSlider.SetValue(12);
    model.transport.RunClick();
    model.Tick();
    model.transport.ClearClick();
    EXPECT_EQ(model.speedSlider.Value(), 33);
    EXPECT_DOUBLE_EQ(model.bodies[1].vx, 6.6);
    EXPECT_FALSE(model.Running());
    ExpectAtStart(6.6);
    EXPECT_EQ(surface.canvas.ops.back().kind, OpKind::Clear);

    // With the slider already at 33 the reset leaves a running flight running, from the start.
    model.transport.RunClick();
    for (int i = 0; i < 3; ++i) model.Tick();
    model.transport.ClearClick();
    EXPECT_TRUE(model.Running());
    ExpectAtStart(6.6);
}

TEST_F(Newton1Test, FrameRateSliderPausesAndTakesEffectAtRun) {
    struct Case {
        int fps;
        std::int32_t interval;
    } cases[] = {{50, 20}, {1, 1000}, {3, 333}};
    // Each rate differs from the one before it, beginning with 20 after Show, so every SetValue is
    // a real change. At 3 frames a second, 1000 / 3 gives 333 whole milliseconds.
    for (const Case& c : cases) {
        model.transport.RunClick();
        model.frameRate.slider.SetValue(c.fps);
        EXPECT_FALSE(model.Running());
        EXPECT_EQ(surface.frames, std::to_wstring(c.fps));
        model.transport.RunClick();
        EXPECT_EQ(surface.timer.interval, c.interval);
    }
}

TEST_F(Newton1Test, PauseThenRunResumesWhereTheFlightStopped) {
    model.transport.RunClick();
    for (int i = 0; i < 5; ++i) model.Tick();
    model.transport.PauseClick();
    // A copy, since a reference would follow the body and equal it after every Tick.
    const Body at = model.bodies[1];
    model.Tick();
    EXPECT_EQ(model.bodies[1].x, at.x);
    model.transport.RunClick();
    model.Tick();
    EXPECT_NE(model.bodies[1].x, at.x);
    EXPECT_NE(model.bodies[1].x, 150);
}

}  // namespace
}  // namespace sim::newton1
