// Runs the real Navigate program in the Wine test prefix and inspects its windows from
// here: placement, bars, the handover between windows of one title, the toolbar
// commands and the status text (against the browser-control stand-in), the usage box,
// and a run with the system's own browser control.
//
// usage: navigate_window_tests <Navigate.exe> <BrowserStandIn.dll> [gtest flags]
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "standin_protocol.h"

namespace {

std::wstring g_navigateExe;
std::wstring g_standInDll;

// Registration of the system's WebBrowser control class. The default value of this key names the
// DLL that COM loads, which is what StandInRegistration swaps.
constexpr wchar_t kWebBrowserServerKey[] =
    L"Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32";

// The first call measures and the second fills. The explicit length leaves out the terminator, so
// n is the exact size of the result. An empty string returns early because the call fails for a
// length of 0.
std::wstring Widen(const std::string& s) {
    if (s.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// ctest hands us Unix paths; Wine's drive Z: is the Unix root.
std::wstring WindowsPath(const std::string& path) {
    std::wstring w = Widen(path);
    // A path without a leading slash passes through unchanged, while /tmp/a.exe becomes
    // Z:\tmp\a.exe.
    if (!w.empty() && w[0] == L'/') {
        for (auto& c : w) if (c == L'/') c = L'\\';
        w = L"Z:" + w;
    }
    return w;
}

// Polls about every 20 ms. The condition is tested before the deadline, so it runs at least once
// even with a limit of 0. Callers also use it to store what they found in their captured
// variables.
bool WaitUntil(const std::function<bool()>& done, int milliseconds = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        // Keep our own windows (if any) responsive while we wait.
        MSG msg;
        // The peek is limited to sent messages, which are dispatched inside the call, and it
        // removes nothing. A WM_CLOSE posted to one of our windows therefore stays queued, where
        // the empty-title test looks for it.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The buffer starts out empty, so a window that does not answer within 5 seconds reads as having
// no text. Longer texts are cut to 1023 characters.
std::wstring WindowText(HWND hwnd) {
    wchar_t buffer[1024] = L"";
    // WM_GETTEXT is marshalled across processes for every window class.
    SendMessageTimeoutW(hwnd, WM_GETTEXT, std::size(buffer), reinterpret_cast<LPARAM>(buffer),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return buffer;
}

// Filter and result travel together because EnumWindows passes a single LPARAM to its callback.
struct WindowSearch {
    DWORD pid;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<WindowSearch*>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    wchar_t cls[64] = L"";
    GetClassNameW(hwnd, cls, std::size(cls));
    if (owner == s->pid && std::wstring(cls) == s->className) s->found.push_back(hwnd);
    // TRUE keeps the enumeration going, so all matching windows are collected and not just the
    // first.
    return TRUE;
}

std::vector<HWND> TopLevelWindows(DWORD pid, const wchar_t* className) {
    WindowSearch search{pid, className, {}};
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

RECT WindowRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

std::string Describe(const RECT& r) {
    std::ostringstream s;
    s << "(" << r.left << ", " << r.top << ", " << r.right - r.left << " x " << r.bottom - r.top << ")";
    return s.str();
}

// A started program; ended by force only if a test left it running.
class Program {
public:
    // The command line starts with the quoted program path, as its first word is the program name.
    // CreateProcessW may write into the line, so it gets a modifiable buffer. The child inherits
    // this process's environment, so the Workspace has to exist before the Program for its log
    // path to be passed on.
    Program(const std::wstring& exe, const std::wstring& arguments) {
        std::wstring line = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        started_ = CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // A program still running is first asked to close through its windows; if it has not ended
    // after 5 seconds it is terminated with exit code 99. The handles are closed last, since the
    // wait and the termination need the process handle.
    ~Program() {
        if (!started_) return;
        if (Running()) {
            for (HWND w : TopLevelWindows(pi_.dwProcessId, L"TNavigator")) PostMessageW(w, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(pi_.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 99);
        }
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    bool started() const { return started_; }
    DWORD pid() const { return pi_.dwProcessId; }
    bool Running() const { return started_ && WaitForSingleObject(pi_.hProcess, 0) == WAIT_TIMEOUT; }
    bool WaitExit(int milliseconds = 10000) const {
        return started_ && WaitForSingleObject(pi_.hProcess, milliseconds) == WAIT_OBJECT_0;
    }
    // Meaningful only once WaitExit has returned true; while the program runs, the system reports
    // STILL_ACTIVE.
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(pi_.hProcess, &code);
        return code;
    }
    // The program's main window once it is visible.
    HWND Window(int milliseconds = 15000) const {
        HWND found = nullptr;
        WaitUntil([&] {
            for (HWND w : TopLevelWindows(pid(), L"TNavigator"))
                if (IsWindowVisible(w)) { found = w; return true; }
            // An ended program also stops the wait, so a failed start gives a null window without
            // using up the whole limit.
            return !Running();
        }, milliseconds);
        return found;
    }
    // Looks for a visible window of class #32770, the system's dialog class, which message boxes
    // use.
    HWND MessageBoxWindow(int milliseconds = 15000) const {
        HWND found = nullptr;
        WaitUntil([&] {
            for (HWND w : TopLevelWindows(pid(), L"#32770"))
                if (IsWindowVisible(w)) { found = w; return true; }
            return !Running();
        }, milliseconds);
        return found;
    }
private:
    PROCESS_INFORMATION pi_{};
    bool started_ = false;
};

// A scratch folder with its own copy of the program, so a rewrite file put beside it
// concerns only one test; and the log the stand-in writes for it.
class Workspace {
public:
    // The process id and the serial number keep the folders of parallel runs and of repeated cases
    // apart. The log path goes into this process's environment, where it holds for programs
    // started from now on until the next Workspace replaces it.
    explicit Workspace(const std::string& name) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        static int serial = 0;
        dir_ = std::wstring(temp) + L"navigate-" + Widen(name) + L"-" + std::to_wstring(GetCurrentProcessId()) +
               L"-" + std::to_wstring(++serial);
        CreateDirectoryW(dir_.c_str(), nullptr);
        exe_ = dir_ + L"\\Navigate.exe";
        CopyFileW(g_navigateExe.c_str(), exe_.c_str(), FALSE);
        log_ = dir_ + L"\\requests.log";
        SetEnvironmentVariableW(standin::kLogVariable, log_.c_str());
    }
    const std::wstring& exe() const { return exe_; }
    std::wstring RewriteFile() const { return dir_ + L"\\Navigate.rep"; }
    // Binary mode keeps CR LF and LF as given. The temporary stream is closed at the end of the
    // statement, so the file is complete before a program is started.
    void WriteRewriteFile(const std::string& contents) const {
        std::ofstream(RewriteFile().c_str(), std::ios::binary) << contents;
    }
    // Reads the whole log afresh on each call. Before the file exists the stream fails to open and
    // the list is empty.
    std::vector<std::string> Requests() const {
        std::ifstream in(log_.c_str(), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Waits for the request the stand-in logs next after `seen` lines.
    std::string NextRequest(std::size_t& seen, int milliseconds = 10000) const {
        std::string next;
        WaitUntil([&] {
            const auto lines = Requests();
            // seen counts the lines already consumed, so it is also the index of the next one.
            if (lines.size() <= seen) return false;
            next = lines[seen];
            return true;
        }, milliseconds);
        // After a timeout seen stays where it is, and the next call waits for the same line again.
        if (!next.empty()) ++seen;
        return next;
    }
    // Accepts the line anywhere in the log, so it says nothing about order; NextRequest is the one
    // that checks the sequence.
    bool Logged(const std::string& line, int milliseconds = 10000) const {
        return WaitUntil([&] {
            for (const auto& l : Requests()) if (l == line) return true;
            return false;
        }, milliseconds);
    }
private:
    std::wstring dir_, exe_, log_;
};

HWND Child(HWND parent, const wchar_t* className) { return FindWindowExW(parent, nullptr, className, nullptr); }

// Client-area rectangle of a child in its parent's client coordinates.
RECT ChildRect(HWND parent, HWND child) {
    RECT r = WindowRect(child);
    // A RECT is laid out like two POINTs, so one call converts both corners.
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Works out the expected size without ScaleFromDesign, from the screen's vertical density: 612 at
// 96 dpi is 489.6, which MulDiv rounds to 490.
int DesignPixels(int design) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return MulDiv(design, dpi, 120);
}

// The virtual screen spans all monitors, and its origin is negative when one lies left of or above
// the primary. With a 1024 x 768 screen at the origin, a 300 x 200 window starts at 362, 284.
RECT Centred(int width, int height) {
    const int x = GetSystemMetrics(SM_XVIRTUALSCREEN) + (GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2;
    const int y = GetSystemMetrics(SM_YVIRTUALSCREEN) + (GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2;
    return {x, y, x + width, y + height};
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// WM_COPYDATA has to be sent, not posted, because the system makes the text available to the other
// process only for the length of the call. The size is in bytes and leaves out the terminator, so
// the receiver must go by the size. A failed assertion leaves only this function; the calling test
// goes on.
void SendToStandIn(HWND navigator, standin::CopyDataCode code, const std::wstring& text) {
    HWND view = Child(navigator, standin::kViewClass);
    ASSERT_NE(view, nullptr) << "no stand-in view in the window";
    COPYDATASTRUCT data{code, static_cast<DWORD>(text.size() * sizeof(wchar_t)), const_cast<wchar_t*>(text.data())};
    SendMessageTimeoutW(view, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, nullptr);
}

// Toolbar buttons, left to right: 37 pixels wide, separators of 8 pixels between groups.
enum class Button { Home = 18, Back = 63, Forward = 100, Refresh = 145, Stop = 190 };

// The enumerator is the x of the button's middle: Back starts at 37 + 8 = 45, and 18 more gives
// 63. The messages are posted, so the command may not have run yet when this returns, and callers
// have to wait for its effect.
void Click(HWND navigator, Button button) {
    HWND tools = Child(navigator, TOOLBARCLASSNAMEW);
    ASSERT_NE(tools, nullptr);
    const LPARAM at = MAKELPARAM(static_cast<int>(button), 13);
    PostMessageW(tools, WM_MOUSEMOVE, 0, at);
    PostMessageW(tools, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(tools, WM_LBUTTONUP, 0, at);
}

// Puts the stand-in in place of the system's browser control for as long as it lives,
// and gives the previous registration back afterwards.
class StandInRegistration {
public:
    // The old values must be read before Write replaces them. A key that was not there is
    // remembered as missing, so that the destructor deletes it again.
    StandInRegistration() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kWebBrowserServerKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
            existed_ = true;
            previousServer_ = ReadString(key, nullptr);
            previousModel_ = ReadString(key, L"ThreadingModel");
            RegCloseKey(key);
        }
        Write(g_standInDll, L"Apartment");
    }
    StandInRegistration(const StandInRegistration&) = delete;
    StandInRegistration& operator=(const StandInRegistration&) = delete;
    ~StandInRegistration() {
        // A default value that could not be read comes back as an empty string, and a missing
        // ThreadingModel is removed again by Write.
        if (existed_) Write(previousServer_.value_or(L""), previousModel_);
        else RegDeleteKeyW(HKEY_LOCAL_MACHINE, kWebBrowserServerKey);
    }
private:
    static std::optional<std::wstring> ReadString(HKEY key, const wchar_t* name) {
        wchar_t value[MAX_PATH * 2];
        DWORD size = sizeof value, type = 0;
        if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ))
            return std::nullopt;
        // The size reported by the registry usually counts the terminator. Going through c_str()
        // cuts the text at the first one, so it does not end up inside the string.
        return std::wstring(value, size / sizeof(wchar_t)).c_str();
    }
    // An absent model deletes the value, which restores a registration that had no ThreadingModel.
    // When the key cannot be opened for writing, nothing changes and the caller is not told.
    static void Write(const std::wstring& server, const std::optional<std::wstring>& model) {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kWebBrowserServerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                       static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
        if (model)
            RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model->c_str()),
                           static_cast<DWORD>((model->size() + 1) * sizeof(wchar_t)));
        else
            RegDeleteValueW(key, L"ThreadingModel");
        RegCloseKey(key);
    }
    bool existed_ = false;
    std::optional<std::wstring> previousServer_, previousModel_;
};

class WithStandIn : public testing::Test {
protected:
    static void SetUpTestSuite() { registration_ = new StandInRegistration(); }
    static void TearDownTestSuite() { delete registration_; registration_ = nullptr; }
private:
    static StandInRegistration* registration_;
};
StandInRegistration* WithStandIn::registration_ = nullptr;

// Each row runs its own program. expected holds edges, so 10 20 300 200 becomes {10, 20, 310,
// 220}. A lone x or a malformed y leads to the design size, centred, because width and height are
// read only after both coordinates are valid.
TEST_F(WithStandIn, PlacementAndBarsFollowTheCommandLine) {
    const int designW = DesignPixels(612), designH = DesignPixels(473);
    struct Case {
        const wchar_t* args;
        const wchar_t* title;
        RECT expected;
        bool tools, status;
        const char* navigated;
    };
    const Case cases[] = {
        {L"T1 http://u/", L"T1", Centred(designW, designH), false, false, "Navigate http://u/ empty"},
        {L"-ToolBar -StatusBar T2 http://u/ 10 20 300 200", L"T2", {10, 20, 310, 220}, true, true, "Navigate http://u/ empty"},
        {L"T3 http://u/ -5 -5 300 200", L"T3", Centred(300, 200), false, false, "Navigate http://u/ empty"},
        {L"T4 http://u/ 10", L"T4", Centred(designW, designH), false, false, "Navigate http://u/ empty"},
        {L"T5 http://u/ 10 abc 300 200", L"T5", Centred(designW, designH), false, false, "Navigate http://u/ empty"},
        {L"-statusbar -toolbar T6 http://u/", L"-toolbar", Centred(designW, designH), false, true, "Navigate T6 empty"},
        {L"-TOOLBAR \"A title with blanks\" http://u/ 40 50 400 300", L"A title with blanks", {40, 50, 440, 350}, true, false, "Navigate http://u/ empty"},
        // a backslash before the closing quote is part of the title; the URL stays the URL
        {L"\"C:\\Lessons\\\" http://u/ 40 50 400 300", L"C:\\Lessons\\", {40, 50, 440, 350}, false, false, "Navigate http://u/ empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.args));
        Workspace ws("placement");
        Program navigate(ws.exe(), c.args);
        ASSERT_TRUE(navigate.started());
        const HWND w = navigate.Window();
        ASSERT_NE(w, nullptr) << "no window came up";
        EXPECT_EQ(WindowText(w), c.title);
        EXPECT_TRUE(SameRect(WindowRect(w), c.expected))
            << Describe(WindowRect(w)) << " instead of " << Describe(c.expected);
        const HWND tools = Child(w, TOOLBARCLASSNAMEW), status = Child(w, STATUSCLASSNAMEW);
        const HWND view = Child(w, standin::kViewClass);
        // Bars that were not asked for must exist all the same and only be hidden, so presence and
        // visibility are checked separately.
        ASSERT_TRUE(tools && status && view);
        EXPECT_EQ(IsWindowVisible(tools) != FALSE, c.tools);
        EXPECT_EQ(IsWindowVisible(status) != FALSE, c.status);
        // The page fills the client area between the bars.
        RECT client;
        GetClientRect(w, &client);
        const RECT page = ChildRect(w, view);
        EXPECT_EQ(page.top, c.tools ? ChildRect(w, tools).bottom : client.top);
        EXPECT_EQ(page.bottom, c.status ? ChildRect(w, status).top : client.bottom);
        EXPECT_EQ(page.right - page.left, client.right);
        if (c.tools) {
            EXPECT_EQ(ChildRect(w, tools).bottom, 28);
        }
        EXPECT_TRUE(ws.Logged(c.navigated));
        EXPECT_TRUE(ws.Logged(c.status ? "StatusBar 1" : "StatusBar 0"));
        // Closing by message and checking for 0 tells a regular end from a forced one, which would
        // give 99.
        PostMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_TRUE(navigate.WaitExit());
        EXPECT_EQ(navigate.ExitCode(), 0u);
    }
}

// Three starts share one title, one Workspace and so one log. The second must open where the first
// window is at that moment and not at its own 10 10 200 200. The third has no URL, so it only
// closes the window it finds.
TEST_F(WithStandIn, SecondStartWithTheSameTitleTakesOverTheWindow) {
    Workspace ws("handover");
    Program first(ws.exe(), L"-ToolBar Shared http://first/ 100 120 400 300");
    const HWND firstWindow = first.Window();
    ASSERT_NE(firstWindow, nullptr);
    // Moved by the user after it opened: the second one follows where it is now.
    SetWindowPos(firstWindow, nullptr, 130, 90, 420, 310, SWP_NOZORDER | SWP_NOACTIVATE);
    // Position 130, 90 with size 420 x 310 gives the edges 550 and 400. The window belongs to
    // another process, so its move has to be confirmed before the second start reads it.
    ASSERT_TRUE(WaitUntil([&] { return SameRect(WindowRect(firstWindow), {130, 90, 550, 400}); }));

    Program second(ws.exe(), L"Shared http://second/ 10 10 200 200");
    const HWND secondWindow = second.Window();
    ASSERT_NE(secondWindow, nullptr);
    EXPECT_TRUE(first.WaitExit()) << "the earlier window did not close";
    EXPECT_TRUE(SameRect(WindowRect(secondWindow), {130, 90, 550, 400})) << Describe(WindowRect(secondWindow));
    EXPECT_EQ(WindowText(secondWindow), L"Shared");
    EXPECT_TRUE(ws.Logged("Navigate http://second/ empty"));
    // Only the new window carries the title now.
    EXPECT_EQ(FindWindowW(nullptr, L"Shared"), secondWindow);

    // A third start without a URL closes the window of its title and ends by itself.
    Program third(ws.exe(), L"Shared");
    EXPECT_TRUE(second.WaitExit());
    EXPECT_TRUE(third.WaitExit());
    EXPECT_EQ(third.ExitCode(), 0u);
    EXPECT_EQ(FindWindowW(L"TNavigator", L"Shared"), nullptr);
}

// The earlier window minimised (its icon where Wine puts it, or parked off-screen as
// Windows does) or maximised: the new window takes its normal rectangle, opens where it
// can be seen, and is maximised when the earlier one was.
TEST_F(WithStandIn, HandoverFromAMinimisedOrMaximisedWindow) {
    // showCommands run in order: maximise followed by minimise gives a window that restores to the
    // maximised state. parkOffScreen then moves the icon to -32000, -32000.
    struct Case {
        const char* name;
        std::vector<int> showCommands;
        bool parkOffScreen;
        bool maximised;
    };
    const Case cases[] = {
        {"minimised", {SW_MINIMIZE}, false, false},
        {"minimised, icon parked off-screen", {SW_MINIMIZE}, true, false},
        {"maximised", {SW_MAXIMIZE}, false, true},
        {"minimised from maximised, parked off-screen", {SW_MAXIMIZE, SW_MINIMIZE}, true, true},
    };
    const RECT normal{100, 120, 500, 420};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws("handover-state");
        Program first(ws.exe(), L"Earlier http://first/ 100 120 400 300");
        const HWND firstWindow = first.Window();
        ASSERT_NE(firstWindow, nullptr);
        for (int command : c.showCommands) {
            ShowWindow(firstWindow, command);
            // Each state must have been reached before the next command or the second start, which
            // would otherwise see the window halfway.
            ASSERT_TRUE(WaitUntil([&] {
                return command == SW_MINIMIZE ? IsIconic(firstWindow) != FALSE : IsZoomed(firstWindow) != FALSE;
            }));
        }
        if (c.parkOffScreen) {
            SetWindowPos(firstWindow, nullptr, -32000, -32000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            ASSERT_TRUE(WaitUntil([&] { return WindowRect(firstWindow).left == -32000; }));
        }

        Program second(ws.exe(), L"Earlier http://second/ 10 10 200 200");
        const HWND secondWindow = second.Window();
        ASSERT_NE(secondWindow, nullptr);
        EXPECT_TRUE(first.WaitExit()) << "the earlier window did not close";
        EXPECT_FALSE(IsIconic(secondWindow));
        EXPECT_EQ(IsZoomed(secondWindow) != FALSE, c.maximised);
        // While maximised, the window rectangle is not the normal one, so the window is restored
        // before the comparison below.
        if (c.maximised) {
            ShowWindow(secondWindow, SW_RESTORE);
            EXPECT_TRUE(WaitUntil([&] { return !IsZoomed(secondWindow); }));
        }
        EXPECT_TRUE(SameRect(WindowRect(secondWindow), normal)) << Describe(WindowRect(secondWindow));
        PostMessageW(secondWindow, WM_CLOSE, 0, 0);
        EXPECT_TRUE(second.WaitExit());
    }
}

TEST_F(WithStandIn, WithoutAnyArgumentsItEndsAtOnce) {
    Workspace ws("no-arguments");
    Program navigate(ws.exe(), L"");
    EXPECT_TRUE(navigate.WaitExit());
    EXPECT_EQ(navigate.ExitCode(), 0u);
    // The program has already ended, so the log needs no waiting. The two blanks in the line
    // enclose an empty URL.
    EXPECT_FALSE(ws.Logged("Navigate  empty", 0));
}

// A lookup by an empty title could match windows without a caption. Two navigators with empty
// titles and an unrelated popup of this process are therefore open together, and none of them may
// be told to close.
TEST_F(WithStandIn, AnEmptyTitleClosesNoWindow) {
    Workspace ws("empty-title");
    // An uncaptioned top-level window of another program.
    const HWND bystander = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                           nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(bystander, nullptr);
    Program first(ws.exe(), L"\"\" http://one/ 10 10 300 200");
    const HWND firstWindow = first.Window();
    ASSERT_NE(firstWindow, nullptr);
    Program second(ws.exe(), L"\"\" http://two/ 400 10 300 200");
    const HWND secondWindow = second.Window();
    ASSERT_NE(secondWindow, nullptr);
    EXPECT_TRUE(ws.Logged("Navigate http://two/ empty"));
    // That nothing closes cannot be waited for, so the first program is given half a second in
    // which it would have ended.
    Sleep(500);
    EXPECT_TRUE(first.Running()) << "an uncaptioned window was closed";
    EXPECT_TRUE(SameRect(WindowRect(secondWindow), {400, 10, 700, 210})) << Describe(WindowRect(secondWindow));
    MSG msg;
    // The popup belongs to this thread, so a WM_CLOSE posted to it would still be in this thread's
    // queue.
    EXPECT_FALSE(PeekMessageW(&msg, bystander, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "WM_CLOSE posted to a bystander";
    DestroyWindow(bystander);
}

TEST_F(WithStandIn, ToolbarCommandsAndStatusText) {
    Workspace ws("commands");
    ws.WriteRewriteFile("old\r\nnew\r\n\r\n   .example\r\n.test\r\ndangling search line\r\n");
    Program navigate(ws.exe(), L"-ToolBar -StatusBar T http://old.example/old/");
    const HWND w = navigate.Window();
    ASSERT_NE(w, nullptr);
    const HWND status = Child(w, STATUSCLASSNAMEW);
    // One counter runs through the whole test, so the log is checked in order: an unexpected
    // request shifts the rest and fails the next comparison.
    std::size_t seen = 0;
    EXPECT_EQ(ws.NextRequest(seen), "Activate");
    EXPECT_EQ(ws.NextRequest(seen), "StatusBar 1");
    const std::string start = "http://new.test/new/";
    EXPECT_EQ(ws.NextRequest(seen), "Navigate " + start + " empty");
    EXPECT_TRUE(WaitUntil([&] { return WindowText(status) == Widen("Opening " + start); }))
        << Narrow(WindowText(status));

    struct Step { Button button; const char* link; std::string expected; };
    // The order of the steps builds the history. Back fails on the first page, Forward fails after
    // the link because page2 is the newest entry, Back then returns to the start and Forward finds
    // page2 again. A link, when given, is followed before the click.
    const Step steps[] = {
        {Button::Back, nullptr, "GoBack failed"},  // no history yet: ignored
        {Button::Forward, "http://new.test/page2", "GoForward failed"},
        {Button::Back, nullptr, "GoBack " + start},
        {Button::Forward, nullptr, "GoForward http://new.test/page2"},
        {Button::Refresh, nullptr, "Refresh"},
        {Button::Stop, nullptr, "Stop"},
        {Button::Home, nullptr, "Navigate " + start + " missing"},  // the rewritten start URL
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.expected);
        if (s.link) {
            SendToStandIn(w, standin::kFollowLink, Widen(s.link));
            EXPECT_EQ(ws.NextRequest(seen), std::string("Link ") + s.link);
        }
        Click(w, s.button);
        EXPECT_EQ(ws.NextRequest(seen), s.expected);
    }
    EXPECT_TRUE(navigate.Running());
    EXPECT_TRUE(TopLevelWindows(navigate.pid(), L"#32770").empty()) << "a failure was reported to the user";

    const std::wstring greek = L"Φόρτωση σελίδας… 100%";
    SendToStandIn(w, standin::kFireStatusTextChange, greek);
    EXPECT_EQ(WindowText(status), greek);

    // The control reports its StatusBar property: the bar follows it.
    SendToStandIn(w, standin::kFireStatusBar, L"0");
    EXPECT_FALSE(IsWindowVisible(status));
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(ChildRect(w, Child(w, standin::kViewClass)).bottom, client.bottom);
    SendToStandIn(w, standin::kFireStatusBar, L"1");
    EXPECT_TRUE(IsWindowVisible(status));
    EXPECT_EQ(ChildRect(w, Child(w, standin::kViewClass)).bottom, ChildRect(w, status).top);
}

// One row makes reading the rewrite file fail, the other the navigation. In both, the usage box
// must appear with no navigator window visible, and confirming it must end the program.
TEST_F(WithStandIn, StartUpFailuresShowTheUsageAndEnd) {
    const std::wstring usage =
        L"Singleton Navigator\rParameters: \"[-ToolBar] [-StatusBar] title [URL [x [y [width [height]]]]]\"";
    struct Case { const char* name; const wchar_t* args; bool lockRewriteFile; };
    const Case cases[] = {
        {"unreadable rewrite file", L"Usage1 http://u/", true},
        {"navigation refused", L"Usage2 standin:fail/page", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Workspace ws("usage");
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.lockRewriteFile) {
            ws.WriteRewriteFile("a\nb\n");
            // Share mode 0 refuses other opens while this handle is held, so the file exists but
            // the program cannot read it. The handle must stay open until the program has ended.
            lock = CreateFileW(ws.RewriteFile().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE);
        }
        Program navigate(ws.exe(), c.args);
        const HWND box = navigate.MessageBoxWindow();
        ASSERT_NE(box, nullptr) << "no message box";
        EXPECT_EQ(WindowText(box), L"Navigate");
        std::wstring text;
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t cls[32] = L"";
            GetClassNameW(child, cls, std::size(cls));
            // A message box can hold more than one Static child, for example for an icon, so the
            // longest text is taken as the message.
            if (std::wstring(cls) == L"Static" && WindowText(child).size() > text.size()) text = WindowText(child);
        }
        EXPECT_EQ(text, usage);
        for (HWND w : TopLevelWindows(navigate.pid(), L"TNavigator")) EXPECT_FALSE(IsWindowVisible(w));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(navigate.WaitExit());
        if (lock != INVALID_HANDLE_VALUE) CloseHandle(lock);
    }
}

// The system's own control cannot render pages here (every navigation fails inside it),
// but the window must come up, keep running through every command, and close.
TEST(WithSystemBrowser, ComesUpAndBehaves) {
    Workspace ws("system-browser");
    Program navigate(ws.exe(), L"-ToolBar -StatusBar Sys http://127.0.0.1:9/ 30 40 400 300");
    const HWND w = navigate.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(SameRect(WindowRect(w), {30, 40, 430, 340})) << Describe(WindowRect(w));
    EXPECT_TRUE(IsWindowVisible(Child(w, TOOLBARCLASSNAMEW)));
    EXPECT_TRUE(IsWindowVisible(Child(w, STATUSCLASSNAMEW)));
    for (Button b : {Button::Back, Button::Forward, Button::Refresh, Button::Stop, Button::Home}) Click(w, b);
    // The clicks were posted without waiting, so this leaves time for them to be handled before
    // the checks.
    Sleep(1000);
    EXPECT_TRUE(navigate.Running());
    EXPECT_TRUE(TopLevelWindows(navigate.pid(), L"#32770").empty());
    EXPECT_TRUE(ws.Requests().empty()) << "the stand-in was used";
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(navigate.WaitExit());
}

}  // namespace

// InitGoogleTest takes its own flags out of argv first, so the two paths are at fixed places
// behind the program name. They must be stored before RUN_ALL_TESTS, because Workspace and
// StandInRegistration read them. With a path missing, the run ends with code 2 before any test
// starts.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 3) {
        fprintf(stderr, "usage: %s <Navigate.exe> <BrowserStandIn.dll>\n", argv[0]);
        return 2;
    }
    g_navigateExe = WindowsPath(argv[1]);
    g_standInDll = WindowsPath(argv[2]);
    return RUN_ALL_TESTS();
}
