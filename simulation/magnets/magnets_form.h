// The Magnets control's form: the canvas with the two magnets and the needle
// grid, dragged and reversed with the mouse, and the needle-size slider; laid
// out from a table and wired to the model.
#pragma once

#include "form_classes.h"
#include "magnets_model.h"
#include "sim_form.h"

#include <memory>

namespace sim::magnets {

class MagnetsForm : public win::SimForm, private MagnetsSurface {
public:
    explicit MagnetsForm(const FormClass& cls);

    void Show() override { model_.Show(); }
    void Terminate() override {}

    MagnetsModel& Model() { return model_; }

protected:
    void Build() override;

private:
    Canvas* PicCanvas() override;
    void SetSizeLabel(const std::wstring& text) override;

    MagnetsModel model_;
};

std::unique_ptr<ControlForm> CreateMagnetsForm(const FormClass& cls);

}  // namespace sim::magnets
