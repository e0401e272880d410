/*
 * Draws a horizontal slider over a SliderModel and turns mouse and key input into changes of that
 * model. The value lives in the model alone: input handlers call the model, its redraw hook
 * invalidates the window, and the next paint asks the model where the thumb belongs. ThumbCentre
 * and ValueAt convert between values and client pixels, so both must use the same margins. Create
 * has to run before any other method, since they dereference the model unchecked.
 */
#include "slider_window.h"

#include "control_support.h"
#include "form.h"
#include "gdi_owners.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

namespace sim::win {

// ---- Slider ----

namespace {
constexpr int kThumbWidth = 11;
constexpr int kMargin = 8;

// The model's redraw hook, naming the slider it repaints.
struct RepaintSlider {
    const Slider* slider;
    void operator()() const {
        // With a null handle InvalidateRect would repaint every window on the desktop.
        if (slider->Hwnd()) InvalidateRect(slider->Hwnd(), nullptr, FALSE);
        // A value its echo label shows changes with the label's text.
        if (!slider->access.valueFrom) slider->NotifyAccess(EVENT_OBJECT_VALUECHANGE);
    }
};
}  // namespace

Slider::~Slider() {
    // The model outlives its window when the form is created again; by then the
    // new slider over it may have hooked itself in, and keeps its hook. When the
    // form itself goes, the model may already be gone.
    if (!model_ || !modelAlive_ || !*modelAlive_) return;
    // The hook is recognised by its stored type and slider pointer, so one set by a newer slider
    // stays in place.
    if (const auto* hook = model_->onRedraw.target<RepaintSlider>(); hook && hook->slider == this)
        model_->onRedraw = nullptr;
}

bool Slider::Create(HWND parent, const RECT& px, SliderModel& model) {
    model_ = &model;
    modelAlive_ = model.Alive();
    if (!CreateOwn(parent, px, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, L"")) return false;
    // Hooked only once the window exists, so a failed creation leaves the model's previous hook
    // working.
    model_->onRedraw = RepaintSlider{this};
    return true;
}

int Slider::ThumbCentre(int value) const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    const int span = model_->Max() - model_->Min();
    const int usable = std::max<int>(1, r.right - 2 * kMargin);
    // A range of one value has no span to divide by; its thumb rests at the left margin.
    if (span <= 0) return kMargin;
    return kMargin + MulDiv(value - model_->Min(), usable, span);
}

// Inverse of ThumbCentre, rounded to the nearest value and clamped for pointers beyond the track.
// In a client 116 wide with range 0 to 10, usable is 100: x = 58 gives 5, x = 200 gives 10.
int Slider::ValueAt(int x) const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    const int span = model_->Max() - model_->Min();
    const int usable = std::max<int>(1, r.right - 2 * kMargin);
    const double v = model_->Min() + static_cast<double>(x - kMargin) * span / usable;
    return std::clamp(static_cast<int>(std::lround(v)), model_->Min(), model_->Max());
}

RECT Slider::ThumbRect() const {
    RECT r{};
    GetClientRect(hwnd_, &r);
    const int c = ThumbCentre(model_->Value());
    return RECT{c - kThumbWidth / 2, 2, c + kThumbWidth / 2 + 1, std::max<LONG>(6, r.bottom * 2 / 3)};
}

LRESULT Slider::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // Claims the erase as done, because WM_PAINT covers the whole client area from its buffer;
        // erasing first would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTTAB;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: InvalidateRect(hwnd_, nullptr, FALSE); return 0;
        case WM_PAINT: {
            BufferedPaint paint(hwnd_);
            const HDC mem = paint.Dc();
            const RECT& r = paint.Client();
            PaintParentBackground(mem);
            const RECT thumb = ThumbRect();
            const int trackY = (thumb.top + thumb.bottom) / 2;
            RECT track{kMargin - 2, trackY - 2, r.right - kMargin + 2, trackY + 2};
            DrawEdge(mem, &track, EDGE_SUNKEN, BF_RECT);
            // Ticks at every large step.
            Pen tick(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT)));
            Selection sp(mem, tick.get());
            // At least 1, or a large change of 0 would keep the tick loop from ending.
            const int step = std::max(1, model_->LargeChange());
            for (int v = model_->Min(); v <= model_->Max(); v += step) {
                const int x = ThumbCentre(v);
                MoveToEx(mem, x, thumb.bottom + 2, nullptr);
                LineTo(mem, x, thumb.bottom + 6);
            }
            RECT t = thumb;
            FillRect(mem, &t, GetSysColorBrush(COLOR_BTNFACE));
            DrawEdge(mem, &t, EDGE_RAISED, BF_RECT);
            if (GetFocus() == hwnd_ && FormOf(hwnd_) && FormOf(hwnd_)->ShowsFocusCues()) {
                RECT f = r;
                DrawFocusRect(mem, &f);
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd_);
            const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
            const RECT thumb = ThumbRect();
            if (p.x >= thumb.left && p.x < thumb.right) {
                dragging_ = true;
                SetCapture(hwnd_);
            } else {
                model_->StepLarge(p.x < thumb.left ? -1 : +1);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (dragging_) model_->SetValue(ValueAt(GET_X_LPARAM(lp)));
            return 0;
        case WM_LBUTTONUP:
            if (dragging_) {
                // Cleared first, as ReleaseCapture sends WM_CAPTURECHANGED before it returns.
                dragging_ = false;
                ReleaseCapture();
            }
            return 0;
        // Capture can also be taken by another window; without this, later moves would go on
        // dragging with the button up.
        case WM_CAPTURECHANGED: dragging_ = false; return 0;
        case WM_KEYDOWN:
            if (SliderKey(*model_, KeyOf(wp))) return 0;
            break;
        default: break;
    }
    return Control::Handle(msg, wp, lp);
}

}  // namespace sim::win
