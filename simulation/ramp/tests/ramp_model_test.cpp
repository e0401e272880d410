/*
 * Exercises the ramp model without any window. The model talks to an in-memory surface that keeps
 * the captions, label places, ball position and canvas operations it is given, and the tests
 * compare these with the model's own state in model.s. The fixture calls Show before each test, so
 * each starts paused at height 100 with slopes of 45 degrees. The tests call Tick themselves
 * instead of waiting for a timer, and a tick moves the ball only after RunClick. y grows
 * downwards, so a higher ball has a smaller ballY.
 */
#include "ramp_model.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace sim::ramp {
namespace {

// The -1 defaults tell a label that was never placed from one placed at 0, because operator[] on
// the labels map creates a missing entry.
struct Position {
    double left = -1, top = -1;
};

class FakeSurface : public RampSurface {
public:
    RecordingCanvas canvas{537, 233};
    std::map<Caption, std::wstring> captions;
    std::map<Caption, Position> labels;
    Position ball;
    int ballMoves = 0;

    Canvas& PicCanvas() override { return canvas; }
    void SetCaption(Caption which, const std::wstring& text) override { captions[which] = text; }
    void MoveLabel(Caption which, double left, double top) override { labels[which] = {left, top}; }
    // A fixed width makes right-aligned placement predictable: the left angle label lands at 150 -
    // (33 + 30) = 87.
    double LabelWidth(Caption) const override { return 33; }
    void MoveBall(double left, double top) override {
        ball = {left, top};
        ++ballMoves;
    }
    double BallWidth() const override { return 15; }
    double BallHeight() const override { return 15; }
};

class RampTest : public testing::Test {
protected:
    // Declared before the model, which is built on a reference to it: members are destroyed in
    // reverse order, so the surface outlives the model.
    FakeSurface surface;
    RampModel model{surface};

    void SetUp() override { model.Show(); }

    // Ticks until the model pauses itself; returns the number of ticks.
    int RunToStop(int limit = 5000) {
        // The limit keeps a model that never pauses from hanging the test. Such a run simply
        // returns limit, so a caller that needs the stop checks Running() afterwards.
        model.transport.RunClick();
        int n = 0;
        while (model.Running() && n < limit) {
            model.Tick();
            ++n;
        }
        return n;
    }
    // ballY carries a 1 px nudge downwards, taken off before measuring. In the fresh scene ballY
    // is 200 - 141 * 0.7071 + 1 = 101.30, which gives a height of 99.70.
    double HeightAboveFloor(double ballY) const { return model.s.footY - (ballY - 1); }
};

TEST_F(RampTest, ShowPutsResetValuesOnSlidersLabelsAndBall) {
    EXPECT_EQ(model.ballPositionSlider.Value(), 100);
    EXPECT_EQ(model.rightAngleSlider.Value(), 45);
    EXPECT_EQ(model.leftAngleSlider.Value(), 45);
    EXPECT_EQ(surface.captions[Caption::BallPosition], L"100");
    EXPECT_EQ(surface.captions[Caption::BallPositionLabel], L"100");
    EXPECT_EQ(surface.captions[Caption::RightAngle], L"45\u00B0");
    EXPECT_EQ(surface.captions[Caption::RightAngleLabel], L"45\u00B0");
    EXPECT_EQ(surface.captions[Caption::LeftAngle], L"45\u00B0");
    // The height slider's Change turned 100 back into a start distance.
    EXPECT_EQ(model.s.startDistance, 59);
    // The start distance is a whole number of pixels, so the height comes back only roughly: (200
    // - 59) * sin 45 = 99.70, inside the 0.5 allowed.
    EXPECT_NEAR(model.StartHeight(), 100, 0.5);
    EXPECT_EQ(model.s.phase, 1);
    EXPECT_FALSE(model.Running());

    // Ball: reference point on the left plane, shape offset by the 4 px plane line.
    const double d = 200 - 59;
    // The left plane is 200 px long with its foot at (150, 200), so d is the 141 px left between
    // the ball and the foot.
    EXPECT_DOUBLE_EQ(model.s.ballX, 150 - d * std::cos(kPi / 4) + 1);
    EXPECT_DOUBLE_EQ(model.s.ballY, 200 - d * std::sin(kPi / 4) + 1);
    // 4 / sin 45 = 5.66 is the horizontal width of a 4 px line at this slope, so the shape's left
    // edge lies 3.66 px right of the reference point.
    EXPECT_NEAR(surface.ball.left, model.s.ballX + 4 / std::sin(kPi / 4) - 2, 1e-9);
    EXPECT_NEAR(surface.ball.top, model.s.ballY - 7.5, 1e-9);
}

TEST_F(RampTest, FreshControlDoesNotMoveUntilRun) {
    const Position before = surface.ball;
    for (int i = 0; i < 20; ++i) model.Tick();
    EXPECT_EQ(surface.ball.left, before.left);
    EXPECT_EQ(surface.ball.top, before.top);
    model.transport.RunClick();
    model.Tick();
    EXPECT_GT(surface.ball.top, before.top);
}

TEST_F(RampTest, HeightSliderSetsStartDistanceAlongTheLeftPlane) {
    // The start distance is the plane length less height over sine, rounded: 200 - 40 / 0.7071 =
    // 143.43 gives 143. Each height differs from the one the slider held before, since setting an
    // unchanged value runs no Change handler.
    const struct {
        int height;
        int startDistance;
    } cases[] = {{40, 143}, {100, 59}, {70, 101}};
    for (const auto& c : cases) {
        model.ballPositionSlider.SetValue(c.height);
        EXPECT_EQ(model.s.startDistance, c.startDistance) << c.height;
        // Distance from the top corner to the ball's reference point (less the 1 px nudge).
        const double along = std::hypot(model.s.ballX - 1 - model.s.pointX[0], model.s.ballY - 1 - model.s.pointY[0]);
        EXPECT_NEAR(along, c.startDistance, 1e-9) << c.height;
        EXPECT_NEAR(HeightAboveFloor(model.s.ballY), c.height, 1.0) << c.height;
        EXPECT_EQ(surface.captions[Caption::BallPositionLabel], std::to_wstring(c.height));
    }
}

TEST_F(RampTest, BallClimbsToAboutItsStartHeightOnAnySlope) {
    // Slopes must go from flat to steep, because each apex is compared with the previous one; 1e9
    // lets the first one pass.
    double previousApexX = 1e9;
    for (int slope : {30, 45, 60}) {
        model.rightAngleSlider.SetValue(slope);
        // Read after the slope change, which puts the ball back at its start, and before Run moves
        // it.
        const double startHeight = HeightAboveFloor(model.s.ballY);
        double apexY = 1e9, apexX = 0;
        int phase = 1;
        model.transport.RunClick();
        for (int n = 0; model.Running() && n < 5000; ++n) {
            model.Tick();
            ASSERT_GE(model.s.phase, phase) << "phases only move forward";
            phase = static_cast<int>(model.s.phase);
            // Only points on the right plane count. The smallest ballY is the highest point, so
            // starting from 1e9 makes the first climbing tick the first candidate.
            if (phase == 3 && model.s.ballY < apexY) {
                apexY = model.s.ballY;
                apexX = model.s.ballX;
            }
        }
        ASSERT_FALSE(model.Running()) << slope;
        EXPECT_EQ(model.s.phase, 3) << slope;
        // The model stops itself once the speed has turned negative, that is, just after the ball
        // has passed its highest point.
        EXPECT_LT(model.s.speed, 0) << slope;
        EXPECT_NEAR(HeightAboveFloor(apexY), startHeight, 5.0) << slope;
        EXPECT_LT(apexX, model.s.pointX[3]) << slope << ": the ball stays on the plane";
        EXPECT_LT(apexX, previousApexX) << slope << ": steeper slope, shorter climb";
        previousApexX = apexX;
        // The ball is drawn one step back down from the apex.
        EXPECT_GT(model.s.ballY, apexY) << slope;
    }
}

// Run does not restart a finished run: phase and position stay and the speed is already negative,
// so one tick carries the ball further down the plane and the model pauses again.
TEST_F(RampTest, RunAfterTheStopMovesOneStepDownAndPausesAgain) {
    RunToStop();
    ASSERT_FALSE(model.Running());
    for (int again = 0; again < 3; ++again) {
        const double x = model.s.ballX, y = model.s.ballY, ticks = model.s.ticks;
        const int moves = surface.ballMoves;
        model.transport.RunClick();
        EXPECT_TRUE(model.Running());
        model.Tick();
        EXPECT_FALSE(model.Running());
        EXPECT_EQ(model.s.phase, 3);
        EXPECT_EQ(model.s.ticks, ticks + 1);
        EXPECT_LT(model.s.ballX, x);
        EXPECT_GT(model.s.ballY, y);
        EXPECT_EQ(surface.ballMoves, moves + 1);
        model.Tick();  // paused: nothing
        EXPECT_EQ(model.s.ticks, ticks + 1);
    }
}

TEST_F(RampTest, SliderMoveOrClearWhileRunningPausesAndResets) {
    // height and slope are what the two visible sliders should read afterwards. Moving the hidden
    // left slider changes neither, hence 100 and 45 in its row.
    const struct {
        const char* what;
        void (*act)(RampModel&);
        int height, slope;
    } cases[] = {
        {"height", [](RampModel& m) { m.ballPositionSlider.SetValue(80); }, 80, 45},
        {"right slope", [](RampModel& m) { m.rightAngleSlider.SetValue(60); }, 100, 60},
        {"hidden left slope", [](RampModel& m) { m.leftAngleSlider.SetValue(50); }, 100, 45},
        {"clear", [](RampModel& m) { m.transport.ClearClick(); }, 100, 45},
    };
    for (const auto& c : cases) {
        model.Show();
        model.transport.RunClick();
        // The speed grows by 0.1 * sin 45 = 0.0707 px per tick, so the 141 px or so down to the
        // foot take about 63 ticks.
        for (int i = 0; i < 120; ++i) model.Tick();  // well onto the floor
        ASSERT_GT(model.s.phase, 1) << c.what;
        c.act(model);
        EXPECT_FALSE(model.Running()) << c.what;
        EXPECT_EQ(model.s.phase, 1) << c.what;
        EXPECT_EQ(model.s.ticks, 0) << c.what;
        EXPECT_EQ(model.ballPositionSlider.Value(), c.height) << c.what;
        EXPECT_EQ(model.rightAngleSlider.Value(), c.slope) << c.what;
        // Uses the model's own start distance and left angle because the cases differ in them:
        // height 80 gives 200 - 80 / 0.7071 = 86.86, so 87, and the hidden slider changes the
        // angle itself.
        const double d = model.s.planeLength[0] - model.s.startDistance;
        EXPECT_DOUBLE_EQ(model.s.ballY, model.s.footY - d * std::sin(model.s.angleRad[0]) + 1) << c.what;
        // Run resumes from the start with the new setting.
        model.transport.RunClick();
        model.Tick();
        EXPECT_EQ(model.s.ticks, 1) << c.what;
    }
}

// The result is 59 and not the reset's 58: the height slider really moves from 40 to 100, so its
// Change handler recomputes the start distance.
TEST_F(RampTest, ClearAfterSliderMovesPutsSlidersBack) {
    model.ballPositionSlider.SetValue(40);
    model.rightAngleSlider.SetValue(30);
    model.transport.ClearClick();
    EXPECT_EQ(model.ballPositionSlider.Value(), 100);
    EXPECT_EQ(model.rightAngleSlider.Value(), 45);
    EXPECT_EQ(model.s.startDistance, 59);
    EXPECT_EQ(surface.captions[Caption::RightAngleLabel], L"45\u00B0");
}

// Show resets the scene but leaves the transport alone, so a running model goes on from phase 1;
// Terminate is what stops it.
TEST_F(RampTest, ShowAgainResetsWithoutTouchingRunning) {
    model.transport.RunClick();
    for (int i = 0; i < 30; ++i) model.Tick();
    model.Show();
    EXPECT_TRUE(model.Running());
    EXPECT_EQ(model.s.phase, 1);
    EXPECT_EQ(model.s.ticks, 0);
    // No slider moved, so the reset start distance stays as ResetRamp left it.
    EXPECT_EQ(model.s.startDistance, 58);
    model.Terminate();
    EXPECT_FALSE(model.Running());
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-9; }

TEST_F(RampTest, DrawingSequence) {
    // Drops what was recorded during SetUp, so that the count below covers a single redraw.
    surface.canvas.ops.clear();
    model.RedrawRamp();
    const auto& ops = surface.canvas.ops;
    // Has to end the test on a mismatch, since the loop below uses the position in ops as an index
    // into a table of 11 rows.
    ASSERT_EQ(ops.size(), 11u);

    const RampState& s = model.s;
    const double c0 = std::cos(s.angleRad[0]), s0 = std::sin(s.angleRad[0]);
    const double sd = s.startDistance;
    const double gy = s.pointY[0] + sd * c0;
    struct Expected {
        OpKind kind;
        Rgb color;
        LineStyle style;
        int width;
        double x1, y1, x2, y2;  // for arcs: centre, start, end
    };
    // Order matters because later operations paint over earlier ones: the clear comes first and
    // the solid planes last, on top of the dotted guides. Arc angles are in radians, from 135 to
    // 180 degrees at the left foot and from 0 to 45 at the right.
    const Expected expected[] = {
        {OpKind::Clear, kBlack, LineStyle::Solid, 1, 0, 0, 0, 0},
        {OpKind::Line, kBlue, LineStyle::Dot, 1, s.pointX[0], s.pointY[1], s.pointX[0], gy},
        {OpKind::Line, kBlue, LineStyle::Dot, 1, s.pointX[0], gy, s.pointX[0] + sd * c0, s.pointY[0] + sd * s0},
        {OpKind::Line, kBlue, LineStyle::Dot, 1, s.pointX[0], gy, s.pointX[3], s.pointY[0] + sd * s0},
        {OpKind::Line, kRed, LineStyle::Dot, 1, s.pointX[1], s.pointY[1], s.pointX[0], s.pointY[1]},
        {OpKind::Line, kRed, LineStyle::Dot, 1, s.pointX[2], s.pointY[2], s.pointX[3], s.pointY[2]},
        {OpKind::Arc, kRed, LineStyle::Dot, 1, s.pointX[1], s.pointY[1], kPiSingle - kPi / 4, kPiSingle},
        {OpKind::Arc, kRed, LineStyle::Dot, 1, s.pointX[2], s.pointY[2], 0, kPi / 4},
        {OpKind::Line, kBlack, LineStyle::Solid, 4, s.pointX[0], s.pointY[0], s.pointX[1], s.pointY[1]},
        {OpKind::Line, kBlack, LineStyle::Solid, 4, s.pointX[1], s.pointY[1], s.pointX[2], s.pointY[2]},
        {OpKind::Line, kBlack, LineStyle::Solid, 4, s.pointX[2], s.pointY[2], s.pointX[3], s.pointY[3]},
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const DrawOp& op = ops[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(op.kind, e.kind);
        if (op.kind == OpKind::Clear) continue;
        EXPECT_EQ(op.color, e.color);
        EXPECT_EQ(op.state.drawStyle, e.style);
        EXPECT_EQ(op.state.drawWidth, e.width);
        EXPECT_EQ(op.state.fillStyle, FillStyle::Solid);
        EXPECT_TRUE(Near(op.x1, e.x1) && Near(op.y1, e.y1));
        if (op.kind == OpKind::Arc) {
            EXPECT_EQ(op.radius, 20);
            EXPECT_TRUE(Near(op.start, e.x2) && Near(op.end, e.y2)) << op.start << " " << op.end;
        } else {
            EXPECT_TRUE(Near(op.x2, e.x2) && Near(op.y2, e.y2)) << op.x2 << "," << op.y2;
        }
    }
    // Geometry of the reset scene and the canvas labels.
    EXPECT_NEAR(s.pointX[0], 8.58, 0.01);
    EXPECT_NEAR(s.pointY[0], 58.58, 0.01);
    EXPECT_NEAR(s.pointX[3], 491.42, 0.01);
    EXPECT_EQ(surface.labels[Caption::BallPositionLabel].left, s.pointX[0] + 5);
    EXPECT_EQ(surface.labels[Caption::BallPositionLabel].top, 185);
    // The label's right edge ends 30 px left of the foot at 150, mirroring the right label, which
    // starts 30 px beyond the foot at 350.
    EXPECT_EQ(surface.labels[Caption::LeftAngleLabel].left, 150 - (33 + 30));
    EXPECT_EQ(surface.labels[Caption::RightAngleLabel].left, 380);
    EXPECT_EQ(surface.labels[Caption::RightAngleLabel].top, 185);
    EXPECT_EQ(surface.canvas.DrawWidth(), 4);
}

TEST_F(RampTest, PhasesChangeAtTheFloorAndAtTheRightFoot) {
    model.transport.RunClick();
    // Zero means not seen yet, which works because n counts from 1.
    int floorTick = 0, climbTick = 0;
    for (int n = 1; model.Running() && n < 5000; ++n) {
        model.Tick();
        if (!floorTick && model.s.phase == 2) {
            floorTick = n;
            EXPECT_GT(model.s.ballY, model.s.pointY[1] - model.s.ballOffsetY);
            // The tick counter starts over on reaching the floor, so only floorTick still holds
            // the number of ticks since Run.
            EXPECT_EQ(model.s.ticks, 0);
        }
        if (!climbTick && model.s.phase == 3) {
            climbTick = n;
            // With the right foot at 350 the bound is 350 - 15 - 2 = 333: the climb may begin
            // while the reference point is still short of the foot.
            EXPECT_GT(model.s.ballX, model.s.pointX[2] - 15 - 2);
        }
    }
    EXPECT_GT(floorTick, 0);
    EXPECT_GT(climbTick, floorTick);
    // The floor speed is what the left plane built up, including the tick that changed the phase;
    // 60 ticks, for example, would give 0.0707 * 60 = 4.24.
    EXPECT_NEAR(model.s.floorSpeed, 0.1 * std::sin(kPi / 4) * floorTick, 1e-9);
}

}  // namespace
}  // namespace sim::ramp
