// Navigate: shows one web page in a window; a later start with the same title takes
// the window's place.
#include <windows.h>
#include <commctrl.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "command_line/split.h"
#include "navigator_window.h"
#include "resource.h"

namespace {

// With a buffer length of 0, LoadStringW stores a pointer to the resource text itself instead of
// copying it. That text need not end in a null, so the string is built from the returned length.
std::wstring ResourceString(HINSTANCE instance, UINT id) {
    const wchar_t* text = nullptr;
    const int n = LoadStringW(instance, id, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 ? std::wstring(text, static_cast<std::size_t>(n)) : std::wstring();
}

// Pairs OleInitialize with OleUninitialize. S_FALSE, for a thread already initialised, counts as
// success and needs its own OleUninitialize too.
class OleSession {
public:
    OleSession() : hr_(OleInitialize(nullptr)) {}
    OleSession(const OleSession&) = delete;
    OleSession& operator=(const OleSession&) = delete;
    ~OleSession() { if (SUCCEEDED(hr_)) OleUninitialize(); }
    HRESULT result() const { return hr_; }
private:
    HRESULT hr_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // Declared before the navigator so that it is destroyed after it: the browser control must be
    // released while OLE is still up.
    OleSession ole;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    const std::wstring program = ResourceString(instance, IDS_PROGRAM);

    navigate::Navigator navigator(instance);
    if (FAILED(ole.result()) || FAILED(navigator.Create())) {
        MessageBoxW(nullptr, ResourceString(instance, IDS_NO_BROWSER).c_str(), program.c_str(),
                    MB_OK | MB_ICONERROR);
        return 1;
    }
    const auto outcome = navigator.FormCreate(command_line::Arguments(GetCommandLineW()));
    if (outcome == navigate::StartOutcome::Usage) {
        // Before the window goes: its end would post the quit message that ends the box.
        MessageBoxW(nullptr, ResourceString(instance, IDS_USAGE).c_str(), program.c_str(), MB_OK);
        navigator.Destroy();
        return 0;
    }
    navigator.Show(showCommand);
    // Destroy posts the quit message, so the loop below receives it and ends.
    if (outcome == navigate::StartOutcome::EndAtStart) navigator.Destroy();

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // The browser looks first; a key it has used must not be dispatched a second time.
        if (navigator.TranslateAccelerator(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    navigator.Destroy();
    return 0;
}
