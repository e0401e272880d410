/*
 * Builds and runs the browser window: a toolbar on top, the web page in the middle and a status
 * bar below. Create must come first; FormCreate then applies the command line, takes over an
 * earlier window's place and starts navigation, and Show makes the result visible. Window messages
 * reach Handle through WindowProc, toolbar commands become browser calls, and the browser reports
 * back through the two status methods. Layout divides the client area after a change of size or of
 * a bar's visibility. Destroying the window takes the browser down, posts the quit message and
 * clears the handles.
 */
#include "navigator_window.h"

#include <commctrl.h>

#include <iterator>

#include "only_new_one.h"
#include "resource.h"
#include "rewrite_url.h"
#include "toolbar_pictures.h"

namespace navigate {

namespace {

constexpr wchar_t kClassName[] = L"TNavigator";

// Bar geometry in pixels; the pictures have a fixed size, so the toolbar keeps its size.
constexpr int kToolsHeight = 28;
constexpr int kButtonWidth = 37;
constexpr int kButtonHeight = 26;
constexpr int kSeparatorWidth = 8;
constexpr int kStatusDesignHeight = 23;

enum ButtonId : int { btnHome = 101, btnBack, btnForward, btnRefresh, btnStop };

struct ButtonSpec {
    int id;      // 0 for a separator
    int picture; // separator: its width
};

// Left to right on the bar. Picture numbers are positions in kPainters in toolbar_pictures.cpp, so
// a change of order there must be followed here.
constexpr ButtonSpec kButtons[] = {
    {btnHome, 5}, {0, kSeparatorWidth}, {btnBack, 0}, {btnForward, 1},
    {0, kSeparatorWidth}, {btnRefresh, 3}, {0, kSeparatorWidth}, {btnStop, 4},
};
// A position in kButtons, not a command id, because TB_HITTEST answers with positions.
constexpr int kHomeButtonIndex = 0;

// Shows a hand over the home button. TB_HITTEST is negative off the buttons, so 0 can only mean
// the first one; TRUE stops further handling, which would set the cursor again.
LRESULT CALLBACK ToolsProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR) {
    if (msg == WM_SETCURSOR && LOWORD(lp) == HTCLIENT) {
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hwnd, &pt);
        if (SendMessageW(hwnd, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&pt)) == kHomeButtonIndex) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        }
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

// Covers all monitors together; left and top are negative when a monitor lies left of or above the
// primary one.
Bounds DesktopBounds() {
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
            GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

}  // namespace

// The window (and with it the toolbar that uses the pictures) goes before the picture lists.
Navigator::~Navigator() { Destroy(); }

// Registers the window class, so a second call in the same process fails. The resolution is read
// first because DesignPlacement and later Layout depend on it. A bar that cannot be created stays
// null without failing the call.
HRESULT Navigator::Create() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_NAVIGATE));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) return HRESULT_FROM_WIN32(GetLastError());

    {
        owners::ScreenDc screen;
        dpi_ = GetDeviceCaps(screen.get(), LOGPIXELSY);
    }
    const Placement design = DesignPlacement(dpi_);
    wchar_t caption[64] = L"";
    LoadStringW(instance_, IDS_DESIGN_CAPTION, caption, static_cast<int>(std::size(caption)));
    // The last argument hands this object to WindowProc, which stores it at WM_NCCREATE, before
    // this call returns.
    hwnd_ = CreateWindowExW(0, kClassName, caption, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                            design.bounds.width, design.bounds.height, nullptr, nullptr, instance_, this);
    if (!hwnd_) return HRESULT_FROM_WIN32(GetLastError());
    tools_ = CreateTools();
    status_ = CreateStatus();
    RECT client;
    GetClientRect(hwnd_, &client);
    return browser_.Create(hwnd_, client, this);
}

HWND Navigator::CreateTools() {
    HWND tools = CreateWindowExW(0, TOOLBARCLASSNAMEW, L"Tools",
                                 WS_CHILD | WS_CLIPSIBLINGS | TBSTYLE_FLAT | CCS_NORESIZE |
                                     CCS_NOPARENTALIGN | CCS_NODIVIDER,
                                 0, 0, 0, kToolsHeight, hwnd_, nullptr, instance_, nullptr);
    if (!tools) return nullptr;
    // Must precede TB_ADDBUTTONSW: it tells the toolbar which version of TBBUTTON it will get.
    SendMessageW(tools, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    // The toolbar does not free its image lists, so the members own them and must outlive it.
    images_.reset(CreateToolbarPictures(false));
    hotImages_.reset(CreateToolbarPictures(true));
    SendMessageW(tools, TB_SETBITMAPSIZE, 0, MAKELPARAM(kPictureWidth, kPictureHeight));
    SendMessageW(tools, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_.get()));
    SendMessageW(tools, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(hotImages_.get()));
    SendMessageW(tools, TB_SETBUTTONSIZE, 0, MAKELPARAM(kButtonWidth, kButtonHeight));
    TBBUTTON buttons[std::size(kButtons)] = {};
    for (std::size_t i = 0; i < std::size(kButtons); ++i) {
        buttons[i].idCommand = kButtons[i].id;
        // For a separator the toolbar reads iBitmap as a width, here 8 pixels.
        buttons[i].iBitmap = kButtons[i].picture;
        buttons[i].fsState = TBSTATE_ENABLED;
        buttons[i].fsStyle = kButtons[i].id ? BTNS_BUTTON : BTNS_SEP;
        buttons[i].iString = -1;
    }
    SendMessageW(tools, TB_ADDBUTTONSW, std::size(buttons), reinterpret_cast<LPARAM>(buttons));
    SendMessageW(tools, TB_SETBUTTONSIZE, 0, MAKELPARAM(kButtonWidth, kButtonHeight));
    SetWindowSubclass(tools, ToolsProc, 1, 0);
    return tools;
}

HWND Navigator::CreateStatus() {
    HWND status = CreateWindowExW(0, STATUSCLASSNAMEW, L"",
                                  WS_CHILD | WS_CLIPSIBLINGS | SBARS_SIZEGRIP | CCS_NORESIZE |
                                      CCS_NOPARENTALIGN,
                                  0, 0, 0, 0, hwnd_, nullptr, instance_, nullptr);
    if (!status) return nullptr;
    // One panel across the whole bar carries the browser's status text.
    int right[] = {-1};
    SendMessageW(status, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(right));
    return status;
}

// Places the visible bars and gives the rest to the browser. In a client area 600 high with a
// status height of 23, the toolbar takes 0 to 28, the status bar 577 to 600 and the page 28 to
// 577. IsWindowVisible is also false while the main window is hidden, so the bars take space only
// in a pass made while it is shown.
void Navigator::Layout() {
    RECT client;
    GetClientRect(hwnd_, &client);
    RECT view = client;
    if (tools_ && IsWindowVisible(tools_)) {
        MoveWindow(tools_, 0, 0, client.right, kToolsHeight, TRUE);
        view.top = kToolsHeight;
    }
    if (status_ && IsWindowVisible(status_)) {
        const int height = ScaleFromDesign(kStatusDesignHeight, dpi_);
        MoveWindow(status_, 0, client.bottom - height, client.right, height, TRUE);
        view.bottom = client.bottom - height;
    }
    // A window lower than both bars would turn the rectangle upside down; the page gets height 0
    // instead.
    if (view.bottom < view.top) view.bottom = view.top;
    browser_.SetRect(view);
}

StartOutcome Navigator::FormCreate(const std::vector<std::wstring>& args) {
    const LaunchOptions options = ReadLaunchOptions(args);
    browser_.PutStatusBar(options.statusBar);
    ShowWindow(tools_, options.toolBar ? SW_SHOWNA : SW_HIDE);
    ShowWindow(status_, browser_.StatusBar() ? SW_SHOWNA : SW_HIDE);
    SetWindowTextW(hwnd_, options.title.c_str());
    Layout();

    OnlyNewOne onlyNewOne(hwnd_);
    // With Auto off, Loaded returns at once; the search runs in ClosePrevious, with the title from
    // the command line.
    onlyNewOne.SetAuto(false);
    onlyNewOne.Loaded();
    onlyNewOne.SetSearchTitle(options.title);
    // Moves this window to the earlier one's place if it takes that over, so the rectangle must be
    // read only afterwards. An empty title finds nothing.
    onlyNewOne.ClosePrevious();

    // Judged on the URL as given, before the rewrite pairs are applied.
    const bool endRequested = options.url.empty();
    const auto rewritten = RewriteURL(options.url);
    if (!rewritten) return StartOutcome::Usage;
    startURL_ = *rewritten;

    RECT r;
    GetWindowRect(hwnd_, &r);
    Placement placement{{r.left, r.top, r.right - r.left, r.bottom - r.top}, true};
    placement = ApplyGeometry(placement, options, onlyNewOne.foundPrevious());
    centred_ = placement.centred;
    maximised_ = onlyNewOne.previousMaximised();
    const Bounds& b = placement.bounds;
    // Sets the normal rectangle even when the window will be shown maximised, so that a later
    // restore has one to return to.
    SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);

    // Without a URL there is nothing to show: the program ends once its loop starts.
    if (endRequested) return StartOutcome::EndAtStart;
    if (FAILED(browser_.Navigate(startURL_, true))) return StartOutcome::Usage;
    return StartOutcome::Run;
}

void Navigator::Show(int showCommand) {
    // The position is worked out from the size the window has by now; SWP_NOSIZE makes the two
    // zeros below irrelevant.
    if (centred_) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        const Placement p{{r.left, r.top, r.right - r.left, r.bottom - r.top}, true};
        const Bounds b = ResolvePlacement(p, DesktopBounds());
        SetWindowPos(hwnd_, nullptr, b.left, b.top, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    // A maximised earlier window overrides the show command the program was started with.
    ShowWindow(hwnd_, maximised_ ? SW_SHOWMAXIMIZED : showCommand);
    UpdateWindow(hwnd_);
}

// May be called repeatedly: DestroyWindow sends WM_NCDESTROY before it returns, and that clears
// hwnd_.
void Navigator::Destroy() {
    if (hwnd_) DestroyWindow(hwnd_);
}

LRESULT CALLBACK Navigator::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<Navigator*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Navigator*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Messages such as WM_GETMINMAXINFO arrive before WM_NCCREATE has stored the object and get
    // the default handling.
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT Navigator::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SIZE:
        Layout();
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case btnHome: btnHomeClick(); return 0;
        case btnBack: btnBackClick(); return 0;
        case btnForward: btnForwardClick(); return 0;
        case btnRefresh: btnRefreshClick(); return 0;
        case btnStop: btnStopClick(); return 0;
        default: break;
        }
        break;
    case WM_NOTIFY:
        return OnNotify(reinterpret_cast<NMHDR*>(lp));
    case WM_DESTROY:
        // A parent gets WM_DESTROY before its children are destroyed, so the browser is taken down
        // while its parent window still exists.
        browser_.Destroy();
        PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY: {
        // Default handling runs while hwnd_ is still set. Afterwards the bars are gone with their
        // parent, and the cleared handles turn later calls to Destroy and the status methods into
        // no-ops.
        const LRESULT result = DefWindowProcW(hwnd_, msg, wp, lp);
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = tools_ = status_ = nullptr;
        return result;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

LRESULT Navigator::OnNotify(NMHDR* header) {
    if (header && header->hwndFrom == tools_ && header->code == NM_CUSTOMDRAW) {
        auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
        // Without this answer the toolbar sends no CDDS_POSTPAINT, and the line would not be
        // drawn.
        if (draw->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYPOSTPAINT;
        if (draw->dwDrawStage == CDDS_POSTPAINT) {
            // The toolbar is set off from the page by a line along its bottom edge only.
            RECT r;
            GetClientRect(tools_, &r);
            DrawEdge(draw->hdc, &r, EDGE_ETCHED, BF_BOTTOM);
        }
        return CDRF_DODEFAULT;
    }
    return DefWindowProcW(hwnd_, WM_NOTIFY, header ? header->idFrom : 0, reinterpret_cast<LPARAM>(header));
}

// The browser's own failures (no history to go back to, nothing to stop) are not the
// user's concern: the toolbar commands ignore them.
void Navigator::btnHomeClick() { browser_.Navigate(startURL_, false); }
void Navigator::btnBackClick() { browser_.GoBack(); }
void Navigator::btnForwardClick() { browser_.GoForward(); }
void Navigator::btnRefreshClick() { browser_.Refresh(); }
void Navigator::btnStopClick() { browser_.Stop(); }

void Navigator::OnStatusTextChange(const std::wstring& text) {
    if (status_) SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The page must be laid out again, because it gains or loses the height of the bar.
void Navigator::OnStatusBar(bool visible) {
    if (!status_) return;
    ShowWindow(status_, visible ? SW_SHOWNA : SW_HIDE);
    Layout();
}

}  // namespace navigate
