// The nine control classes the library serves, with their COM identities.
#pragma once

#include <windows.h>

#include <span>

#include "class_identities.h"

namespace sim::com {

struct ControlClass {
    const wchar_t* name;        // "Ramp"; the program identifier is "Simulation.Ramp"
    const wchar_t* progId;
    const CLSID* clsid;
    const IID* defaultInterface;  // _Ramp (dual)
    const IID* sourceInterface;   // __Ramp (no members)
    int toolboxBitmap;            // resource id of the toolbox picture
};

std::span<const ControlClass> ControlClasses();
const ControlClass* FindControlClass(REFCLSID clsid);

const GUID& LibId();

}  // namespace sim::com
