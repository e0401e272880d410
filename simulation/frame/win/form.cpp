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
    const int l = TwipsToPixels(left), t = TwipsToPixels(top);
    return RECT{l, t, l + TwipsToPixels(width), t + TwipsToPixels(height)};
}

void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& title) {
    FlushPaintBatch();
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK);
}

// ---- Form ----

Form::~Form() {
    // Children's windows go with the form's window; their objects afterwards.
    if (hwnd_) {
        HWND h = hwnd_;
        DestroyWindow(h);
    }
}

bool Form::Create(HWND parent, const RECT& px) {
    const DWORD style = (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    return CreateOwn(parent, px, style, WS_EX_CONTROLPARENT, name_.c_str());
}

HWND Form::ParentWindowOf(const wchar_t* parent) const {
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
    text += Find(name) ? "' of that kind" : "'";
    throw std::logic_error(text);
}

void Form::TakeStateOfChildren(Form& old) {
    for (const auto& child : children_)
        if (Control* before = old.Find(child->Name())) child->TakeStateFrom(*before);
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
                const RECT a = PixelRect(s.left, s.top, 0, 0, twips), b = PixelRect(s.width, s.height, 0, 0, twips);
                c->SetLine(a.left, a.top, b.left, b.top);
                control = std::move(c);
                break;
            }
            case Kind::CheckBox: {
                auto c = std::make_unique<CheckBox>(s.name);
                c->Create(parent, px, caption, s.flags & kPushStyle);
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
        byName_[s.name] = control.get();
        children_.push_back(std::move(control));
    }
}

Slider& Form::AddSlider(const wchar_t* name, const wchar_t* parent, int left, int top, int width, int height,
                        SliderModel& model, bool hidden) {
    auto c = std::make_unique<Slider>(name);
    c->Create(ParentWindowOf(parent), PixelRect(left, top, width, height, true), model);
    if (hidden) c->SetVisible(false);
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
    children_.push_back(std::move(c));
    return ref;
}

}  // namespace sim::win
