// Range and cell natives: selection, position, reading, writing, notes, clearing, names.
#include <optional>
#include <string>
#include <vector>

#include "jni_natives.h"
#include "natives_frame.h"
#include "value_conversion.h"

namespace gridwell {

namespace {

// Reaches the process-wide state. The natives here call it from inside nativeCall, so the call
// lock is held while the reference is used.
AccessorState& S() { return accessorState(); }

// Gives a borrowed pointer: the state's ComPtr keeps the reference. Don't hold the pointer across
// a selectRange, which replaces that ComPtr.
IDispatch* range() { return required(S().range); }
// The first cell of the current range, taken anew each time.
ComPtr<IDispatch> cell() { return firstCell(range()); }

// The arguments stand in the member's declared order, first one first, as in Range(Cell1, Cell2).
// The local array owns both until invoke has returned.
Variant args2(IDispatch* object, DISPID member, Kind kind, Variant&& a, Variant&& b) {
    Variant args[] = {std::move(a), std::move(b)};
    return invoke(object, member, kind, args);
}

// The check stands before the assignment, so if required throws, the previously selected range
// stays current.
void selectRange(ComPtr<IDispatch> selected) {
    required(selected);
    S().range = selected;
}

// Row comes before column and both count from 1, as in Excel's Cells. The local ComPtr keeps the
// Cells object alive while rangeCell works on it.
ComPtr<IDispatch> cellOfSheet(IDispatch* sheet, jint row, jint column) {
    ComPtr<IDispatch> cells = getObject(sheet, dispid::Cells);
    return rangeCell(required(cells), vI4(row), vI4(column));
}

// A null return from here comes with the VM's own exception pending (class, constructor or
// allocation), so callers pass it straight back to Java without throwing again.
jobject rectangleOf(const JavaCall& java, double x, double y, double width, double height) {
    JNIEnv* e = java.env;
    LocalRef<jclass> cls(java, e->FindClass("java/awt/Rectangle"));
    if (!cls) return nullptr;
    jmethodID ctor = e->GetMethodID(cls.get(), "<init>", "(IIII)V");
    if (!ctor) return nullptr;
    // The casts cut toward zero. The new object stays a plain local reference, because the native
    // returns it to Java.
    jobject r = e->NewObject(cls.get(), ctor, static_cast<jint>(x), static_cast<jint>(y), static_cast<jint>(width),
                             static_cast<jint>(height));
    return r;
}

double number(IDispatch* object, DISPID member) { return asDouble(getValue(object, member)); }

// The Variant owns the value until the conversion is done. On a range of several cells Excel
// answers Null for a property such as NumberFormat or HasFormula when the cells differ, so the
// conversion has to cope with that too.
jobject readProperty(const JavaCall& java, IDispatch* object, DISPID member) {
    Variant value = getValue(object, member);
    return toJavaValue(java, *value.get());
}

// Fetches the whole range in one automation call. Excel answers with an array for several cells
// but a bare value for a single one, and toJavaTableValue is handed either.
jobject readTable(const JavaCall& java, DISPID member) {
    Variant value = getValue(range(), member);
    return toJavaTableValue(java, *value.get());
}

// Builds a vector of row vectors by asking each cell for its Text, since Excel gives no array for
// Text on a range of several cells. That costs at least two automation calls a cell, so 100 rows
// by 10 columns means over 2000.
jobject rangeTexts(const JavaCall& java) {
    IDispatch* r = range();
    const long rows = rangeCount(r, dispid::Rows);
    const long columns = rangeCount(r, dispid::Columns);
    ReadHandles h(java);
    if (!h.ok()) return nullptr;
    // Positions beyond the 16-bit range go as 32-bit integers rather than wrapping.
    auto position = [](long i) { return i <= 32767 ? vI2(static_cast<SHORT>(i)) : vI4(i); };
    // The outer vector is made once the first line has been filled. With no rows that point is
    // never reached, so an empty vector is made up front and the result is not null.
    LocalRef<> table;
    if (rows == 0) table = LocalRef<>(java, newVector(h, 0));
    for (long row = 1; row <= rows; ++row) {
        // The line and item references are released on each pass. Otherwise a large range would
        // pile up one JNI local reference per cell until the native returned.
        LocalRef<> line(java, newVector(h, static_cast<int>(columns)));
        for (long column = 1; column <= columns; ++column) {
            ComPtr<IDispatch> one = rangeCell(r, position(row), position(column));
            Variant text = getValue(required(one), dispid::Text);
            LocalRef<> item(java, toJavaValue(h, *text.get(), true));
            appendElement(h, line.get(), item.get());
        }
        if (!table) table = LocalRef<>(java, newVector(h, static_cast<int>(rows)));
        appendElement(h, table.get(), line.get());
    }
    // Gives up ownership without deleting the reference; the destructor would otherwise delete it
    // before Java received it.
    return table.release();
}

constexpr int kNotePiece = 255;  // the most one NoteText call moves

// Collects the note in pieces until Excel answers with an empty or non-string value. A note of 600
// characters is read from starts 1, 256 and 511 (255, 255 and 90 characters), and the call at 766
// ends the loop. An object without a note gives an empty Java string, not null.
jstring readNote(const JavaCall& java, IDispatch* object) {
    std::wstring note;
    for (LONG start = 1;; start += kNotePiece) {
        Variant args[] = {omitted(), vI4(start), vI2(kNotePiece)};
        Variant piece = invoke(object, dispid::NoteText, Kind::Method, args);
        // The type is tested first because bstrVal has meaning only for VT_BSTR.
        if (piece.type() != VT_BSTR || !piece->bstrVal || SysStringLen(piece->bstrVal) == 0) break;
        note.append(piece->bstrVal, SysStringLen(piece->bstrVal));
    }
    return newJavaString(java, note);
}

// An absent note goes out as a single call with Null for the text. An empty text runs the loop
// zero times and makes no call.
void writeNote(IDispatch* object, const std::optional<std::wstring>& note) {
    if (!note) {
        Variant args[] = {vNull(), omitted(), omitted()};
        invoke(object, dispid::NoteText, Kind::Method, args);
        return;
    }
    // Sends 300 characters as 255 at start 1 and 45 at start 256. NoteText counts from 1 while the
    // string index counts from 0, hence the start + 1 below.
    for (std::size_t start = 0; start < note->size(); start += kNotePiece) {
        const std::wstring piece = note->substr(start, kNotePiece);
        Variant args[] = {vBstr(piece), vI4(static_cast<LONG>(start + 1)), omitted()};
        invoke(object, dispid::NoteText, Kind::Method, args);
        if (piece.size() < static_cast<std::size_t>(kNotePiece)) break;
    }
}

// Value and Formula setters: nothing is written when the value cannot be converted.
void writeConverted(const JavaCall& java, jobject value, DISPID member, bool toCell) {
    // The flag lives in the shared state and may still be set from an earlier call.
    // throwMessageKeyError sets it and returns normally with a Java exception pending, so without
    // the test below the write would go ahead. Converting before the target is looked up keeps
    // Excel untouched on failure.
    S().conversionFailed = false;
    Variant converted = toAutomationValue(java, value);
    if (S().conversionFailed) return;
    if (toCell) {
        ComPtr<IDispatch> c = cell();
        putValue(required(c), member, std::move(converted));
    } else {
        putValue(range(), member, std::move(converted));
    }
}

// A null Java string becomes an automation Null, which is distinct from an empty string.
Variant textOrNull(const JavaCall& java, jstring text) {
    std::optional<std::wstring> t = javaTextOrNull(java, text);
    return t ? vBstr(*t) : vNull();
}

void clearCell(DISPID member) {
    ComPtr<IDispatch> c = cell();
    callMethod(required(c), member);
}

}  // namespace

}  // namespace gridwell

using namespace gridwell;

// The body sees the call as `java`.
#define GW_VOID(...) nativeCall(env, self, [&]([[maybe_unused]] const JavaCall& java) { __VA_ARGS__; })
// The variadic parameter lets commas in the body pass through the macro. Both macros use the names
// env and self directly, so each native must name its parameters so. Bodies of several statements
// are wrapped as a lambda called on the spot, as this form returns one expression. On failure the
// native returns null.
#define GW_RETURN(...) return nativeCall(env, self, [&]([[maybe_unused]] const JavaCall& java) { return __VA_ARGS__; })

extern "C" {

// -- selection ----------------------------------------------------------------------

JNIEXPORT void JNICALL GW_NATIVE(setRangePtr__)(JNIEnv* env, jobject self) {
    // The part after the double underscore is the JNI signature that tells the overloads apart:
    // nothing here, a String, two ints or four ints below. It must match the Java declaration or
    // the VM won't find the native.
    GW_VOID(selectRange(getObject(required(S().worksheet), dispid::UsedRange)));
}

JNIEXPORT void JNICALL GW_NATIVE(setRangePtr__Ljava_lang_String_2)(JNIEnv* env, jobject self, jstring address) {
    // A null address is refused in javaText before the worksheet is touched.
    GW_VOID({
        const std::wstring a = javaText(java, address);
        selectRange(asDispatch(args2(required(S().worksheet), dispid::Range, Kind::Get, vBstr(a), omitted())));
    });
}

JNIEXPORT void JNICALL GW_NATIVE(setRangePtr__II)(JNIEnv* env, jobject self, jint row, jint column) {
    GW_VOID(selectRange(cellOfSheet(required(S().worksheet), row, column)));
}

JNIEXPORT void JNICALL GW_NATIVE(setRangePtr__IIII)(JNIEnv* env, jobject self, jint row1, jint column1, jint row2,
                                                   jint column2) {
    // Both corner cells are held in ComPtrs until the Range call has returned. Corners (2, 3) and
    // (5, 4) select C2:D5.
    GW_VOID({
        IDispatch* sheet = required(S().worksheet);
        ComPtr<IDispatch> first = cellOfSheet(sheet, row1, column1);
        ComPtr<IDispatch> second = cellOfSheet(sheet, row2, column2);
        selectRange(asDispatch(
            args2(sheet, dispid::Range, Kind::Get, vDispatch(first.get()), vDispatch(second.get()))));
    });
}

// -- position and size ----------------------------------------------------------------

JNIEXPORT jobject JNICALL GW_NATIVE(getRangeIndex)(JNIEnv* env, jobject self) {
    // Columns map to x and width, rows to y and height, with positions counted from 1. C2:D5 gives
    // x 3, y 2, width 2, height 4.
    GW_RETURN(([&] {
        IDispatch* r = range();
        const double x = number(r, dispid::Column), y = number(r, dispid::Row);
        const double w = static_cast<double>(rangeCount(r, dispid::Columns));
        const double h = static_cast<double>(rangeCount(r, dispid::Rows));
        return rectangleOf(java, x, y, w, h);
    }()));
}

JNIEXPORT jobject JNICALL GW_NATIVE(getUsedRangeIndex)(JNIEnv* env, jobject self) {
    // Leaves the current range as it is. Each temporary from used() lives to the end of its full
    // expression, long enough for the call that borrows its pointer.
    GW_RETURN(([&] {
        IDispatch* sheet = required(S().worksheet);
        auto used = [&] { return getObject(sheet, dispid::UsedRange); };  // taken anew for each value
        const double x = number(required(used()), dispid::Column);
        const double y = number(required(used()), dispid::Row);
        const double w = static_cast<double>(rangeCount(required(used()), dispid::Columns));
        const double h = static_cast<double>(rangeCount(required(used()), dispid::Rows));
        return rectangleOf(java, x, y, w, h);
    }()));
}

// -- the range ------------------------------------------------------------------------

JNIEXPORT jobject JNICALL GW_NATIVE(getRangeValue)(JNIEnv* env, jobject self) { GW_RETURN(readTable(java, dispid::Value)); }
JNIEXPORT jobject JNICALL GW_NATIVE(getRangeFormula)(JNIEnv* env, jobject self) { GW_RETURN(readTable(java, dispid::Formula)); }
JNIEXPORT jobject JNICALL GW_NATIVE(getRangeText)(JNIEnv* env, jobject self) { GW_RETURN(rangeTexts(java)); }
// Asks for Text once for the whole range, where getRangeText goes cell by cell. Excel answers Null
// when the cells show different texts.
JNIEXPORT jobject JNICALL GW_NATIVE(getRangeDefaultText)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, range(), dispid::Text));
}
JNIEXPORT jobject JNICALL GW_NATIVE(getRangeFormat)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, range(), dispid::NumberFormat));
}
JNIEXPORT jstring JNICALL GW_NATIVE(getRangeNote)(JNIEnv* env, jobject self) { GW_RETURN(readNote(java, range())); }
JNIEXPORT jobject JNICALL GW_NATIVE(hasArray)(JNIEnv* env, jobject self) { GW_RETURN(readProperty(java, range(), dispid::HasArray)); }
JNIEXPORT jobject JNICALL GW_NATIVE(hasFormula)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, range(), dispid::HasFormula));
}
JNIEXPORT void JNICALL GW_NATIVE(setRangeValue)(JNIEnv* env, jobject self, jobject value) {
    GW_VOID(writeConverted(java, value, dispid::Value, false));
}
JNIEXPORT void JNICALL GW_NATIVE(setRangeFormula)(JNIEnv* env, jobject self, jobject formula) {
    GW_VOID(writeConverted(java, formula, dispid::Formula, false));
}
JNIEXPORT void JNICALL GW_NATIVE(setRangeFormat)(JNIEnv* env, jobject self, jstring format) {
    GW_VOID(putValue(range(), dispid::NumberFormat, textOrNull(java, format)));
}
JNIEXPORT void JNICALL GW_NATIVE(setRangeNote)(JNIEnv* env, jobject self, jstring note) {
    // A null note is allowed here and reaches writeNote as an absent one.
    GW_VOID({
        auto text = javaTextOrNull(java, note);
        writeNote(range(), text);
    });
}
// Clear takes contents, formats and notes together; the three natives after it each take one of
// these.
JNIEXPORT void JNICALL GW_NATIVE(clear)(JNIEnv* env, jobject self) { GW_VOID(callMethod(range(), dispid::Clear)); }
JNIEXPORT void JNICALL GW_NATIVE(clearContents)(JNIEnv* env, jobject self) {
    GW_VOID(callMethod(range(), dispid::ClearContents));
}
JNIEXPORT void JNICALL GW_NATIVE(clearFormats)(JNIEnv* env, jobject self) {
    GW_VOID(callMethod(range(), dispid::ClearFormats));
}
JNIEXPORT void JNICALL GW_NATIVE(clearNotes)(JNIEnv* env, jobject self) { GW_VOID(callMethod(range(), dispid::ClearNotes)); }
JNIEXPORT void JNICALL GW_NATIVE(createNamedRange)(JNIEnv* env, jobject self, jstring name) {
    // Assigning the Name property is what defines the name in Excel. A null name is refused first.
    GW_VOID({
        const std::wstring n = javaText(java, name);
        putValue(range(), dispid::Name, vBstr(n));
    });
}

// -- the first cell of the range --------------------------------------------------------

JNIEXPORT jobject JNICALL GW_NATIVE(getCellValue)(JNIEnv* env, jobject self) {
    // The temporary ComPtr from cell() outlives readProperty, since both belong to one full
    // expression.
    GW_RETURN(readProperty(java, required(cell()), dispid::Value));
}
JNIEXPORT jobject JNICALL GW_NATIVE(getCellFormula)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, required(cell()), dispid::Formula));
}
JNIEXPORT jobject JNICALL GW_NATIVE(getCellText)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, required(cell()), dispid::Text));
}
JNIEXPORT jobject JNICALL GW_NATIVE(getCellFormat)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, required(cell()), dispid::NumberFormat));
}
JNIEXPORT jstring JNICALL GW_NATIVE(getCellNote)(JNIEnv* env, jobject self) { GW_RETURN(readNote(java, required(cell()))); }
// JNI writes an underscore in a Java name as _1, so this binds to _hasArray_Cell.
JNIEXPORT jobject JNICALL GW_NATIVE(hasArray_1Cell)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, required(cell()), dispid::HasArray));
}
JNIEXPORT jobject JNICALL GW_NATIVE(hasFormula_1Cell)(JNIEnv* env, jobject self) {
    GW_RETURN(readProperty(java, required(cell()), dispid::HasFormula));
}
JNIEXPORT void JNICALL GW_NATIVE(setCellValue)(JNIEnv* env, jobject self, jobject value) {
    GW_VOID(writeConverted(java, value, dispid::Value, true));
}
JNIEXPORT void JNICALL GW_NATIVE(setCellFormula)(JNIEnv* env, jobject self, jstring formula) {
    // The formula is declared as a String here, unlike the range setter's Object, so it skips
    // writeConverted and its failure flag. The text is read before the cell is fetched, so a
    // failed read changes nothing.
    GW_VOID({
        Variant v = textOrNull(java, formula);
        putValue(required(cell()), dispid::Formula, std::move(v));
    });
}
JNIEXPORT void JNICALL GW_NATIVE(setCellFormat)(JNIEnv* env, jobject self, jstring format) {
    GW_VOID({
        Variant v = textOrNull(java, format);
        putValue(required(cell()), dispid::NumberFormat, std::move(v));
    });
}
JNIEXPORT void JNICALL GW_NATIVE(setCellNote)(JNIEnv* env, jobject self, jstring note) {
    GW_VOID({
        auto text = javaTextOrNull(java, note);
        writeNote(required(cell()), text);
    });
}
JNIEXPORT void JNICALL GW_NATIVE(clearCell)(JNIEnv* env, jobject self) { GW_VOID(clearCell(dispid::Clear)); }
JNIEXPORT void JNICALL GW_NATIVE(clearCellContents)(JNIEnv* env, jobject self) { GW_VOID(clearCell(dispid::ClearContents)); }
JNIEXPORT void JNICALL GW_NATIVE(clearCellFormats)(JNIEnv* env, jobject self) { GW_VOID(clearCell(dispid::ClearFormats)); }
JNIEXPORT void JNICALL GW_NATIVE(clearCellNotes)(JNIEnv* env, jobject self) { GW_VOID(clearCell(dispid::ClearNotes)); }
JNIEXPORT void JNICALL GW_NATIVE(createNamedCell)(JNIEnv* env, jobject self, jstring name) {
    // Named like the range version, but applied to the first cell alone; the ComPtr holds that
    // cell until the name is set.
    GW_VOID({
        const std::wstring n = javaText(java, name);
        ComPtr<IDispatch> c = cell();
        putValue(required(c), dispid::Name, vBstr(n));
    });
}

}  // extern "C"
