// The Telescope control's form: the dark canvas with lamp, lenses, eye and rays
// (the objects dragged with the mouse), and the settings: the lamp's tilt and
// each lens's refractive index and radius on sliders in frames with their echo
// labels, and each lens's focal-point box. No timer and no reset on Show: the
// state lives from creation on, and a new set of windows shows it as it stands.
#pragma once

#include "form_classes.h"
#include "sim_form.h"
#include "telescope_model.h"

#include <memory>
#include <vector>

namespace sim::telescope {

class TelescopeForm : public win::SimForm, private TelescopeSurface {
public:
    explicit TelescopeForm(const FormClass& cls);

    TelescopeModel& Model() { return model_; }

protected:
    void Build() override;
    std::span<const FocusStop> FocusOrder() const override;
    // At creation: the defaults onto the panel, and the first picture. A later set of
    // windows takes the panel and the picture over from the one before.
    void Initialize() override { model_.Present(); }

private:
    // The lamp, the lenses and the eye as the canvas's windowless items.
    std::vector<win::AccessFacts> AccessItems() const;
    // A drag step moved an object: its place changed for a screen reader too.
    void TellDragged();
    Canvas& PicCanvas() override;
    void SetCaption(Echo which, const std::wstring& text) override;
    void SetFocalCheck(int lens, int value) override;
    void SetSizingPointer(bool sizing) override;

    TelescopeModel model_;
    bool sizing_ = false;
};

std::unique_ptr<ControlForm> CreateTelescopeForm(const FormClass& cls);

}  // namespace sim::telescope
