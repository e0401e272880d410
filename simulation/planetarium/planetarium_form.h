// The Planetarium control's form: two views with their sprites, the legend,
// the trail check box, the frame-rate slider and the transport buttons.
#pragma once

#include "planetarium_model.h"
#include "form_classes.h"
#include "sim_form.h"
#include "transport_buttons.h"

#include <memory>

namespace sim::planetarium {

class PlanetariumForm : public win::SimForm, private PlanetariumSurface {
public:
    explicit PlanetariumForm(const FormClass& cls);
    ~PlanetariumForm() override;

    void InitProperties() override { model_.InitProperties(); }
    void ReadProperties(PropertyReader& reader) override;
    void Show() override;
    void Terminate() override;

    PlanetariumModel& Model() { return model_; }

protected:
    void Build() override;

private:
    Canvas& PicCanvas(View view) override;
    void MoveSprite(View view, int body, double left, double top) override;
    int Tracks() const override;
    void SetFramesCaption(const std::wstring& text) override;
    std::wstring FramesCaption() const override;
    IntervalTimer& Timer1() override;
    void EnableRun() override;

    PlanetariumModel model_;
    std::unique_ptr<win::TransportButtons> buttons_;
    bool built_ = false;
};

std::unique_ptr<ControlForm> CreatePlanetariumForm(const FormClass& cls);

}  // namespace sim::planetarium
