#include "sim_form.h"

namespace sim::win {

HWND SimForm::Create(HWND parent, const RECT& rect) {
    form_ = std::make_unique<Form>(className_);
    if (!form_->Create(parent, rect)) {
        form_.reset();
        return nullptr;
    }
    Build();
    return form_->Hwnd();
}

ControlSpec TitleLabel(const wchar_t* name, const wchar_t* caption, int left, int top, int width, int height) {
    return ControlSpec{Kind::Label, name, nullptr, left, top, width, height, caption,
                       kBorder | kCentre | kTitleFont, {}, {}, nullptr};
}

}  // namespace sim::win
