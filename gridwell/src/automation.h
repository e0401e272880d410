// The spreadsheet application's object model as this library calls it: every member
// by its DISPID through IDispatch::Invoke, with positional arguments and omitted ones
// sent as VT_ERROR DISP_E_PARAMNOTFOUND. A failed call throws AutomationFailure.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "owners/com.h"

namespace gridwell {

using owners::ComPtr;
using owners::Variant;

struct AutomationFailure {
    HRESULT hr = E_FAIL;
    bool hasDescription = false;
    std::wstring description;
};

[[noreturn]] void throwFailure(HRESULT hr);
inline void check(HRESULT hr) {
    if (FAILED(hr)) throwFailure(hr);
}
// A current object that is needed but empty fails as an invalid pointer.
inline IDispatch* required(const ComPtr<IDispatch>& object) {
    if (!object) throwFailure(E_POINTER);
    return object.get();
}

// Members used, by object (the application's type library numbers).
namespace dispid {
// Application
inline constexpr DISPID Workbooks = 0x23C, Application = 0x94, DisplayAlerts = 0x157, DefaultFilePath = 0x40E,
                        Quit = 0x12E;
// Workbooks, Worksheets
inline constexpr DISPID Count = 0x76, Item = 0xAA, Add = 0xB5, Open = 0x2AA;
// Workbook
inline constexpr DISPID Close = 0x115, SaveAs = 0x11C, ChangeFileAccess = 0x3DD, Worksheets = 0x1EE, Saved = 0x12A,
                        ProtectStructure = 0x24C, ReadOnly = 0x128, CreateBackup = 0x11F,
                        ReadOnlyRecommended = 0x129, Unprotect = 0x11D, Name = 0x6E;
// Worksheet
inline constexpr DISPID ProtectContents = 0x124, Delete = 0x75, UsedRange = 0x19C, Cells = 0xEE, Range = 0xC5;
// Range
inline constexpr DISPID Default = 0, Row = 0x101, Column = 0xF0, Rows = 0x102, Columns = 0xF1, Value = 6,
                        Formula = 0x105, NumberFormat = 0xC1, Text = 0x8A, HasArray = 0x10A, HasFormula = 0x10B,
                        NoteText = 0x467, Clear = 0x6F, ClearContents = 0x71, ClearFormats = 0x70,
                        ClearNotes = 0xEF;
}  // namespace dispid

enum class Kind : WORD { Method = DISPATCH_METHOD, Get = DISPATCH_PROPERTYGET, Put = DISPATCH_PROPERTYPUT };

// The one member call. Arguments in the member's own order.
Variant invoke(IDispatch* object, DISPID member, Kind kind, std::span<Variant> args = {});

// Argument values.
Variant omitted();
Variant vNull();
Variant vBstr(std::wstring_view text);
Variant vI2(SHORT value);
Variant vI4(LONG value);
Variant vBool(bool value);
Variant vDispatch(IDispatch* object);

// Result values.
ComPtr<IDispatch> asDispatch(Variant&& value);  // "asked for IDispatch"
bool asBool(Variant&& value);                   // true when not 0
double asDouble(Variant&& value);
std::wstring asText(Variant&& value);

// Typed surface, one helper per shape of call.
inline ComPtr<IDispatch> getObject(IDispatch* object, DISPID member) {
    return asDispatch(invoke(object, member, Kind::Get));
}
inline bool getBool(IDispatch* object, DISPID member) { return asBool(invoke(object, member, Kind::Get)); }
inline Variant getValue(IDispatch* object, DISPID member) { return invoke(object, member, Kind::Get); }
void putValue(IDispatch* object, DISPID member, Variant&& value);
inline void callMethod(IDispatch* object, DISPID member) { invoke(object, member, Kind::Method); }

// Application
void setDisplayAlerts(IDispatch* application, bool on);
// Collections: Count and Item
long collectionCount(IDispatch* collection);
ComPtr<IDispatch> collectionItem(IDispatch* collection, Variant&& indexOrName);
// Range: Count of Rows/Columns, and _Default(row, column)
long rangeCount(IDispatch* range, DISPID rowsOrColumns);
ComPtr<IDispatch> rangeCell(IDispatch* range, Variant&& row, Variant&& column);
ComPtr<IDispatch> firstCell(IDispatch* range);

}  // namespace gridwell
