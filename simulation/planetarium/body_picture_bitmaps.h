// The body pictures as bitmaps, for images that show them (legends, the
// geocentric control's bodies).
#pragma once

#include "body_pictures.h"
#include "gdi_owners.h"

#include <memory>

namespace sim::win {

std::shared_ptr<Bitmap> BodyPictureBitmap(orbits::BodyPicture which);

}  // namespace sim::win
