// The form: the control's top window, with its children built from a table.
#pragma once

#include "form_control.h"
#include "form_timer.h"
#include "keyboard.h"
#include "slider_window.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim::win {

// Modal message box with an OK button.
void ShowMessage(HWND owner, const std::wstring& text, const std::wstring& title);

// ---- Forms described as data ----

enum class Kind { Label, Frame, PictureBox, Image, Shape, Line, CheckBox, OptionButton };
enum : unsigned {
    kBorder = 1u << 0,
    kCentre = 1u << 1,
    kRight = 1u << 2,
    kTransparent = 1u << 3,
    kHidden = 1u << 4,
    kTitleFont = 1u << 5,
    kPushStyle = 1u << 6,
    kChecked = 1u << 7,
    kStretch = 1u << 8,
    kCircle = 1u << 9,
    kPixels = 1u << 10,  // placement given in pixels (children of a pixel-scaled picture box)
    kAutoSize = 1u << 11,  // picture box sized to its picture
};

// One child of a form as the design lays it out. Written with named fields, as
// the layout tables read: {.kind = Kind::Label, .name = L"Label10", .left = 2400,
// .top = 480, .width = 3375, .height = 255, .caption = L"...", .flags = kBorder | kCentre}.
struct ControlSpec {
    Kind kind = Kind::Label;
    const wchar_t* name = nullptr;
    const wchar_t* parent = nullptr;  // nullptr: the form itself
    int left = 0, top = 0, width = 0, height = 0;  // twips unless kPixels; a Line's x1, y1, x2, y2
    const wchar_t* caption = nullptr;
    unsigned flags = 0;
    Color back{};
    Color fore{};
    const wchar_t* toolTip = nullptr;
};

// The control's top window; children are built from a table.
class Form : public Container {
public:
    explicit Form(std::wstring name) : Container(std::move(name)) {}
    ~Form() override;
    bool Create(HWND parent, const RECT& px);
    void Build(std::span<const ControlSpec> table);
    // Sliders have a model that the caller owns; placement in twips.
    Slider& AddSlider(const wchar_t* name, const wchar_t* parent, int left, int top, int width, int height,
                      SliderModel& model, bool hidden = false);
    Timer& AddTimer(const wchar_t* name, std::int32_t intervalMs);

    // The child of that name, or null.
    Control* Find(const std::wstring& name) const;
    // The child of that name and kind; a name the form does not have, or a child of
    // another kind, is a fault in the form's code: it throws std::logic_error naming it.
    template <typename T>
    T& Get(const std::wstring& name) const {
        T* child = dynamic_cast<T*>(Find(name));
        if (!child) NoSuchChild(name);
        return *child;
    }
    HWND ParentWindowOf(const wchar_t* parent) const;
    // Each child takes the state of the child of the same name in `old`, the form
    // this one replaces (Control::TakeStateFrom).
    void TakeStateOfChildren(Form& old);

    // ---- The keyboard focus: one stop of the focus order at a time ----
    // The focus order, in the order of the design table; a widget it names that the
    // form does not have is a fault in the form's code (std::logic_error).
    void SetFocusOrder(std::span<const FocusStop> order);
    std::span<const FocusStop> FocusOrder() const { return order_; }
    // The stop that has the keyboard focus; null while the focus lies outside the form.
    const FocusStop* FocusedStop() const;
    // The one place the focus moves to a stop (by key or by code; a click that focuses
    // a widget reports here too, through NoteFocus).
    void FocusStopAt(std::size_t index);
    // A press on an object of a canvas that the keyboard reaches gives that object the
    // focus, so the keys go on where the mouse left it.
    void FocusItemAt(const Control& canvas, POINT at);
    // The next (previous) available stop; false at an end, the focus unchanged.
    bool MoveFocus(bool forward);
    // Tab from inside the form: on to the next stop, or past an end to the container
    // (onTabOut), or, when the container does not take it, around to the other end.
    void Tab(bool forward);
    // Focus marks show once the keyboard has been used in the form (as the system's
    // own controls do), so a control worked with the mouse looks as designed.
    bool ShowsFocusCues() const { return cues_; }
    void KeyboardUsed();
    // A widget of the form got the focus / the form's windows lost it to `next`.
    void NoteFocus();
    void NoteFocusLost(HWND next);

    // After the focus reached a stop (by key, mouse or code): the accessibility seam.
    std::function<void(const FocusStop&)> onFocusChanged;
    // Tab went past an end: true when the container moved the focus on.
    std::function<bool(bool forward)> onTabOut;
    // The focus came into the form's windows (true) or left them (false).
    std::function<void(bool inside)> onFocusInside;

    // How assistive technology names the children (accessible.h); each row's child must exist.
    void SetAccess(std::span<const AccessRow> table);
    // A label's text changed: the widgets it captions or echoes raise their events.
    void CaptionChanged(const Control& label) const;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    long AccessRole() const override { return ROLE_SYSTEM_PANE; }
    // The control's title.
    std::wstring AccessName() const override;

private:
    [[noreturn]] void NoSuchChild(const std::wstring& name) const;
    bool Available(std::size_t index) const;  // shown and enabled
    std::optional<std::size_t> NextAvailable(std::optional<std::size_t> from, bool forward) const;
    std::optional<std::size_t> FocusedIndex() const;

    std::vector<std::unique_ptr<Control>> children_;
    std::map<std::wstring, Control*> byName_;
    std::vector<FocusStop> order_;
    bool cues_ = false;
    bool focusInside_ = false;
    const Control* title_ = nullptr;
};

// The form a window of it belongs to, or null.
Form* FormOf(HWND hwnd);
// The key a control uses for a virtual-key code (Key::Other for the rest).
Key KeyOf(WPARAM vk);

RECT PixelRect(int left, int top, int width, int height, bool twips);

}  // namespace sim::win
