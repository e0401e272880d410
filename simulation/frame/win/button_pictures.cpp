/*
 * Paints the face of a push button into a new bitmap with GDI. The button picks the glyph and its
 * colour; the look picks the face and edge colours and may shift the glyph. The layers go down as
 * face, border, glyph, so a later one covers an earlier one. Nothing is kept between calls: a
 * caller that wants to reuse a picture holds on to the returned pointer.
 */
#include "button_pictures.h"

#include "gdi_canvas.h"

#include <cmath>

namespace sim::win {

namespace {

struct Palette {
    COLORREF face, edgeLight, edgeDark, glyph;
};

Palette PaletteOf(TransportButton button, ButtonLook look) {
    COLORREF glyph = button == TransportButton::Run     ? RGB(0, 128, 0)
                     : button == TransportButton::Pause ? RGB(0, 64, 160)
                                                        : RGB(176, 32, 32);
    switch (look) {
        case ButtonLook::Normal: return {RGB(212, 208, 200), RGB(255, 255, 255), RGB(128, 128, 128), glyph};
        case ButtonLook::Hover: return {RGB(236, 240, 255), RGB(255, 255, 255), RGB(64, 96, 200), glyph};
        // Light and dark change places, so the dark edge lies at the top and left and the button
        // looks sunken.
        case ButtonLook::Pressed: return {RGB(176, 172, 164), RGB(96, 96, 96), RGB(255, 255, 255), glyph};
    }
    return {};
}

}  // namespace

std::shared_ptr<Bitmap> MakeButtonPicture(TransportButton button, ButtonLook look, int width, int height) {
    auto bmp = std::make_shared<Bitmap>(CreateDib(width, height));
    MemoryDc dc = CreateMemoryDc();
    // Locals are destroyed in reverse order, so a selection declared after its pen, brush or DC
    // ends before they do. Keep that order.
    Selection sel(dc.get(), bmp->get());
    const Palette p = PaletteOf(button, look);

    RECT r{0, 0, width, height};
    Brush face(CreateSolidBrush(p.face));
    FillRect(dc.get(), &r, face.get());
    // Raised (or, pressed, sunken) two-tone border.
    Pen light(CreatePen(PS_SOLID, 2, p.edgeLight)), dark(CreatePen(PS_SOLID, 2, p.edgeDark));
    {
        Selection sp(dc.get(), light.get());
        MoveToEx(dc.get(), 1, height - 2, nullptr);
        LineTo(dc.get(), 1, 1);
        LineTo(dc.get(), width - 2, 1);
    }
    {
        Selection sp(dc.get(), dark.get());
        MoveToEx(dc.get(), width - 2, 1, nullptr);
        LineTo(dc.get(), width - 2, height - 2);
        LineTo(dc.get(), 1, height - 2);
    }

    const int shift = look == ButtonLook::Pressed ? 1 : 0;
    // A 32 by 24 button gives cx 16, cy 12 and s 6; pressed, the centre is 17, 13, so the glyph
    // moves with the sunken face.
    const int cx = width / 2 + shift, cy = height / 2 + shift;
    const int s = std::min(width, height) / 4;  // half size of the glyph
    Brush glyph(CreateSolidBrush(p.glyph));
    Pen glyphPen(CreatePen(PS_SOLID, 1, p.glyph));
    Selection sb(dc.get(), glyph.get());
    Selection sp(dc.get(), glyphPen.get());
    switch (button) {
        case TransportButton::Run: {
            POINT tri[3] = {{cx - s + 2, cy - s}, {cx - s + 2, cy + s}, {cx + s + 1, cy}};
            Polygon(dc.get(), tri, 3);
            break;
        }
        case TransportButton::Pause: {
            const int barW = std::max(2, s * 2 / 3);
            // Rectangle leaves out its right and bottom edges, hence the + 1. With cx 16 and s 6
            // the bars are 4 wide and fill columns 10 to 13 and 19 to 22.
            Rectangle(dc.get(), cx - s, cy - s, cx - s + barW, cy + s + 1);
            Rectangle(dc.get(), cx + s - barW + 1, cy - s, cx + s + 1, cy + s + 1);
            break;
        }
        case TransportButton::Clear: {
            Pen thick(CreatePen(PS_SOLID, 3, p.glyph));
            Selection st(dc.get(), thick.get());
            SetArcDirection(dc.get(), AD_COUNTERCLOCKWISE);
            // Three quarters of a circle, ending in an arrow head at the top.
            Arc(dc.get(), cx - s, cy - s, cx + s + 1, cy + s + 1, cx + s, cy, cx, cy - s);
            POINT head[3] = {{cx - 1, cy - s - 4}, {cx - 1, cy - s + 4}, {cx - 6, cy - s}};
            // The thin pen outlines the head; the 3 pixel one would swell it.
            Selection sp2(dc.get(), glyphPen.get());
            Polygon(dc.get(), head, 3);
            break;
        }
    }
    return bmp;
}

}  // namespace sim::win
