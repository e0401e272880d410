/*
 * Holds the parts of the canvas that need no drawing surface: printing a number, choosing a
 * readable text colour and cutting coordinates to a drawable range. LegibleTextColour rests on
 * ContrastRatio, which compares two Luminance values. ClipSegment hands its square around the
 * origin to ClipSegmentToBox, which rewrites the four coordinates in place.
 */
#include "canvas.h"

#include "shared_routines.h"

#include <algorithm>
#include <cmath>

namespace sim {

void Canvas::PrintNumber(double value) { Print(PrintedNumberText(value, DecimalSeparator())); }

namespace {
// Relative luminance of an sRGB colour.
double Luminance(Rgb c) {
    // Undoes the sRGB curve, so the weighted sum below runs from 0 for black to 1 for white.
    auto channel = [](std::uint8_t v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
}  // namespace

double ContrastRatio(Rgb a, Rgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The 0.05 keeps the divisor above zero; black against white gives 1.05 / 0.05 = 21, equal
    // colours give 1, in either order.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb LegibleTextColour(Rgb fore, Rgb back) {
    if (ContrastRatio(fore, back) >= kLegibleContrast) return fore;
    return ContrastRatio(kBlack, back) >= ContrastRatio(kWhite, back) ? kBlack : kWhite;
}

double ClampCoordinate(double v, double limit) {
    // std::clamp would hand a NaN straight back.
    if (std::isnan(v)) return 0;
    return std::clamp(v, -limit, limit);
}

bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double limit) {
    return ClipSegmentToBox(x1, y1, x2, y2, -limit, -limit, limit, limit);
}

bool ClipSegmentToBox(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                      double bottom) {
    // NaN fails each comparison below, so it would slip through as a hit.
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return false;
    // Liang-Barsky; infinite ends count as far-away points in their direction.
    x1 = std::clamp(x1, -1e300, 1e300);
    // Finite ends keep dx and dy finite; infinity minus infinity would be NaN.
    y1 = std::clamp(y1, -1e300, 1e300);
    x2 = std::clamp(x2, -1e300, 1e300);
    y2 = std::clamp(y2, -1e300, 1e300);
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - left, right - x1, y1 - top, bottom - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge: no crossing to compute, only a test of which side the line is on.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        // Running x from -50 to 50 against left = 0 gives -50 / -100 = 0.5, so the visible part
        // starts halfway.
        const double r = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, r);
        else t1 = std::min(t1, r);
        if (t0 > t1) return false;
    }
    const double ax = x1 + t0 * dx, ay = y1 + t0 * dy;
    const double bx = x1 + t1 * dx, by = y1 + t1 * dy;
    x1 = std::clamp(ax, left, right);  // only rounding can leave the box here
    y1 = std::clamp(ay, top, bottom);
    x2 = std::clamp(bx, left, right);
    y2 = std::clamp(by, top, bottom);
    return true;
}

}  // namespace sim
