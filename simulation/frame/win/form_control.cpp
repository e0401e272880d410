/*
 * Wraps Win32 windows in Control objects and gives a container's windowless shapes their painting
 * and tool tips. CreateOwn and CreateSystem make the window and enter it in a process-wide
 * registry, through which Proc and FromHwnd get from an HWND back to its object. Messages of own
 * windows run through Proc, then FormKeyboard, then the virtual Handle; system controls keep their
 * own procedure and join the form's keyboard handling through a subclass. Container::Handle adds
 * child notifications, colours and painting, and passes the rest down to Control::Handle. A null
 * hwnd_ means there is no window, and most methods then do nothing or return zero or empty values.
 */
#include "form_control.h"

#include "control_support.h"
#include "fonts.h"
#include "form.h"
#include "images_and_shapes.h"
#include "paint_batch.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

namespace sim::win {

namespace {

constexpr wchar_t kClassName[] = L"SimulationFormControl";

// The control behind each window of ours. A window property would do, but reading
// one is a round trip to the window server on every message.
class ControlRegistry {
public:
    void Add(HWND hwnd, Control* control) {
        std::lock_guard lock(mutex_);
        controls_[hwnd] = control;
    }
    void Remove(HWND hwnd) {
        std::lock_guard lock(mutex_);
        controls_.erase(hwnd);
    }
    // The lock covers the lookup only, not the object behind the returned pointer. What keeps the
    // pointer valid is that an entry is removed before its object dies.
    Control* Find(HWND hwnd) {
        std::lock_guard lock(mutex_);
        const auto it = controls_.find(hwnd);
        return it == controls_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<HWND, Control*> controls_;
};

// A function-local static is built on first use, so the registry exists however early the first
// window is made.
ControlRegistry& Registry() {
    static ControlRegistry registry;
    return registry;
}

bool RegisterOnce() {
    // The initialiser runs once and its result is kept, so a failed registration is not tried
    // again. A class that already exists counts as success.
    static const bool ok = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;  // replaced per window once the object is attached
        wc.hInstance = ModuleInstance();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return ok;
}

// Bit mask of the modifier keys: 1 Shift, 2 Ctrl, 4 Alt, so Shift with Alt gives 5. GetKeyState is
// negative while a key is down, as of the message being handled.
int ShiftState() {
    int shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
    if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
    if (GetKeyState(VK_MENU) < 0) shift |= 4;
    return shift;
}

// What every widget of a form shares on the keyboard: the form hears where the focus
// is, Tab goes through the form's focus order, and any key shows the focus marks.
// True when the message is used up.
bool FormKeyboard(HWND hwnd, UINT msg, WPARAM wp) {
    if (msg != WM_SETFOCUS && msg != WM_KILLFOCUS && msg != WM_KEYDOWN) return false;
    if (dynamic_cast<Form*>(Control::FromHwnd(hwnd))) return false;  // the form's own window handles these
    Form* form = FormOf(GetParent(hwnd));
    if (!form) return false;
    switch (msg) {
        // Focus messages are only reported to the form; returning false lets the widget still
        // process them itself.
        case WM_SETFOCUS: form->NoteFocus(); return false;
        // For WM_KILLFOCUS, wp is the window that receives the focus, and it may be null.
        case WM_KILLFOCUS: form->NoteFocusLost(reinterpret_cast<HWND>(wp)); return false;
        default:
            form->KeyboardUsed();
            // Ctrl+Tab and Alt+Tab are not focus moves within the form, so they go on to the
            // widget.
            if (wp != VK_TAB || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0) return false;
            // Forward is true while Shift is up; Shift+Tab therefore goes backward.
            form->Tab(GetKeyState(VK_SHIFT) >= 0);
            return true;
    }
}

// The system's buttons (check boxes, option buttons) take part through a subclass.
LRESULT CALLBACK SystemControlKeyboard(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR) {
    // A subclass has to be taken off before its window is gone. The message still runs on to
    // DefSubclassProc below, so the control can do its own cleanup.
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &SystemControlKeyboard, id);
    // Asking for Tab keeps a dialog-style message loop from using the key for its own navigation
    // before FormKeyboard sees it. The control's own answer stays in the result.
    if (msg == WM_GETDLGCODE) return DefSubclassProc(hwnd, msg, wp, lp) | DLGC_WANTTAB;
    if (FormKeyboard(hwnd, msg, wp)) return 0;
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace

// Looks up the module that contains this function's address, which is the right one even when the
// code lives in a DLL and not in the executable. The reference count is left unchanged, so callers
// have nothing to release.
HINSTANCE ModuleInstance() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
    return module;
}

// Buttons are 1 left, 2 right, 4 middle. A press or release reports just the button that changed,
// taken from the message because wp no longer holds a button once it is released. Other messages
// report all held buttons together, so moving with left and right down gives 3.
MouseArgs ArgsOf(UINT msg, WPARAM wp, LPARAM lp) {
    MouseArgs a;
    switch (msg) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: a.button = 1; break;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: a.button = 2; break;
        case WM_MBUTTONDOWN: case WM_MBUTTONUP: a.button = 4; break;
        default:
            if (wp & MK_LBUTTON) a.button |= 1;
            if (wp & MK_RBUTTON) a.button |= 2;
            if (wp & MK_MBUTTON) a.button |= 4;
    }
    a.shift = ShiftState();
    // The signed macros matter: with the mouse captured, a position left of or above the window is
    // negative.
    a.x = GET_X_LPARAM(lp);
    a.y = GET_Y_LPARAM(lp);
    return a;
}

// ---- Control ----

Control::~Control() {
    if (hwnd_) {
        // Unregistering comes first, because DestroyWindow sends messages synchronously and the
        // derived parts of this object are already destroyed; Proc must no longer find it.
        Registry().Remove(hwnd_);
        // Only a window that still runs Proc is put back to the default procedure; a system
        // control's own procedure is left in place.
        if (GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Control::Proc))
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(hwnd_);
    }
}

// Tells the parent, if it is one of our containers, that it now has a real child window. Pop-ups
// and foreign parents are ignored.
void Control::NoteChildWindow(HWND parent, DWORD style) {
    if (!(style & WS_CHILD)) return;
    if (auto* container = dynamic_cast<Container*>(FromHwnd(parent))) container->hasChildWindows_ = true;
}

Control* Control::FromHwnd(HWND hwnd) { return hwnd ? Registry().Find(hwnd) : nullptr; }

// Messages sent during creation reach DefWindowProcW, since Proc is installed afterwards; Handle
// never sees WM_CREATE, so set-up that needs the window belongs after this call. px is in pixels,
// relative to the parent's client area for a child.
bool Control::CreateOwn(HWND parent, const RECT& px, DWORD style, DWORD exStyle, const wchar_t* text) {
    if (!RegisterOnce()) return false;
    hwnd_ = CreateWindowExW(exStyle, kClassName, text, style, px.left, px.top, px.right - px.left,
                            px.bottom - px.top, parent, nullptr, ModuleInstance(), nullptr);
    if (!hwnd_) return false;
    // The entry must exist before Proc is installed, as Proc treats a window it cannot find as not
    // ours.
    Registry().Add(hwnd_, this);
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::Proc));
    NoteChildWindow(parent, style);
    // Move compares against this position, so it has to start out equal to where the window really
    // is.
    left_ = px.left;
    top_ = px.top;
    shown_ = style & WS_VISIBLE;
    // A new child starts at the bottom of the Z order. Raising it makes later siblings lie over
    // earlier ones, so creation order decides what covers what.
    if (parent && (style & WS_CHILD)) SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

bool Control::CreateSystem(HWND parent, const wchar_t* cls, const RECT& px, DWORD style, DWORD exStyle,
                           const wchar_t* text) {
    // Called for the common-controls initialisation; cls is not our class, so the result does not
    // decide anything here.
    RegisterOnce();
    hwnd_ = CreateWindowExW(exStyle, cls, text, style, px.left, px.top, px.right - px.left, px.bottom - px.top,
                            parent, nullptr, ModuleInstance(), nullptr);
    if (!hwnd_) return false;
    Registry().Add(hwnd_, this);
    SetWindowSubclass(hwnd_, &SystemControlKeyboard, 0, 0);
    NoteChildWindow(parent, style);
    left_ = px.left;
    top_ = px.top;
    shown_ = style & WS_VISIBLE;
    // Without this message a system control draws its text in the old system font.
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

LRESULT CALLBACK Control::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Control* self = FromHwnd(hwnd);
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    // The last message a window gets. The object may live on, so it forgets the handle here and
    // its destructor will not destroy the window a second time.
    if (msg == WM_NCDESTROY) {
        Registry().Remove(hwnd);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Every handler, tick and paint of a form runs under here: an exception of ours
    // must not unwind into the system's or the container's code. The message counts
    // as handled; the control goes on with its next message.
    try {
        if (FormKeyboard(hwnd, msg, wp)) return 0;
        return self->Handle(msg, wp, lp);
    } catch (...) {
        OutputDebugStringW(L"Simulation: a form's handler failed\n");
        return 0;
    }
}

// Null brings back the arrow. The cursor is also set at once when the pointer is over this window
// or captured by it, because WM_SETCURSOR otherwise comes only with the next mouse movement, and
// not at all during capture.
void Control::SetMousePointer(LPCWSTR systemCursor) {
    cursor_ = systemCursor ? LoadCursorW(nullptr, systemCursor) : nullptr;
    if (!hwnd_) return;
    POINT p{};
    GetCursorPos(&p);
    if (GetCapture() == hwnd_ || WindowFromPoint(p) == hwnd_) SetCursor(cursor_ ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
}

LRESULT Control::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_GETOBJECT) return AccessibleObjectFor(hwnd_, wp, lp);
    // DefWindowProc offers a child's WM_SETCURSOR to its parent first, with wp naming the child.
    // The test on wp keeps a container from putting its own cursor over its children's.
    if (msg == WM_SETCURSOR && reinterpret_cast<HWND>(wp) == hwnd_ && LOWORD(lp) == HTCLIENT) {
        SetCursor(cursor_ ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    }
    return Default(msg, wp, lp);
}

// Positions are rounded to whole pixels before the comparison: a step from 10.6 to 11.3 is 11 both
// times and costs no window call.
void Control::Move(double left, double top) {
    if (!hwnd_) return;
    const int x = static_cast<int>(std::lround(left)), y = static_cast<int>(std::lround(top));
    // Only this object moves its window, so the last position is known without
    // asking the window manager on every animation step.
    if (x == left_ && y == top_) return;
    left_ = x;
    top_ = y;
    SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Control::Resize(int width, int height) {
    if (hwnd_) SetWindowPos(hwnd_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// The window's outer rectangle in its parent's client coordinates. With the window at screen (110,
// 220) and the parent's client corner at (100, 200), left and top become 10 and 20. The count of 2
// maps both corners of the RECT.
RECT RectInParent(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}
}  // namespace

int Control::Left() const { return hwnd_ ? RectInParent(hwnd_).left : 0; }
int Control::Top() const { return hwnd_ ? RectInParent(hwnd_).top : 0; }
int Control::Width() const {
    RECT r{};
    if (hwnd_) GetWindowRect(hwnd_, &r);
    return r.right - r.left;
}
int Control::Height() const {
    RECT r{};
    if (hwnd_) GetWindowRect(hwnd_, &r);
    return r.bottom - r.top;
}
// The wish is recorded even without a window. SW_SHOWNA shows the window without activating it, so
// the focus stays where it is.
void Control::SetVisible(bool visible) {
    shown_ = visible;
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}
// Reads the window's own style bit, so a shown control inside a hidden parent still counts as
// visible.
bool Control::Visible() const { return hwnd_ && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE); }
void Control::SetEnabled(bool enabled) {
    if (hwnd_) EnableWindow(hwnd_, enabled);
}
void Control::SetCaption(const std::wstring& text) {
    if (hwnd_) SetWindowTextW(hwnd_, text.c_str());
}
std::wstring Control::Caption() const {
    if (!hwnd_) return {};
    // One extra character leaves room for the terminator, and the second resize cuts to what was
    // copied: "Ramp" needs 5, returns 4 and ends up 4 long. The reported length may exceed the
    // real one, so the copied count decides.
    std::wstring s(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, s.data(), static_cast<int>(s.size()))));
    return s;
}

void Control::TakeStateFrom(Control& old) {
    // Compares the recorded wishes rather than the windows' styles, and makes no window call when
    // they agree.
    if (old.shown_ != shown_) SetVisible(old.shown_);
}

// Only the size of area counts here, as a plain colour looks the same everywhere: (40, 10)-(100,
// 30) with destOrigin (0, 0) fills (0, 0)-(60, 20).
void Control::PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) {
    Brush b(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    RECT r{destOrigin.x, destOrigin.y, destOrigin.x + area.right - area.left, destOrigin.y + area.bottom - area.top};
    FillRect(dc, &r, b.get());
}

void Control::PaintParentBackground(HDC dc) {
    RECT mine = RectInParent(hwnd_);
    RECT client{};
    GetClientRect(hwnd_, &client);
    Control* parent = FromHwnd(GetParent(hwnd_));
    if (parent) {
        // The parent gets the area in its own coordinates, while the drawing starts at (0, 0) of
        // this control's dc.
        parent->PaintBackgroundFor(dc, mine, POINT{0, 0});
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// ---- Container ----

Container::~Container() {
    // The container does not delete its shapes. Clearing the back pointer keeps a shape that lives
    // longer from reaching into a dead container.
    for (Shape* shape : shapes_) shape->owner_ = nullptr;
}

void Container::RemoveShape(Shape* shape) {
    std::erase(shapes_, shape);
    // The tool is identified by the shape's address, so it must go while the shape is still alive
    // and before that address can be used again.
    if (tips_) SetShapeTip(*shape, L"");
}

namespace {
TTTOOLINFOW ShapeTool(HWND hwnd, const Shape& shape) {
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // The tool tip window watches the container's mouse messages itself, so Handle need not relay
    // them.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = hwnd;
    ti.uId = reinterpret_cast<UINT_PTR>(&shape);
    // A hidden shape keeps the empty rectangle from the initialiser, so its tip cannot come up.
    if (shape.Visible()) ti.rect = shape.Area();
    return ti;
}
}  // namespace

// Empty text removes the tip. The tool tip window is made with the first real text, so a container
// without tips has none.
void Container::SetShapeTip(const Shape& shape, const std::wstring& text) {
    if (!hwnd_) return;
    TTTOOLINFOW ti = ShapeTool(hwnd_, shape);
    if (text.empty()) {
        if (tips_) SendMessageW(tips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        return;
    }
    if (!tips_) {
        // A pop-up is owned by the top-level window, which outlives this form: it is
        // destroyed with this window (WM_DESTROY below).
        tips_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                                ModuleInstance(), nullptr);
        if (!tips_) return;
        SendMessageW(tips_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
    }
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    // Deleting before adding keeps one tool per shape when the text is set again; deleting a tool
    // that does not exist does no harm.
    SendMessageW(tips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

// The rectangle is computed afresh from the shape's visibility and area, so this has to follow a
// change of either for the tip to match.
void Container::MoveShapeTip(const Shape& shape) {
    if (!tips_) return;
    TTTOOLINFOW ti = ShapeTool(hwnd_, shape);
    SendMessageW(tips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&ti));
}

void Container::InvalidateArea(const RECT& area) {
    InvalidateLater(hwnd_, area, RDW_INVALIDATE);
}

// Shapes are painted in list order, later ones over earlier ones. Edges that merely touch do not
// meet: a shape ending at x = 10 is skipped for an area starting there.
void Container::PaintShapes(HDC dc, const RECT& area, POINT origin) const {
    for (const Shape* shape : shapes_) {
        RECT meet{};
        if (shape->Visible() && IntersectRect(&meet, &shape->Area(), &area)) shape->Paint(dc, origin);
    }
}

bool Container::HasShapesIn(const RECT& area) const {
    RECT meet{};
    for (const Shape* shape : shapes_)
        if (shape->Visible() && IntersectRect(&meet, &shape->Area(), &area)) return true;
    return false;
}

void Container::PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) {
    Brush b(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
    RECT r{destOrigin.x, destOrigin.y, destOrigin.x + area.right - area.left, destOrigin.y + area.bottom - area.top};
    FillRect(dc, &r, b.get());
}

LRESULT Container::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            // For a control's notification lp is its window and the high word of wp the code. Menu
            // commands have a null lp, find no child and go on to the base class.
            if (Control* child = FromHwnd(reinterpret_cast<HWND>(lp))) {
                child->OnCommand(HIWORD(wp));
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wp);
            const COLORREF face = back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE);
            SetBkColor(dc, face);
            SetTextColor(dc, LegibleOn(GetSysColor(COLOR_BTNTEXT), face));
            // The system paints with the returned brush after this handler ends and does not free
            // it, so it must outlive the call. The static holds it until the next request replaces
            // it.
            static Brush brush;
            brush.reset(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
            return reinterpret_cast<LRESULT>(brush.get());
        }
        // Claims the erasing as done, since WM_PAINT fills the whole area itself; erasing first
        // would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_DESTROY:
            if (tips_) DestroyWindow(tips_);
            tips_ = nullptr;
            break;
        case WM_PAINT: {
            PaintScope ps(hwnd_);
            Brush b(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
            FillRect(ps.dc(), &ps.area(), b.get());
            PaintShapes(ps.dc(), ps.area(), POINT{0, 0});
            return 0;
        }
        default: break;
    }
    return Control::Handle(msg, wp, lp);
}

}  // namespace sim::win
