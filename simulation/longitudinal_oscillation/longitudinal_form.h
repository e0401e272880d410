// The LongitudinalOscillation control's form.
#pragma once

#include "form_classes.h"
#include "longitudinal_model.h"
#include "wave_form.h"

#include <memory>

namespace sim::longitudinal {

using LongitudinalForm = waves::WaveForm<LongitudinalModel>;

// The caller owns the returned form; its design is one constant shared by every form made here.
std::unique_ptr<ControlForm> CreateLongitudinalForm(const FormClass& cls);

}  // namespace sim::longitudinal
