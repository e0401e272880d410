/*
 * Puts a recording layer between the library under test and the real spreadsheet application.
 * install registers a class object whose CreateInstance starts the real application out of process
 * and returns it wrapped. Invoke on a wrapper records the arguments, then answers from a value or
 * failure queued in the log, or forwards to the real object and wraps an object it returns, so
 * recording follows the caller from object to object. The log and the map of last wrappers are
 * process-wide, each behind its own mutex. install has to run before the library creates the
 * application, because it fills the CLSID that CreateInstance starts.
 */
#include "recording_dispatch.h"

#include <objbase.h>

#include <atomic>
#include <map>

namespace recorder {

namespace {

// {6C1E7E55-3A0B-4B39-9E11-4B2C5F0A7D21}: asks a wrapper for itself.
const IID IID_Recording = {0x6c1e7e55, 0x3a0b, 0x4b39, {0x9e, 0x11, 0x4b, 0x2c, 0x5f, 0x0a, 0x7d, 0x21}};

Log g_log;
CLSID g_clsid{};
DWORD g_cookie = 0;
IDispatch* g_lastApplication = nullptr;  // the real one, referenced
std::mutex g_objectsLock;
std::map<DISPID, IDispatch*> g_lastObjects;  // wrappers, referenced

// The map takes its own reference before the old entry is released, so storing a wrapper that
// already sits in the slot cannot destroy it.
void rememberObject(DISPID member, IDispatch* wrapper) {
    std::lock_guard g(g_objectsLock);
    wrapper->AddRef();
    IDispatch*& slot = g_lastObjects[member];
    if (slot) slot->Release();
    slot = wrapper;
}

Arg recordArg(const VARIANT& v);
// Copies an argument into plain data that outlives the call, since the caller frees its VARIANTs
// afterwards. Arrays recurse cell by cell: a 2 by 2 array gives extents {2, 2} and cells in the
// order (0,0), (0,1), (1,0), (1,1), counted from the lower bounds. A type without a case keeps
// just its vt.
Arg recordArg(const VARIANT& v) {
    Arg a;
    a.vt = v.vt;
    VARIANT copy;
    VariantInit(&copy);
    switch (v.vt) {
    case VT_BSTR:
        // The length comes from the BSTR itself, so embedded NULs are kept. A null BSTR is a valid
        // empty string and leaves the text empty.
        if (v.bstrVal) a.text.assign(v.bstrVal, SysStringLen(v.bstrVal));
        break;
    case VT_ERROR:
        a.scode = v.scode;
        break;
    case VT_ARRAY | VT_VARIANT: {
        SAFEARRAY* array = v.parray;
        const UINT dims = array ? SafeArrayGetDim(array) : 0;
        for (UINT d = 1; d <= dims; ++d) {
            // These start values give an extent of 0 if the bounds cannot be read. Bounds 1 to 3
            // give 3 - 1 + 1 = 3.
            LONG lo = 0, hi = -1;
            SafeArrayGetLBound(array, d, &lo);
            SafeArrayGetUBound(array, d, &hi);
            a.lowerBounds.push_back(lo);
            a.extents.push_back(hi - lo + 1);
        }
        // Arrays of three or more dimensions are recorded by bounds and extents alone, without
        // cells.
        if (dims == 1 || dims == 2) {
            const long rows = a.extents[0];
            const long columns = dims == 2 ? a.extents[1] : 1;
            for (long r = 0; r < rows; ++r) {
                for (long c = 0; c < columns; ++c) {
                    LONG index[2] = {a.lowerBounds[0] + r, dims == 2 ? a.lowerBounds[1] + c : 0};
                    VARIANT cell;
                    VariantInit(&cell);
                    // The element arrives as a copy owned by this function, so it is cleared once
                    // its contents are recorded.
                    SafeArrayGetElement(array, index, &cell);
                    a.cells.push_back(recordArg(cell));
                    VariantClear(&cell);
                }
            }
        }
        break;
    }
    case VT_I2:
    case VT_I4:
    case VT_R8:
    case VT_BOOL:
    case VT_DATE:
        // One numeric field serves all these types, so the vt is needed to tell them apart: a
        // VT_BOOL true is recorded as -1. If the conversion fails the number stays 0.
        if (SUCCEEDED(VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_R8))) a.number = copy.dblVal;
        break;
    default:
        break;
    }
    VariantClear(&copy);
    return a;
}

// Stands in for one real object and holds one reference to it. A new wrapper is made for each
// object returned, so two wrappers may share the same inner object and pointer comparison does not
// show that they do.
class Wrapper final : public IDispatch {
public:
    // inner must not be null. The caller keeps its own reference and still has to release it.
    explicit Wrapper(IDispatch* inner) : inner_(inner) { inner_->AddRef(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        // Invoke reads the IID_Recording pointer back as a Wrapper*, which relies on IDispatch
        // being the sole base class.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_Recording) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        // Error information is the application's own.
        if (riid == IID_ISupportErrorInfo) return inner_->QueryInterface(riid, out);
        *out = nullptr;
        // Refusing other interfaces keeps callers from reaching the real object by a route that is
        // not recorded.
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override { return inner_->GetTypeInfoCount(n); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT i, LCID lcid, ITypeInfo** info) override {
        return inner_->GetTypeInfo(i, lcid, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT n, LCID lcid, DISPID* ids) override {
        return inner_->GetIDsOfNames(riid, names, n, lcid, ids);
    }
    // Arguments are recorded first, then a queued value is looked for, then a queued failure, and
    // only then is the application called. With both queued for one member, the value answers the
    // first call and the failure the next.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argError) override {
        Call call;
        call.member = member;
        // DISPATCH_PROPERTYPUTREF is outside the mask, so a call with that flag alone is logged
        // with kind 0.
        call.kind = flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT);
        const UINT n = params ? params->cArgs : 0;
        // DISPPARAMS holds arguments last first. With three of them, i = 0 reads rgvarg[2], so the
        // log has them in the member's order and a put value at the end.
        for (UINT i = 0; i < n; ++i) call.args.push_back(recordArg(params->rgvarg[n - 1 - i]));

        if (auto value = g_log.takeOverride(member)) {
            g_log.add(call);
            // The plain struct copy hands over the string or object reference inside the value, so
            // it must not be cleared here as well.
            if (result) *result = *value;
            else VariantClear(&*value);
            return S_OK;
        }
        if (auto failure = g_log.takeFailure(member)) {
            call.result = failure->hr;
            g_log.add(call);
            if (failure->hr != DISP_E_EXCEPTION && failure->description) {
                // A failure returned as a plain HRESULT describes itself by an error object.
                ICreateErrorInfo* create = nullptr;
                if (SUCCEEDED(CreateErrorInfo(&create))) {
                    create->SetDescription(const_cast<LPOLESTR>(failure->description->c_str()));
                    IErrorInfo* info = nullptr;
                    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)))) {
                        // The error object is set for the calling thread, which is where the
                        // caller looks for it. SetErrorInfo takes its own reference, so both local
                        // ones are released.
                        SetErrorInfo(0, info);
                        info->Release();
                    }
                    create->Release();
                }
            }
            if (failure->hr == DISP_E_EXCEPTION && exception) {
                *exception = EXCEPINFO{};
                exception->wCode = failure->code;
                exception->scode = failure->scode;
                if (failure->description)
                    exception->bstrDescription = SysAllocStringLen(failure->description->data(),
                                                                   static_cast<UINT>(failure->description->size()));
            }
            return failure->hr;
        }

        // Objects the library passes back (cells for Range) go to the application unwrapped.
        std::vector<VARIANT> forwarded(n);
        // These are shallow copies that own nothing and are never cleared. The caller's array
        // stays untouched, and its reference to the wrapper keeps the inner object alive during
        // the call.
        for (UINT i = 0; i < n; ++i) {
            forwarded[i] = params->rgvarg[i];
            if (forwarded[i].vt == VT_DISPATCH && forwarded[i].pdispVal) {
                Wrapper* w = nullptr;
                if (SUCCEEDED(forwarded[i].pdispVal->QueryInterface(IID_Recording, reinterpret_cast<void**>(&w)))) {
                    forwarded[i].pdispVal = w->inner_;
                    w->Release();
                }
            }
        }
        DISPPARAMS p = params ? *params : DISPPARAMS{};
        p.rgvarg = forwarded.data();
        const HRESULT hr = inner_->Invoke(member, riid, lcid, flags, &p, result, exception, argError);
        call.result = hr;
        g_log.add(call);
        // The result's reference moves from the real object to the wrapper: the wrapper takes its
        // own, the caller's is counted on the wrapper, and the original one is released. A null
        // object passes through unwrapped.
        if (SUCCEEDED(hr) && result && result->vt == VT_DISPATCH && result->pdispVal) {
            IDispatch* real = result->pdispVal;
            result->pdispVal = new Wrapper(real);
            result->pdispVal->AddRef();
            real->Release();
            rememberObject(member, result->pdispVal);
        }
        return hr;
    }

private:
    ~Wrapper() { inner_->Release(); }
    // Starts at zero, so whoever creates a wrapper has to call AddRef before handing it out or
    // releasing it.
    std::atomic<ULONG> refs_{0};
    IDispatch* inner_;
};

// Lives as a static object, so its reference counts are constants and QueryInterface does not
// count.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        IDispatch* real = nullptr;
        // The local-server context passes by the in-process registration. Allowing in-process
        // servers here would lead back to this factory.
        HRESULT hr = CoCreateInstance(g_clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                                      reinterpret_cast<void**>(&real));
        if (FAILED(hr)) return hr;
        forgetLastApplication();
        g_lastApplication = real;
        g_lastApplication->AddRef();
        auto* w = new Wrapper(real);
        real->Release();
        // Holds the wrapper during QueryInterface: the count goes 1, 2, then 1 for the caller. If
        // the interface is refused, the Release below drops it to 0 and frees the wrapper.
        w->AddRef();
        hr = w->QueryInterface(riid, out);
        w->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

}  // namespace

void Log::clear() {
    std::lock_guard g(lock_);
    calls_.clear();
    failures_.clear();
    // Values not yet taken still own their contents, and VARIANT has no destructor to free them.
    for (auto& o : overrides_) VariantClear(&o.value);
    overrides_.clear();
}

// Makes a deep copy, so the caller may clear its own value at once. Values for the same member are
// used in the order they were queued.
void Log::resultNext(DISPID member, const VARIANT& value) {
    std::lock_guard g(lock_);
    Override o;
    o.member = member;
    VariantInit(&o.value);
    VariantCopy(&o.value, const_cast<VARIANT*>(&value));
    overrides_.push_back(o);
}

// Removes the oldest value queued for the member without clearing it, because ownership goes to
// the caller.
std::optional<VARIANT> Log::takeOverride(DISPID member) {
    std::lock_guard g(lock_);
    for (auto it = overrides_.begin(); it != overrides_.end(); ++it) {
        if (it->member == member) {
            VARIANT v = it->value;
            overrides_.erase(it);
            return v;
        }
    }
    return std::nullopt;
}

std::vector<Call> Log::calls() const {
    std::lock_guard g(lock_);
    return calls_;
}

std::vector<Call> Log::callsOf(DISPID member) const {
    std::lock_guard g(lock_);
    std::vector<Call> out;
    for (const auto& c : calls_)
        if (c.member == member) out.push_back(c);
    return out;
}

void Log::failNext(const Failure& failure) {
    std::lock_guard g(lock_);
    failures_.push_back(failure);
}

void Log::add(Call call) {
    std::lock_guard g(lock_);
    calls_.push_back(std::move(call));
}

std::optional<Failure> Log::takeFailure(DISPID member) {
    std::lock_guard g(lock_);
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->member == member) {
            Failure f = *it;
            failures_.erase(it);
            return f;
        }
    }
    return std::nullopt;
}

Log& log() { return g_log; }

// COM must be initialised on the calling thread. The multiple-use registration lets one class
// object serve repeated creations.
CLSID install() {
    CLSIDFromProgID(L"Excel.Application", &g_clsid);
    CoRegisterClassObject(g_clsid, &g_factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &g_cookie);
    return g_clsid;
}

void uninstall() {
    if (g_cookie) CoRevokeClassObject(g_cookie);
    g_cookie = 0;
}

IDispatch* lastObject(DISPID member) {
    std::lock_guard g(g_objectsLock);
    auto it = g_lastObjects.find(member);
    if (it == g_lastObjects.end() || !it->second) return nullptr;
    it->second->AddRef();
    return it->second;
}

// The VARIANTs are passed on as shallow copies, so the caller still owns and clears them. They are
// reversed for DISPPARAMS: {a, b} becomes {b, a}.
HRESULT invokeOn(IDispatch* object, DISPID member, WORD kind, std::vector<VARIANT> args, VARIANT* result) {
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A property put has to name its new value DISPID_PROPERTYPUT. Named arguments come first in
    // rgvarg, which after the reversal is the last element of args.
    if (kind == DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    VARIANT ignored;
    VariantInit(&ignored);
    const HRESULT hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, kind, &params,
                                      kind == DISPATCH_PROPERTYPUT ? nullptr : (result ? result : &ignored), nullptr,
                                      nullptr);
    VariantClear(&ignored);
    return hr;
}

// Asks the real object directly, so the question leaves no entry in the log. Also false when no
// application is kept.
bool lastApplicationAnswers() {
    if (!g_lastApplication) return false;
    VARIANT result;
    VariantInit(&result);
    DISPPARAMS none{};
    const HRESULT hr = g_lastApplication->Invoke(0x23C /* Workbooks */, IID_NULL, LOCALE_USER_DEFAULT,
                                                 DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr);
    VariantClear(&result);
    return SUCCEEDED(hr);
}

void forgetLastApplication() {
    if (g_lastApplication) g_lastApplication->Release();
    g_lastApplication = nullptr;
}

}  // namespace recorder
