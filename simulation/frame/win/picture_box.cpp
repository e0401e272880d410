#include "picture_box.h"

#include "control_support.h"
#include "form.h"
#include "gdi_owners.h"

#include <windowsx.h>

namespace sim::win {

// ---- PictureBox ----

bool PictureBox::Create(HWND parent, const RECT& px) {
    if (!CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, L"")) return false;
    canvas_ = std::make_unique<GdiCanvas>(hwnd_, px.right - px.left, px.bottom - px.top,
                                          back.IsSet() ? back.Resolve() : GetSysColor(COLOR_BTNFACE));
    if (fore.IsSet()) {
        const COLORREF c = fore.Resolve();
        canvas_->SetForeColor(Rgb{GetRValue(c), GetGValue(c), GetBValue(c)});
    }
    return true;
}

void PictureBox::SetPicture(const std::shared_ptr<Bitmap>& picture) {
    if (!hwnd_) return;
    if (autoSize && picture && *picture) {
        BITMAP bm{};
        GetObjectW(picture->get(), sizeof(bm), &bm);
        if (bm.bmWidth != canvas_->Width() || bm.bmHeight != canvas_->Height()) {
            Resize(bm.bmWidth, bm.bmHeight);
            canvas_ = std::make_unique<GdiCanvas>(hwnd_, bm.bmWidth, bm.bmHeight, canvas_->BackColor());
            scratch_.reset();
        }
    }
    canvas_->SetPicture(picture ? picture->get() : nullptr);
}

void PictureBox::TakeStateFrom(Control& old) {
    Control::TakeStateFrom(old);
    auto* before = dynamic_cast<PictureBox*>(&old);
    if (!before || !hwnd_) return;
    GdiCanvas& was = before->Canvas();
    if (was.Width() != canvas_->Width() || was.Height() != canvas_->Height()) {
        // An auto-sized box had taken its picture's size.
        Resize(was.Width(), was.Height());
        canvas_ = std::make_unique<GdiCanvas>(hwnd_, was.Width(), was.Height(), was.BackColor());
        scratch_.reset();
    }
    canvas_->TakeOver(was);
}

void PictureBox::PaintBackgroundFor(HDC dc, const RECT& area, POINT destOrigin) {
    canvas_->CopyTo(dc, destOrigin.x, destOrigin.y, area.left, area.top, area.right - area.left, area.bottom - area.top);
}

bool PictureBox::Describe(long child, AccessFacts& f) const {
    if (!Container::Describe(child, f)) return false;
    const long item = child - AccessIdOfItem(0);
    if (child == CHILDID_SELF || item < 0 || !itemArea) return true;
    f.area = itemArea(static_cast<int>(item));
    f.state |= STATE_SYSTEM_FOCUSABLE;
    if (item == focusItem_ && GetFocus() == hwnd_) f.state |= STATE_SYSTEM_FOCUSED;
    return true;
}

void PictureBox::SetFocusItem(int item) {
    focusItem_ = item;
    RefreshFocusMark();
}

void PictureBox::RefreshFocusMark() {
    RECT want{};
    const Form* form = hwnd_ ? FormOf(hwnd_) : nullptr;
    if (focusItem_ >= 0 && itemArea && GetFocus() == hwnd_ && form && form->ShowsFocusCues()) {
        want = itemArea(focusItem_);
        InflateRect(&want, 3, 3);
    }
    if (EqualRect(&want, &mark_)) return;
    if (!IsRectEmpty(&mark_)) InvalidateArea(mark_);
    mark_ = want;
    if (!IsRectEmpty(&mark_)) InvalidateArea(mark_);
}

// A dotted frame (the system's focus rectangle, twice, so it reads on any picture),
// drawn over what `area` of dest shows.
void PictureBox::PaintFocusMark(HDC dest, const RECT& area) const {
    RECT meet{};
    if (IsRectEmpty(&mark_) || !IntersectRect(&meet, &mark_, &area)) return;
    const int saved = SaveDC(dest);
    IntersectClipRect(dest, area.left, area.top, area.right, area.bottom);
    RECT r = mark_;
    DrawFocusRect(dest, &r);
    InflateRect(&r, -1, -1);
    DrawFocusRect(dest, &r);
    RestoreDC(dest, saved);
}

void PictureBox::Compose(HDC dest, RECT area) {
    const RECT buffer{0, 0, canvas_->Width(), canvas_->Height()};
    if (!IntersectRect(&area, &area, &buffer)) return;
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (!scratch_) scratch_ = CreateDib(canvas_->Width(), canvas_->Height());
    if (!HasShapesIn(area)) {
        // Nothing lies over the buffer there: one copy straight from it.
        canvas_->CopyTo(dest, area.left, area.top, area.left, area.top, w, h);
        PaintFocusMark(dest, area);
        return;
    }
    Selection sel(scratchDc_.get(), scratch_.get());
    canvas_->CopyTo(scratchDc_.get(), 0, 0, area.left, area.top, w, h);
    PaintShapes(scratchDc_.get(), area, POINT{area.left, area.top});
    BitBlt(dest, area.left, area.top, w, h, scratchDc_.get(), 0, 0, SRCCOPY);
    PaintFocusMark(dest, area);
}

bool PictureBox::PaintNow(const std::vector<RECT>& areas) {
    // Child windows over the surface show what lies under them: they need real repaints.
    if (!hwnd_ || HasChildWindows() || !IsWindowVisible(hwnd_)) return false;
    WindowDc dc(hwnd_);
    if (!dc.get()) return false;
    // One copy of the area that holds them all: each copy to the window costs far more
    // than the pixels it carries, and a step's areas lie close together.
    RECT all{};
    for (const RECT& a : areas) UnionRect(&all, &all, &a);
    Compose(dc.get(), all);
    // What was pending is on the window now, the whole canvas too when it was asked
    // for: later changes must be painted again.
    canvas_->Presented();
    return true;
}

LRESULT PictureBox::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND: return 1;
        case WM_DESTROY:
            // Drawing may go on without the window; it shows when the form is made again.
            canvas_->Detach();
            break;
        case WM_PAINT: {
            PaintScope ps(hwnd_);
            canvas_->Presented();
            Compose(ps.dc(), ps.area());
            return 0;
        }
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN:
            if (Form* form = itemArea ? FormOf(hwnd_) : nullptr)
                form->FocusItemAt(*this, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
            SetCapture(hwnd_);
            if (onMouseDown) onMouseDown(ArgsOf(msg, wp, lp));
            return 0;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
            if (!(wp & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) ReleaseCapture();
            if (onMouseUp) onMouseUp(ArgsOf(msg, wp, lp));
            RefreshFocusMark();
            return 0;
        case WM_MOUSEMOVE:
            if (onMouseMove) onMouseMove(ArgsOf(msg, wp, lp));
            if (!IsRectEmpty(&mark_)) RefreshFocusMark();  // a drag may have moved the focused object
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: RefreshFocusMark(); return 0;
        case WM_GETDLGCODE: return itemArea ? DLGC_WANTALLKEYS | DLGC_WANTTAB : 0;
        case WM_KEYDOWN:
            if (focusItem_ >= 0 && onItemKey && onItemKey(focusItem_, KeyOf(wp), GetKeyState(VK_CONTROL) < 0)) {
                RefreshFocusMark();
                NotifyAccess(EVENT_OBJECT_LOCATIONCHANGE, AccessIdOfItem(focusItem_));
                NotifyAccess(EVENT_OBJECT_VALUECHANGE, AccessIdOfItem(focusItem_));
                return 0;
            }
            break;
        default: break;
    }
    return Container::Handle(msg, wp, lp);
}

}  // namespace sim::win
