// The TransversalOscillation control's form.
#pragma once

#include "form_classes.h"
#include "transversal_model.h"
#include "wave_form.h"

#include <memory>

namespace sim::transversal {

using TransversalForm = waves::WaveForm<TransversalModel>;

// The caller owns the returned form and needs to know only the ControlForm interface, not the
// template.
std::unique_ptr<ControlForm> CreateTransversalForm(const FormClass& cls);

}  // namespace sim::transversal
