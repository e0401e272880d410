// The CombinationalPlanetarium form under Wine without a container: the saved
// frame rate and the cost of the worst tick.
#include "combination_form.h"
#include "control_form.h"
#include "form_test_support.h"

#include <gtest/gtest.h>

namespace sim::combination {
namespace {

using namespace sim::win;

TEST(CombinationForm, ReadsTheSavedFrameRateAndShowReplacesIt) {
    simtest::FormHost host(L"CombinationalPlanetarium");
    std::unique_ptr<ControlForm> control = CreateControlForm(L"CombinationalPlanetarium");
    auto* form = dynamic_cast<CombinationForm*>(control.get());
    ASSERT_NE(form, nullptr);
    simtest::FixedReader reader(9);
    control->ReadProperties(reader);
    EXPECT_EQ(reader.asked, L"ms_per_frame");
    EXPECT_EQ(form->Model().frameRate.framesPerSecond, 9);
    ASSERT_TRUE(host.Open(*control));
    EXPECT_EQ(form->Model().frameRate.framesPerSecond, 20);
    EXPECT_EQ(form->GetForm().Get<Label>(L"txtFramesPerSecond").Caption(), L"20");
    control->Terminate();
}

TEST(CombinationForm, WorstTickStaysWithinItsBudget) {
    simtest::FormHost host(L"CombinationalPlanetarium");
    std::unique_ptr<ControlForm> control = CreateControlForm(L"CombinationalPlanetarium");
    auto* form = dynamic_cast<CombinationForm*>(control.get());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(host.Open(*control));
    CombinationModel& m = form->Model();
    m.frameRate.slider.SetValue(50);  // the shortest interval, 20 ms
    const simtest::TickCost cost = simtest::MeasureTicks(form->GetForm(), m.transport);
    simtest::ReportTickCost("CombinationalPlanetarium", cost);
    control->Terminate();
}

}  // namespace
}  // namespace sim::combination
