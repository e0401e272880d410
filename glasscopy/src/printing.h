#pragma once
#include <windows.h>

#include "exit_codes.h"
#include "owners/win.h"
#include "page_layout.h"

namespace glasscopy {

// The printer chosen in the print dialog: its DEVMODE and DEVNAMES blocks.
struct PrinterChoice {
    owners::UniqueGlobal devMode;
    owners::UniqueGlobal devNames;
};

enum class DialogOutcome { kAccepted, kCancelled, kNoPrinter };

// Opens the print dialog with the default printer turned to landscape.
DialogOutcome ShowPrintDialog(PrinterChoice& choice);

// The orientation left in the DEVMODE after the dialog.
Orientation ChosenOrientation(const PrinterChoice& choice);

// Prints the bitmap on one page. autoOrientation lets the page follow the picture's shape.
// Returns kPrintedOrCancelled, kNoPrintableBitmap (no device-independent form),
// kNoPrinter (the chosen printer cannot be opened) or kPrintJobFailed.
ExitCode PrintBitmap(HBITMAP bitmap, bool autoOrientation, PrinterChoice& choice);

}  // namespace glasscopy
