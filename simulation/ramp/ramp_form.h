// The Ramp control's form: its children, laid out from a table, and the
// wiring between them and the model.
#pragma once

#include "form_classes.h"
#include "ramp_model.h"
#include "timed_form.h"

#include <memory>

namespace sim::ramp {

class RampForm : public win::TimedForm, private RampSurface {
public:
    explicit RampForm(const FormClass& cls);

    RampModel& Model() { return model_; }

protected:
    void BuildChildren() override;
    std::span<const FocusStop> FocusOrder() const override;
    void OnShow() override { model_.Show(); }
    void OnTick() override { model_.Tick(); }

private:
    Canvas& PicCanvas() override;
    void SetCaption(Caption which, const std::wstring& text) override;
    void MoveLabel(Caption which, double left, double top) override;
    double LabelWidth(Caption which) const override;
    void MoveBall(double left, double top) override;
    double BallWidth() const override;
    double BallHeight() const override;

    RampModel model_;
};

std::unique_ptr<ControlForm> CreateRampForm(const FormClass& cls);

}  // namespace sim::ramp
