// Writes and removes the registry entries of the nine controls and of the type library.
#pragma once

#include <windows.h>

namespace sim::com {

// Registers every class with the module at its current path, then the type library.
HRESULT RegisterServer();
// Removes what RegisterServer wrote; absent entries are not an error.
HRESULT UnregisterServer();

}  // namespace sim::com
