// Drawing surface that the simulation models paint on. It mirrors the picture
// box operations the controls use (persistent back-buffer, pixel scale, y down)
// and carries no platform types, so models and their tests stay portable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend constexpr bool operator==(Rgb, Rgb) = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};

enum class LineStyle { Solid, Dash, Dot };
enum class FillStyle { Solid, Transparent, HorizontalLine, VerticalLine, UpwardDiagonal, DownwardDiagonal, Cross, DiagonalCross };

struct CanvasState {
    Rgb foreColor{0, 0, 0};
    Rgb fillColor{0, 0, 0};
    int drawWidth = 1;
    LineStyle drawStyle = LineStyle::Solid;
    FillStyle fillStyle = FillStyle::Transparent;
    double currentX = 0;
    double currentY = 0;
};

class Canvas {
public:
    virtual ~Canvas() = default;

    const CanvasState& State() const { return state_; }
    void SetForeColor(Rgb c) { state_.foreColor = c; }
    void SetFillColor(Rgb c) { state_.fillColor = c; }
    void SetDrawWidth(int w) { state_.drawWidth = w < 1 ? 1 : w; }
    void SetDrawStyle(LineStyle s) { state_.drawStyle = s; }
    void SetFillStyle(FillStyle s) { state_.fillStyle = s; }
    void SetCurrent(double x, double y) { state_.currentX = x; state_.currentY = y; }
    int DrawWidth() const { return state_.drawWidth; }
    void SetState(const CanvasState& s) { state_ = s; }

    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;

    // Back to the background picture (or the back colour when there is none).
    void Clear() { DoClear(); SetCurrent(0, 0); }
    void Line(double x1, double y1, double x2, double y2, Rgb color) {
        DoLine(x1, y1, x2, y2, color);
        SetCurrent(x2, y2);
    }
    // filled: the box is filled with `color` and, like an outline of the line
    // width w, reaches w / 2 beyond its corners (a box of no width and line width
    // 11 is an 11 px wide bar); otherwise the outline is `color` and the inside
    // follows the fill style and fill colour.
    void Box(double x1, double y1, double x2, double y2, Rgb color, bool filled) {
        DoBox(x1, y1, x2, y2, color, filled);
        SetCurrent(x2, y2);
    }
    void Circle(double cx, double cy, double radius, Rgb color) {
        DoEllipse(cx, cy, radius, color, 1.0);
        SetCurrent(cx, cy);
    }
    // aspect = vertical radius / horizontal radius; `radius` is the larger of the two.
    void Ellipse(double cx, double cy, double radius, Rgb color, double aspect) {
        DoEllipse(cx, cy, radius, color, aspect);
        SetCurrent(cx, cy);
    }
    // Angles in radians, counter-clockwise as seen on the screen, from start to end.
    // aspect as for Ellipse: an arc of an ellipse whose larger radius is `radius`.
    void Arc(double cx, double cy, double radius, Rgb color, double start, double end, double aspect = 1.0) {
        DoArc(cx, cy, radius, color, start, end, aspect);
        SetCurrent(cx, cy);
    }
    void Point(double x, double y, Rgb color) {
        DoPoint(x, y, color);
        SetCurrent(x, y);
    }
    // Text at the current position in the fore colour; the position then moves to
    // the start of the next line.
    void Print(std::wstring_view text) {
        double h = TextHeight(text);
        DoText(state_.currentX, state_.currentY, text);
        SetCurrent(0, state_.currentY + h);
    }
    // A number as the platform prints one: one leading blank unless negative, the
    // user's decimal separator.
    void PrintNumber(double value);
    // The user's decimal separator ('.' unless the canvas knows better).
    virtual wchar_t DecimalSeparator() const { return L'.'; }
    virtual double TextWidth(std::wstring_view text) const = 0;
    virtual double TextHeight(std::wstring_view text) const = 0;
    // The current image becomes what Clear returns to.
    virtual void KeepAsBackground() = 0;

protected:
    virtual void DoClear() = 0;
    virtual void DoLine(double x1, double y1, double x2, double y2, Rgb color) = 0;
    virtual void DoBox(double x1, double y1, double x2, double y2, Rgb color, bool filled) = 0;
    virtual void DoEllipse(double cx, double cy, double radius, Rgb color, double aspect) = 0;
    virtual void DoArc(double cx, double cy, double radius, Rgb color, double start, double end, double aspect) = 0;
    virtual void DoPoint(double x, double y, Rgb color) = 0;
    virtual void DoText(double x, double y, std::wstring_view text) = 0;

private:
    CanvasState state_;
};

// The colour text takes on `back`: `fore` itself, unless the two are too close to
// read (a contrast ratio below kLegibleContrast, as when a design's system colours
// come out alike in some colour scheme); then black or white, whichever stands out more.
inline constexpr double kLegibleContrast = 1.5;
double ContrastRatio(Rgb a, Rgb b);
Rgb LegibleTextColour(Rgb fore, Rgb back);

// Drawing coordinates are kept within this many pixels of the origin before they
// reach the system, which takes whole numbers of limited range; a line is cut
// at the limit so that its visible part keeps its direction.
inline constexpr double kCoordinateLimit = 32000;

// Cuts the segment to the square of +-limit; false when nothing of it lies inside
// (or a coordinate is not a number).
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, double limit = kCoordinateLimit);
// The same against the rectangle left..right, top..bottom.
bool ClipSegmentToBox(double& x1, double& y1, double& x2, double& y2, double left, double top, double right,
                      double bottom);
// v kept inside +-limit; not-a-number becomes 0.
double ClampCoordinate(double v, double limit = kCoordinateLimit);

}  // namespace sim
