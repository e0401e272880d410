// The toolbar's own 30 x 20 pictures, drawn at start-up: 0 Back, 1 Forward, 2 page
// (spare), 3 Refresh, 4 Stop, 5 Home; a quiet normal set and a coloured highlighted set.
#pragma once

#include <windows.h>
#include <commctrl.h>

namespace navigate {

constexpr int kPictureWidth = 30;
constexpr int kPictureHeight = 20;

// The caller owns the list (ImageList_Destroy).
HIMAGELIST CreateToolbarPictures(bool highlighted);

}  // namespace navigate
