// Loading the splash picture into a bitmap ready to be drawn.
#pragma once

#include <windows.h>

#include <string>

#include "owners/win.h"
#include "picture_format.h"

namespace waitscreen {

struct Picture {
    owners::UniqueGdiObject bitmap;  // the picture laid over `background`, exactly `size`
    PixelSize size;
};

struct PictureResult {
    Picture picture;
    std::wstring error;  // the text for the user when the picture could not be loaded
    bool ok() const { return error.empty(); }
};

// Formats by extension: bitmap, icon, metafile, enhanced metafile, PNG, JPEG, GIF.
// A picture larger than `screen` comes back scaled down to fit it (FitWithin).
// Needs COM on the calling thread for the raster formats.
PictureResult LoadPicture(const std::wstring& path, COLORREF background, PixelSize screen);

}  // namespace waitscreen
