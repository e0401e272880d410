// Magnets' default interface (_Magnets): its seven methods, by vtable or IDispatch,
// handed to the form's typed MagnetsMethods (magnets_methods.h). It is a part of
// the control object, whose controlling unknown answers for it.
#pragma once

#include <windows.h>

#include "Simulation.h"
#include "control_form.h"

namespace sim::com {

class MagnetsDispatch final : public ::_Magnets {
public:
    MagnetsDispatch(IUnknown& controlling, ControlForm& form) : controlling_(controlling), form_(form) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return controlling_.QueryInterface(iid, out); }
    STDMETHODIMP_(ULONG) AddRef() override { return controlling_.AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return controlling_.Release(); }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** out) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override;

    // A form that serves no methods (the control is not built yet) answers E_NOTIMPL.
    STDMETHODIMP DrawAll() override;
    STDMETHODIMP DrawMagnets() override;
    STDMETHODIMP DrawField() override;
    STDMETHODIMP DrawVector(short* nx, short* ny) override;
    STDMETHODIMP FieldColor(double* r, VARIANT_BOOL* s, LONG* color) override;
    STDMETHODIMP CalculateMCoords(short* i) override;
    STDMETHODIMP SwapMagnet(short* i) override;

private:
    template <typename Call>
    HRESULT Forward(Call&& call);

    IUnknown& controlling_;
    ControlForm& form_;
};

}  // namespace sim::com
