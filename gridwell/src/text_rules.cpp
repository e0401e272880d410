/*
 * Converts text between the JVM's modified UTF-8 and UTF-16 one code unit at a time, so surrogates
 * pass through without being paired or checked. The other functions are lookups and arithmetic on
 * status codes: one finds the name of an error value, and two deal with failures on the shared
 * base 0x80040200. exceptionHresult adds an exception's code to that base, and
 * fallbackFailureMessage subtracts it again to show the number. Nothing here keeps state.
 */
#include "text_rules.h"

#include <cstdio>

namespace gridwell {

std::u16string utf16FromModifiedUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    // The bounds test comes first, so a sequence cut off by the end of the input counts as
    // malformed and is not read past the end.
    auto cont = [&](std::size_t i) {
        return i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
    };
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<char16_t>(b0));
            i += 1;
        } else if ((b0 & 0xE0) == 0xC0 && cont(i + 1)) {
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9. C0 80 gives 0, which is how an embedded NUL
            // arrives.
            const unsigned b1 = static_cast<unsigned char>(bytes[i + 1]);
            out.push_back(static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F)));
            i += 2;
        } else if ((b0 & 0xF0) == 0xE0 && cont(i + 1) && cont(i + 2)) {
            const unsigned b1 = static_cast<unsigned char>(bytes[i + 1]);
            const unsigned b2 = static_cast<unsigned char>(bytes[i + 2]);
            out.push_back(static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)));
            i += 3;
        } else if ((b0 & 0xF8) == 0xF0 && cont(i + 1) && cont(i + 2) && cont(i + 3)) {
            // Standard 4-byte UTF-8 does not occur in modified UTF-8, but accept it.
            const unsigned cp = ((b0 & 0x07) << 18) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3F) << 12) |
                                ((static_cast<unsigned char>(bytes[i + 2]) & 0x3F) << 6) |
                                (static_cast<unsigned char>(bytes[i + 3]) & 0x3F);
            // 0x1F600 less 0x10000 is 0xF600, which splits into D83D and DE00. A value outside the
            // range costs one U+FFFD for all four bytes.
            if (cp >= 0x10000 && cp <= 0x10FFFF) {
                out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
            } else {
                out.push_back(u'\uFFFD');
            }
            i += 4;
        } else {
            // Only the lead byte is given up, so E2 41 decodes to U+FFFD followed by 'A'.
            out.push_back(u'\uFFFD');
            i += 1;
        }
    }
    return out;
}

std::string modifiedUtf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        const unsigned c = unit;
        // Zero is sent to the two-byte branch and becomes C0 80, so the output never holds a zero
        // byte.
        if (c != 0 && c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::u16string_view errorValueName(std::uint32_t statusCode) {
    struct Entry {
        std::uint16_t code;
        std::u16string_view name;
    };
    static constexpr Entry kNames[] = {
        {2000, u"#NULL!"}, {2007, u"#DIV/0!"}, {2015, u"#VALUE!"}, {2023, u"#REF!"},
        {2029, u"#NAME?"}, {2036, u"#NUM!"},   {2042, u"#N/A"},
    };
    // The high half is ignored: 0x800A07D7 has the low half 2007 and gives "#DIV/0!".
    const auto low = static_cast<std::uint16_t>(statusCode & 0xFFFF);
    for (const auto& e : kNames)
        if (e.code == low) return e.name;
    return {};
}

std::string fallbackFailureMessage(std::uint32_t hresult) {
    char text[64];
    // The base itself is excluded, so the number shown is at least 1: 0x800403EC gives "IDispatch
    // error #492".
    if (hresult > 0x80040200u && hresult <= 0x8004FFFFu)
        std::snprintf(text, sizeof text, "IDispatch error #%d", static_cast<int>(hresult - 0x80040200u));
    else
        std::snprintf(text, sizeof text, "Unknown error 0x%0lX", static_cast<unsigned long>(hresult));
    return text;
}

std::uint32_t exceptionHresult(std::uint16_t code, std::uint32_t statusCode) {
    constexpr std::uint32_t kExceptionOccurred = 0x80020009u;  // DISP_E_EXCEPTION
    // An exception that carries neither code must still read as a failure.
    if (code == 0) return (statusCode & 0x80000000u) ? statusCode : kExceptionOccurred;
    // The sum cannot wrap in 32 bits. Codes up to 0xFDFF fit below the cap, while 0xFFFF would
    // give 0x800501FF and is cut to 0x8004FFFF.
    const std::uint32_t hr = 0x80040200u + code;
    return hr > 0x8004FFFFu ? 0x8004FFFFu : hr;
}

}  // namespace gridwell
