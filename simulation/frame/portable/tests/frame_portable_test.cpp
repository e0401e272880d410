#include "recording_canvas.h"
#include "shared_routines.h"
#include "slider_model.h"
#include "transport_model.h"

#include <gtest/gtest.h>

#include <vector>

namespace sim {
namespace {

TEST(SliderModel, ChangeFiresOnlyWhenValueChanges) {
    SliderModel slider(30, 60, 30, 10, 5);
    std::vector<int> seen;
    slider.onChange = [&] { seen.push_back(slider.Value()); };

    slider.SetValue(30);   // current value: nothing
    slider.SetValue(45);   // by code
    slider.SetValue(45);   // again: nothing
    slider.StepSmall(+1);  // 50
    slider.StepLarge(-1);  // 40
    slider.SetValue(99);   // clamped to 60
    slider.SetValue(60);   // already there
    slider.SetValue(-5);   // clamped to 30
    EXPECT_EQ(seen, (std::vector<int>{45, 50, 40, 60, 30}));
}

TEST(SliderModel, HandlerMaySetTheValueAgain) {
    SliderModel slider(0, 10, 0, 2, 1);
    int calls = 0;
    slider.onChange = [&] {
        ++calls;
        if (slider.Value() == 5) slider.SetValue(7);
    };
    slider.SetValue(5);
    EXPECT_EQ(slider.Value(), 7);
    EXPECT_EQ(calls, 2);
}

using B = TransportButton;
using L = ButtonLook;

TEST(TransportModel, PicturesFollowThePointer) {
    struct Case {
        const char* what;
        void (*act)(TransportModel&);
        L run, pause, clear;
    };
    const Case cases[] = {
        {"hover run", [](TransportModel& t) { t.ButtonMouseMove(B::Run); }, L::Hover, L::Normal, L::Normal},
        {"hover pause", [](TransportModel& t) { t.ButtonMouseMove(B::Pause); }, L::Normal, L::Hover, L::Normal},
        {"press pause", [](TransportModel& t) { t.ButtonMouseMove(B::Pause); t.ButtonMouseDown(B::Pause); },
         L::Normal, L::Pressed, L::Normal},
        {"press clear", [](TransportModel& t) { t.ButtonMouseDown(B::Clear); }, L::Normal, L::Normal, L::Pressed},
        {"press run drops its hover", [](TransportModel& t) { t.ButtonMouseMove(B::Run); t.ButtonMouseDown(B::Run); },
         L::Normal, L::Normal, L::Normal},
        {"pressed stays until the pointer moves", [](TransportModel& t) { t.ButtonMouseDown(B::Clear); t.ClearClick(); },
         L::Normal, L::Normal, L::Pressed},
        {"move while pressed shows hover", [](TransportModel& t) { t.ButtonMouseDown(B::Pause); t.ButtonMouseMove(B::Pause); },
         L::Normal, L::Hover, L::Normal},
        {"margin restores all", [](TransportModel& t) { t.ButtonMouseDown(B::Pause); t.ButtonMouseMove(B::Clear); t.MouseOutMove(); },
         L::Normal, L::Normal, L::Normal},
    };
    for (const auto& c : cases) {
        TransportModel t;
        c.act(t);
        EXPECT_EQ(t.Look(B::Run), c.run) << c.what;
        EXPECT_EQ(t.Look(B::Pause), c.pause) << c.what;
        EXPECT_EQ(t.Look(B::Clear), c.clear) << c.what;
    }
}

TEST(TransportModel, RunTwiceStartsOnceAndPauseResumes) {
    TransportModel t;
    int starts = 0, resets = 0;
    t.startStep = [&] { ++starts; };
    t.reset = [&] { ++resets; };
    EXPECT_FALSE(t.running);
    t.RunClick();
    t.RunClick();
    EXPECT_TRUE(t.running);
    EXPECT_EQ(starts, 1);
    t.PauseClick();
    EXPECT_FALSE(t.running);
    t.RunClick();
    EXPECT_EQ(starts, 2);
    t.ClearClick();  // Clear alone leaves Running to the control's reset
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(t.running);
}

class FakeTimer : public IntervalTimer {
public:
    void SetInterval(std::int32_t ms) override { interval = ms; }
    std::int32_t Interval() const override { return interval; }
    std::int32_t interval = 15;
};

TEST(SharedRoutines, FrameRateGivesTruncatedInterval) {
    const struct {
        const wchar_t* caption;
        std::int32_t ms;
    } cases[] = {{L"20", 50}, {L"3", 333}, {L"1", 1000}, {L"50", 20}, {L"7", 142},
                 // never produced by the slider; must not divide by zero
                 {L"0", 1000}, {L"", 1000}, {L"-4", 1000}};
    for (const auto& c : cases) {
        FakeTimer timer;
        ApplyFrameRate(timer, c.caption);
        EXPECT_EQ(timer.interval, c.ms) << "caption '" << testing::PrintToString(std::wstring(c.caption)) << "'";
    }
}

TEST(SharedRoutines, RoundingIsHalfToEvenAndStaysIn16Bits) {
    const struct {
        double in;
        std::int16_t out;
    } cases[] = {{100.41, 100}, {58.5, 58}, {59.5, 60}, {-2.5, -2}, {143.43, 143}, {0.49999, 0},
                 {40000.0, 32767}, {-40000.0, -32768}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt16(c.in), c.out) << c.in;
}

TEST(SharedRoutines, NumberTextOmitsDecimalsOfWholeNumbers) {
    EXPECT_EQ(NumberText(45), L"45");
    EXPECT_EQ(NumberText(30.0), L"30");
    EXPECT_EQ(NumberText(2.5), L"2.5");
}

TEST(SharedRoutines, StarFieldIsBlackBoxHundredWhitePointsThenBackground) {
    RecordingCanvas canvas(361, 281);
    UniformRandom random;
    PaintStarField(canvas, random);
    ASSERT_EQ(canvas.ops.size(), 102u);
    const DrawOp& box = canvas.ops.front();
    EXPECT_EQ(box.kind, OpKind::Box);
    EXPECT_TRUE(box.filled);
    EXPECT_EQ(box.color, kBlack);
    EXPECT_EQ(box.x1, 0);
    EXPECT_EQ(box.y1, 0);
    EXPECT_EQ(box.x2, 361);
    EXPECT_EQ(box.y2, 281);
    for (std::size_t i = 1; i <= 100; ++i) {
        const DrawOp& p = canvas.ops[i];
        ASSERT_EQ(p.kind, OpKind::Point);
        EXPECT_EQ(p.color, kWhite);
        EXPECT_GE(p.x1, 0);
        EXPECT_LT(p.x1, 361);
        EXPECT_GE(p.y1, 0);
        EXPECT_LT(p.y1, 281);
    }
    EXPECT_EQ(canvas.ops.back().kind, OpKind::KeepAsBackground);

    // Two fields from one generator differ; a fresh generator repeats the first.
    RecordingCanvas second(361, 281), again(361, 281);
    PaintStarField(second, random);
    UniformRandom fresh;
    PaintStarField(again, fresh);
    EXPECT_NE(second.ops[1].x1, canvas.ops[1].x1);
    EXPECT_EQ(again.ops[1].x1, canvas.ops[1].x1);
    EXPECT_EQ(again.ops[100].y1, canvas.ops[100].y1);
}

TEST(UniformRandom, StaysInUnitInterval) {
    UniformRandom r(1);
    double lo = 1, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        double v = r.Next();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 0.001);
    EXPECT_GT(hi, 0.999);
}

}  // namespace
}  // namespace sim
