// Reading our own command line and building the command we start.
// Portable: no Windows headers, so the rules are tested natively.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace waitscreen {

// Splits a command line the way the programs of this platform always read theirs:
// characters up to and including the blank separate arguments, a double quote
// switches grouping on or off and is dropped, a backslash is an ordinary character
// (so "C:\Some Dir\" reads as C:\Some Dir\). Element 0 is the program itself,
// so element i is argument i.
std::vector<std::wstring> SplitCommandLine(std::wstring_view line);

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
