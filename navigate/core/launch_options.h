// What the launcher's command line asks for, and where its window goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace navigate {

// [-ToolBar] [-StatusBar] title [URL [x [y [width [height]]]]]
struct LaunchOptions {
    bool toolBar = false;
    bool statusBar = false;
    std::wstring title;
    std::wstring url;
    std::wstring x, y, width, height;  // as given; checked by the geometry steps
};

// args excludes the program name. Missing arguments read as empty strings.
LaunchOptions ReadLaunchOptions(const std::vector<std::wstring>& args);

// A whole decimal number with an optional sign that fits in 32 bits; nothing otherwise.
std::optional<int> ParseWholeNumber(const std::wstring& text);

struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

// The window's bounds and whether it is to be centred on the desktop when shown.
struct Placement {
    Bounds bounds;
    bool centred = true;
    bool operator==(const Placement&) const = default;
};

// Design sizes are given at 120 pixels per inch.
int ScaleFromDesign(int designPixels, int screenDpi);
Placement DesignPlacement(int screenDpi);

// Applies x, y, width and height in order; the first missing or malformed one ends
// the steps and keeps what was set before. A window taken over from an earlier
// instance keeps that window's bounds and ignores them.
Placement ApplyGeometry(Placement placement, const LaunchOptions& options, bool foundPrevious);

// Final screen bounds: centred placements are put in the middle of the desktop.
Bounds ResolvePlacement(const Placement& placement, const Bounds& desktop);

}  // namespace navigate
