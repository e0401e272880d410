// Conversions between UTF-16 and the two byte forms that cross JNI: modified
// UTF-8 (what the VM hands out and takes) and standard UTF-8 (what tests write).
#include <testjvm/vm.h>

namespace testjvm {

namespace {
// Appends v in the form the caller picked and does not check that it fits: 7, 11, 16 or 21 bits
// for 1, 2, 3 or 4 bytes. 0x20AC in three bytes becomes E2 82 AC.
void put(std::string& out, unsigned v, int bytes) {
    switch (bytes) {
    case 1: out += static_cast<char>(v); break;
    case 2:
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
        break;
    case 3:
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
        break;
    default:
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
        break;
    }
}

// Continuation bytes have 10 as their top two bits.
bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

// Every UTF-16 unit is encoded on its own (surrogates as two 3-byte forms) and
// U+0000 as C0 80, so the result never holds a zero byte.
std::string toModifiedUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // Zero is kept out of the one-byte form and falls to the next branch, which writes it as
        // C0 80.
        if (c != 0 && c < 0x80) put(out, c, 1);
        else if (c < 0x800) put(out, c, 2);
        else put(out, c, 3);
    }
    return out;
}

// Strict inverse of toModifiedUtf8: one malformed form rejects the whole input with nullopt. Empty
// input is valid and gives an empty string. Surrogates decode as separate units, so a pair comes
// back as it went in.
std::optional<std::u16string> fromModifiedUtf8(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        // The encoder writes U+0000 as C0 80, so a raw zero byte cannot be part of valid text.
        if (b0 == 0) return std::nullopt;
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            i += 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            if (i + 1 >= bytes.size() || !isCont(bytes[i + 1])) return std::nullopt;
            unsigned v = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu);
            if (v < 0x80 && v != 0) return std::nullopt;  // overlong, except the zero form
            out += static_cast<char16_t>(v);
            i += 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            if (i + 2 >= bytes.size() || !isCont(bytes[i + 1]) || !isCont(bytes[i + 2])) return std::nullopt;
            unsigned v = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(bytes[i + 1]) & 0x3Fu) << 6) |
                         (static_cast<unsigned char>(bytes[i + 2]) & 0x3Fu);
            // Values below 0x800 have a shorter form, so three bytes for them are overlong.
            if (v < 0x800) return std::nullopt;
            out += static_cast<char16_t>(v);
            i += 3;
        } else {
            return std::nullopt;  // four-byte forms (standard UTF-8 for non-BMP) are not modified UTF-8
        }
    }
    return out;
}

// Lenient and cannot fail: a byte that begins no known form, or whose form runs past the end,
// becomes U+FFFD and the scan moves on by one byte.
std::u16string utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        auto b0 = static_cast<unsigned char>(utf8[i]);
        unsigned v = 0xFFFD;
        int len = 1;
        if (b0 < 0x80) {
            v = b0;
        } else if ((b0 & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            v = ((b0 & 0x1Fu) << 6) | (utf8[i + 1] & 0x3F);
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0 && i + 2 < utf8.size()) {
            v = ((b0 & 0x0Fu) << 12) | ((utf8[i + 1] & 0x3Fu) << 6) | (utf8[i + 2] & 0x3Fu);
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0 && i + 3 < utf8.size()) {
            v = ((b0 & 0x07u) << 18) | ((utf8[i + 1] & 0x3Fu) << 12) | ((utf8[i + 2] & 0x3Fu) << 6) |
                (utf8[i + 3] & 0x3Fu);
            len = 4;
        }
        // Beyond 16 bits a surrogate pair is needed. U+1F600 leaves 0xF600, whose upper and lower
        // ten bits give D83D and DE00.
        if (v >= 0x10000) {
            v -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(v);
        }
        i += len;
    }
    return out;
}

// Joins a high surrogate with the low one directly after it into one four-byte form; other units
// are encoded singly. Unlike the modified form, U+0000 is a plain zero byte here.
std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Reverses the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra increment then skips the low half.
            unsigned v = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            put(out, v, 4);
            ++i;
        } else if (c < 0x80) put(out, c, 1);
        else if (c < 0x800) put(out, c, 2);
        else put(out, c, 3);
    }
    return out;
}

}  // namespace testjvm
