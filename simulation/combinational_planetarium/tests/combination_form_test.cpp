// The CombinationalPlanetarium form under Wine without a container: the saved
// frame rate and the cost of the worst tick.
#include "combination_form.h"
#include "form_test_support.h"

#include <gtest/gtest.h>

namespace sim::combination {
namespace {

TEST(CombinationForm, ReadsTheSavedFrameRateAndShowReplacesIt) {
    simtest::ExpectSavedFrameRateGivesWayAtShow<CombinationForm>(L"CombinationalPlanetarium", 9);
}

TEST(CombinationForm, WorstTickStaysWithinItsBudget) {
    simtest::ReportTickCostAtFastestRate<CombinationForm>(L"CombinationalPlanetarium");
}

}  // namespace
}  // namespace sim::combination
