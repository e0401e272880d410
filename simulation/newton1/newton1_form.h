// The Newton1 control's form: the star-field canvas with the Earth and the
// orbiting body, the two sliders, the transport buttons and Timer1, laid out
// from a table and wired to the model.
#pragma once

#include "form_classes.h"
#include "newton1_model.h"
#include "timed_form.h"

#include <memory>

namespace sim::newton1 {

class Newton1Form : public win::TimedForm, private Newton1Surface {
public:
    explicit Newton1Form(const FormClass& cls);
    ~Newton1Form() override;

    Newton1Model& Model() { return model_; }

protected:
    void BuildChildren() override;
    std::span<const FocusStop> FocusOrder() const override;
    void OnShow() override { model_.Show(); }
    void OnTick() override { model_.Tick(); }

private:
    Canvas& PicCanvas() override;
    void SetSpeedCaption(const std::wstring& text) override;
    void MoveBody(int index, double left, double top) override;
    double BodyWidth(int index) const override;
    double BodyHeight(int index) const override;
    bool ShowCollisionMessage() override;
    win::Control& Body(int index) const;

    Newton1Model model_;
    // Cleared when the form goes away, so a handler waiting in the modal
    // message box knows not to touch it afterwards.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

std::unique_ptr<ControlForm> CreateNewton1Form(const FormClass& cls);

}  // namespace sim::newton1
