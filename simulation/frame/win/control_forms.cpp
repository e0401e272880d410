/*
 * Turns a control's class name into the form that shows it. Three names lead to the factories of
 * full simulations; the names in the table get a form that holds just a centred title, built
 * through the same table-driven builder. Names are compared exactly, case included, and a null or
 * unknown name gives null, which the caller has to check for.
 */
#include "control_form.h"
#include "sim_form.h"

#include "combination_form.h"
#include "planetarium_form.h"

#include <cwchar>

namespace sim::win {

namespace {

struct TitleOnly {
    const wchar_t* className;
    const wchar_t* titleName;
    const wchar_t* title;
    SIZE size;  // twips
};

// The controls whose simulations are still to come: their title and design size.
constexpr TitleOnly kTitleOnly[] = {
    {L"Newton1", L"Label2", L"\u0394\u03BF\u03C1\u03C5\u03C6\u03BF\u03C1\u03BF\u03C0\u03BF\u03AF\u03B7\u03C3\u03B7", {7950, 6705}},
    {L"Pressure", L"Label45", L"\u0391\u03C4\u03BC\u03BF\u03C3\u03C6\u03B1\u03B9\u03C1\u03B9\u03BA\u03AE \u03C0\u03AF\u03B5\u03C3\u03B7", {7095, 8310}},
    {L"Telescope", L"Label2", L"\u03A4\u03B7\u03BB\u03B5\u03C3\u03BA\u03CC\u03C0\u03B9\u03BF", {7920, 9225}},
    {L"Magnets", L"Label45", L"\u039C\u03B1\u03B3\u03BD\u03B7\u03C4\u03B9\u03BA\u03CC \u03C0\u03B5\u03B4\u03AF\u03BF \u03BC\u03B1\u03B3\u03BD\u03AE\u03C4\u03B7", {5805, 6630}},
    {L"LongitudinalOscillation", L"Label2", L"\u0394\u03B9\u03B1\u03BC\u03AE\u03BA\u03B7 \u039A\u03CD\u03BC\u03B1\u03C4\u03B1", {8625, 6840}},
    {L"TransversalOscillation", L"Label2", L"\u0395\u03B3\u03BA\u03AC\u03C1\u03C3\u03B9\u03B1 \u039A\u03CD\u03BC\u03B1\u03C4\u03B1", {8640, 6960}},
};

class TitleOnlyForm : public SimForm {
public:
    explicit TitleOnlyForm(const TitleOnly& t) : SimForm(t.className, t.size), t_(t) {}

protected:
    void Build() override {
        // The label is 3975 wide, so a form 7950 wide puts its left edge at (7950 - 3975) / 2 =
        // 1987 twips.
        const ControlSpec title = TitleLabel(t_.titleName, t_.title, (t_.size.cx - 3975) / 2, 120, 3975, 495);
        // The builder reads the span during the call and does not keep it, so a local row is
        // enough.
        GetForm().Build({&title, 1});
    }

private:
    // A reference, not a copy: the row has to outlive the form, as those of the constant table do.
    const TitleOnly& t_;
};

}  // namespace
}  // namespace sim::win

namespace sim {

std::unique_ptr<ControlForm> CreateControlForm(const wchar_t* className) {
    if (!className) return nullptr;
    if (std::wcscmp(className, L"Ramp") == 0) return ramp::CreateRampForm();
    if (std::wcscmp(className, L"Planetarium") == 0) return planetarium::CreatePlanetariumForm();
    if (std::wcscmp(className, L"CombinationalPlanetarium") == 0) return combination::CreateCombinationForm();
    for (const auto& t : win::kTitleOnly)
        if (std::wcscmp(className, t.className) == 0) return std::make_unique<win::TitleOnlyForm>(t);
    return nullptr;
}

}  // namespace sim
