#include "automation.h"

#include <oleauto.h>

#include "com_module.h"
#include "owners/com.h"

namespace sim::com {

using owners::ComPtr;

HRESULT InterfaceTypeInfo(REFIID iid, ITypeInfo** out, bool vtablePart) {
    if (!out) return E_POINTER;
    *out = nullptr;
    ComPtr<ITypeLib> lib;
    HRESULT hr = LoadModuleTypeLib(lib.put());
    if (FAILED(hr)) return hr;
    ComPtr<ITypeInfo> info;
    hr = lib->GetTypeInfoOfGuid(iid, info.put());
    if (FAILED(hr)) return hr;
    if (vtablePart) {
        // A dual interface's dispatch description refers to its vtable description at -1.
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> vtable;
        if (SUCCEEDED(info->GetRefTypeOfImplType(static_cast<UINT>(-1), &ref)) &&
            SUCCEEDED(info->GetRefTypeInfo(ref, vtable.put()))) {
            info = vtable;
        }
    }
    *out = info.detach();
    return S_OK;
}

HRESULT GetIDsOfNamesThrough(REFIID iid, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    ComPtr<ITypeInfo> info;
    HRESULT hr = InterfaceTypeInfo(iid, info.put(), true);
    if (FAILED(hr)) return hr;
    return DispGetIDsOfNames(info.get(), names, count, ids);
}

HRESULT InvokeThrough(void* object, REFIID iid, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return Guarded([&] {
        ComPtr<ITypeInfo> info;
        HRESULT hr = InterfaceTypeInfo(iid, info.put(), true);
        if (FAILED(hr)) return hr;
        // The type library converts the arguments to the declared types and calls the
        // vtable; for an interface with no members every identifier is unknown.
        return DispInvoke(object, info.get(), id, flags, params, result, excep, argErr);
    });
}

}  // namespace sim::com
