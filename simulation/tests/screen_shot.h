// Screen captures and message pumping for the Wine tests of the forms.
#pragma once

#include "canvas.h"
#include "gdi_owners.h"

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace sim::testing_support {

using sim::win::Bitmap;
using sim::win::MemoryDc;
using sim::win::Selection;
using sim::win::WindowDc;

inline void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Time is checked between messages too: a busy queue must not keep the test here.
        MSG msg;
        while (std::chrono::steady_clock::now() < end && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
    }
}

// A system colour as the current scheme resolves it (design colours 0x800000nn).
inline Rgb SystemColour(int index) {
    const COLORREF c = GetSysColor(index);
    return Rgb{GetRValue(c), GetGValue(c), GetBValue(c)};
}

struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top-down
    Rgb At(int x, int y) const {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
        return Rgb{static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p)};
    }
    void Save(const std::filesystem::path& file) const {
        BITMAPFILEHEADER fh{};
        BITMAPINFOHEADER ih{};
        ih.biSize = sizeof(ih);
        ih.biWidth = width;
        ih.biHeight = -height;
        ih.biPlanes = 1;
        ih.biBitCount = 32;
        ih.biCompression = BI_RGB;
        const DWORD bytes = static_cast<DWORD>(pixels.size() * 4);
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof(fh) + sizeof(ih);
        fh.bfSize = fh.bfOffBits + bytes;
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&fh), sizeof(fh));
        out.write(reinterpret_cast<const char*>(&ih), sizeof(ih));
        out.write(reinterpret_cast<const char*>(pixels.data()), bytes);
    }
};

// What the screen shows of a window (screen coordinates of its top-left at 0,0).
inline Shot Capture(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    Shot s;
    s.width = r.right - r.left;
    s.height = r.bottom - r.top;
    void* bits = nullptr;
    Bitmap dib = sim::win::CreateDib(s.width, s.height, &bits);
    MemoryDc mem = sim::win::CreateMemoryDc();
    {
        Selection sel(mem.get(), dib.get());
        WindowDc screen(nullptr);
        BitBlt(mem.get(), 0, 0, s.width, s.height, screen.get(), r.left, r.top, SRCCOPY);
    }
    GdiFlush();
    const auto* p = static_cast<const std::uint32_t*>(bits);
    s.pixels.assign(p, p + static_cast<std::size_t>(s.width) * s.height);
    for (auto& px : s.pixels) px &= 0x00FFFFFF;
    return s;
}


// Pixels of the shot close to a colour (sum of channel differences within tolerance).
inline int CountNear(const Shot& s, int x0, int y0, int x1, int y1, Rgb colour, int tolerance = 40) {
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(s.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(s.width - 1, x1); ++x) {
            const Rgb p = s.At(x, y);
            if (std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) <= tolerance) ++n;
        }
    return n;
}

inline std::filesystem::path OutputDir() {
    const char* dir = std::getenv("SIM_TEST_OUTPUT_DIR");
    std::filesystem::path p = dir ? dir : "screens";
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace sim::testing_support
