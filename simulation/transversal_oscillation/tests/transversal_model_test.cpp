/*
 * Drives the transverse wave model without a window or timer and checks its captions, drawing and
 * timing. The model draws on a fake surface that records each operation; the tests click Run, call
 * Tick themselves and read the last picture back from the recording. The fixture shows the model
 * before each test, so a test starts from the echoed default settings and a flat string. Long runs
 * swap in the null canvas and look at the model's state instead.
 */
#include "transversal_model.h"
#include "wave_test_surface.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sim::transversal {
namespace {

using namespace sim::waves;
using namespace sim::waves::fakes;

class TransversalTest : public ::testing::Test {
protected:
    // Declared before the model, which is built on it, so the surface is also destroyed after the
    // model.
    FakeSurface surface;
    TransversalModel model{surface};

    void SetUp() override { model.Show(); }
    void Run(int ticks) {
        model.transport.RunClick();
        for (int i = 0; i < ticks; ++i) model.Tick();
    }
    std::vector<DrawOp> Picture() { return LastPicture(surface.recording); }
    // The string's points in the picture of one more tick.
    std::vector<double> TickString() {
        // Drops what was drawn earlier, so the points returned belong to this tick. They come in
        // drawing order, left to right, which makes the index the distance from the string's left
        // end.
        surface.recording.ops.clear();
        model.Tick();
        std::vector<double> ys;
        for (const DrawOp& op : Picture())
            if (op.kind == OpKind::Point) ys.push_back(op.y1);
        return ys;
    }
};

TEST_F(TransversalTest, ShowEchoesEverySettingEvenWhereTheSliderDoesNotMove) {
    // The distance slider's design value is already 5: no Change comes for it.
    EXPECT_EQ(model.frequencySlider.Value(), 5);
    EXPECT_EQ(model.amplitudeSlider.Value(), 50);
    EXPECT_EQ(model.materialSlider.Value(), 2);
    EXPECT_EQ(model.distanceSlider.Value(), 5);
    EXPECT_EQ(surface.captions[Setting::Frequency], L"0.005");
    EXPECT_EQ(surface.captions[Setting::Amplitude], L"50");
    EXPECT_EQ(surface.captions[Setting::Material], L"2");
    EXPECT_EQ(surface.captions[Setting::Distance], L"50");

    // The string flat on the rest line, a ball every 50 px.
    const std::vector<DrawOp> p = Picture();
    // Offsets 0 to 500 inclusive give 501 points, and balls at 0, 50, up to 500 give 11. The
    // string is painted before the balls, so the balls start at index 501.
    ASSERT_EQ(p.size(), 501u + 11);
    for (int i = 0; i <= kLength; ++i) {
        const DrawOp& op = p[static_cast<std::size_t>(i)];
        ASSERT_EQ(op.kind, OpKind::Point);
        EXPECT_EQ(op.x1, 30 + i);
        EXPECT_EQ(op.y1, 100);
        EXPECT_EQ(op.color, kGreen);
    }
    for (std::size_t k = 0; k < 11; ++k) {
        const DrawOp& op = p[501 + k];
        ASSERT_EQ(op.kind, OpKind::Ellipse);
        EXPECT_EQ(op.x1, 30 + 50 * static_cast<int>(k));
        EXPECT_EQ(op.y1, 100);
        EXPECT_EQ(op.radius, 5);
        EXPECT_EQ(op.state.fillColor, kRed);
        EXPECT_EQ(op.state.fillStyle, FillStyle::Solid);
    }
}

TEST_F(TransversalTest, ScalesAreKeptAsTheBackground) {
    surface.recording.ops.clear();
    model.DrawAxes(surface.recording);
    EXPECT_EQ(surface.recording.ops.back().kind, OpKind::KeepAsBackground);
    const std::vector<DrawOp> lines = OpsOf(surface.recording, OpKind::Line);
    // The vertical scale takes indices 0 to 21. The rest line at 22 and its 21 ticks, one per 25
    // px from 0 to 500, make up the other 22.
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(lines[0].y1, 50);  // the vertical axis first
    EXPECT_EQ(lines[0].y2, 150);
    EXPECT_EQ(lines[22].x1, 30);  // then the rest line
    EXPECT_EQ(lines[22].x2, 530);
    EXPECT_EQ(lines[22].y1, 100);
    EXPECT_EQ(lines[23].y2 - lines[23].y1, 2);  // 0: a short tick
    EXPECT_EQ(lines[24].x1, 55);                // every 25 px
    EXPECT_EQ(lines[27].y2 - lines[27].y1, 4);  // 100: a long one

    const wchar_t* texts[] = {L" 50", L" 25", L" 0", L"-25", L"-50", L" 100", L" 200", L" 300", L" 400", L" 500"};
    const double xs[] = {11, 11, 11, 11, 11, 118, 218, 318, 418, 518};
    const double ys[] = {45, 70, 95, 120, 145, 102, 102, 102, 102, 102};
    const std::vector<DrawOp> printed = OpsOf(surface.recording, OpKind::Text);
    // Stops here on a wrong count, since the loop indexes the three arrays by the number of texts
    // printed.
    ASSERT_EQ(printed.size(), std::size(texts));
    for (std::size_t k = 0; k < printed.size(); ++k) {
        EXPECT_EQ(printed[k].text, texts[k]);
        EXPECT_EQ(printed[k].x1, xs[k]) << k;
        EXPECT_EQ(printed[k].y1, ys[k]) << k;
    }
}

TEST_F(TransversalTest, FrontMovesTwoPixelsPerTickAndTheStringReachesTheScaleEnds) {
    model.transport.RunClick();
    std::vector<double> string = TickString();
    ASSERT_EQ(string.size(), 501u);
    for (int i = 0; i <= kLength; ++i) ASSERT_EQ(string[i], 100) << "the first tick draws the string flat";
    for (int tick = 2; tick <= 251; ++tick) {
        string = TickString();
        // A tick draws first and moves on afterwards, so the front lags by one: tick 76 draws it
        // at 150, with the crest at 100 and the trough at 0.
        const int front = 2 * (tick - 1);
        for (int i = front + 1; i <= kLength; ++i) ASSERT_EQ(string[i], 100) << tick;
        if (front >= 150) {
            EXPECT_NEAR(string[front - 50], 50, 1e-9) << tick;    // the top of the scale
            EXPECT_NEAR(string[front - 150], 150, 1e-9) << tick;  // its bottom
        }
    }
    // 251 ticks of 2 px each; the last of them drew the front at 500, the string's right end.
    EXPECT_EQ(model.s.time, 502);  // across the string after 250 ticks
    // Displacements are not rounded.
    model.s.time = 17;
    model.DrawWave();
    // At frequency 0.005 the left end's phase is 2 * pi * 0.005 * 17 = 0.17 * pi, which puts it
    // near y = 74.55, clearly between two pixels.
    const double y0 = Picture()[0].y1;
    EXPECT_NEAR(y0, 100 - 50 * std::sin(0.17 * 3.14159265358979), 1e-9);
    EXPECT_NE(y0, std::round(y0));
}

TEST_F(TransversalTest, PropagatingEndsAfterAThousandTicks) {
    // Each tick draws 501 points, so a long run draws on the null canvas instead of filling the
    // recording.
    surface.canvas = &surface.null;
    Run(999);
    EXPECT_TRUE(model.s.propagating);
    model.Tick();
    EXPECT_FALSE(model.s.propagating);
    // 1000 ticks of 2 add up to 2000, yet time is expected at 200, which is one period at
    // frequency 0.005.
    EXPECT_EQ(model.s.time, 200);
}

TEST_F(TransversalTest, DistanceTenPutsTheBallsSideBySide) {
    model.distanceSlider.SetValue(1);
    EXPECT_EQ(surface.captions[Setting::Distance], L"10");
    std::vector<double> xs;
    for (const DrawOp& op : Picture())
        if (op.kind == OpKind::Ellipse) {
            EXPECT_EQ(op.y1, 100);
            xs.push_back(op.x1);
        }
    ASSERT_EQ(xs.size(), 51u);
    // Slider value 1 means 10 px, twice the radius of 5, so neighbouring balls touch without
    // overlapping. No tick is needed: setting the slider redraws the picture.
    for (std::size_t k = 1; k < xs.size(); ++k) EXPECT_EQ(xs[k] - xs[k - 1], 2 * kBallRadius);
}

TEST_F(TransversalTest, FrequencyTenGivesFiveWavelengths) {
    model.frequencySlider.SetValue(10);
    surface.canvas = &surface.null;
    Run(500);
    ASSERT_FALSE(model.s.propagating);
    int crossings = 0;
    for (int i = 1; i <= kLength; ++i) {
        // Adds 1 whenever the sign differs between neighbouring points. Frequency 0.01 gives a
        // wavelength of 100 px, so 500 px hold five waves with two crossings each; the bounds of 9
        // and 11 allow for zeros at the ends of the string.
        crossings += (model.Displacement(i - 1) > 0) != (model.Displacement(i) > 0);
        if (i + 100 <= kLength) {
            EXPECT_NEAR(model.Displacement(i), model.Displacement(i + 100), 1e-9);
        }
    }
    EXPECT_GE(crossings, 9);
    EXPECT_LE(crossings, 11);
}

}  // namespace
}  // namespace sim::transversal
