// The canvas of a picture box: a persistent back-buffer (everything drawn stays
// until cleared) with an optional background picture that Clear returns to.
#pragma once

#include "canvas.h"
#include "gdi_owners.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sim::win {

inline COLORREF ToColorRef(Rgb c) { return RGB(c.r, c.g, c.b); }

// The decimal separator of the user's locale settings (read once per process).
wchar_t UserDecimalSeparator();

class GdiCanvas : public Canvas {
public:
    // `target` is the window that shows the buffer (repainted after each call).
    GdiCanvas(HWND target, int width, int height, COLORREF back);
    ~GdiCanvas() override { SelectObject(dc_.get(), originalBitmap_); }
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    HDC Dc() const { return dc_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBackColor(COLORREF back) {
        back_ = back;
        showsBackground_ = false;
    }
    COLORREF BackColor() const { return back_; }
    void SetFont(HFONT font);

    double ScaleWidth() const override { return width_; }
    double ScaleHeight() const override { return height_; }
    wchar_t DecimalSeparator() const override;
    double TextWidth(std::wstring_view text) const override;
    double TextHeight(std::wstring_view text) const override;
    void KeepAsBackground() override;

    // A copy of the current image.
    Bitmap TakePicture() const;
    // Paints a picture at (0, 0) and keeps the result as the background.
    void SetPicture(HBITMAP picture);

    // Copies part of the buffer (buffer coordinates) into another DC.
    void CopyTo(HDC dest, int destX, int destY, int srcX, int srcY, int w, int h) const;
    // The target painted itself from the buffer; the next drawing calls invalidate it again.
    void Presented() { wholePending_ = false; }
    // The target window is gone: drawing goes on in the buffer only.
    void Detach() {
        target_ = nullptr;
        wholePending_ = false;
    }
    // The picture, background, colours, font and drawing state of a canvas this one
    // replaces (of the same size), which is left without a background.
    void TakeOver(GdiCanvas& old);

protected:
    void DoClear() override;
    void DoLine(double x1, double y1, double x2, double y2, Rgb color) override;
    void DoBox(double x1, double y1, double x2, double y2, Rgb color, bool filled) override;
    void DoEllipse(double cx, double cy, double radius, Rgb color, double aspect) override;
    void DoArc(double cx, double cy, double radius, Rgb color, double start, double end, double aspect) override;
    void DoPoint(double x, double y, Rgb color) override;
    void DoText(double x, double y, std::wstring_view text) override;

private:
    // Pens and brushes made once per look: a wave's tick draws hundreds of circles
    // in one colour, and making a GDI object costs more than drawing a small one.
    // At most a few of each per canvas, freed with it; the leak counts leave them out.
    struct CachedPen {
        int style, width;
        COLORREF color;
        owners::UniqueGdi<HPEN> pen;
    };
    struct CachedBrush {
        int style;  // FillStyle, or -1 for a plain solid brush
        COLORREF color;
        owners::UniqueGdi<HBRUSH> brush;
    };
    // A small ellipse's pixels as GDI sets them for its box and a solid pen: taken
    // once from GDI, then written straight into the buffer (a wave's tick draws
    // two hundred equal balls, and each GDI ellipse costs far more than its pixels).
    struct EllipseStamp {
        int width, height, penWidth;
        bool filled;
        std::vector<POINT> outline, inside;  // offsets from the box's top-left corner
    };
    const EllipseStamp& StampFor(int width, int height, int penWidth, bool filled);
    std::vector<EllipseStamp> stamps_;
    HPEN PenFor(Rgb color);
    HBRUSH SolidBrush(COLORREF color);
    HBRUSH FillBrush();  // null: transparent fill
    HBRUSH CachedBrushFor(int style, COLORREF color);
    // GDI may still hold drawing for the buffer: finish it before touching its bits.
    void FlushGdi() {
        if (gdiPending_) GdiFlush();
        gdiPending_ = false;
    }
    // The part of the buffer around two points, widened by the line width.
    RECT Around(double x1, double y1, double x2, double y2) const;
    void Changed(RECT area);

    HWND target_;
    int width_, height_;
    COLORREF back_;
    MemoryDc dc_ = CreateMemoryDc();
    Bitmap buffer_;
    std::uint32_t* bits_ = nullptr;  // the buffer's pixels, top row first
    bool gdiPending_ = false;
    std::vector<CachedPen> pens_;
    std::vector<CachedBrush> brushes_;
    Bitmap background_;
    HGDIOBJ originalBitmap_ = nullptr;
    HFONT font_ = nullptr;
    bool wholePending_ = false;  // the whole target is invalid and not yet painted
    bool showsBackground_ = false;  // the buffer holds exactly what Clear returns to
};

// A picture drawn through the portable canvas (a sprite, a legend picture):
// `draw` paints on a width x height surface cleared to `back`.
std::shared_ptr<Bitmap> DrawPicture(int width, int height, Rgb back, const std::function<void(Canvas&)>& draw);

}  // namespace sim::win
