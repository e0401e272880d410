// The four entry points of the control library (exported undecorated through simulation.def).
#include <windows.h>

#include "class_factory.h"
#include "com_module.h"
#include "registration.h"

extern "C" {

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return sim::com::GetClassFactory(clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return sim::com::ModuleCanUnload() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return sim::com::RegisterServer(); }

STDAPI DllUnregisterServer() { return sim::com::UnregisterServer(); }

}  // extern "C"
