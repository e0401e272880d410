#pragma once
#include <windows.h>

#include "arguments.h"
#include "exit_codes.h"
#include "owners/win.h"

namespace glasscopy {

// What to copy: a window (none for the whole screen) and inclusive corners in the
// coordinates of that window's device context (frame and title bar included).
struct CaptureTarget {
    HWND window = nullptr;
    Rectangle rectangle;
};

struct CaptureResult {
    owners::UniqueBitmap bitmap;
    ExitCode failure = kPrintedOrCancelled;  // meaningful when bitmap is empty
};

// The whole screen. Fails with kNoScreenContext when the screen's context cannot be had.
bool SelectScreen(CaptureTarget& target, ExitCode& failure);
// The foreground window with its frame; the whole screen when no window is in front
// or the one in front has no area.
bool SelectForegroundWindow(CaptureTarget& target, ExitCode& failure);

// Copies the target's pixels into a bitmap compatible with the screen.
CaptureResult CaptureRegion(const CaptureTarget& target);

}  // namespace glasscopy
