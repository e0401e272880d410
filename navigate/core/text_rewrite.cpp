/*
 * Splits the bytes of a rewrite file into search and replacement pairs with a single forward scan,
 * and derives the file's path from the program's.
 */
#include "text_rewrite.h"

namespace navigate {

namespace {

constexpr char kEndOfText = 26;  // Ctrl-Z: old editors' end-of-file mark

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Position just after the line end at pos (CR LF counts as one).
std::size_t SkipLineEnd(std::string_view s, std::size_t pos) {
    // Only a CR goes on to look for a following LF, so LF CR counts as two line ends.
    if (pos < s.size() && s[pos] == '\r') ++pos;
    else if (pos < s.size() && s[pos] == '\n') return pos + 1;
    else return pos;
    if (pos < s.size() && s[pos] == '\n') ++pos;
    return pos;
}

std::size_t LineEndFrom(std::string_view s, std::size_t pos) {
    while (pos < s.size() && !IsLineEnd(s[pos])) ++pos;
    return pos;
}

}  // namespace

std::vector<RewritePair> ParseRewritePairs(std::string_view contents) {
    if (const auto eot = contents.find(kEndOfText); eot != std::string_view::npos)
        contents = contents.substr(0, eot);
    std::vector<RewritePair> pairs;
    std::size_t pos = 0;
    for (;;) {
        while (pos < contents.size() && static_cast<unsigned char>(contents[pos]) <= 32) ++pos;
        if (pos >= contents.size()) break;
        std::size_t end = LineEndFrom(contents, pos);
        RewritePair pair{std::string(contents.substr(pos, end - pos)), {}};
        pos = SkipLineEnd(contents, end);
        // Only the end of the contents drops the search line; an empty line here is a valid, empty
        // replacement.
        if (pos >= contents.size()) break;
        end = LineEndFrom(contents, pos);
        pair.replacement.assign(contents.substr(pos, end - pos));
        pos = SkipLineEnd(contents, end);
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

std::wstring RewriteFilePath(const std::wstring& programPath) {
    // Separators are searched along with the dot and the last hit decides: in C:\my.apps\Navigate
    // that is a backslash, so .rep is appended.
    const auto dot = programPath.find_last_of(L".\\/:");
    if (dot != std::wstring::npos && programPath[dot] == L'.')
        return programPath.substr(0, dot) + L".rep";
    return programPath + L".rep";
}

}  // namespace navigate
