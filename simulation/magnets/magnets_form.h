// The Magnets control's form: the canvas with the two magnets and the needle
// grid, dragged and reversed with the mouse, and the needle-size slider; laid
// out from a table and wired to the model.
#pragma once

#include "form_classes.h"
#include "magnets_methods.h"
#include "magnets_model.h"
#include "sim_form.h"

#include <array>
#include <memory>

namespace sim::magnets {

class MagnetsForm : public win::SimForm, public MagnetsMethods, private MagnetsSurface {
public:
    explicit MagnetsForm(const FormClass& cls);

    void Show() override { model_.Show(); }
    void Terminate() override {}
    MagnetsMethods* Magnets() override { return this; }

    MagnetsModel& Model() { return model_; }

    // The control's methods: a magnet other than 1 or 2, or a cell whose place
    // leaves the 16-bit range, is refused with E_INVALIDARG.
    HRESULT DrawAll() override;
    HRESULT DrawMagnets() override;
    HRESULT DrawField() override;
    HRESULT DrawVector(std::int16_t nx, std::int16_t ny) override;
    HRESULT FieldColor(double r, bool s, std::int32_t& color) override;
    HRESULT CalculateMCoords(std::int16_t i) override;
    HRESULT SwapMagnet(std::int16_t i) override;

protected:
    void Build() override;
    std::span<const FocusStop> FocusOrder() const override;

private:
    Canvas* PicCanvas() override;
    void SetSizeLabel(const std::wstring& text) override;
    // A magnet moved or turned: its place and value changed for a screen reader too.
    void TellMagnets();

    MagnetsModel model_;
    struct Told {
        int x = -1, y = -1;
        bool polarity = false;
    };
    std::array<Told, 2> told_{};
};

std::unique_ptr<ControlForm> CreateMagnetsForm(const FormClass& cls);

}  // namespace sim::magnets
