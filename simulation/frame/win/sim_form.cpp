/*
 * Makes a control's form window, and makes it again when Create is called once more. Build fills
 * each new form; the first one is then set up by Initialize, while a later one takes its state
 * from the form it replaces. AddSliderFrame helps with building, joining a frame, a label and a
 * slider.
 */
#include "sim_form.h"

#include <stdexcept>

namespace sim::win {

HWND SimForm::Create(HWND parent, const RECT& rect) {
    auto fresh = std::make_unique<Form>(className_);
    // Failing here leaves the previous form in place and untouched.
    if (!fresh->Create(parent, rect)) return nullptr;
    // The old children stay alive until the new ones have their state: a handler
    // that still refers to one while the new children are built finds an object.
    std::unique_ptr<Form> old = std::move(form_);
    if (old) ReleaseChildren();
    form_ = std::move(fresh);
    form_->onFocusChanged = [this](const FocusStop& stop) {
        if (onFocusChanged) onFocusChanged(stop);
    };
    form_->onTabOut = [this](bool forward) { return keyboardSite_ && keyboardSite_->TabOut(forward); };
    form_->onFocusInside = [this](bool inside) {
        if (keyboardSite_) keyboardSite_->FocusInside(inside);
    };
    Build();
    form_->SetFocusOrder(FocusOrder());
    if (old) {
        form_->TakeStateOfChildren(*old);
    } else {
        Initialize();
    }
    return form_->Hwnd();
}

bool SimForm::TabInside(bool forward) {
    if (!form_) return false;
    form_->KeyboardUsed();
    return form_->MoveFocus(forward);
}

Form& SimForm::GetForm() const {
    if (!form_) throw std::logic_error("the control's form is used before it has a window");
    return *form_;
}

Slider& AddSliderFrame(Form& form, const SliderFrame& s, SliderModel& model) {
    // With no frame name no frame is built: label and slider go straight into the parent, and the
    // slider takes its accessible name from s.caption.
    const wchar_t* const holder = s.frame.name ? s.frame.name : s.frame.parent;
    ControlSpec frame = s.frame;
    frame.kind = Kind::Frame;
    ControlSpec label = s.label;
    label.kind = Kind::Label;
    label.parent = holder;
    if (s.frame.name) form.Build({&frame, 1});
    form.Build({&label, 1});
    Slider& slider = form.AddSlider(s.slider, holder, s.left, s.top, s.width, s.height, model);
    slider.access.nameFrom = s.frame.name ? s.frame.name : s.caption;
    slider.access.valueFrom = s.label.name;
    return slider;
}

}  // namespace sim::win
