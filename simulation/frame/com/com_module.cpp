/*
 * Finds the module this code is linked into from the address of one of its own functions, and uses
 * its path to open the type library embedded there. A separate atomic counter, shared by the
 * control objects and the server locks, says when the module may unload.
 */
#include "com_module.h"

#include <oleauto.h>

#include <atomic>
#include <vector>

namespace sim::com {
namespace {
std::atomic<long> g_moduleRefs{0};
}  // namespace

HINSTANCE ModuleInstance() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ModuleInstance), &module);
    return module;
}

std::wstring ModulePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(ModuleInstance(), buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut off, so the buffer doubles,
        // from 260 to 520 characters and on, until the path fits.
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

void ModuleAddRef() { ++g_moduleRefs; }
void ModuleRelease() { --g_moduleRefs; }
bool ModuleCanUnload() { return g_moduleRefs.load() == 0; }

HRESULT LoadModuleTypeLib(ITypeLib** lib) {
    *lib = nullptr;
    std::wstring path = ModulePath();
    if (path.empty()) return HRESULT_FROM_WIN32(GetLastError());
    // REGKIND_NONE opens the library without writing anything to the registry.
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib);
}

}  // namespace sim::com
