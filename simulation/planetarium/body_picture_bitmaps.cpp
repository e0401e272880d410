/*
 * Draws a body picture on an off-screen canvas of its own size and copies it into a new bitmap,
 * shared so that several images can show it.
 */
#include "body_picture_bitmaps.h"

#include "gdi_canvas.h"

namespace sim::win {

std::shared_ptr<Bitmap> BodyPictureBitmap(orbits::BodyPicture which) {
    const int size = orbits::LookOf(which).size;
    GdiCanvas canvas(nullptr, size, size, RGB(0, 0, 0));
    orbits::DrawBodyPicture(canvas, which);
    auto picture = std::make_shared<Bitmap>(CreateDib(size, size));
    MemoryDc dc = CreateMemoryDc();
    Selection sel(dc.get(), picture->get());
    canvas.CopyTo(dc.get(), 0, 0, 0, 0, size, size);
    return picture;
}

}  // namespace sim::win
