// The pictures of the Earth and of the orbiting body, drawn through the canvas:
// a disc on a black square of the image's size (the star field around them is black).
#pragma once

#include "canvas.h"

namespace sim::newton1 {

inline constexpr int kEarthPictureSize = 122;
inline constexpr int kSatellitePictureSize = 9;
inline constexpr Rgb kOcean{30, 90, 200};
inline constexpr Rgb kLand{40, 150, 60};
inline constexpr Rgb kSatelliteGrey{200, 200, 200};

// Paints over a canvas of the picture's size.
void DrawEarthPicture(Canvas& canvas);
void DrawSatellitePicture(Canvas& canvas);

}  // namespace sim::newton1
