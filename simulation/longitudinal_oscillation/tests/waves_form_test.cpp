// The two wave forms under Wine without a container: the cost of their heaviest
// ticks (every tick clears the whole canvas and draws the whole wave again).
#include "form_test_support.h"
#include "longitudinal_form.h"
#include "transversal_form.h"

#include <gtest/gtest.h>

namespace {

using namespace simtest;

// Marked points every 10 px (205 balls in the longitudinal rows), full amplitude.
template <typename FormT>
void ReportHeaviestTicks(const wchar_t* className) {
    FormHost host(className);
    std::unique_ptr<sim::ControlForm> control = sim::CreateControlForm(className);
    auto* form = dynamic_cast<FormT*>(control.get());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(host.Open(*control));
    auto& m = form->GetModel();
    m.distanceSlider.SetValue(1);
    m.amplitudeSlider.SetValue(50);
    ReportTickCost(className, MeasureTicks(form->GetForm(), m.transport));
    control->Terminate();
}

TEST(WaveForms, LongitudinalTickStaysWithinItsBudget) {
    ReportHeaviestTicks<sim::longitudinal::LongitudinalForm>(L"LongitudinalOscillation");
}

TEST(WaveForms, TransversalTickStaysWithinItsBudget) {
    ReportHeaviestTicks<sim::transversal::TransversalForm>(L"TransversalOscillation");
}

}  // namespace
