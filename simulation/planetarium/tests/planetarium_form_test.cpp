// The Planetarium form under Wine without a container: the saved frame rate
// and the cost of the worst tick.
#include "planetarium_form.h"
#include "form_test_support.h"

#include <gtest/gtest.h>

namespace sim::planetarium {
namespace {

TEST(PlanetariumForm, ReadsTheSavedFrameRateAndShowReplacesIt) {
    simtest::ExpectSavedFrameRateGivesWayAtShow<PlanetariumForm>(L"Planetarium", 7);
}

TEST(PlanetariumForm, WorstTickStaysWithinItsBudget) {
    simtest::ReportTickCostAtFastestRate<PlanetariumForm>(L"Planetarium");
}

}  // namespace
}  // namespace sim::planetarium
