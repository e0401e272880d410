// The library's control classes and the form each one shows. A control that is
// built adds its factory here (and calls simulation_form() in its CMakeLists.txt);
// the others show their title only.
#include "form_classes.h"

#include "combination_form.h"
#include "longitudinal_form.h"
#include "magnets_form.h"
#include "newton1_form.h"
#include "planetarium_form.h"
#include "pressure_form.h"
#include "ramp_form.h"
#include "telescope_form.h"
#include "transversal_form.h"

namespace sim {

namespace {

constexpr FormClass kFormClasses[] = {
    {L"Ramp", L"Label9", L"ΚΕΚΛΙΜΕΝΑ ΕΠΙΠΕΔΑ", {8310, 8040}, &ramp::CreateRampForm},
    {L"Planetarium", L"Label2", L"Κίνηση των πλανητών", {10350, 7320}, &planetarium::CreatePlanetariumForm},
    {L"CombinationalPlanetarium", L"Label2", L"Γεωκεντρικό μοντέλο", {7680, 6345}, &combination::CreateCombinationForm},
    {L"Newton1", L"Label2", L"Δορυφοροποίηση", {7950, 6705}, &newton1::CreateNewton1Form},
    {L"Pressure", L"Label45", L"Ατμοσφαιρική πίεση", {7095, 8310}, &pressure::CreatePressureForm},
    {L"Telescope", L"Label2", L"Τηλεσκόπιο", {7920, 9225}, &telescope::CreateTelescopeForm},
    {L"Magnets", L"Label45", L"Μαγνητικό πεδίο μαγνήτη", {5805, 6630}, &magnets::CreateMagnetsForm},
    {L"LongitudinalOscillation", L"Label2", L"Διαμήκη Κύματα", {8625, 6840}, &longitudinal::CreateLongitudinalForm},
    {L"TransversalOscillation", L"Label2", L"Εγκάρσια Κύματα", {8640, 6960}, &transversal::CreateTransversalForm},
};

}  // namespace

std::span<const FormClass> FormClasses() { return kFormClasses; }

std::unique_ptr<ControlForm> CreateControlForm(const wchar_t* className) {
    return win::CreateForm(kFormClasses, className);
}

}  // namespace sim
