#include "recording_canvas.h"
#include "telescope_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

namespace sim::telescope {
namespace {

constexpr double kWidth = 513, kHeight = 377;  // the canvas at 96 dots per inch
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kLash{140, 98, 57};
const double kLid = 30 * std::tan(22.5 * kPi / 180);  // half the eye's opening

class FakeSurface : public TelescopeSurface {
public:
    RecordingCanvas canvas{kWidth, kHeight};
    TelescopeModel* model = nullptr;
    std::map<Echo, std::wstring> captions;
    std::array<int, 2> checks{0, 0};  // as designed: unchecked
    bool sizing = false;

    Canvas& PicCanvas() override { return canvas; }
    void SetCaption(Echo which, const std::wstring& text) override { captions[which] = text; }
    void SetFocalCheck(int lens, int value) override {
        if (checks[lens] == value) return;
        checks[lens] = value;
        model->FocalCheckClicked(lens, value);
    }
    void SetSizingPointer(bool on) override { sizing = on; }
};

struct Point {
    double x, y;
};

class TelescopeTest : public testing::Test {
protected:
    FakeSurface surface;
    TelescopeModel model{surface};

    void SetUp() override {
        surface.model = &model;
        model.Present();
    }

    // The picture as it stands: the calls since the last Clear.
    std::vector<DrawOp> Picture() const {
        const auto& ops = surface.canvas.ops;
        auto last = std::find_if(ops.rbegin(), ops.rend(), [](const DrawOp& op) { return op.kind == OpKind::Clear; });
        EXPECT_NE(last, ops.rend());
        return {last.base(), ops.end()};
    }
    // The drawn segments of one ray, traced anew from the lamp on a canvas of its own.
    std::vector<DrawOp> Segments(int b) {
        model.Redraw();
        model.ResetRays();
        RecordingCanvas c{kWidth, kHeight};
        model.TraceRay(c, b);
        return c.ops;
    }
    static double D(int b) { return -12 + 4 * b; }  // ray b's place on the lamp's face
};

TEST_F(TelescopeTest, InitialSettingsAndKeplerianScene) {
    EXPECT_EQ(surface.captions[Echo::LampAngle], L"0");
    EXPECT_EQ(surface.captions[Echo::Lens0N], L"2");
    EXPECT_EQ(surface.captions[Echo::Lens0R], L"120");
    EXPECT_EQ(surface.captions[Echo::Lens1N], L"2");
    EXPECT_EQ(surface.captions[Echo::Lens1R], L"80");
    EXPECT_EQ(surface.checks, (std::array<int, 2>{1, 1}));
    EXPECT_EQ(model.nSliders[0].Value(), 10);
    EXPECT_EQ(model.rSliders[1].Value(), 80);
    EXPECT_EQ(model.lampSlider.Value(), 0);
    EXPECT_DOUBLE_EQ(model.lenses[0].f, 60);
    EXPECT_DOUBLE_EQ(model.lenses[1].f, 40);
    EXPECT_NEAR(model.lenses[0].h, 2 * std::sqrt(2300.0), 1e-9);

    // Parallel rays enter the objective between 163 and 187, cross its focal point
    // at x = 260, leave the eyepiece parallel and end in the eye.
    for (int b = 0; b < kRays; ++b) {
        SCOPED_TRACE(b);
        const auto seg = Segments(b);
        ASSERT_EQ(seg.size(), 3u);
        EXPECT_EQ(seg[0].x1, 100);
        EXPECT_EQ(seg[0].y1, 175 - D(b));
        EXPECT_EQ(seg[0].x2, 200);
        EXPECT_EQ(seg[0].y2, 175 - D(b));
        const double yAt260 = seg[1].y1 + (260 - seg[1].x1) * (seg[1].y2 - seg[1].y1) / (seg[1].x2 - seg[1].x1);
        EXPECT_NEAR(yAt260, 200, 1e-9);
        EXPECT_EQ(seg[1].x2, 300);
        EXPECT_EQ(seg[2].x2, 370);
        const double out = 200 + (25 + D(b)) * 2 / 3;
        EXPECT_NEAR(seg[2].y1, out, 1e-9);
        EXPECT_NEAR(seg[2].y2, out, 1e-9);
        EXPECT_NEAR(std::tan(DegToRad(model.rays[b].angle)), 0, 1e-12);
    }
}

TEST_F(TelescopeTest, RedrawSequence) {
    const auto ops = Picture();
    std::vector<OpKind> kinds;
    for (const DrawOp& op : ops) kinds.push_back(op.kind);
    std::vector<OpKind> lens = {OpKind::Line, OpKind::Arc, OpKind::Arc, OpKind::Ellipse, OpKind::Ellipse};
    std::vector<OpKind> expected;
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), lens.begin(), lens.end());
    expected.insert(expected.end(), 21, OpKind::Line);
    for (OpKind k : {OpKind::Arc, OpKind::Line, OpKind::Line, OpKind::Line, OpKind::Arc, OpKind::Line, OpKind::Line,
                     OpKind::Ellipse, OpKind::Ellipse, OpKind::Arc, OpKind::Arc, OpKind::Arc})
        expected.push_back(k);
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(ops.size(), expected.size());

    // Lens 0: its white line, its faces, its yellow focal points.
    const double h = 2 * std::sqrt(2300.0), a1 = std::atan(h / 2 / 110);
    EXPECT_EQ(ops[0].color, kWhite);
    EXPECT_NEAR(ops[0].y1, 200 - h / 2, 1e-9);
    EXPECT_NEAR(ops[0].y2, 200 + h / 2, 1e-9);
    EXPECT_EQ(ops[1].x1, 90);
    EXPECT_EQ(ops[1].radius, 120);
    EXPECT_EQ(ops[1].color, kBlue);
    EXPECT_NEAR(ops[1].start, 2 * kPi - a1, 1e-12);
    EXPECT_NEAR(ops[1].end, a1, 1e-12);
    EXPECT_EQ(ops[2].x1, 310);
    EXPECT_NEAR(ops[2].start, kPi - a1, 1e-12);
    EXPECT_NEAR(ops[2].end, kPi + a1, 1e-12);
    for (int k : {3, 4}) {
        EXPECT_EQ(ops[k].radius, 3);
        EXPECT_EQ(ops[k].color, kYellow);
        EXPECT_EQ(ops[k].state.fillColor, kYellow);
        EXPECT_EQ(ops[k].state.fillStyle, FillStyle::Solid);
    }
    EXPECT_EQ(ops[3].x1, 260);
    EXPECT_EQ(ops[4].x1, 140);
    EXPECT_EQ(ops[8].x1, 340);

    // The lamp: its back around (85, 175) from 89 to 275 degrees, then P1-P2, P2-P3, P3-P4.
    const DrawOp* lamp = &ops[10 + 21];
    EXPECT_EQ(lamp[0].color, kRed);
    EXPECT_NEAR(lamp[0].x1, 85, 1e-12);
    EXPECT_EQ(lamp[0].radius, 15);
    EXPECT_NEAR(lamp[0].start, 89 * kPi / 180, 1e-12);
    EXPECT_NEAR(lamp[0].end, 275 * kPi / 180, 1e-12);
    const double corners[4][2] = {{85, 160}, {100, 160}, {100, 190}, {85, 190}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lamp[1 + k].x1, corners[k][0], 1e-12);
        EXPECT_NEAR(lamp[1 + k].y1, corners[k][1], 1e-12);
        EXPECT_NEAR(lamp[1 + k].x2, corners[k + 1][0], 1e-12);
        EXPECT_NEAR(lamp[1 + k].y2, corners[k + 1][1], 1e-12);
    }

    // The eye: opening, lids, iris, pupil, three lashes.
    const DrawOp* eye = lamp + 4;
    EXPECT_EQ(eye[0].color, kWhite);
    EXPECT_NEAR(eye[0].start, 7 * kPi / 8, 1e-12);
    EXPECT_NEAR(eye[0].end, 9 * kPi / 8, 1e-12);
    EXPECT_EQ(eye[1].color, (Rgb{240, 50, 50}));
    EXPECT_EQ(eye[1].x2, 370);
    EXPECT_NEAR(eye[1].y2, 218 - kLid, 1e-12);
    EXPECT_NEAR(eye[2].y2, 218 + kLid, 1e-12);
    EXPECT_EQ(eye[3].x1, 372);
    EXPECT_EQ(eye[3].radius, 9);
    EXPECT_EQ(eye[3].aspect, 3);
    EXPECT_EQ(eye[3].state.fillColor, kBlue);
    EXPECT_EQ(eye[4].x1, 371);
    EXPECT_EQ(eye[4].radius, 4);
    EXPECT_EQ(eye[4].state.fillColor, kBlack);
    const double lashes[3][2] = {{371, 4}, {374, 3}, {377, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(eye[5 + k].color, kLash);
        EXPECT_EQ(eye[5 + k].x1, lashes[k][0]);
        EXPECT_NEAR(eye[5 + k].y1, 218 - kLid - lashes[k][1], 1e-12);
        EXPECT_EQ(eye[5 + k].radius, 6);
        EXPECT_EQ(eye[5 + k].aspect, 4);
        EXPECT_NEAR(eye[5 + k].start, kPi / 2, 1e-12);
        EXPECT_NEAR(eye[5 + k].end, 3 * kPi / 2, 1e-12);
    }
}

// Where each ray ends (model coordinates, not clipped) and where it first meets a
// lens, for scenes the Part names. a is a ray's height above the lenses' axis on
// the lamp's face.
TEST_F(TelescopeTest, RayEndPointsInMovedScenes) {
    struct Scene {
        const char* name;
        std::function<void(TelescopeModel&)> arrange;
        double firstStop;          // x of the first segment's end
        std::array<int, 7> count;  // segments per ray
        std::function<Point(int b, double a)> end;
    };
    const double eyeX = 370;
    const Scene scenes[] = {
        {"lens 1 left of lens 0: a beam widened 1.5 times; rays 5 and 6 miss the objective",
         [](TelescopeModel& m) {
             m.lenses[1].x = 150;
             m.lenses[0].x = 250;
         },
         150, {3, 3, 3, 3, 3, 2, 2},
         [&](int b, double a) -> Point {
             if (b <= 1) return {eyeX, 200 + 1.5 * a};
             if (b <= 4) return {kWidth, 200 + 1.5 * a};
             return {kWidth, 200 - a + (kWidth - 150) * a / 40};
         }},
        {"eye between the lenses: rays that reach its opening stop there, ray 0 goes on to the eyepiece",
         [](TelescopeModel& m) {
             m.eye.x = 260;
             m.eye.y = 180;
         },
         200, {3, 2, 2, 2, 2, 2, 2},
         [](int b, double a) -> Point {
             if (b == 0) return {kWidth, 200 - a + 100 * a / 60};
             return {230, 200 - a / 2};
         }},
        {"objective behind the lamp: the rays pass it by", [](TelescopeModel& m) { m.lenses[0].x = 50; }, 300,
         {2, 2, 2, 2, 2, 2, 2}, [&](int, double a) -> Point { return {eyeX, 200 + 0.75 * a}; }},
        {"both lenses on one line: lens 1 refracts, lens 0 is passed", [](TelescopeModel& m) { m.lenses[1].x = 200; },
         200, {2, 2, 2, 2, 2, 2, 2}, [](int, double a) -> Point { return {kWidth, 200 + (kWidth - 240) * a / 40}; }},
        {"lamp on the axis: ray 3 meets both lenses at their centres and keeps its angle",
         [](TelescopeModel& m) { m.lamp.y = 200; }, 200, {3, 3, 3, 3, 3, 3, 3},
         [&](int b, double a) -> Point { return {b == 6 ? eyeX : kWidth, 200 + a * 2 / 3}; }},
    };
    for (const Scene& s : scenes) {
        SCOPED_TRACE(s.name);
        model.InitDefaults();
        s.arrange(model);
        for (int b = 0; b < kRays; ++b) {
            SCOPED_TRACE(b);
            const auto seg = Segments(b);
            ASSERT_EQ(seg.size(), static_cast<std::size_t>(s.count[b]));
            EXPECT_NEAR(seg[0].x2, s.firstStop, 1e-9);
            const Point end = s.end(b, model.lenses[0].y - (model.lamp.y - D(b)));
            EXPECT_NEAR(model.rays[b].x1, end.x, 1e-9);
            EXPECT_NEAR(model.rays[b].y1, end.y, 1e-9);
        }
    }
    EXPECT_EQ(model.rays[3].angle, 0);
}

TEST_F(TelescopeTest, ExtremeFocalLengths) {
    // n = 1.2 with R1 = 180: f = 450, the rays bend only slightly.
    model.nSliders[0].SetValue(6);
    model.rSliders[0].SetValue(180);
    EXPECT_EQ(surface.captions[Echo::Lens0N], L"1.2");
    EXPECT_EQ(surface.captions[Echo::Lens0R], L"180");
    EXPECT_DOUBLE_EQ(model.lenses[0].r2, -180);
    EXPECT_NEAR(model.lenses[0].f, 450, 1e-9);
    for (int b = 0; b < kRays; ++b) {
        const auto seg = Segments(b);
        ASSERT_GE(seg.size(), 2u);
        const double slope = (seg[1].y2 - seg[1].y1) / (seg[1].x2 - seg[1].x1);
        EXPECT_NEAR(slope, (25 + D(b)) / 450, 1e-9) << b;
    }
    const auto dots = [&] {
        std::vector<double> xs;
        for (const DrawOp& op : Picture())
            if (op.kind == OpKind::Ellipse && op.color == kYellow) xs.push_back(op.x1);
        return xs;
    };
    EXPECT_NEAR(dots()[0], 650, 1e-9);
    EXPECT_NEAR(dots()[1], -250, 1e-9);

    // n = 4.0 with R1 = 15: f = 2.5 and a small lens; only ray 0 (13 px above the
    // axis) meets it, and turns so steeply that its drawing stops at the bottom edge.
    model.nSliders[0].SetValue(20);
    model.rSliders[0].SetValue(15);
    EXPECT_EQ(surface.captions[Echo::Lens0N], L"4");
    EXPECT_NEAR(model.lenses[0].f, 2.5, 1e-12);
    EXPECT_NEAR(model.lenses[0].h, 2 * std::sqrt(200.0), 1e-12);
    EXPECT_NEAR(dots()[0], 202.5, 1e-12);
    const auto ray0 = Segments(0);
    ASSERT_EQ(ray0.size(), 2u);
    EXPECT_EQ(ray0[0].x2, 200);
    EXPECT_GT(model.rays[0].y1, kHeight) << "the model's end lies below the canvas";
    EXPECT_EQ(ray0[1].y2, kHeight) << "the drawing stops at the edge";
    EXPECT_NEAR(ray0[1].x2, 200 + (kHeight - 187) * 2.5 / 13, 1e-9);
    for (int b = 1; b < kRays; ++b) EXPECT_EQ(Segments(b)[0].x2, 300) << b;
}

// Whatever the settings, a ray's drawing stays on the canvas and is never a
// number the system cannot draw; a ray meets each lens at most once.
TEST_F(TelescopeTest, RaysStayOnTheCanvas) {
    for (int angle : {-45, -20, 0, 20, 45})
        for (int n : {6, 10, 20})
            for (int r : {15, 60, 180})
                for (Point lens0 : {Point{200, 200}, Point{150, 170}, Point{310, 200}}) {
                    SCOPED_TRACE(testing::Message() << angle << " " << n << " " << r << " " << lens0.x);
                    model.InitDefaults();
                    model.lamp.angle = angle;
                    model.lenses[0].n = model.lenses[1].n = n / 5.0;
                    model.lenses[0].r1 = model.lenses[1].r1 = r;
                    model.lenses[0].r2 = model.lenses[1].r2 = -r;
                    model.lenses[0].x = lens0.x;
                    model.lenses[0].y = lens0.y;
                    for (int b = 0; b < kRays; ++b) {
                        const auto seg = Segments(b);
                        EXPECT_LE(seg.size(), 3u);
                        for (const DrawOp& op : seg) {
                            for (double v : {op.x1, op.x2}) EXPECT_TRUE(v >= 0 && v <= kWidth) << v;
                            for (double v : {op.y1, op.y2}) EXPECT_TRUE(v >= 0 && v <= kHeight) << v;
                        }
                    }
                }
}

TEST_F(TelescopeTest, SteepRaysAreClippedAndRaysRightOfTheCanvasAreNotDrawn) {
    struct Case {
        double x, y, angle;
        std::size_t lines;
        Point drawnEnd;
    } cases[] = {
        {100, 100, 89.9999999, 1, {100, 0}},        // nearly vertical upwards: cut at the top edge
        {100, 100, -89.9999999, 1, {100, kHeight}},  // and downwards
        {100, 100, 90, 1, {200, 0}},                 // exactly 90 counts as slope -1
        {100, 100, 270.00000001, 1, {100, kHeight}},  // an angle beyond a half turn: only its tangent counts
        {600, 100, 0, 0, {}},                         // starts right of the canvas
        {kWidth, 100, 0, 0, {}},                      // starts on its right edge
    };
    model.lenses[0].x = model.lenses[1].x = -100;  // out of the way
    model.eye.x = -100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Ray& ray = model.rays[0];
        ray = Ray{.x1 = c.x, .y1 = c.y, .angle = c.angle};
        RecordingCanvas canvas{kWidth, kHeight};
        model.TraceRay(canvas, 0);
        ASSERT_EQ(canvas.ops.size(), c.lines);
        if (!c.lines) {
            EXPECT_EQ(ray.x1, c.x);
            continue;
        }
        EXPECT_EQ(ray.x1, kWidth);
        EXPECT_NEAR(canvas.ops[0].x2, c.drawnEnd.x, 1e-3);
        EXPECT_NEAR(canvas.ops[0].y2, c.drawnEnd.y, 1e-9);
    }
}

TEST_F(TelescopeTest, SettingsRedrawAtOnce) {
    const auto redraws = [&] {
        return std::count_if(surface.canvas.ops.begin(), surface.canvas.ops.end(),
                             [](const DrawOp& op) { return op.kind == OpKind::Clear; });
    };
    // Lamp at 45: the rays start on the tilted face and rise; none reaches the eye.
    model.lampSlider.SetValue(-45);
    EXPECT_EQ(surface.captions[Echo::LampAngle], L"-45");
    model.lampSlider.SetValue(45);
    EXPECT_EQ(surface.captions[Echo::LampAngle], L"45");
    EXPECT_EQ(model.lamp.angle, 45);
    for (int b = 0; b < kRays; ++b) {
        SCOPED_TRACE(b);
        const auto seg = Segments(b);
        EXPECT_NEAR(seg[0].x1, 100 - D(b) * SinD(45), 1e-9);
        EXPECT_NEAR(seg[0].y1, 175 - D(b) * CosD(45), 1e-9);
        EXPECT_LT(seg[0].y2, seg[0].y1) << "rises";
        EXPECT_NE(model.rays[b].x1, 370) << "not in the eye";
    }

    // A focal-point box takes only its own lens's two dots away.
    auto before = redraws();
    surface.SetFocalCheck(0, 0);
    EXPECT_EQ(redraws(), before + 1);
    std::vector<double> dots;
    for (const DrawOp& op : Picture())
        if (op.kind == OpKind::Ellipse && op.color == kYellow) dots.push_back(op.x1);
    EXPECT_EQ(dots, (std::vector<double>{340, 260}));

    // The lens sliders, echoed with the user's decimal separator.
    surface.canvas.decimalSeparator = L',';
    before = redraws();
    model.nSliders[1].SetValue(7);
    EXPECT_EQ(surface.captions[Echo::Lens1N], L"1,4");
    EXPECT_NEAR(model.lenses[1].f, 80 / 0.8, 1e-9);
    model.rSliders[1].SetValue(100);
    EXPECT_EQ(surface.captions[Echo::Lens1R], L"100");
    EXPECT_DOUBLE_EQ(model.lenses[1].r2, -100);
    EXPECT_EQ(redraws(), before + 2);
}

// A new set of windows shows the state as it stands, not the design's values.
TEST_F(TelescopeTest, PresentShowsTheCurrentState) {
    model.rSliders[0].SetValue(150);
    surface.SetFocalCheck(1, 0);
    model.lenses[0].x = 230;
    surface.captions.clear();
    surface.checks = {0, 0};  // new check boxes
    surface.canvas.ops.clear();
    model.Present();
    EXPECT_EQ(surface.captions[Echo::Lens0R], L"150");
    EXPECT_EQ(surface.captions[Echo::LampAngle], L"0");
    EXPECT_EQ(surface.checks, (std::array<int, 2>{1, 0}));
    EXPECT_EQ(model.lenses[1].showFocal, 0);
    EXPECT_EQ(Picture().front().x1, 230) << "the lens where it was left";
}

TEST_F(TelescopeTest, HitTests) {
    struct Case {
        double x, y;
        bool lamp, lens0, lens1, eye;
    } cases[] = {
        {95, 175, true, false, false, false},    // inside the lamp's body
        {72, 175, true, false, false, false},    // in its round back
        {100, 175, false, false, false, false},  // on the front face: strict
        {85, 160, false, false, false, false},   // on the body's edge
        {209, 200, false, true, false, false},
        {210, 200, false, false, false, false},  // the lens's edge
        {200, 247, false, true, false, false},
        {200, 249, false, false, false, false},  // beyond the aperture
        {300, 238, false, false, true, false},
        {400, 218, false, false, false, true},  // the centre counts
        {375, 220, false, false, false, true},
        {420, 225, false, false, false, true},  // the right side too: only the angle counts
        {390, 208, false, false, false, false},  // 45 degrees
        {400, 240, false, false, false, false},  // straight below
        {371, 218, false, false, false, true},
        {369, 218, false, false, false, false},  // 31 px away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(model.HitLamp(c.x, c.y), c.lamp);
        EXPECT_EQ(model.HitLens(c.x, c.y, 0), c.lens0);
        EXPECT_EQ(model.HitLens(c.x, c.y, 1), c.lens1);
        EXPECT_EQ(model.HitEye(c.x, c.y), c.eye);
        model.MouseMove(0, c.x, c.y);
        EXPECT_EQ(surface.sizing, c.lamp || c.lens0 || c.lens1 || c.eye);
    }
}

TEST_F(TelescopeTest, DraggingAndItsRefusals) {
    // Right and middle presses do nothing; a left press on the lamp takes it.
    model.MouseDown(2, 95, 175);
    model.MouseDown(4, 95, 175);
    EXPECT_FALSE(model.lamp.dragging);
    model.MouseDown(1, 95.4, 175.6);
    EXPECT_TRUE(model.lamp.dragging);
    EXPECT_EQ(model.lastX, 95);
    EXPECT_EQ(model.lastY, 176);

    struct Step {
        int button;
        double x, y;
        Point lamp;
    } steps[] = {
        {1, 120, 186, {125, 185}},  // moves by the pointer's step
        {3, 140, 186, {125, 185}},  // two buttons held: not exactly the left one
        {1, 0, 100, {125, 185}},    // on the border: nothing
        {1, 600, 100, {125, 185}},  // beyond it
        {1, 200, kHeight, {125, 185}},
        {1, 130, 196, {135, 195}},  // back inside: keeps its offset from the pointer
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        model.MouseMove(s.button, s.x, s.y);
        EXPECT_EQ(model.lamp.x, s.lamp.x);
        EXPECT_EQ(model.lamp.y, s.lamp.y);
    }
    const auto faces = Picture();
    EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](const DrawOp& op) {
        return op.kind == OpKind::Line && op.color == kRed && op.x1 == 135 && op.y1 == 180 && op.y2 == 210;
    })) << "redrawn with the lamp's face at its new place";
    model.MouseUp();
    EXPECT_FALSE(model.lamp.dragging);
    model.MouseMove(1, 300, 100);
    EXPECT_EQ(model.lamp.x, 135);

    // A lens moves with its axis; the lamp wins where both are hit.
    model.MouseDown(1, 300, 210);
    model.MouseMove(1, 310, 190);
    model.MouseUp();
    EXPECT_EQ(model.lenses[1].x, 310);
    EXPECT_EQ(model.lenses[1].y, 180);
    model.lenses[0].x = 130;
    model.lenses[0].y = 195;
    model.Redraw();
    model.MouseDown(1, 128, 195);
    EXPECT_TRUE(model.lamp.dragging);
    EXPECT_FALSE(model.lenses[0].dragging);
    model.MouseUp();

    // The eye.
    model.MouseDown(1, 390, 218);
    model.MouseMove(1, 290, 200);
    model.MouseUp();
    EXPECT_EQ(model.eye.x, 300);
    EXPECT_EQ(model.eye.y, 200);
}

// The keyboard drags an object by its reference point under the mouse's rule: the
// point must stay strictly inside the canvas; a refused step changes nothing.
TEST_F(TelescopeTest, KeyDragsFollowTheMouseRefusals) {
    struct Case {
        int object;
        Point from;
        double dx, dy;
        bool taken;
    } const cases[] = {
        {kLampObject, {100, 175}, 5, 0, true},
        {kLampObject, {3, 175}, -3, 0, false},  // x would be 0: on the border
        {kLampObject, {3, 175}, -2, 0, true},
        {kLens0Object, {200, 200}, 0, -5, true},  // a lens moves with its axis
        {kLens1Object, {300, kHeight - 1}, 0, 1, false},
        {kEyeObject, {kWidth - 4, 218}, 5, 0, false},
        {kEyeObject, {400, 218}, -1, 1, true},
        {kDragObjects, {0, 0}, 1, 1, false},  // no such object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.object << " " << c.from.x << "," << c.from.y);
        model.InitDefaults();
        double* place[][2] = {{&model.lamp.x, &model.lamp.y}, {&model.lenses[0].x, &model.lenses[0].y},
                              {&model.lenses[1].x, &model.lenses[1].y}, {&model.eye.x, &model.eye.y}};
        if (c.object < kDragObjects) {
            *place[c.object][0] = c.from.x;
            *place[c.object][1] = c.from.y;
        }
        const std::size_t before = surface.canvas.ops.size();
        EXPECT_EQ(model.DragObjectBy(c.object, c.dx, c.dy), c.taken);
        if (c.object < kDragObjects) {
            EXPECT_EQ(*place[c.object][0], c.taken ? c.from.x + c.dx : c.from.x);
            EXPECT_EQ(*place[c.object][1], c.taken ? c.from.y + c.dy : c.from.y);
        }
        EXPECT_EQ(surface.canvas.ops.size() > before, c.taken) << "redrawn only when moved";
    }
}

// The focus mark's bounds hold what each object draws.
TEST_F(TelescopeTest, ObjectBoundsHoldTheirDrawing) {
    model.lampSlider.SetValue(30);  // a tilted lamp
    model.Redraw();
    const Bounds lamp = model.ObjectBounds(kLampObject), lens = model.ObjectBounds(kLens0Object),
                 eye = model.ObjectBounds(kEyeObject);
    int lampLines = 0;
    for (const DrawOp& op : Picture()) {
        if (op.kind != OpKind::Line || op.color != kRed) continue;
        ++lampLines;
        for (const Point p : {Point{op.x1, op.y1}, Point{op.x2, op.y2}}) {
            EXPECT_GE(p.x, lamp.left - 1e-9);
            EXPECT_LE(p.x, lamp.right + 1e-9);
            EXPECT_GE(p.y, lamp.top - 1e-9);
            EXPECT_LE(p.y, lamp.bottom + 1e-9);
        }
    }
    EXPECT_EQ(lampLines, 3);
    EXPECT_LE(lamp.left, 100 - 15 * std::cos(30 * kPi / 180) - 15) << "the back's circle";
    EXPECT_DOUBLE_EQ(lens.left, 190);
    EXPECT_DOUBLE_EQ(lens.right, 210);
    EXPECT_NEAR(lens.bottom - lens.top, model.lenses[0].h, 1e-9);
    EXPECT_DOUBLE_EQ(eye.left, 370);
    EXPECT_DOUBLE_EQ(eye.right, 400);
    EXPECT_LT(eye.top, 218 - kLid - 5) << "the lashes too";
}

}  // namespace
}  // namespace sim::telescope
