/*
 * Turns automation VARIANTs into Java objects and Java objects into VARIANTs. Reading builds
 * strings, Doubles, Booleans, dates and Vectors of row Vectors, with toJavaTable calling
 * toJavaValue for each cell. Writing goes over an array twice, first to find its shape and then to
 * fill a SAFEARRAY of that size. Each direction has its own set of class and method handles, which
 * must be complete before the helpers use them. A pending Java exception ends the operation as a
 * C++ exception, so the owners on the stack release what they hold.
 */
#include "value_conversion.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "natives_frame.h"
#include "ole_date.h"
#include "text_rules.h"

namespace gridwell {

namespace {

// wchar_t has 16 bits on Windows, so the same units are only viewed under another type. The result
// owns nothing and is valid only as long as the text behind s.
std::wstring_view wideOf(std::u16string_view s) { return {reinterpret_cast<const wchar_t*>(s.data()), s.size()}; }

// Creating an object failed. The result is null unless the VM left an exception, which
// must end the operation (no JNI call may follow it).
jobject failedCreation(const JavaCall& java) {
    checkJava(java);
    return nullptr;
}

// The fields pass through a GregorianCalendar, which reads them in the VM's default time zone and
// counts months from 0, hence month - 1. The calendar is only a step on the way to the
// java.util.Date that is returned.
jobject newDate(const ReadHandles& h, double oleDate) {
    const auto f = splitOleDate(oleDate);
    if (!f) return nullptr;  // outside the years 100..9999
    JNIEnv* e = h.java.env;
    LocalRef<> calendar(h.java, e->NewObject(h.gregorian, h.newGregorianFields, f->year, f->month - 1, f->day,
                                             f->hour, f->minute, f->second));
    if (!calendar) return failedCreation(h.java);
    jobject date = e->CallObjectMethod(calendar.get(), h.getTime);
    // A call into Java is followed by an exception check whatever it returned: a result is
    // no proof that nothing was thrown, and a checking VM warns at the next JNI call.
    checkJava(h.java);
    return date;
}

}  // namespace

ReadHandles::ReadHandles(const JavaCall& java) : java(java) {
    JNIEnv* e = java.env;
    auto cls = [&](const char* name, jclass& out) { return (out = e->FindClass(name)) != nullptr; };
    // The chain stops at the first lookup that fails, because that lookup leaves an exception
    // pending and no further lookup may be made then. A class has to come before its methods for
    // the same reason.
    ok_ = cls("java/util/Vector", vector) &&
          (vectorWithCapacity = e->GetMethodID(vector, "<init>", "(I)V")) &&
          (vectorDefault = e->GetMethodID(vector, "<init>", "()V")) &&
          (addElement = e->GetMethodID(vector, "addElement", "(Ljava/lang/Object;)V")) &&
          cls("java/lang/Double", doubleClass) && (newDouble = e->GetMethodID(doubleClass, "<init>", "(D)V")) &&
          cls("java/lang/Boolean", booleanClass) &&
          (newBoolean = e->GetMethodID(booleanClass, "<init>", "(Z)V")) &&
          cls("java/util/GregorianCalendar", gregorian) &&
          (newGregorianFields = e->GetMethodID(gregorian, "<init>", "(IIIIII)V")) &&
          cls("java/util/Calendar", calendar) &&
          (getTime = e->GetMethodID(calendar, "getTime", "()Ljava/util/Date;"));
}

// Handles after a failed lookup are still null and are skipped. DeleteLocalRef is one of the few
// JNI calls allowed while an exception is pending, so this may run after a failed constructor
// chain.
ReadHandles::~ReadHandles() {
    JNIEnv* e = java.env;
    for (jclass c : {vector, doubleClass, booleanClass, gregorian, calendar})
        if (c) e->DeleteLocalRef(c);
}

// Null is a valid answer: it stands for VT_NULL, for a date out of range, or for an object that
// could not be created without an exception. Types without a case of their own, VT_I4 among them,
// give "#Err".
jobject toJavaValue(const ReadHandles& h, VARIANT& value, bool insideTable) {
    JNIEnv* e = h.java.env;
    auto javaString = [&](std::wstring_view text) -> jobject { return newJavaString(h.java, text); };
    switch (value.vt) {
    case VT_EMPTY:
        return javaString(L"");
    case VT_NULL:
        return nullptr;
    case VT_R8: {
        jobject d = e->NewObject(h.doubleClass, h.newDouble, value.dblVal);
        return d ? d : failedCreation(h.java);
    }
    case VT_CY: {
        // The conversion is made in place, which is why value is not const: afterwards the
        // caller's VARIANT is a VT_R8. Currency is held as an integer scaled by 10000, so 125000
        // becomes 12.5.
        check(VariantChangeType(&value, &value, 0, VT_R8));
        jobject d = e->NewObject(h.doubleClass, h.newDouble, value.dblVal);
        return d ? d : failedCreation(h.java);
    }
    case VT_DATE:
        return newDate(h, value.date);
    case VT_BSTR:
        // The length comes from the BSTR itself, so embedded NULs are kept. A null BSTR is an
        // empty string, not a Java null.
        return javaString(value.bstrVal ? std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal))
                                        : std::wstring_view());
    case VT_ERROR:
        // A code without a name gives an empty string here, not "#Err".
        return javaString(wideOf(errorValueName(static_cast<std::uint32_t>(value.scode))));
    case VT_BOOL: {
        // VARIANT_TRUE is -1, so the flag is compared with zero to give a proper jboolean.
        jobject b = e->NewObject(h.booleanClass, h.newBoolean, static_cast<jboolean>(value.boolVal != 0));
        return b ? b : failedCreation(h.java);
    }
    case VT_ARRAY | VT_VARIANT:
        // insideTable stops the recursion at one level: an array in a cell is not opened. An array
        // of one dimension, or of more than two, ends as "#Err" as well.
        if (!insideTable && value.parray && SafeArrayGetDim(value.parray) == 2) return toJavaTable(h, value.parray);
        return javaString(L"#Err");
    default:
        return javaString(L"#Err");
    }
}

// For a single value without handles at hand. When a lookup failed, the VM's error is already
// pending, so only the C++ exception is added. The handles go away on return, while the result is
// a local reference of its own.
jobject toJavaValue(const JavaCall& java, VARIANT& value) {
    ReadHandles h(java);
    if (!h.ok()) throw JavaPending{};
    return toJavaValue(h, value);
}

// Never returns null, so callers append without a test. A negative capacity must not reach the
// Vector(int) constructor, which refuses it with an exception.
jobject newVector(const ReadHandles& h, int capacity) {
    JNIEnv* e = h.java.env;
    jobject v = capacity < 0 ? e->NewObject(h.vector, h.vectorDefault)
                             : e->NewObject(h.vector, h.vectorWithCapacity, static_cast<jint>(capacity));
    if (!v) {
        throwMessageKeyError(h.java, "message2");
        throw JavaPending{};
    }
    return v;
}

// A null element is stored as null, so a VT_NULL cell still takes up its place and the columns of
// a row stay aligned.
void appendElement(const ReadHandles& h, jobject vector, jobject element) {
    h.java.env->CallVoidMethod(vector, h.addElement, element);
    checkJava(h.java);
}

jobject toJavaTable(const ReadHandles& h, SAFEARRAY* array) {
    LONG lo1 = 0, hi1 = -1, lo2 = 0, hi2 = -1;
    if (!array || SafeArrayGetDim(array) != 2 || FAILED(SafeArrayGetLBound(array, 1, &lo1)) ||
        FAILED(SafeArrayGetUBound(array, 1, &hi1)) || FAILED(SafeArrayGetLBound(array, 2, &lo2)) ||
        FAILED(SafeArrayGetUBound(array, 2, &hi2))) {
        throwMessageKeyError(h.java, "message2");
        throw JavaPending{};
    }
    // Both bounds are inclusive and the lower one need not be 0: 1..3 gives 3 rows. From here on,
    // rows and columns are counted from 0.
    const long rows = hi1 - lo1 + 1;
    const long columns = hi2 - lo2 + 1;
    owners::SafeArrayAccess<VARIANT> data(array);
    if (!data.ok()) {
        throwMessageKeyError(h.java, "message2");
        throw JavaPending{};
    }
    LocalRef<> table;
    // With no rows the loop below never runs, so the empty table has to be made here. Otherwise
    // the result would be null.
    if (rows == 0) table = LocalRef<>(h.java, newVector(h, 0));
    for (long r = 0; r < rows; ++r) {
        LocalRef<> row(h.java, newVector(h, static_cast<int>(columns)));
        // The first dimension runs fastest in a SAFEARRAY, hence r + c * rows: with 3 rows, the
        // cell at row 1, column 2 is element 7. Currency cells are changed to doubles inside the
        // array while they are read.
        for (long c = 0; c < columns; ++c) {
            // Cell objects go into the row at once, so a large table needs no more than
            // a few local references at any time.
            LocalRef<> cell(h.java, toJavaValue(h, data.data()[r + c * rows], true));
            appendElement(h, row.get(), cell.get());
        }
        // The outer Vector is made once, after the first row is complete, with room for all rows.
        if (!table) table = LocalRef<>(h.java, newVector(h, static_cast<int>(rows)));
        appendElement(h, table.get(), row.get());
    }
    // release hands the local reference to the caller; without it the owner would delete it on
    // return.
    return table.release();
}

// Gives Java the same nested shape whatever was read: the number 5 becomes a table of one row with
// one cell. An array that is not two-dimensional takes the second path too, and its single cell
// holds "#Err".
jobject toJavaTableValue(const JavaCall& java, VARIANT& value) {
    ReadHandles h(java);
    if (!h.ok()) throw JavaPending{};
    if (value.vt == (VT_ARRAY | VT_VARIANT) && value.parray && SafeArrayGetDim(value.parray) == 2)
        return toJavaTable(h, value.parray);
    LocalRef<> cell(java, toJavaValue(h, value));
    JNIEnv* e = java.env;
    LocalRef<> row(java, e->NewObject(h.vector, h.vectorDefault));
    if (!row) return failedCreation(java);
    appendElement(h, row.get(), cell.get());
    LocalRef<> table(java, e->NewObject(h.vector, h.vectorDefault));
    if (!table) return failedCreation(java);
    appendElement(h, table.get(), row.get());
    return table.release();
}

// ---------------------------------------------------------------------------------
// Writing

namespace {

// Handles for one write. It keeps a reference to the JavaCall, so it must not outlive it, and
// nothing may be converted unless ok is true.
struct WriteHandles {
    explicit WriteHandles(const JavaCall& java) : java(java) {
        JNIEnv* e = java.env;
        auto cls = [&](const char* name, jclass& out) { return (out = e->FindClass(name)) != nullptr; };
        // Reads a constant of Calendar by name. It uses the calendar class handle, so that class
        // must be looked up before the first field. An int result cannot show a failure, hence the
        // exception check.
        auto field = [&](const char* name, jint& out) {
            jfieldID id = e->GetStaticFieldID(calendar, name, "I");
            if (!id) return false;
            out = e->GetStaticIntField(calendar, id);
            return !e->ExceptionCheck();
        };
        ok = cls("java/lang/Class", classClass) && (isArray = e->GetMethodID(classClass, "isArray", "()Z")) &&
             cls("java/lang/Object", objectClass) &&
             (toString = e->GetMethodID(objectClass, "toString", "()Ljava/lang/String;")) &&
             cls("[Ljava/lang/Object;", objectArray) &&
             cls("java/lang/Double", doubleClass) &&
             (doubleValue = e->GetMethodID(doubleClass, "doubleValue", "()D")) &&
             cls("java/lang/Boolean", booleanClass) &&
             (booleanValue = e->GetMethodID(booleanClass, "booleanValue", "()Z")) &&
             cls("java/util/Date", dateClass) && cls("java/util/GregorianCalendar", gregorian) &&
             (newGregorian = e->GetMethodID(gregorian, "<init>", "()V")) && cls("java/util/Calendar", calendar) &&
             (setTime = e->GetMethodID(calendar, "setTime", "(Ljava/util/Date;)V")) &&
             (get = e->GetMethodID(calendar, "get", "(I)I")) && field("YEAR", year) && field("MONTH", month) &&
             field("DATE", date) && field("HOUR_OF_DAY", hourOfDay) && field("MINUTE", minute) &&
             field("SECOND", second);
    }
    ~WriteHandles() {
        JNIEnv* e = java.env;
        for (jclass c : {classClass, objectClass, objectArray, doubleClass, booleanClass, dateClass, gregorian, calendar})
            if (c) e->DeleteLocalRef(c);
    }
    WriteHandles(const WriteHandles&) = delete;
    WriteHandles& operator=(const WriteHandles&) = delete;

    const JavaCall& java;
    bool ok = false;
    jclass classClass = nullptr, objectClass = nullptr, objectArray = nullptr, doubleClass = nullptr,
           booleanClass = nullptr, dateClass = nullptr, gregorian = nullptr, calendar = nullptr;
    jmethodID isArray = nullptr, toString = nullptr, doubleValue = nullptr, booleanValue = nullptr,
              newGregorian = nullptr, setTime = nullptr, get = nullptr;
    // The values of Calendar's field constants, to be passed to get; they are not parts of a date.
    jint year = 0, month = 0, date = 0, hourOfDay = 0, minute = 0, second = 0;
};

// The value cannot be converted: "message3" (or the VM's own error) is pending and the
// conversion-failed flag set, so nothing may be written; the operation ends here.
[[noreturn]] void failedWrite(const JavaCall& java) {
    throwMessageKeyError(java, "message3");
    throw JavaPending{};
}

// The object must not be null. Class.isArray is also true for arrays of primitives such as int[],
// so callers still have to test for objectArray before they read elements.
bool isArrayObject(const WriteHandles& h, jobject object) {
    JNIEnv* e = h.java.env;
    LocalRef<jclass> cls(h.java, e->GetObjectClass(object));
    const bool array = e->CallBooleanMethod(cls.get(), h.isArray) != JNI_FALSE;
    checkJava(h.java);
    return array;
}

// Converts one object that is not treated as an array. Only Double becomes a number; other classes
// go through toString, so an Integer 5 is written as the text "5".
Variant scalarValue(const WriteHandles& h, jobject object) {
    const JavaCall& java = h.java;
    JNIEnv* e = java.env;
    Variant v;
    if (!object) {
        v->vt = VT_NULL;
    } else if (e->IsInstanceOf(object, h.doubleClass)) {
        v->dblVal = e->CallDoubleMethod(object, h.doubleValue);
        checkJava(java);
        // The type is set only once the call has succeeded, so an exception leaves the Variant
        // without a half-made value.
        v->vt = VT_R8;
    } else if (e->IsInstanceOf(object, h.booleanClass)) {
        const bool b = e->CallBooleanMethod(object, h.booleanValue) != JNI_FALSE;
        checkJava(java);
        v->vt = VT_BOOL;
        v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (e->IsInstanceOf(object, h.dateClass)) {
        // The counterpart of newDate: the calendar splits the instant into fields in the default
        // time zone. Milliseconds are not asked for and are dropped. Subclasses of java.util.Date
        // come here too.
        LocalRef<> calendar(java, e->NewObject(h.gregorian, h.newGregorian));
        checkJava(java);
        e->CallVoidMethod(calendar.get(), h.setTime, object);
        checkJava(java);
        CalendarFields f;
        // The two lists are matched by position, so their order must stay the same.
        int* fields[] = {&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second};
        const jint ids[] = {h.year, h.month, h.date, h.hourOfDay, h.minute, h.second};
        for (int i = 0; i < 6; ++i) {
            *fields[i] = e->CallIntMethod(calendar.get(), h.get, ids[i]);
            checkJava(java);
        }
        // Calendar counts months from 0: January arrives as 0 and becomes 1.
        f.month += 1;
        v->vt = VT_DATE;
        v->date = makeOleDate(f);
    } else {
        LocalRef<jstring> text(java, static_cast<jstring>(e->CallObjectMethod(object, h.toString)));
        checkJava(java);
        // A toString that returns null is written as an empty string.
        const std::wstring wide = text ? javaText(java, text.get()) : std::wstring();
        v = vBstr(wide);
    }
    return v;
}

// Indexes count from 0, row first, in the same order as the bounds in twoDimensional.
// SafeArrayPutElement stores a copy, so value still owns its own content.
void putElement(SAFEARRAY* array, LONG row, LONG column, Variant&& value) {
    LONG index[2] = {row, column};
    check(SafeArrayPutElement(array, index, value.get()));
}

// What one pass over the outer array finds: whether any element is itself an array
// (a row), and the width the two-dimensional form needs.
struct OuterShape {
    // One array among the elements is enough to make the whole value two-dimensional.
    bool nested = false;
    jsize columns = 0;  // the widest row; at least 1 when some element is not an array
};

// Arrays of a primitive type carry no objects to convert: refused as a whole value and
// as a row alike.
OuterShape scanOuter(const WriteHandles& h, jobjectArray outer, jsize n) {
    JNIEnv* e = h.java.env;
    OuterShape shape;
    for (jsize i = 0; i < n; ++i) {
        LocalRef<> element(h.java, e->GetObjectArrayElement(outer, i));
        checkJava(h.java);
        // A null is neither a row nor a width: an outer array holding only nulls stays
        // one-dimensional.
        if (!element) continue;
        if (!isArrayObject(h, element.get())) {
            shape.columns = std::max<jsize>(shape.columns, 1);
            continue;
        }
        // An int[][] passes the test on the outer array, since its elements are objects; its int[]
        // rows are refused here, before any SAFEARRAY has been created.
        if (!e->IsInstanceOf(element.get(), h.objectArray)) failedWrite(h.java);
        shape.nested = true;
        // For {{1, 2}, {3}, "x"} the widths are 2, 1 and 1, so columns ends as 2.
        shape.columns = std::max(shape.columns, e->GetArrayLength(static_cast<jarray>(element.get())));
    }
    return shape;
}

// Fills the array that scanOuter measured. {{1, 2}, {3}} gives 2 by 2 cells, with the last one
// left VT_EMPTY.
Variant twoDimensional(const WriteHandles& h, jobjectArray outer, jsize n, jsize columns) {
    JNIEnv* e = h.java.env;
    // Sized once from the scan: shorter rows, and rows that are null, keep VT_EMPTY cells.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(n), 0}, {static_cast<ULONG>(columns), 0}};
    owners::UniqueSafeArray array(SafeArrayCreate(VT_VARIANT, 2, bounds));
    if (!array) failedWrite(h.java);
    for (jsize i = 0; i < n; ++i) {
        LocalRef<> element(h.java, e->GetObjectArrayElement(outer, i));
        checkJava(h.java);
        if (!element) continue;
        if (!isArrayObject(h, element.get())) {
            // A single value among rows is treated as a row of one cell and goes into the first
            // column.
            putElement(array.get(), i, 0, scalarValue(h, element.get()));
            continue;
        }
        const auto row = static_cast<jobjectArray>(element.get());
        const jsize m = std::min(e->GetArrayLength(row), columns);  // the row cannot have grown since the scan
        // A null inside a row is written as VT_NULL, unlike a place beyond the row's end, which
        // stays VT_EMPTY.
        for (jsize j = 0; j < m; ++j) {
            LocalRef<> item(h.java, e->GetObjectArrayElement(row, j));
            checkJava(h.java);
            putElement(array.get(), i, j, scalarValue(h, item.get()));
        }
    }
    Variant v;
    v->vt = VT_ARRAY | VT_VARIANT;
    // Ownership moves from the array owner to the Variant, so the array has one owner at a time.
    v->parray = array.release();
    return v;
}

}  // namespace

// Chooses the form of the result: null gives a null value without any lookup, a plain object a
// scalar, an object array one or two dimensions depending on its elements.
Variant toAutomationValue(const JavaCall& java, jobject object) {
    if (!object) return vNull();
    WriteHandles h(java);
    if (!h.ok) failedWrite(java);
    JNIEnv* e = java.env;
    if (!isArrayObject(h, object)) return scalarValue(h, object);
    if (!e->IsInstanceOf(object, h.objectArray)) failedWrite(java);
    auto outer = static_cast<jobjectArray>(object);
    const jsize n = e->GetArrayLength(outer);
    const OuterShape shape = scanOuter(h, outer, n);
    if (shape.nested) return twoDimensional(h, outer, n, shape.columns);
    // No element is a row here, so the array stays flat: {1.0, null} gives two elements, VT_R8 and
    // VT_NULL. An empty Java array gives a SAFEARRAY of length 0.
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), 0};
    owners::UniqueSafeArray array(SafeArrayCreate(VT_VARIANT, 1, &bound));
    if (!array) failedWrite(java);
    for (jsize i = 0; i < n; ++i) {
        LocalRef<> element(java, e->GetObjectArrayElement(outer, i));
        checkJava(java);
        LONG index = i;
        Variant item = scalarValue(h, element.get());
        check(SafeArrayPutElement(array.get(), &index, item.get()));
    }
    Variant v;
    v->vt = VT_ARRAY | VT_VARIANT;
    v->parray = array.release();
    return v;
}

}  // namespace gridwell
