// Runs Waitscreen under Wine from a scratch folder (whose name has a blank) and plays
// the awaited program: creates the awaited windows, reads the splash window's
// geometry and pixels, answers message boxes and reads what the started command got.
//
// usage: waitscreen_wine_tests <Waitscreen.exe> <record helper.exe> <pictures dir>
// (Unix or Windows paths).
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

std::wstring g_dir;  // scratch folder, ends with a backslash
// Keeps 96 until wmain puts the screen's own vertical resolution here. That must happen before a
// metafile is written, since both metafile writers scale by it, and so does the expected size of
// the splash without a picture.
int g_dpi = 96;

// ---- small owners -----------------------------------------------------------

struct Handle {
    HANDLE h = nullptr;
    Handle() = default;
    explicit Handle(HANDLE value) : h(value) {}
    // The source is left with null, so that only one of the two owners closes the handle.
    Handle(Handle&& o) noexcept : h(o.h) { o.h = nullptr; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        // Both failure values are passed over: CreateFileW reports failure as
        // INVALID_HANDLE_VALUE, while a Run whose process was not created keeps null.
        if (h && h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
};

// Owns a brush. Windows wants a GDI object out of every device context before it is deleted, so an
// owner must outlive the selection of its object.
struct GdiObject {
    HGDIOBJ h;
    explicit GdiObject(HGDIOBJ value) : h(value) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() {
        if (h) ::DeleteObject(h);
    }
};

// ---- paths and files --------------------------------------------------------

std::wstring WindowsPath(const wchar_t* path) {
    // A path that does not begin with a slash is taken as a Windows path already and returned
    // unchanged.
    if (path[0] != L'/') return path;
    using ToDos = WCHAR*(CDECL*)(LPCSTR);
    // Only Wine's kernel32 exports this function, so it is looked up at run time. On Windows the
    // lookup gives null and the plain rewriting below is used.
    auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name")));
    if (toDos) {
        // The length -1 makes the count include the terminating null, so the buffer holds one
        // character more than the path.
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
        std::string unix(static_cast<std::size_t>(n), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, path, -1, unix.data(), n, nullptr, nullptr);
        // The converted path comes from the process heap and belongs to the caller, so it is
        // copied first and then freed with HeapFree.
        if (WCHAR* dos = toDos(unix.c_str())) {
            std::wstring result = dos;
            ::HeapFree(::GetProcessHeap(), 0, dos);
            return result;
        }
    }
    // Fallback on Wine's usual mapping of the Unix root to drive Z: "/home/a.png" becomes
    // "Z:\home\a.png".
    std::wstring result = L"Z:";
    for (const wchar_t* p = path; *p; ++p) result += *p == L'/' ? L'\\' : *p;
    return result;
}

// Replaces an existing file. A failed assertion leaves only this function; the caller goes on.
void WriteBytes(const std::wstring& path, const void* data, std::size_t size) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.h, INVALID_HANDLE_VALUE) << "cannot write " << std::string(path.begin(), path.end());
    DWORD written = 0;
    ::WriteFile(file.h, data, static_cast<DWORD>(size), &written, nullptr);
}

bool FileExists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns at most 4096 characters. A file that cannot be opened gives "<missing>", so that a
// comparison fails with a readable text instead of an empty one.
std::wstring ReadUtf16File(const std::wstring& path) {
    Handle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr));
    if (file.h == INVALID_HANDLE_VALUE) return L"<missing>";
    std::wstring text(4096, L'\0');
    DWORD done = 0;
    ::ReadFile(file.h, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &done, nullptr);
    // ReadFile counts bytes: 84 bytes are 42 characters. The record helper writes no terminating
    // null, so none has to be cut off.
    text.resize(done / sizeof(wchar_t));
    return text;
}

// Pictures drawn here: red left half, blue right half, like the generated raster files.
void DrawHalves(HDC dc, int width, int height) {
    // The blue half takes the rest of the width, so an odd width leaves no column unpainted: 5
    // pixels give 2 red and 3 blue.
    GdiObject red(::CreateSolidBrush(RGB(255, 0, 0)));
    GdiObject blue(::CreateSolidBrush(RGB(0, 0, 255)));
    // The brush found in the device context is kept and selected again at the end, because red and
    // blue are deleted when the function returns and must not be selected then.
    HGDIOBJ previous = ::SelectObject(dc, red.h);
    ::PatBlt(dc, 0, 0, width / 2, height, PATCOPY);
    ::SelectObject(dc, blue.h);
    ::PatBlt(dc, width / 2, 0, width - width / 2, height, PATCOPY);
    ::SelectObject(dc, previous);
}

// The file is complete only once CloseEnhMetaFile has ended the recording. DeleteEnhMetaFile then
// frees the handle and leaves the file on disk.
void WriteEnhancedMetafile(const std::wstring& path, int width, int height) {
    // The frame is in hundredths of a millimetre, 2540 to the inch. At 96 dpi, 60 x 40 pixels
    // become 1588 x 1058, as MulDiv rounds to the nearest whole number.
    const RECT frame{0, 0, MulDiv(width, 2540, g_dpi), MulDiv(height, 2540, g_dpi)};
    HDC dc = ::CreateEnhMetaFileW(nullptr, path.c_str(), &frame, nullptr);
    ASSERT_TRUE(dc);
    DrawHalves(dc, width, height);
    ::DeleteEnhMetaFile(::CloseEnhMetaFile(dc));
}

// Writes another frame (0.01 mm) into an enhanced metafile's header, as a hostile file could.
void SetEnhancedMetafileFrame(const std::wstring& path, const RECT& frame) {
    // OPEN_EXISTING keeps the content, so only the 16 bytes of the frame rectangle change and the
    // records behind the header stay as they were drawn.
    Handle file{::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
    DWORD written = 0;
    ASSERT_NE(::SetFilePointer(file.h, offsetof(ENHMETAHEADER, rclFrame), nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    ASSERT_TRUE(::WriteFile(file.h, &frame, sizeof frame, &written, nullptr));
}

// Puts a 22-byte header before the bits of an ordinary metafile. The header gives the bounding box
// from 0,0 to width,height and g_dpi as units per inch, so that one unit is one pixel at the
// screen's resolution.
void WritePlaceableMetafile(const std::wstring& path, int width, int height) {
    HDC dc = ::CreateMetaFileW(nullptr);
    ASSERT_TRUE(dc);
    ::SetWindowOrgEx(dc, 0, 0, nullptr);
    ::SetWindowExtEx(dc, width, height, nullptr);
    DrawHalves(dc, width, height);
    HMETAFILE metafile = ::CloseMetaFile(dc);
    // The first call, without a buffer, only asks for the size. The second one fills in the bits
    // behind the space kept for the header.
    const UINT size = ::GetMetaFileBitsEx(metafile, 0, nullptr);
    std::vector<std::uint8_t> bytes(22 + size);
    ::GetMetaFileBitsEx(metafile, size, bytes.data() + 22);
    ::DeleteMetaFile(metafile);
    const std::uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<std::uint16_t>(width),
                                     static_cast<std::uint16_t>(height), static_cast<std::uint16_t>(g_dpi), 0, 0};
    // The checksum is the exclusive or of the ten header words. It is stored as the eleventh word,
    // in bytes 20 and 21, directly before the metafile bits.
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) {
        sum ^= words[i];
        // Words are stored low byte first: 0xCDD7 becomes the bytes D7 CD.
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    }
    bytes[20] = static_cast<std::uint8_t>(sum & 0xFF);
    bytes[21] = static_cast<std::uint8_t>(sum >> 8);
    WriteBytes(path, bytes.data(), bytes.size());
}

// ---- waiting without blocking our own windows ---------------------------------

void PumpOnce(DWORD milliseconds, HANDLE handle = nullptr) {
    ::MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, milliseconds, QS_ALLINPUT);
    MSG message;
    // The queue is emptied completely, because MsgWaitForMultipleObjects wakes for new input and
    // not for messages already seen and left behind. PeekMessageW also lets messages sent by other
    // processes reach our windows, so an awaited window can answer only while the test comes
    // through here.
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

using Clock = std::chrono::steady_clock;
// Uses the steady clock, so a change of the system time during a test does not disturb the limits.
// Fractions of a millisecond are cut off.
long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

void Pump(int milliseconds) {
    const auto start = Clock::now();
    while (MillisecondsSince(start) < milliseconds) PumpOnce(static_cast<DWORD>(milliseconds - MillisecondsSince(start)));
}

// ---- the program under test ---------------------------------------------------

struct Run {
    // Stays null when the process could not be created. Exited then runs to its time limit and
    // returns false, so the failure shows in the test's own expectations.
    Handle process;
    DWORD pid = 0;
    Clock::time_point started;

    // Returns true as soon as the process has ended. The state is looked at before the time, so
    // Exited(0) is a single look without waiting.
    bool Exited(int withinMilliseconds) {
        const auto start = Clock::now();
        for (;;) {
            if (::WaitForSingleObject(process.h, 0) == WAIT_OBJECT_0) return true;
            const long long left = withinMilliseconds - MillisecondsSince(start);
            if (left <= 0) return false;
            // The wait ends early for a window message or for the end of the process, so the time
            // left is worked out anew in each round.
            PumpOnce(static_cast<DWORD>(left), process.h);
        }
    }
    // Meaningful only after Exited has returned true: for a running process Windows reports
    // STILL_ACTIVE (259) instead of an exit code.
    DWORD ExitCode() const {
        DWORD code = 0;
        ::GetExitCodeProcess(process.h, &code);
        return code;
    }
    ~Run() {
        // A test that leaves early through a failed assertion would otherwise leave its splash on
        // the screen for the tests that follow. The wait lets the process really go before the
        // next one starts. The member's handle is still open here, as it is closed only after this
        // body.
        if (process.h && ::WaitForSingleObject(process.h, 0) != WAIT_OBJECT_0) {
            ::TerminateProcess(process.h, 99);
            ::WaitForSingleObject(process.h, 5000);
        }
    }
};

// Starts the copy of Waitscreen in the scratch folder with this argument text.
std::unique_ptr<Run> Start(const std::wstring& arguments) {
    // Held by pointer, since a Run can be neither copied nor moved: its destructor ends the
    // process, which must happen once.
    auto run = std::make_unique<Run>();
    const std::wstring exe = g_dir + L"Waitscreen.exe";
    // The program path is quoted because the scratch folder's name has a blank. The arguments are
    // passed on exactly as given, so each test decides about its own quotes. The text is a local
    // string because CreateProcessW may write into the buffer it is given.
    std::wstring line = L"\"" + exe + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // Started from another folder: the picture is found beside the program, not in the current folder.
    wchar_t elsewhere[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, elsewhere);
    run->started = Clock::now();
    if (::CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, elsewhere, &startup,
                         &info)) {
        run->process.h = info.hProcess;
        run->pid = info.dwProcessId;
        ::CloseHandle(info.hThread);
    }
    return run;
}

// Asks by message because GetWindowTextW does not fetch the text of a control in another process,
// which MessageTextOf needs. The time limit of two seconds keeps a program that no longer answers
// from blocking the test; "<hung>" then appears in the comparison.
std::wstring TextOf(HWND window) {
    DWORD_PTR length = 0;
    if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) return L"<hung>";
    // One character more for the terminating null, which WM_GETTEXT writes but does not count: for
    // "Waitscreen" the buffer has 11 characters and is cut back to 10.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG,
                          2000, &copied);
    text.resize(copied);
    return text;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    ::GetClassNameW(window, name, 256);
    return name;
}

// A top-level window of the process whose class or caption (when given) match.
HWND FindTopLevel(DWORD pid, const wchar_t* className, const wchar_t* caption) {
    // Carries the criteria in and the result out through the one parameter that EnumWindows passes
    // on, since a lambda used as a callback cannot capture anything.
    struct Search {
        DWORD pid;
        const wchar_t* className;
        const wchar_t* caption;
        HWND found;
    } search{pid, className, caption, nullptr};
    ::EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(window, &owner);
            // The process is compared first, so that TextOf sends messages only to windows of the
            // process looked for and never waits for a foreign program.
            if (owner != s->pid) return TRUE;
            if (s->className && ClassOf(window) != s->className) return TRUE;
            if (s->caption && TextOf(window) != s->caption) return TRUE;
            s->found = window;
            // FALSE ends the enumeration, so the first match is the result. With neither class nor
            // caption given, any top-level window of the process matches.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Searches at least once, then about every 50 ms or sooner when a message arrives. Returns null
// when the time is up.
HWND AwaitTopLevel(DWORD pid, const wchar_t* className, const wchar_t* caption, int withinMilliseconds = 8000) {
    const auto start = Clock::now();
    for (;;) {
        if (HWND found = FindTopLevel(pid, className, caption)) return found;
        if (MillisecondsSince(start) > withinMilliseconds) return nullptr;
        PumpOnce(50);
    }
}

// Milliseconds from the first sight of the splash window to the end of the program
// (0 when it ended before it was seen), or -1 when it did not end in time. Measured
// from the splash rather than from the start, since starting a process under load
// takes a varying time.
long long SplashLifetime(Run& run, int withinMilliseconds) {
    const auto start = Clock::now();
    bool seen = false;
    Clock::time_point seenAt = start;
    while (MillisecondsSince(start) < withinMilliseconds) {
        // The end of the process is looked at before the search for the window. A splash first
        // seen 300 ms and gone 800 ms after the call gives 500. A sight can come a polling step of
        // 20 ms late, which shortens the result a little.
        if (::WaitForSingleObject(run.process.h, 0) == WAIT_OBJECT_0) return seen ? MillisecondsSince(seenAt) : 0;
        if (!seen && FindTopLevel(run.pid, nullptr, L"Splash Screen")) {
            seen = true;
            seenAt = Clock::now();
        }
        // Passing the process handle ends the wait at once when the program ends, so the measured
        // time does not grow by a polling step.
        PumpOnce(20, run.process.h);
    }
    return -1;
}

HWND AwaitSplash(const Run& run) { return AwaitTopLevel(run.pid, nullptr, L"Splash Screen"); }
// "#32770" is the system's window class for dialogs, message boxes included. The caption is left
// open because it differs: "Waitscreen" for the usage, "Loading..." for a picture that failed.
HWND AwaitMessageBox(const Run& run) { return AwaitTopLevel(run.pid, L"#32770", nullptr); }

// The message text of a message box: its static control with text.
std::wstring MessageTextOf(HWND box) {
    std::wstring text;
    ::EnumChildWindows(
        box,
        [](HWND child, LPARAM parameter) -> BOOL {
            auto* out = reinterpret_cast<std::wstring*>(parameter);
            // A static control without text, such as one that shows an icon, is passed over. When
            // none has text, the result stays empty.
            if (ClassOf(child) == L"Static") {
                std::wstring t = TextOf(child);
                if (!t.empty()) {
                    *out = t;
                    return FALSE;
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// Sends the same notification as a click on the button, so neither focus nor mouse is needed. It
// is posted, so the test does not wait until the box has dealt with it.
void PressOk(HWND box) { ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

// Lists the children running at this moment. The record helper stays for 1.5 seconds after
// writing, and a test has to look within that time.
std::vector<DWORD> ChildrenOf(DWORD pid) {
    std::vector<DWORD> children;
    Handle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the size of the structure is filled in beforehand.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snapshot.h, &entry); more; more = ::Process32NextW(snapshot.h, &entry)) {
        if (entry.th32ParentProcessID == pid) children.push_back(entry.th32ProcessID);
    }
    return children;
}

// The window the splash waits for, owned by this test process.
class AwaitedWindow {
public:
    explicit AwaitedWindow(const std::wstring& caption) {
        // A window class can be registered only once in a process, so the static initialiser does
        // it for the first object and later ones use the same class.
        static const bool registered = [] {
            WNDCLASSW c{};
            c.lpfnWndProc = ::DefWindowProcW;
            c.hInstance = ::GetModuleHandleW(nullptr);
            c.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
            c.lpszClassName = L"WaitscreenTestAwaited";
            return ::RegisterClassW(&c) != 0;
        }();
        (void)registered;
        // A popup has no title bar, yet it keeps its caption, by which the splash finds it. The
        // window belongs to the thread that creates it: that thread has to handle its messages,
        // through PumpOnce, and has to destroy it.
        window_ = ::CreateWindowExW(0, L"WaitscreenTestAwaited", caption.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 40, 40,
                                    nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    AwaitedWindow(const AwaitedWindow&) = delete;
    AwaitedWindow& operator=(const AwaitedWindow&) = delete;
    ~AwaitedWindow() { ::DestroyWindow(window_); }
    std::wstring Caption() const {
        wchar_t text[256] = {};
        ::GetWindowTextW(window_, text, 256);
        return text;
    }
    HWND get() const { return window_; }

private:
    HWND window_;
};

bool IsGuidText(const std::wstring& text) {
    static const std::wregex guid(
        L"\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    // 38 characters are two braces, 32 hexadecimal digits and four hyphens. Lower-case digits do
    // not match.
    return text.size() == 38 && std::regex_match(text, guid);
}

// Process id and counter, as in "Awaited appears 1234.1", keep one test's title from matching a
// window of another test or of another run at the same time.
std::wstring UniqueTitle(const wchar_t* what) {
    static int counter = 0;
    return std::wstring(L"Awaited ") + what + L" " + std::to_wstring(::GetCurrentProcessId()) + L"." +
           std::to_wstring(++counter);
}

// Adds the quotes and escapes nothing, so the text must hold no quotes of its own.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// Centres on the virtual screen, which spans all monitors and can begin at negative coordinates.
// On a single screen of 1024 x 768, a size of 64 x 48 gives 480,360 to 544,408.
RECT Centred(int width, int height) {
    const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int x = left + (::GetSystemMetrics(SM_CXVIRTUALSCREEN) - width) / 2;
    const int y = top + (::GetSystemMetrics(SM_CYVIRTUALSCREEN) - height) / 2;
    return RECT{x, y, x + width, y + height};
}

std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

std::string Narrow(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminating null: "abc" gives 4 and a string of 3. Empty text gives
    // 1, and the second call is left out.
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

void ExpectSplashGeometry(HWND splash, int width, int height) {
    RECT rect{};
    ::GetWindowRect(splash, &rect);
    const RECT expected = Centred(width, height);
    EXPECT_TRUE(::EqualRect(&rect, &expected)) << "window " << Describe(rect) << ", expected " << Describe(expected);
    const LONG_PTR style = ::GetWindowLongPtrW(splash, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    // One of these bits is enough to fail: each of them would give the window a frame.
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME | WS_BORDER)) << "borderless";
    EXPECT_TRUE(::GetWindowLongPtrW(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Closes a splash that waits for ever and expects the program to end normally.
void CloseAndExpectEnd(Run& run, HWND splash) {
    ::PostMessageW(splash, WM_CLOSE, 0, 0);
    EXPECT_TRUE(run.Exited(5000)) << "closing the splash ends the program";
    EXPECT_EQ(run.ExitCode(), 0u);
}

// Shows the picture, expects the splash of that size centred with no message box, and
// (unless tolerance < 0) its left half red and its right half blue.
void ExpectPictureShown(const wchar_t* file, int width, int height, int tolerance) {
    SCOPED_TRACE(Narrow(file));
    // No window ever gets this title, so the splash stays until CloseAndExpectEnd closes it.
    auto run = Start(std::wstring(file) + L" " + Quoted(UniqueTitle(L"never")));
    HWND splash = AwaitSplash(*run);
    // A failed assertion returns to the calling loop, which goes on with the next picture; the Run
    // ends the process on the way out.
    ASSERT_TRUE(splash);
    EXPECT_FALSE(FindTopLevel(run->pid, L"#32770", nullptr)) << "no message box";
    ExpectSplashGeometry(splash, width, height);
    if (tolerance >= 0) {
        // Gives the splash time to paint, since the pixels are read from the screen and not from
        // the window.
        Pump(400);
        RECT rect{};
        ::GetWindowRect(splash, &rect);
        HDC screen = ::GetDC(nullptr);
        // The samples lie in the middle of each half, away from the border between the colours:
        // for 64 x 48 at x 16 and 48, y 24.
        const int y = rect.top + height / 2;
        const COLORREF left = ::GetPixel(screen, rect.left + width / 4, y);
        const COLORREF right = ::GetPixel(screen, rect.left + 3 * width / 4, y);
        ::ReleaseDC(nullptr, screen);
        // Each colour component may differ by the tolerance. With 60, a red of 200 still passes
        // for 255; with 0 the colour must be exact.
        auto similar = [&](COLORREF colour, int r, int g, int b) {
            return std::abs(GetRValue(colour) - r) <= tolerance && std::abs(GetGValue(colour) - g) <= tolerance &&
                   std::abs(GetBValue(colour) - b) <= tolerance;
        };
        // A COLORREF printed in hexadecimal reads blue, green, red: pure red appears as ff and
        // pure blue as ff0000.
        EXPECT_TRUE(similar(left, 255, 0, 0)) << std::hex << "left half " << left;
        EXPECT_TRUE(similar(right, 0, 0, 255)) << std::hex << "right half " << right;
    }
    CloseAndExpectEnd(*run, splash);
}

// Compared with the whole text of the message box, so the leading blanks and the carriage returns
// count too.
const std::wstring kUsage =
    L"        SPLASH SCREEN utility (questions and problem reports: School Platform support, "
    L"support@schoolplatform.example)\r\rParameters: ImageRelativeFilepath WindowTitleToWaitFor [CommandToExecute]";

// ---- tests ------------------------------------------------------------------

TEST(Usage, FewerThanTwoArgumentsShowTheUsageAndEnd) {
    // The last text has blanks after its only argument, which must not count as a second, empty
    // one.
    for (const wchar_t* arguments : {L"", L"pic.bmp", L"\"pic.bmp\"  "}) {
        SCOPED_TRACE(Narrow(arguments));
        auto run = Start(arguments);
        HWND box = AwaitMessageBox(*run);
        ASSERT_TRUE(box) << "usage box";
        EXPECT_EQ(TextOf(box), L"Waitscreen");
        EXPECT_EQ(MessageTextOf(box), kUsage);
        EXPECT_FALSE(FindTopLevel(run->pid, nullptr, L"Splash Screen"));
        PressOk(box);
        ASSERT_TRUE(run->Exited(5000));
        EXPECT_EQ(run->ExitCode(), 0u);
    }
}

TEST(Wait, EndsWhenTheAwaitedWindowAppearsAndRenamesIt) {
    const std::wstring title = UniqueTitle(L"appears");
    auto first = Start(L"pic.bmp " + Quoted(title));
    HWND splash = AwaitSplash(*first);
    ASSERT_TRUE(splash);
    ExpectSplashGeometry(splash, 64, 48);
    EXPECT_TRUE(FindTopLevel(first->pid, nullptr, L"Loading...")) << "application window with the taskbar text";
    EXPECT_TRUE(ChildrenOf(first->pid).empty()) << "two arguments start nothing";

    // Longer than the half second to the first tick, so at least one search has found nothing by
    // then.
    EXPECT_FALSE(first->Exited(1600)) << "no awaited window yet: keeps waiting";
    EXPECT_TRUE(ChildrenOf(first->pid).empty()) << "two arguments start nothing";

    AwaitedWindow awaited(title);
    const auto appeared = Clock::now();
    // Exited handles messages while it waits, so the awaited window can answer when it is renamed.
    ASSERT_TRUE(first->Exited(3000));
    EXPECT_LE(MillisecondsSince(appeared), 2500) << "found within a tick or so";
    EXPECT_EQ(first->ExitCode(), 0u);
    Pump(100);
    const std::wstring renamed = awaited.Caption();
    EXPECT_TRUE(IsGuidText(renamed)) << Narrow(renamed);

    // the renamed window is not found again by a second splash for the same title
    auto second = Start(L"pic.bmp " + Quoted(title));
    HWND secondSplash = AwaitSplash(*second);
    ASSERT_TRUE(secondSplash);
    // The awaited window still exists during this second run, but under its new caption, so this
    // splash has to keep waiting and is closed by hand.
    EXPECT_FALSE(second->Exited(1600));
    EXPECT_EQ(awaited.Caption(), renamed);
    CloseAndExpectEnd(*second, secondSplash);
}

TEST(Wait, AwaitedWindowAlreadyThereEndsAtTheFirstTick) {
    const std::wstring title = UniqueTitle(L"present");
    AwaitedWindow awaited(title);
    auto run = Start(L"pic.bmp " + Quoted(title));
    const long long shown = SplashLifetime(*run, 8000);
    ASSERT_GE(shown, 0) << "ends";
    EXPECT_LE(shown, 1500) << "the search comes with the first tick, half a second after the splash";
    EXPECT_EQ(run->ExitCode(), 0u);
    Pump(100);
    EXPECT_TRUE(IsGuidText(awaited.Caption())) << Narrow(awaited.Caption());
}

TEST(Wait, OwnWindowsAreFoundAtTheFirstTick) {
    // These are the captions of the program's own two windows, so the search must not leave out
    // its own process.
    for (const wchar_t* title : {L"Splash Screen", L"Loading..."}) {
        SCOPED_TRACE(Narrow(title));
        auto run = Start(L"pic.bmp " + Quoted(title));
        const long long shown = SplashLifetime(*run, 8000);
        ASSERT_GE(shown, 0) << "ends";
        EXPECT_LE(shown, 1500);
        EXPECT_EQ(run->ExitCode(), 0u);
    }
}

TEST(Wait, EmptyTitleRenamesNoUncaptionedWindowAndEnds) {
    // Its empty caption equals the empty title given below, so a plain comparison of captions
    // would pick this window and rename it.
    AwaitedWindow uncaptioned(L"");
    auto run = Start(L"pic.bmp \"\"");
    const long long shown = SplashLifetime(*run, 8000);
    ASSERT_GE(shown, 0) << "nothing to wait for: ends";
    EXPECT_LE(shown, 1500) << "at the first tick";
    EXPECT_EQ(run->ExitCode(), 0u);
    Pump(100);
    EXPECT_EQ(uncaptioned.Caption(), L"");
}

TEST(Command, StartsWithArgumentsQuotedAsNeeded) {
    const std::wstring helper = g_dir + L"rec helper.exe";
    struct Case {
        const char* name;
        std::wstring given;     // the arguments after the title, as the caller writes them
        std::wstring expected;  // the command line the started program receives
    };
    // Both paths contain a blank, so they are expected in quotes in every case.
    const std::wstring out = g_dir + L"record out.txt";
    // The expected text comes from splitting the arguments and quoting again those that need it.
    // Two blanks before "last" shrink to one, and x"y z" is the single argument xy z, quoted as a
    // whole. In the third case the backslash before the closing quote is taken literally on
    // reading and doubled on writing, so that a program reading the C runtime way gets one
    // backslash and not an escaped quote.
    const Case cases[] = {
        {"blanks and plain", Quoted(helper) + L" " + Quoted(out) + L" plain \"a b\"  last",
         Quoted(helper) + L" " + Quoted(out) + L" plain \"a b\" last"},
        {"quotes grouping part of an argument", Quoted(helper) + L" " + Quoted(out) + L" x\"y z\"",
         Quoted(helper) + L" " + Quoted(out) + L" \"xy z\""},
        {"backslash before the closing quote", Quoted(helper) + L" " + Quoted(out) + L" \"C:\\Some Dir\\\"",
         Quoted(helper) + L" " + Quoted(out) + L" \"C:\\Some Dir\\\\\""},
        {"text outside the ANSI code page", Quoted(helper) + L" " + Quoted(out) + L" \"\x03B1\x03BB\x03C6\x03B1 \x4E2D\"",
         Quoted(helper) + L" " + Quoted(out) + L" \"\x03B1\x03BB\x03C6\x03B1 \x4E2D\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(out.c_str());
        const std::wstring title = UniqueTitle(L"command");
        auto run = Start(L"pic.bmp " + Quoted(title) + L" " + c.given);
        const auto start = Clock::now();
        while (!FileExists(out) && MillisecondsSince(start) < 8000) PumpOnce(50);
        // The file exists from its creation on, before its text is written, and the record helper
        // opens it without sharing. Reading too early would give "<missing>".
        Pump(200);
        EXPECT_EQ(ReadUtf16File(out), c.expected) << Narrow(ReadUtf16File(out));
        EXPECT_FALSE(ChildrenOf(run->pid).empty()) << "the command runs as a child of the splash";
        EXPECT_FALSE(run->Exited(0)) << "the splash does not end with the command's start";
        // Only now does the awaited window appear, so the end of the splash is due to it and not
        // to the command.
        AwaitedWindow awaited(title);
        EXPECT_TRUE(run->Exited(3000));
    }
}

TEST(Command, OneThatCannotStartIsIgnored) {
    // The title is the splash's own caption, so the run ends by itself at the first tick and the
    // test needs no window of its own.
    auto run = Start(L"pic.bmp \"Splash Screen\" \"" + g_dir + L"no such program.exe\" x");
    ASSERT_TRUE(run->Exited(4000));
    EXPECT_EQ(run->ExitCode(), 0u);
}

TEST(Picture, FormatsSizeTheWindowAndAreShown) {
    struct Case {
        const wchar_t* file;
        int width;
        int height;
        int tolerance;
    };
    // The JPEG needs a tolerance because its compression changes colours. upper.BMP is a copy of
    // pic.bmp and shows that the case of the extension does not matter. The sizes of pic.emf and
    // pic.wmf must agree with those wmain draws.
    const Case cases[] = {
        {L"pic.bmp", 64, 48, 0},  {L"upper.BMP", 64, 48, 0}, {L"pic.ico", 32, 32, 0}, {L"pic.png", 80, 50, 0},
        {L"pic.jpg", 72, 40, 60}, {L"pic.gif", 50, 30, 0},   {L"pic.emf", 60, 40, 0}, {L"pic.wmf", 90, 60, 0},
    };
    for (const auto& c : cases) ExpectPictureShown(c.file, c.width, c.height, c.tolerance);
}

// Pictures larger than the screen, among them metafiles of a few hundred bytes whose
// frame asks for a bitmap of any size (or overflows 32 bits): the splash is fitted to
// the screen, proportions kept, and still waits and ends as usual.
TEST(Picture, LargerThanTheScreenIsFittedToIt) {
    const int screenWidth = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int screenHeight = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    const int side = std::min(screenWidth, screenHeight);
    struct Case {
        const wchar_t* file;
        int width, height;
        bool halves;  // drawn red left, blue right
    };
    // On a screen of 1024 x 768, wide.png is expected at 1024 x 50 and the two square metafiles at
    // 768 x 768. The sizes presume a screen smaller than the pictures, so one narrower than 2048
    // pixels. The colours of overflow.emf are not compared, since its drawing was made for 60 x 60
    // pixels and fills next to nothing of the enormous frame.
    const Case cases[] = {
        {L"wide.png", screenWidth, MulDiv(100, screenWidth, 2048), true},
        {L"huge.emf", side, side, true},
        {L"overflow.emf", side, side, false},
    };
    for (const auto& c : cases) ExpectPictureShown(c.file, c.width, c.height, c.halves ? 0 : -1);
    // The picture loaded: the search runs and finds the splash itself at the first tick.
    auto run = Start(L"overflow.emf \"Splash Screen\"");
    const long long shown = SplashLifetime(*run, 8000);
    EXPECT_GE(shown, 0) << "ends";
}

TEST(Picture, FailureShowsTheReasonKeepsTheDesignSizeAndStillStartsTheCommand) {
    const std::wstring out = g_dir + L"failure out.txt";
    struct Case {
        const char* name;
        std::wstring picture;
        std::wstring reason;  // part of the message text
    };
    // The picture is written into the command line as it stands, so a path with a blank brings its
    // own quotes. In the last case the folder appears twice in the reason, because the program
    // puts its own folder before an absolute path too.
    const Case cases[] = {
        {"missing file", L"missing.bmp", L"Cannot open the picture file \"" + g_dir + L"missing.bmp\"."},
        {"extension not recognised", L"scan.tif", L"Picture file extension not recognised (.tif)"},
        {"unreadable content", L"bad.png", L"The picture file \"" + g_dir + L"bad.png\" cannot be read."},
        {"unreadable metafile", L"bad.wmf", L"The picture file \"" + g_dir + L"bad.wmf\" cannot be read."},
        {"absolute path is appended to the program folder", Quoted(g_dir + L"pic.bmp"),
         L"Cannot open the picture file \"" + g_dir + g_dir + L"pic.bmp\"."},
    };
    // The size without a picture is 431 x 252 at 120 dpi and scales with the screen: at 96 dpi it
    // is 345 x 202.
    const int width = MulDiv(431, g_dpi, 120);
    const int height = MulDiv(252, g_dpi, 120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileW(out.c_str());
        // The splash's own caption would be found at the first tick, if there were a tick.
        auto run = Start(c.picture + L" \"Splash Screen\" \"" + g_dir + L"rec helper.exe\" " + Quoted(out));
        HWND box = AwaitMessageBox(*run);
        ASSERT_TRUE(box);
        EXPECT_EQ(TextOf(box), L"Loading...");
        const std::wstring text = MessageTextOf(box);
        EXPECT_NE(text.find(c.reason), std::wstring::npos) << Narrow(text);
        // The box has to be answered before the splash is awaited and the command's file is looked
        // for.
        PressOk(box);
        HWND splash = AwaitSplash(*run);
        ASSERT_TRUE(splash);
        ExpectSplashGeometry(splash, width, height);
        const auto start = Clock::now();
        while (!FileExists(out) && MillisecondsSince(start) < 8000) PumpOnce(50);
        EXPECT_TRUE(FileExists(out)) << "the command is started all the same";
        // The wait goes well past the half second at which a first tick would have found the
        // splash's own caption and ended the program.
        EXPECT_FALSE(run->Exited(1600)) << "no timer: the splash stays";
        CloseAndExpectEnd(*run, splash);
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // Takes GoogleTest's own options out of the arguments, so the count below covers only the
    // program name and the three paths.
    testing::InitGoogleTest(&argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: waitscreen_wine_tests <Waitscreen.exe> <record helper.exe> <pictures dir>\n");
        return 2;
    }
    const std::wstring waitscreen = WindowsPath(argv[1]);
    const std::wstring record = WindowsPath(argv[2]);
    std::wstring pictures = WindowsPath(argv[3]);
    // File names are appended directly to the folder, so it has to end with a backslash.
    if (pictures.back() != L'\\') pictures += L'\\';

    {
        HDC screen = ::GetDC(nullptr);
        // Has to come before the metafiles are written below, since their sizes are worked out
        // from it.
        g_dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(nullptr, screen);
    }
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folders of simultaneous runs apart. The blank in the name makes
    // every test deal with a path that needs quotes.
    g_dir = std::wstring(temp) + L"Wait screen " + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(g_dir.c_str(), nullptr);
    // Once a copy has failed, the later ones are not tried, so the error printed below is that of
    // the first failure.
    bool ok = ::CopyFileW(waitscreen.c_str(), (g_dir + L"Waitscreen.exe").c_str(), FALSE) &&
              ::CopyFileW(record.c_str(), (g_dir + L"rec helper.exe").c_str(), FALSE);
    for (const wchar_t* name : {L"pic.bmp", L"pic.ico", L"pic.png", L"pic.jpg", L"pic.gif", L"wide.png"})
        ok = ok && ::CopyFileW((pictures + name).c_str(), (g_dir + name).c_str(), FALSE);
    ok = ok && ::CopyFileW((pictures + L"pic.bmp").c_str(), (g_dir + L"upper.BMP").c_str(), FALSE);
    if (!ok) {
        std::fprintf(stderr, "cannot prepare the scratch folder (error %lu)\n", ::GetLastError());
        return 2;
    }
    WriteEnhancedMetafile(g_dir + L"pic.emf", 60, 40);
    WriteEnhancedMetafile(g_dir + L"huge.emf", 16384, 16384);
    WriteEnhancedMetafile(g_dir + L"overflow.emf", 60, 60);
    // Rewrites the finished file. Each side of the frame now measures 4294967295 units, more than
    // 32 signed bits can hold, and the equal sides make the fitted splash a square.
    SetEnhancedMetafileFrame(g_dir + L"overflow.emf", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    WritePlaceableMetafile(g_dir + L"pic.wmf", 90, 60);
    // The same bytes serve under three names. scan.tif has to exist so that its failure comes from
    // the extension and not from a missing file; missing.bmp is deliberately not created.
    const char garbage[] = "this is not a picture";
    WriteBytes(g_dir + L"bad.png", garbage, sizeof garbage);
    WriteBytes(g_dir + L"bad.wmf", garbage, sizeof garbage);
    WriteBytes(g_dir + L"scan.tif", garbage, sizeof garbage);
    return RUN_ALL_TESTS();
}
