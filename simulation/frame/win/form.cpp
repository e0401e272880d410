/*
 * Creates a form's child controls from tables, finds them by name and moves the keyboard focus
 * among them. Children_ owns the controls, while byName_ and title_ merely point into it. The
 * focus order and the accessibility table refer to children by name, so they are set after the
 * children exist. A Tab key runs through Tab, MoveFocus and FocusStopAt to SetFocus; the resulting
 * focus message comes back through NoteFocus, which informs the host's callbacks and screen
 * readers.
 */
#include "form.h"

#include "captioned_controls.h"
#include "fonts.h"
#include "images_and_shapes.h"
#include "paint_batch.h"
#include "picture_box.h"

#include <stdexcept>
#include <string>

namespace sim::win {

RECT PixelRect(int left, int top, int width, int height, bool twips) {
    if (!twips) return RECT{left, top, left + width, top + height};
    // Position and size are rounded separately, so equal widths stay equal wherever they stand.
    // The right edge can differ by a pixel from a direct conversion: at 96 DPI, left 100 and width
    // 100 end at 7 + 7 = 14, while 200 twips alone give 13.
    const int l = TwipsToPixels(left), t = TwipsToPixels(top);
    return RECT{l, t, l + TwipsToPixels(width), t + TwipsToPixels(height)};
}

void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& title) {
    // The box holds this call until it is closed, so batched painting is flushed first instead of
    // waiting behind it.
    FlushPaintBatch();
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK);
}

// ---- Form ----

Form::~Form() {
    // Children's windows go with the form's window; their objects afterwards.
    if (hwnd_) {
        // Destroying the window here, in the destructor's body, lets WM_DESTROY still find
        // children_ alive and stop the timers.
        HWND h = hwnd_;
        DestroyWindow(h);
    }
}

bool Form::Create(HWND parent, const RECT& px) {
    const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    return CreateOwn(parent, px, style, WS_EX_CONTROLPARENT, name_.c_str());
}

// A parent has to stand before its children in the table, since Find sees only what is already
// built. A null or unknown name means the form itself.
HWND Form::ParentWindowOf(const wchar_t* parent) const {
    if (!parent) return hwnd_;
    Control* c = Find(parent);
    return c ? c->Hwnd() : hwnd_;
}

LRESULT Form::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETFOCUS: {
            // The focus given to the form itself (activation, the container's Tab) goes
            // on to a stop: the last one when Shift+Tab brought it.
            if (const auto first = NextAvailable(std::nullopt, GetKeyState(VK_SHIFT) >= 0)) {
                FocusStopAt(*first);
            } else {
                // With no stop available the form keeps the focus itself, but the host still has
                // to learn that the focus is inside.
                NoteFocus();
            }
            return 0;
        }
        case WM_KILLFOCUS: NoteFocusLost(reinterpret_cast<HWND>(wp)); return 0;
        // Asks a surrounding dialog loop to leave Tab to the form; otherwise it could take the key
        // before WM_KEYDOWN arrives.
        case WM_GETDLGCODE: return DLGC_WANTTAB;
        case WM_KEYDOWN:
            if (wp == VK_TAB) {
                // GetKeyState is negative while the key is down, so the test is true, meaning
                // forward, without Shift.
                Tab(GetKeyState(VK_SHIFT) >= 0);
                return 0;
            }
            break;
        default: break;
    }
    // The timers are message-only windows that outlive the form's window; once it
    // is destroyed (the container deactivated the control) they must not tick.
    if (msg == WM_DESTROY)
        for (const auto& child : children_)
            if (auto* timer = dynamic_cast<Timer*>(child.get())) timer->Stop();
    return Container::Handle(msg, wp, lp);
}

// ---- Keyboard focus ----

Form* FormOf(HWND hwnd) {
    // The search starts at the window itself, so a form's own window gives that form. Null, or a
    // window with no form above it, gives null.
    for (HWND h = hwnd; h; h = GetParent(h))
        if (auto* form = dynamic_cast<Form*>(Control::FromHwnd(h))) return form;
    return nullptr;
}

Key KeyOf(WPARAM vk) {
    switch (vk) {
        case VK_TAB: return Key::Tab;
        case VK_LEFT: return Key::Left;
        case VK_RIGHT: return Key::Right;
        case VK_UP: return Key::Up;
        case VK_DOWN: return Key::Down;
        case VK_PRIOR: return Key::PageUp;
        case VK_NEXT: return Key::PageDown;
        case VK_HOME: return Key::Home;
        case VK_END: return Key::End;
        case VK_SPACE: return Key::Space;
        case VK_RETURN: return Key::Enter;
        default: return Key::Other;
    }
}

void Form::SetFocusOrder(std::span<const FocusStop> order) {
    // The whole order is checked before any of it is stored, so a bad row throws and leaves the
    // previous order in place. An item of 0 or more is an object on a canvas and needs a
    // PictureBox.
    for (const FocusStop& stop : order) {
        Control* widget = Find(stop.widget);
        if (!widget) NoSuchChild(stop.widget);
        if (stop.item >= 0 && !dynamic_cast<PictureBox*>(widget)) NoSuchChild(stop.widget);
    }
    order_.assign(order.begin(), order.end());
}

std::optional<std::size_t> Form::NextAvailable(std::optional<std::size_t> from, bool forward) const {
    return NextStop(order_, from, forward, [this](std::size_t i) { return Available(i); });
}

bool Form::Available(std::size_t index) const {
    const Control* widget = Find(order_[index].widget);
    const HWND h = widget ? widget->Hwnd() : nullptr;
    // Tested at the time of the move, because widgets can be hidden or disabled later.
    // IsWindowVisible also fails when a parent is hidden.
    return h && IsWindowVisible(h) && IsWindowEnabled(h);
}

std::optional<std::size_t> Form::FocusedIndex() const {
    const Control* focused = Control::FromHwnd(GetFocus());
    if (!focused) return std::nullopt;
    const auto* canvas = dynamic_cast<const PictureBox*>(focused);
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (Find(order_[i].widget) != focused) continue;
        // Several stops can share one canvas, whose window alone does not tell them apart. With
        // stops for items 0 and 1 and FocusItem() at 1, the first is passed over and the second
        // returned.
        if (order_[i].item < 0 || (canvas && canvas->FocusItem() == order_[i].item)) return i;
    }
    return std::nullopt;
}

const FocusStop* Form::FocusedStop() const {
    const auto i = FocusedIndex();
    // Points into order_, so it is good only until the next SetFocusOrder.
    return i ? &order_[*i] : nullptr;
}

void Form::FocusStopAt(std::size_t index) {
    if (index >= order_.size()) return;
    const FocusStop& stop = order_[index];
    Control* widget = Find(stop.widget);
    if (!widget || !widget->Hwnd()) return;
    // The item must be set before SetFocus: the focus message arrives during that call, and
    // FocusedIndex would otherwise report the object focused before.
    if (auto* canvas = dynamic_cast<PictureBox*>(widget); canvas && stop.item >= 0) canvas->SetFocusItem(stop.item);
    if (GetFocus() != widget->Hwnd()) {
        SetFocus(widget->Hwnd());  // its WM_SETFOCUS reports through NoteFocus
    } else {
        NoteFocus();  // another object of the same canvas
    }
}

void Form::FocusItemAt(const Control& canvas, POINT at) {
    const auto* box = dynamic_cast<const PictureBox*>(&canvas);
    if (!box || !box->itemArea) return;
    for (std::size_t i = 0; i < order_.size(); ++i) {
        if (order_[i].item < 0 || Find(order_[i].widget) != &canvas) continue;
        const RECT area = box->itemArea(order_[i].item);
        // Where areas overlap, the earlier stop in the order wins. A point outside them all leaves
        // the focus where it is.
        if (PtInRect(&area, at)) return FocusStopAt(i);
    }
}

bool Form::MoveFocus(bool forward) {
    const auto next = NextAvailable(FocusedIndex(), forward);
    // False tells Tab that this direction has no further stop, and the focus has not moved.
    if (!next) return false;
    FocusStopAt(*next);
    return true;
}

void Form::Tab(bool forward) {
    // The cues come on first, so the focus mark already shows when the focus lands.
    KeyboardUsed();
    if (MoveFocus(forward)) return;
    // The host gets the chance to take the focus onwards. If there is no callback, or it declines,
    // the focus goes round to the other end of the order.
    if (onTabOut && onTabOut(forward)) return;
    if (const auto around = NextAvailable(std::nullopt, forward))
        FocusStopAt(*around);
}

void Form::KeyboardUsed() {
    // Once on, the cues are not switched off here, so later keys return at once.
    if (cues_) return;
    cues_ = true;
    const HWND focus = GetFocus();
    // With the focus outside the form there is no mark to redraw.
    if (!focus || (focus != hwnd_ && !IsChild(hwnd_, focus))) return;
    if (auto* canvas = dynamic_cast<PictureBox*>(Control::FromHwnd(focus))) canvas->RefreshFocusMark();
    InvalidateRect(focus, nullptr, FALSE);
}

void Form::NoteFocus() {
    // Comes by for every focus move within the form; the flag makes onFocusInside fire just once
    // per entry.
    if (!focusInside_) {
        focusInside_ = true;
        if (onFocusInside) onFocusInside(true);
    }
    const FocusStop* stop = FocusedStop();
    // The focus may be on the form itself or on a widget outside the order; then there is no stop
    // to report.
    if (!stop) return;
    // The system tells screen readers of a window's focus; an object drawn on a
    // canvas is told here.
    if (auto* canvas = stop->item >= 0 ? dynamic_cast<PictureBox*>(Find(stop->widget)) : nullptr)
        canvas->NotifyAccess(EVENT_OBJECT_FOCUS, canvas->AccessIdOfItem(stop->item));
    if (onFocusChanged) onFocusChanged(*stop);
}

void Form::NoteFocusLost(HWND next) {
    // A move between the form's own windows is no loss: from a slider to a check box, next is a
    // child and nothing is reported. A null next counts as leaving.
    if (!hwnd_ || (next && (next == hwnd_ || IsChild(hwnd_, next)))) return;
    if (!focusInside_) return;
    focusInside_ = false;
    if (onFocusInside) onFocusInside(false);
}

void Form::NoSuchChild(const std::wstring& name) const {
    std::string text = "form ";
    // The exception takes narrow text, so characters beyond ASCII become '?'.
    for (wchar_t c : name_) text += c < 128 ? static_cast<char>(c) : '?';
    text += " has no child '";
    for (wchar_t c : name) text += c < 128 ? static_cast<char>(c) : '?';
    // Separates a misspelt name from a child that exists but is of the wrong type.
    text += Find(name) ? "' of that kind" : "'";
    throw std::logic_error(text);
}

void Form::TakeStateOfChildren(Form& old) {
    // Children are matched by name, so one without a namesake in the old form keeps the state it
    // was built with.
    for (const auto& child : children_)
        if (Control* before = old.Find(child->Name())) child->TakeStateFrom(*before);
}

void Form::SetAccess(std::span<const AccessRow> table) {
    // The row's strings are held as pointers, so they have to outlive the control, as literals do.
    for (const AccessRow& row : table) Get<Control>(row.widget).access = row.access;
}

void Form::CaptionChanged(const Control& label) const {
    // One label can serve as name and value of several widgets, so the search does not stop at the
    // first match. Only events are raised; no text is copied.
    for (const auto& child : children_) {
        if (child->access.nameFrom && label.Name() == child->access.nameFrom)
            child->NotifyAccess(EVENT_OBJECT_NAMECHANGE);
        if (child->access.valueFrom && label.Name() == child->access.valueFrom)
            child->NotifyAccess(EVENT_OBJECT_VALUECHANGE);
    }
}

// The label built with the title font names the form; without one its own caption does.
std::wstring Form::AccessName() const { return title_ ? title_->Caption() : Caption(); }

Control* Form::Find(const std::wstring& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void Form::Build(std::span<const ControlSpec> table) {
    // Colours, alignment and fonts are set before Create, so the window has them from its first
    // paint. Colours left unset in the row keep the control's defaults.
    for (const ControlSpec& s : table) {
        const HWND parent = ParentWindowOf(s.parent);
        const RECT px = PixelRect(s.left, s.top, s.width, s.height, !(s.flags & kPixels));
        const std::wstring caption = s.caption ? s.caption : L"";
        std::unique_ptr<Control> control;
        switch (s.kind) {
            case Kind::Label: {
                auto c = std::make_unique<Label>(s.name);
                if (s.back.IsSet()) c->back = s.back;
                if (s.fore.IsSet()) c->fore = s.fore;
                c->border = s.flags & kBorder;
                c->transparent = s.flags & kTransparent;
                c->align = (s.flags & kCentre) ? Align::Centre : (s.flags & kRight) ? Align::Right : Align::Left;
                c->font = (s.flags & kTitleFont) ? TitleFont() : DefaultFont();
                c->Create(parent, px, caption);
                // The pointer stays good after the move below, since moving a unique_ptr does not
                // move the label. If several rows carry the flag, the last one counts.
                if (s.flags & kTitleFont) title_ = c.get();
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
                if (s.fore.IsSet()) c->fore = s.fore;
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
                if (s.toolTip) c->SetToolTip(s.toolTip);
                control = std::move(c);
                break;
            }
            case Kind::Line: {
                auto c = std::make_unique<Shape>(s.name);
                if (s.fore.IsSet()) c->border = s.fore;
                c->Create(parent, RECT{});
                const bool twips = !(s.flags & kPixels);
                // For a line, width and height hold the end point, not a size. At 96 DPI the row
                // 150, 300, 1500, 300 runs from 10,20 to 100,20.
                const RECT a = PixelRect(s.left, s.top, 0, 0, twips), b = PixelRect(s.width, s.height, 0, 0, twips);
                c->SetLine(a.left, a.top, b.left, b.top);
                control = std::move(c);
                break;
            }
            case Kind::CheckBox: {
                auto c = std::make_unique<CheckBox>(s.name);
                c->Create(parent, px, caption, s.flags & kPushStyle);
                // No onClick is attached yet, so starting checked runs no handler.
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
        // A repeated name leads to the newest control; the older one stays in children_ but can no
        // longer be found by name.
        byName_[s.name] = control.get();
        children_.push_back(std::move(control));
    }
}

Slider& Form::AddSlider(const wchar_t* name, const wchar_t* parent, int left, int top, int width, int height,
                        SliderModel& model, bool hidden) {
    auto c = std::make_unique<Slider>(name);
    c->Create(ParentWindowOf(parent), PixelRect(left, top, width, height, true), model);
    if (hidden) c->SetVisible(false);
    // Taken before the pointer is moved away. It stays valid as children_ grows, because the
    // vector moves pointers and not the sliders.
    Slider& ref = *c;
    byName_[name] = c.get();
    children_.push_back(std::move(c));
    return ref;
}

Timer& Form::AddTimer(const wchar_t* name, std::int32_t intervalMs) {
    auto c = std::make_unique<Timer>(name);
    c->Create(intervalMs, true);
    Timer& ref = *c;
    byName_[name] = c.get();
    // A timer is kept among the children although it has no place on the form, so that WM_DESTROY
    // finds it and stops it.
    children_.push_back(std::move(c));
    return ref;
}

}  // namespace sim::win
