// The Pressure control's form: the experiment's canvas, the liquid choice with
// its arrows to the slider, laid out from a table and wired to the model.
#pragma once

#include "form_classes.h"
#include "pressure_model.h"
#include "sim_form.h"

#include <cstdint>
#include <memory>

namespace sim::pressure {

class PressureForm : public win::SimForm, private PressureSurface {
public:
    explicit PressureForm(const FormClass& cls);

    void Show() override;
    void Terminate() override {}

    PressureModel& Model() { return model_; }

protected:
    void Build() override;
    std::span<const FocusStop> FocusOrder() const override;

private:
    Canvas& PicCanvas() override;
    void SelectOption(Liquid which) override;
    void AddArrows();

    // The column's height changed: the canvas's value tells it.
    void TellColumn();
    PressureModel model_;
    bool built_ = false;
    std::int16_t toldColumn_ = -1;
};

std::unique_ptr<ControlForm> CreatePressureForm(const FormClass& cls);

}  // namespace sim::pressure
