/*
 * Computes the field of four point poles and draws it as a grid of two-coloured needles with the
 * magnets on top. A magnet's corner and polarity are its primary state; the pole positions are
 * derived by CalculateMCoords and must be refreshed after either changes, before drawing. Mouse
 * and keyboard moves meet in PlaceMagnet, which checks, stores, recomputes and redraws. For each
 * cell NeedleAt does the arithmetic and PaintNeedle the painting, so range refusals are decided
 * before the canvas is touched.
 */
#include "magnets_model.h"

#include "shared_routines.h"

#include <cmath>
#include <cstdlib>

namespace sim::magnets {

namespace {

constexpr int kHalf = kMagnetWidth / 2;  // each half is a 60 x 60 square
constexpr int kPoleInset = 30;           // a pole sits at the centre of its half

bool Fits16(long long v) { return v >= -32768 && v <= 32767; }

}  // namespace

MagnetsModel::MagnetsModel(MagnetsSurface& surface) : surface_(surface) {
    sizeSlider.onChange = [this] { SizeChanged(); };
}

// The defaults come first because the slider, the label and the drawing all read s and the
// magnets.
void MagnetsModel::Show() {
    InitDefaults();
    ShowSettings();
    DrawAll();
}

void MagnetsModel::InitDefaults() {
    struct Start {
        std::int16_t x, y;
    };
    constexpr Start kStart[] = {{100, 150}, {200, kMagnet2StartY}};
    for (int i = 1; i <= 2; ++i) {
        Magnet& g = magnet(i);
        g.m = 8;
        g.MX = kStart[i - 1].x;
        g.MY = kStart[i - 1].y;
        g.polarity = true;
        CalculateMCoords(i);
    }
    s = 25;
}

void MagnetsModel::ShowSettings() {
    sizeSlider.SetValue(s);
    surface_.SetSizeLabel(std::to_wstring(s));
}

// The size is also the grid spacing, so a change alters the number and place of the cells and
// needs a full redraw.
void MagnetsModel::SizeChanged() {
    s = static_cast<std::int16_t>(sizeSlider.Value());
    surface_.SetSizeLabel(std::to_wstring(s));
    DrawAll();
}

bool MagnetsModel::CalculateMCoords(int i) {
    if (!IsMagnetNumber(i)) return false;
    Magnet& g = magnet(i);
    // With the corner at (100, 150) the poles lie at (130, 180) and (190, 180); polarity true
    // makes the left one north.
    const int left = g.MX + kPoleInset, right = g.MX + kMagnetWidth - kPoleInset, y = g.MY + kPoleInset;
    g.NX = static_cast<std::int16_t>(g.polarity ? left : right);
    g.SX = static_cast<std::int16_t>(g.polarity ? right : left);
    g.NY = g.SY = static_cast<std::int16_t>(y);
    return true;
}

bool MagnetsModel::SwapMagnet(int i) {
    if (!IsMagnetNumber(i)) return false;
    magnet(i).polarity = !magnet(i).polarity;
    CalculateMCoords(i);
    DrawAll();
    return true;
}

Rgb MagnetsModel::FieldShade(double R, bool s) {
    // Weak fields (and anything that is not a positive strength) pale to white;
    // the shade never leaves 0..255.
    const double strength = R * 8000;
    // A strength of 2 gives 255 / 2 = 127.5, rounded to 128, a half-pale shade. At 1 or below the
    // result is 255, plain white; the comparison also keeps zero out of the division and sends NaN
    // to white.
    const int c = strength > 1 ? RoundToInt32(255 / strength) : 255;
    const auto pale = static_cast<std::uint8_t>(c);
    return s ? Rgb{255, pale, pale} : Rgb{pale, pale, 255};
}

std::int32_t MagnetsModel::FieldColor(double R, bool s) {
    const Rgb c = FieldShade(R, s);
    return c.r + c.g * 256 + c.b * 65536;
}

// All four edges count as inside. The number i must already be 1 or 2, as it indexes the array
// unchecked.
bool MagnetsModel::Inside(int i, double x, double y) const {
    const Magnet& g = magnet(i);
    return g.MX <= x && x <= g.MX + kMagnetWidth && g.MY <= y && y <= g.MY + kMagnetHeight;
}

int MagnetsModel::Columns() const {
    Canvas* c = surface_.PicCanvas();
    // Only whole cells count: 110 pixels at spacing 25 give 4 columns and leave 10 pixels without
    // needles. The test on s prevents a division by zero before the defaults are set.
    return c && s > 0 ? static_cast<int>(std::floor(c->ScaleWidth() / s)) : 0;
}

int MagnetsModel::Rows() const {
    Canvas* c = surface_.PicCanvas();
    return c && s > 0 ? static_cast<int>(std::floor(c->ScaleHeight() / s)) : 0;
}

MagnetsModel::Probe MagnetsModel::FieldAt(int x, int y, Field& field) const {
    struct Pole {
        int x, y, m, sign;
    };
    const Magnet &g1 = magnet(1), &g2 = magnet(2);
    const Pole poles[] = {{g1.NX, g1.NY, g1.m, 1}, {g2.NX, g2.NY, g2.m, 1}, {g1.SX, g1.SY, g1.m, -1},
                          {g2.SX, g2.SY, g2.m, -1}};
    // This check has to precede the sum, because at a pole r is 0 and the division below would
    // fail to give a direction. On this return field is left untouched.
    for (const Pole& p : poles) {
        if (x == p.x && y == p.y) return Probe::OnPole;
    }
    field = {};
    for (const Pole& p : poles) {
        // Offset times strength is a 16-bit product.
        const long long ox = x - p.x, oy = y - p.y;
        // Example: 8932 pixels from a pole of strength 8 gives 71456, above 32767. The field may
        // then hold a partial sum, so it is meaningful only with Ok.
        if (!Fits16(ox) || !Fits16(oy) || !Fits16(ox * p.m) || !Fits16(oy * p.m)) return Probe::OutOfRange;
        const double r = std::sqrt(double(ox) * double(ox) + double(oy) * double(oy));
        const double r3 = r * r * r;
        // Dividing the offset by r cubed leaves an inverse-square size with the direction kept:
        // strength 8 at 10 pixels gives 80 / 1000 = 0.08, which is 8 / 100. North poles push away,
        // south poles pull.
        field.Hx += p.sign * (double(ox * p.m) / r3);
        field.Hy += p.sign * (double(oy * p.m) / r3);
    }
    return Probe::Ok;
}

std::optional<Needle> MagnetsModel::NeedleAt(int nx, int ny) const {
    // Cell centres and the half-length are whole pixels; s * n is a 16-bit product.
    const long long sx = static_cast<long long>(s) * nx, sy = static_cast<long long>(s) * ny;
    if (!Fits16(sx) || !Fits16(sy)) return std::nullopt;
    // For s = 25, cell (4, 7) has its centre at 112.5, 187.5, which becomes (112, 188). The
    // half-length below is 11.5, rounded to 12.
    const std::int32_t v = RoundToInt32(s / 2.0 + sx), o = RoundToInt32(s / 2.0 + sy);
    if (!Fits16(v) || !Fits16(o)) return std::nullopt;
    Needle n;
    n.v = static_cast<std::int16_t>(v);
    n.o = static_cast<std::int16_t>(o);
    n.t = RoundToInt16(s / 2.0 - 1);
    Field f;
    switch (FieldAt(v, o, f)) {
        case Probe::OutOfRange: return std::nullopt;
        case Probe::OnPole: return n;
        case Probe::Ok: break;
    }
    // No field, no direction: the cell stays blank.
    if (f.Hx == 0 && f.Hy == 0) return n;
    const double R = std::sqrt(f.Hx * f.Hx + f.Hy * f.Hy);
    // The larger component is stretched to the full half-length and the other scaled in
    // proportion, so the needle ends on the edge of its square. With t = 12, Hx = 0.04 and Hy =
    // -0.02 the head is at (12, -6) from the centre. The divisor is the larger component, hence
    // not zero here.
    if (std::fabs(f.Hx) >= std::fabs(f.Hy)) {
        n.dx = static_cast<std::int16_t>(f.Hx > 0 ? n.t : -n.t);
        n.dy = RoundToInt16(n.t * f.Hy / std::fabs(f.Hx));
    } else {
        n.dy = static_cast<std::int16_t>(f.Hy > 0 ? n.t : -n.t);
        n.dx = RoundToInt16(n.t * f.Hx / std::fabs(f.Hy));
    }
    n.blank = false;
    n.tail = FieldShade(R, true);
    n.head = FieldShade(R, false);
    return n;
}

void MagnetsModel::PaintNeedle(Canvas& c, const Needle& n) {
    // The square is cleared even for a blank needle, which removes an old one; it also covers any
    // part of a magnet lying there.
    c.Box(n.v - n.t, n.o - n.t, n.v + n.t, n.o + n.t, kWhite, true);
    if (n.blank) return;
    c.Line(n.v - n.dx, n.o - n.dy, n.v, n.o, n.tail);
    c.Line(n.v, n.o, n.v + n.dx, n.o + n.dy, n.head);
}

bool MagnetsModel::DrawVector(int nx, int ny) {
    const std::optional<Needle> n = NeedleAt(nx, ny);
    // Refusal depends on the cell and the magnets alone, so the result is the same with or without
    // a canvas.
    if (!n) return false;
    if (Canvas* c = surface_.PicCanvas()) PaintNeedle(*c, *n);
    return true;
}

void MagnetsModel::DrawField() {
    const int columns = Columns(), rows = Rows();
    for (int nx = 0; nx < columns; ++nx) {
        for (int ny = 0; ny < rows; ++ny) DrawVector(nx, ny);
    }
}

void MagnetsModel::DrawMagnets() {
    Canvas* c = surface_.PicCanvas();
    if (!c) return;
    // Where the magnets overlap, magnet 2 is painted later and covers magnet 1.
    for (int i = 1; i <= 2; ++i) {
        const Magnet& g = magnet(i);
        // The north half is always red.
        const Rgb left = g.polarity ? kRed : kBlue, right = g.polarity ? kBlue : kRed;
        c->Box(g.MX, g.MY, g.MX + kHalf, g.MY + kMagnetHeight, left, true);
        c->Box(g.MX + kHalf, g.MY, g.MX + kMagnetWidth, g.MY + kMagnetHeight, right, true);
        c->Line(g.MX + kHalf, g.MY, g.MX + kHalf, g.MY + kMagnetHeight, kBlack);
        c->SetCurrent(g.NX - 5, g.NY - 8);
        c->Print(L"N");
        c->SetCurrent(g.SX - 5, g.SY - 8);
        c->Print(L"S");
    }
}

void MagnetsModel::DrawAll() {
    Canvas* c = surface_.PicCanvas();
    if (!c) return;
    // White first, then needles, then magnets: the needle squares would otherwise hide the
    // magnets.
    c->Box(0, 0, c->ScaleWidth(), c->ScaleHeight(), kWhite, true);
    DrawField();
    DrawMagnets();
}

void MagnetsModel::MouseDown(int button, double x, double y) {
    for (int i = 1; i <= 2; ++i) {
        if (!Inside(i, x, y)) continue;
        Magnet& g = magnet(i);
        if (button == kLeftButton) {
            g.dragging = true;
            g.lastX = RoundToInt16(x);
            g.lastY = RoundToInt16(y);
        } else if (button == kRightButton) {
            g.rightDown = true;
        }
        // The first magnet hit takes the press, so one press never marks both.
        return;
    }
}

bool MagnetsModel::PlaceMagnet(int i, std::int32_t cx, std::int32_t cy) {
    Canvas* c = surface_.PicCanvas();
    if (!c) return false;
    const double W = c->ScaleWidth(), H = c->ScaleHeight();
    // The corner is checked as it will stand, whole pixels, strictly inside the canvas.
    if (!(0 < cx && cx + kMagnetWidth < W && 0 < cy && cy + kMagnetHeight < H)) return false;
    Magnet& g = magnet(i);
    g.MX = static_cast<std::int16_t>(cx);
    g.MY = static_cast<std::int16_t>(cy);
    // The poles must follow the corner before DrawAll, which computes the field from them.
    CalculateMCoords(i);
    DrawAll();
    return true;
}

void MagnetsModel::MouseMove(double x, double y) {
    for (int i = 1; i <= 2; ++i) {
        Magnet& g = magnet(i);
        if (!g.dragging) continue;
        if (!PlaceMagnet(i, RoundToInt32(g.MX + x - g.lastX), RoundToInt32(g.MY + y - g.lastY))) continue;
        // The grip point advances only after an accepted move. While moves are refused it stays
        // put, so when the pointer returns the magnet is again held at the same spot, give or take
        // rounding.
        g.lastX = RoundToInt16(x);
        g.lastY = RoundToInt16(y);
        return;
    }
}

// Leaves the mouse drag state alone; only the distance is given, and PlaceMagnet decides.
bool MagnetsModel::DragMagnetBy(int i, int dx, int dy) {
    if (!IsMagnetNumber(i)) return false;
    const Magnet& g = magnet(i);
    return PlaceMagnet(i, g.MX + dx, g.MY + dy);
}

Bounds MagnetsModel::MagnetBounds(int i) const {
    if (!IsMagnetNumber(i)) return {};
    const Magnet& g = magnet(i);
    return Bounds{double(g.MX), double(g.MY), double(g.MX + kMagnetWidth), double(g.MY + kMagnetHeight)};
}

void MagnetsModel::MouseUp(int button, double x, double y) {
    if (button == kLeftButton) {
        magnet(1).dragging = magnet(2).dragging = false;
    } else if (button == kRightButton) {
        // A reversal needs press and release of the right button on the same magnet, and at most
        // one magnet turns.
        if (Inside(1, x, y) && magnet(1).rightDown) SwapMagnet(1);
        else if (Inside(2, x, y) && magnet(2).rightDown) SwapMagnet(2);
        // Cleared wherever the button is released; a leftover mark could let a later release
        // reverse a magnet that was not pressed.
        magnet(1).rightDown = magnet(2).rightDown = false;
    }
}

}  // namespace sim::magnets
