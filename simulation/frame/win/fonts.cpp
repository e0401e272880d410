/*
 * Finds fonts that can show Greek and converts design units to pixels at the screen's resolution.
 * GreekFont tries the faces in order of preference, tests what the system really delivered, and
 * caches the result by size and weight. The cache owns the fonts, so callers must not delete the
 * handles they get.
 */
#include "fonts.h"

#include "gdi_owners.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace sim::win {

namespace {

// The design face first; the rest are faces known to carry Greek.
// Faces of about the design face's width come before the wide DejaVu Sans.
constexpr const wchar_t* kFaces[] = {L"MS Sans Serif", L"Microsoft Sans Serif", L"Tahoma", L"Arial",
                                     L"Liberation Sans", L"Nimbus Sans", L"DejaVu Sans Condensed",
                                     L"DejaVu Sans", L"Segoe UI"};
constexpr wchar_t kGreekProbe[] = L"\u039A\u0395\u039B\u03B9\u03BC\u03AD\u03C9";

Font CreateFace(const wchar_t* face, double points, bool bold) {
    LOGFONTW lf{};
    // A negative height asks for the character height without the internal leading. At 96 DPI, 8
    // points give -11 and 13.5 points give -18.
    lf.lfHeight = -static_cast<LONG>(std::lround(points * ScreenDpi() / 72.0));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = GREEK_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return Font(CreateFontIndirectW(&lf));
}

}  // namespace

bool FontHasGlyphs(HFONT font, const wchar_t* text) {
    MemoryDc dc = CreateMemoryDc();
    Selection sel(dc.get(), font);
    const int n = lstrlenW(text);
    std::vector<WORD> glyphs(n);
    // The flag reports a missing glyph as 0xFFFF; without it the font's default glyph would pass
    // for a real one.
    if (GetGlyphIndicesW(dc.get(), text, n, glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR) return false;
    for (WORD g : glyphs)
        if (g == 0xFFFF) return false;
    return true;
}

std::wstring FontFaceOf(HFONT font) {
    MemoryDc dc = CreateMemoryDc();
    Selection sel(dc.get(), font);
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc.get(), LF_FACESIZE, face);
    return face;
}

HFONT GreekFont(double points, bool bold) {
    static std::mutex lock;
    static std::map<std::pair<int, bool>, Font> cache;
    std::lock_guard guard(lock);
    // Tenths of a point avoid comparing doubles: 13.5 becomes 135, and 8.04 shares the font of 8.
    const auto key = std::make_pair(static_cast<int>(std::lround(points * 10)), bold);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    // A missing face is silently replaced by some default; prefer a face that
    // is really there, then anything that has the Greek glyphs.
    Font chosen;
    for (int pass = 0; pass < 2 && !chosen; ++pass) {
        for (const wchar_t* face : kFaces) {
            Font f = CreateFace(face, points, bold);
            if (!f || !FontHasGlyphs(f.get(), kGreekProbe)) continue;
            // The first pass insists on the named face itself; the second also takes a substitute
            // that passed the glyph test.
            if (pass == 0 && lstrcmpiW(FontFaceOf(f.get()).c_str(), face) != 0) continue;
            chosen = std::move(f);
            break;
        }
    }
    // Even without Greek glyphs a font is better than none.
    if (!chosen) chosen = CreateFace(kFaces[0], points, bold);
    return cache.emplace(key, std::move(chosen)).first->second.get();
}

HFONT TitleFont() { return GreekFont(13.5, false); }
HFONT DefaultFont() { return GreekFont(8, false); }

int ScreenDpi() {
    // Read once, so a later change of resolution goes unnoticed and sizes stay consistent with the
    // cached fonts.
    static const int dpi = [] {
        WindowDc screen(nullptr);
        int d = GetDeviceCaps(screen.get(), LOGPIXELSX);
        return d > 0 ? d : 96;
    }();
    return dpi;
}

// MulDiv rounds to the nearest pixel: at 96 DPI a pixel is 15 twips, so 120 give 8 and 100 give 7.
int TwipsToPixels(int twips) { return MulDiv(twips, ScreenDpi(), 1440); }

}  // namespace sim::win
