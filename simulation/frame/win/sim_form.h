// Base of every control's form: owns the form window and its children and
// answers the COM side's lifecycle calls.
#pragma once

#include "control_form.h"
#include "form_runtime.h"

#include <memory>
#include <string>

namespace sim::win {

class SimForm : public ControlForm {
public:
    SimForm(std::wstring className, SIZE designTwips) : className_(std::move(className)), design_(designTwips) {}

    SIZE DesignSizeTwips() const override { return design_; }
    HWND Create(HWND parent, const RECT& rect) override;
    HWND Window() const override { return form_ ? form_->Hwnd() : nullptr; }
    void Show() override {}
    void Terminate() override {}

    Form& GetForm() { return *form_; }

protected:
    // Adds the children once the form window exists.
    virtual void Build() = 0;

private:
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

}  // namespace sim::win
