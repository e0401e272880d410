// The CombinationalPlanetarium control's form: the Earth-centred view with the
// planet and satellite images, the legend, the settings frame with the trail
// check box and four sliders, and the transport buttons.
#pragma once

#include "combination_model.h"
#include "form_classes.h"
#include "sim_form.h"
#include "transport_buttons.h"

#include <memory>

namespace sim::combination {

class CombinationForm : public win::SimForm, private CombinationSurface {
public:
    explicit CombinationForm(const FormClass& cls);
    ~CombinationForm() override;

    void InitProperties() override { model_.InitProperties(); }
    void ReadProperties(PropertyReader& reader) override;
    void Show() override;
    void Terminate() override;

    CombinationModel& Model() { return model_; }

protected:
    void Build() override;

private:
    Canvas& PicCanvas() override;
    void MoveImage(int body, double left, double top) override;
    int Tracks() const override;
    void SetCaption(Caption which, const std::wstring& text) override;
    std::wstring FramesCaption() const override;
    IntervalTimer& Timer1() override;
    void EnableRun() override;

    CombinationModel model_;
    std::unique_ptr<win::TransportButtons> buttons_;
    bool built_ = false;
};

std::unique_ptr<ControlForm> CreateCombinationForm(const FormClass& cls);

}  // namespace sim::combination
