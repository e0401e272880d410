#pragma once

namespace glasscopy {

// The program's only report to its caller. 0 to 6 are the codes callers have always
// relied on; 7 to 9 were added for failures that used to go unreported.
enum ExitCode : int {
    kPrintedOrCancelled = 0,
    kCoordinateNotANumber = 2,
    kUnknownKeyword = 3,
    kWrongArgumentCount = 4,
    kNoScreenContext = 5,
    kNoPrintableBitmap = 6,
    kEmptyRectangle = 7,
    kNoPrinter = 8,
    kPrintJobFailed = 9,
};

}  // namespace glasscopy
