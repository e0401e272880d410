/*
 * Serves calls on the Magnets default interface by handing them to the method object that the form
 * supplies. Type information and name lookup are answered by shared automation helpers keyed on
 * the interface id, and Invoke gives its helper this object's own vtable. The drawing and
 * calculation methods go through Forward, those with pointer arguments after a null check.
 */
#include "magnets_dispatch.h"

#include "automation.h"

namespace sim::com {

STDMETHODIMP MagnetsDispatch::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP MagnetsDispatch::GetTypeInfo(UINT index, LCID, ITypeInfo** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The one index that matches the count of 1 reported above is 0.
    if (index != 0) return DISP_E_BADINDEX;
    return InterfaceTypeInfo(IID__Magnets, out, false);
}

STDMETHODIMP MagnetsDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return GetIDsOfNamesThrough(IID__Magnets, iid, names, count, ids);
}

STDMETHODIMP MagnetsDispatch::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excep, UINT* argErr) {
    return InvokeThrough(static_cast<::_Magnets*>(this), IID__Magnets, id, iid, flags, params, result, excep, argErr);
}

// Asks the form for its methods on every call instead of keeping the pointer, so the answer
// follows the form's current state. Lookup and call both run inside Guarded.
template <typename Call>
HRESULT MagnetsDispatch::Forward(Call&& call) {
    return Guarded([&] {
        MagnetsMethods* methods = form_.Magnets();
        return methods ? call(*methods) : E_NOTIMPL;
    });
}

STDMETHODIMP MagnetsDispatch::DrawAll() {
    return Forward([](MagnetsMethods& m) { return m.DrawAll(); });
}

STDMETHODIMP MagnetsDispatch::DrawMagnets() {
    return Forward([](MagnetsMethods& m) { return m.DrawMagnets(); });
}

STDMETHODIMP MagnetsDispatch::DrawField() {
    return Forward([](MagnetsMethods& m) { return m.DrawField(); });
}

STDMETHODIMP MagnetsDispatch::DrawVector(short* nx, short* ny) {
    // Checked before Forward, so a null pointer gives E_POINTER even when the form serves no
    // methods.
    if (!nx || !ny) return E_POINTER;
    return Forward([&](MagnetsMethods& m) { return m.DrawVector(*nx, *ny); });
}

STDMETHODIMP MagnetsDispatch::FieldColor(double* r, VARIANT_BOOL* s, LONG* color) {
    if (!r || !s || !color) return E_POINTER;
    *color = 0;
    return Forward([&](MagnetsMethods& m) {
        std::int32_t c = 0;
        // Any nonzero flag counts as true, 1 as well as VARIANT_TRUE (-1). The colour goes through
        // a local because LONG and int32_t are distinct types; on failure the caller keeps the 0
        // set above.
        const HRESULT hr = m.FieldColor(*r, *s != VARIANT_FALSE, c);
        if (SUCCEEDED(hr)) *color = c;
        return hr;
    });
}

STDMETHODIMP MagnetsDispatch::CalculateMCoords(short* i) {
    if (!i) return E_POINTER;
    return Forward([&](MagnetsMethods& m) { return m.CalculateMCoords(*i); });
}

STDMETHODIMP MagnetsDispatch::SwapMagnet(short* i) {
    if (!i) return E_POINTER;
    return Forward([&](MagnetsMethods& m) { return m.SwapMagnet(*i); });
}

}  // namespace sim::com
