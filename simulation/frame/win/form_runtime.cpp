/*
 * Builds forms out of named controls on Win32 windows and runs them. Form::Build turns a table
 * into objects that children_ owns and byName_ finds, so a parent has to stand before its
 * children. Messages for windows of our own class enter Control::Proc, which looks up the object
 * in a registry and calls its virtual Handle; system buttons keep their own procedure and report
 * to the parent container, which passes the notification to OnCommand. Shapes have no window:
 * their container holds pointers to them and paints them over its surface. Most setters only
 * invalidate, and the drawing follows in WM_PAINT or PaintNow.
 */
#include "form_runtime.h"

#include "fonts.h"
#include "paint_batch.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace sim::win {

namespace {

constexpr wchar_t kClassName[] = L"SimulationFormControl";

// The control behind each window of ours. A window property would do, but reading
// one is a round trip to the window server on every message.
class ControlRegistry {
public:
    // Replaces an existing entry for the same handle, which matters because Windows reuses handle
    // values once a window is gone.
    void Add(HWND hwnd, Control* control) {
        std::lock_guard lock(mutex_);
        controls_[hwnd] = control;
    }
    void Remove(HWND hwnd) {
        std::lock_guard lock(mutex_);
        controls_.erase(hwnd);
    }
    // The lock covers the map alone, not the control it returns: the pointer is used after the
    // lock is released, so it stays valid only as long as the object itself lives.
    Control* Find(HWND hwnd) {
        std::lock_guard lock(mutex_);
        const auto it = controls_.find(hwnd);
        return it == controls_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    std::unordered_map<HWND, Control*> controls_;
};

ControlRegistry& Registry() {
    static ControlRegistry* registry = new ControlRegistry;  // outlives every control, even at process exit
    return *registry;
}

HINSTANCE ModuleInstance() {
    HMODULE module = nullptr;
    // Looks up the module that contains this very function, so the window class belongs to the
    // right module even when the code runs inside a DLL rather than the executable. The reference
    // count is left unchanged, so no FreeLibrary is owed for the handle.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
    return module;
}

bool RegisterOnce() {
    // The static initialiser runs once per process, even with several threads, and its result is
    // kept: after a failure every later call returns false as well.
    static const bool ok = [] {
        INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_WIN95_CLASSES};
        InitCommonControlsEx(&icc);
        WNDCLASSEXW wc{};
        // The class style stays zero, without CS_DBLCLKS, so the second press of a double click
        // arrives as an ordinary button-down message and the mouse handlers see two presses.
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = DefWindowProcW;  // replaced per window once the object is attached
        wc.hInstance = ModuleInstance();
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        // A class that is already registered under this name counts as success, since windows can
        // be created from it all the same.
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return ok;
}

// GetKeyState returns a negative value while the key is down, and it reflects the moment of the
// message being handled, not the moment of the call. The bits add up: shift and ctrl together give
// 3, and the alt key adds 4.
int ShiftState() {
    int shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= 1;
    if (GetKeyState(VK_CONTROL) < 0) shift |= 2;
    if (GetKeyState(VK_MENU) < 0) shift |= 4;
    return shift;
}

// For a press or release, `button` names the one button that changed. For other messages, such as
// a move, it is the sum of the buttons held, so left and middle together give 5 and none gives 0.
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
    // The GET_X_LPARAM and GET_Y_LPARAM macros keep the sign. While the mouse is captured the
    // pointer may be left of or above the control, and LOWORD would turn -3 into 65533.
    a.x = GET_X_LPARAM(lp);
    a.y = GET_Y_LPARAM(lp);
    return a;
}


}  // namespace

// The size is converted by itself and then added to the converted corner, rather than converting
// the right and bottom edges. Controls of equal width in twips therefore get equal widths in
// pixels wherever they stand.
RECT PixelRect(int left, int top, int width, int height, bool twips) {
    if (!twips) return RECT{left, top, left + width, top + height};
    const int l = TwipsToPixels(left), t = TwipsToPixels(top);
    return RECT{l, t, l + TwipsToPixels(width), t + TwipsToPixels(height)};
}

// ---- Control ----

Control::~Control() {
    // hwnd_ is already null when the window went first, because Proc clears it on WM_NCDESTROY.
    // Otherwise the registry entry is removed before the window is destroyed, so that no message
    // reaches the virtual Handle of an object whose derived parts are already gone.
    if (hwnd_) {
        Registry().Remove(hwnd_);
        // The procedure is put back only while it is still ours. A system control has its class's
        // procedure here, and a tool tip that subclasses the window may have put its own in front;
        // overwriting either would break its clean-up.
        if (GetWindowLongPtrW(hwnd_, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Control::Proc))
            SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
        DestroyWindow(hwnd_);
    }
}

// Only real child windows count. The flag is never cleared again, so a PictureBox that once had a
// child window keeps refusing PaintNow and uses ordinary repaints.
void Control::NoteChildWindow(HWND parent, DWORD style) {
    if (!(style & WS_CHILD)) return;
    if (auto* container = dynamic_cast<Container*>(FromHwnd(parent))) container->hasChildWindows_ = true;
}

Control* Control::FromHwnd(HWND hwnd) { return hwnd ? Registry().Find(hwnd) : nullptr; }

bool Control::CreateOwn(HWND parent, const RECT& px, DWORD style, DWORD exStyle, const wchar_t* text) {
    if (!RegisterOnce()) return false;
    hwnd_ = CreateWindowExW(exStyle, kClassName, text, style, px.left, px.top, px.right - px.left,
                            px.bottom - px.top, parent, nullptr, ModuleInstance(), nullptr);
    if (!hwnd_) return false;
    // The object is registered before Proc is installed, so the first message Proc receives finds
    // it. Messages sent during CreateWindowExW itself, WM_CREATE among them, go to DefWindowProcW
    // and never reach Handle; set-up work belongs in the Create methods after this call.
    Registry().Add(hwnd_, this);
    SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Control::Proc));
    NoteChildWindow(parent, style);
    // Move compares against these values, so they must match the position the window was created
    // at.
    left_ = px.left;
    top_ = px.top;
    // Puts the new child on top of its earlier siblings, so where controls overlap the one created
    // later covers the others.
    if (parent && (style & WS_CHILD)) SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

// The window keeps the procedure of its system class, so Handle is not called for it. What the
// user does arrives through the parent's WM_COMMAND, which is why the parent must be a Container
// for OnCommand to run.
bool Control::CreateSystem(HWND parent, const wchar_t* cls, const RECT& px, DWORD style, DWORD exStyle,
                           const wchar_t* text) {
    // The result is ignored because the window does not use our class; the call is wanted here for
    // the common controls' initialisation.
    RegisterOnce();
    hwnd_ = CreateWindowExW(exStyle, cls, text, style, px.left, px.top, px.right - px.left, px.bottom - px.top,
                            parent, nullptr, ModuleInstance(), nullptr);
    if (!hwnd_) return false;
    Registry().Add(hwnd_, this);
    NoteChildWindow(parent, style);
    left_ = px.left;
    top_ = px.top;
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
    SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return true;
}

LRESULT CALLBACK Control::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // An unregistered window gets the default treatment. This covers the time in ~Control after
    // the registry entry has been removed, when messages of the destruction can still come in.
    Control* self = FromHwnd(hwnd);
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    // This is the last message a window receives. Clearing hwnd_ here lets an object outlive its
    // window, for example when the parent's window takes its children along: methods that test
    // hwnd_ then do nothing, and the destructor does not destroy the window twice.
    if (msg == WM_NCDESTROY) {
        Registry().Remove(hwnd);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    return self->Handle(msg, wp, lp);
}

void Control::SetMousePointer(LPCWSTR systemCursor) {
    cursor_ = systemCursor ? LoadCursorW(nullptr, systemCursor) : nullptr;
    if (!hwnd_) return;
    POINT p{};
    GetCursorPos(&p);
    // The system asks for a cursor only when the mouse moves, and not at all while the mouse is
    // captured, so a change during a drag or under a resting pointer has to be applied here.
    if (GetCapture() == hwnd_ || WindowFromPoint(p) == hwnd_) SetCursor(cursor_ ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
}

LRESULT Control::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    // A child's WM_SETCURSOR is offered to its parent first by DefWindowProcW. Comparing wp with
    // hwnd_ keeps a container from imposing its pointer on its children, and the HTCLIENT test
    // leaves borders to the system.
    if (msg == WM_SETCURSOR && reinterpret_cast<HWND>(wp) == hwnd_ && LOWORD(lp) == HTCLIENT) {
        SetCursor(cursor_ ? cursor_ : LoadCursorW(nullptr, IDC_ARROW));
        return TRUE;
    }
    return Default(msg, wp, lp);
}

void Control::Move(double left, double top) {
    if (!hwnd_) return;
    // Positions are rounded to whole pixels before the comparison, so an animation step from 10.1
    // to 10.4 gives 10 both times and causes no window call.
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
// The two corners of the RECT are mapped as two points. For a window without a parent GetParent
// returns null, which stands for the desktop, so the result stays in screen coordinates.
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
void Control::SetVisible(bool visible) {
    // SW_SHOWNA shows the window without activating it, so making a control appear does not take
    // the focus from the one in use.
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}
// Reads the window's own style bit rather than calling IsWindowVisible, so a control that was not
// hidden itself still counts as visible while its form is hidden.
bool Control::Visible() const { return hwnd_ && (GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE); }
void Control::SetEnabled(bool enabled) {
    if (hwnd_) EnableWindow(hwnd_, enabled);
}
void Control::SetCaption(const std::wstring& text) {
    if (hwnd_) SetWindowTextW(hwnd_, text.c_str());
}
std::wstring Control::Caption() const {
    if (!hwnd_) return {};
    // The extra character makes room for the terminator that GetWindowTextW writes. The string is
    // then cut to the count actually copied, since the reported length may be larger than the
    // text: for a text of 5 characters the buffer holds 6 and ends at 5.
    std::wstring s(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
    s.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, s.data(), static_cast<int>(s.size()))));
    return s;
}

void Control::PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) {
    Brush b(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    RECT r{destOrigin.x, destOrigin.y, destOrigin.x + area.right - area.left, destOrigin.y + area.bottom - area.top};
    FillRect(dc, &r, b.get());
}

void Control::PaintParentBackground(HDC dc) {
    // The control's rectangle in the parent tells the parent which part of its surface to paint,
    // and the destination {0, 0} places that part at the control's own corner. `dc` may be the
    // window's or an off-screen one of the same layout. A parent that is not one of our controls
    // gives plain button face.
    RECT mine = RectInParent(hwnd_);
    RECT client{};
    GetClientRect(hwnd_, &client);
    Control* parent = FromHwnd(GetParent(hwnd_));
    if (parent) {
        parent->PaintBackgroundFor(dc, mine, POINT{0, 0});
    } else {
        FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    }
}

// ---- Container ----

Container::~Container() {
    // Shapes may be destroyed after their container. With owner_ cleared, their destructors and
    // setters no longer call into it.
    for (Shape* shape : shapes_) shape->owner_ = nullptr;
}

void Container::RemoveShape(Shape* shape) { std::erase(shapes_, shape); }

void Container::InvalidateArea(const RECT& area) {
    InvalidateLater(hwnd_, area, RDW_INVALIDATE);
}

// Shapes are painted in the order they were added, so a later one covers an earlier one.
// IntersectRect fails for an empty rectangle, which means a shape of zero width or height is not
// painted.
void Container::PaintShapes(HDC dc, const RECT& area, POINT origin) const {
    for (const Shape* shape : shapes_) {
        RECT meet{};
        if (shape->Visible() && IntersectRect(&meet, &shape->Area(), &area)) shape->Paint(dc, origin);
    }
}

void Container::PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) {
    Brush b(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
    RECT r{destOrigin.x, destOrigin.y, destOrigin.x + area.right - area.left, destOrigin.y + area.bottom - area.top};
    FillRect(dc, &r, b.get());
}

LRESULT Container::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_COMMAND:
            // For a control's notification lp holds the window that sent it and the high word of
            // wp the code. Menu commands have a null lp, find no control and go on to the default
            // handling.
            if (Control* child = FromHwnd(reinterpret_cast<HWND>(lp))) {
                child->OnCommand(HIWORD(wp));
                return 0;
            }
            break;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: {
            HDC dc = reinterpret_cast<HDC>(wp);
            SetBkColor(dc, back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE));
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            // The system paints with the returned brush after this handler has returned, so the
            // brush has to outlive the call. It is made anew each time because `back` may have
            // changed or another container may have asked last.
            static Brush brush;
            brush.reset(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
            return reinterpret_cast<LRESULT>(brush.get());
        }
        // Reporting the background as erased leaves all painting to WM_PAINT, which fills the area
        // itself; a separate erase beforehand would show as flicker.
        case WM_ERASEBKGND: return 1;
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

// ---- Label ----

bool Label::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    return CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, caption.c_str());
}

void Label::SetCaption(const std::wstring& text) {
    // An unchanged caption causes no repaint, so code may set the same text on every tick at
    // little cost.
    if (Caption() == text) return;
    Control::SetCaption(text);
    InvalidateRect(hwnd_, nullptr, FALSE);
}

LRESULT Label::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        // Makes the label invisible to the mouse: clicks and moves go on to the window beneath it,
        // such as the picture it lies on.
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_PAINT: {
            PaintScope ps(hwnd_);
            RECT r{};
            GetClientRect(hwnd_, &r);
            // Paint off-screen, then copy, so a moving label does not flicker.
            MemoryDc mem = CreateMemoryDc();
            // A bitmap needs at least one pixel each way, so a label shrunk to nothing still gets
            // a 1 by 1 surface.
            Bitmap bmp = CreateDib(std::max<int>(1, r.right), std::max<int>(1, r.bottom));
            Selection sb(mem.get(), bmp.get());
            if (transparent) {
                PaintParentBackground(mem.get());
            } else {
                Brush b(CreateSolidBrush(back.Resolve()));
                FillRect(mem.get(), &r, b.get());
            }
            // BF_ADJUST shrinks r to the inside of the edge, so the text below is laid out within
            // the border. For a label of 100 by 20, r becomes {1, 1, 99, 19}, and the text
            // rectangle then loses one more pixel on the left and right.
            if (border) DrawEdge(mem.get(), &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
            Selection sf(mem.get(), font ? font : DefaultFont());
            SetBkMode(mem.get(), TRANSPARENT);
            SetTextColor(mem.get(), fore.Resolve());
            UINT fmt = DT_WORDBREAK | DT_NOPREFIX;
            fmt |= align == Align::Centre ? DT_CENTER : align == Align::Right ? DT_RIGHT : DT_LEFT;
            std::wstring text = Caption();
            RECT tr = r;
            if (border) InflateRect(&tr, -1, 0);
            DrawTextW(mem.get(), text.c_str(), -1, &tr, fmt);
            // r may have been shrunk by the border, so the full client size is read again;
            // otherwise the copy would miss the right and bottom edge.
            GetClientRect(hwnd_, &r);
            BitBlt(ps.dc(), 0, 0, r.right, r.bottom, mem.get(), 0, 0, SRCCOPY);
            return 0;
        }
        default: break;
    }
    return Control::Handle(msg, wp, lp);
}

// ---- FrameBox ----

bool FrameBox::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    // WS_CLIPCHILDREN keeps the frame's fill from painting over the controls inside it, and
    // WS_EX_CONTROLPARENT lets Tab navigation step into them.
    return CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                     caption.c_str());
}

LRESULT FrameBox::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_PAINT) {
        PaintScope ps(hwnd_);
        RECT r{};
        GetClientRect(hwnd_, &r);
        Brush b(CreateSolidBrush(back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE)));
        FillRect(ps.dc(), &r, b.get());
        Selection sf(ps.dc(), font ? font : DefaultFont());
        TEXTMETRICW tm{};
        GetTextMetricsW(ps.dc(), &tm);
        RECT edge = r;
        // The line runs through the middle of the caption: with a text height of 16 the frame
        // starts at y = 8.
        edge.top += tm.tmHeight / 2;
        DrawEdge(ps.dc(), &edge, EDGE_ETCHED, BF_RECT);
        std::wstring text = Caption();
        if (!text.empty()) {
            SIZE sz{};
            GetTextExtentPoint32W(ps.dc(), text.c_str(), static_cast<int>(text.size()), &sz);
            // Clears a gap in the etched line for the caption. The text starts at x = 10 and the
            // gap reaches from 8 to 12 plus the text width, which leaves two pixels free on either
            // side.
            RECT tr{8, 0, 8 + sz.cx + 4, tm.tmHeight};
            FillRect(ps.dc(), &tr, b.get());
            SetBkMode(ps.dc(), TRANSPARENT);
            SetTextColor(ps.dc(), GetSysColor(COLOR_BTNTEXT));
            TextOutW(ps.dc(), 10, 0, text.c_str(), static_cast<int>(text.size()));
        }
        PaintShapes(ps.dc(), ps.area(), POINT{0, 0});
        return 0;
    }
    return Container::Handle(msg, wp, lp);
}

// ---- PictureBox ----

bool PictureBox::Create(HWND parent, const RECT& px) {
    if (!CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, L"")) return false;
    // The canvas is created after the window because it takes the handle. It has the size of the
    // picture box and is filled with its own colour, or button face when none is given.
    canvas_ = std::make_unique<GdiCanvas>(hwnd_, px.right - px.left, px.bottom - px.top,
                                          back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE));
    return true;
}

void PictureBox::SetPicture(const std::shared_ptr<Bitmap>& picture) {
    if (!hwnd_) return;
    // With autoSize the window takes the bitmap's size, and a new canvas of that size replaces the
    // old one while keeping its back colour. A null or empty picture leaves the size alone and is
    // handed on as no picture.
    if (autoSize && picture && *picture) {
        BITMAP bm{};
        GetObjectW(picture->get(), sizeof(bm), &bm);
        if (bm.bmWidth != canvas_->Width() || bm.bmHeight != canvas_->Height()) {
            Resize(bm.bmWidth, bm.bmHeight);
            canvas_ = std::make_unique<GdiCanvas>(hwnd_, bm.bmWidth, bm.bmHeight, canvas_->BackColor());
            // The scratch bitmap has the size of the canvas, so it is dropped here and made again
            // by the next Compose.
            scratch_.reset();
        }
    }
    canvas_->SetPicture(picture ? picture->get() : nullptr);
}

void PictureBox::PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) {
    // Copies from the canvas, so a transparent child shows the drawing that lies under it and not
    // just the back colour. The shapes are not part of the canvas and do not appear in this copy.
    canvas_->CopyTo(dc, destOrigin.x, destOrigin.y, area.left, area.top, area.right - area.left, area.bottom - area.top);
}

// Puts canvas and shapes together off-screen and copies the result in one step, so a moving shape
// never shows half drawn. The area is placed at the scratch corner: for {40, 30, 100, 80} the work
// is 60 by 50 pixels, and a shape at (50, 35) is painted at (10, 5).
void PictureBox::Compose(HDC dest, RECT area) {
    const RECT buffer{0, 0, canvas_->Width(), canvas_->Height()};
    // Limits the work to the canvas, which also guarantees that the area fits into the scratch
    // bitmap. An area wholly outside paints nothing.
    if (!IntersectRect(&area, &area, &buffer)) return;
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (!scratch_) scratch_ = CreateDib(canvas_->Width(), canvas_->Height());
    Selection sel(scratchDc_.get(), scratch_.get());
    canvas_->CopyTo(scratchDc_.get(), 0, 0, area.left, area.top, w, h);
    PaintShapes(scratchDc_.get(), area, POINT{area.left, area.top});
    BitBlt(dest, area.left, area.top, w, h, scratchDc_.get(), 0, 0, SRCCOPY);
}

bool PictureBox::PaintNow(const std::vector<RECT>& areas) {
    // Child windows over the surface show what lies under them: they need real repaints.
    if (!hwnd_ || HasChildWindows() || !IsWindowVisible(hwnd_)) return false;
    // Draws through a window DC without validating anything, so a repaint the system has already
    // queued still comes.
    WindowDc dc(hwnd_);
    if (!dc.get()) return false;
    for (const RECT& a : areas) Compose(dc.get(), a);
    return true;
}

LRESULT PictureBox::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            PaintScope ps(hwnd_);
            canvas_->Presented();
            Compose(ps.dc(), ps.area());
            return 0;
        }
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
            // With the mouse captured, moves and the release still arrive when the pointer leaves
            // the control during a drag.
            SetCapture(hwnd_);
            if (onMouseDown) onMouseDown(ArgsOf(msg, wp, lp));
            return 0;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
            // wp lists the buttons that are still down after this release. Capture is kept until
            // the last one is up, so letting go of the right button does not end a drag made with
            // the left.
            if (!(wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
            if (onMouseUp) onMouseUp(ArgsOf(msg, wp, lp));
            return 0;
        case WM_MOUSEMOVE:
            if (onMouseMove) onMouseMove(ArgsOf(msg, wp, lp));
            return 0;
        default: break;
    }
    return Container::Handle(msg, wp, lp);
}

// ---- Image ----

bool Image::Create(HWND parent, const RECT& px) {
    return CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, L"");
}

void Image::SetPicture(std::shared_ptr<Bitmap> picture) {
    // Compares the pointers, not the pixels: drawing into the bitmap already shown and passing it
    // again causes no repaint.
    if (picture == picture_) return;
    picture_ = std::move(picture);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Image::SetToolTip(const std::wstring& text) {
    // An empty text does nothing, so a tip set earlier stays.
    if (!hwnd_ || text.empty()) return;
    if (!tip_) {
        tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               ModuleInstance(), nullptr);
        if (!tip_) return;
        SendMessageW(tip_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
    }
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    // The tool is the whole window, named by its handle, and TTF_SUBCLASS lets the tip watch the
    // window's mouse messages itself, so Handle has nothing to pass on.
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    // Removing the tool first makes the call work for a changed text as well; when there is no
    // such tool yet the removal has no effect.
    SendMessageW(tip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
}

LRESULT Image::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        case WM_DESTROY:
            // The tip is a pop-up owned by the top-level window, which outlives this form.
            if (tip_) DestroyWindow(tip_);
            tip_ = nullptr;
            break;
        case WM_PAINT: {
            PaintScope ps(hwnd_);
            RECT r{};
            GetClientRect(hwnd_, &r);
            if (!picture_ || !*picture_) {
                PaintParentBackground(ps.dc());
                return 0;
            }
            BITMAP bm{};
            GetObjectW(picture_->get(), sizeof(bm), &bm);
            MemoryDc mem = CreateMemoryDc();
            Selection sel(mem.get(), picture_->get());
            if (stretch) {
                SetStretchBltMode(ps.dc(), COLORONCOLOR);
                StretchBlt(ps.dc(), 0, 0, r.right, r.bottom, mem.get(), 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
            } else {
                // A picture smaller than the control in either direction leaves part of it
                // uncovered, so the parent's surface is painted first. A picture that covers
                // everything skips this step.
                if (bm.bmWidth < r.right || bm.bmHeight < r.bottom) PaintParentBackground(ps.dc());
                BitBlt(ps.dc(), 0, 0, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0, SRCCOPY);
            }
            return 0;
        }
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
            SetCapture(hwnd_);
            if (msg == WM_LBUTTONDOWN) pressed_ = true;
            if (onMouseDown) onMouseDown(ArgsOf(msg, wp, lp));
            return 0;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: {
            // Releasing the capture resets pressed_, so decide on the click first.
            const MouseArgs a = ArgsOf(msg, wp, lp);
            RECT r{};
            GetClientRect(hwnd_, &r);
            const POINT p{static_cast<LONG>(a.x), static_cast<LONG>(a.y)};
            // A click takes a left press and a left release, both on this control. Dragging off
            // and letting go gives onMouseUp but no onClick; dragging off and back again still
            // counts.
            const bool click = msg == WM_LBUTTONUP && pressed_ && PtInRect(&r, p);
            if (msg == WM_LBUTTONUP) pressed_ = false;
            if (!(wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
            if (onMouseUp) onMouseUp(a);
            // The release is reported before the click. `click` was settled above, so nothing
            // onMouseUp does to the control's state changes the outcome.
            if (click && onClick) onClick();
            return 0;
        }
        // Losing the capture, for instance to another window during a press, cancels the click in
        // progress.
        case WM_CAPTURECHANGED: pressed_ = false; return 0;
        case WM_MOUSEMOVE:
            if (onMouseMove) onMouseMove(ArgsOf(msg, wp, lp));
            return 0;
        default: break;
    }
    return Control::Handle(msg, wp, lp);
}

// ---- Shape ----

Shape::~Shape() {
    if (owner_) {
        // The area is invalidated while the shape still has an owner, so the place it covered is
        // painted again without it.
        owner_->InvalidateArea(rect_);
        owner_->RemoveShape(this);
    }
}

bool Shape::Create(HWND parent, const RECT& px) {
    rect_ = px;
    // The parent must be the window of one of our containers. With any other window the shape has
    // no owner: it keeps its state but is not painted.
    owner_ = dynamic_cast<Container*>(FromHwnd(parent));
    if (!owner_) return false;
    owner_->AddShape(this);
    owner_->InvalidateArea(rect_);
    return true;
}

void Shape::SetLine(int x1, int y1, int x2, int y2) {
    // Both the old and the new rectangle are invalidated, the first to wipe the former line and
    // the second to draw the new one.
    if (owner_ && visible_) owner_->InvalidateArea(rect_);
    kind = ShapeKind::Line;
    from_ = POINT{x1, y1};
    to_ = POINT{x2, y2};
    // The padding covers the pen's width and keeps the rectangle of a level or upright line from
    // being empty, which PaintShapes would skip. For a width of 1 the pad is 1, so a line from
    // (10, 20) to (30, 20) gets {9, 19, 32, 22}.
    const int pad = borderWidth / 2 + 1;
    rect_ = RECT{std::min(x1, x2) - pad, std::min(y1, y2) - pad, std::max(x1, x2) + pad + 1, std::max(y1, y2) + pad + 1};
    if (owner_ && visible_) owner_->InvalidateArea(rect_);
}

void Shape::Move(double left, double top) {
    const int x = static_cast<int>(std::lround(left)), y = static_cast<int>(std::lround(top));
    if (x == rect_.left && y == rect_.top) return;
    const RECT before = rect_;
    const int dx = x - rect_.left, dy = y - rect_.top;
    OffsetRect(&rect_, dx, dy);
    // The end points are kept apart from the rectangle and have to move by the same distance, or a
    // line would be painted outside its invalidated area.
    from_ = POINT{from_.x + dx, from_.y + dy};
    to_ = POINT{to_.x + dx, to_.y + dy};
    if (!owner_ || !visible_) return;
    // A short step repaints the one area that holds both places.
    RECT meet{}, both{};
    // For a 20 pixel square going from x = 10 to x = 13 the two places overlap and one area from
    // 10 to 33 is invalidated. After a long jump the two places are invalidated separately, so the
    // space between them is not repainted.
    if (IntersectRect(&meet, &before, &rect_) && UnionRect(&both, &before, &rect_)) {
        owner_->InvalidateArea(both);
    } else {
        owner_->InvalidateArea(before);
        owner_->InvalidateArea(rect_);
    }
}

void Shape::Resize(int width, int height) {
    if (owner_ && visible_) owner_->InvalidateArea(rect_);
    rect_.right = rect_.left + width;
    rect_.bottom = rect_.top + height;
    if (owner_ && visible_) owner_->InvalidateArea(rect_);
}

void Shape::SetVisible(bool visible) {
    if (visible == visible_) return;
    // The flag changes before the area is invalidated, and this happens for showing and hiding
    // alike: hiding needs the repaint to bring back what lies underneath.
    visible_ = visible;
    if (owner_) owner_->InvalidateArea(rect_);
}

// `origin` is the client point at the corner of dc. It is zero when painting straight to the
// window and the corner of the area when PictureBox::Compose paints into its scratch bitmap.
void Shape::Paint(HDC dc, POINT origin) const {
    if (!visible_) return;
    if (kind == ShapeKind::Line) {
        Pen pen(CreatePen(PS_SOLID, borderWidth, border.Resolve()));
        Selection sp(dc, pen.get());
        MoveToEx(dc, from_.x - origin.x, from_.y - origin.y, nullptr);
        LineTo(dc, to_.x - origin.x, to_.y - origin.y);
        SetPixelV(dc, to_.x - origin.x, to_.y - origin.y, border.Resolve());  // the end point belongs to the line
        return;
    }
    // A picture takes the place of the outline and fill. It is copied at its own scale and cut to
    // the shape's size.
    if (picture && *picture) {
        MemoryDc mem = CreateMemoryDc();
        Selection sel(mem.get(), picture->get());
        BitBlt(dc, rect_.left - origin.x, rect_.top - origin.y, Width(), Height(), mem.get(), 0, 0, SRCCOPY);
        return;
    }
    int w = Width(), h = Height();
    // A circle takes the shorter side and is centred in the rectangle: in 40 by 20 it is 20 across
    // and starts 10 pixels from the left.
    if (kind == ShapeKind::Circle) w = h = std::min(w, h);
    const int x = rect_.left - origin.x + (Width() - w) / 2, y = rect_.top - origin.y + (Height() - h) / 2;
    // Pen and brush are declared before the selections and so are destroyed after them; GDI does
    // not delete an object that is still selected into a DC.
    Pen pen(CreatePen(PS_SOLID, 1, border.Resolve()));
    Brush brush(CreateSolidBrush(fill.Resolve()));
    Selection sp(dc, pen.get());
    Selection sb(dc, filled ? static_cast<HGDIOBJ>(brush.get()) : GetStockObject(NULL_BRUSH));
    if (kind == ShapeKind::Rectangle) Rectangle(dc, x, y, x + w, y + h);
    else Ellipse(dc, x, y, x + w, y + h);
}

// ---- CheckBox / OptionButton ----

bool CheckBox::Create(HWND parent, const RECT& px, const std::wstring& caption, bool pushStyle) {
    // BS_CHECKBOX, unlike the automatic style, does not change its mark when clicked. OnCommand
    // works out the new value and SetValue sets the mark, so value_ and the window change in one
    // place.
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_CHECKBOX | BS_MULTILINE;
    if (pushStyle) style |= BS_PUSHLIKE;
    return CreateSystem(parent, L"BUTTON", px, style, 0, caption.c_str());
}

void CheckBox::SetValue(int value) {
    // Any non-zero value counts as 1. Setting the value it already has ends here and does not call
    // onClick, which also stops a handler that sets the same value again from recursing.
    value = value ? 1 : 0;
    if (value == value_) return;
    value_ = value;
    if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    // onClick runs for changes made by code as well as by the user, and after value_ and the mark
    // have been updated, so the handler reads the new state.
    if (onClick) onClick();
}

void CheckBox::OnCommand(WORD code) {
    if (code == BN_CLICKED) SetValue(value_ ? 0 : 1);
}

bool OptionButton::Create(HWND parent, const RECT& px, const std::wstring& caption) {
    return CreateSystem(parent, L"BUTTON", px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP | BS_RADIOBUTTON,
                        0, caption.c_str());
}

void OptionButton::SetValue(bool value) {
    // Clearing a button does not call onClick. Selecting another one therefore gives a single
    // call, for the button that was selected.
    if (!value) {
        value_ = false;
        if (hwnd_) SendMessageW(hwnd_, BM_SETCHECK, BST_UNCHECKED, 0);
        return;
    }
    if (hwnd_) {
        // Only one option button of a container is set.
        for (HWND sib = GetWindow(GetParent(hwnd_), GW_CHILD); sib; sib = GetWindow(sib, GW_HWNDNEXT)) {
            if (sib == hwnd_) continue;
            if (auto* other = dynamic_cast<OptionButton*>(FromHwnd(sib))) other->SetValue(false);
        }
        SendMessageW(hwnd_, BM_SETCHECK, BST_CHECKED, 0);
    }
    value_ = true;
    // There is no test for an unchanged value here: selecting the option that is already selected
    // calls onClick again.
    if (onClick) onClick();
}

void OptionButton::OnCommand(WORD code) {
    if (code == BN_CLICKED) SetValue(true);
}

// ---- Slider ----

namespace {
constexpr int kThumbWidth = 11;
constexpr int kMargin = 8;
}  // namespace

Slider::~Slider() {
    // The model outlives its window when the form is created again.
    if (model_) model_->onRedraw = nullptr;
}

bool Slider::Create(HWND parent, const RECT& px, SliderModel& model) {
    // The slider keeps a pointer only, so the model has to live at least as long as the slider.
    model_ = &model;
    if (!CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, L"")) return false;
    model_->onRedraw = [this] {
        if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
    };
    return true;
}

// Maps a value to the x of the thumb's centre, with a margin left free at each end. For a width of
// 216 the usable part is 200, so in a range of 0 to 100 the value 25 lies at 8 + 50 = 58. An empty
// range puts the thumb at the left margin and avoids a division by zero.
int Slider::ThumbCentre(int value) const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    const int span = model_->Max() - model_->Min();
    const int usable = std::max<int>(1, r.right - 2 * kMargin);
    if (span <= 0) return kMargin;
    return kMargin + MulDiv(value - model_->Min(), usable, span);
}

int Slider::ValueAt(int x) const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    const int span = model_->Max() - model_->Min();
    const int usable = std::max<int>(1, r.right - 2 * kMargin);
    // The inverse of ThumbCentre, rounded to the nearest value. With a width of 216 and a range of
    // 0 to 100, x = 58 gives 25 and x = 0 gives -4, which the clamp raises to 0; a drag beyond the
    // ends thus stops at the limits.
    const double v = model_->Min() + static_cast<double>(x - kMargin) * span / usable;
    return std::clamp(static_cast<int>(std::lround(v)), model_->Min(), model_->Max());
}

RECT Slider::ThumbRect() const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    const int c = ThumbCentre(model_->Value());
    // The right edge is exclusive, hence the extra 1: a centre of 58 gives 53 to 64, which is 11
    // pixels. The thumb takes the upper two thirds of the height, leaving the rest for the ticks,
    // and its bottom does not go above 6.
    return RECT{c - kThumbWidth / 2, 2, c + kThumbWidth / 2 + 1, std::max<LONG>(6, r.bottom * 2 / 3)};
}

LRESULT Slider::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        // Without this answer the dialog navigation would use the arrow keys to move between
        // controls, and WM_KEYDOWN below would not see them.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_SETFOCUS:
        // The focus rectangle is part of the painting, so gaining or losing the focus needs a
        // repaint.
        case WM_KILLFOCUS: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
        case WM_PAINT: {
            PaintScope ps(hwnd_);
            RECT r{};
            GetClientRect(hwnd_, &r);
            MemoryDc mem = CreateMemoryDc();
            Bitmap bmp = CreateDib(std::max<int>(1, r.right), std::max<int>(1, r.bottom));
            Selection sb(mem.get(), bmp.get());
            PaintParentBackground(mem.get());
            const RECT thumb = ThumbRect();
            const int trackY = (thumb.top + thumb.bottom) / 2;
            RECT track{kMargin - 2, trackY - 2, r.right - kMargin + 2, trackY + 2};
            DrawEdge(mem.get(), &track, EDGE_SUNKEN, BF_RECT);
            // Ticks at every large step.
            Pen tick(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
            Selection sp(mem.get(), tick.get());
            // A step of at least 1 keeps the loop below from running forever on a large change of
            // 0. Ticks are counted from the minimum, so a range of 0 to 100 with a step of 30 has
            // its last one at 90.
            const int step = std::max(1, model_->LargeChange());
            for (int v = model_->Min(); v <= model_->Max(); v += step) {
                const int x = ThumbCentre(v);
                MoveToEx(mem.get(), x, thumb.bottom + 2, nullptr);
                LineTo(mem.get(), x, thumb.bottom + 6);
            }
            RECT t = thumb;
            FillRect(mem.get(), &t, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(mem.get(), &t, EDGE_RAISED, BF_RECT);
            if (GetFocus() == hwnd_) {
                RECT f = r;
                DrawFocusRect(mem.get(), &f);
            }
            BitBlt(ps.dc(), 0, 0, r.right, r.bottom, mem.get(), 0, 0, SRCCOPY);
            return 0;
        }
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd_);
            const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            const RECT thumb = ThumbRect();
            // Only x is compared, so a press above or below the thumb still takes hold of it. A
            // press beside it moves one large step towards the pointer.
            if (p.x >= thumb.left && p.x < thumb.right) {
                dragging_ = true;
                SetCapture(hwnd_);
            } else {
                model_->StepLarge(p.x < thumb.left ? -1 : +1);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            // The model gets the value under the pointer, without regard to where the thumb was
            // gripped, so its centre jumps to the pointer on the first move. The repaint comes
            // back through the model's onRedraw.
            if (dragging_) model_->SetValue(ValueAt(GET_X_LPARAM(lp)));
            return 0;
        case WM_LBUTTONUP:
            if (dragging_) {
                dragging_ = false;
                ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED: dragging_ = false; return 0;
        case WM_KEYDOWN:
            switch (wp) {
                case VK_LEFT: case VK_UP: model_->StepSmall(-1); return 0;
                case VK_RIGHT: case VK_DOWN: model_->StepSmall(+1); return 0;
                case VK_PRIOR: model_->StepLarge(-1); return 0;
                case VK_NEXT: model_->StepLarge(+1); return 0;
                case VK_HOME: model_->SetValue(model_->Min()); return 0;
                case VK_END: model_->SetValue(model_->Max()); return 0;
                default: break;
            }
            break;
        default: break;
    }
    return Control::Handle(msg, wp, lp);
}

// ---- Timer ----

bool Timer::Create(std::int32_t intervalMs, bool enabled) {
    // A message-only window receives WM_TIMER without being shown. It has no WS_CHILD style and
    // does not belong to the form's window, so it is destroyed with the Timer object instead.
    if (!CreateOwn(HWND_MESSAGE, RECT{0, 0, 0, 0}, 0, 0, L"")) return false;
    interval_ = intervalMs;
    enabled_ = enabled;
    Restart();
    return true;
}

void Timer::Restart() {
    if (!hwnd_) return;
    // Each change goes through here. The running timer is stopped first, so a new interval counts
    // in full from now; an interval of zero or less leaves the timer stopped even when it is
    // enabled.
    KillTimer(hwnd_, 1);
    if (enabled_ && interval_ > 0) SetTimer(hwnd_, 1, static_cast<UINT>(interval_), nullptr);
}

void Timer::SetInterval(std::int32_t ms) {
    interval_ = ms;
    Restart();
}

void Timer::Stop() {
    enabled_ = false;
    Restart();
}

void Timer::SetTimerEnabled(bool enabled) {
    enabled_ = enabled;
    Restart();
}

LRESULT Timer::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_TIMER && wp == 1) {
        // Declared before the handler runs, so the batch spans all of onTick and ends only after
        // it.
        PaintBatch batch;
        if (onTick) onTick();
        return 0;
    }
    if (msg == WM_DESTROY) KillTimer(hwnd_, 1);
    return Control::Handle(msg, wp, lp);
}

void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& title) {
    // The message box runs its own message loop and returns only when it is closed, so pending
    // painting is flushed first instead of waiting behind it.
    FlushPaintBatch();
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK);
}

// ---- Form ----

Form::~Form() {
    // Children's windows go with the form's window; their objects afterwards.
    if (hwnd_) {
        // The window is destroyed here, while the object is still a Form with its children, so
        // that WM_DESTROY reaches Form::Handle and stops the timers. Proc has cleared hwnd_ by the
        // time ~Control runs, which then has nothing left to destroy.
        HWND h = hwnd_;
        DestroyWindow(h);
    }
}

bool Form::Create(HWND parent, const RECT& px) {
    // Without a parent the form becomes a pop-up window; with one it is a child inside it.
    const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    return CreateOwn(parent, px, style, WS_EX_CONTROLPARENT, name_.c_str());
}

HWND Form::ParentWindowOf(const wchar_t* parent) const {
    // No parent name means the form itself, and so does a name that is not found. Find knows only
    // the children created so far, so a table row placed before its parent ends up on the form.
    if (!parent) return hwnd_;
    Control* c = Find(parent);
    return c ? c->Hwnd() : hwnd_;
}

LRESULT Form::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    // The timers are message-only windows that outlive the form's window; once it
    // is destroyed (the container deactivated the control) they must not tick.
    if (msg == WM_DESTROY)
        for (const auto& child : children_)
            if (auto* timer = dynamic_cast<Timer*>(child.get())) timer->Stop();
    return Container::Handle(msg, wp, lp);
}

void Form::NoSuchChild(const std::wstring& name) const {
    std::string text = "form ";
    for (wchar_t c : name_) text += c < 128 ? static_cast<char>(c) : '?';
    text += " has no child '";
    for (wchar_t c : name) text += c < 128 ? static_cast<char>(c) : '?';
    // Tells the two failures apart: a name that exists was asked for as the wrong type, while any
    // other is missing altogether. Characters beyond ASCII are shown as '?', since the exception
    // text is narrow.
    text += Find(name) ? "' of that kind" : "'";
    throw std::logic_error(text);
}

Control* Form::Find(const std::wstring& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void Form::Build(std::span<const ControlSpec> table) {
    for (const ControlSpec& s : table) {
        const HWND parent = ParentWindowOf(s.parent);
        const RECT px = PixelRect(s.left, s.top, s.width, s.height, !(s.flags & kPixels));
        const std::wstring caption = s.caption ? s.caption : L"";
        std::unique_ptr<Control> control;
        switch (s.kind) {
            case Kind::Label: {
                auto c = std::make_unique<Label>(s.name);
                // A colour the table does not give leaves the control's own default in place.
                if (s.back.IsSet()) c->back = s.back;
                if (s.fore.IsSet()) c->fore = s.fore;
                c->border = s.flags & kBorder;
                c->transparent = s.flags & kTransparent;
                c->align = (s.flags & kCentre) ? Align::Centre : (s.flags & kRight) ? Align::Right : Align::Left;
                c->font = (s.flags & kTitleFont) ? TitleFont() : DefaultFont();
                c->Create(parent, px, caption);
                control = std::move(c);
                break;
            }
            case Kind::Frame: {
                auto c = std::make_unique<FrameBox>(s.name);
                if (s.back.IsSet()) c->back = s.back;
                c->Create(parent, px, caption);
                control = std::move(c);
                break;
            }
            case Kind::PictureBox: {
                auto c = std::make_unique<PictureBox>(s.name);
                if (s.back.IsSet()) c->back = s.back;
                c->autoSize = s.flags & kAutoSize;
                c->Create(parent, px);
                control = std::move(c);
                break;
            }
            case Kind::Image: {
                auto c = std::make_unique<Image>(s.name);
                c->stretch = s.flags & kStretch;
                c->Create(parent, px);
                if (s.toolTip) c->SetToolTip(s.toolTip);
                control = std::move(c);
                break;
            }
            case Kind::Shape: {
                auto c = std::make_unique<Shape>(s.name);
                c->kind = (s.flags & kCircle) ? ShapeKind::Circle : ShapeKind::Rectangle;
                if (s.back.IsSet()) c->fill = s.back;
                if (s.fore.IsSet()) c->border = s.fore;
                c->Create(parent, px);
                control = std::move(c);
                break;
            }
            case Kind::Line: {
                auto c = std::make_unique<Shape>(s.name);
                if (s.fore.IsSet()) c->border = s.fore;
                // The line is created with an empty rectangle just to join its container; SetLine
                // then works out the real one and invalidates it.
                c->Create(parent, RECT{});
                const bool twips = !(s.flags & kPixels);
                // For a line the row's width and height hold the second end point, not a size.
                // Each point is converted as a rectangle of no size, of which only the corner is
                // used.
                const RECT a = PixelRect(s.left, s.top, 0, 0, twips), b = PixelRect(s.width, s.height, 0, 0, twips);
                c->SetLine(a.left, a.top, b.left, b.top);
                control = std::move(c);
                break;
            }
            case Kind::CheckBox: {
                auto c = std::make_unique<CheckBox>(s.name);
                c->Create(parent, px, caption, s.flags & kPushStyle);
                // The form hands out the control only after Build has stored it, so no onClick
                // handler is attached yet and the initial mark raises no click.
                if (s.flags & kChecked) c->SetValue(1);
                control = std::move(c);
                break;
            }
            case Kind::OptionButton: {
                auto c = std::make_unique<OptionButton>(s.name);
                c->Create(parent, px, caption);
                control = std::move(c);
                break;
            }
        }
        if (s.flags & kHidden) control->SetVisible(false);
        // byName_ borrows the pointer and children_ owns the object; moving the unique_ptr does
        // not change its address. If a name occurs twice, both children exist but the lookup finds
        // the later one.
        byName_[s.name] = control.get();
        children_.push_back(std::move(control));
    }
}

Slider& Form::AddSlider(const wchar_t* name, const wchar_t* parent, int left, int top, int width, int height,
                        SliderModel& model, bool hidden) {
    auto c = std::make_unique<Slider>(name);
    // Position and size are always taken as twips here; there is no pixel flag as in the table.
    c->Create(ParentWindowOf(parent), PixelRect(left, top, width, height, true), model);
    if (hidden) c->SetVisible(false);
    Slider& ref = *c;
    byName_[name] = c.get();
    children_.push_back(std::move(c));
    return ref;
}

Timer& Form::AddTimer(const wchar_t* name, std::int32_t intervalMs) {
    auto c = std::make_unique<Timer>(name);
    // The timer starts at once, before the caller can set onTick. Ticks arrive through the message
    // loop, so a handler set right after this call misses none.
    c->Create(intervalMs, true);
    Timer& ref = *c;
    byName_[name] = c.get();
    children_.push_back(std::move(c));
    return ref;
}

}  // namespace sim::win
