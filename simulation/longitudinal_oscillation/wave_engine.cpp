/*
 * Runs a travelling wave whose settings come from four sliders and whose scales and picture are
 * painted by derived models. A slider change is stored, echoed as a label and redrawn over fresh
 * scales, and it pauses the run. While running, a step draws the wave at the current Time and then
 * moves Time on by the speed. The scales have to be drawn and kept as background before the wave
 * is painted over them.
 */
#include "wave_engine.h"

#include "shared_routines.h"

#include <cmath>
#include <numbers>

namespace sim::waves {

namespace {
// Red ticks, black axes.
constexpr Rgb kTick = kRed;
constexpr Rgb kAxis = kBlack;

void Number(Canvas& canvas, double x, double y, int value) {
    canvas.SetCurrent(x, y);
    canvas.PrintNumber(value);
}
}  // namespace

void DrawHorizontalScale(Canvas& canvas, int x0, int y, int length, bool labelZero) {
    const int step = RoundToInt16(length / 20.0), major = RoundToInt16(length / 5.0);
    canvas.Line(x0, y, x0 + length, y, kAxis);
    // A step of 0 would make the loop below endless, and major is used as a divisor.
    if (step < 1 || major < 1) return;
    for (int k = 0; k <= length; k += step) {
        const int x = x0 + k;
        if (k % major == 0 && (labelZero || k != 0)) {
            canvas.Line(x, y - 2, x, y + 2, kTick);
            Number(canvas, x - 12, y + 2, k);
        } else {
            canvas.Line(x, y - 1, x, y + 1, kTick);
        }
    }
}

void DrawVerticalScale(Canvas& canvas, int x0, int y0, int half) {
    canvas.Line(x0, y0 - half, x0, y0 + half, kAxis);
    // y grows downwards, so the tick at off = -50 is numbered 50. A half of 50 gives 21 ticks,
    // five of them numbered; half must be a multiple of 5 for the loop to hit 0.
    for (int off = -half; off <= half; off += 5) {
        const int y = y0 + off;
        if (off % 25 == 0) {
            canvas.Line(x0, y, x0 - 4, y, kTick);
            Number(canvas, x0 - 19, y - 5, -off);
        } else {
            canvas.Line(x0, y, x0 - 2, y, kTick);
        }
    }
}

WaveModel::WaveModel(WaveSurface& surface, const WaveStart& start) : surface_(surface), start_(start) {
    // The handlers capture this, so the model must stay at its address as long as its sliders can
    // call them.
    amplitudeSlider.onChange = [this] { SettingChanged(Setting::Amplitude); };
    frequencySlider.onChange = [this] { SettingChanged(Setting::Frequency); };
    materialSlider.onChange = [this] { SettingChanged(Setting::Material); };
    distanceSlider.onChange = [this] { SettingChanged(Setting::Distance); };
    transport.reset = [this] { Clear(); };
}

void WaveModel::Show() {
    ResetAndShow();
    DrawAxes(surface_.PicCanvas());
    DrawWave();
}

void WaveModel::Clear() {
    ResetAndShow();
    DrawWave();
    transport.running = false;
}

void WaveModel::InitDefaults() {
    s.amplitude = start_.amplitude;
    s.frequency = kStartFrequency;
    s.period = 1 / s.frequency;
    s.speed = start_.speed;
    s.distance = start_.distance;
    s.time = 0;
    s.propagating = true;
}

void WaveModel::Echo(Setting which, double value) {
    surface_.SetCaption(which, NumberText(value, surface_.PicCanvas().DecimalSeparator()));
}

void WaveModel::ShowSettings() {
    // A slider that already stands at its value raises no Change, so the labels
    // are written here as well.
    frequencySlider.SetValue(RoundToInt16(s.frequency * 1000));
    Echo(Setting::Frequency, s.frequency);
    amplitudeSlider.SetValue(RoundToInt16(s.amplitude));
    Echo(Setting::Amplitude, s.amplitude);
    materialSlider.SetValue(RoundToInt16(s.speed));
    Echo(Setting::Material, s.speed);
    distanceSlider.SetValue(RoundToInt16(s.distance / 10.0));
    Echo(Setting::Distance, s.distance);
}

void WaveModel::ResetAndShow() {
    // The settings come first: ShowSettings moves the sliders to them, and a slider that moves
    // runs SettingChanged, which draws with whatever s holds.
    InitDefaults();
    ShowSettings();
}

void WaveModel::SettingChanged(Setting which) {
    switch (which) {
        case Setting::Amplitude:
            s.amplitude = amplitudeSlider.Value();
            Echo(which, s.amplitude);
            break;
        case Setting::Frequency:
            s.frequency = frequencySlider.Value() / 1000.0;
            s.period = 1 / s.frequency;
            Echo(which, s.frequency);
            break;
        case Setting::Material:
            s.speed = materialSlider.Value();
            Echo(which, s.speed);
            break;
        case Setting::Distance:
            // The slider counts tens of pixels, so 2 stands for 20.
            s.distance = static_cast<std::int16_t>(10 * distanceSlider.Value());
            Echo(which, s.distance);
            break;
    }
    // Time and propagating are left alone, so the wave is redrawn where its front stood and a
    // later run goes on from there.
    DrawAxes(surface_.PicCanvas());
    DrawWave();
    transport.running = false;
}

void WaveModel::DrawAxes(Canvas& canvas) {
    canvas.Clear();
    canvas.SetFillStyle(FillStyle::Solid);
    canvas.SetDrawWidth(1);
    canvas.SetDrawStyle(LineStyle::Solid);
    PaintScales(canvas);
    // Must follow PaintScales, or the kept picture would lack the scales.
    canvas.KeepAsBackground();
}

void WaveModel::DrawWave() {
    Canvas& canvas = surface_.PicCanvas();
    canvas.Clear();
    canvas.SetFillColor(kRed);
    PaintWave(canvas);
}

void WaveModel::StepWave() {
    if (!transport.running) return;
    DrawWave();
    s.time = RoundToInt16(s.time + s.speed);
    // After ten wavelengths the wave fills the medium: the front is gone and Time
    // starts again one wavelength in, so it never grows out of its 16 bits.
    if (s.time >= 10 * s.period) {
        // With period 200 and speed 5 this is reached at 2000, after 400 ticks; later rounds start
        // from 200 and take 360.
        s.propagating = false;
        s.time = RoundToInt16(s.period);
    }
}

double WaveModel::Displacement(int i) const {
    if (s.propagating && i > s.time) return 0;
    // Negative for particles beyond Time once propagating is false. Time 200 and i = 150 at
    // frequency 0.005 give phase 50, a quarter turn, so the result is the full amplitude.
    const std::int16_t phase = static_cast<std::int16_t>(s.time - i);
    return s.amplitude * std::sin(2 * std::numbers::pi * s.frequency * phase);
}

}  // namespace sim::waves
