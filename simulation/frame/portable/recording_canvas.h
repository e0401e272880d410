// A canvas that remembers every drawing call with the drawing state in force,
// so tests can check what a model painted and in which order.
#pragma once

#include "canvas.h"

#include <vector>

namespace sim {

enum class OpKind { Clear, Line, Box, Ellipse, Arc, Point, Text, KeepAsBackground };

// One flat record serves all kinds; fields that a kind does not use keep their defaults, and a
// text or point repeats its position in x2, y2.
struct DrawOp {
    OpKind kind = OpKind::Clear;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // end points; centre in x1,y1 for round shapes
    double radius = 0, aspect = 1, start = 0, end = 0;
    Rgb color;
    bool filled = false;
    std::wstring text;
    CanvasState state;  // drawing state at the time of the call
};

// Canvas's public calls arrive here through the Do... overrides, which build a record with Op and
// append it with Add. Canvas moves the current position only after the override returns, so each
// recorded state shows the position before the call.
class RecordingCanvas : public Canvas {
public:
    RecordingCanvas(double width, double height) : width_(width), height_(height) {}

    // In call order; Clear adds an entry and does not empty the list.
    std::vector<DrawOp> ops;

    // Can be changed at any time; PrintNumber asks for it on each call.
    wchar_t decimalSeparator = L'.';

    double ScaleWidth() const override { return width_; }
    wchar_t DecimalSeparator() const override { return decimalSeparator; }
    double ScaleHeight() const override { return height_; }
    // Fixed character sizes make layout repeatable: "abc" is 21 wide, and Print at y = 10 moves
    // the position to (0, 23).
    double TextWidth(std::wstring_view text) const override { return 7.0 * static_cast<double>(text.size()); }
    double TextHeight(std::wstring_view) const override { return 13.0; }
    void KeepAsBackground() override { Add(Op(OpKind::KeepAsBackground)); }

protected:
    void DoClear() override { Add(Op(OpKind::Clear)); }
    void DoLine(double x1, double y1, double x2, double y2, Rgb c) override {
        Add(Op(OpKind::Line, x1, y1, x2, y2, c));
    }
    void DoBox(double x1, double y1, double x2, double y2, Rgb c, bool filled) override {
        DrawOp op = Op(OpKind::Box, x1, y1, x2, y2, c);
        op.filled = filled;
        Add(std::move(op));
    }
    // A circle arrives here too, with aspect 1, so it is recorded as Ellipse.
    void DoEllipse(double cx, double cy, double r, Rgb c, double aspect) override {
        DrawOp op = Op(OpKind::Ellipse, cx, cy, cx, cy, c);
        op.radius = r;
        op.aspect = aspect;
        Add(std::move(op));
    }
    void DoArc(double cx, double cy, double r, Rgb c, double s, double e, double aspect) override {
        DrawOp op = Op(OpKind::Arc, cx, cy, cx, cy, c);
        op.radius = r;
        op.aspect = aspect;
        op.start = s;
        op.end = e;
        Add(std::move(op));
    }
    void DoPoint(double x, double y, Rgb c) override { Add(Op(OpKind::Point, x, y, x, y, c)); }
    void DoText(double x, double y, std::wstring_view t) override {
        // DoText gets no colour argument, so the fore colour in force is copied into the record.
        DrawOp op = Op(OpKind::Text, x, y, x, y, State().foreColor);
        op.text = std::wstring(t);
        Add(std::move(op));
    }

private:
    static DrawOp Op(OpKind kind, double x1 = 0, double y1 = 0, double x2 = 0, double y2 = 0, Rgb c = {}) {
        DrawOp op;
        op.kind = kind;
        op.x1 = x1;
        op.y1 = y1;
        op.x2 = x2;
        op.y2 = y2;
        op.color = c;
        return op;
    }
    // Taking the state here, in the one place that appends, gives each record its own copy that
    // later setter calls cannot alter.
    void Add(DrawOp op) {
        op.state = State();
        ops.push_back(std::move(op));
    }
    double width_, height_;
};

}  // namespace sim
