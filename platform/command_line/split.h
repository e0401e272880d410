// How the three programs read their command line: blanks (any character up to and
// including the space) separate arguments; a double quote switches grouping on or off
// and is dropped; a backslash is an ordinary character, also before a quote, so
// "C:\Lessons\" reads as C:\Lessons\ and the next argument stays separate.
// Header-only and portable: each program compiles its own copy, nothing is shared at
// run time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace command_line {

// Element 0 is the program itself, so element i is argument i.
inline std::vector<std::wstring> Split(std::wstring_view line) {
    const auto separates = [](wchar_t c) { return c <= L' '; };
    std::vector<std::wstring> result;
    std::size_t i = 0;
    const std::size_t n = line.size();
    for (;;) {
        while (i < n && separates(line[i])) ++i;
        if (i >= n) break;
        std::wstring argument;
        bool quoted = false;
        for (; i < n && (quoted || !separates(line[i])); ++i) {
            if (line[i] == L'"')
                quoted = !quoted;
            else
                argument += line[i];
        }
        result.push_back(std::move(argument));
    }
    return result;
}

// The arguments after the program's own name.
inline std::vector<std::wstring> Arguments(std::wstring_view line) {
    std::vector<std::wstring> all = Split(line);
    if (!all.empty()) all.erase(all.begin());
    return all;
}

}  // namespace command_line
