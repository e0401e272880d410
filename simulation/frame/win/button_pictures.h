// The transport buttons' pictures, drawn in code: a normal, a highlighted and a
// pressed look for Run (triangle), Pause (two bars) and Clear (circular arrow).
#pragma once

#include "transport_model.h"
#include "gdi_owners.h"

#include <memory>

namespace sim::win {

std::shared_ptr<Bitmap> MakeButtonPicture(TransportButton button, ButtonLook look, int width, int height);

}  // namespace sim::win
