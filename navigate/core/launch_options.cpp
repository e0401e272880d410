/*
 * Reads the command line into text fields and turns the geometry fields into screen bounds. A
 * starting placement, either the design size or one taken over, goes through ApplyGeometry, and
 * ResolvePlacement then settles the centring, so it has to come last.
 */
#include "launch_options.h"

#include <climits>
#include <cwctype>

namespace navigate {

namespace {

constexpr int kDesignDpi = 120;
constexpr int kDesignWidth = 612;
constexpr int kDesignHeight = 473;

std::wstring Upper(const std::wstring& s) {
    std::wstring u(s);
    for (auto& c : u) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return u;
}

}  // namespace

LaunchOptions ReadLaunchOptions(const std::vector<std::wstring>& args) {
    auto arg = [&](std::size_t k) { return k < args.size() ? args[k] : std::wstring(); };
    LaunchOptions o;
    std::size_t k = 0;
    // The switches are tested once, in this order, so a -ToolBar that follows -StatusBar becomes
    // the title.
    if (Upper(arg(k)) == L"-TOOLBAR") { o.toolBar = true; ++k; }
    if (Upper(arg(k)) == L"-STATUSBAR") { o.statusBar = true; ++k; }
    o.title = arg(k);
    o.url = arg(k + 1);
    o.x = arg(k + 2);
    o.y = arg(k + 3);
    o.width = arg(k + 4);
    o.height = arg(k + 5);
    return o;
}

std::optional<int> ParseWholeNumber(const std::wstring& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        value = value * 10 + (text[i] - L'0');
        // One past INT_MAX is let through so that -2147483648 survives until the sign is applied.
        // Stopping here also keeps long digit strings from overflowing the long long.
        if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

int ScaleFromDesign(int designPixels, int screenDpi) {
    // Rounded like the platform's MulDiv (halves away from zero) for positive sizes.
    const long long scaled = static_cast<long long>(designPixels) * screenDpi;
    // Adding half the divisor rounds: 612 at 96 dpi gives 58752, plus 60 is 58812, and dividing by
    // 120 gives 490.
    return static_cast<int>((scaled + kDesignDpi / 2) / kDesignDpi);
}

Placement DesignPlacement(int screenDpi) {
    Placement p;
    p.bounds.width = ScaleFromDesign(kDesignWidth, screenDpi);
    p.bounds.height = ScaleFromDesign(kDesignHeight, screenDpi);
    p.centred = true;
    return p;
}

Placement ApplyGeometry(Placement p, const LaunchOptions& o, bool foundPrevious) {
    if (foundPrevious) {
        p.centred = false;
        return p;
    }
    const auto x = ParseWholeNumber(o.x);
    if (!x) return p;
    // Without a valid y this has no effect on a centred placement, since ResolvePlacement replaces
    // left.
    p.bounds.left = *x;
    const auto y = ParseWholeNumber(o.y);
    if (!y) return p;
    p.bounds.top = *y;
    // Only two negative coordinates leave the centring on; -5 and 20 are taken as a real position.
    if (!(p.bounds.left < 0 && p.bounds.top < 0)) p.centred = false;
    const auto w = ParseWholeNumber(o.width);
    if (!w) return p;
    p.bounds.width = *w;
    const auto h = ParseWholeNumber(o.height);
    if (!h) return p;
    p.bounds.height = *h;
    return p;
}

Bounds ResolvePlacement(const Placement& p, const Bounds& desktop) {
    Bounds b = p.bounds;
    if (p.centred) {
        b.left = desktop.left + (desktop.width - b.width) / 2;
        b.top = desktop.top + (desktop.height - b.height) / 2;
    }
    return b;
}

}  // namespace navigate
