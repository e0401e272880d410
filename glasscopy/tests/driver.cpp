// Test driver for Glasscopy, run in the same Wine prefix: it plays the user. It draws a known
// pattern in a topmost window, starts Glasscopy, answers the syntax box or the print dialog
// and checks the exit code.
//
//   glasscopy_driver syntax <exe> <expected-code> [arguments...]
//   glasscopy_driver print  <exe> <expected-code> <pattern> <answer> [arguments...]
//   glasscopy_driver manifest <exe> 0      (the program declares itself aware of display scaling)
//       pattern: none, or a comma-separated list of WxH+X+Y (a popup) | frame:WxH+X+Y (a captioned
//                window, made foreground) | front:WxH+X+Y (a popup made foreground; may be 0x0)
//       answer:  ok | cancel | portrait (turn the page in the printer's properties, then OK) | none
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kSyntaxTitle[] = L"Syntax error!";
constexpr wchar_t kSyntaxText[] = L"Syntax: Glasscopy [screen | window | x1 y1 x2 y2] - (default=screen)";

int Fail(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::fputws(L"FAIL: ", stdout);
    std::vfwprintf(stdout, format, args);
    std::fputws(L"\n", stdout);
    std::fflush(stdout);
    va_end(args);
    return 1;
}

void Pump(DWORD milliseconds) {
    const DWORD end = GetTickCount() + milliseconds;
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        const LONG left = static_cast<LONG>(end - GetTickCount());
        if (left <= 0) return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    }
}

// The pattern: red left half, blue right half, a green block at the top-left fifth and a
// yellow block at the bottom-right fifth, so position, mirroring and turning all show.
LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        const int w = client.right, h = client.bottom;
        auto fill = [&](int l, int t, int r, int b, COLORREF colour) {
            HBRUSH brush = CreateSolidBrush(colour);
            RECT rect{l, t, r, b};
            FillRect(dc, &rect, brush);
            DeleteObject(brush);
        };
        fill(0, 0, w / 2, h, RGB(255, 0, 0));
        fill(w / 2, 0, w, h, RGB(0, 0, 255));
        fill(0, 0, w / 5, h / 5, RGB(0, 255, 0));
        fill(w - w / 5, h - h / 5, w, h, RGB(255, 255, 0));
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND ShowPattern(const std::wstring& pattern) {
    if (pattern == L"none") return nullptr;
    const bool framed = pattern.rfind(L"frame:", 0) == 0;
    const bool front = pattern.rfind(L"front:", 0) == 0;
    int w = 0, h = 0, x = 0, y = 0;
    if (swscanf(pattern.c_str() + (framed || front ? 6 : 0), L"%dx%d+%d+%d", &w, &h, &x, &y) != 4) return nullptr;
    WNDCLASSW cls{};
    cls.lpfnWndProc = PatternProc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"GlasscopyPattern";
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    RegisterClassW(&cls);
    const DWORD style = framed ? (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU) : WS_POPUP;
    HWND window = CreateWindowExW(WS_EX_TOPMOST | (framed || front ? 0 : WS_EX_TOOLWINDOW), cls.lpszClassName, L"Pattern",
                                  style, x, y, w, h, nullptr, nullptr, cls.hInstance, nullptr);
    if (!window) return nullptr;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    if (framed || front) SetForegroundWindow(window);
    GdiFlush();
    Pump(700);  // let the X server show it before anything reads the screen
    if (front && GetForegroundWindow() != window) {
        Fail(L"the pattern %ls did not come to the front", pattern.c_str());
        DestroyWindow(window);
        return nullptr;
    }
    return window;
}

struct Found {
    DWORD pid;
    const wchar_t* title;
    HWND window;
};

BOOL CALLBACK FindDialog(HWND window, LPARAM param) {
    auto* found = reinterpret_cast<Found*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != found->pid || !IsWindowVisible(window)) return TRUE;
    wchar_t cls[64] = {}, title[256] = {};
    GetClassNameW(window, cls, 64);
    GetWindowTextW(window, title, 256);
    if (wcscmp(cls, L"#32770") == 0 && wcscmp(title, found->title) == 0) {
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

// Waits for a dialog of the given process and title; nullptr when the process ends first.
HWND WaitForDialog(DWORD pid, HANDLE process, const wchar_t* title, DWORD timeout) {
    const DWORD end = GetTickCount() + timeout;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        Found found{pid, title, nullptr};
        EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&found));
        if (found.window) return found.window;
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return nullptr;
        Pump(50);
    }
    return nullptr;
}

struct ChildSearch {
    const wchar_t* text;  // compared without '&'
    const wchar_t* cls;
    HWND found;
    std::wstring dump;
};

std::wstring WithoutAmpersands(const wchar_t* text) {
    std::wstring out;
    for (; *text; ++text)
        if (*text != L'&') out += *text;
    return out;
}

BOOL CALLBACK FindChild(HWND child, LPARAM param) {
    auto* search = reinterpret_cast<ChildSearch*>(param);
    wchar_t cls[64] = {}, text[512] = {};
    GetClassNameW(child, cls, 64);
    GetWindowTextW(child, text, 512);
    search->dump += L"  [" + std::to_wstring(GetDlgCtrlID(child)) + L"] " + cls + L" \"" + text + L"\"\n";
    if (!search->found && (!search->cls || _wcsicmp(cls, search->cls) == 0) &&
        (!search->text || WithoutAmpersands(text) == search->text)) {
        search->found = child;
    }
    return TRUE;
}

HWND FindChildByText(HWND parent, const wchar_t* cls, const wchar_t* text, std::wstring* dump = nullptr) {
    ChildSearch search{text, cls, nullptr, {}};
    EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&search));
    if (dump) *dump = search.dump;
    return search.found;
}

// Counts strongly red pixels of a window as it appears on the screen.
int RedPixels(HWND window) {
    Pump(300);
    RECT r;
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return 0;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int red = 0;
    if (memory && section) {
        HGDIOBJ old = SelectObject(memory, section);
        BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        const auto* pixel = static_cast<const unsigned char*>(bits);  // blue, green, red, unused
        for (int i = 0; i < w * h; ++i, pixel += 4) {
            if (pixel[2] > 160 && pixel[1] < 90 && pixel[0] < 90) ++red;
        }
        SelectObject(memory, old);
    }
    if (section) DeleteObject(section);
    if (memory) DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return red;
}

void Click(HWND button) {
    PostMessageW(button, BM_CLICK, 0, 0);
}

struct Child {
    PROCESS_INFORMATION info{};
    bool ok = false;
};

Child Start(const std::wstring& exe, const std::vector<std::wstring>& arguments) {
    std::wstring line = L"\"" + exe + L"\"";
    for (const auto& a : arguments) line += L" " + a;  // the tests pass no blanks inside arguments
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    Child child;
    child.ok = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &child.info) != 0;
    return child;
}

int WaitExit(Child& child, int expected, DWORD timeout) {
    if (WaitForSingleObject(child.info.hProcess, timeout) != WAIT_OBJECT_0) {
        TerminateProcess(child.info.hProcess, 99);
        return Fail(L"Glasscopy did not end");
    }
    DWORD code = 0;
    GetExitCodeProcess(child.info.hProcess, &code);
    CloseHandle(child.info.hProcess);
    CloseHandle(child.info.hThread);
    std::wprintf(L"exit code %lu\n", code);
    std::fflush(stdout);
    if (static_cast<int>(code) != expected) return Fail(L"exit code %lu, expected %d", code, expected);
    return 0;
}

int RunSyntax(const std::wstring& exe, int expected, const std::vector<std::wstring>& arguments) {
    Child child = Start(exe, arguments);
    if (!child.ok) return Fail(L"cannot start %ls", exe.c_str());
    HWND box = WaitForDialog(child.info.dwProcessId, child.info.hProcess, kSyntaxTitle, 10000);
    if (!box) {
        WaitExit(child, expected, 5000);
        return Fail(L"no syntax box");
    }
    int failures = 0;
    if (GetWindow(box, GW_OWNER)) failures += Fail(L"the syntax box has an owner window");
    std::wstring dump;
    if (!FindChildByText(box, L"Static", kSyntaxText, &dump)) failures += Fail(L"syntax text missing:\n%ls", dump.c_str());
    // The icon control shows the error icon: the only standard message-box icon that is red.
    bool errorIcon = false;
    for (HWND item = GetWindow(box, GW_CHILD); item && !errorIcon; item = GetWindow(item, GW_HWNDNEXT)) {
        if ((GetWindowLongW(item, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) errorIcon = RedPixels(item) > 50;
    }
    if (!errorIcon) failures += Fail(L"no error icon on the syntax box");
    HWND ok = FindChildByText(box, L"Button", L"OK");
    if (!ok || GetDlgCtrlID(ok) != IDOK) failures += Fail(L"no OK button:\n%ls", dump.c_str());
    // Only an OK button: the box cannot be answered any other way.
    if (FindChildByText(box, L"Button", L"Cancel")) failures += Fail(L"the syntax box has a Cancel button");
    if (ok) Click(ok);
    else PostMessageW(box, WM_COMMAND, IDOK, 0);
    failures += WaitExit(child, expected, 10000);
    return failures ? 1 : 0;
}

// Turns the page to portrait through the printer's own properties dialog, as a user would.
int ChoosePortrait(HWND printDialog, DWORD pid, HANDLE process) {
    std::wstring dump;
    HWND properties = FindChildByText(printDialog, L"Button", L"Properties...", &dump);
    if (!properties) properties = FindChildByText(printDialog, L"Button", L"Properties");
    if (!properties) return Fail(L"no Properties button:\n%ls", dump.c_str());
    Click(properties);
    // The driver's property sheet: find a top-level window of the process that has a Portrait radio.
    const DWORD end = GetTickCount() + 10000;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        Pump(100);
        HWND sheet = nullptr, portrait = nullptr;
        for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(top, &owner);
            if (owner != pid || top == printDialog || !IsWindowVisible(top)) continue;
            portrait = FindChildByText(top, L"Button", L"Portrait");
            if (portrait) {
                sheet = top;
                break;
            }
        }
        if (portrait) {
            SendMessageW(portrait, BM_CLICK, 0, 0);
            Pump(200);
            HWND ok = FindChildByText(sheet, L"Button", L"OK");
            if (!ok) return Fail(L"no OK on the properties sheet");
            SendMessageW(ok, BM_CLICK, 0, 0);
            Pump(300);
            return 0;
        }
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) break;
    }
    return Fail(L"no printer properties dialog with a Portrait choice");
}

int RunPrint(const std::wstring& exe, int expected, const std::wstring& pattern, const std::wstring& answer,
             const std::vector<std::wstring>& arguments) {
    std::vector<HWND> shown;
    for (std::size_t start = 0; start <= pattern.size();) {
        const std::size_t comma = std::min(pattern.find(L',', start), pattern.size());
        const std::wstring one = pattern.substr(start, comma - start);
        start = comma + 1;
        if (one == L"none") continue;
        shown.push_back(ShowPattern(one));
        if (!shown.back()) return Fail(L"cannot show the pattern %ls", one.c_str());
    }
    Child child = Start(exe, arguments);
    if (!child.ok) return Fail(L"cannot start %ls", exe.c_str());
    int failures = 0;
    if (answer != L"none") {
        HWND dialog = WaitForDialog(child.info.dwProcessId, child.info.hProcess, L"Print", 20000);
        if (!dialog) {
            failures += Fail(L"no print dialog");
        } else {
            // The picture is already taken: the pattern may go before the dialog is answered.
            for (HWND window : shown) DestroyWindow(window);
            shown.clear();
            if (answer == L"portrait") failures += ChoosePortrait(dialog, child.info.dwProcessId, child.info.hProcess);
            Pump(200);
            HWND button = GetDlgItem(dialog, answer == L"cancel" ? IDCANCEL : IDOK);
            if (!button) failures += Fail(L"no %ls button on the print dialog", answer.c_str());
            else Click(button);
        }
    }
    failures += WaitExit(child, expected, 60000);
    for (HWND window : shown) DestroyWindow(window);
    return failures ? 1 : 0;
}

// The manifest embedded in the program declares awareness of display scaling, so that
// sizes and the copy are in physical pixels.
int CheckManifest(const std::wstring& exe) {
    HMODULE image = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!image) return Fail(L"cannot open %ls", exe.c_str());
    std::string text;
    if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {  // RT_MANIFEST
        if (HGLOBAL loaded = LoadResource(image, found))
            text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    }
    FreeLibrary(image);
    if (text.empty()) return Fail(L"no manifest in %ls", exe.c_str());
    int failures = 0;
    for (const char* setting : {">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>"})
        if (text.find(setting) == std::string::npos) failures += Fail(L"the manifest lacks %hs", setting);
    return failures ? 1 : 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 4) return Fail(L"usage: glasscopy_driver syntax|print exe expected-code ...");
    const std::wstring mode = argv[1], exe = argv[2];
    const int expected = _wtoi(argv[3]);
    if (mode == L"manifest") return CheckManifest(exe);
    if (mode == L"syntax") return RunSyntax(exe, expected, std::vector<std::wstring>(argv + 4, argv + argc));
    if (mode == L"print" && argc >= 6)
        return RunPrint(exe, expected, argv[4], argv[5], std::vector<std::wstring>(argv + 6, argv + argc));
    return Fail(L"unknown mode");
}
