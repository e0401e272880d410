#include "only_new_one.h"

#include <vector>

#include "handover.h"

namespace navigate {

namespace {

std::wstring WindowCaption(HWND hwnd) {
    std::vector<wchar_t> buffer(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1);
    const int n = GetWindowTextW(hwnd, buffer.data(), static_cast<int>(buffer.size()));
    return std::wstring(buffer.data(), static_cast<std::size_t>(n > 0 ? n : 0));
}

Bounds BoundsOf(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

EarlierWindowView Look(HWND window) {
    EarlierWindowView view;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(window, &placement)) {
        view.placementRead = true;
        view.state = IsIconic(window) ? ShowState::Minimised
                     : IsZoomed(window) ? ShowState::Maximised
                                        : ShowState::Normal;
        view.restoresToMaximised = (placement.flags & WPF_RESTORETOMAXIMIZED) != 0;
        // The normal rectangle is in workspace coordinates: relative to the work area
        // of the window's monitor, which a taskbar at the top or left moves.
        RECT normal = placement.rcNormalPosition;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
            OffsetRect(&normal, monitor.rcWork.left - monitor.rcMonitor.left,
                       monitor.rcWork.top - monitor.rcMonitor.top);
        view.normal = BoundsOf(normal);
    }
    RECT r;
    if (GetWindowRect(window, &r)) {
        view.rectRead = true;
        view.rect = BoundsOf(r);
    }
    return view;
}

// A window minimised from maximised shows its normal rectangle after two restores; one
// that still gives none after that counts as not found.
constexpr int kLooks = 3;

// Asks the earlier window to restore itself (it is closed next anyway), as its system menu
// would, and waits for that to be done, but not on a program that does not answer.
void Restore(HWND window) {
    SendMessageTimeoutW(window, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG, 2000, nullptr);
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
        Handover handover;
        bool maximised = false;
        for (int look = 0; look < kLooks; ++look) {
            handover = DecideHandover(Look(previous));
            maximised = maximised || handover.maximised;
            if (handover.step != Handover::Step::RestoreAndLookAgain) break;
            Restore(previous);
        }
        if (handover.step == Handover::Step::Take) {
            const Bounds& b = handover.bounds;
            SetWindowPos(owner_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
            foundPrevious_ = true;
            previousMaximised_ = maximised;
        }
        PostMessageW(previous, WM_CLOSE, 0, 0);
    }
    SetWindowTextW(owner_, caption.c_str());
}

}  // namespace navigate
