// The two wave controls as containers see them: created from the registered
// library by program identifier in our container and in Wine's ATL host, driven
// by the mouse, and checked on the screen against the picture their model draws.
// One suite, run for each control.
#include "hosted_fixture.h"
#include "longitudinal_model.h"
#include "test_support.h"
#include "transversal_model.h"
#include "wave_test_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace sim;
using namespace sim::testing_support;
using namespace sim::waves;
using namespace simtest;

constexpr Rgb kGreen{0, 255, 0};
constexpr int kCanvasWidth = 561, kCanvasHeight = 233;
const POINT kCanvas{TwipsPx(120), TwipsPx(840)};  // picCanvas in the form
constexpr POINT kFrame2{120, 4440}, kFrame1{3480, 4440};  // twips
constexpr int kRowTop[] = {360, 840, 1320, 1800};         // Frame1's rows, in the order of Setting

struct WaveControl {
    const wchar_t* name;
    SIZE twips;
    int buttonsTop;      // twips in Frame2
    int frameHeight;     // twips
    int rowsAxisY;       // the particle axis (nothing covers it at rest), or -1
    std::unique_ptr<WaveModel> (*makeModel)(WaveSurface&);
    const wchar_t* echoes[4];          // after Show, in the order of Setting
    const wchar_t* amplitudeStepDown;  // the echo after a large step down from the start
    const wchar_t* distanceStepDown;
};

const WaveControl kLongitudinal{
    L"LongitudinalOscillation", {8625, 6840}, 960, 2295, 80,
    [](WaveSurface& s) -> std::unique_ptr<WaveModel> { return std::make_unique<longitudinal::LongitudinalModel>(s); },
    {L"25", L"0.005", L"5", L"20"}, L"15", L"10"};
const WaveControl kTransversal{
    L"TransversalOscillation", {8640, 6960}, 1080, 2415, -1,
    [](WaveSurface& s) -> std::unique_ptr<WaveModel> { return std::make_unique<transversal::TransversalModel>(s); },
    {L"50", L"0.005", L"2", L"50"}, L"40", L"40"};

// The model's picture for the control's settings: the points no ball covers must be
// green on the screen, the balls' centres red.
class ModelPicture {
public:
    explicit ModelPicture(const WaveControl& c) : model_(c.makeModel(surface_)) { model_->Show(); }
    WaveModel& Model() { return *model_; }

    // Pixels of `shot` (the form) that differ from the model's picture at Time `time`.
    int Mismatches(const Shot& shot, int time, bool propagating) {
        model_->s.time = static_cast<std::int16_t>(time);
        model_->s.propagating = propagating;
        surface_.recording.ops.clear();
        model_->DrawWave();
        std::vector<DrawOp> balls;
        for (const DrawOp& op : surface_.recording.ops)
            if (op.kind == OpKind::Ellipse) balls.push_back(op);
        int wrong = 0;
        for (const DrawOp& op : surface_.recording.ops) {
            const int x = kCanvas.x + static_cast<int>(std::lround(op.x1));
            const int y = kCanvas.y + static_cast<int>(std::lround(op.y1));
            if (op.kind == OpKind::Ellipse) {
                wrong += shot.At(x, y) != kRed;
            } else if (op.kind == OpKind::Point) {
                bool covered = false;
                for (const DrawOp& b : balls) covered = covered || std::hypot(b.x1 - op.x1, b.y1 - op.y1) <= b.radius + 1.5;
                if (!covered) wrong += shot.At(x, y) != kGreen;
            }
        }
        return wrong;
    }
    // The Time whose picture the screen shows exactly, with the front still travelling.
    std::optional<int> TimeShown(const Shot& shot) {
        const int speed = static_cast<int>(model_->s.speed);
        for (int t = 0; t <= 10 * model_->s.period; t += speed)
            if (Mismatches(shot, t, true) == 0) return t;
        return std::nullopt;
    }

private:
    fakes::FakeSurface surface_;
    std::unique_ptr<WaveModel> model_;
};

class WavesHosted : public HostedControl, public ::testing::WithParamInterface<const WaveControl*> {
protected:
    const WaveControl& C() const { return *GetParam(); }
    void Open() { HostedControl::Open(C().name); }
    POINT Button(int left) { return POINT{kFrame2.x + left + 200, kFrame2.y + C().buttonsTop + 200}; }
    void Run() { Press(Button(840).x, Button(840).y); }
    void Pause() { Press(Button(1320).x, Button(1320).y); }
    void Clear() { Press(Button(1920).x, Button(1920).y); }
    std::wstring Echo(Setting s) { return TextOf(At(kFrame1.x + 1440 + 100, kFrame1.y + kRowTop[int(s)] + 100)); }
    // A click on a slider's track left of its thumb: one large step down.
    void StepDown(Setting s) {
        RECT r{};
        GetWindowRect(At(kFrame1.x + 2640 + 100, kFrame1.y + kRowTop[int(s)] + 150), &r);
        MouseClick(POINT{r.left + 3, r.top + 10});
    }
    // The screen once nothing moves any more: a paused control.
    Shot Settled() {
        Pump(200);
        Shot before = Screen();
        for (int i = 0; i < 20; ++i) {
            Pump(150);
            Shot now = Screen();
            if (now.pixels == before.pixels) return now;
            before = std::move(now);
        }
        ADD_FAILURE() << "the picture keeps moving";
        return before;
    }
    void ExpectEchoes(const wchar_t* const (&echoes)[4]) {
        for (int s = 0; s < 4; ++s) EXPECT_EQ(Echo(static_cast<Setting>(s)), echoes[s]) << s;
    }
};

TEST_P(WavesHosted, ShowsTheWaveAtRestOverItsScales) {
    Open();
    const SIZE extent = host->ExtentPixels();
    EXPECT_EQ(extent.cx, TwipsPx(C().twips.cx));
    EXPECT_EQ(extent.cy, TwipsPx(C().twips.cy));
    ExpectEchoes(C().echoes);
    const Shot shot = Screen();
    shot.Save(OutputDir() / (std::wstring(C().name) + L"_fresh.bmp"));
    ModelPicture picture(C());
    EXPECT_EQ(picture.Mismatches(shot, 0, true), 0);

    // The scales: the numbers in the canvas's text colour (system colour 16), the
    // vertical axis black between its ticks.
    RecordingCanvas scales(kCanvasWidth, kCanvasHeight);
    picture.Model().DrawAxes(scales);
    const Rgb textColour = SystemColour(16);
    for (const DrawOp& op : fakes::OpsOf(scales, OpKind::Text)) {
        const int x = kCanvas.x + static_cast<int>(op.x1), y = kCanvas.y + static_cast<int>(op.y1);
        EXPECT_GT(CountNear(shot, x, y, x + 24, y + 14, textColour, 60), 3) << op.x1 << "," << op.y1;
    }
    for (const DrawOp& axis : fakes::OpsOf(scales, OpKind::Line)) {
        if (axis.color == kBlack && axis.x1 == axis.x2) {
            EXPECT_EQ(shot.At(kCanvas.x + int(axis.x1), kCanvas.y + int(axis.y1) + 3), kBlack);
        }
    }
    // The particle axis, between two ticks.
    if (C().rowsAxisY > 0) {
        EXPECT_EQ(shot.At(kCanvas.x + 310, kCanvas.y + C().rowsAxisY), kBlack);
    }

    // The pointer catcher around the buttons reaches the frame's right edge and lets
    // its etched line show through.
    const int edgeX = TwipsPx(kFrame2.x + 3255) - 1;
    EXPECT_EQ(shot.At(edgeX, TwipsPx(kFrame2.y + 1200)), shot.At(edgeX, TwipsPx(kFrame2.y + C().frameHeight - 150)));
}

TEST_P(WavesHosted, RunPauseSlidersAndClearUnderTheMouse) {
    Open();
    ModelPicture picture(C());
    Run();
    EXPECT_TRUE(Eventually([&] { return picture.Mismatches(Screen(), 0, true) > 10; })) << "the wave starts";
    Pause();
    const std::optional<int> paused = picture.TimeShown(Settled());
    ASSERT_TRUE(paused.has_value()) << "the screen shows the model's wave";
    EXPECT_GT(*paused, 0);

    // A slider moved during a run pauses it; the wave keeps its front.
    Run();
    Pump(100);
    StepDown(Setting::Amplitude);
    EXPECT_EQ(Echo(Setting::Amplitude), C().amplitudeStepDown);
    const Shot afterAmplitude = Settled();
    picture.Model().amplitudeSlider.StepLarge(-1);
    const std::optional<int> kept = picture.TimeShown(afterAmplitude);
    ASSERT_TRUE(kept.has_value());
    EXPECT_GE(*kept, *paused) << "not started again";
    StepDown(Setting::Distance);
    EXPECT_EQ(Echo(Setting::Distance), C().distanceStepDown);
    picture.Model().distanceSlider.StepLarge(-1);
    EXPECT_EQ(picture.Mismatches(Settled(), *kept, true), 0) << "redrawn with the new spacing, not moved on";
    Screen().Save(OutputDir() / (std::wstring(C().name) + L"_paused.bmp"));

    // Run goes on from there; Clear puts everything back at rest and pauses.
    Run();
    EXPECT_TRUE(Eventually([&] { return picture.Mismatches(Screen(), *kept, true) > 10; }));
    Clear();
    ExpectEchoes(C().echoes);
    ModelPicture fresh(C());
    EXPECT_EQ(fresh.Mismatches(Settled(), 0, true), 0);
}

INSTANTIATE_TEST_SUITE_P(Waves, WavesHosted, ::testing::Values(&kLongitudinal, &kTransversal),
                         [](const auto& info) { return std::string(info.param == &kLongitudinal ? "Longitudinal" : "Transversal"); });

class WavesInAtl : public AtlHosted, public ::testing::WithParamInterface<const WaveControl*> {};

TEST_P(WavesInAtl, WinesAtlHostShowsTheControl) {
    const WaveControl& c = *GetParam();
    Open(c.name, SIZE{TwipsToPixels(c.twips.cx), TwipsToPixels(c.twips.cy)});
    EXPECT_EQ(WindowSize(window->ControlWindow()).cx, TwipsToPixels(c.twips.cx));
    ModelPicture picture(c);
    EXPECT_TRUE(Eventually([&] { return picture.Mismatches(Capture(form), 0, true) == 0; }));
    Capture(form).Save(OutputDir() / (std::wstring(c.name) + L"_atl.bmp"));
}

INSTANTIATE_TEST_SUITE_P(Waves, WavesInAtl, ::testing::Values(&kLongitudinal, &kTransversal),
                         [](const auto& info) { return std::string(info.param == &kLongitudinal ? "Longitudinal" : "Transversal"); });

}  // namespace
