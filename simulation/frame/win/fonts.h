// Fonts of the forms. The design fonts carry the Greek character set; where the
// design face cannot show Greek on this system a face that can is used instead.
#pragma once

#include <windows.h>

#include <string>

namespace sim::win {

// Process-wide fonts, created on first use and kept until the module unloads.
HFONT TitleFont();    // "MS Sans Serif" 13.5 pt, Greek
HFONT DefaultFont();  // "MS Sans Serif" 8 pt, Greek
HFONT GreekFont(double points, bool bold);

// The face a font actually resolved to, for diagnostics.
std::wstring FontFaceOf(HFONT font);
// True when every character of `text` has a glyph in the font.
bool FontHasGlyphs(HFONT font, const wchar_t* text);

int ScreenDpi();
int TwipsToPixels(int twips);

}  // namespace sim::win
