// Class factories of the nine controls.
#pragma once

#include <windows.h>

namespace sim::com {

// The factory of the class `clsid`, as DllGetClassObject hands it out. Test programs may
// also register it with CoRegisterClassObject to serve the classes from their own module.
HRESULT GetClassFactory(REFCLSID clsid, REFIID iid, void** out);

}  // namespace sim::com
