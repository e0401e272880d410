// The Planetarium control's form: two views with their sprites, the legend,
// the trail check box, the frame-rate slider and the transport buttons.
#pragma once

#include "form_classes.h"
#include "planetarium_model.h"
#include "timed_form.h"

#include <memory>

namespace sim::planetarium {

class PlanetariumForm : public win::TimedForm, private PlanetariumSurface {
public:
    explicit PlanetariumForm(const FormClass& cls);

    void InitProperties() override { model_.InitProperties(); }

    PlanetariumModel& Model() { return model_; }

protected:
    void BuildChildren() override;
    std::span<const FocusStop> FocusOrder() const override;
    void OnShow() override { model_.Show(); }
    void OnTick() override { model_.Tick(); }

private:
    Canvas& PicCanvas(View view) override;
    void MoveSprite(View view, int body, double left, double top) override;
    int Tracks() const override;

    PlanetariumModel model_;
};

std::unique_ptr<ControlForm> CreatePlanetariumForm(const FormClass& cls);

}  // namespace sim::planetarium
