/*
 * Draws into an off-screen 32-bit bitmap and asks the target window to repaint the rectangle that
 * was touched. Most drawing goes through GDI, but single points and small ellipses are written
 * straight into the pixels, so GDI work noted in gdiPending_ is flushed before them. Drawing calls
 * report their area to Changed, which drops showsBackground_; DoClear reads that flag to skip
 * needless work. Pens, brushes and ellipse stamps come from small caches. Once the whole target is
 * invalid, further repaint requests are skipped until Presented is called.
 */
#include "gdi_canvas.h"

#include "fonts.h"
#include "paint_batch.h"

#include <cmath>

namespace sim::win {

namespace {
// Whole pixels, kept in the range the system draws in.
int Px(double v) { return static_cast<int>(std::lround(ClampCoordinate(v))); }

// Horizontal and vertical radius of a round shape: `radius` is the larger one.
void Radii(double radius, double aspect, double& rx, double& ry) {
    // With radius 10, aspect 0.5 gives rx 10 and ry 5, aspect 2 gives rx 5 and ry 10, and aspect 1
    // leaves a circle.
    rx = ry = radius;
    if (aspect < 1) ry = radius * aspect;
    else if (aspect > 1) rx = radius / aspect;
}
}  // namespace

wchar_t UserDecimalSeparator() {
    static const wchar_t separator = [] {
        wchar_t buf[8] = {};
        // Only the first character of the setting is used; a failed or empty query falls back to a
        // full stop.
        if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 0 && buf[0]) return buf[0];
        return L'.';
    }();
    return separator;
}

Bitmap CreateDib(int width, int height, void** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    // A negative height stores the top row first. With 32-bit pixels there is no row padding, so
    // pixel (x, y) is at index y * width + x, which the direct writes below rely on.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    Bitmap bmp(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0));
    // The pixel memory belongs to the bitmap, so this pointer is valid only as long as the bitmap
    // lives.
    if (bits) *bits = p;
    return bmp;
}

GdiCanvas::GdiCanvas(HWND target, int width, int height, COLORREF back)
    : target_(target), width_(width < 1 ? 1 : width), height_(height < 1 ? 1 : height), back_(back) {
    void* bits = nullptr;
    buffer_ = CreateDib(width_, height_, &bits);
    bits_ = static_cast<std::uint32_t*>(bits);
    // The DC's first bitmap is kept because the destructor selects it back: a bitmap cannot be
    // deleted while a DC still holds it.
    originalBitmap_ = SelectObject(dc_.get(), buffer_.get());
    SetFont(DefaultFont());
    // Gaps in broken lines, hatched fills and text then keep the picture underneath instead of
    // being painted over.
    SetBkMode(dc_.get(), TRANSPARENT);
    SetArcDirection(dc_.get(), AD_COUNTERCLOCKWISE);
    DoClear();
}

void GdiCanvas::SetFont(HFONT font) {
    font_ = font;
    SelectObject(dc_.get(), font);
}

wchar_t GdiCanvas::DecimalSeparator() const { return UserDecimalSeparator(); }

double GdiCanvas::TextWidth(std::wstring_view text) const {
    SIZE sz{};
    GetTextExtentPoint32W(dc_.get(), text.data(), static_cast<int>(text.size()), &sz);
    return sz.cx;
}

double GdiCanvas::TextHeight(std::wstring_view) const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_.get(), &tm);
    return tm.tmHeight;
}

Bitmap GdiCanvas::TakePicture() const {
    Bitmap picture = CreateDib(width_, height_);
    MemoryDc copy = CreateMemoryDc();
    Selection sel(copy.get(), picture.get());
    BitBlt(copy.get(), 0, 0, width_, height_, dc_.get(), 0, 0, SRCCOPY);
    return picture;
}

void GdiCanvas::KeepAsBackground() {
    background_ = TakePicture();
    showsBackground_ = true;
}

void GdiCanvas::SetPicture(HBITMAP picture) {
    // Without a picture, whatever the buffer shows now becomes the background. A larger picture is
    // cut off at the buffer's edge; around a smaller one the present pixels stay and become part
    // of the background.
    if (picture) {
        BITMAP bm{};
        GetObjectW(picture, sizeof(bm), &bm);
        MemoryDc source = CreateMemoryDc();
        Selection sel(source.get(), picture);
        BitBlt(dc_.get(), 0, 0, bm.bmWidth, bm.bmHeight, source.get(), 0, 0, SRCCOPY);
        gdiPending_ = true;
    }
    KeepAsBackground();
    Changed(RECT{0, 0, width_, height_});
}

std::shared_ptr<Bitmap> DrawPicture(int width, int height, Rgb back, const std::function<void(Canvas&)>& draw) {
    // There is no target, so nothing is invalidated. The caller gets a copy because the canvas's
    // own buffer ends with this function; without `draw` it is a plain surface in the back colour.
    GdiCanvas canvas(nullptr, width, height, ToColorRef(back));
    if (draw) draw(canvas);
    return std::make_shared<Bitmap>(canvas.TakePicture());
}

void GdiCanvas::TakeOver(GdiCanvas& old) {
    BitBlt(dc_.get(), 0, 0, width_, height_, old.dc_.get(), 0, 0, SRCCOPY);
    gdiPending_ = true;
    background_ = std::move(old.background_);
    back_ = old.back_;
    if (old.font_) SetFont(old.font_);
    SetState(old.State());
    Changed(RECT{0, 0, width_, height_});
    // Restored last, because Changed has just cleared the flag; set any earlier, it would be lost
    // and the next clear would redraw the whole buffer.
    showsBackground_ = old.showsBackground_;
}

void GdiCanvas::CopyTo(HDC dest, int destX, int destY, int srcX, int srcY, int w, int h) const {
    BitBlt(dest, destX, destY, w, h, dc_.get(), srcX, srcY, SRCCOPY);
}

RECT GdiCanvas::Around(double x1, double y1, double x2, double y2) const {
    const int w = State().drawWidth + 1;
    // The extra 1 on the right and bottom is there because a RECT excludes those edges. With line
    // width 1, x from 10 to 20 gives 8 to 23, so pixels 8 to 22 are repainted.
    return RECT{Px(std::fmin(x1, x2)) - w, Px(std::fmin(y1, y2)) - w, Px(std::fmax(x1, x2)) + w + 1,
                Px(std::fmax(y1, y2)) + w + 1};
}

void GdiCanvas::Changed(RECT area) {
    showsBackground_ = false;
    // Only what a call touched is repainted (with the children over it): an
    // animation step then costs a few small repaints, not the whole picture.
    if (!target_) return;
    const RECT whole{0, 0, width_, height_};
    // IntersectRect also trims the area to the buffer, so -5 to 10 becomes 0 to 10; an area wholly
    // outside needs no repaint.
    if (wholePending_ || !IntersectRect(&area, &area, &whole)) return;
    InvalidateLater(target_, area, RDW_INVALIDATE | RDW_ALLCHILDREN);
    wholePending_ = EqualRect(&area, &whole);
}

namespace {
constexpr std::size_t kCacheSize = 8;

template <typename Cache>
void MakeRoom(Cache& cache) {
    // Entries stand in order of creation, so the ninth look pushes out the oldest one even if it
    // was used a moment ago. Handles and references from the caches must therefore not be kept
    // beyond the drawing call that asked for them.
    if (cache.size() >= kCacheSize) cache.erase(cache.begin());
}
}  // namespace

HPEN GdiCanvas::PenFor(Rgb color) {
    const CanvasState& st = State();
    // Broken line styles exist only for one-pixel lines; wider lines are solid.
    int style = PS_SOLID;
    if (st.drawWidth == 1) {
        if (st.drawStyle == LineStyle::Dot) style = PS_DOT;
        if (st.drawStyle == LineStyle::Dash) style = PS_DASH;
    }
    const COLORREF c = ToColorRef(color);
    // The lookup uses the style after the width rule, so a dotted and a solid line of width 3
    // share one pen.
    for (const CachedPen& p : pens_)
        if (p.style == style && p.width == st.drawWidth && p.color == c) return p.pen.get();
    MakeRoom(pens_);
    pens_.push_back(CachedPen{style, st.drawWidth, c, owners::UniqueGdi<HPEN>(CreatePen(style, st.drawWidth, c))});
    return pens_.back().pen.get();
}

HBRUSH GdiCanvas::CachedBrushFor(int style, COLORREF c) {
    for (const CachedBrush& b : brushes_)
        if (b.style == style && b.color == c) return b.brush.get();
    HBRUSH made = nullptr;
    switch (style) {
        case static_cast<int>(FillStyle::HorizontalLine): made = CreateHatchBrush(HS_HORIZONTAL, c); break;
        case static_cast<int>(FillStyle::VerticalLine): made = CreateHatchBrush(HS_VERTICAL, c); break;
        case static_cast<int>(FillStyle::UpwardDiagonal): made = CreateHatchBrush(HS_BDIAGONAL, c); break;
        case static_cast<int>(FillStyle::DownwardDiagonal): made = CreateHatchBrush(HS_FDIAGONAL, c); break;
        case static_cast<int>(FillStyle::Cross): made = CreateHatchBrush(HS_CROSS, c); break;
        case static_cast<int>(FillStyle::DiagonalCross): made = CreateHatchBrush(HS_DIAGCROSS, c); break;
        default: made = CreateSolidBrush(c); break;
    }
    MakeRoom(brushes_);
    brushes_.push_back(CachedBrush{style, c, owners::UniqueGdi<HBRUSH>(made)});
    return brushes_.back().brush.get();
}

HBRUSH GdiCanvas::SolidBrush(COLORREF color) { return CachedBrushFor(-1, color); }

HBRUSH GdiCanvas::FillBrush() {
    const CanvasState& st = State();
    if (st.fillStyle == FillStyle::Transparent) return nullptr;
    // Solid becomes -1 so that solid fills and SolidBrush share one cached brush per colour.
    return CachedBrushFor(st.fillStyle == FillStyle::Solid ? -1 : static_cast<int>(st.fillStyle),
                          ToColorRef(st.fillColor));
}

void GdiCanvas::DoClear() {
    // Clearing a buffer that shows nothing but its background changes no pixel:
    // no copy, and no repaint of the whole picture (a timer-driven control may
    // clear on every tick while only its sprites move).
    if (showsBackground_) return;
    if (background_) {
        MemoryDc copy = CreateMemoryDc();
        Selection sel(copy.get(), background_.get());
        BitBlt(dc_.get(), 0, 0, width_, height_, copy.get(), 0, 0, SRCCOPY);
    } else {
        RECT r{0, 0, width_, height_};
        FillRect(dc_.get(), &r, SolidBrush(back_));
    }
    gdiPending_ = true;
    Changed(RECT{0, 0, width_, height_});
    // Has to follow Changed, which resets it.
    showsBackground_ = true;
}

void GdiCanvas::DoLine(double x1, double y1, double x2, double y2, Rgb color) {
    // A rejected segment draws nothing and causes no repaint.
    if (!ClipSegment(x1, y1, x2, y2)) return;
    Selection sp(dc_.get(), PenFor(color));
    MoveToEx(dc_.get(), Px(x1), Px(y1), nullptr);
    LineTo(dc_.get(), Px(x2), Px(y2));
    // A thin solid line includes its end point, as a drawn line should.
    if (State().drawWidth == 1 && State().drawStyle == LineStyle::Solid)
        SetPixelV(dc_.get(), Px(x2), Px(y2), ToColorRef(color));
    gdiPending_ = true;
    Changed(Around(x1, y1, x2, y2));
}

void GdiCanvas::DoBox(double x1, double y1, double x2, double y2, Rgb color, bool filled) {
    int l = Px(std::fmin(x1, x2)), t = Px(std::fmin(y1, y2));
    // GDI leaves out the right and bottom edges, hence the 1: corners at 10 and 20 give 10 to 21,
    // which is eleven pixels.
    int r = Px(std::fmax(x1, x2)) + 1, b = Px(std::fmax(y1, y2)) + 1;
    if (filled) {
        // The outline a wide pen would draw is part of the filled box.
        const int w = State().drawWidth;
        // The pen's width is split over both sides, and an even width puts its odd pixel on the
        // right and bottom. Width 3 turns 10 to 21 into 9 to 22, width 4 into 9 to 23.
        l -= (w - 1) / 2;
        t -= (w - 1) / 2;
        r += w / 2;
        b += w / 2;
        RECT rc{l, t, r, b};
        FillRect(dc_.get(), &rc, SolidBrush(ToColorRef(color)));
    } else {
        // A box that is not `filled` still gets the current fill style inside. A transparent one
        // needs the null brush, since Rectangle fills with whatever brush is selected.
        HBRUSH fill = FillBrush();
        Selection sp(dc_.get(), PenFor(color));
        Selection sb(dc_.get(), fill ? static_cast<HGDIOBJ>(fill) : GetStockObject(NULL_BRUSH));
        Rectangle(dc_.get(), l, t, r, b);
    }
    gdiPending_ = true;
    Changed(Around(x1, y1, x2, y2));
}

// Colours are not part of the key, because DoEllipse puts them in when it writes the pixels; balls
// of equal size in different colours share a stamp. The reference holds only until the next call,
// which may move or drop entries.
const GdiCanvas::EllipseStamp& GdiCanvas::StampFor(int width, int height, int penWidth, bool filled) {
    for (const EllipseStamp& s : stamps_)
        if (s.width == width && s.height == height && s.penWidth == penWidth && s.filled == filled) return s;
    // Drawn in marker colours on black: red where the pen went, green inside.
    const int margin = penWidth + 2, w = width + 2 * margin, h = height + 2 * margin;
    void* p = nullptr;
    Bitmap scratch = CreateDib(w, h, &p);
    MemoryDc dc = CreateMemoryDc();
    EllipseStamp stamp{width, height, penWidth, filled, {}, {}};
    if (scratch && p) {
        Selection bitmap(dc.get(), scratch.get());
        const RECT all{0, 0, w, h};
        FillRect(dc.get(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        owners::UniqueGdi<HPEN> pen(CreatePen(PS_SOLID, penWidth, RGB(255, 0, 0)));
        owners::UniqueGdi<HBRUSH> brush(CreateSolidBrush(RGB(0, 255, 0)));
        Selection sp(dc.get(), pen.get());
        Selection sb(dc.get(), filled ? static_cast<HGDIOBJ>(brush.get()) : GetStockObject(NULL_BRUSH));
        ::Ellipse(dc.get(), margin, margin, margin + width, margin + height);
        // GDI may still be holding back the ellipse; without this the loop could read unfinished
        // pixels.
        GdiFlush();
        const auto* px = static_cast<const std::uint32_t*>(p);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The mask drops the unused top byte. Pixels are laid out as 0xRRGGBB while RGB()
                // puts red lowest, so the red pen reads back as 0xFF0000.
                const std::uint32_t v = px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                           static_cast<std::size_t>(x)] & 0xFFFFFF;
                // Offsets count from the ellipse's box, so a wide pen reaching outside gives
                // negative ones: with pen width 3 the margin is 5, and a pixel at x 4 is stored as
                // -1.
                if (v == 0xFF0000) stamp.outline.push_back(POINT{x - margin, y - margin});
                else if (v == 0x00FF00) stamp.inside.push_back(POINT{x - margin, y - margin});
            }
    }
    MakeRoom(stamps_);
    stamps_.push_back(std::move(stamp));
    return stamps_.back();
}

void GdiCanvas::DoEllipse(double cx, double cy, double radius, Rgb color, double aspect) {
    double rx, ry;
    Radii(radius, aspect, rx, ry);
    const CanvasState& st = State();
    // Each edge is rounded by itself, so the size can vary with the position. With rx 3.3, a
    // centre at 10 gives 7 to 14, seven pixels wide, but one at 10.3 gives 7 to 15, eight wide,
    // and needs another stamp.
    const int l = Px(cx - rx), t = Px(cy - ry), r = Px(cx + rx) + 1, b = Px(cy + ry) + 1;
    const bool solidPen = st.drawWidth > 1 || st.drawStyle == LineStyle::Solid;
    const bool plainFill = st.fillStyle == FillStyle::Solid || st.fillStyle == FillStyle::Transparent;
    // A stamp knows only pen pixels and inside pixels, so broken lines and hatched fills go to
    // GDI, as do shapes over 64 pixels in either direction.
    if (solidPen && plainFill && r - l <= 64 && b - t <= 64) {
        const EllipseStamp& stamp = StampFor(r - l, b - t, st.drawWidth, st.fillStyle == FillStyle::Solid);
        // Earlier GDI calls may still be queued and would otherwise land on top of the pixels
        // written here.
        FlushGdi();
        auto put = [&](const std::vector<POINT>& offsets, Rgb c) {
            const std::uint32_t v = (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
            for (const POINT& o : offsets) {
                const int x = l + o.x, y = t + o.y;
                // Direct writes get no clipping from GDI, so a ball partly outside the buffer is
                // cut off here, pixel by pixel.
                if (x >= 0 && y >= 0 && x < width_ && y < height_)
                    bits_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)] = v;
            }
        };
        // For a transparent fill this list is empty, as the stamp's inside stayed black, and the
        // picture shows through.
        put(stamp.inside, st.fillColor);
        put(stamp.outline, color);
        Changed(Around(cx - rx, cy - ry, cx + rx, cy + ry));
        return;
    }
    HBRUSH fill = FillBrush();
    Selection sp(dc_.get(), PenFor(color));
    Selection sb(dc_.get(), fill ? static_cast<HGDIOBJ>(fill) : GetStockObject(NULL_BRUSH));
    ::Ellipse(dc_.get(), l, t, r, b);
    gdiPending_ = true;
    Changed(Around(cx - rx, cy - ry, cx + rx, cy + ry));
}

void GdiCanvas::DoArc(double cx, double cy, double radius, Rgb color, double start, double end, double aspect) {
    double rx, ry;
    Radii(radius, aspect, rx, ry);
    Selection sp(dc_.get(), PenFor(color));
    SetArcDirection(dc_.get(), AD_COUNTERCLOCKWISE);
    // Screen y grows downwards, so counter-clockwise on the screen means -sin.
    const int xs = Px(cx + rx * std::cos(start)), ys = Px(cy - ry * std::sin(start));
    const int xe = Px(cx + rx * std::cos(end)), ye = Px(cy - ry * std::sin(end));
    ::Arc(dc_.get(), Px(cx - rx), Px(cy - ry), Px(cx + rx) + 1, Px(cy + ry) + 1, xs, ys, xe, ye);
    gdiPending_ = true;
    Changed(Around(cx - rx, cy - ry, cx + rx, cy + ry));
}

void GdiCanvas::DoPoint(double x, double y, Rgb color) {
    const int w = State().drawWidth;
    if (w <= 1) {
        // Straight into the buffer's pixels: a wave's tick sets thousands of points.
        const int px = Px(x), py = Px(y);
        // A point outside the buffer ends here, before any flush or repaint.
        if (px < 0 || py < 0 || px >= width_ || py >= height_) return;
        FlushGdi();
        bits_[static_cast<std::size_t>(py) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(px)] =
            (std::uint32_t{color.r} << 16) | (std::uint32_t{color.g} << 8) | color.b;
        Changed(RECT{px, py, px + 1, py + 1});
        return;
    }
    Selection sb(dc_.get(), SolidBrush(ToColorRef(color)));
    // With no outline, the dot's size comes from its box alone: width 4 at x 10 gives 8 to 13.
    Selection sp(dc_.get(), GetStockObject(NULL_PEN));
    ::Ellipse(dc_.get(), Px(x - w / 2.0), Px(y - w / 2.0), Px(x + w / 2.0) + 1, Px(y + w / 2.0) + 1);
    gdiPending_ = true;
    Changed(Around(x, y, x, y));
}

void GdiCanvas::DoText(double x, double y, std::wstring_view text) {
    SetTextColor(dc_.get(), ToColorRef(State().foreColor));
    // The length is passed along, so the text needs no terminating null.
    TextOutW(dc_.get(), Px(x), Px(y), text.data(), static_cast<int>(text.size()));
    gdiPending_ = true;
    // Measured in the font selected now, the same one the text was drawn with.
    Changed(Around(x, y, x + TextWidth(text), y + TextHeight(text)));
}

}  // namespace sim::win
