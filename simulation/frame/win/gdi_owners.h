// The shared owners as the forms use them. GDI objects and memory DCs are counted
// while an owner holds them (GetGuiResources answers 0 under Wine, so leak checks
// count here).
#pragma once

#include <windows.h>

#include "owners/win.h"

namespace sim::win {

inline long& LiveGdiObjects() {
    static long count = 0;
    return count;
}

template <typename T>
using GdiObject = owners::Counted<owners::UniqueGdi<T>, &LiveGdiObjects>;
using Bitmap = GdiObject<HBITMAP>;
using Font = GdiObject<HFONT>;
using Pen = GdiObject<HPEN>;
using Brush = GdiObject<HBRUSH>;
using Region = GdiObject<HRGN>;
using MemoryDc = owners::Counted<owners::UniqueDc, &LiveGdiObjects>;

using owners::PaintScope;
using owners::Selection;
using owners::WindowDc;

// A memory device context compatible with the screen.
inline MemoryDc CreateMemoryDc() { return MemoryDc(CreateCompatibleDC(nullptr)); }

// A 32-bit top-down DIB section of the given size.
Bitmap CreateDib(int width, int height, void** bits = nullptr);

}  // namespace sim::win
