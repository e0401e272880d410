/*
 * Builds the command line for a program to start and fills in message texts, using only standard
 * strings. JoinArgs passes each argument through QuoteArg, while FillPlaceholders works
 * independently.
 */
#include "command_line.h"

namespace waitscreen {

std::wstring QuoteArg(std::wstring_view argument) {
    if (argument.empty()) return std::wstring(argument);
    if (argument.front() == L'"' && argument.back() == L'"') return std::wstring(argument);
    if (argument.find(L' ') == std::wstring_view::npos) return std::wstring(argument);
    std::size_t trailing = 0;
    while (trailing < argument.size() && argument[argument.size() - 1 - trailing] == L'\\') ++trailing;
    std::wstring quoted;
    quoted.reserve(argument.size() + trailing + 2);
    quoted += L'"';
    quoted += argument;
    quoted.append(trailing, L'\\');
    quoted += L'"';
    return quoted;
}

std::wstring JoinArgs(const std::vector<std::wstring>& arguments, std::size_t index) {
    // arguments[0] is the program, so there are size() - 1 arguments.
    if (index == 0 || arguments.size() <= index) return {};
    std::wstring joined = QuoteArg(arguments[index]);
    for (std::size_t i = index + 1; i < arguments.size(); ++i) {
        joined += L' ';
        joined += QuoteArg(arguments[i]);
    }
    return joined;
}

std::wstring FillPlaceholders(std::wstring_view text, const std::vector<std::wstring>& values) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'%' && i + 1 < text.size() && text[i + 1] >= L'1' && text[i + 1] <= L'9') {
            const std::size_t k = static_cast<std::size_t>(text[i + 1] - L'1');
            if (k < values.size()) out += values[k];
            // Skips the digit as well. Only one digit is read, so %10 means %1 followed by 0, and
            // %0 stays as text. Inserted values are not scanned again.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace waitscreen
