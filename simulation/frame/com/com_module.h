// Process-wide state of the control library: its module, its live objects and
// locks (for DllCanUnloadNow), and its embedded type library.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <string>

namespace sim::com {

// The module (DLL or test program) this code is linked into.
HINSTANCE ModuleInstance();
std::wstring ModulePath();

// Live objects and IClassFactory::LockServer locks keep the library loaded.
void ModuleAddRef();
void ModuleRelease();
bool ModuleCanUnload();

// The type library embedded in the module as resource 1 TYPELIB.
HRESULT LoadModuleTypeLib(ITypeLib** lib);

}  // namespace sim::com
