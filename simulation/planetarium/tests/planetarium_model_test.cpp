#include "body_pictures.h"
#include "planetarium_model.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

namespace sim::planetarium {
namespace {

struct Centre {
    double x = -1, y = -1;
};

class FakeTimer : public IntervalTimer {
public:
    std::int32_t interval = 1000;
    int sets = 0;
    void SetInterval(std::int32_t ms) override {
        interval = ms;
        ++sets;
    }
    std::int32_t Interval() const override { return interval; }
};

class FakeSurface : public PlanetariumSurface {
public:
    RecordingCanvas canvas[2]{{312, 270}, {312, 270}};
    std::map<std::pair<View, int>, Centre> sprites;  // sprite centres
    int tracks = 1;
    std::wstring frames = L"20";
    FakeTimer timer;
    int runEnabled = 0;

    Canvas& PicCanvas(View v) override { return canvas[static_cast<int>(v)]; }
    void MoveSprite(View v, int body, double left, double top) override {
        const double half = kSpriteSize[body - 1] / 2.0;
        sprites[{v, body}] = {left + half, top + half};
    }
    int Tracks() const override { return tracks; }
    void SetFramesCaption(const std::wstring& text) override { frames = text; }
    std::wstring FramesCaption() const override { return frames; }
    IntervalTimer& Timer1() override { return timer; }
    void EnableRun() override { ++runEnabled; }

    void ForgetDrawing() {
        for (auto& c : canvas) c.ops.clear();
    }
};

std::vector<DrawOp> OpsOf(const RecordingCanvas& c, OpKind kind) {
    std::vector<DrawOp> out;
    for (const auto& op : c.ops)
        if (op.kind == kind) out.push_back(op);
    return out;
}

constexpr double kDeg = 3.14159265358979 / 180;

class PlanetariumTest : public testing::Test {
protected:
    FakeSurface surface;
    PlanetariumModel model{surface};

    void SetUp() override {
        model.InitProperties();
        model.Show();
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) model.Tick();
    }
    Centre At(View v, int body) { return surface.sprites[{v, body}]; }
};

TEST_F(PlanetariumTest, ShowPaintsStarFieldsAndPutsTheBodiesOnOneLine) {
    EXPECT_FALSE(model.Running());
    EXPECT_EQ(model.frameRate.slider.Value(), 20);
    EXPECT_EQ(surface.frames, L"20");
    EXPECT_EQ(surface.runEnabled, 1);

    // Sun-centred: Sun, Earth 40 px and Mars 80 px to its right on y = 133.
    const double left[3] = {154, 194, 234};
    // Earth-centred: the Earth where the Sun stood, the Sun 40 px left of it.
    const double right[3] = {114, 154, 194};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_DOUBLE_EQ(At(View::SunCentred, k).x, left[k - 1]) << k;
        EXPECT_DOUBLE_EQ(At(View::EarthCentred, k).x, right[k - 1]) << k;
        EXPECT_DOUBLE_EQ(At(View::SunCentred, k).y, 133) << k;
        EXPECT_DOUBLE_EQ(At(View::EarthCentred, k).y, 133) << k;
    }

    // Each canvas: black box over the whole area, 100 white stars, kept as the
    // background, then one trail point per body in its colour.
    for (int v = 0; v < 2; ++v) {
        const auto& ops = surface.canvas[v].ops;
        ASSERT_EQ(ops.size(), 1u + 100u + 1u + 3u) << v;
        EXPECT_EQ(ops[0].kind, OpKind::Box);
        EXPECT_TRUE(ops[0].filled);
        EXPECT_EQ(ops[0].color, kBlack);
        EXPECT_EQ(ops[0].x2, 312);
        EXPECT_EQ(ops[0].y2, 270);
        for (int i = 1; i <= 100; ++i) {
            EXPECT_EQ(ops[i].kind, OpKind::Point);
            EXPECT_EQ(ops[i].color, kWhite);
            EXPECT_TRUE(ops[i].x1 >= 0 && ops[i].x1 < 312 && ops[i].y1 >= 0 && ops[i].y1 < 270);
        }
        EXPECT_EQ(ops[101].kind, OpKind::KeepAsBackground);
        for (int k = 1; k <= 3; ++k) {
            const DrawOp& p = ops[101 + k];
            EXPECT_EQ(p.kind, OpKind::Point);
            EXPECT_EQ(p.color, kStartTable[k - 1].trailColour);
            EXPECT_DOUBLE_EQ(p.x1, v == 0 ? left[k - 1] : right[k - 1]);
            EXPECT_DOUBLE_EQ(p.y1, 133);
        }
    }
}

TEST_F(PlanetariumTest, SavedFrameRateIsReplacedByTwentyAtShow) {
    model.frameRate.ReadProperties(7);
    EXPECT_EQ(model.frameRate.framesPerSecond, 7);
    model.Show();
    EXPECT_EQ(model.frameRate.framesPerSecond, 20);
    EXPECT_EQ(surface.frames, L"20");
}

TEST_F(PlanetariumTest, NothingMovesUntilRun) {
    const Centre earth = At(View::SunCentred, 2);
    Ticks(5);
    EXPECT_EQ(At(View::SunCentred, 2).x, earth.x);
    EXPECT_EQ(model.bodies(2).angle, 0);
}

TEST_F(PlanetariumTest, EarthAndMarsTurnClockwiseAboutTheSunAtTheirRadii) {
    model.transport.RunClick();
    EXPECT_EQ(surface.timer.interval, 50);
    Ticks(1);
    // y grows downwards: a growing angle turns clockwise on the screen.
    EXPECT_NEAR(model.bodies(2).x, 154 + 40 * std::cos(5.4 * kDeg), 1e-9);
    EXPECT_NEAR(model.bodies(2).y, 133 + 40 * std::sin(5.4 * kDeg), 1e-9);
    EXPECT_NEAR(model.bodies(3).x, 154 + 80 * std::cos(2 * kDeg), 1e-9);
    EXPECT_NEAR(model.bodies(3).y, 133 + 80 * std::sin(2 * kDeg), 1e-9);

    Ticks(179);
    // Mars has made one turn, the Earth 2.7 (972 degrees).
    EXPECT_NEAR(model.bodies(3).x, 234, 1e-9);
    EXPECT_NEAR(model.bodies(3).y, 133, 1e-9);
    EXPECT_NEAR(model.bodies(2).angle, 972, 1e-9);
    EXPECT_NEAR(model.bodies(2).x, 154 + 40 * std::cos(252 * kDeg), 1e-9);
    EXPECT_NEAR(model.bodies(2).y, 133 + 40 * std::sin(252 * kDeg), 1e-9);
    EXPECT_EQ(model.bodies(1).x, 154);
    EXPECT_EQ(model.bodies(1).y, 133);

    // The Earth-centred view keeps the Earth on the Sun's place and shifts the
    // rest by the Earth's rounded offset.
    const orbits::Offset d = model.bodies.OffsetOf(2, 1);
    EXPECT_EQ(d.dx, std::lround(40 * std::cos(252 * kDeg)));
    EXPECT_EQ(At(View::EarthCentred, 1).x, 154 - d.dx);
    EXPECT_EQ(At(View::EarthCentred, 1).y, 133 - d.dy);
    EXPECT_NEAR(At(View::EarthCentred, 3).x, model.bodies(3).x - d.dx, 1e-12);
}

TEST_F(PlanetariumTest, TrailsFollowTheCheckBox) {
    model.transport.RunClick();
    surface.ForgetDrawing();
    Ticks(3);
    // Checked: three points per view and tick, nothing cleared.
    for (auto& c : surface.canvas) {
        EXPECT_TRUE(OpsOf(c, OpKind::Clear).empty());
        EXPECT_EQ(OpsOf(c, OpKind::Point).size(), 9u);
    }
    // In the Earth-centred view the Earth's trail point stays on (154, 133).
    for (const DrawOp& p : OpsOf(surface.canvas[1], OpKind::Point))
        if (p.color == kStartTable[1].trailColour) {
            EXPECT_NEAR(p.x1, 154, 0.5);
            EXPECT_NEAR(p.y1, 133, 0.5);
        }

    // Unchecked: each tick clears both views back to their star fields and sets no point.
    surface.tracks = 0;
    surface.ForgetDrawing();
    Ticks(2);
    for (auto& c : surface.canvas) {
        EXPECT_EQ(OpsOf(c, OpKind::Clear).size(), 2u);
        EXPECT_TRUE(OpsOf(c, OpKind::Point).empty());
    }

    // Checked again: new trails start at the current positions.
    surface.tracks = 1;
    surface.ForgetDrawing();
    Ticks(1);
    const auto points = OpsOf(surface.canvas[0], OpKind::Point);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[1].x1, model.bodies(2).x);
    EXPECT_DOUBLE_EQ(points[1].y1, model.bodies(2).y);
}

TEST_F(PlanetariumTest, ClearDuringARunErasesTrailsAndGoesOnFromTheStart) {
    model.transport.RunClick();
    Ticks(10);
    surface.ForgetDrawing();
    model.transport.ClearClick();
    EXPECT_TRUE(model.Running()) << "the slider already stood at 20";
    for (auto& c : surface.canvas) {
        ASSERT_FALSE(c.ops.empty());
        EXPECT_EQ(c.ops[0].kind, OpKind::Clear);
    }
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(model.bodies(k).x, kStartTable[k - 1].x);
        EXPECT_EQ(model.bodies(k).angle, 0);
    }
    EXPECT_DOUBLE_EQ(At(View::SunCentred, 2).x, 194);
    Ticks(1);
    EXPECT_NEAR(model.bodies(2).angle, 5.4, 1e-12);

    // After a frame-rate change and a new Run, Clear moves the slider back to 20, which pauses.
    model.frameRate.slider.SetValue(35);
    model.transport.RunClick();
    EXPECT_EQ(surface.timer.interval, 1000 / 35);
    model.transport.ClearClick();
    EXPECT_FALSE(model.Running());
    EXPECT_EQ(surface.frames, L"20");
}

TEST_F(PlanetariumTest, FrameRateSliderPausesAndTakesEffectAtTheNextRun) {
    struct Case {
        int value;
        std::int32_t interval;
    };
    for (const Case c : {Case{50, 20}, Case{1, 1000}, Case{3, 333}, Case{20, 50}}) {
        model.transport.RunClick();
        ASSERT_TRUE(model.Running());
        model.transport.ButtonMouseMove(TransportButton::Run);
        const std::int32_t before = surface.timer.interval;
        model.frameRate.slider.SetValue(c.value);
        EXPECT_FALSE(model.Running()) << c.value;
        EXPECT_EQ(surface.frames, std::to_wstring(c.value));
        EXPECT_EQ(model.transport.Look(TransportButton::Run), ButtonLook::Normal);
        EXPECT_EQ(surface.timer.interval, before) << "not before the next Run";
        model.transport.RunClick();
        EXPECT_EQ(surface.timer.interval, c.interval) << c.value;
    }
    // A second Run while running applies nothing again.
    const int sets = surface.timer.sets;
    model.transport.RunClick();
    EXPECT_EQ(surface.timer.sets, sets);
}

TEST(OrbitEngine, TurnsEveryLaterBodyAboutEachCentreButTheLastTwo) {
    orbits::OrbitEngine e;
    EXPECT_EQ(e.BodyCount(), 0);
    e.Advance();  // empty table: nothing to do
    // Four bodies: centres 1 and 2; body 3 and 4 turn about 1, then 3 and 4 about 2.
    const orbits::Body table[] = {{0, 0, 0, 0, {}}, {10, 0, 0, 90, {}}, {20, 0, 0, 90, {}}, {0, 5, 90, 0, {}}};
    e.Init(table);
    e.Advance();
    // Body 2 about 1: 90 degrees at radius 10.
    EXPECT_NEAR(e(2).x, 0, 1e-9);
    EXPECT_NEAR(e(2).y, 10, 1e-9);
    // Body 3: about 1 to (0, 20) at 90 degrees, then about 2 (now at (0, 10)) to 180 degrees at radius 10.
    EXPECT_NEAR(e(3).angle, 180, 1e-12);
    EXPECT_NEAR(e(3).x, -10, 1e-9);
    EXPECT_NEAR(e(3).y, 10, 1e-9);
    // Body 4 stays at 90 degrees: radius 5 about 1, then radius 5 about 2.
    EXPECT_NEAR(e(4).x, 0, 1e-9);
    EXPECT_NEAR(e(4).y, 15, 1e-9);
}

}  // namespace
}  // namespace sim::planetarium

namespace sim::orbits {
namespace {

TEST(BodyPictures, DiscOfTheBodysColourOnABlackSquareOfTheSpriteSize) {
    struct Case {
        BodyPicture which;
        int size;
    };
    for (const Case c : {Case{BodyPicture::Sun, 40}, Case{BodyPicture::Earth, 8}, Case{BodyPicture::Mars, 16}}) {
        RecordingCanvas canvas(c.size, c.size);
        DrawBodyPicture(canvas, c.which);
        ASSERT_EQ(canvas.ops.size(), 2u);
        const DrawOp& box = canvas.ops[0];
        EXPECT_EQ(box.kind, OpKind::Box);
        EXPECT_TRUE(box.filled);
        EXPECT_EQ(box.color, kBlack);
        EXPECT_EQ(box.x2, c.size - 1);
        const DrawOp& disc = canvas.ops[1];
        EXPECT_EQ(disc.kind, OpKind::Ellipse);
        EXPECT_EQ(disc.state.fillStyle, FillStyle::Solid);
        EXPECT_EQ(disc.state.fillColor, LookOf(c.which).fill);
        // Centred, inside the square, and at least half of it across.
        EXPECT_DOUBLE_EQ(disc.x1, (c.size - 1) / 2.0);
        EXPECT_DOUBLE_EQ(disc.y1, (c.size - 1) / 2.0);
        EXPECT_LE(disc.radius, c.size / 2.0);
        EXPECT_GE(disc.radius, c.size / 4.0);
    }
}

}  // namespace
}  // namespace sim::orbits
