// What the control object's dispatch interfaces share: the type information of a
// class's default interface, Invoke through it, and the barrier that keeps an
// exception of ours from unwinding into a container.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <new>

namespace sim::com {

// The default interface's description from the embedded type library; vtablePart:
// the dual interface's vtable half (what DispInvoke calls through).
HRESULT InterfaceTypeInfo(REFIID iid, ITypeInfo** out, bool vtablePart);

// IDispatch::GetIDsOfNames and ::Invoke of `object`, whose vtable is the dual interface `iid`.
HRESULT GetIDsOfNamesThrough(REFIID iid, REFIID riid, LPOLESTR* names, UINT count, DISPID* ids);
HRESULT InvokeThrough(void* object, REFIID iid, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excep, UINT* argErr);

// Runs `call` and turns an exception into a failure code: a fault of ours ends the
// call, never the container's process.
template <typename Call>
HRESULT Guarded(Call&& call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

}  // namespace sim::com
