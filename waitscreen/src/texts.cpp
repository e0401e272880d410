/*
 * Fetches the program's texts from its string resources and turns error codes into readable
 * messages, falling back to the bare number.
 */
#include "texts.h"

#include <cwchar>

#include "command_line.h"
#include "resource.h"

namespace waitscreen {

std::wstring LoadText(UINT id) {
    const wchar_t* text = nullptr;
    // A buffer size of 0 makes LoadStringW return a pointer to the resource itself. That text need
    // not be null-terminated, so the length must be used.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

std::wstring LoadText(UINT id, const std::vector<std::wstring>& values) {
    return FillPlaceholders(LoadText(id), values);
}

std::wstring SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text;
    if (length > 0 && buffer) text.assign(buffer, length);
    // FormatMessageW allocated this buffer, and LocalFree is its counterpart.
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    // Tested after trimming, so a message of blanks also falls back; code 5 would read 0x00000005.
    if (text.empty()) {
        wchar_t hex[16];
        std::swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
        text = LoadText(IDS_ERROR_CODE, {hex});
    }
    return text;
}

}  // namespace waitscreen
