// Glasscopy: prints a snapshot of the screen, the foreground window or a rectangle on
// one page and reports the outcome by exit code. It has no window of its own.
#include <windows.h>

#include <string>
#include <vector>

#include "arguments.h"
#include "command_line/split.h"
#include "capture.h"
#include "printing.h"
#include "resource.h"

namespace glasscopy {
namespace {

std::wstring LoadText(UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself. That text
    // need not end in a null, so the returned length decides where the copy stops.
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
    return length > 0 ? std::wstring(text, static_cast<std::size_t>(length)) : std::wstring();
}

// ExitProcess does not run the destructors of the callers' locals, so Run calls this before it
// takes a device context or bitmap.
[[noreturn]] void ShowSyntaxAndExit(ExitCode code) {
    ::MessageBoxW(nullptr, LoadText(IDS_SYNTAX_TEXT).c_str(), LoadText(IDS_SYNTAX_TITLE).c_str(), MB_OK | MB_ICONERROR);
    ::ExitProcess(static_cast<UINT>(code));
}

std::string ToUtf8(const wchar_t* text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating null: 1 means empty text and 0 a failed conversion, and
    // both give an empty string.
    if (size <= 1) return std::string();
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    // Drops the null that the conversion wrote, so "screen" comes back with size 6 and can match
    // the keyword by length.
    out.resize(static_cast<std::size_t>(size - 1));
    return out;
}

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> arguments;
    for (const std::wstring& argument : command_line::Arguments(::GetCommandLineW()))
        arguments.push_back(ToUtf8(argument.c_str()));
    return arguments;
}

// Each stage runs only if the one before it succeeded, and its code becomes the exit code.
// Cancelling the dialog counts as success and returns 0.
int Run() {
    const ParsedArguments parsed = ParseArguments(CommandLineArguments());
    if (parsed.syntaxError) ShowSyntaxAndExit(*parsed.syntaxError);

    CaptureTarget target;
    ExitCode failure = kPrintedOrCancelled;
    bool selected = true;
    switch (parsed.kind) {
        case TargetKind::kScreen: selected = SelectScreen(target, failure); break;
        case TargetKind::kForegroundWindow: selected = SelectForegroundWindow(target, failure); break;
        // The window stays null, so the corners are taken as screen coordinates.
        case TargetKind::kRectangle: target.rectangle = parsed.rectangle; break;
    }
    if (!selected) return failure;

    // The snapshot comes before any dialog, so the dialog is never in the picture.
    CaptureResult capture = CaptureRegion(target);
    if (!capture.bitmap) return capture.failure;

    PrinterChoice choice;
    switch (ShowPrintDialog(choice)) {
        case DialogOutcome::kCancelled: return kPrintedOrCancelled;
        case DialogOutcome::kNoPrinter: return kNoPrinter;
        case DialogOutcome::kAccepted: break;
    }
    // The dialog opens on landscape, and leaving it there lets the page follow the picture: one of
    // 800 by 1200 still prints portrait. Switching to portrait turns this off and keeps portrait
    // for any shape.
    const bool autoOrientation = ChosenOrientation(choice) == Orientation::kLandscape;
    return PrintBitmap(capture.bitmap.get(), autoOrientation, choice);
}

}  // namespace
}  // namespace glasscopy

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return glasscopy::Run();
}
