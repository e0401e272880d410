// Texts that cross between Java and the automation side, and the fixed texts the
// library itself produces. No platform headers: built and tested on every flavour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace gridwell {

// The JVM's "modified UTF-8" (NUL as C0 80, characters beyond U+FFFF as two encoded
// surrogates) to UTF-16 and back. Every UTF-16 code unit survives the round trip,
// unpaired surrogates included. Malformed input bytes decode to U+FFFD.
std::u16string utf16FromModifiedUtf8(std::string_view bytes);
std::string modifiedUtf8FromUtf16(std::u16string_view text);

// Name of a spreadsheet error value by the low 16 bits of its status code;
// empty for a code the application does not define.
std::u16string_view errorValueName(std::uint32_t statusCode);

// Message for an HRESULT that the operating system has no text for:
// "IDispatch error #n" for 0x80040201..0x8004FFFF, "Unknown error 0x..." otherwise.
std::string fallbackFailureMessage(std::uint32_t hresult);

// The HRESULT of an automation exception: 0x80040200 plus its nonzero code
// (capped at 0x8004FFFF), else its own status code when that is a failure code, else
// DISP_E_EXCEPTION (an exception never reads as success).
std::uint32_t exceptionHresult(std::uint16_t code, std::uint32_t statusCode);

}  // namespace gridwell
