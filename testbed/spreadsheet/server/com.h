// Small owners for COM and Win32 resources, and the IDispatch base that every
// automation object of the stand-in derives from.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <string>
#include <utility>

#include "owners/com.h"
#include "owners/win.h"
#include "sheet.h"

namespace standin {

// ---- owners ----------------------------------------------------------------------

using owners::ComPtr;
using owners::Variant;

// The text as a new BSTR for the caller; running out of memory throws.
inline BSTR newBstr(const sheet::Text& t) {
    BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(t.data()), static_cast<UINT>(t.size()));
    if (!b) throw std::bad_alloc();
    return b;
}

inline sheet::Text toText(const wchar_t* s, size_t n) { return sheet::Text(reinterpret_cast<const char16_t*>(s), n); }
inline sheet::Text toText(BSTR b) { return b ? toText(b, SysStringLen(b)) : sheet::Text(); }
inline std::wstring toWide(const sheet::Text& t) { return std::wstring(t.begin(), t.end()); }

// ---- failures --------------------------------------------------------------------

// A failure handed back as the plain return code of Invoke (no exception information).
struct HrError {
    HRESULT hr;
};
[[noreturn]] inline void failHr(HRESULT hr) { throw HrError{hr}; }

// An exception with any wCode/scode, for tests of how clients read unusual ones.
struct RaisedException {
    WORD wCode;
    SCODE scode;
    sheet::Text description;
};

// ---- one Invoke call -------------------------------------------------------------

class Call {
public:
    Call(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result)
        : id_(id), flags_(flags), params_(params), result_(result) {}

    DISPID id() const { return id_; }
    bool isPut() const { return (flags_ & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
    bool isGet() const { return (flags_ & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0 && !isPut(); }
    void requireGet() const { if (!isGet()) failHr(DISP_E_MEMBERNOTFOUND); }
    void requirePut() const { if (!isPut()) failHr(DISP_E_MEMBERNOTFOUND); }

    size_t count() const; // positional arguments
    // Positional argument i (0 = first); null when absent or sent as "omitted".
    const VARIANT* arg(size_t i) const;
    const VARIANT& putValue() const;

    sheet::Text text(size_t i) const;                    // required
    std::optional<sheet::Text> optText(size_t i) const;  // null when omitted
    std::optional<long> optLong(size_t i) const;
    std::optional<bool> optBool(size_t i) const;

    // results
    void result(bool b);
    void result(long n);
    void result(const sheet::Text& t);
    void result(IDispatch* object); // takes over the reference
    void resultNull();
    VARIANT* out() const { return result_; }

private:
    DISPID id_;
    WORD flags_;
    DISPPARAMS* params_;
    VARIANT* result_;
};

sheet::Text asText(const VARIANT& v);
long asLong(const VARIANT& v);
bool asBool(const VARIANT& v);

// ---- dispatch base ---------------------------------------------------------------

// {6B1D7C39-3F0E-4C34-9A48-51E2C0D4A7F1}: asks one of our own objects for itself.
extern const IID IID_StandInObject;

// Every object says it gives error information for IDispatch, as the application's
// objects do; a failure returned as a plain HRESULT leaves no error object behind, so a
// client asking for one finds none rather than a stale one.
class DispatchObject : public IDispatch, public ISupportErrorInfo {
public:
    DispatchObject();
    virtual ~DispatchObject();
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* argErr) override;
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override;

    // Number of live objects in the process; the server ends when it drops to zero.
    static long liveObjects();

protected:
    struct Member { const wchar_t* name; DISPID id; };
    virtual const Member* members() const = 0; // ends with {nullptr, 0}
    virtual void invoke(Call& call) = 0;       // throws sheet::Failure or HrError

private:
    std::atomic<ULONG> refs_{1};
};

// Called when the last object is gone (set by the server's main).
void setLastObjectGoneHandler(void (*handler)());

} // namespace standin
