/*
 * Holds size and colours for each body and paints it as a filled, rimmed disc on a black square.
 */
#include "body_pictures.h"

namespace sim::orbits {

BodyPictureLook LookOf(BodyPicture which) {
    switch (which) {
        case BodyPicture::Sun: return {40, {255, 214, 0}, {255, 150, 0}};
        case BodyPicture::Earth: return {8, {40, 110, 230}, {120, 180, 255}};
        case BodyPicture::Mars: return {16, {214, 96, 48}, {150, 50, 16}};
    }
    return {8, kWhite, kWhite};
}

void DrawBodyPicture(Canvas& canvas, BodyPicture which) {
    const BodyPictureLook look = LookOf(which);
    // Pixel centres run from 0 to size - 1: 8 px gives centre 3.5 and radius 3.
    const double centre = (look.size - 1) / 2.0;
    canvas.Box(0, 0, look.size - 1, look.size - 1, kBlack, true);
    canvas.SetFillStyle(FillStyle::Solid);
    canvas.SetFillColor(look.fill);
    canvas.Circle(centre, centre, centre - 0.5, look.rim);
}

}  // namespace sim::orbits
