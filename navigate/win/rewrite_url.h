// RewriteURL: the URL after the pairs of the ".rep" file beside the program.
#pragma once

#include <optional>
#include <string>

namespace navigate {

// Nothing when the file exists but cannot be read; the URL unchanged when there is no file.
std::optional<std::wstring> RewriteURL(const std::wstring& url);

}  // namespace navigate
