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
    rx = ry = radius;
    if (aspect < 1) ry = radius * aspect;
    else if (aspect > 1) rx = radius / aspect;
}
}  // namespace

wchar_t UserDecimalSeparator() {
    static const wchar_t separator = [] {
        wchar_t buf[8] = {};
        if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, buf, 8) > 0 && buf[0]) return buf[0];
        return L'.';
    }();
    return separator;
}

Bitmap CreateDib(int width, int height, void** bits) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    Bitmap bmp(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0));
    if (bits) *bits = p;
    return bmp;
}

GdiCanvas::GdiCanvas(HWND target, int width, int height, COLORREF back)
    : target_(target), width_(width < 1 ? 1 : width), height_(height < 1 ? 1 : height), back_(back) {
    buffer_ = CreateDib(width_, height_);
    originalBitmap_ = SelectObject(dc_.get(), buffer_.get());
    SetFont(DefaultFont());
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
    if (picture) {
        BITMAP bm{};
        GetObjectW(picture, sizeof(bm), &bm);
        MemoryDc source = CreateMemoryDc();
        Selection sel(source.get(), picture);
        BitBlt(dc_.get(), 0, 0, bm.bmWidth, bm.bmHeight, source.get(), 0, 0, SRCCOPY);
    }
    KeepAsBackground();
    Changed(RECT{0, 0, width_, height_});
}

std::shared_ptr<Bitmap> DrawPicture(int width, int height, Rgb back, const std::function<void(Canvas&)>& draw) {
    GdiCanvas canvas(nullptr, width, height, ToColorRef(back));
    if (draw) draw(canvas);
    return std::make_shared<Bitmap>(canvas.TakePicture());
}

void GdiCanvas::CopyTo(HDC dest, int destX, int destY, int srcX, int srcY, int w, int h) const {
    BitBlt(dest, destX, destY, w, h, dc_.get(), srcX, srcY, SRCCOPY);
}

RECT GdiCanvas::Around(double x1, double y1, double x2, double y2) const {
    const int w = State().drawWidth + 1;
    return RECT{Px(std::fmin(x1, x2)) - w, Px(std::fmin(y1, y2)) - w, Px(std::fmax(x1, x2)) + w + 1,
                Px(std::fmax(y1, y2)) + w + 1};
}

void GdiCanvas::Changed(RECT area) {
    showsBackground_ = false;
    // Only what a call touched is repainted (with the children over it): an
    // animation step then costs a few small repaints, not the whole picture.
    if (!target_) return;
    const RECT whole{0, 0, width_, height_};
    if (wholePending_ || !IntersectRect(&area, &area, &whole)) return;
    InvalidateLater(target_, area, RDW_INVALIDATE | RDW_ALLCHILDREN);
    wholePending_ = EqualRect(&area, &whole);
}

Pen GdiCanvas::MakePen(Rgb color) const {
    const CanvasState& st = State();
    // Broken line styles exist only for one-pixel lines; wider lines are solid.
    int style = PS_SOLID;
    if (st.drawWidth == 1) {
        if (st.drawStyle == LineStyle::Dot) style = PS_DOT;
        if (st.drawStyle == LineStyle::Dash) style = PS_DASH;
    }
    return Pen(CreatePen(style, st.drawWidth, ToColorRef(color)));
}

Brush GdiCanvas::MakeFillBrush() const {
    const CanvasState& st = State();
    const COLORREF c = ToColorRef(st.fillColor);
    switch (st.fillStyle) {
        case FillStyle::Solid: return Brush(CreateSolidBrush(c));
        case FillStyle::Transparent: return Brush();
        case FillStyle::HorizontalLine: return Brush(CreateHatchBrush(HS_HORIZONTAL, c));
        case FillStyle::VerticalLine: return Brush(CreateHatchBrush(HS_VERTICAL, c));
        case FillStyle::UpwardDiagonal: return Brush(CreateHatchBrush(HS_BDIAGONAL, c));
        case FillStyle::DownwardDiagonal: return Brush(CreateHatchBrush(HS_FDIAGONAL, c));
        case FillStyle::Cross: return Brush(CreateHatchBrush(HS_CROSS, c));
        case FillStyle::DiagonalCross: return Brush(CreateHatchBrush(HS_DIAGCROSS, c));
    }
    return Brush();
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
        Brush b(CreateSolidBrush(back_));
        RECT r{0, 0, width_, height_};
        FillRect(dc_.get(), &r, b.get());
    }
    Changed(RECT{0, 0, width_, height_});
    showsBackground_ = true;
}

void GdiCanvas::DoLine(double x1, double y1, double x2, double y2, Rgb color) {
    if (!ClipSegment(x1, y1, x2, y2)) return;
    Pen pen = MakePen(color);
    Selection sp(dc_.get(), pen.get());
    MoveToEx(dc_.get(), Px(x1), Px(y1), nullptr);
    LineTo(dc_.get(), Px(x2), Px(y2));
    // A thin solid line includes its end point, as a drawn line should.
    if (State().drawWidth == 1 && State().drawStyle == LineStyle::Solid)
        SetPixelV(dc_.get(), Px(x2), Px(y2), ToColorRef(color));
    Changed(Around(x1, y1, x2, y2));
}

void GdiCanvas::DoBox(double x1, double y1, double x2, double y2, Rgb color, bool filled) {
    int l = Px(std::fmin(x1, x2)), t = Px(std::fmin(y1, y2));
    int r = Px(std::fmax(x1, x2)) + 1, b = Px(std::fmax(y1, y2)) + 1;
    if (filled) {
        // The outline a wide pen would draw is part of the filled box.
        const int w = State().drawWidth;
        l -= (w - 1) / 2;
        t -= (w - 1) / 2;
        r += w / 2;
        b += w / 2;
        Brush br(CreateSolidBrush(ToColorRef(color)));
        RECT rc{l, t, r, b};
        FillRect(dc_.get(), &rc, br.get());
    } else {
        Pen pen = MakePen(color);
        Brush fill = MakeFillBrush();
        Selection sp(dc_.get(), pen.get());
        Selection sb(dc_.get(), fill ? static_cast<HGDIOBJ>(fill.get()) : GetStockObject(NULL_BRUSH));
        Rectangle(dc_.get(), l, t, r, b);
    }
    Changed(Around(x1, y1, x2, y2));
}

void GdiCanvas::DoEllipse(double cx, double cy, double radius, Rgb color, double aspect) {
    double rx, ry;
    Radii(radius, aspect, rx, ry);
    Pen pen = MakePen(color);
    Brush fill = MakeFillBrush();
    Selection sp(dc_.get(), pen.get());
    Selection sb(dc_.get(), fill ? static_cast<HGDIOBJ>(fill.get()) : GetStockObject(NULL_BRUSH));
    ::Ellipse(dc_.get(), Px(cx - rx), Px(cy - ry), Px(cx + rx) + 1, Px(cy + ry) + 1);
    Changed(Around(cx - rx, cy - ry, cx + rx, cy + ry));
}

void GdiCanvas::DoArc(double cx, double cy, double radius, Rgb color, double start, double end, double aspect) {
    double rx, ry;
    Radii(radius, aspect, rx, ry);
    Pen pen = MakePen(color);
    Selection sp(dc_.get(), pen.get());
    SetArcDirection(dc_.get(), AD_COUNTERCLOCKWISE);
    // Screen y grows downwards, so counter-clockwise on the screen means -sin.
    const int xs = Px(cx + rx * std::cos(start)), ys = Px(cy - ry * std::sin(start));
    const int xe = Px(cx + rx * std::cos(end)), ye = Px(cy - ry * std::sin(end));
    ::Arc(dc_.get(), Px(cx - rx), Px(cy - ry), Px(cx + rx) + 1, Px(cy + ry) + 1, xs, ys, xe, ye);
    Changed(Around(cx - rx, cy - ry, cx + rx, cy + ry));
}

void GdiCanvas::DoPoint(double x, double y, Rgb color) {
    const int w = State().drawWidth;
    if (w <= 1) {
        SetPixelV(dc_.get(), Px(x), Px(y), ToColorRef(color));
    } else {
        Brush br(CreateSolidBrush(ToColorRef(color)));
        Selection sb(dc_.get(), br.get());
        Selection sp(dc_.get(), GetStockObject(NULL_PEN));
        ::Ellipse(dc_.get(), Px(x - w / 2.0), Px(y - w / 2.0), Px(x + w / 2.0) + 1, Px(y + w / 2.0) + 1);
    }
    Changed(Around(x, y, x, y));
}

void GdiCanvas::DoText(double x, double y, std::wstring_view text) {
    SetTextColor(dc_.get(), ToColorRef(State().foreColor));
    TextOutW(dc_.get(), Px(x), Px(y), text.data(), static_cast<int>(text.size()));
    Changed(Around(x, y, x + TextWidth(text), y + TextHeight(text)));
}

}  // namespace sim::win
