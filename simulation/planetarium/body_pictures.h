// The pictures of the Sun, the Earth and Mars that both planetaria show as
// sprites and in their legends: a disc on a black square of the sprite's size.
#pragma once

#include "canvas.h"

namespace sim::orbits {

enum class BodyPicture { Sun, Earth, Mars };

struct BodyPictureLook {
    int size;  // square, pixels
    Rgb fill, rim;
};

BodyPictureLook LookOf(BodyPicture which);

// Paints the picture over a canvas of the picture's size.
void DrawBodyPicture(Canvas& canvas, BodyPicture which);

}  // namespace sim::orbits
