/*
 * Draws the Earth and satellite pictures onto a recording canvas of their own size and checks the
 * recorded operations: a black box first, then filled ellipses that stay inside the picture, with
 * the expected colour in the middle.
 */
#include "newton1_pictures.h"
#include "recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sim::newton1 {
namespace {

// Every round shape lies inside the picture, and the centre is where the
// screen checks look for the body's colour.
TEST(Newton1Pictures, ShapesStayInsideThePictureAndColourTheCentre) {
    struct Case {
        void (*draw)(Canvas&);
        int size;
        Rgb centreColour;
    } cases[] = {{&DrawEarthPicture, kEarthPictureSize, kOcean}, {&DrawSatellitePicture, kSatellitePictureSize, kSatelliteGrey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        RecordingCanvas canvas(c.size, c.size);
        c.draw(canvas);
        ASSERT_GE(canvas.ops.size(), 2u);
        EXPECT_EQ(canvas.ops[0].kind, OpKind::Box);
        EXPECT_EQ(canvas.ops[0].color, kBlack);
        // Pixel centres run from 0 to size - 1, so a 9 px picture has its middle at 4.
        const double mid = (c.size - 1) / 2.0;
        Rgb atCentre = kBlack;
        for (const DrawOp& op : canvas.ops) {
            if (op.kind != OpKind::Ellipse) continue;
            // The outer edges of the pixels lie half a pixel beyond the first and last centres.
            EXPECT_GE(op.x1 - op.radius, -0.5);
            EXPECT_LE(op.x1 + op.radius, c.size - 0.5);
            EXPECT_GE(op.y1 - op.radius * op.aspect, -0.5);
            EXPECT_LE(op.y1 + op.radius * op.aspect, c.size - 0.5);
            EXPECT_EQ(op.state.fillStyle, FillStyle::Solid);
            EXPECT_EQ(op.state.fillColor, op.color);
            // Dividing by the aspect turns the ellipse into a circle; the last shape covering the
            // middle wins, as it is painted on top.
            if (std::hypot((op.x1 - mid), (op.y1 - mid) / op.aspect) < op.radius) atCentre = op.color;
        }
        EXPECT_EQ(atCentre, c.centreColour);
    }
}

}  // namespace
}  // namespace sim::newton1
