/*
 * Gives a form its pictures and drawn figures, as two sorts of control. An Image owns a window and
 * does its painting, mouse and key work in Handle, turning a press and release into onClick. A
 * Shape holds a rectangle and, for a line, two end points; its setters update these and pass the
 * touched areas to the owner container, which has Paint draw them. TakeStateFrom carries state
 * over from the control that is being replaced.
 */
#include "images_and_shapes.h"

#include "control_support.h"
#include "fonts.h"
#include "form.h"
#include "gdi_owners.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace sim::win {

// ---- Image ----

bool Image::Create(HWND parent, const RECT& px) {
    return CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, L"");
}

void Image::SetPicture(std::shared_ptr<Bitmap> picture) {
    // Pointers are compared, not pixels: a bitmap redrawn in place and set again asks for no
    // repaint.
    if (picture == picture_) return;
    picture_ = std::move(picture);
    if (hwnd_) InvalidateRect(hwnd_, nullptr, FALSE);
}

void Image::TakeStateFrom(Control& old) {
    Control::TakeStateFrom(old);
    if (auto* before = dynamic_cast<Image*>(&old)) SetPicture(before->picture_);
}

bool Image::DoDefaultAction(long child) {
    if (child != CHILDID_SELF || !onClick || !IsWindowEnabled(hwnd_)) return false;
    onClick();
    return true;
}

void Image::SetToolTip(const std::wstring& text) {
    if (!hwnd_ || text.empty()) return;
    tipText_ = text;
    if (!tip_) {
        tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr,
                               ModuleInstance(), nullptr);
        if (!tip_) return;
        SendMessageW(tip_, WM_SETFONT, reinterpret_cast<WPARAM>(DefaultFont()), FALSE);
    }
    TTTOOLINFOW ti{};
    ti.cbSize = sizeof(ti);
    ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    ti.hwnd = hwnd_;
    ti.uId = reinterpret_cast<UINT_PTR>(hwnd_);
    ti.lpszText = const_cast<wchar_t*>(text.c_str());
    // A tool is known by hwnd and uId, so the delete lets a later call replace the text; on the
    // first call it finds nothing.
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
                // WM_ERASEBKGND erased nothing, so a strip the picture leaves bare must be filled
                // here. With a 32 by 32 picture in a 40 by 32 window, 32 < 40 and the parent's
                // background goes down first.
                if (bm.bmWidth < r.right || bm.bmHeight < r.bottom) PaintParentBackground(ps.dc());
                BitBlt(ps.dc(), 0, 0, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0, SRCCOPY);
            }
            if (GetFocus() == hwnd_ && FormOf(hwnd_) && FormOf(hwnd_)->ShowsFocusCues()) {
                InflateRect(&r, -2, -2);
                DrawFocusRect(ps.dc(), &r);
            }
            return 0;
        }
        case WM_SETFOCUS:
        case WM_KILLFOCUS: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTTAB;
        case WM_KEYDOWN:
            // Space and Enter on a focused picture button: the press and the click, as by the
            // mouse (a held key does not click again).
            if ((wp == VK_SPACE || wp == VK_RETURN) && !(lp & (1 << 30))) {
                if (onMouseDown) onMouseDown(MouseArgs{.button = 1});
                if (onClick) onClick();
                return 0;
            }
            break;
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
            // A click needs a left press begun here and a release inside. PtInRect leaves out the
            // right and bottom edges: in a window 100 wide, x = 99 clicks and x = 100 does not.
            const bool click = msg == WM_LBUTTONUP && pressed_ && PtInRect(&r, p);
            if (msg == WM_LBUTTONUP) pressed_ = false;
            // wp names the buttons still down. With left and right held, releasing right keeps the
            // capture and pressed_, so the left release can still click.
            if (!(wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
            if (onMouseUp) onMouseUp(a);
            if (click && onClick) onClick();
            return 0;
        }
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
    // owner_ is a plain pointer: here it must be null or point to a live container.
    if (owner_) {
        owner_->InvalidateArea(rect_);
        owner_->RemoveShape(this);
    }
}

bool Shape::Create(HWND parent, const RECT& px) {
    rect_ = px;
    // A parent that is not a Container makes this fail; owner_ is then null and the setters just
    // record their values.
    owner_ = dynamic_cast<Container*>(FromHwnd(parent));
    if (!owner_) return false;
    owner_->AddShape(this);
    owner_->InvalidateArea(rect_);
    return true;
}

void Shape::TakeStateFrom(Control& old) {
    auto* before = dynamic_cast<Shape*>(&old);
    if (!before) return;
    border = before->border;
    fill = before->fill;
    filled = before->filled;
    borderWidth = before->borderWidth;
    picture = before->picture;
    if (before->kind == ShapeKind::Line) {
        // Needs borderWidth copied already, since SetLine sizes the padding from it.
        SetLine(before->from_.x, before->from_.y, before->to_.x, before->to_.y);
    } else {
        kind = before->kind;
        Move(before->Left(), before->Top());
        Resize(before->Width(), before->Height());
    }
    SetVisible(before->visible_);
}

void Shape::SetToolTip(const std::wstring& text) {
    tip_ = text;
    if (owner_) owner_->SetShapeTip(*this, text);
}

void Shape::Moved() {
    if (owner_ && !tip_.empty()) owner_->MoveShapeTip(*this);
}

void Shape::SetLine(int x1, int y1, int x2, int y2) {
    if (owner_ && visible_) owner_->InvalidateArea(rect_);
    kind = ShapeKind::Line;
    from_ = POINT{x1, y1};
    to_ = POINT{x2, y2};
    // The padding covers the pen's thickness on both sides, and the extra 1 is there because right
    // and bottom are exclusive. A line from (10, 20) to (50, 20) with borderWidth 3 has pad 2 and
    // the area 8, 18, 53, 23.
    const int pad = borderWidth / 2 + 1;
    rect_ = RECT{std::min(x1, x2) - pad, std::min(y1, y2) - pad, std::max(x1, x2) + pad + 1, std::max(y1, y2) + pad + 1};
    if (owner_ && visible_) owner_->InvalidateArea(rect_);
}

void Shape::Move(double left, double top) {
    // Places are whole pixels and the fraction is dropped, so a caller moving in small steps must
    // keep the exact position itself: from 10, a move to 10.4 does nothing, and one to 10.5 goes
    // to 11.
    const int x = static_cast<int>(std::lround(left)), y = static_cast<int>(std::lround(top));
    if (x == rect_.left && y == rect_.top) return;
    const RECT before = rect_;
    const int dx = x - rect_.left, dy = y - rect_.top;
    OffsetRect(&rect_, dx, dy);
    from_ = POINT{from_.x + dx, from_.y + dy};
    to_ = POINT{to_.x + dx, to_.y + dy};
    Moved();
    if (!owner_ || !visible_) return;
    // A short step repaints the one area that holds both places.
    RECT meet{}, both{};
    // A sprite 10 wide going from 100 to 104 overlaps its old place, so 100 to 114 is repainted
    // once; going to 200 it does not, and two areas 10 wide are cheaper than one 110 wide.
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
    Moved();
    if (owner_ && visible_) owner_->InvalidateArea(rect_);
}

void Shape::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = visible;
    Moved();
    // No test of visible_: hiding needs the repaint as much as showing.
    if (owner_) owner_->InvalidateArea(rect_);
}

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
    if (picture && *picture) {
        MemoryDc mem = CreateMemoryDc();
        Selection sel(mem.get(), picture->get());
        BitBlt(dc, rect_.left - origin.x, rect_.top - origin.y, Width(), Height(), mem.get(), 0, 0, SRCCOPY);
        return;
    }
    int w = Width(), h = Height();
    // A circle takes the shorter side and is centred: in a 40 by 30 area it is 30 across and
    // starts 5 pixels in from the left.
    if (kind == ShapeKind::Circle) w = h = std::min(w, h);
    const int x = rect_.left - origin.x + (Width() - w) / 2, y = rect_.top - origin.y + (Height() - h) / 2;
    // One pixel wide whatever borderWidth says: a thicker pen is centred on the edge and would
    // draw outside rect_, the area that gets invalidated.
    Pen pen(CreatePen(PS_SOLID, 1, border.Resolve()));
    Brush brush(CreateSolidBrush(fill.Resolve()));
    Selection sp(dc, pen.get());
    Selection sb(dc, filled ? static_cast<HGDIOBJ>(brush.get()) : GetStockObject(NULL_BRUSH));
    if (kind == ShapeKind::Rectangle) Rectangle(dc, x, y, x + w, y + h);
    else Ellipse(dc, x, y, x + w, y + h);
}

}  // namespace sim::win
