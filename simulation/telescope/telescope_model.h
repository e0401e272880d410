// The two-lens telescope: a lamp, an objective and an eyepiece, an observer's
// eye, and seven rays traced through the thin-lens model. No timer: every change
// (a slider, a focal-point box, a drag) redraws the whole scene. Model and
// drawing, written against the portable canvas and a small surface interface.
#pragma once

#include "canvas.h"
#include "keyboard.h"
#include "slider_model.h"

#include <array>
#include <cstdint>
#include <string>

namespace sim::telescope {

inline constexpr double kPi = 3.14159265358979;

double DegToRad(double x);
double RadToDeg(double x);
double SinD(double x);
double CosD(double x);
double TanD(double x);
double AtnD(double x);

// The labels that echo the settings.
enum class Echo { LampAngle, Lens0N, Lens0R, Lens1N, Lens1R };

// What the model needs from the form besides its sliders.
class TelescopeSurface {
public:
    virtual ~TelescopeSurface() = default;
    virtual Canvas& PicCanvas() = 0;
    virtual void SetCaption(Echo which, const std::wstring& text) = 0;
    // Sets a lens's focal-point check box (0 or 1); a change raises its Click, which
    // runs FocalCheckClicked.
    virtual void SetFocalCheck(int lens, int value) = 0;
    // The pointer over the canvas: the four-headed sizing arrow, or the default arrow.
    virtual void SetSizingPointer(bool sizing) = 0;
};

struct Lamp {
    double x = 0, y = 0;  // centre of the front face
    double r = 0;         // half the front face, radius of the back
    double length = 0;    // front face to the far end of the back
    double angle = 0;     // degrees, counter-clockwise on the screen
    bool dragging = false;
};

struct Lens {
    double x = 0, y = 0;  // centre; the optical axis is y = Y
    double r1 = 0, r2 = 0;
    double n = 0;
    double f = 0;
    double w = 0;  // thickness at the centre
    double h = 0;  // aperture, from the last redraw
    bool dragging = false;
    std::int16_t showFocal = 0;  // focal points drawn when exactly 1
};

struct Eye {
    double x = 0, y = 0, r = 0;
    bool dragging = false;
};

struct Ray {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double angle = 0;
};

inline constexpr int kRays = 7;

// The objects the mouse drags, in the order of the hit tests.
enum DragObject { kLampObject, kLens0Object, kLens1Object, kEyeObject };
inline constexpr int kDragObjects = 4;

class TelescopeModel {
public:
    // Created with the defaults (the control's Initialize); Present puts them on the form.
    explicit TelescopeModel(TelescopeSurface& surface);
    TelescopeModel(const TelescopeModel&) = delete;
    TelescopeModel& operator=(const TelescopeModel&) = delete;

    Lamp lamp;
    std::array<Lens, 2> lenses;
    Eye eye;
    std::array<Ray, kRays> rays;
    std::int16_t lastX = 0, lastY = 0;  // the mouse anchor

    SliderModel lampSlider{-45, 45, 0, 5, 1};
    std::array<SliderModel, 2> nSliders{SliderModel{6, 20, 10, 5, 1}, SliderModel{6, 20, 10, 5, 1}};
    std::array<SliderModel, 2> rSliders{SliderModel{15, 180, 120, 5, 1}, SliderModel{15, 180, 80, 5, 1}};

    // The panel and the picture from the state as it stands (each new set of windows).
    void Present();

    void InitDefaults();
    void ShowSettings();
    void Redraw();

    // The check boxes' Click handlers: `value` is the box's value (0 or 1).
    void FocalCheckClicked(int lens, int value);

    // The canvas's mouse handlers: button 1 left, 2 right, 4 middle (as a state in moves).
    void MouseDown(int button, double x, double y);
    void MouseMove(int button, double x, double y);
    void MouseUp();

    // Parts of Redraw, each on the given canvas.
    void ResetRays();
    void ComputeFocalLengths();
    void DrawLens(Canvas& c, int i);
    // Traces ray b on from the end of its last segment, drawing each segment.
    void TraceRay(Canvas& c, int b);
    double RefractedAngle(const Ray& ray, const Lens& lens) const;
    void DrawRaySegment(Canvas& c, int b);
    void DrawLamp(Canvas& c);
    void DrawEye(Canvas& c);

    // Moves an object as a drag of the mouse that holds it at its reference point (the
    // lamp's front face, a lens's or the eye's centre) would: refused, and nothing
    // changes, where that pointer would leave the inside of the canvas. Redraws.
    bool DragObjectBy(int object, double dx, double dy);
    // Where an object lies on the canvas (its focus mark).
    Bounds ObjectBounds(int object) const;

    bool HitLamp(double x, double y) const;
    bool HitLens(double x, double y, int i) const;
    bool HitEye(double x, double y) const;

private:
    void NChanged(int i);
    void RChanged(int i);
    void LampChanged();
    bool OverAnything(double x, double y) const;
    // A drag follows the pointer only while it lies strictly inside the canvas.
    bool InsideCanvas(double x, double y) const;
    // The reference point of a dragged object (what a drag moves).
    struct Place {
        double& x;
        double& y;
    };
    Place PlaceOf(int object);
    std::wstring Text(double value);

    TelescopeSurface& surface_;
};

}  // namespace sim::telescope
