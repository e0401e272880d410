/*
 * Drives a longitudinal wave model through its sliders and transport, and checks the model's
 * settings, the captions echoed to a fake surface and the recorded drawing calls. The fixture
 * shows the model first, so a test starts paused with the front at 0. Ticks move the wave only
 * after a run click, and a slider change pauses it again, so sliders are set before a run that
 * should go on. Expected positions are looked up by index in one picture: row points, then graph
 * points, then balls.
 */
#include "longitudinal_model.h"
#include "wave_test_surface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sim::longitudinal {
namespace {

using namespace sim::waves;
using namespace sim::waves::fakes;

class LongitudinalTest : public ::testing::Test {
protected:
    // Declared before the model, whose constructor takes a reference to it: members are built in
    // this order and destroyed in reverse.
    FakeSurface surface;
    LongitudinalModel model{surface};

    void SetUp() override { model.Show(); }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) model.Tick();
    }
    // Runs from the current settings; drawing into nothing when `quiet`.
    void Run(int ticks, bool quiet = false) {
        // The cast gives both arms of the conditional one type, since the two canvases are
        // different classes. A quiet run leaves the recording untouched, so Picture() still
        // returns the picture from before the run until something is drawn again.
        surface.canvas = quiet ? static_cast<Canvas*>(&surface.null) : &surface.recording;
        model.transport.RunClick();
        Ticks(ticks);
        surface.canvas = &surface.recording;
    }
    std::vector<DrawOp> Picture() { return LastPicture(surface.recording); }
};

TEST_F(LongitudinalTest, ShowMovesTheSlidersEchoesTheSettingsAndDrawsTheMediumAtRest) {
    EXPECT_EQ(model.frequencySlider.Value(), 5);
    EXPECT_EQ(model.amplitudeSlider.Value(), 25);
    EXPECT_EQ(model.materialSlider.Value(), 5);
    EXPECT_EQ(model.distanceSlider.Value(), 2);
    EXPECT_EQ(surface.captions[Setting::Frequency], L"0.005");
    EXPECT_EQ(surface.captions[Setting::Amplitude], L"25");
    EXPECT_EQ(surface.captions[Setting::Material], L"5");
    EXPECT_EQ(surface.captions[Setting::Distance], L"20");
    EXPECT_FALSE(model.Running());
    EXPECT_EQ(model.s.time, 0);
    EXPECT_TRUE(model.s.propagating);

    // Rows, graph, then the marked particles (every 20 px: 21 columns of 5).
    const std::vector<DrawOp> p = Picture();
    // 2005 row points, 401 graph points and 105 balls make 2511 calls. This is an ASSERT because
    // the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(p.size(), 401u * 5 + 401 + 21 * 5);
    for (int i = 0; i <= kLength; ++i)
        for (int r = 1; r <= kRows; ++r) {
            // Points come column by column with the five rows inside: i = 3, r = 2 is index 16, at
            // x 83 and y 60.
            const DrawOp& op = p[static_cast<std::size_t>(i * kRows + r - 1)];
            ASSERT_EQ(op.kind, OpKind::Point);
            EXPECT_EQ(op.x1, 80 + i);
            EXPECT_EQ(op.y1, 80 - 10 * r);
            EXPECT_EQ(op.color, kGreen);
        }
    for (int i = 0; i <= kLength; ++i) {
        const DrawOp& op = p[2005u + static_cast<std::size_t>(i)];
        EXPECT_EQ(op.x1, 80 + i);
        EXPECT_EQ(op.y1, 160);
    }
    for (std::size_t k = 0; k < 105; ++k) {
        // Balls follow the 2005 + 401 points, also column by column: k = 7 is column 1, row 3, so
        // x 100 and y 50.
        const DrawOp& op = p[2406 + k];
        ASSERT_EQ(op.kind, OpKind::Ellipse);
        EXPECT_EQ(op.x1, 80 + 20 * static_cast<int>(k / 5));
        EXPECT_EQ(op.y1, 80 - 10 * static_cast<int>(k % 5 + 1));
        EXPECT_EQ(op.radius, 5);
        EXPECT_EQ(op.color, kRed);
        EXPECT_EQ(op.state.fillColor, kRed);
        EXPECT_EQ(op.state.fillStyle, FillStyle::Solid);
    }
}

TEST_F(LongitudinalTest, ScalesAreKeptAsTheBackground) {
    surface.recording.ops.clear();
    model.DrawAxes(surface.recording);
    const auto& ops = surface.recording.ops;
    ASSERT_GE(ops.size(), 2u);
    EXPECT_EQ(ops.front().kind, OpKind::Clear);
    EXPECT_EQ(ops.back().kind, OpKind::KeepAsBackground);
    EXPECT_EQ(ops.back().state.fillStyle, FillStyle::Solid);
    EXPECT_EQ(ops.back().state.drawWidth, 1);
    EXPECT_EQ(ops.back().state.drawStyle, LineStyle::Solid);

    // The three axes, black; 21 red ticks on each.
    const std::vector<DrawOp> lines = OpsOf(surface.recording, OpKind::Line);
    // Each scale gives one axis line and 21 ticks, so the axes stand at indexes 0, 22 and 44.
    ASSERT_EQ(lines.size(), 66u);
    auto line = [](const DrawOp& l) { return std::array<double, 4>{l.x1, l.y1, l.x2, l.y2}; };
    EXPECT_EQ(line(lines[0]), (std::array<double, 4>{80, 80, 480, 80}));
    EXPECT_EQ(line(lines[22]), (std::array<double, 4>{80, 110, 80, 210}));
    EXPECT_EQ(line(lines[44]), (std::array<double, 4>{80, 160, 480, 160}));
    int black = 0, longTicks = 0;
    for (const DrawOp& l : lines) {
        black += l.color == kBlack;
        // A long tick spans 4 px, in y across a horizontal axis and in x beside the vertical one.
        // The colour test keeps the axes themselves out.
        longTicks += l.color == kRed && (std::fabs(l.y2 - l.y1) == 4 || std::fabs(l.x2 - l.x1) == 4);
    }
    EXPECT_EQ(black, 3);
    // Six on the particle axis (0 to 400 by 80), five on the vertical one (50 to -50 by 25) and
    // five on the graph's axis, whose 0 carries no number.
    EXPECT_EQ(longTicks, 6 + 5 + 5);
    EXPECT_EQ(line(lines[1]), (std::array<double, 4>{80, 78, 80, 82}));    // 0, long
    EXPECT_EQ(line(lines[2]), (std::array<double, 4>{100, 79, 100, 81}));  // 20, short
    EXPECT_EQ(line(lines[23]), (std::array<double, 4>{80, 110, 76, 110})); // 50, long
    EXPECT_EQ(line(lines[24]), (std::array<double, 4>{80, 115, 78, 115}));
    EXPECT_EQ(line(lines[45]), (std::array<double, 4>{80, 159, 80, 161})); // the graph's 0 is short

    struct Text {
        const wchar_t* text;
        double x, y;
    };
    // In printing order: particle axis, vertical scale, graph axis. The 80 belongs to the tick at
    // x 160 and is printed 12 px left and 2 px below, at 148, 82; the 50 belongs to y 110 and is
    // printed 19 px left and 5 px above, at 61, 105. Numbers that are not negative carry a leading
    // blank.
    const Text expected[] = {
        {L" 0", 68, 82},    {L" 80", 148, 82},  {L" 160", 228, 82}, {L" 240", 308, 82},  {L" 320", 388, 82},
        {L" 400", 468, 82}, {L" 50", 61, 105},  {L" 25", 61, 130},  {L" 0", 61, 155},    {L"-25", 61, 180},
        {L"-50", 61, 205},  {L" 80", 148, 162}, {L" 160", 228, 162}, {L" 240", 308, 162}, {L" 320", 388, 162},
        {L" 400", 468, 162},
    };
    const std::vector<DrawOp> texts = OpsOf(surface.recording, OpKind::Text);
    ASSERT_EQ(texts.size(), std::size(expected));
    for (std::size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(texts[k].text, expected[k].text) << k;
        EXPECT_EQ(texts[k].x1, expected[k].x) << k;
        EXPECT_EQ(texts[k].y1, expected[k].y) << k;
    }
}

// The front moves by the speed per tick; each tick first draws the picture of the
// Time it starts with, so the first tick still shows the medium at rest.
TEST_F(LongitudinalTest, WaveFrontAdvancesBySpeedPerTick) {
    model.transport.RunClick();
    // Tick 81 is the one that draws the front at 400, on the last particle.
    for (int tick = 1; tick <= 81; ++tick) {
        surface.recording.ops.clear();
        model.Tick();
        const int front = 5 * (tick - 1);
        const std::vector<DrawOp> p = Picture();
        auto graphY = [&](int i) { return p[2005u + static_cast<std::size_t>(i)].y1; };
        auto rowX = [&](int i) { return p[static_cast<std::size_t>(i * kRows)].x1; };
        for (int i = front + 1; i <= kLength; ++i) ASSERT_EQ(graphY(i), 160) << "tick " << tick << " i " << i;
        // A quarter wavelength (50 px) behind the front a particle is a full
        // amplitude forward; half a wavelength behind it, back at rest; then back.
        if (front >= 150) {
            // With the front at 200, particle 150 has phase 50 and sine 1, so its graph point is
            // at y 135 and its row point at x 80 + 150 + 25 = 255. Canvas y grows downwards, so a
            // forward displacement lowers y. The condition above also keeps front - 150 from going
            // negative.
            EXPECT_EQ(graphY(front - 50), 160 - 25) << tick;
            EXPECT_EQ(rowX(front - 50), 80 + front - 50 + 25) << tick;
            EXPECT_EQ(graphY(front - 100), 160) << tick;
            EXPECT_EQ(graphY(front - 150), 160 + 25) << tick;
        }
    }
    EXPECT_EQ(model.s.time, 405);  // past the right end after 80 ticks
    // The front has left the medium, but propagation lasts until Time reaches ten wavelengths,
    // 2000 here.
    EXPECT_TRUE(model.s.propagating);
}

TEST_F(LongitudinalTest, DisplacementIsRoundedToWholePixelsAndZeroAheadOfTheFront) {
    // With amplitude 1 the result is the sine itself, rounded, so one step of Time across 0.5
    // shows the change. Time is set directly, without ticks.
    model.amplitudeSlider.SetValue(1);
    model.s.time = 16;  // sin(0.16 pi) = 0.48
    EXPECT_EQ(model.D(0), 0);
    model.s.time = 17;  // sin(0.17 pi) = 0.51
    EXPECT_EQ(model.D(0), 1);
    EXPECT_EQ(model.D(17), 0);
    EXPECT_EQ(model.D(18), 0) << "ahead of the front";
    model.s.propagating = false;
    EXPECT_EQ(model.D(200), 1) << "with no front every particle moves: sin(-1.83 pi) = 0.51";
    model.s.time = 0;
    EXPECT_EQ(model.D(350), 1) << "sin(-1.75 * 2 pi) = 0.71";
}

// When the front has gone ten wavelengths Propagating ends and Time starts again
// one wavelength in; then it wraps the same way every nine wavelengths.
TEST_F(LongitudinalTest, PropagatingEndsAfterTenWavelengthsAndTimeWraps) {
    // The tick counts are distances divided by the speed and rounded up. For {3, 7}, 3333.3 / 7 =
    // 476.2 gives 477 ticks, and (3333.3 - 333) / 7 = 428.6 gives 429 to the next wrap.
    struct Case {
        int frequency, material;
        int ticks;      // until Propagating ends
        int wrappedTo;  // nearest(Period)
        int rewrap;     // ticks to the next wrap
    };
    const Case cases[] = {
        {5, 5, 400, 200, 360},      // the start values
        {1, 10, 1000, 1000, 900},   // the longest wavelength at the highest speed: Time reaches 10000
        {1, 3, 3334, 1000, 3000},   // Time's largest value, 10002, is never stored
        {3, 7, 477, 333, 429},      // 3333.3: 477 * 7 = 3339
        {10, 1, 1000, 100, 900},
    };
    for (const Case& c : cases) {
        // Must come before the sliders are set, because it puts them back to their start values
        // along with Time.
        model.Clear();
        model.frequencySlider.SetValue(c.frequency);
        model.materialSlider.SetValue(c.material);
        const double period = 1000.0 / c.frequency;
        surface.canvas = &surface.null;
        model.transport.RunClick();
        int maxTime = 0;
        // Stops one tick short, so that the state can be checked on both sides of the tick that
        // ends propagation.
        for (int t = 1; t < c.ticks; ++t) {
            model.Tick();
            maxTime = std::max<int>(maxTime, model.s.time);
        }
        EXPECT_TRUE(model.s.propagating) << c.frequency << "/" << c.material;
        EXPECT_LT(maxTime, 10 * period) << c.frequency << "/" << c.material;
        model.Tick();
        EXPECT_FALSE(model.s.propagating) << c.frequency << "/" << c.material;
        EXPECT_EQ(model.s.time, c.wrappedTo) << c.frequency << "/" << c.material;
        Ticks(c.rewrap - 1);
        EXPECT_GT(model.s.time, c.wrappedTo) << c.frequency << "/" << c.material;
        model.Tick();
        EXPECT_EQ(model.s.time, c.wrappedTo) << c.frequency << "/" << c.material;
        surface.canvas = &surface.recording;
    }
}

TEST_F(LongitudinalTest, ShorterWavelengthLateInTheRunWrapsAtOnce) {
    model.frequencySlider.SetValue(1);
    model.materialSlider.SetValue(10);
    Run(990, true);
    // 990 ticks of 10 px, just below the limit of 10000 for a wavelength of 1000.
    EXPECT_EQ(model.s.time, 9900);
    model.frequencySlider.SetValue(10);  // pauses
    EXPECT_FALSE(model.Running());
    Run(1);
    // The new limit is 10 * 100 = 1000. The tick takes Time to 9910, past that limit, and Time
    // becomes one new wavelength however large the excess.
    EXPECT_EQ(model.s.time, 100);
    EXPECT_FALSE(model.s.propagating);
}

TEST_F(LongitudinalTest, SliderChangePausesAndRunGoesOnWithTheSameFront) {
    Run(30);
    EXPECT_EQ(model.s.time, 150);
    surface.recording.ops.clear();
    model.materialSlider.SetValue(10);
    EXPECT_FALSE(model.Running());
    EXPECT_EQ(model.s.speed, 10);
    EXPECT_EQ(surface.captions[Setting::Material], L"10");
    // Scales again, then the wave where it stood.
    const auto& ops = surface.recording.ops;
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.front().kind, OpKind::Clear);
    EXPECT_EQ(OpsOf(surface.recording, OpKind::KeepAsBackground).size(), 1u);
    // The new speed affects only later ticks, so particle 100 still has phase 50 in this picture.
    EXPECT_EQ(Picture()[2005u + 100].y1, 160 - 25);  // 50 px behind the front

    Ticks(5);
    EXPECT_EQ(model.s.time, 150) << "paused";
    Run(2);
    EXPECT_EQ(model.s.time, 170);
    EXPECT_TRUE(model.s.propagating);
}

TEST_F(LongitudinalTest, EachSliderSetsItsSettingAndLabel) {
    surface.recording.decimalSeparator = L',';
    struct Case {
        SliderModel* slider;
        int value;
        Setting setting;
        const wchar_t* label;
    };
    const Case cases[] = {
        {&model.amplitudeSlider, 50, Setting::Amplitude, L"50"},
        {&model.frequencySlider, 7, Setting::Frequency, L"0,007"},
        {&model.frequencySlider, 10, Setting::Frequency, L"0,01"},
        {&model.materialSlider, 1, Setting::Material, L"1"},
        {&model.distanceSlider, 5, Setting::Distance, L"50"},
    };
    for (const Case& c : cases) {
        // Started again for each case, so that the check for a pause tests this change and not an
        // earlier one.
        model.transport.RunClick();
        c.slider->SetValue(c.value);
        EXPECT_EQ(surface.captions[c.setting], c.label);
        EXPECT_FALSE(model.Running());
    }
    EXPECT_EQ(model.s.amplitude, 50);
    EXPECT_DOUBLE_EQ(model.s.frequency, 0.01);
    EXPECT_DOUBLE_EQ(model.s.period, 100);
    EXPECT_EQ(model.s.speed, 1);
    EXPECT_EQ(model.s.distance, 50);
}

TEST_F(LongitudinalTest, ShowAgainWritesTheLabelsWhereNoSliderMoves) {
    // Emptied so that a caption found below must have been written by this Show.
    surface.captions.clear();
    model.Show();  // every slider already stands at its value: no Change
    EXPECT_EQ(surface.captions[Setting::Frequency], L"0.005");
    EXPECT_EQ(surface.captions[Setting::Amplitude], L"25");
    EXPECT_EQ(surface.captions[Setting::Material], L"5");
    EXPECT_EQ(surface.captions[Setting::Distance], L"20");
}

TEST_F(LongitudinalTest, ClearWhileRunningPutsEverythingBackAtRestAndPauses) {
    model.amplitudeSlider.SetValue(40);
    model.distanceSlider.SetValue(1);
    // 400 ticks end propagation; 100 more bring Time from 200 to 700 with the model still running.
    Run(500, true);
    ASSERT_FALSE(model.s.propagating);
    ASSERT_TRUE(model.Running());
    model.transport.ClearClick();
    EXPECT_FALSE(model.Running());
    EXPECT_EQ(model.s.time, 0);
    EXPECT_TRUE(model.s.propagating);
    EXPECT_EQ(model.amplitudeSlider.Value(), 25);
    EXPECT_EQ(model.distanceSlider.Value(), 2);
    EXPECT_EQ(surface.captions[Setting::Amplitude], L"25");
    const std::vector<DrawOp> p = Picture();
    // 21 columns of balls show that the spacing is back to 20 px; at 10 px there would be 41.
    ASSERT_EQ(p.size(), 401u * 5 + 401 + 21 * 5);
    for (int i = 0; i <= kLength; ++i) EXPECT_EQ(p[2005u + static_cast<std::size_t>(i)].y1, 160);
}

TEST_F(LongitudinalTest, BallsOverlapInCompressionsAtAmplitudeFiftyAndDistanceTen) {
    model.amplitudeSlider.SetValue(50);
    model.distanceSlider.SetValue(1);
    Run(400, true);
    ASSERT_FALSE(model.s.propagating);
    // The quiet run drew nothing into the recording, so one recorded tick is needed. It shows Time
    // 200, where the wrap left it, before moving on.
    Run(1);
    std::vector<double> xs;
    for (const DrawOp& op : Picture())
        if (op.kind == OpKind::Ellipse && op.y1 == 70) xs.push_back(op.x1);
    // y 70 picks out the row nearest the axis, which has 400 / 10 + 1 balls.
    ASSERT_EQ(xs.size(), 41u);
    double closest = 1e9;
    // The gap is signed and turns negative where a ball has passed its neighbour: D(200) = 0 and
    // D(210) = -15 change the 10 px between them to -5.
    for (std::size_t k = 1; k < xs.size(); ++k) closest = std::min(closest, xs[k] - xs[k - 1]);
    EXPECT_LT(closest, 2 * kBallRadius);
    // Every displaced position stays on the canvas.
    for (const DrawOp& op : Picture()) {
        EXPECT_GE(op.x1 - op.radius, 0);
        EXPECT_LE(op.x1 + op.radius, 561);
    }
}

TEST_F(LongitudinalTest, FrequencyTenRepeatsEveryHundredPixels) {
    model.frequencySlider.SetValue(10);
    Run(1000, true);
    ASSERT_FALSE(model.s.propagating);
    // At frequency 0.01 a shift of 100 px is one full turn of the sine.
    for (int i = 0; i + 100 <= kLength; ++i) EXPECT_EQ(model.D(i), model.D(i + 100)) << i;
    int crossings = 0;
    // Zero counts as not positive. Two changes per wavelength make eight over 400 px; the limit
    // allows for one lost at an end.
    for (int i = 1; i <= kLength; ++i) crossings += (model.D(i - 1) > 0) != (model.D(i) > 0);
    EXPECT_GE(crossings, 7);  // four wavelengths
}

}  // namespace
}  // namespace sim::longitudinal
