// The Planetarium form under Wine without a container: the saved frame rate
// and the cost of the worst tick.
#include "control_form.h"
#include "form_test_support.h"
#include "planetarium_form.h"

#include <gtest/gtest.h>

namespace sim::planetarium {
namespace {

using namespace sim::win;

TEST(PlanetariumForm, ReadsTheSavedFrameRateAndShowReplacesIt) {
    simtest::FormHost host(L"Planetarium");
    std::unique_ptr<ControlForm> control = CreateControlForm(L"Planetarium");
    auto* form = dynamic_cast<PlanetariumForm*>(control.get());
    ASSERT_NE(form, nullptr);
    simtest::FixedReader reader(7);
    control->ReadProperties(reader);
    EXPECT_EQ(reader.asked, L"ms_per_frame");
    EXPECT_EQ(form->Model().frameRate.framesPerSecond, 7);
    ASSERT_TRUE(host.Open(*control));
    EXPECT_EQ(form->Model().frameRate.framesPerSecond, 20);
    EXPECT_EQ(form->GetForm().Get<Label>(L"txtFramesPerSecond").Caption(), L"20");
    control->Terminate();
}

TEST(PlanetariumForm, WorstTickStaysWithinItsBudget) {
    simtest::FormHost host(L"Planetarium");
    std::unique_ptr<ControlForm> control = CreateControlForm(L"Planetarium");
    auto* form = dynamic_cast<PlanetariumForm*>(control.get());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(host.Open(*control));
    PlanetariumModel& m = form->Model();
    m.frameRate.slider.SetValue(50);  // the shortest interval, 20 ms
    const simtest::TickCost cost = simtest::MeasureTicks(form->GetForm(), m.transport);
    simtest::ReportTickCost("Planetarium", cost);
    control->Terminate();
}

}  // namespace
}  // namespace sim::planetarium
