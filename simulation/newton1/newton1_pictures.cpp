/*
 * Paints the two bodies as filled discs on black squares that cover the whole picture, so the
 * corners blend into the sky. Later discs cover earlier ones, which makes the drawing order
 * matter.
 */
#include "newton1_pictures.h"

namespace sim::newton1 {

namespace {

void Disc(Canvas& c, double cx, double cy, double r, Rgb colour, double aspect = 1.0) {
    c.SetFillStyle(FillStyle::Solid);
    c.SetFillColor(colour);
    c.Ellipse(cx, cy, r, colour, aspect);
}

}  // namespace

void DrawEarthPicture(Canvas& c) {
    const double size = kEarthPictureSize, centre = (size - 1) / 2;
    c.SetDrawWidth(1);
    c.Box(0, 0, size - 1, size - 1, kBlack, true);
    // centre is (122 - 1) / 2 = 60.5, so the radius is 60.
    Disc(c, centre, centre, centre - 0.5, kOcean);
    // A few land masses, all well inside the disc; the centre stays ocean.
    struct Blob {
        double dx, dy, r, aspect;
    };
    const Blob land[] = {{-28, -22, 18, 0.7}, {-18, 20, 14, 1.0}, {30, -10, 16, 1.0}, {24, 30, 10, 0.6}};
    for (const Blob& b : land) Disc(c, centre + b.dx, centre + b.dy, b.r, kLand, b.aspect);
    // Polar caps.
    Disc(c, centre, 6, 10, kWhite, 0.4);
    // Mirrors the northern cap: 122 - 7 = 115 lies 6 from the last row, 121.
    Disc(c, centre, size - 7, 10, kWhite, 0.4);
}

void DrawSatellitePicture(Canvas& c) {
    const double size = kSatellitePictureSize, centre = (size - 1) / 2;
    c.SetDrawWidth(1);
    c.Box(0, 0, size - 1, size - 1, kBlack, true);
    Disc(c, centre, centre, centre, kSatelliteGrey);
}

}  // namespace sim::newton1
