#include "registration.h"

#include <olectl.h>
#include <oleauto.h>

#include <string>

#include "class_table.h"
#include "com_module.h"
#include "com_ptr.h"

namespace sim::com {
namespace {

// Component categories that containers look for when they list controls.
const wchar_t kCatControl[] = L"{40FC6ED4-2438-11CF-A3DB-080036F12502}";
const wchar_t kCatProgrammable[] = L"{40FC6ED5-2438-11CF-A3DB-080036F12502}";

std::wstring GuidText(REFGUID guid) {
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Creates key `path` under `root` and sets one string value (nullptr: the default value).
LSTATUS SetString(HKEY root, const std::wstring& path, const wchar_t* name, const std::wstring& value) {
    UniqueHkey key;
    LSTATUS rc = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                                 key.put(), nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    return RegSetValueExW(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS CreateKey(HKEY root, const std::wstring& path) {
    UniqueHkey key;
    return RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                           key.put(), nullptr);
}

LSTATUS DeleteTree(HKEY root, const std::wstring& path) {
    LSTATUS rc = RegDeleteTreeW(root, path.c_str());
    if (rc == ERROR_SUCCESS) rc = RegDeleteKeyW(root, path.c_str());
    return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

LSTATUS RegisterClassKeys(const ControlClass& c, const std::wstring& modulePath) {
    const std::wstring clsidKey = L"CLSID\\" + GuidText(*c.clsid);
    const std::wstring miscStatus = std::to_wstring(kMiscStatus);
    wchar_t version[16];
    wsprintfW(version, L"%u.%u", kTypeLibMajor, kTypeLibMinor);

    struct Entry {
        std::wstring subkey;
        const wchar_t* name;
        std::wstring value;
    };
    const Entry entries[] = {
        {clsidKey, nullptr, c.progId},
        {clsidKey + L"\\InprocServer32", nullptr, modulePath},
        {clsidKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
        {clsidKey + L"\\ProgID", nullptr, c.progId},
        {clsidKey + L"\\MiscStatus", nullptr, miscStatus},
        {clsidKey + L"\\MiscStatus\\1", nullptr, miscStatus},
        {clsidKey + L"\\ToolboxBitmap32", nullptr, modulePath + L", " + std::to_wstring(c.toolboxBitmap)},
        {clsidKey + L"\\TypeLib", nullptr, GuidText(kLibId)},
        {clsidKey + L"\\Version", nullptr, version},
        {c.progId, nullptr, c.progId},
        {std::wstring(c.progId) + L"\\CLSID", nullptr, GuidText(*c.clsid)},
    };
    for (const Entry& e : entries) {
        if (LSTATUS rc = SetString(HKEY_CLASSES_ROOT, e.subkey, e.name, e.value); rc != ERROR_SUCCESS) return rc;
    }
    for (const std::wstring& key : {clsidKey + L"\\Control", clsidKey + L"\\Implemented Categories\\" + kCatControl,
                                    clsidKey + L"\\Implemented Categories\\" + kCatProgrammable}) {
        if (LSTATUS rc = CreateKey(HKEY_CLASSES_ROOT, key); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
}

}  // namespace

HRESULT RegisterServer() {
    const std::wstring path = ModulePath();
    if (path.empty()) return SELFREG_E_CLASS;
    for (const ControlClass& c : ControlClasses()) {
        if (RegisterClassKeys(c, path) != ERROR_SUCCESS) {
            UnregisterServer();
            return SELFREG_E_CLASS;
        }
    }
    ComPtr<ITypeLib> lib;
    if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_REGISTER, lib.Put()))) {
        UnregisterServer();
        return SELFREG_E_TYPELIB;
    }
    return S_OK;
}

HRESULT UnregisterServer() {
    HRESULT result = S_OK;
    for (const ControlClass& c : ControlClasses()) {
        if (DeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\" + GuidText(*c.clsid)) != ERROR_SUCCESS ||
            DeleteTree(HKEY_CLASSES_ROOT, c.progId) != ERROR_SUCCESS) {
            result = SELFREG_E_CLASS;
        }
    }
    // Only the entry for this module's word size is ours to remove.
    BSTR registered = nullptr;
    if (SUCCEEDED(QueryPathOfRegTypeLib(kLibId, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL, &registered))) {
        SysFreeString(registered);
        const SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
        if (FAILED(UnRegisterTypeLib(kLibId, kTypeLibMajor, kTypeLibMinor, LOCALE_NEUTRAL, kind)) && result == S_OK) {
            result = SELFREG_E_TYPELIB;
        }
    }
    return result;
}

}  // namespace sim::com
