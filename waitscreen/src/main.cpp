// Waitscreen: shows a splash picture on top of everything, optionally starts a
// command, and ends once a top-level window with the awaited caption exists, after
// giving that window a new GUID caption so that no later search finds it again.
#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "command_line/split.h"
#include "owners/com.h"
#include "owners/win.h"
#include "picture.h"
#include "resource.h"
#include "start_command.h"
#include "texts.h"

namespace waitscreen {
namespace {

constexpr wchar_t kApplicationClass[] = L"WaitscreenApplication";
constexpr wchar_t kSplashClass[] = L"WaitscreenSplash";
constexpr UINT_PTR kWaitTimer = 1;
constexpr UINT kWaitInterval = 500;

struct Splash {
    std::vector<std::wstring> arguments;  // [0] is the program
    Picture picture;
    bool hasPicture = false;
    HWND application = nullptr;
};

Splash* g_splash = nullptr;

std::wstring ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return {};
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            return path.substr(0, path.find_last_of(L"\\/") + 1);
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The awaited window has appeared: it gets a new, unique caption, so that it is
// not found again by anyone waiting for its old one.
void RenameFoundWindow(HWND found) {
    GUID guid{};
    if (FAILED(::CoCreateGuid(&guid))) return;
    LPOLESTR text = nullptr;
    if (FAILED(::StringFromCLSID(guid, &text))) return;
    owners::UniqueCoTaskMem<OLECHAR> owned(text);
    ::SetWindowTextW(found, owned.get());
}

void WaitTick(HWND splash) {
    const std::wstring& title = g_splash->arguments[2];
    // An empty caption would match whichever uncaptioned window comes first; such a
    // window is none of ours to rename. There is nothing to wait for, so the splash ends.
    if (!title.empty()) {
        HWND found = ::FindWindowW(nullptr, title.c_str());
        if (!found) return;
        RenameFoundWindow(found);
    }
    ::KillTimer(splash, kWaitTimer);
    ::DestroyWindow(splash);
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    RECT client;
    ::GetClientRect(window, &client);
    if (g_splash && g_splash->hasPicture) {
        owners::UniqueDc memory(::CreateCompatibleDC(dc));
        owners::Selection selected(memory.get(), g_splash->picture.bitmap.get());
        ::BitBlt(dc, 0, 0, g_splash->picture.size.width, g_splash->picture.size.height, memory.get(), 0, 0, SRCCOPY);
    } else {
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    }
    ::EndPaint(window, &paint);
}

LRESULT CALLBACK SplashProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == kWaitTimer) WaitTick(window);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {  // closing the taskbar entry ends the program
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterClasses(HINSTANCE instance) {
    WNDCLASSEXW application{};
    application.cbSize = sizeof(application);
    application.lpfnWndProc = ApplicationProc;
    application.hInstance = instance;
    application.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    application.lpszClassName = kApplicationClass;

    WNDCLASSEXW splash{};
    splash.cbSize = sizeof(splash);
    splash.lpfnWndProc = SplashProc;
    splash.hInstance = instance;
    splash.hCursor = ::LoadCursorW(nullptr, IDC_WAIT);  // the hourglass over the picture
    splash.lpszClassName = kSplashClass;
    return ::RegisterClassExW(&application) && ::RegisterClassExW(&splash);
}

int Run(HINSTANCE instance) {
    Splash splash;
    splash.arguments = command_line::Split(::GetCommandLineW());
    if (splash.arguments.size() < 3) {
        ::MessageBoxW(nullptr, LoadText(IDS_USAGE).c_str(), LoadText(IDS_PROGRAM_NAME).c_str(), MB_OK);
        return 0;
    }
    g_splash = &splash;
    owners::ComApartment com;
    if (!RegisterClasses(instance)) return 1;

    // The application window carries the taskbar entry and its text; it has no area of its own.
    const int desktopLeft = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int desktopTop = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int desktopWidth = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int desktopHeight = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    splash.application = ::CreateWindowExW(0, kApplicationClass, LoadText(IDS_APPLICATION_TITLE).c_str(),
                                           WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
                                           desktopLeft + desktopWidth / 2, desktopTop + desktopHeight / 2, 0, 0,
                                           nullptr, nullptr, instance, nullptr);
    if (!splash.application) return 1;
    ::ShowWindow(splash.application, SW_SHOWNOACTIVATE);

    const COLORREF background = ::GetSysColor(COLOR_BTNFACE);
    PictureResult loaded = LoadPicture(ProgramFolder() + splash.arguments[1], background,
                                      PixelSize{desktopWidth, desktopHeight});
    PixelSize size;
    if (loaded.ok()) {
        splash.picture = std::move(loaded.picture);
        splash.hasPicture = true;
        size = splash.picture.size;
    } else {
        ::MessageBoxW(splash.application, loaded.error.c_str(), LoadText(IDS_APPLICATION_TITLE).c_str(),
                      MB_OK | MB_ICONERROR);
        owners::ScreenDc screen;
        size = DesignSize(::GetDeviceCaps(screen.get(), LOGPIXELSY));
    }

    HWND window = ::CreateWindowExW(WS_EX_TOPMOST, kSplashClass, LoadText(IDS_SPLASH_CAPTION).c_str(), WS_POPUP,
                                    desktopLeft + (desktopWidth - size.width) / 2,
                                    desktopTop + (desktopHeight - size.height) / 2, size.width, size.height,
                                    splash.application, nullptr, instance, nullptr);
    if (!window) return 1;
    if (splash.hasPicture) ::SetTimer(window, kWaitTimer, kWaitInterval, nullptr);
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);

    // The command starts once the splash is on the screen; whether it starts is not reported.
    const std::wstring command = JoinArgs(splash.arguments, 3);
    if (!command.empty()) StartCommand(command, SW_SHOWNORMAL);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (::IsWindow(window)) ::DestroyWindow(window);
    ::DestroyWindow(splash.application);
    g_splash = nullptr;
    return 0;
}

}  // namespace
}  // namespace waitscreen

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) { return waitscreen::Run(instance); }
