/*
 * Draws the toolbar's pictures with GDI calls. CreateToolbarPictures runs each painter in
 * kPainters on a fresh bitmap filled with the mask colour and adds the result to an image list,
 * where that colour becomes transparent. The painters share Fill for outlined shapes and take most
 * colours from a Palette, normal or highlighted.
 */
#include "toolbar_pictures.h"

#include <iterator>

#include "owners/win.h"

namespace navigate {

namespace {

// No painter may use this exact colour, or those pixels would turn transparent.
constexpr COLORREF kMaskColour = RGB(255, 0, 255);

struct Palette {
    COLORREF arrow, refresh, stop, home, roof, outline;
};

constexpr Palette kNormal{RGB(96, 112, 136), RGB(96, 128, 112), RGB(150, 96, 96),
                          RGB(170, 150, 120), RGB(128, 96, 88), RGB(64, 64, 64)};
constexpr Palette kHighlighted{RGB(30, 110, 220), RGB(20, 160, 60), RGB(220, 30, 30),
                               RGB(250, 200, 90), RGB(200, 60, 40), RGB(20, 20, 20)};

// Brush and pen are declared before the selections, so they are deselected before they are
// deleted.
void Fill(HDC dc, COLORREF fill, COLORREF outline, const POINT* points, int count) {
    owners::UniqueGdiObject brush(CreateSolidBrush(fill));
    owners::UniqueGdiObject pen(CreatePen(PS_SOLID, 1, outline));
    owners::Selection b(dc, brush.get()), p(dc, pen.get());
    Polygon(dc, points, count);
}

void DrawArrow(HDC dc, const Palette& c, bool pointsLeft) {
    POINT pts[] = {{4, 10}, {13, 2}, {13, 7}, {26, 7}, {26, 13}, {13, 13}, {13, 18}};
    // Mirrors the arrow across the picture: column 0 becomes kPictureWidth - 1 and the reverse.
    if (!pointsLeft)
        for (auto& pt : pts) pt.x = kPictureWidth - 1 - pt.x;
    Fill(dc, c.arrow, c.outline, pts, static_cast<int>(std::size(pts)));
}

void DrawPage(HDC dc, const Palette& c) {
    const POINT page[] = {{9, 2}, {18, 2}, {22, 6}, {22, 18}, {9, 18}};
    Fill(dc, RGB(255, 255, 255), c.outline, page, static_cast<int>(std::size(page)));
    owners::UniqueGdiObject pen(CreatePen(PS_SOLID, 1, c.arrow));
    owners::Selection p(dc, pen.get());
    // Three text lines, at y 8, 11 and 14. LineTo leaves out its end point, so each covers x 11 to
    // 19.
    for (int y = 8; y <= 15; y += 3) {
        MoveToEx(dc, 11, y, nullptr);
        LineTo(dc, 20, y);
    }
}

void DrawRefresh(HDC dc, const Palette& c) {
    owners::UniqueGdiObject pen(CreatePen(PS_SOLID, 3, c.refresh));
    {
        owners::Selection p(dc, pen.get());
        Arc(dc, 8, 3, 23, 18, 15, 3, 23, 10);  // three quarters, open at the top right
    }
    // The head covers the arc's start at (15, 3) and has its tip at (20, 4).
    const POINT head[] = {{14, 0}, {20, 4}, {14, 8}};
    Fill(dc, c.refresh, c.refresh, head, static_cast<int>(std::size(head)));
}

void DrawStop(HDC dc, const Palette& c) {
    const POINT sign[] = {{12, 1}, {18, 1}, {23, 6}, {23, 13}, {18, 18}, {12, 18}, {7, 13}, {7, 6}};
    Fill(dc, c.stop, c.outline, sign, static_cast<int>(std::size(sign)));
    owners::UniqueGdiObject pen(CreatePen(PS_SOLID, 2, RGB(255, 255, 255)));
    owners::Selection p(dc, pen.get());
    MoveToEx(dc, 11, 6, nullptr);
    LineTo(dc, 19, 14);
    MoveToEx(dc, 19, 6, nullptr);
    LineTo(dc, 11, 14);
}

void DrawHome(HDC dc, const Palette& c) {
    const POINT body[] = {{8, 10}, {22, 10}, {22, 18}, {8, 18}};
    Fill(dc, c.home, c.outline, body, static_cast<int>(std::size(body)));
    // Drawn after the body, whose top edge at y 10 disappears under the roof, which reaches down
    // to y 11.
    const POINT roof[] = {{15, 1}, {26, 11}, {4, 11}};
    Fill(dc, c.roof, c.outline, roof, static_cast<int>(std::size(roof)));
    const POINT door[] = {{13, 13}, {17, 13}, {17, 18}, {13, 18}};
    Fill(dc, c.outline, c.outline, door, static_cast<int>(std::size(door)));
}

using Painter = void (*)(HDC, const Palette&);

void Back(HDC dc, const Palette& c) { DrawArrow(dc, c, true); }
void Forward(HDC dc, const Palette& c) { DrawArrow(dc, c, false); }

// The position here becomes the image index, 0 for Back up to 5 for DrawHome; a picture inserted
// in between would shift those after it.
constexpr Painter kPainters[] = {Back, Forward, DrawPage, DrawRefresh, DrawStop, DrawHome};

}  // namespace

// The caller owns the list and must destroy it; the result is null when it cannot be created.
HIMAGELIST CreateToolbarPictures(bool highlighted) {
    const Palette& colours = highlighted ? kHighlighted : kNormal;
    HIMAGELIST list = ImageList_Create(kPictureWidth, kPictureHeight, ILC_COLOR24 | ILC_MASK,
                                       static_cast<int>(std::size(kPainters)), 0);
    if (!list) return nullptr;
    owners::ScreenDc screen;
    owners::UniqueDc dc(CreateCompatibleDC(screen.get()));
    for (Painter paint : kPainters) {
        // Made from the screen's context, because a new memory context holds a monochrome bitmap
        // and would give a monochrome one.
        owners::UniqueGdiObject bitmap(CreateCompatibleBitmap(screen.get(), kPictureWidth, kPictureHeight));
        {
            // The block ends this selection before ImageList_AddMasked, which needs a bitmap that
            // is in no device context. The list copies the pixels, so the bitmap can go after each
            // turn.
            owners::Selection s(dc.get(), bitmap.get());
            owners::UniqueGdiObject background(CreateSolidBrush(kMaskColour));
            const RECT all{0, 0, kPictureWidth, kPictureHeight};
            FillRect(dc.get(), &all, static_cast<HBRUSH>(background.get()));
            paint(dc.get(), colours);
        }
        ImageList_AddMasked(list, static_cast<HBITMAP>(bitmap.get()), kMaskColour);
    }
    return list;
}

}  // namespace navigate
