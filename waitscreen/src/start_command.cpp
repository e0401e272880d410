/*
 * Starts a command line through WinExec when the ANSI code page can carry it, and through
 * CreateProcessW otherwise. StartCommand decides this with a trial conversion that only measures
 * the text and notes any loss.
 */
#include "start_command.h"

#include <windows.h>

#include <vector>

#include "owners/win.h"

namespace waitscreen {

namespace {

// The same start as WinExec, for command lines the ANSI code page cannot carry.
bool StartWide(const std::wstring& commandLine, int showMode) {
    // CreateProcessW may write into the command line, so it gets a modifiable copy with its own
    // terminator.
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showMode);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    // Both handles are the caller's to close; the started program runs on without them.
    owners::UniqueHandle processHandle(process.hProcess);
    owners::UniqueHandle threadHandle(process.hThread);
    ::WaitForInputIdle(processHandle.get(), 30000);
    return true;
}

}  // namespace

bool StartCommand(const std::wstring& commandLine, int showMode) {
    BOOL lossy = FALSE;
    const int length = ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, commandLine.c_str(), -1, nullptr, 0,
                                             nullptr, &lossy);
    if (length <= 0) return StartWide(commandLine, showMode);  // e.g. a code page that takes no such check
    if (lossy) return StartWide(commandLine, showMode);
    // The length includes the terminator, because the conversion was given -1 as the text length.
    std::vector<char> ansi(static_cast<std::size_t>(length));
    ::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, commandLine.c_str(), -1, ansi.data(), length, nullptr,
                          nullptr);
    // WinExec reports success by a value above 31.
    return ::WinExec(ansi.data(), static_cast<UINT>(showMode)) > 31;
}

}  // namespace waitscreen
