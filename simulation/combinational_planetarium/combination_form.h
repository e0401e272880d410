// The CombinationalPlanetarium control's form: the Earth-centred view with the
// planet and satellite images, the legend, the settings frame with the trail
// check box and four sliders, and the transport buttons.
#pragma once

#include "combination_model.h"
#include "form_classes.h"
#include "timed_form.h"

#include <memory>

namespace sim::combination {

class CombinationForm : public win::TimedForm, private CombinationSurface {
public:
    explicit CombinationForm(const FormClass& cls);

    void InitProperties() override { model_.InitProperties(); }

    CombinationModel& Model() { return model_; }

protected:
    void BuildChildren() override;
    std::span<const FocusStop> FocusOrder() const override;
    void OnShow() override { model_.Show(); }
    void OnTick() override { model_.Tick(); }

private:
    Canvas& PicCanvas() override;
    void MoveImage(int body, double left, double top) override;
    int Tracks() const override;
    void SetCaption(Caption which, const std::wstring& text) override;

    CombinationModel model_;
};

std::unique_ptr<ControlForm> CreateCombinationForm(const FormClass& cls);

}  // namespace sim::combination
