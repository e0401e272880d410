// The four entry points of the control library (exported undecorated through simulation.def).
#include <windows.h>

#include "class_factory.h"
#include "control_object.h"
#include "com_module.h"
#include "registration.h"

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded while the process goes on (DllCanUnloadNow said yes): a later load
        // must not find our old window procedure behind the class name.
        sim::com::UnregisterControlWindowClass();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
    return sim::com::GetClassFactory(clsid, iid, out);
}

STDAPI DllCanUnloadNow() { return sim::com::ModuleCanUnload() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() { return sim::com::RegisterServer(); }

STDAPI DllUnregisterServer() { return sim::com::UnregisterServer(); }

}  // extern "C"
