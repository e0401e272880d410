// Base of every control's form: owns the form window and its children and
// answers the COM side's lifecycle calls.
#pragma once

#include "control_form.h"
#include "form_runtime.h"

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace sim::win {

// The container may destroy the control's windows (deactivation) and have them made
// again later: each Create builds the children anew from the tables, then gives them
// the state the previous ones had (label captions and colours, check box and option
// values, the canvases' pictures, shapes' places, images' pictures, timer intervals),
// so a control keeps its picture and settings without a Show reset.
class SimForm : public ControlForm {
public:
    SimForm(std::wstring className, SIZE designTwips) : className_(std::move(className)), design_(designTwips) {}

    SIZE DesignSizeTwips() const override { return design_; }
    HWND Create(HWND parent, const RECT& rect) override;
    HWND Window() const override { return form_ ? form_->Hwnd() : nullptr; }
    void Show() override {}
    void Terminate() override {}
    bool TabInside(bool forward) override;
    void SetKeyboardSite(KeyboardSite* site) override { keyboardSite_ = site; }

    // The stop of the focus order that has the keyboard focus (a widget, or an object
    // drawn on a canvas); null while the focus lies outside the control.
    const FocusStop* FocusedItem() const { return form_ ? form_->FocusedStop() : nullptr; }
    // Called after the focus reached a stop, by key, mouse or code (every set of windows).
    std::function<void(const FocusStop&)> onFocusChanged;

    // The children exist (their windows may be gone after a deactivation; drawing
    // then goes on in the canvases and shows when the windows are made again).
    bool HasForm() const { return form_ != nullptr; }
    // The form; asked for before the first Create it throws std::logic_error (a
    // method that draws must wait for HasForm()).
    Form& GetForm() const;

protected:
    // Adds the children, at every Create.
    virtual void Build() = 0;
    // The form's focus stops in the order of its design table (the keyboard's way
    // through it, Tab forward and Shift+Tab back); set after each Build.
    virtual std::span<const FocusStop> FocusOrder() const { return {}; }
    // Once, after the first Build: a control that initialises itself at creation puts
    // its state onto the children and draws (Telescope); later builds carry it over.
    virtual void Initialize() {}
    // Before a rebuild: let go of everything that refers to the old children
    // (they are destroyed once the new ones have taken their state).
    virtual void ReleaseChildren() {}

private:
    KeyboardSite* keyboardSite_ = nullptr;
    std::wstring className_;
    SIZE design_;
    std::unique_ptr<Form> form_;
};

// The standard title label: centred, bordered, title font.
constexpr ControlSpec TitleLabel(const wchar_t* name, const wchar_t* caption, int left, int top, int width,
                                 int height) {
    return ControlSpec{.kind = Kind::Label, .name = name, .left = left, .top = top, .width = width, .height = height,
                       .caption = caption, .flags = kBorder | kCentre | kTitleFont};
}

// A slider with the label that echoes its value, in a frame of their own
// (CombinationalPlanetarium's speed frames, Telescope's lens settings) or, with no
// frame name, straight in the frame `frame.parent` names (the wave controls' rows).
// Placement in twips; the label and the slider lie inside the frame.
struct SliderFrame {
    ControlSpec frame;  // .caption, .parent and placement; .kind is Frame whatever is given
    ControlSpec label;  // the echo label; .kind and .parent are set by the helper
    const wchar_t* slider = nullptr;
    int left = 0, top = 0, width = 0, height = 0;  // the slider
    const wchar_t* caption = nullptr;  // without a frame of its own: the label that captions the slider
};
// Builds the frame, the label and the slider over `model` (the control's Change
// handler is the model's onChange). A screen reader hears the slider by the frame's
// caption (or `caption`'s) and its value as the echo label shows it.
Slider& AddSliderFrame(Form& form, const SliderFrame& s, SliderModel& model);

}  // namespace sim::win
