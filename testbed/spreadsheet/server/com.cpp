/*
 * Implements the IDispatch base of the automation objects and the view of a single call that they
 * work through. Invoke checks the arguments, takes the one model lock, wraps the call in a Call
 * and hands it to the derived invoke; the failures it catches become return codes, some with
 * EXCEPINFO filled in. Derived code reads arguments and writes its answer through that Call.
 * Constructors and destructors keep a process-wide object count, and the installed handler runs
 * when the count falls to zero.
 */
#include "com.h"

#include <mutex>
#include <new>

namespace standin {

const IID IID_StandInObject = {0x6b1d7c39, 0x3f0e, 0x4c34, {0x9a, 0x48, 0x51, 0xe2, 0xc0, 0xd4, 0xa7, 0xf1}};

namespace {
std::atomic<long> g_live{0};
// Calls arrive on the RPC threads of the multithreaded apartment; the model is not
// shared-state safe, so one call runs at a time (as in the real application).
std::recursive_mutex g_model;
void (*g_lastGone)() = nullptr;

bool omitted(const VARIANT& v) { return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND; }

// Follows one level of reference; the result points into the caller's storage, so it is valid only
// during the call.
const VARIANT& deref(const VARIANT& v) {
    if (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) return *v.pvarVal;
    return v;
}

void change(const VARIANT& in, VARIANT& out, VARTYPE to) {
    HRESULT hr = VariantChangeType(&out, const_cast<VARIANT*>(&in), 0, to);
    // Overflow keeps its own code; every other conversion failure is reported as a type mismatch.
    if (FAILED(hr)) failHr(hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH);
}
} // namespace

sheet::Text asText(const VARIANT& v) {
    Variant out;
    change(v, *out.get(), VT_BSTR);
    return toText(out.get()->bstrVal);
}

long asLong(const VARIANT& v) {
    Variant out;
    change(v, *out.get(), VT_I4);
    return out.get()->lVal;
}

bool asBool(const VARIANT& v) {
    Variant out;
    change(v, *out.get(), VT_BOOL);
    return out.get()->boolVal != VARIANT_FALSE;
}

// ---- Call ------------------------------------------------------------------------

size_t Call::count() const {
    if (!params_) return 0;
    // The value of a property put counts as a named argument and is left out here. Invoke has
    // already refused cNamedArgs > cArgs, so the subtraction cannot wrap.
    return params_->cArgs - params_->cNamedArgs;
}

const VARIANT* Call::arg(size_t i) const {
    if (i >= count()) return nullptr;
    // DISPPARAMS stores arguments last to first. With cArgs 3 and one named put value, arg(0) is
    // rgvarg[2], arg(1) is rgvarg[1], and rgvarg[0] is left to putValue.
    const VARIANT& v = deref(params_->rgvarg[params_->cArgs - 1 - i]);
    return omitted(v) ? nullptr : &v;
}

const VARIANT& Call::putValue() const {
    if (!params_ || params_->cNamedArgs != 1 || params_->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        failHr(DISP_E_PARAMNOTFOUND);
    return deref(params_->rgvarg[0]);
}

sheet::Text Call::text(size_t i) const {
    const VARIANT* v = arg(i);
    if (!v) failHr(DISP_E_PARAMNOTFOUND);
    return asText(*v);
}

std::optional<sheet::Text> Call::optText(size_t i) const {
    const VARIANT* v = arg(i);
    if (!v) return std::nullopt;
    return asText(*v);
}

std::optional<long> Call::optLong(size_t i) const {
    const VARIANT* v = arg(i);
    if (!v) return std::nullopt;
    return asLong(*v);
}

std::optional<bool> Call::optBool(size_t i) const {
    const VARIANT* v = arg(i);
    if (!v) return std::nullopt;
    return asBool(*v);
}

void Call::result(bool b) {
    if (!result_) return;
    result_->vt = VT_BOOL;
    result_->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

void Call::result(long n) {
    if (!result_) return;
    result_->vt = VT_I4;
    result_->lVal = n;
}

void Call::result(const sheet::Text& t) {
    if (!result_) return;
    // The string is allocated before the type is set: if newBstr throws, the result is still
    // VT_EMPTY and the VariantClear in Invoke has no bad pointer to free.
    result_->bstrVal = newBstr(t);
    result_->vt = VT_BSTR;
}

void Call::result(IDispatch* object) {
    if (!result_) {
        // The reference was handed over, so with no place to store it, it has to be dropped here
        // or the object would never die.
        object->Release();
        return;
    }
    result_->vt = VT_DISPATCH;
    result_->pdispVal = object;
}

void Call::resultNull() {
    if (result_) result_->vt = VT_NULL;
}

// ---- DispatchObject --------------------------------------------------------------

DispatchObject::DispatchObject() { ++g_live; }

DispatchObject::~DispatchObject() {
    if (--g_live == 0 && g_lastGone) g_lastGone();
}

long DispatchObject::liveObjects() { return g_live; }

void setLastObjectGoneHandler(void (*handler)()) { g_lastGone = handler; }

STDMETHODIMP DispatchObject::QueryInterface(REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_StandInObject)) {
        *out = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualIID(riid, IID_ISupportErrorInfo)) {
        *out = static_cast<ISupportErrorInfo*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) DispatchObject::AddRef() { return ++refs_; }

// Destruction takes the model lock because derived destructors may run while another thread is
// inside Invoke. The lock is recursive, so a release made during a call on the same thread does
// not deadlock. The count is kept in a local since the object is gone by the return.
STDMETHODIMP_(ULONG) DispatchObject::Release() {
    ULONG n = --refs_;
    if (n == 0) {
        std::lock_guard<std::recursive_mutex> hold(g_model);
        delete this;
    }
    return n;
}

STDMETHODIMP DispatchObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP DispatchObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP DispatchObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (!names || !ids) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // Only names[0] is a member; the rest would be parameter names. Asking for two names thus
        // fails as a whole, yet ids[0] still holds the member's id if it was found.
        if (i > 0) { hr = DISP_E_UNKNOWNNAME; continue; } // no named arguments
        for (const Member* m = members(); m->name; ++m)
            if (_wcsicmp(m->name, names[i]) == 0) ids[i] = m->id;
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP DispatchObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                    EXCEPINFO* excep, UINT* argErr) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (argErr) *argErr = 0;
    // Call indexes these arrays without further checks, so inconsistent counts and missing arrays
    // must be stopped here.
    if (params && (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
                   (params->cNamedArgs && !params->rgdispidNamedArgs)))
        return E_INVALIDARG;
    if (params && params->cNamedArgs > 0 &&
        !(params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT &&
          (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))))
        return DISP_E_NONAMEDARGS;
    // Done before anything can throw, so that the handlers below can clear a partly written
    // result.
    if (result) VariantInit(result);
    std::lock_guard<std::recursive_mutex> hold(g_model);
    Call call(id, flags, params, result);
    try {
        invoke(call);
        return S_OK;
    } catch (const sheet::Failure& f) {
        if (result) VariantClear(result);
        if (excep) {
            ZeroMemory(excep, sizeof *excep);
            excep->bstrSource = SysAllocString(L"Microsoft Excel");
            if (!f.description.empty()) excep->bstrDescription = newBstr(f.description);
            excep->scode = f.code;
        }
        return DISP_E_EXCEPTION;
    } catch (const RaisedException& r) {
        if (result) VariantClear(result);
        if (excep) {
            ZeroMemory(excep, sizeof *excep);
            excep->bstrSource = SysAllocString(L"Microsoft Excel");
            if (!r.description.empty()) excep->bstrDescription = newBstr(r.description);
            excep->wCode = r.wCode;
            // EXCEPINFO carries either wCode or scode, so a nonzero wCode forces scode to 0.
            excep->scode = r.wCode ? 0 : r.scode;
        }
        return DISP_E_EXCEPTION;
    } catch (const HrError& e) {
        if (result) VariantClear(result);
        // Drops the thread's current error object, so the plain return code is not paired with an
        // older description.
        SetErrorInfo(0, nullptr);
        return e.hr;
    } catch (const std::bad_alloc&) {
        if (result) VariantClear(result);
        SetErrorInfo(0, nullptr);
        return E_OUTOFMEMORY;
    }
}

STDMETHODIMP DispatchObject::InterfaceSupportsErrorInfo(REFIID riid) {
    return IsEqualIID(riid, IID_IDispatch) ? S_OK : S_FALSE;
}

} // namespace standin
