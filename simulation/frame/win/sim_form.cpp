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
}  // namespace sim::win
