// Plain-text helpers of the launcher: literal replacement and the URL rewrite file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace navigate {

// Every non-overlapping occurrence of pattern, left to right, replaced once.
// An empty pattern matches nothing. Works on narrow and wide text alike.
template <class Char>
std::basic_string<Char> ReplaceAll(std::basic_string_view<Char> text,
                                   std::basic_string_view<Char> pattern,
                                   std::basic_string_view<Char> replacement) {
    std::basic_string<Char> result;
    if (pattern.empty()) return std::basic_string<Char>(text);
    std::size_t from = 0;
    for (;;) {
        const std::size_t hit = text.find(pattern, from);
        if (hit == std::basic_string_view<Char>::npos) break;
        result.append(text.substr(from, hit - from));
        result.append(replacement);
        from = hit + pattern.size();
    }
    result.append(text.substr(from));
    return result;
}

inline std::wstring ReplaceAll(const std::wstring& text, const std::wstring& pattern,
                               const std::wstring& replacement) {
    return ReplaceAll<wchar_t>(text, pattern, replacement);
}
inline std::string ReplaceAll(const std::string& text, const std::string& pattern,
                              const std::string& replacement) {
    return ReplaceAll<char>(text, pattern, replacement);
}

// One search line and the replacement line that follows it, as raw bytes of the file.
struct RewritePair {
    std::string search;
    std::string replacement;
    bool operator==(const RewritePair&) const = default;
};

// Reads the pairs of a rewrite file's contents: blanks, control characters and empty
// lines before a search line are skipped; a search line without a following line is
// dropped; Ctrl-Z ends the text. Line ends may be CR LF, LF or a lone CR.
std::vector<RewritePair> ParseRewritePairs(std::string_view contents);

// Applies the pairs in file order, each to the result of the ones before it.
template <class Char>
std::basic_string<Char> ApplyRewritePairs(std::basic_string<Char> url,
                                          const std::vector<std::pair<std::basic_string<Char>,
                                                                      std::basic_string<Char>>>& pairs) {
    for (const auto& [search, replacement] : pairs)
        url = ReplaceAll<Char>(url, search, replacement);
    return url;
}

// The program's own path with its extension changed to ".rep" (appended when the
// file name has no extension; dots in folder names do not count).
std::wstring RewriteFilePath(const std::wstring& programPath);

}  // namespace navigate
