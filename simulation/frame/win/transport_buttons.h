// The Run / Pause / Clear buttons of a timer-driven control on its form: the
// three visible images, their hidden picture stores and the pointer catcher
// around them, wired to a TransportModel.
#pragma once

#include "form_runtime.h"
#include "transport_model.h"

namespace sim::win {

// Placement in twips; the button sizes are fixed (Run 480x510, Pause and Clear 525x525).
struct TransportLayout {
    POINT run, pause, clear;
    RECT catcher;                     // left, top, width, height
    const wchar_t* parent = nullptr;  // a frame holding the buttons, or the form itself
};

class TransportButtons {
public:
    // Adds cmdRun, cmdPause, cmdClear, their _Temp/_over/_pressed twins and
    // Buttons_MouseOut to the form.
    TransportButtons(Form& form, TransportModel& model, const TransportLayout& layout);

    Image& Button(TransportButton b) const;

private:
    void ShowLook(TransportButton b, ButtonLook look);

    Form& form_;
    TransportModel& model_;
};

}  // namespace sim::win
