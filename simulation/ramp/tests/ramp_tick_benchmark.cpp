// Cost of one Ramp tick: model step plus a full redraw through the canvas.
#include "ramp_model.h"
#include "recording_canvas.h"

#include <benchmark/benchmark.h>

namespace {

using namespace sim;
using namespace sim::ramp;

// Discards captions and moves so that the timings show the model's work, yet returns fixed sizes
// because the model needs them for placement.
class NullSurface : public RampSurface {
public:
    RecordingCanvas canvas{537, 233};
    Canvas& PicCanvas() override { return canvas; }
    void SetCaption(Caption, const std::wstring&) override {}
    void MoveLabel(Caption, double, double) override {}
    double LabelWidth(Caption) const override { return 33; }
    void MoveBall(double, double) override {}
    double BallWidth() const override { return 15; }
    double BallHeight() const override { return 15; }
};

// Show alone does not start the transport, so RunClick has to follow it.
void RunningModel(RampModel& model) {
    model.Show();
    model.transport.RunClick();
}

void BM_RampTick(benchmark::State& state) {
    NullSurface surface;
    RampModel model(surface);
    RunningModel(model);
    for (auto _ : state) {
        // The model pauses itself after the climb, and a paused Tick does nothing. Restarting
        // keeps real steps under measurement, at the price of an occasional Show in the timing.
        if (!model.Running()) RunningModel(model);
        model.Tick();
        benchmark::DoNotOptimize(model.s.ballX);
    }
}
BENCHMARK(BM_RampTick);

void BM_RampTickWithRedraw(benchmark::State& state) {
    NullSurface surface;
    RampModel model(surface);
    RunningModel(model);
    for (auto _ : state) {
        if (!model.Running()) RunningModel(model);
        model.Tick();
        model.RedrawRamp();
        // Without this the recorded operations would pile up over the iterations and memory growth
        // would distort the result.
        surface.canvas.ops.clear();
        benchmark::DoNotOptimize(model.s.ballX);
    }
}
BENCHMARK(BM_RampTickWithRedraw);

}  // namespace

BENCHMARK_MAIN();
