// Building the command we start (our own command line is read by command_line::Split).
// Portable: no Windows headers, so the rules are tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace waitscreen {

// Wraps an argument that contains a blank in double quotes, unless it is empty or
// already quoted. Backslashes just before the added closing quote are doubled, so a
// started program that reads its command line by the common C runtime rules still
// sees them as backslashes instead of an escaped quote.
std::wstring QuoteArg(std::wstring_view argument);

// QuoteArg of argument `index` and of every later one, separated by single blanks;
// empty when there are fewer than `index` arguments.
std::wstring JoinArgs(const std::vector<std::wstring>& arguments, std::size_t index);

// Replaces %1, %2, ... in a message text by the given values (missing ones by nothing).
std::wstring FillPlaceholders(std::wstring_view text, const std::vector<std::wstring>& values);

}  // namespace waitscreen
