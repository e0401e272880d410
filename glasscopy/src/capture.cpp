/*
 * Chooses what to copy and copies it into a bitmap. One of the Select functions fills a
 * CaptureTarget, or the caller sets its rectangle directly; CaptureRegion then reads the pixels
 * through a device context for the target's window. Failures come back as exit codes, and no
 * message is shown here.
 */
#include "capture.h"

namespace glasscopy {

bool SelectScreen(CaptureTarget& target, ExitCode& failure) {
    target.window = nullptr;
    owners::WindowDc screen = owners::WindowDc::wholeWindow(nullptr);
    if (!screen) {
        failure = kNoScreenContext;
        return false;
    }
    // Corners are inclusive, hence the minus one: a screen 1920 pixels wide gives x2 = 1919, which
    // InclusiveExtent turns back into 1920.
    target.rectangle = {0, 0, ::GetDeviceCaps(screen.get(), HORZRES) - 1, ::GetDeviceCaps(screen.get(), VERTRES) - 1};
    return true;
}

bool SelectForegroundWindow(CaptureTarget& target, ExitCode& failure) {
    HWND window = ::GetForegroundWindow();
    RECT bounds{};
    // A window in front without area has nothing to print: it counts as no window.
    if (!window || !::GetWindowRect(window, &bounds) || bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return SelectScreen(target, failure);
    target.window = window;
    // The window's own context starts at its top left corner, so only the size matters: edges at
    // 100 and 900 give 0..799.
    target.rectangle = {0, 0, static_cast<std::int32_t>(bounds.right - bounds.left - 1),
                        static_cast<std::int32_t>(bounds.bottom - bounds.top - 1)};
    return true;
}

CaptureResult CaptureRegion(const CaptureTarget& target) {
    CaptureResult result;
    const Rectangle& r = target.rectangle;
    const std::int64_t width = InclusiveExtent(r.x1, r.x2);
    const std::int64_t height = InclusiveExtent(r.y1, r.y2);
    // A window that has gone away since it was chosen leaves no context either.
    owners::WindowDc source = owners::WindowDc::wholeWindow(target.window);
    if (!source) {
        result.failure = kNoScreenContext;
        return result;
    }
    // Typed corners can span up to 4294967296 pixels, so this must come before the casts to int
    // below.
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) {
        result.failure = kNoPrintableBitmap;
        return result;
    }
    owners::UniqueDc memory(::CreateCompatibleDC(source.get()));
    // Made compatible with the source, not with the memory context: a new memory context holds a
    // monochrome bitmap and would yield a black and white copy.
    owners::UniqueBitmap bitmap(memory ? ::CreateCompatibleBitmap(source.get(), static_cast<int>(width), static_cast<int>(height))
                                       : nullptr);
    if (!bitmap) {
        result.failure = kNoPrintableBitmap;
        return result;
    }
    {
        owners::Selection selected(memory.get(), bitmap.get());
        if (!selected.ok() || !::BitBlt(memory.get(), 0, 0, static_cast<int>(width), static_cast<int>(height),
                                        source.get(), r.x1, r.y1, SRCCOPY)) {
            result.failure = kNoPrintableBitmap;
            return result;
        }
    }  // the bitmap is deselected before the contexts go
    // Ownership passes to the caller only after deselection; GetDIBits needs a bitmap that is not
    // selected into a context.
    result.bitmap = std::move(bitmap);
    return result;
}

}  // namespace glasscopy
