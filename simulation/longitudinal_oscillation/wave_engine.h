// The wave engine of the two wave controls: a sine wave running from left to
// right at the wave speed, its front, the four settings on their sliders, the
// stepping and the reset. Each control adds its geometry and its drawing (the
// particle rows with their graph, or the string).
#pragma once

#include "canvas.h"
#include "slider_model.h"
#include "transport_model.h"

#include <cstdint>
#include <string>

namespace sim::waves {

// The settings, in the order of their rows on the form.
enum class Setting { Amplitude, Frequency, Material, Distance };

// What the model needs from the form besides its sliders and buttons.
class WaveSurface {
public:
    virtual ~WaveSurface() = default;
    virtual Canvas& PicCanvas() = 0;
    // The echo label of a setting's slider.
    virtual void SetCaption(Setting which, const std::wstring& text) = 0;
};

// The start values of one control.
struct WaveStart {
    std::int16_t distance;  // spacing of the marked points, pixels
    double amplitude;       // pixels
    double speed;           // pixels per tick
};
inline constexpr double kStartFrequency = 0.005;  // oscillations per pixel

struct WaveState {
    double amplitude = 0;
    double frequency = 0;
    double period = 0;  // 1 / frequency: the wavelength in pixels
    double speed = 0;
    std::int16_t distance = 0;
    std::int16_t time = 0;  // the front's position in pixels, and the wave's time
    bool propagating = false;  // the first front is still travelling
};

// Scales the controls draw their axes with (red ticks, black axes, numbers in the
// canvas's text colour with their top-left corner where stated).
//   A horizontal axis at y from x0 over `length` pixels, a tick every length/20, a
// long one with its number every length/5 (the number 0 only when `labelZero`).
void DrawHorizontalScale(Canvas& canvas, int x0, int y, int length, bool labelZero);
//   A vertical axis at x0 from y0 - half to y0 + half, a tick every 5 pixels, a long
// one with its number every 25 (the numbers count upward: half at the top).
void DrawVerticalScale(Canvas& canvas, int x0, int y0, int half);

class WaveModel {
public:
    WaveModel(WaveSurface& surface, const WaveStart& start);
    virtual ~WaveModel() = default;
    WaveModel(const WaveModel&) = delete;
    WaveModel& operator=(const WaveModel&) = delete;

    WaveState s;
    TransportModel transport;  // Running and the button looks
    // Min, max, design value, large and small step.
    SliderModel amplitudeSlider{1, 50, 1, 10, 10};
    SliderModel frequencySlider{1, 10, 1, 5, 1};
    SliderModel materialSlider{1, 10, 1, 5, 1};
    SliderModel distanceSlider{1, 5, 5, 1, 1};

    bool Running() const { return transport.running; }

    // Lifecycle of the control.
    void Show();
    void Clear();  // cmdClear
    void Tick() { StepWave(); }  // Timer1

    void InitDefaults();
    void ShowSettings();
    void ResetAndShow();
    // Clears, draws the scales and keeps them as the canvas's background.
    void DrawAxes(Canvas& canvas);
    // Clears back to the scales and draws the wave of the current Time.
    void DrawWave();
    void StepWave();

    // Displacement of the point at rest position i, in pixels (not rounded): zero
    // ahead of a travelling front.
    double Displacement(int i) const;

protected:
    // The control's scales, on a cleared canvas set to solid fill, width 1, solid lines.
    virtual void PaintScales(Canvas& canvas) const = 0;
    // The control's wave on a canvas cleared to its scales, the fill colour red.
    virtual void PaintWave(Canvas& canvas) const = 0;

private:
    void SettingChanged(Setting which);
    void Echo(Setting which, double value);

    WaveSurface& surface_;
    WaveStart start_;
};

}  // namespace sim::waves
