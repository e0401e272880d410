// The horizontal slider window.
#pragma once

#include "form_control.h"
#include "slider_model.h"

#include <windows.h>

#include <memory>
#include <string>

namespace sim::win {

// Horizontal slider of our own over a SliderModel (mouse and keyboard).
class Slider : public Control {
public:
    explicit Slider(std::wstring name) : Control(std::move(name)) {}
    ~Slider() override;
    bool Create(HWND parent, const RECT& px, SliderModel& model);
    SliderModel& Model() { return *model_; }
    // Thumb centre of a value in client pixels (tests and hit testing).
    int ThumbCentre(int value) const;

protected:
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp) override;
    long AccessRole() const override { return ROLE_SYSTEM_SLIDER; }
    std::wstring AccessValue() const override { return std::to_wstring(model_->Value()); }

private:
    int ValueAt(int x) const;
    RECT ThumbRect() const;
    SliderModel* model_ = nullptr;
    std::shared_ptr<const bool> modelAlive_;
    bool dragging_ = false;
};

}  // namespace sim::win
