#include "printing.h"

#include <commdlg.h>

#include <cstring>
#include <memory>
#include <vector>

namespace glasscopy {
namespace {

// A bitmap in device-independent form: header (with room for a colour table) and pixels.
struct DeviceIndependentBitmap {
    std::vector<unsigned char> header;  // BITMAPINFO with its colour table
    std::vector<unsigned char> pixels;
    const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(header.data()); }
};

// Converts in the bitmap's own colour format, as the screen gave it.
bool ToDeviceIndependent(HBITMAP bitmap, DeviceIndependentBitmap& dib) {
    BITMAP description{};
    if (!bitmap || ::GetObjectW(bitmap, sizeof description, &description) != sizeof description) return false;
    int bits = description.bmBitsPixel * description.bmPlanes;
    const auto imageSize = DibImageSize(description.bmWidth, description.bmHeight, bits);
    if (!imageSize) return false;
    const std::size_t colours = bits <= 8 ? (std::size_t{1} << bits) : 0;
    // Three masks follow the header for 16- and 32-bit pictures when the driver asks for them.
    dib.header.assign(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * (colours ? colours : 3), 0);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.header.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = description.bmWidth;
    header->biHeight = description.bmHeight;  // bottom-up
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biCompression = BI_RGB;
    header->biSizeImage = *imageSize;
    try {
        dib.pixels.assign(*imageSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // GetDIBits wants a context; the bitmap is not selected into it.
    HDC screen = ::GetDC(nullptr);
    if (!screen) return false;
    const int lines = ::GetDIBits(screen, bitmap, 0, static_cast<UINT>(description.bmHeight), dib.pixels.data(),
                                  reinterpret_cast<BITMAPINFO*>(dib.header.data()), DIB_RGB_COLORS);
    ::ReleaseDC(nullptr, screen);
    return lines == description.bmHeight;
}

// Restores the arrow cursor however the job ends.
class HourglassCursor {
public:
    HourglassCursor() { ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT)); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
    ~HourglassCursor() { ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW)); }
};

void SetOrientation(HGLOBAL devMode, Orientation orientation) {
    owners::LockedGlobal<DEVMODEW> mode(devMode);
    if (!mode) return;
    mode->dmOrientation = orientation == Orientation::kLandscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    mode->dmFields |= DM_ORIENTATION;
}

}  // namespace

DialogOutcome ShowPrintDialog(PrinterChoice& choice) {
    PRINTDLGW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = nullptr;
    // First ask for the default printer's settings without showing anything, so the
    // dialog can open on them already turned to landscape.
    dialog.Flags = PD_RETURNDEFAULT;
    if (!::PrintDlgW(&dialog)) return DialogOutcome::kNoPrinter;
    choice.devMode.reset(dialog.hDevMode);
    choice.devNames.reset(dialog.hDevNames);
    if (!choice.devMode || !choice.devNames) return DialogOutcome::kNoPrinter;
    SetOrientation(choice.devMode.get(), Orientation::kLandscape);

    dialog.Flags = PD_NOPAGENUMS | PD_NOSELECTION | PD_HIDEPRINTTOFILE | PD_USEDEVMODECOPIESANDCOLLATE;
    dialog.hDevMode = choice.devMode.get();
    dialog.hDevNames = choice.devNames.get();
    const BOOL accepted = ::PrintDlgW(&dialog);
    // The dialog may hand back new blocks (and has then freed ours).
    if (dialog.hDevMode != choice.devMode.get()) {
        static_cast<void>(choice.devMode.release());
        choice.devMode.reset(dialog.hDevMode);
    }
    if (dialog.hDevNames != choice.devNames.get()) {
        static_cast<void>(choice.devNames.release());
        choice.devNames.reset(dialog.hDevNames);
    }
    if (accepted) return DialogOutcome::kAccepted;
    return ::CommDlgExtendedError() == 0 ? DialogOutcome::kCancelled : DialogOutcome::kNoPrinter;
}

Orientation ChosenOrientation(const PrinterChoice& choice) {
    owners::LockedGlobal<DEVMODEW> mode(choice.devMode.get());
    if (mode && (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_PORTRAIT) {
        return Orientation::kPortrait;
    }
    return mode ? Orientation::kLandscape : Orientation::kPortrait;
}

ExitCode PrintBitmap(HBITMAP bitmap, bool autoOrientation, PrinterChoice& choice) {
    DeviceIndependentBitmap dib;
    if (!ToDeviceIndependent(bitmap, dib)) return kNoPrintableBitmap;
    const LONG width = dib.info()->bmiHeader.biWidth;
    const LONG height = dib.info()->bmiHeader.biHeight;

    const Orientation orientation = ChooseOrientation(autoOrientation, ChosenOrientation(choice), width, height);
    SetOrientation(choice.devMode.get(), orientation);

    owners::UniqueDc printer;
    {
        owners::LockedGlobal<DEVNAMES> names(choice.devNames.get());
        owners::LockedGlobal<DEVMODEW> mode(choice.devMode.get());
        if (!names) return kNoPrinter;
        const auto* base = reinterpret_cast<const wchar_t*>(names.get());
        printer.reset(::CreateDCW(base + names->wDriverOffset, base + names->wDeviceOffset, nullptr, mode.get()));
    }
    if (!printer) return kNoPrinter;

    const int pageWidth = ::GetDeviceCaps(printer.get(), HORZRES);
    const int pageHeight = ::GetDeviceCaps(printer.get(), VERTRES);
    const auto placement = PlacePicture(pageWidth, pageHeight, width, height);
    if (!placement) return kPrintJobFailed;

    DOCINFOW document{};
    document.cbSize = sizeof document;
    document.lpszDocName = L"Glasscopy";
    bool printed = false;
    {
        HourglassCursor hourglass;
        if (::StartDocW(printer.get(), &document) > 0) {
            bool drawn = false;
            if (::StartPage(printer.get()) > 0) {
                // The DIB is bottom-up: its source rows are counted from the bottom edge.
                const int srcYFromBottom = height - placement->srcY - placement->srcHeight;
                const int lines = ::StretchDIBits(printer.get(), 0, 0, placement->destWidth, placement->destHeight,
                                                  placement->srcX, srcYFromBottom, placement->srcWidth,
                                                  placement->srcHeight, dib.pixels.data(), dib.info(), DIB_RGB_COLORS,
                                                  SRCCOPY);
                drawn = lines != 0 && lines != static_cast<int>(GDI_ERROR);
                drawn = ::EndPage(printer.get()) > 0 && drawn;
            }
            // A job that went wrong is withdrawn rather than sent half-made.
            if (drawn) {
                printed = ::EndDoc(printer.get()) > 0;
            } else {
                ::AbortDoc(printer.get());
            }
        }
    }
    return printed ? kPrintedOrCancelled : kPrintJobFailed;
}

}  // namespace glasscopy
