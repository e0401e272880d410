#include "magnets_model.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace sim::magnets {
namespace {

constexpr int kW = 369, kH = 281;  // picCanvas, 5535 x 4215 twips

class FakeSurface : public MagnetsSurface {
public:
    RecordingCanvas canvas{kW, kH};
    Canvas* target = &canvas;
    std::wstring label;

    Canvas* PicCanvas() override { return target; }
    void SetSizeLabel(const std::wstring& text) override { label = text; }
};

class MagnetsTest : public testing::Test {
protected:
    FakeSurface surface;
    MagnetsModel model{surface};

    void SetUp() override { model.Show(); }

    std::vector<DrawOp>& Ops() { return surface.canvas.ops; }
    // The whole-canvas white box DrawAll starts with, last first.
    int DrawAllCount() const {
        int n = 0;
        for (const DrawOp& op : surface.canvas.ops)
            n += op.kind == OpKind::Box && op.x1 == 0 && op.y1 == 0 && op.x2 == kW && op.y2 == kH;
        return n;
    }
    Needle Cell(int nx, int ny) {
        const auto n = model.NeedleAt(nx, ny);
        EXPECT_TRUE(n.has_value());
        return n.value_or(Needle{});
    }
};

TEST_F(MagnetsTest, ShowPlacesBothMagnetsApartInsideTheCanvasEveryTime) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Magnet &a = model.magnet(1), &b = model.magnet(2);
        EXPECT_EQ(a.MX, 100);
        EXPECT_EQ(a.MY, 150);
        EXPECT_EQ(b.MX, 200);
        EXPECT_EQ(b.MY, 50);
        EXPECT_TRUE(a.polarity && b.polarity);
        EXPECT_EQ(a.m, 8);
        EXPECT_EQ(b.m, 8);
        EXPECT_EQ((std::array{a.NX, a.NY, a.SX, a.SY}), (std::array<std::int16_t, 4>{130, 180, 190, 180}));
        EXPECT_EQ((std::array{b.NX, b.NY, b.SX, b.SY}), (std::array<std::int16_t, 4>{230, 80, 290, 80}));
        // Magnet 2 clear of magnet 1, and placed where a drag may leave it.
        EXPECT_LT(b.MY + kMagnetHeight, a.MY);
        EXPECT_TRUE(0 < b.MY && b.MX + kMagnetWidth < kW);
        EXPECT_EQ(model.s, 25);
        EXPECT_EQ(model.sizeSlider.Value(), 25);
        EXPECT_EQ(surface.label, L"25");
        // Moved, reversed and resized, then shown again.
        model.MouseDown(kLeftButton, 250, 70);
        model.MouseMove(270, 120);
        model.MouseUp(kLeftButton, 270, 120);
        model.SwapMagnet(2);
        model.sizeSlider.SetValue(17);
        model.Show();
    }
}

TEST_F(MagnetsTest, DrawAllPaintsWhiteThenEveryCellColumnByColumnThenTheMagnets) {
    Ops().clear();
    model.DrawAll();
    const auto& ops = Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops[0].kind, OpKind::Box);
    EXPECT_TRUE(ops[0].filled);
    EXPECT_EQ(ops[0].color, kWhite);
    EXPECT_EQ(ops[0].x2, kW);
    EXPECT_EQ(ops[0].y2, kH);

    // 14 columns of 11 cells; each a white 24 x 24 square and, off the poles, two lines.
    EXPECT_EQ(model.Columns(), 14);
    EXPECT_EQ(model.Rows(), 11);
    std::size_t k = 1;
    for (int nx = 0; nx < 14; ++nx) {
        for (int ny = 0; ny < 11; ++ny) {
            SCOPED_TRACE(testing::Message() << nx << "," << ny);
            const Needle n = Cell(nx, ny);
            ASSERT_LT(k + 2, ops.size());
            EXPECT_EQ(ops[k].kind, OpKind::Box);
            EXPECT_EQ(ops[k].color, kWhite);
            EXPECT_EQ(ops[k].x1, n.v - 12);
            EXPECT_EQ(ops[k].y2, n.o + 12);
            ++k;
            if (n.blank) continue;
            EXPECT_EQ(ops[k].kind, OpKind::Line);
            EXPECT_EQ(ops[k].x2, n.v);
            EXPECT_EQ(ops[k].color, n.tail);
            EXPECT_EQ(ops[k + 1].x2, n.v + n.dx);
            EXPECT_EQ(ops[k + 1].y2, n.o + n.dy);
            EXPECT_EQ(ops[k + 1].color, n.head);
            k += 2;
        }
    }
    // The cell centres: s/2 + s n to the nearest, halves to even (12, 38, 62, 88, ...).
    EXPECT_EQ(Cell(0, 0).v, 12);
    EXPECT_EQ(Cell(1, 0).v, 38);
    EXPECT_EQ(Cell(2, 3).o, 88);

    struct Expected {
        OpKind kind;
        double x1, y1, x2, y2;
        Rgb color;
        const wchar_t* text;
    };
    const Expected magnets[] = {
        {OpKind::Box, 100, 150, 160, 210, kRed, nullptr},
        {OpKind::Box, 160, 150, 220, 210, kBlue, nullptr},
        {OpKind::Line, 160, 150, 160, 210, kBlack, nullptr},
        {OpKind::Text, 125, 172, 125, 172, kBlack, L"N"},
        {OpKind::Text, 185, 172, 185, 172, kBlack, L"S"},
        {OpKind::Box, 200, 50, 260, 110, kRed, nullptr},
        {OpKind::Box, 260, 50, 320, 110, kBlue, nullptr},
        {OpKind::Line, 260, 50, 260, 110, kBlack, nullptr},
        {OpKind::Text, 225, 72, 225, 72, kBlack, L"N"},
        {OpKind::Text, 285, 72, 285, 72, kBlack, L"S"},
    };
    ASSERT_EQ(ops.size(), k + std::size(magnets));
    for (const Expected& e : magnets) {
        SCOPED_TRACE(k);
        const DrawOp& op = ops[k++];
        EXPECT_EQ(op.kind, e.kind);
        EXPECT_EQ((std::array{op.x1, op.y1, op.x2, op.y2}), (std::array{e.x1, e.y1, e.x2, e.y2}));
        EXPECT_EQ(op.color, e.color);
        if (e.text) {
            EXPECT_EQ(op.text, e.text);
        }
    }
}

TEST_F(MagnetsTest, NeedlesPointAwayFromNorthAndTowardsSouthAndReverseWithTheMagnet) {
    struct Case {
        int nx, ny;  // a cell beside one of magnet 1's poles
        int dxSign, dySign;  // of the head's offset
    } cases[] = {
        {4, 7, -1, 0},   // (112, 188), left of N (130, 180): head to the left
        {5, 5, 0, -1},   // (138, 138), above N: head up
        {8, 7, -1, 0},   // (212, 188), right of S (190, 180): head back towards S
        {7, 9, 0, -1},   // (188, 238), below S: head up towards S
    };
    auto check = [&](int flip) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.nx << "," << c.ny << " flip " << flip);
            const Needle n = Cell(c.nx, c.ny);
            ASSERT_FALSE(n.blank);
            EXPECT_EQ(c.dxSign ? n.dx : n.dy, flip * (c.dxSign + c.dySign) * n.t);
            EXPECT_LT(std::abs(c.dxSign ? n.dy : n.dx), n.t) << "mostly along the axis";
            EXPECT_EQ(n.tail.r, 255);
            EXPECT_EQ(n.head.b, 255);
        }
    };
    check(1);
    // A right click on magnet 1 swaps its poles and every needle near them turns round.
    model.MouseDown(kRightButton, 150, 170);
    model.MouseUp(kRightButton, 150, 170);
    EXPECT_FALSE(model.magnet(1).polarity);
    EXPECT_EQ(model.magnet(1).NX, 190);
    EXPECT_EQ(model.magnet(1).SX, 130);
    check(-1);
    // Its colours and letters follow: the red half (north) is now the right one.
    const auto& ops = Ops();
    std::vector<const DrawOp*> last;
    for (const DrawOp& op : ops)
        if ((op.kind == OpKind::Box && op.y1 == 150 && op.y2 == 210) || (op.kind == OpKind::Text && op.y1 == 172))
            last.push_back(&op);
    ASSERT_GE(last.size(), 4u);
    const DrawOp* const* tail = last.data() + last.size() - 4;
    EXPECT_EQ(tail[0]->color, kBlue);
    EXPECT_EQ(tail[1]->color, kRed);
    EXPECT_EQ(tail[2]->text, L"N");
    EXPECT_EQ(tail[2]->x1, 185);
    EXPECT_EQ(tail[3]->text, L"S");
    EXPECT_EQ(tail[3]->x1, 125);
}

TEST_F(MagnetsTest, RightClickSwapsOnlyWhenPressedAndReleasedOnTheSameMagnet) {
    struct Case {
        double downX, downY, upX, upY;
        bool swaps1, swaps2;
    } cases[] = {
        {150, 170, 250, 80, false, false},  // pressed on 1, released on 2
        {150, 170, 40, 40, false, false},   // released on the bare canvas
        {40, 40, 150, 170, false, false},   // pressed on the bare canvas
        {250, 80, 250, 80, false, true},
        {100, 150, 220, 210, true, false},  // the corners are inside
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.downX);
        model.Show();
        const int before = DrawAllCount();
        model.MouseDown(kRightButton, c.downX, c.downY);
        model.MouseUp(kRightButton, c.upX, c.upY);
        EXPECT_EQ(model.magnet(1).polarity, !c.swaps1);
        EXPECT_EQ(model.magnet(2).polarity, !c.swaps2);
        EXPECT_EQ(DrawAllCount() - before, c.swaps1 || c.swaps2 ? 1 : 0);
        EXPECT_FALSE(model.magnet(1).rightDown || model.magnet(2).rightDown);
    }
    // A left release does not end a right press.
    model.Show();
    model.MouseDown(kRightButton, 150, 170);
    model.MouseUp(kLeftButton, 150, 170);
    model.MouseUp(kRightButton, 150, 170);
    EXPECT_FALSE(model.magnet(1).polarity);
}

TEST_F(MagnetsTest, DragStopsShortOfEveryEdgeAndKeepsItsGrip) {
    // Grip magnet 1 (corner 100, 150) at (160, 180): the corner is the pointer less (60, 30).
    struct Case {
        int cornerX, cornerY;
        bool taken;
    } cases[] = {
        {1, 150, true},   {0, 150, false},  {248, 150, true}, {249, 150, false},
        {100, 1, true},   {100, 0, false},  {100, 220, true}, {100, 221, false},
        {-40, 150, false}, {248, 221, false},  // a fast step over an edge is refused as a whole
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cornerX << "," << c.cornerY);
        model.Show();
        model.MouseDown(kLeftButton, 160, 180);
        model.MouseMove(c.cornerX + 60, c.cornerY + 30);
        const Magnet& g = model.magnet(1);
        EXPECT_EQ(g.MX, c.taken ? c.cornerX : 100);
        EXPECT_EQ(g.MY, c.taken ? c.cornerY : 150);
        EXPECT_EQ(g.lastX, c.taken ? c.cornerX + 60 : 160);
        EXPECT_EQ(g.NX, g.MX + 30);
        EXPECT_EQ(model.magnet(2).MX, 200);
        model.MouseUp(kLeftButton, 0, 0);
    }
    // Refused at the edge, then back: the magnet keeps the offset it was gripped at.
    model.Show();
    model.MouseDown(kLeftButton, 160, 180);
    model.MouseMove(61, 180);
    model.MouseMove(40, 180);
    EXPECT_EQ(model.magnet(1).MX, 1);
    model.MouseMove(91, 200);
    EXPECT_EQ(model.magnet(1).MX, 31);
    EXPECT_EQ(model.magnet(1).MY, 170);
    // Released: moves no longer drag; nor do moves over a magnet never pressed.
    model.MouseUp(kLeftButton, 91, 200);
    model.MouseMove(150, 150);
    EXPECT_EQ(model.magnet(1).MX, 31);
}

// The keyboard's step obeys the drag's rule: the whole magnet strictly inside the canvas.
TEST_F(MagnetsTest, KeyDragsStopShortOfEveryEdgeAsTheMouseDoes) {
    struct Case {
        int magnet, dx, dy;
        int fromX, fromY;
        bool taken;
    } const cases[] = {
        {1, -5, 0, 6, 150, true},   {1, -5, 0, 5, 150, false}, {1, 5, 0, 243, 150, true},
        {1, 5, 0, 244, 150, false}, {2, 0, -1, 200, 2, true},  {2, 0, -1, 200, 1, false},
        {2, 0, 5, 200, 215, true},  {2, 0, 5, 200, 216, false}, {3, 5, 0, 100, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.magnet << ": " << c.fromX << "," << c.fromY);
        model.Show();
        if (MagnetsModel::IsMagnetNumber(c.magnet)) {
            model.magnet(c.magnet).MX = static_cast<std::int16_t>(c.fromX);
            model.magnet(c.magnet).MY = static_cast<std::int16_t>(c.fromY);
            model.CalculateMCoords(c.magnet);
        }
        const int drawn = DrawAllCount();
        EXPECT_EQ(model.DragMagnetBy(c.magnet, c.dx, c.dy), c.taken);
        EXPECT_EQ(DrawAllCount(), drawn + (c.taken ? 1 : 0));
        if (!MagnetsModel::IsMagnetNumber(c.magnet)) continue;
        const Magnet& g = model.magnet(c.magnet);
        EXPECT_EQ(g.MX, c.taken ? c.fromX + c.dx : c.fromX);
        EXPECT_EQ(g.MY, c.taken ? c.fromY + c.dy : c.fromY);
        EXPECT_EQ(g.NY, g.MY + 30) << "poles follow";
        const Bounds b = model.MagnetBounds(c.magnet);
        EXPECT_EQ(b.left, g.MX);
        EXPECT_EQ(b.bottom, g.MY + kMagnetHeight);
    }
    // No canvas (no window yet): nothing moves.
    surface.target = nullptr;
    EXPECT_FALSE(model.DragMagnetBy(1, 5, 0));
}

TEST_F(MagnetsTest, MagnetOneIsTestedFirstAndTheFirstDraggedMagnetThatFitsMoves) {
    // Magnet 2 dragged over magnet 1, to (150, 150).
    model.MouseDown(kLeftButton, 250, 80);
    model.MouseMove(200, 180);
    model.MouseUp(kLeftButton, 200, 180);
    ASSERT_EQ(model.magnet(2).MX, 150);
    ASSERT_EQ(model.magnet(2).MY, 150);
    // A press where both lie takes magnet 1 only.
    model.MouseDown(kLeftButton, 180, 180);
    EXPECT_TRUE(model.magnet(1).dragging);
    EXPECT_FALSE(model.magnet(2).dragging);
    // A second press without a release, on magnet 2 alone: both are held. Each
    // move goes to the first held magnet whose step fits.
    model.MouseDown(kLeftButton, 250, 180);
    struct Step {
        int x;
        int mx1, mx2;
    } steps[] = {
        {100, 20, 150},   // magnet 1: 100 + 100 - 180
        {60, 20, 150},    // magnet 1 to -20, magnet 2 to -40: neither
        {300, 220, 150},  // magnet 1: 20 + 300 - 100
        {340, 220, 240},  // magnet 1 would reach the edge (380); magnet 2: 150 + 340 - 250
    };
    for (const Step& s : steps) {
        model.MouseMove(s.x, 180);
        EXPECT_EQ(model.magnet(1).MX, s.mx1) << s.x;
        EXPECT_EQ(model.magnet(2).MX, s.mx2) << s.x;
    }
}

TEST_F(MagnetsTest, CellsOnAPoleOrWithoutFieldStayBlank) {
    // Magnet 1's north pole onto the centre of cell (4, 5), (112, 138).
    model.MouseDown(kLeftButton, 160, 180);
    model.MouseMove(142, 138);
    model.MouseUp(kLeftButton, 142, 138);
    ASSERT_EQ(model.magnet(1).NX, 112);
    ASSERT_EQ(model.magnet(1).NY, 138);
    EXPECT_TRUE(Cell(4, 5).blank);
    EXPECT_FALSE(Cell(4, 4).blank);

    // Magnet 2 reversed and turned half round about (188, 138), the centre of cell
    // (7, 5): there the four poles cancel exactly.
    model.Show();
    model.SwapMagnet(2);
    model.MouseDown(kLeftButton, 250, 80);
    model.MouseMove(206, 96);
    model.MouseUp(kLeftButton, 206, 96);
    ASSERT_EQ(model.magnet(2).MX, 156);
    ASSERT_EQ(model.magnet(2).MY, 66);
    Field f;
    ASSERT_EQ(model.FieldAt(188, 138, f), MagnetsModel::Probe::Ok);
    EXPECT_EQ(f.Hx, 0);
    EXPECT_EQ(f.Hy, 0);
    EXPECT_TRUE(Cell(7, 5).blank);
    EXPECT_FALSE(Cell(7, 4).blank);

    // Drawn: the white square and nothing else.
    Ops().clear();
    EXPECT_TRUE(model.DrawVector(7, 5));
    ASSERT_EQ(Ops().size(), 1u);
    EXPECT_EQ(Ops()[0].kind, OpKind::Box);
    EXPECT_EQ(Ops()[0].x1, 188 - 12);
    EXPECT_EQ(Ops()[0].y1, 138 - 12);
}

TEST_F(MagnetsTest, FieldColorShadesAndStaysInRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        double R;
        int c;  // the pale component
    } cases[] = {
        {1.0, 0},                  // 255 / 8000 rounds to 0: full colour
        {255.0 / 8000, 1},
        {2.0 / 8000, 128},         // 127.5 to the even neighbour
        {6.0 / 8000, 42},          // 42.5 to the even neighbour
        {1.0 / 8000, 255},         // R * 8000 = 1: white
        {0.5 / 8000, 255},         // would be 510: clamped
        {0.0, 255},                // no field: white, no division by zero
        {-1.0, 255}, {-0.0, 255}, {nan, 255}, {-inf, 255},
        {inf, 0}, {1e300, 0}, {1e-310, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.R);
        EXPECT_EQ(MagnetsModel::FieldShade(c.R, true), (Rgb{255, std::uint8_t(c.c), std::uint8_t(c.c)}));
        EXPECT_EQ(MagnetsModel::FieldShade(c.R, false), (Rgb{std::uint8_t(c.c), std::uint8_t(c.c), 255}));
        EXPECT_EQ(MagnetsModel::FieldColor(c.R, true), 255 + c.c * 256 + c.c * 65536);
        EXPECT_EQ(MagnetsModel::FieldColor(c.R, false), c.c + c.c * 256 + 255 * 65536);
    }
}

TEST_F(MagnetsTest, NeedlesPaleWithDistanceToWhite) {
    // Along row 1 (y = 38) leftwards from above magnet 2's north pole, and down the
    // canvas's left column: the pale part grows, and far away the needles are white.
    int previous = -1;
    for (int nx = 9; nx >= 0; --nx) {
        const Needle n = Cell(nx, 1);
        EXPECT_GE(n.tail.g, previous) << nx;
        previous = n.tail.g;
    }
    bool white = false;
    for (int nx = 0; nx < model.Columns(); ++nx)
        for (int ny = 0; ny < model.Rows(); ++ny) {
            const Needle n = Cell(nx, ny);
            white = white || (!n.blank && n.tail == kWhite && n.head == kWhite);
        }
    EXPECT_TRUE(white);
    EXPECT_LT(Cell(5, 7).tail.g, 60) << "beside magnet 1 the needle is strong";
}

TEST_F(MagnetsTest, SizeSliderSetsGridAndNeedleLength) {
    struct Case {
        int size, columns, rows, t;
    } cases[] = {{30, 12, 9, 14}, {15, 24, 18, 6}, {25, 14, 11, 12}, {16, 23, 17, 7}, {17, 21, 16, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const int before = DrawAllCount();
        model.sizeSlider.SetValue(c.size);
        EXPECT_EQ(DrawAllCount() - before, 1);
        EXPECT_EQ(model.s, c.size);
        EXPECT_EQ(surface.label, std::to_wstring(c.size));
        EXPECT_EQ(model.Columns(), c.columns);
        EXPECT_EQ(model.Rows(), c.rows);
        // A needle along an axis is 2t long; every needle's larger offset is t.
        bool axial = false;
        for (int nx = 0; nx < c.columns; ++nx)
            for (int ny = 0; ny < c.rows; ++ny) {
                const Needle n = Cell(nx, ny);
                if (n.blank) continue;
                EXPECT_EQ(std::max(std::abs(n.dx), std::abs(n.dy)), c.t);
                axial = axial || n.dy == 0 || n.dx == 0;
            }
        EXPECT_TRUE(axial);
        // The last cell's square ends inside the canvas.
        const Needle last = Cell(c.columns - 1, c.rows - 1);
        EXPECT_LT(last.v + last.t, kW);
        EXPECT_LT(last.o + last.t, kH);
    }
}

TEST_F(MagnetsTest, MethodsRefuseBadMagnetNumbersAndCellsBeyond16BitsAndChangeNothing) {
    const Magnet before1 = model.magnet(1), before2 = model.magnet(2);
    Ops().clear();
    for (int i : {0, 3, -1, 32767, -32768}) {
        EXPECT_FALSE(model.CalculateMCoords(i)) << i;
        EXPECT_FALSE(model.SwapMagnet(i)) << i;
    }
    struct Cell16 {
        int nx, ny;
    } far[] = {
        {1311, 0},    // 25 * 1311 = 32775: the product overflows
        {0, -1311},
        {1300, 0},    // centre 32512, but its offset from a pole times 8 does not fit
        {0, 600},     // 15012 - 80, times 8
        {32767, 32767}, {-32768, 0},
    };
    for (const Cell16& c : far) EXPECT_FALSE(model.DrawVector(c.nx, c.ny)) << c.nx << "," << c.ny;
    EXPECT_TRUE(Ops().empty());
    EXPECT_EQ(model.magnet(1).polarity, before1.polarity);
    EXPECT_EQ(model.magnet(2).polarity, before2.polarity);
    EXPECT_EQ(model.magnet(1).NX, before1.NX);

    // Cells off the grid but inside the range are drawn (the canvas clips them).
    EXPECT_TRUE(model.DrawVector(-1, 0));
    EXPECT_TRUE(model.DrawVector(14, 11));
    EXPECT_TRUE(model.DrawVector(160, 0));  // (4012 - 130) * 8 still fits
}

TEST_F(MagnetsTest, MethodsWorkWithoutAWindowAndDrawOnceItComes) {
    surface.target = nullptr;
    Ops().clear();
    model.Show();
    EXPECT_TRUE(model.SwapMagnet(1));
    EXPECT_FALSE(model.magnet(1).polarity);
    EXPECT_EQ(model.magnet(1).NX, 190);
    EXPECT_TRUE(model.CalculateMCoords(2));
    EXPECT_TRUE(model.DrawVector(3, 3));
    model.DrawAll();
    model.DrawField();
    model.DrawMagnets();
    model.MouseDown(kLeftButton, 150, 170);
    model.MouseMove(170, 170);
    EXPECT_EQ(model.magnet(1).MX, 100);
    EXPECT_TRUE(Ops().empty());
    surface.target = &surface.canvas;
    model.DrawAll();
    EXPECT_EQ(DrawAllCount(), 1);
}

TEST_F(MagnetsTest, ACellDrawnByItselfMatchesItsNeedle) {
    Ops().clear();
    ASSERT_TRUE(model.DrawVector(4, 7));
    const Needle n = Cell(4, 7);
    ASSERT_EQ(Ops().size(), 3u);
    EXPECT_EQ(Ops()[0].x1, n.v - n.t);
    EXPECT_EQ(Ops()[1].x1, n.v - n.dx);
    EXPECT_EQ(Ops()[1].color, n.tail);
    EXPECT_EQ(Ops()[2].x2, n.v + n.dx);
    EXPECT_EQ(Ops()[2].color, n.head);
}

}  // namespace
}  // namespace sim::magnets
