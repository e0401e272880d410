/*
 * Puts the controls' keys and the type library into the registry and takes them out again.
 * RegisterServer goes through the class table, gets each class's rows as UTF-8 text from the
 * registry plan, widens them and writes them under HKEY_CLASSES_ROOT, then lets OLE Automation
 * register the type library from the module's own path. A failure along the way calls
 * UnregisterServer as a rollback, which is why deletion has to accept keys that were never
 * written.
 */
#include "registration.h"

#include <olectl.h>
#include <oleauto.h>

#include <string>

#include "class_table.h"
#include "com_module.h"
#include "owners/com.h"
#include "owners/win.h"
#include "registry_plan.h"

namespace sim::com {
namespace {

// The first call measures, the second fills. The length is passed explicitly, so no terminator is
// counted, and empty text measures 0 and comes back empty.
std::wstring Wide(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string Utf8(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Creates key `path` under `root` and sets one string value (empty name: the default value).
LSTATUS SetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value) {
    owners::UniqueKey key;
    LSTATUS rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                 key.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The size is in bytes and includes the terminator that REG_SZ data should carry: "Apartment"
    // has 9 characters, so (9 + 1) * 2 = 20 bytes.
    return RegSetValueExW(key.get(), name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS CreateKey(HKEY root, const std::wstring& path) {
    owners::UniqueKey key;
    return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                           key.put(), nullptr);
}

LSTATUS DeleteTree(HKEY root, const std::wstring& path) {
    LSTATUS rc = RegDeleteTreeW(root, path.c_str());
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(root, path.c_str());
    // A missing key counts as deleted, whichever call reports it. This also covers the second call
    // finding that the first has already removed the key along with its tree.
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LSTATUS RegisterClassKeys(const ClassIdentity& c, const std::string& modulePath) {
    for (const RegistryRow& row : ClassRegistryRows(c, modulePath)) {
        // A row without a value creates only the key; a row with an empty string still writes a
        // value.
        const LSTATUS rc = row.value ? SetString(HKEY_CLASSES_ROOT, Wide(row.key), Wide(row.name), Wide(*row.value))
                                     : CreateKey(HKEY_CLASSES_ROOT, Wide(row.key));
        if (rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterServer() {
    const std::wstring path = ModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    for (const ClassIdentity& c : kClassIdentities) {
        if (RegisterClassKeys(c, Utf8(path)) != ERROR_SUCCESS) {
            // Also visits classes not reached yet, which is harmless because absent keys succeed.
            // Its result is dropped so that the caller sees the original error.
            UnregisterServer();
            return SELFREG_E_CLASS;
        }
    }
    owners::ComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, lib.put()))) {
        UnregisterServer();
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

HRESULT UnregisterServer() {
    HRESULT result = S_OK;
    // A failure is remembered but the loop carries on, so one stubborn class does not keep the
    // others registered.
    for (const ClassIdentity& c : kClassIdentities) {
        if (DeleteTree(HKEY_CLASSES_ROOT, Wide(std::string("CLSID\\") + c.clsid)) != ERROR_SUCCESS ||
            DeleteTree(HKEY_CLASSES_ROOT, Wide(ProgId(c))) != ERROR_SUCCESS) {
            result = SELFREG_E_CLASS;
        }
    }
    // Only the entry for this module's word size is ours to remove.
    owners::UniqueBstr registered;
    // Asking for the registered path first makes an unregistered library a success rather than an
    // error.
    if (SUCCEEDED(QueryPathOfRegTypeLib(LibId(), kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL, registered.put()))) {
        const SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
        // An earlier class error is kept; the type library's code is reported only if nothing
        // failed before.
        if (FAILED(UnRegisterTypeLib(LibId(), kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL, kind)) && result == S_OK) {
            result = SELFREG_E_TYPELIB;
        }
    }
    return result;
}

}  // namespace sim::com
