// The VRML control's members by DISPID.
#include "control_surface.h"

#include <vector>

namespace sceneport {

namespace {

// Gives invoke() the type to convert a result to. Rows that return a node or nothing leave
// invoke() before the conversion.
VARTYPE variantType(ValueType t) {
    switch (t) {
    case ValueType::S: return VT_BSTR;
    case ValueType::F: return VT_R4;
    case ValueType::I: return VT_I4;
    case ValueType::I2: return VT_I2;
    case ValueType::B: return VT_BOOL;
    case ValueType::N: return VT_UNKNOWN;
    case ValueType::None: break;
    }
    return VT_EMPTY;
}

// Fills v with the argument as the row's type asks.
bool fill(VARIANT& v, ValueType t, const ControlArg& a) {
    VariantInit(&v);
    switch (t) {
    case ValueType::S:
        v.vt = VT_BSTR;
        // The explicit length means that the view needs no terminating zero and that embedded
        // zeros survive. A null result means out of memory and fails the call.
        v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(a.text.data()), static_cast<UINT>(a.text.size()));
        return v.bstrVal != nullptr;
    case ValueType::F:
        v.vt = VT_R4;
        v.fltVal = static_cast<float>(a.number);
        return true;
    case ValueType::I:
        v.vt = VT_I4;
        v.lVal = static_cast<LONG>(a.number);
        return true;
    case ValueType::I2:
        v.vt = VT_I2;
        v.iVal = static_cast<SHORT>(a.number);
        return true;
    case ValueType::B:
        v.vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so the number is mapped rather than cast.
        v.boolVal = a.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return true;
    case ValueType::N:
        // a node travels as its dispatch interface when it has one
        if (a.node) {
            IDispatch* d = nullptr;
            if (SUCCEEDED(a.node->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d)))) {
                v.vt = VT_DISPATCH;
                // QueryInterface has already added the reference that the variant will release, so
                // there is no AddRef here, unlike in the fallback below.
                v.pdispVal = d;
                return true;
            }
            a.node->AddRef();
        }
        v.vt = VT_UNKNOWN;
        // A null node is allowed and travels as VT_UNKNOWN with a null pointer.
        v.punkVal = a.node;
        return true;
    case ValueType::None: break;
    }
    // Reached when more arguments are given than the row has types for, so a second argument to a
    // row with {S} stops the call before it is sent.
    return false;
}

}  // namespace

// Builds the arguments from the row's types, calls the control and converts the answer to the
// row's out type. VT_EMPTY stands for failure, and the typed wrappers below rely on that.
owners::Variant VrmlControl::invoke(const ControlMember& m, std::initializer_list<ControlArg> args) const {
    owners::Variant result;
    if (!dispatch_) return result;
    std::vector<owners::Variant> values(args.size());
    // DISPPARAMS hold the arguments last first
    std::size_t i = 0;
    for (const ControlArg& a : args) {
        // With two arguments the first goes to values[1] and the second to values[0]. The test of
        // i comes first because m.in has only three entries.
        if (i >= 3 || !fill(*values[args.size() - 1 - i].put(), m.in[i], a)) return result;
        ++i;
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{};
    params.cArgs = static_cast<UINT>(values.size());
    // Passes the vector's storage as a plain VARIANT array, which works only while owners::Variant
    // consists of exactly one VARIANT.
    params.rgvarg = values.empty() ? nullptr : values.front().get();
    WORD flags = DISPATCH_METHOD;
    if (m.kind == MemberKind::Put) {
        flags = DISPATCH_PROPERTYPUT;
        // Automation requires the new value of a property put to be a named argument with the id
        // DISPID_PROPERTYPUT.
        params.cNamedArgs = 1;
        params.rgdispidNamedArgs = &putId;
    } else if (m.kind == MemberKind::Get) {
        flags = DISPATCH_PROPERTYGET;
    }
    owners::Variant raw;
    HRESULT hr = dispatch_->Invoke(m.dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                                   m.out == ValueType::None ? nullptr : raw.get(), nullptr, nullptr);
    if (FAILED(hr)) return result;
    if (m.out == ValueType::None) {
        // success without a value: a VT_ERROR carrying S_OK tells call() it went through
        result->vt = VT_ERROR;
        result->scode = S_OK;
        return result;
    }
    if (m.out == ValueType::N) {
        // Object references are returned as they came; node() asks for the interface it needs.
        if (raw.type() == VT_DISPATCH || raw.type() == VT_UNKNOWN) return raw;
        return result;
    }
    if (FAILED(VariantChangeType(result.get(), raw.get(), 0, variantType(m.out)))) result.reset();
    return result;
}

bool VrmlControl::call(const ControlMember& m, std::initializer_list<ControlArg> args) const {
    return invoke(m, args).type() != VT_EMPTY;
}

std::optional<std::u16string> VrmlControl::text(const ControlMember& m, std::initializer_list<ControlArg> args) const {
    owners::Variant v = invoke(m, args);
    // A failed call gives nullopt, which stays distinct from an empty string.
    if (v.type() != VT_BSTR) return std::nullopt;
    return std::u16string(reinterpret_cast<const char16_t*>(v->bstrVal), SysStringLen(v->bstrVal));
}

std::optional<bool> VrmlControl::boolean(const ControlMember& m, std::initializer_list<ControlArg> args) const {
    owners::Variant v = invoke(m, args);
    if (v.type() != VT_BOOL) return std::nullopt;
    return v->boolVal != VARIANT_FALSE;
}

std::optional<int> VrmlControl::integer(const ControlMember& m, std::initializer_list<ControlArg> args) const {
    owners::Variant v = invoke(m, args);
    if (v.type() == VT_I4) return static_cast<int>(v->lVal);
    if (v.type() == VT_I2) return static_cast<int>(v->iVal);
    return std::nullopt;
}

std::optional<float> VrmlControl::real(const ControlMember& m, std::initializer_list<ControlArg> args) const {
    owners::Variant v = invoke(m, args);
    if (v.type() != VT_R4) return std::nullopt;
    return v->fltVal;
}

owners::ComPtr<IUnknown> VrmlControl::node(const ControlMember& m, std::initializer_list<ControlArg> args) const {
    owners::Variant v = invoke(m, args);
    IUnknown* object = v.type() == VT_DISPATCH ? v->pdispVal : v.type() == VT_UNKNOWN ? v->punkVal : nullptr;
    owners::ComPtr<IUnknown> out;
    // The query gives out its own reference, so it outlives v. An object without the node
    // interface leaves out empty.
    if (object) object->QueryInterface(kNodeIid, out.putVoid());
    return out;
}

std::u16string uiModeName(int mode) {
    static constexpr const char16_t* kNames[] = {u"NONE", u"TRADE SHOW", u"STANDARD", u"EXPERT"};
    // The bound matches the four names: 3 gives EXPERT, while 4 or -1 falls through to NOT
    // AVAILABLE.
    if (mode >= 0 && mode < 4) return kNames[mode];
    return u"NOT AVAILABLE";
}

}  // namespace sceneport
