/*
 * Exercises the window-free parts of the frame: focus order, keyboard steps, the slider and
 * transport models, number and drawing routines, canvas geometry and the frame rate. The models
 * report through callbacks, which the tests fill with lists or counters, so the number of
 * notifications is checked as well as the result. Drawing goes to a canvas that records its calls
 * as ops, and small fakes stand in for the timer and the control's surface. The frame rate test
 * joins the pieces: a slider change writes the caption and pauses the transport, and the next Run
 * sets the timer.
 */
#include "frame_rate.h"
#include "keyboard.h"
#include "recording_canvas.h"
#include "shared_routines.h"
#include "slider_model.h"
#include "transport_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace sim {
namespace {

// A form's focus stops: Telescope's canvas objects, then a hidden slider and two more.
TEST(FocusOrder, StepsOverWhatIsNotAvailableAndStopsAtTheEnds) {
    // Indices 0 to 4. The two picCanvas entries are one widget with items 0 and 1, so a single
    // window can hold several stops.
    const FocusStop order[] = {{L"picCanvas", 0}, {L"picCanvas", 1}, {L"Hidden"}, {L"Slider"}, {L"Check"}};
    // The std::wstring on the right makes this a comparison of text and not of literal addresses.
    const auto available = [&](std::size_t i) { return order[i].widget != std::wstring(L"Hidden"); };
    struct Case {
        std::optional<std::size_t> from;
        bool forward;
        std::optional<std::size_t> next;
    } const cases[] = {
        {std::nullopt, true, 0},   // entering forward: the first stop
        {std::nullopt, false, 4},  // entering backward: the last
        {0, true, 1},              // from one canvas object to the next
        {1, true, 3},              // over the hidden slider
        {3, false, 1},             // and back over it
        {4, true, std::nullopt},   // past the last: the container's turn
        {0, false, std::nullopt},  // before the first likewise
        {9, false, 4},             // a stop beyond the order counts as past the end
    };
    // An empty start is printed as -1 in the failure message, since the optional has no index to
    // show.
    for (const Case& c : cases)
        EXPECT_EQ(NextStop(order, c.from, c.forward, available), c.next)
            << (c.from ? static_cast<int>(*c.from) : -1) << (c.forward ? " forward" : " back");
    const auto none = [](std::size_t) { return false; };
    // With five stops and none available the search has to end by itself instead of circling for
    // one.
    EXPECT_EQ(NextStop(order, std::nullopt, true, none), std::nullopt) << "nothing available";
    // An empty order leaves nothing to ask about, so the null predicate must not be called.
    EXPECT_EQ(NextStop({}, std::nullopt, true, nullptr), std::nullopt) << "no stops";
}

TEST(KeyboardSteps, SliderKeysMoveAsTheMouseDoesAndRaiseChange) {
    // Range 15 to 180, starting at 120, with a large step of 5 and a small step of 1; the
    // arguments put large before small.
    SliderModel slider(15, 180, 120, 5, 1);
    std::vector<int> seen;
    slider.onChange = [&] { seen.push_back(slider.Value()); };
    // Ten keys give eight changes: the arrows go 121, 122, 121, 120, the page keys 125 and 120,
    // End 180 and Home 15. The second End and Space add nothing to the list.
    for (Key k : {Key::Right, Key::Down, Key::Left, Key::Up, Key::PageDown, Key::PageUp, Key::End, Key::End,
                  Key::Home, Key::Space})
        SliderKey(slider, k);
    // End twice: the second raises nothing, as a drag to where the thumb stands.
    EXPECT_EQ(seen, (std::vector<int>{121, 122, 121, 120, 125, 120, 180, 15}));
    // False tells the caller that the slider has no use for the key. Only Enter's result is
    // checked here; the results of the keys above are dropped.
    EXPECT_FALSE(SliderKey(slider, Key::Enter));
}

TEST(KeyboardSteps, ArrowsGiveOneDragStepAndCtrlAFineOne) {
    struct Case {
        Key key;
        bool fine;
        int dx, dy;
    } const cases[] = {{Key::Left, false, -5, 0}, {Key::Right, false, 5, 0}, {Key::Up, false, 0, -5},
                       {Key::Down, true, 0, 1}};
    for (const Case& c : cases) {
        const auto step = KeyDragStep(c.key, c.fine);
        // The fatal form is needed, because the lines below dereference the optional.
        ASSERT_TRUE(step);
        EXPECT_EQ(step->dx, c.dx);
        EXPECT_EQ(step->dy, c.dy);
    }
    // Keys without a direction give an empty step, not a step of zero.
    EXPECT_FALSE(KeyDragStep(Key::Home, false));
    EXPECT_FALSE(KeyDragStep(Key::Space, false));
}

TEST(SliderModel, ChangeFiresOnlyWhenValueChanges) {
    // Range 30 to 60 with a large step of 10 and a small step of 5, so StepSmall(+1) takes 45 to
    // 50 and StepLarge(-1) takes 50 to 40.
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
    // Eight calls leave five entries. The comparison comes after clamping: 99 becomes 60 and
    // fires, while the 60 that follows equals the stored value and stays silent.
    EXPECT_EQ(seen, (std::vector<int>{45, 50, 40, 60, 30}));
}

TEST(SliderModel, HandlerMaySetTheValueAgain) {
    SliderModel slider(0, 10, 0, 2, 1);
    int calls = 0;
    // SetValue stores 5 before it calls this handler, so the nested SetValue(7) sees a real change
    // and calls the handler a second time. There Value is 7, the condition fails and the recursion
    // ends. Storing after the callback would let the outer 5 overwrite the inner 7.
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
        // A plain function pointer is enough because the lambdas in the table capture nothing;
        // they reach the model through the parameter.
        void (*act)(TransportModel&);
        L run, pause, clear;
    };
    // Moving sets all three looks at once, pressing sets only the button pressed. That is why a
    // press on Clear leaves the others as they were, and why a move to Clear also lifts Pause out
    // of its pressed look.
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
        // A new model for each case, so that looks left by one case cannot reach the next.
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
    // The first click runs the start step and then sets the flag; the second finds the flag set
    // and returns before the step, which keeps starts at 1.
    t.RunClick();
    t.RunClick();
    EXPECT_TRUE(t.running);
    EXPECT_EQ(starts, 1);
    // Pausing only lowers the flag, so the next Run goes through the start step again and starts
    // becomes 2.
    t.PauseClick();
    EXPECT_FALSE(t.running);
    t.RunClick();
    EXPECT_EQ(starts, 2);
    t.ClearClick();  // Clear alone leaves Running to the control's reset
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(t.running);
}

// Holds the last interval set. It begins at 15, a value that no case below expects, so a call that
// never reached the timer would show up as a failure.
class FakeTimer : public IntervalTimer {
public:
    void SetInterval(std::int32_t ms) override { interval = ms; }
    std::int32_t Interval() const override { return interval; }
    std::int32_t interval = 15;
};

TEST(SharedRoutines, FrameRateGivesTruncatedInterval) {
    // The interval is 1000 divided by the caption's number with the fraction dropped: 1000 / 7 =
    // 142.86 gives 142 and 1000 / 3 gives 333. Zero, empty and negative captions give 1000, the
    // same as a rate of 1.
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
    // Exact halves go to the even neighbour: 58.5 to 58, 59.5 to 60, -2.5 to -2. Values beyond 16
    // bits stop at the nearest limit and do not wrap, so 40000 gives 32767.
    const struct {
        double in;
        std::int16_t out;
    } cases[] = {{100.41, 100}, {58.5, 58}, {59.5, 60}, {-2.5, -2}, {143.43, 143}, {0.49999, 0},
                 {40000.0, 32767}, {-40000.0, -32768}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt16(c.in), c.out) << c.in;
}

TEST(SharedRoutines, NumbersInCaptionsAndPrintedOnCanvases) {
    // 6 * 0.2 is slightly more than 1.2 in a double, and the excess vanishes at 15 digits.
    // Negative zero must lose its sign, and therefore gets the leading blank of a non-negative
    // number when printed.
    const struct {
        double value;
        wchar_t decimal;
        const wchar_t* caption;  // general number format
        const wchar_t* printed;  // as printed: a blank before non-negative numbers
    } cases[] = {
        {45, L'.', L"45", L" 45"},           {2.5, L'.', L"2.5", L" 2.5"},
        {1.2, L',', L"1,2", L" 1,2"},        {6 * 0.2, L'.', L"1.2", L" 1.2"},  // 15 significant digits
        {0.005, L',', L"0,005", L" 0,005"}, {-25, L'.', L"-25", L"-25"},
        {-0.0, L'.', L"0", L" 0"},           {135, L',', L"135", L" 135"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumberText(c.value, c.decimal), c.caption) << c.value;
        EXPECT_EQ(PrintedNumberText(c.value, c.decimal), c.printed) << c.value;
    }
    RecordingCanvas canvas(100, 100);
    // The canvas supplies the separator itself here, whereas the two functions above take it as an
    // argument.
    canvas.decimalSeparator = L',';
    canvas.SetCurrent(10, 20);
    canvas.PrintNumber(1.5);
    ASSERT_EQ(canvas.ops.size(), 1u);
    EXPECT_EQ(canvas.ops[0].text, L" 1,5");
    EXPECT_EQ(canvas.ops[0].x1, 10);
    EXPECT_EQ(canvas.ops[0].y1, 20);
}

TEST(Canvas, SegmentsAreCutAtTheCoordinateLimitKeepingTheirDirection) {
    // A ray towards a huge y: the visible part keeps its slope.
    double x1 = 100, y1 = 200, x2 = 500, y2 = 200 + 400 * 1e12;
    // ClipSegment changes the four coordinates in place and returns whether anything is left to
    // draw.
    ASSERT_TRUE(ClipSegment(x1, y1, x2, y2, 1000));
    EXPECT_DOUBLE_EQ(x1, 100);
    EXPECT_DOUBLE_EQ(y1, 200);
    EXPECT_DOUBLE_EQ(y2, 1000);
    // The line climbs 1e12 for each unit of x, so rising the 800 from y = 200 to the limit moves x
    // by only 800 / 1e12.
    EXPECT_NEAR(x2, 100 + 800 / 1e12, 1e-9);

    double a = -5000, b = 0, c = 5000, d = 0;  // through the square: both ends cut
    ASSERT_TRUE(ClipSegment(a, b, c, d, 1000));
    EXPECT_EQ(a, -1000);
    EXPECT_EQ(c, 1000);

    // Here y lies within the limit throughout; x alone, from 2000 to 3000, keeps the segment out.
    double e = 2000, f = 0, g = 3000, h = 10;  // wholly outside
    EXPECT_FALSE(ClipSegment(e, f, g, h, 1000));
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    double n = 0, m = 0, far = inf, y = 5;
    // An infinite end is still a direction and is cut to the limit. The expected y treats the far
    // end as 1e300, which leaves practically 0 at x = 1000.
    EXPECT_TRUE(ClipSegment(n, m, far, y, 1000));
    EXPECT_NEAR(far, 1000, 1e-9);
    EXPECT_NEAR(y, 5.0 * 1000 / 1e300, 1e-6);
    double p = 0, q = 0, r = nan, t = 1;
    // NaN gives no direction at all, so the segment is refused.
    EXPECT_FALSE(ClipSegment(p, q, r, t, 1000));

    EXPECT_EQ(ClampCoordinate(1e300), kCoordinateLimit);
    EXPECT_EQ(ClampCoordinate(-inf), -kCoordinateLimit);
    // NaN has no nearest limit and becomes 0, while the infinity above goes to the limit on its
    // side.
    EXPECT_EQ(ClampCoordinate(nan), 0);
    EXPECT_EQ(ClampCoordinate(12.5), 12.5);
}

// Text stays readable whatever the colour scheme makes of a design's colours.
TEST(Canvas, TextTooCloseToItsBackTakesBlackOrWhite) {
    struct Case {
        Rgb fore, back, shown;
    };
    const Case cases[] = {
        {kBlack, kBlack, kWhite},                          // system colour 9 on black in the current scheme
        {kWhite, kWhite, kBlack},                          // the same in the classic scheme
        {Rgb{0, 0, 128}, kBlack, kWhite},                  // navy on black
        {Rgb{255, 255, 0}, kWhite, kBlack},                // yellow on white
        {Rgb{192, 192, 192}, Rgb{200, 200, 200}, kBlack},  // grey on grey: black stands out more
        {kBlack, Rgb{192, 192, 192}, kBlack},              // the usual button text: kept
        {kRed, kWhite, kRed},                              // a design colour that reads: kept
        {Rgb{128, 128, 128}, kBlack, Rgb{128, 128, 128}},
    };
    for (const Case& c : cases) {
        const Rgb shown = LegibleTextColour(c.fore, c.back);
        EXPECT_EQ(shown, c.shown) << int(c.fore.r) << "," << int(c.fore.g) << "," << int(c.fore.b) << " on "
                                  << int(c.back.r) << "," << int(c.back.g) << "," << int(c.back.b);
        // Holds for the colours that were kept as well as for the replaced ones, so a new row must
        // reach the threshold either way.
        EXPECT_GE(ContrastRatio(shown, c.back), kLegibleContrast);
    }
}

TEST(Canvas, ArcsOfEllipsesKeepTheirAspect) {
    RecordingCanvas canvas(100, 100);
    canvas.Arc(50, 40, 6, kRed, 3.14159265358979 / 2, 3 * 3.14159265358979 / 2, 4);
    // Without the last argument the aspect is 1, a circle.
    canvas.Arc(10, 10, 5, kBlue, 0, 1);
    ASSERT_EQ(canvas.ops.size(), 2u);
    EXPECT_EQ(canvas.ops[0].kind, OpKind::Arc);
    EXPECT_EQ(canvas.ops[0].aspect, 4);
    // The radius is recorded as given, not scaled by the aspect.
    EXPECT_EQ(canvas.ops[0].radius, 6);
    EXPECT_EQ(canvas.ops[1].aspect, 1);
}

TEST(SharedRoutines, StarFieldIsBlackBoxHundredWhitePointsThenBackground) {
    RecordingCanvas canvas(361, 281);
    UniformRandom random;
    PaintStarField(canvas, random);
    // One box, 100 points and one closing op. The fatal check also protects the indexing below.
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
        // Strictly less: 361 is the width, so the last visible column is 360.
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
    // A default generator starts from a fixed state. Comparing the first point's x and the last
    // point's y shows that the two sequences stay in step over the whole field.
    EXPECT_EQ(again.ops[1].x1, canvas.ops[1].x1);
    EXPECT_EQ(again.ops[100].y1, canvas.ops[100].y1);
}

// Stands in for the control: it keeps the caption and the interval last written and ignores
// EnableRun.
struct FakeFrameSurface : FrameRateSurface {
    std::wstring caption = L"20";
    struct : IntervalTimer {
        std::int32_t ms = 1000;
        void SetInterval(std::int32_t v) override { ms = v; }
        std::int32_t Interval() const override { return ms; }
    } timer;
    void SetFramesCaption(const std::wstring& text) override { caption = text; }
    std::wstring FramesCaption() const override { return caption; }
    IntervalTimer& Timer1() override { return timer; }
    void EnableRun() override {}
};

TEST(FrameRate, SliderEchoesPausesAndTakesEffectAtTheNextRun) {
    // Both settings share the whole sequence and differ only in the Run button's look after a
    // slider change.
    for (bool runBack : {false, true}) {
        TransportModel transport;
        FakeFrameSurface surface;
        FrameRate rate(transport, surface, runBack);
        rate.ReadProperties(35);  // a saved value: replaced by the reset before it reaches the slider
        rate.Reset();
        rate.ShowOnSlider();
        EXPECT_EQ(rate.slider.Value(), 20);
        EXPECT_EQ(surface.caption, L"20");

        transport.RunClick();  // the start step applies the rate
        EXPECT_TRUE(transport.running);
        // 1000 / 20 = 50 ms. Nothing in this test sets startStep, so the rate reaches the timer
        // through what FrameRate hooks into the transport.
        EXPECT_EQ(surface.timer.ms, 50);
        transport.ButtonMouseMove(TransportButton::Run);
        rate.slider.SetValue(50);  // during a run: echo, pause, interval unchanged until Run
        EXPECT_EQ(surface.caption, L"50");
        EXPECT_FALSE(transport.running);
        // This 50 is the interval of the old rate of 20; the new rate of 50 would give 20 ms,
        // which appears only after the next Run.
        EXPECT_EQ(surface.timer.ms, 50);
        EXPECT_EQ(transport.Look(TransportButton::Run), runBack ? ButtonLook::Normal : ButtonLook::Hover);
        transport.RunClick();
        EXPECT_EQ(surface.timer.ms, 20);
        transport.RunClick();  // already running: no second start step
        rate.slider.SetValue(3);
        // Cleared so that the 333 can only come from the Run that follows.
        surface.timer.ms = 0;
        transport.RunClick();
        EXPECT_EQ(surface.timer.ms, 333);
        rate.slider.SetValue(1);
        transport.RunClick();
        EXPECT_EQ(surface.timer.ms, 1000);
    }
}

TEST(UniformRandom, StaysInUnitInterval) {
    UniformRandom r(1);
    // Each starts at the opposite end, so the first draw replaces both.
    double lo = 1, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        double v = r.Next();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Out of 100000 even draws about 100 fall in each outer thousandth, so both ends must be
    // reached.
    EXPECT_LT(lo, 0.001);
    EXPECT_GT(hi, 0.999);
}

}  // namespace
}  // namespace sim
