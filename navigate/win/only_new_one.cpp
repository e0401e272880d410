#include "only_new_one.h"

#include <vector>

namespace navigate {

namespace {

std::wstring WindowCaption(HWND hwnd) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1);
    const int n = GetWindowTextW(hwnd, buffer.data(), static_cast<int>(buffer.size()));
    return std::wstring(buffer.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

}  // namespace

void OnlyNewOne::Loaded() {
    if (!auto_) return;
    if (!searchTitle_.empty()) {
        ClosePrevious();
        return;
    }
    searchTitle_ = WindowCaption(owner_);
    ClosePrevious();
    searchTitle_.clear();
}

void OnlyNewOne::ClosePrevious() {
    if (searchTitle_.empty()) return;
    // Our own window must not find itself while it carries the caption.
    const std::wstring caption = WindowCaption(owner_);
    SetWindowTextW(owner_, L"");
    if (HWND previous = FindWindowW(nullptr, searchTitle_.c_str())) {
        RECT r;
        if (GetWindowRect(previous, &r))
            SetWindowPos(owner_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        PostMessageW(previous, WM_CLOSE, 0, 0);
        foundPrevious_ = true;
    }
    SetWindowTextW(owner_, caption.c_str());
}

}  // namespace navigate
