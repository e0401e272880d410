#include "class_table.h"

#include "Simulation.h"

namespace sim::com {
namespace {

// Toolbox bitmap resources run backwards from the last class in the type library.
const ControlClass kClasses[] = {
    {L"LongitudinalOscillation", L"Simulation.LongitudinalOscillation", &CLSID_LongitudinalOscillation,
     &IID__LongitudinalOscillation, &DIID___LongitudinalOscillation, 30008},
    {L"TransversalOscillation", L"Simulation.TransversalOscillation", &CLSID_TransversalOscillation,
     &IID__TransversalOscillation, &DIID___TransversalOscillation, 30007},
    {L"Ramp", L"Simulation.Ramp", &CLSID_Ramp, &IID__Ramp, &DIID___Ramp, 30006},
    {L"Planetarium", L"Simulation.Planetarium", &CLSID_Planetarium, &IID__Planetarium, &DIID___Planetarium, 30005},
    {L"Newton1", L"Simulation.Newton1", &CLSID_Newton1, &IID__Newton1, &DIID___Newton1, 30004},
    {L"CombinationalPlanetarium", L"Simulation.CombinationalPlanetarium", &CLSID_CombinationalPlanetarium,
     &IID__CombinationalPlanetarium, &DIID___CombinationalPlanetarium, 30003},
    {L"Magnets", L"Simulation.Magnets", &CLSID_Magnets, &IID__Magnets, &DIID___Magnets, 30002},
    {L"Pressure", L"Simulation.Pressure", &CLSID_Pressure, &IID__Pressure, &DIID___Pressure, 30001},
    {L"Telescope", L"Simulation.Telescope", &CLSID_Telescope, &IID__Telescope, &DIID___Telescope, 30000},
};

}  // namespace

const GUID& kLibId = LIBID_Simulation;

std::span<const ControlClass> ControlClasses() { return kClasses; }

const ControlClass* FindControlClass(REFCLSID clsid) {
    for (const ControlClass& c : kClasses) {
        if (IsEqualCLSID(*c.clsid, clsid)) return &c;
    }
    return nullptr;
}

}  // namespace sim::com
