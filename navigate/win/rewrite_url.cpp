/*
 * Applies the search and replacement pairs of a file, located from the running program's path, to
 * a URL. RewriteURL reads the file as bytes, has them parsed into pairs and only then converts
 * each half to wide text for the replacing.
 */
#include "rewrite_url.h"

#include <windows.h>

#include <vector>

#include "owners/win.h"
#include "text_rewrite.h"

namespace navigate {

namespace {

// GetModuleFileNameW cuts a path that does not fit and returns the full buffer size, so the buffer
// doubles, 260 to 520 to 1040, until the length is smaller. A failure gives an empty path.
std::wstring ProgramPath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

// The file is text in the system's single-byte code page, like the URLs it was written for.
std::wstring FromCodePage(const std::string& bytes) {
    // MultiByteToWideChar treats a length of 0 as an error.
    if (bytes.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
    return wide;
}

// Nothing means that opening or reading failed; an empty file gives an empty string. Only reading
// is shared, so the open fails while another program has the file open for writing.
std::optional<std::string> ReadWholeFile(const std::wstring& path) {
    owners::UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    std::string contents;
    char chunk[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        contents.append(chunk, got);
    }
    return contents;
}

}  // namespace

std::optional<std::wstring> RewriteURL(const std::wstring& url) {
    const std::wstring path = RewriteFilePath(ProgramPath());
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // Any failure to get the attributes counts as no file.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return url;
    const auto contents = ReadWholeFile(path);
    if (!contents) return std::nullopt;
    std::vector<std::pair<std::wstring, std::wstring>> pairs;
    for (const auto& pair : ParseRewritePairs(*contents))
        pairs.emplace_back(FromCodePage(pair.search), FromCodePage(pair.replacement));
    return ApplyRewritePairs<wchar_t>(url, pairs);
}

}  // namespace navigate
