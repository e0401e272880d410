/*
 * Turns late-bound calls on the spreadsheet's objects into C++ calls that return a value or throw
 * AutomationFailure. Wrapped arguments go through invoke, which makes the IDispatch call and
 * gathers the error details, and the as... converters then coerce the result to the type wanted.
 * The property, collection and range helpers are thin combinations of these steps. No state is
 * kept here between calls.
 */
#include "automation.h"

#include <vector>

#include "text_rules.h"

namespace gridwell {

void throwFailure(HRESULT hr) { throw AutomationFailure{hr, false, {}}; }

namespace {

// Description of a failure reported outside DISP_E_EXCEPTION, when the object says
// it supports error information.
void takeErrorInfo(IDispatch* object, AutomationFailure& failure) {
    // The object is asked first because GetErrorInfo reads a per-thread slot, which could still
    // hold an error left by some unrelated call.
    ComPtr<ISupportErrorInfo> support;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, support.putVoid())) ||
        support->InterfaceSupportsErrorInfo(IID_IDispatch) != S_OK)
        return;
    ComPtr<IErrorInfo> info;
    // GetErrorInfo returns S_FALSE, a success code, when the slot is empty, so the test is against
    // S_OK and not FAILED.
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return;
    owners::UniqueBstr text;
    if (SUCCEEDED(info->GetDescription(text.put())) && text && SysStringLen(text.get()) > 0) {
        failure.hasDescription = true;
        failure.description.assign(text.get(), SysStringLen(text.get()));
    }
}

}  // namespace

Variant invoke(IDispatch* object, DISPID member, Kind kind, std::span<Variant> args) {
    if (!object) throwFailure(E_POINTER);
    // IDispatch takes its arguments last first.
    std::vector<VARIANT> reversed(args.size());
    // These are bitwise copies that the vector never clears: strings and references still belong
    // to args, which must outlive the call. For two arguments, args[0] lands in reversed[1] and
    // args[1] in reversed[0].
    for (std::size_t i = 0; i < args.size(); ++i) reversed[args.size() - 1 - i] = *args[i].get();
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // A property put must name its new value DISPID_PROPERTYPUT. Named arguments come first in the
    // array, so after the reversal the name applies to the last element of args.
    if (kind == Kind::Put) {
        params.rgdispidNamedArgs = &named;
        params.cNamedArgs = 1;
    }
    Variant result;
    EXCEPINFO exception{};
    UINT argError = 0;
    const HRESULT hr = object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, static_cast<WORD>(kind), &params,
                                      kind == Kind::Put ? nullptr : result.get(), &exception, &argError);
    if (SUCCEEDED(hr)) return result;

    AutomationFailure failure{hr, false, {}};
    if (hr == DISP_E_EXCEPTION) {
        // A server may postpone filling the structure, so this has to run before any field is
        // read.
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        failure.hr = static_cast<HRESULT>(
            exceptionHresult(exception.wCode, static_cast<std::uint32_t>(exception.scode)));
        if (exception.bstrDescription && SysStringLen(exception.bstrDescription) > 0) {
            failure.hasDescription = true;
            failure.description.assign(exception.bstrDescription, SysStringLen(exception.bstrDescription));
        }
        // The caller of Invoke owns these three strings; they are freed only after the description
        // has been copied.
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    } else {
        takeErrorInfo(object, failure);
    }
    throw failure;
}

Variant omitted() {
    Variant v;
    v->vt = VT_ERROR;
    v->scode = DISP_E_PARAMNOTFOUND;
    return v;
}

Variant vNull() {
    Variant v;
    v->vt = VT_NULL;
    return v;
}

Variant vBstr(std::wstring_view text) {
    Variant v;
    // The length is passed explicitly, so the view needs no terminator and embedded nulls survive.
    // Empty text still gives an allocated string, so null here means only that memory ran out.
    BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!b) throwFailure(E_OUTOFMEMORY);
    v->vt = VT_BSTR;
    v->bstrVal = b;
    return v;
}

Variant vI2(SHORT value) {
    Variant v;
    v->vt = VT_I2;
    v->iVal = value;
    return v;
}

Variant vI4(LONG value) {
    Variant v;
    v->vt = VT_I4;
    v->lVal = value;
    return v;
}

Variant vBool(bool value) {
    Variant v;
    v->vt = VT_BOOL;
    v->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant vDispatch(IDispatch* object) {
    Variant v;
    v->vt = VT_DISPATCH;
    v->pdispVal = object;
    // The variant releases its pointer when cleared, so it needs a reference apart from the
    // caller's.
    if (object) object->AddRef();
    return v;
}

ComPtr<IDispatch> asDispatch(Variant&& value) {
    // Converts in place when the type differs; a value that cannot become an object throws. A null
    // VT_DISPATCH skips the conversion, which is why rangeCount passes its object through
    // required.
    if (value.type() != VT_DISPATCH) check(VariantChangeType(value.get(), value.get(), 0, VT_DISPATCH));
    return ComPtr<IDispatch>(value->pdispVal);
}

bool asBool(Variant&& value) {
    if (value.type() != VT_BOOL) check(VariantChangeType(value.get(), value.get(), 0, VT_BOOL));
    return value->boolVal != 0;
}

double asDouble(Variant&& value) {
    if (value.type() != VT_R8) check(VariantChangeType(value.get(), value.get(), 0, VT_R8));
    return value->dblVal;
}

std::wstring asText(Variant&& value) {
    if (value.type() != VT_BSTR) check(VariantChangeType(value.get(), value.get(), 0, VT_BSTR));
    // A null BSTR is a valid empty string.
    return value->bstrVal ? std::wstring(value->bstrVal, SysStringLen(value->bstrVal)) : std::wstring();
}

void putValue(IDispatch* object, DISPID member, Variant&& value) {
    Variant args[] = {std::move(value)};
    invoke(object, member, Kind::Put, args);
}

void setDisplayAlerts(IDispatch* application, bool on) { putValue(application, dispid::DisplayAlerts, vBool(on)); }

long collectionCount(IDispatch* collection) {
    // Going through double accepts whichever numeric type the count arrives in.
    return static_cast<long>(asDouble(invoke(collection, dispid::Count, Kind::Get)));
}

ComPtr<IDispatch> collectionItem(IDispatch* collection, Variant&& indexOrName) {
    Variant args[] = {std::move(indexOrName)};
    return asDispatch(invoke(collection, dispid::Item, Kind::Get, args));
}

long rangeCount(IDispatch* range, DISPID rowsOrColumns) {
    ComPtr<IDispatch> part = getObject(range, rowsOrColumns);
    return static_cast<long>(asDouble(invoke(required(part), dispid::Count, Kind::Get)));
}

ComPtr<IDispatch> rangeCell(IDispatch* range, Variant&& row, Variant&& column) {
    // Row, then column; invoke does the reversing.
    Variant args[] = {std::move(row), std::move(column)};
    return asDispatch(invoke(range, dispid::Default, Kind::Get, args));
}

ComPtr<IDispatch> firstCell(IDispatch* range) { return rangeCell(range, vI2(1), vI2(1)); }

}  // namespace gridwell
