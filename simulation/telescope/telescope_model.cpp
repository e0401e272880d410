/*
 * Holds the scene's state and turns it into a picture. Slider handlers, check boxes, drags and
 * keyboard moves all change the lamp, lens or eye fields and then call Redraw, which rebuilds the
 * rays and focal lengths and paints everything anew. Within a redraw the lenses must come before
 * the rays, because DrawLens works out the aperture h that TraceRay tests against. The hit tests
 * and ObjectBounds read that same h between redraws, so they describe the lenses as last drawn.
 */
#include "telescope_model.h"

#include "shared_routines.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace sim::telescope {

namespace {

constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kEyeLine{240, 50, 50};
constexpr Rgb kLash{140, 98, 57};

// The eyelashes: offsets left of the eye's centre and above its upper lid line.
struct LashPlace {
    double left, up;
};
constexpr LashPlace kLashes[] = {{29, 4}, {26, 3}, {23, 1}};

}  // namespace

// The model keeps its angles in degrees, while the standard trigonometric functions and the canvas
// arcs take radians; these helpers are the bridge.
double DegToRad(double x) { return x * kPi / 180; }
double RadToDeg(double x) { return x * 180 / kPi; }
double SinD(double x) { return std::sin(DegToRad(x)); }
double CosD(double x) { return std::cos(DegToRad(x)); }
double TanD(double x) { return std::tan(DegToRad(x)); }
double AtnD(double x) { return RadToDeg(std::atan(x)); }

// The handlers capture this, so the model must stay where it was built. Nothing here calls the
// surface, whose owner may still be under construction; the first drawing waits for Present.
TelescopeModel::TelescopeModel(TelescopeSurface& surface) : surface_(surface) {
    lampSlider.onChange = [this] { LampChanged(); };
    for (int i = 0; i < 2; ++i) {
        nSliders[i].onChange = [this, i] { NChanged(i); };
        rSliders[i].onChange = [this, i] { RChanged(i); };
    }
    InitDefaults();
}

void TelescopeModel::Present() {
    ShowSettings();
    Redraw();
}

// With these numbers the focal lengths are 120 / 2 = 60 and 80 / 2 = 40, and the lenses stand 100
// apart, so their inner focal points meet at x = 260. The aperture h stays 0 until the first
// redraw.
void TelescopeModel::InitDefaults() {
    lamp = Lamp{.x = 100, .y = 175, .r = 15, .length = 30, .angle = 0};
    const double radii[2] = {120, 80};
    for (int i = 0; i < 2; ++i) {
        // The second radius is negative because the far face curves the other way;
        // ComputeFocalLengths relies on that sign.
        lenses[i] = Lens{.x = 200.0 + 100 * i, .y = 200, .r1 = radii[i], .r2 = -radii[i], .n = 2.0, .w = 20,
                         .showFocal = 1};
    }
    eye = Eye{.x = 400, .y = 218, .r = 30};
    rays = {};
    ComputeFocalLengths();
}

void TelescopeModel::ShowSettings() {
    for (int i = 0; i < 2; ++i) {
        // The slider counts fifths, so n = 2.0 stands at 10, and its range of 6 to 20 covers 1.2
        // to 4.0.
        nSliders[i].SetValue(RoundToInt16(lenses[i].n * 5));
        rSliders[i].SetValue(RoundToInt16(lenses[i].r1));
    }
    lampSlider.SetValue(RoundToInt16(lamp.angle));
    // The captions are written directly, so they are right even where a slider already held its
    // value and had no change to report.
    surface_.SetCaption(Echo::LampAngle, Text(lamp.angle));
    surface_.SetCaption(Echo::Lens0N, Text(lenses[0].n));
    surface_.SetCaption(Echo::Lens0R, Text(lenses[0].r1));
    surface_.SetCaption(Echo::Lens1N, Text(lenses[1].n));
    surface_.SetCaption(Echo::Lens1R, Text(lenses[1].r1));
    for (int i = 0; i < 2; ++i) surface_.SetFocalCheck(i, lenses[i].showFocal);
}

std::wstring TelescopeModel::Text(double value) { return NumberText(value, surface_.PicCanvas().DecimalSeparator()); }

void TelescopeModel::NChanged(int i) {
    // The divisor is a double so that the fraction survives: position 6 gives 1.2, where
    // whole-number division would give 1 and make the focal length infinite.
    lenses[i].n = nSliders[i].Value() / 5.0;
    surface_.SetCaption(i == 0 ? Echo::Lens0N : Echo::Lens1N, Text(lenses[i].n));
    Redraw();
}

void TelescopeModel::RChanged(int i) {
    lenses[i].r1 = rSliders[i].Value();
    // Both faces keep the same curvature, so one slider sets the whole lens.
    lenses[i].r2 = -lenses[i].r1;
    surface_.SetCaption(i == 0 ? Echo::Lens0R : Echo::Lens1R, Text(lenses[i].r1));
    Redraw();
}

void TelescopeModel::LampChanged() {
    lamp.angle = lampSlider.Value();
    surface_.SetCaption(Echo::LampAngle, Text(lamp.angle));
    Redraw();
}

void TelescopeModel::FocalCheckClicked(int lens, int value) {
    lenses[lens].showFocal = static_cast<std::int16_t>(value);
    Redraw();
}

// ---- Drawing ----

void TelescopeModel::Redraw() {
    Canvas& c = surface_.PicCanvas();
    ResetRays();
    ComputeFocalLengths();
    c.Clear();
    // Sets each lens's h, so it has to run before the rays are traced. The lamp and the eye follow
    // the rays and so lie over their ends.
    DrawLens(c, 0);
    DrawLens(c, 1);
    for (int b = 0; b < kRays; ++b) TraceRay(c, b);
    DrawLamp(c);
    DrawEye(c);
}

void TelescopeModel::ResetRays() {
    for (int b = 0; b < kRays; ++b) {
        // Seven parallel rays, 4 apart, from -12 to 12 across the front face, whose half height is
        // 15. With the lamp level at y = 175, ray 0 starts at 187 and ray 6 at 163.
        const double d = -12 + 4 * b;
        Ray& ray = rays[b];
        ray.x0 = lamp.x - d * SinD(lamp.angle);
        ray.y0 = lamp.y - d * CosD(lamp.angle);
        // TraceRay begins each pass by copying the end point to the start, so the starting point
        // must stand in both.
        ray.x1 = ray.x0;
        ray.y1 = ray.y0;
        ray.angle = lamp.angle;
    }
}

void TelescopeModel::ComputeFocalLengths() {
    // The thin-lens form of the lensmaker's equation. With r2 = -r1 it comes to r1 / (2 (n - 1)):
    // 120 and n = 1.2 give 300. The slider ranges keep r1 at 15 or more and n above 1, so neither
    // divisor reaches zero.
    for (Lens& l : lenses) l.f = 1 / ((1 / l.r1 - 1 / l.r2) * (l.n - 1));
}

void TelescopeModel::DrawLens(Canvas& c, int i) {
    Lens& l = lenses[i];
    const double halfW = l.w / 2;
    // Each face bulges halfW from the centre line, and h is the chord where the two arcs meet: for
    // r1 = 120 and halfW = 10 it is 2 * sqrt(14400 - 12100), about 95.9. The radius must stay
    // above halfW for the angles below to hold.
    l.h = 2 * std::sqrt(l.r1 * l.r1 - (l.r1 - halfW) * (l.r1 - halfW));
    const double a1 = std::atan((l.h / 2) / (l.r1 - halfW));
    const double a2 = std::atan((l.h / 2) / (std::fabs(l.r2) - halfW));
    c.Line(l.x, l.y - l.h / 2, l.x, l.y + l.h / 2, kWhite);
    // The right face's circle is centred to the left of the lens: for x = 200 and r1 = 120 at 90,
    // which puts the face's outermost point at 210. The left face mirrors this.
    c.Arc(l.x + halfW - l.r1, l.y, l.r1, kBlue, 2 * kPi - a1, a1);
    c.Arc(l.x - halfW + std::fabs(l.r2), l.y, std::fabs(l.r2), kBlue, kPi - a2, kPi + a2);
    if (l.showFocal == 1) {
        c.SetFillStyle(FillStyle::Solid);
        c.SetFillColor(kYellow);
        c.Circle(l.x + l.f, l.y, 3, kYellow);
        c.Circle(l.x - l.f, l.y, 3, kYellow);
    }
}

void TelescopeModel::TraceRay(Canvas& c, int b) {
    Ray& ray = rays[b];
    const double eyeX = eye.x - eye.r;
    // The eye opens 22.5 degrees to either side of its axis; for r = 30 that is about 12.4 above
    // and below the centre at x = eye.x - 30.
    const double eyeHalf = eye.r * TanD(22.5);
    // A ray leaves a lens on its line, so it cannot meet that lens again; the flags
    // make sure of it whatever the arithmetic does.
    bool passed[2] = {false, false};
    for (;;) {
        ray.x0 = ray.x1;
        ray.y0 = ray.y1;
        // The slope is y per x. The angle is negated because angles count counter-clockwise while
        // y grows downward.
        const double s = ray.angle == 90 ? -1 : ray.angle == -90 ? 1 : TanD(-ray.angle);
        const auto yAt = [&](double x) { return ray.y0 + (x - ray.x0) * s; };

        bool lensHit[2];
        double lensY[2];
        for (int i = 0; i < 2; ++i) {
            const Lens& l = lenses[i];
            lensY[i] = yAt(l.x);
            // Rays travel only to the right, so a lens counts only if it lies beyond the start.
            // The comparisons are strict: a ray exactly at the rim passes by.
            lensHit[i] = !passed[i] && l.x - ray.x0 > 0 && l.y - l.h / 2 < lensY[i] && lensY[i] < l.y + l.h / 2;
        }
        const double eyeY = yAt(eyeX);
        bool eyeHit = eyeX - ray.x0 > 0 && eye.y - eyeHalf < eyeY && eyeY < eye.y + eyeHalf;

        // When both lenses lie in the path, the nearer one is kept and the other is found again on
        // the next pass, from the new direction. At equal x lens 1 is kept, and lens 0 then no
        // longer lies ahead.
        if (lensHit[0] && lensHit[1]) (lenses[0].x >= lenses[1].x ? lensHit[0] : lensHit[1]) = false;
        for (int i = 0; i < 2; ++i)
            if (lensHit[i] && eyeHit) (eyeX > lenses[i].x ? eyeHit : lensHit[i]) = false;

        const int lens = lensHit[0] ? 0 : lensHit[1] ? 1 : -1;
        if (lens >= 0) {
            ray.x1 = lenses[lens].x;
            ray.y1 = lensY[lens];
            // Needs the y1 just set, since the bend depends on the height at which the ray meets
            // the lens.
            ray.angle = RefractedAngle(ray, lenses[lens]);
            passed[lens] = true;
            DrawRaySegment(c, b);
            // Each lens can be passed once, so the loop ends after three passes at the latest.
            continue;
        }
        if (eyeHit) {
            ray.x1 = eyeX;
            ray.y1 = eyeY;
        } else {
            // The right edge; a ray that starts on or beyond it has nowhere to go.
            const double edge = c.ScaleWidth();
            if (ray.x0 >= edge) return;
            ray.x1 = edge;
            ray.y1 = yAt(edge);
        }
        DrawRaySegment(c, b);
        return;
    }
}

// Adds the bend that sends a level ray through the focal point. A ray 13 above the axis with f =
// 60 gets 90 + 77.8 = 167.8 degrees; the tangent repeats every 180, so TraceRay gets a slope of 13
// / 60 downward and reaches the axis 60 further on. At d = 0 the ray goes straight on, which also
// avoids the division.
double TelescopeModel::RefractedAngle(const Ray& ray, const Lens& lens) const {
    const double d = ray.y1 - lens.y;
    if (d == 0) return ray.angle;
    return ray.angle + 90 - AtnD(lens.f / d);
}

void TelescopeModel::DrawRaySegment(Canvas& c, int b) {
    // Only what lies on the canvas is drawn: a steep segment's far end may lie
    // millions of pixels away.
    const Ray& ray = rays[b];
    // Copies are clipped, not the ray itself, whose true end is where the next segment starts.
    double x0 = ray.x0, y0 = ray.y0, x1 = ray.x1, y1 = ray.y1;
    if (ClipSegmentToBox(x0, y0, x1, y1, 0, 0, c.ScaleWidth(), c.ScaleHeight())) c.Line(x0, y0, x1, y1, kWhite);
}

void TelescopeModel::DrawLamp(Canvas& c) {
    const double s = SinD(lamp.angle), co = CosD(lamp.angle);
    // k is the distance from the front face back to the centre of the round back: 30 - 15 = 15, so
    // the level lamp at x = 100 has that centre at 85 and reaches to 70.
    const double r = lamp.r, k = lamp.length - lamp.r;
    const double x = lamp.x, y = lamp.y;
    const auto angle = [](double degrees) { return DegToRad(std::abs(RoundToInt32(degrees) % 360)); };
    c.Arc(x - k * co, y + k * s, r, kRed, angle(lamp.angle + 89), angle(lamp.angle + 275));
    c.Line(x - r * s - k * co, y - r * co + k * s, x - r * s, y - r * co, kRed);
    c.Line(x - r * s, y - r * co, x + r * s, y + r * co, kRed);
    c.Line(x + r * s, y + r * co, x + r * s - k * co, y + r * co + k * s, kRed);
}

void TelescopeModel::DrawEye(Canvas& c) {
    const double x = eye.x, y = eye.y, r = eye.r;
    const double lid = r * TanD(22.5);
    c.SetFillStyle(FillStyle::Solid);
    c.SetFillColor(kWhite);
    c.Arc(x, y, r, kWhite, 7 * kPi / 8, 9 * kPi / 8);
    c.Line(x, y, x - r, y - lid, kEyeLine);
    c.Line(x, y, x - r, y + lid, kEyeLine);
    // The pupil is painted after the iris, which would otherwise cover it. The offsets here and in
    // kLashes are fixed numbers that fit r = 30; another radius would need them adjusted.
    c.SetFillColor(kBlue);
    c.Ellipse(x - 28, y, 9, kBlue, 3);  // the iris
    c.SetFillColor(kBlack);
    c.Ellipse(x - 29, y, 4, kBlack, 3);  // the pupil
    for (const LashPlace& p : kLashes) c.Arc(x - p.left, y - lid - p.up, 6, kLash, kPi / 2, 3 * kPi / 2, 4);
}

// ---- Hit tests and the mouse ----

bool TelescopeModel::HitLamp(double x, double y) const {
    const double backX = lamp.x - lamp.length + lamp.r;
    return std::hypot(x - backX, y - lamp.y) < lamp.r ||
           (backX < x && x < lamp.x && lamp.y - lamp.r < y && y < lamp.y + lamp.r);
}

bool TelescopeModel::HitLens(double x, double y, int i) const {
    const Lens& l = lenses[i];
    return l.x - l.w / 2 < x && x < l.x + l.w / 2 && l.y - l.h / 2 < y && y < l.y + l.h / 2;
}

bool TelescopeModel::HitEye(double x, double y) const {
    const double dx = x - eye.x, dy = y - eye.y;
    if (std::hypot(dx, dy) >= eye.r) return false;
    // Accepts the quarters to the left and right of the centre. The centre itself needs its own
    // case, as 0 < 0 fails.
    return (dx == 0 && dy == 0) || std::fabs(dy) < std::fabs(dx);
}

bool TelescopeModel::OverAnything(double x, double y) const {
    return HitLamp(x, y) || HitLens(x, y, 0) || HitLens(x, y, 1) || HitEye(x, y);
}

void TelescopeModel::MouseDown(int button, double x, double y) {
    if (button != 1) return;
    // The anchor is rounded to whole pixels, and later moves are measured from it. The chain below
    // starts at most one drag, the first hit winning where objects overlap.
    lastX = RoundToInt16(x);
    lastY = RoundToInt16(y);
    if (HitLamp(x, y)) lamp.dragging = true;
    else if (HitLens(x, y, 0)) lenses[0].dragging = true;
    else if (HitLens(x, y, 1)) lenses[1].dragging = true;
    else if (HitEye(x, y)) eye.dragging = true;
}

bool TelescopeModel::InsideCanvas(double x, double y) const {
    const Canvas& c = surface_.PicCanvas();
    return 0 < x && x < c.ScaleWidth() && 0 < y && y < c.ScaleHeight();
}

// Returns references into the model, so writing through a Place moves the object. Any number not
// listed means the eye, so callers with unchecked numbers must test the range first, as
// DragObjectBy does.
TelescopeModel::Place TelescopeModel::PlaceOf(int object) {
    switch (object) {
        case kLampObject: return {lamp.x, lamp.y};
        case kLens0Object: return {lenses[0].x, lenses[0].y};
        case kLens1Object: return {lenses[1].x, lenses[1].y};
        default: return {eye.x, eye.y};
    }
}

void TelescopeModel::MouseMove(int button, double x, double y) {
    surface_.SetSizingPointer(OverAnything(x, y));
    // Outside the canvas neither the object nor the anchor moves, so on return the object catches
    // up and keeps its offset: a lens at 200 gripped at 205 stands at 230 once the pointer is back
    // at 235.
    if (button != 1 || !InsideCanvas(x, y)) return;
    const auto move = [&](int object) {
        const Place p = PlaceOf(object);
        p.x += x - lastX;
        p.y += y - lastY;
        lastX = RoundToInt16(x);
        lastY = RoundToInt16(y);
        Redraw();
    };
    if (lamp.dragging) move(kLampObject);
    for (int i = 0; i < 2; ++i)
        if (lenses[i].dragging) move(kLens0Object + i);
    if (eye.dragging) move(kEyeObject);
}

bool TelescopeModel::DragObjectBy(int object, double dx, double dy) {
    if (object < 0 || object >= kDragObjects) return false;
    const Place p = PlaceOf(object);
    // Tested before anything is written, so a refused step leaves the object in place. The borders
    // themselves are refused: a lamp at x = 100 cannot move by -100.
    if (!InsideCanvas(p.x + dx, p.y + dy)) return false;
    p.x += dx;
    p.y += dy;
    Redraw();
    return true;
}

Bounds TelescopeModel::ObjectBounds(int object) const {
    switch (object) {
        case kLampObject: {
            // The outline as DrawLamp draws it: the back's circle and the four corners.
            const double s = SinD(lamp.angle), co = CosD(lamp.angle), r = lamp.r, k = lamp.length - lamp.r;
            const double cx = lamp.x - k * co, cy = lamp.y + k * s;
            // Starts from the back's circle and grows to take in the corners, since a tilted
            // lamp's front corners reach beyond it.
            Bounds b{cx - r, cy - r, cx + r, cy + r};
            const double corners[4][2] = {{lamp.x - r * s - k * co, lamp.y - r * co + k * s},
                                          {lamp.x - r * s, lamp.y - r * co},
                                          {lamp.x + r * s, lamp.y + r * co},
                                          {lamp.x + r * s - k * co, lamp.y + r * co + k * s}};
            for (const auto& p : corners) {
                b.left = std::min(b.left, p[0]);
                b.right = std::max(b.right, p[0]);
                b.top = std::min(b.top, p[1]);
                b.bottom = std::max(b.bottom, p[1]);
            }
            return b;
        }
        case kLens0Object:
        case kLens1Object: {
            const Lens& l = lenses[object - kLens0Object];
            return Bounds{l.x - l.w / 2, l.y - l.h / 2, l.x + l.w / 2, l.y + l.h / 2};
        }
        default: {
            // The open eye with its lashes above the upper lid.
            const double lid = eye.r * TanD(22.5);
            // The 10 above the lid leaves room for the highest lash, whose offset is 4 and radius
            // 6.
            return Bounds{eye.x - eye.r, eye.y - lid - 10, eye.x, eye.y + lid};
        }
    }
}

void TelescopeModel::MouseUp() {
    lamp.dragging = false;
    for (Lens& l : lenses) l.dragging = false;
    eye.dragging = false;
}

}  // namespace sim::telescope
