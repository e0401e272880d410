#include "value_conversion.h"

#include <cmath>
#include <string>

#include "natives_frame.h"
#include "ole_date.h"
#include "text_rules.h"

namespace gridwell {

namespace {

std::wstring_view wideOf(std::u16string_view s) { return {reinterpret_cast<const wchar_t*>(s.data()), s.size()}; }

// A new local reference for a Java String, or unwinds.
jobject javaString(std::wstring_view text) { return newJavaString(text); }

// Creating an object failed. The result is null unless the VM left an exception, which
// must end the operation (no JNI call may follow it).
jobject failedCreation() {
    checkJava();
    return nullptr;
}

jobject newDate(const ReadHandles& h, double oleDate) {
    const auto f = splitOleDate(oleDate);
    if (!f) return nullptr;  // outside the years 100..9999
    JNIEnv* e = env();
    LocalRef<> calendar(e->NewObject(h.gregorian, h.newGregorianFields, f->year, f->month - 1, f->day, f->hour,
                                     f->minute, f->second));
    if (!calendar) return failedCreation();
    jobject date = e->CallObjectMethod(calendar.get(), h.getTime);
    // A call into Java is followed by an exception check whatever it returned: a result is
    // no proof that nothing was thrown, and a checking VM warns at the next JNI call.
    checkJava();
    return date;
}

}  // namespace

ReadHandles::ReadHandles() {
    JNIEnv* e = env();
    auto cls = [&](const char* name, jclass& out) { return (out = e->FindClass(name)) != nullptr; };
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

ReadHandles::~ReadHandles() {
    JNIEnv* e = env();
    for (jclass c : {vector, doubleClass, booleanClass, gregorian, calendar})
        if (c) e->DeleteLocalRef(c);
}

jobject toJavaValue(const ReadHandles& h, VARIANT& value, bool insideTable) {
    JNIEnv* e = env();
    switch (value.vt) {
    case VT_EMPTY:
        return javaString(L"");
    case VT_NULL:
        return nullptr;
    case VT_R8: {
        jobject d = e->NewObject(h.doubleClass, h.newDouble, value.dblVal);
        return d ? d : failedCreation();
    }
    case VT_CY: {
        check(VariantChangeType(&value, &value, 0, VT_R8));
        jobject d = e->NewObject(h.doubleClass, h.newDouble, value.dblVal);
        return d ? d : failedCreation();
    }
    case VT_DATE:
        return newDate(h, value.date);
    case VT_BSTR:
        return javaString(value.bstrVal ? std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal))
                                        : std::wstring_view());
    case VT_ERROR:
        return javaString(wideOf(errorValueName(static_cast<std::uint32_t>(value.scode))));
    case VT_BOOL: {
        jobject b = e->NewObject(h.booleanClass, h.newBoolean, static_cast<jboolean>(value.boolVal != 0));
        return b ? b : failedCreation();
    }
    case VT_ARRAY | VT_VARIANT:
        if (!insideTable && value.parray && SafeArrayGetDim(value.parray) == 2) return toJavaTable(h, value.parray);
        return javaString(L"#Err");
    default:
        return javaString(L"#Err");
    }
}

jobject toJavaValue(VARIANT& value) {
    ReadHandles h;
    if (!h.ok()) throw JavaPending{};
    return toJavaValue(h, value);
}

jobject newVector(const ReadHandles& h, int capacity) {
    jobject v = capacity < 0 ? env()->NewObject(h.vector, h.vectorDefault)
                             : env()->NewObject(h.vector, h.vectorWithCapacity, static_cast<jint>(capacity));
    if (!v) {
        throwMessageKeyError("message2");
        throw JavaPending{};
    }
    return v;
}

void appendElement(const ReadHandles& h, jobject vector, jobject element) {
    env()->CallVoidMethod(vector, h.addElement, element);
    checkJava();
}

jobject toJavaTable(const ReadHandles& h, SAFEARRAY* array) {
    LONG lo1 = 0, hi1 = -1, lo2 = 0, hi2 = -1;
    if (!array || SafeArrayGetDim(array) != 2 || FAILED(SafeArrayGetLBound(array, 1, &lo1)) ||
        FAILED(SafeArrayGetUBound(array, 1, &hi1)) || FAILED(SafeArrayGetLBound(array, 2, &lo2)) ||
        FAILED(SafeArrayGetUBound(array, 2, &hi2))) {
        throwMessageKeyError("message2");
        throw JavaPending{};
    }
    const long rows = hi1 - lo1 + 1;
    const long columns = hi2 - lo2 + 1;
    owners::SafeArrayAccess<VARIANT> data(array);
    if (!data.ok()) {
        throwMessageKeyError("message2");
        throw JavaPending{};
    }
    LocalRef<> table;
    if (rows == 0) table = LocalRef<>(newVector(h, 0));
    for (long r = 0; r < rows; ++r) {
        LocalRef<> row(newVector(h, static_cast<int>(columns)));
        for (long c = 0; c < columns; ++c) {
            // Cell objects go into the row at once, so a large table needs no more than
            // a few local references at any time.
            LocalRef<> cell(toJavaValue(h, data.data()[r + c * rows], true));
            appendElement(h, row.get(), cell.get());
        }
        if (!table) table = LocalRef<>(newVector(h, static_cast<int>(rows)));
        appendElement(h, table.get(), row.get());
    }
    return table.release();
}

jobject toJavaTableValue(VARIANT& value) {
    ReadHandles h;
    if (!h.ok()) throw JavaPending{};
    if (value.vt == (VT_ARRAY | VT_VARIANT) && value.parray && SafeArrayGetDim(value.parray) == 2)
        return toJavaTable(h, value.parray);
    LocalRef<> cell(toJavaValue(h, value));
    JNIEnv* e = env();
    LocalRef<> row(e->NewObject(h.vector, h.vectorDefault));
    if (!row) return failedCreation();
    appendElement(h, row.get(), cell.get());
    LocalRef<> table(e->NewObject(h.vector, h.vectorDefault));
    if (!table) return failedCreation();
    appendElement(h, table.get(), row.get());
    return table.release();
}

// ---------------------------------------------------------------------------------
// Writing

namespace {

struct WriteHandles {
    WriteHandles() {
        JNIEnv* e = env();
        auto cls = [&](const char* name, jclass& out) { return (out = e->FindClass(name)) != nullptr; };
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
        JNIEnv* e = env();
        for (jclass c : {classClass, objectClass, objectArray, doubleClass, booleanClass, dateClass, gregorian, calendar})
            if (c) e->DeleteLocalRef(c);
    }
    WriteHandles(const WriteHandles&) = delete;
    WriteHandles& operator=(const WriteHandles&) = delete;

    bool ok = false;
    jclass classClass = nullptr, objectClass = nullptr, objectArray = nullptr, doubleClass = nullptr,
           booleanClass = nullptr, dateClass = nullptr, gregorian = nullptr, calendar = nullptr;
    jmethodID isArray = nullptr, toString = nullptr, doubleValue = nullptr, booleanValue = nullptr,
              newGregorian = nullptr, setTime = nullptr, get = nullptr;
    jint year = 0, month = 0, date = 0, hourOfDay = 0, minute = 0, second = 0;
};

// The value cannot be converted: "message3" (or the VM's own error) is pending and the
// conversion-failed flag set, so nothing may be written; the operation ends here.
[[noreturn]] void failedWriteImpl() {
    throwMessageKeyError("message3");
    throw JavaPending{};
}
Variant failedWrite() { failedWriteImpl(); }

bool isArrayObject(const WriteHandles& h, jobject object) {
    JNIEnv* e = env();
    LocalRef<jclass> cls(e->GetObjectClass(object));
    const bool array = e->CallBooleanMethod(cls.get(), h.isArray) != JNI_FALSE;
    checkJava();
    return array;
}

Variant scalarValue(const WriteHandles& h, jobject object) {
    JNIEnv* e = env();
    Variant v;
    if (!object) {
        v->vt = VT_NULL;
    } else if (e->IsInstanceOf(object, h.doubleClass)) {
        v->dblVal = e->CallDoubleMethod(object, h.doubleValue);
        checkJava();
        v->vt = VT_R8;
    } else if (e->IsInstanceOf(object, h.booleanClass)) {
        const bool b = e->CallBooleanMethod(object, h.booleanValue) != JNI_FALSE;
        checkJava();
        v->vt = VT_BOOL;
        v->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (e->IsInstanceOf(object, h.dateClass)) {
        LocalRef<> calendar(e->NewObject(h.gregorian, h.newGregorian));
        checkJava();
        e->CallVoidMethod(calendar.get(), h.setTime, object);
        checkJava();
        CalendarFields f;
        int* fields[] = {&f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second};
        const jint ids[] = {h.year, h.month, h.date, h.hourOfDay, h.minute, h.second};
        for (int i = 0; i < 6; ++i) {
            *fields[i] = e->CallIntMethod(calendar.get(), h.get, ids[i]);
            checkJava();
        }
        f.month += 1;
        v->vt = VT_DATE;
        v->date = makeOleDate(f);
    } else {
        LocalRef<jstring> text(static_cast<jstring>(e->CallObjectMethod(object, h.toString)));
        checkJava();
        const std::wstring wide = text ? javaText(text.get()) : std::wstring();
        v = vBstr(wide);
    }
    return v;
}

void putElement(SAFEARRAY* array, LONG row, LONG column, Variant&& value) {
    LONG index[2] = {row, column};
    check(SafeArrayPutElement(array, index, value.get()));
}

Variant twoDimensional(const WriteHandles& h, jobjectArray outer, jsize n) {
    JNIEnv* e = env();
    owners::UniqueSafeArray array;
    LONG columns = 0;
    for (jsize i = 0; i < n; ++i) {
        LocalRef<> element(e->GetObjectArrayElement(outer, i));
        checkJava();
        if (!element) continue;  // its cells stay VT_EMPTY
        const bool isRow = isArrayObject(h, element.get()) && e->IsInstanceOf(element.get(), h.objectArray);
        const jsize m = isRow ? e->GetArrayLength(static_cast<jarray>(element.get())) : 1;
        if (!array.get()) {
            SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(n), 0}, {static_cast<ULONG>(m), 0}};
            SAFEARRAY* created = SafeArrayCreate(VT_VARIANT, 2, bounds);
            if (!created) return failedWrite();
            array.reset(created);
            columns = m;
        }
        if (!isRow) {
            putElement(array.get(), i, 0, scalarValue(h, element.get()));
            continue;
        }
        if (m > columns) {
            // Widening the last dimension keeps every stored cell where it is.
            SAFEARRAYBOUND wider{static_cast<ULONG>(m), 0};
            if (FAILED(SafeArrayRedim(array.get(), &wider))) return failedWrite();
            columns = m;
        }
        for (jsize j = 0; j < m; ++j) {
            LocalRef<> item(e->GetObjectArrayElement(static_cast<jobjectArray>(element.get()), j));
            checkJava();
            putElement(array.get(), i, j, scalarValue(h, item.get()));
        }
    }
    Variant v;
    if (!array.get()) {
        // Every element was null: an n x 1 block of empty cells.
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(n), 0}, {1, 0}};
        SAFEARRAY* created = SafeArrayCreate(VT_VARIANT, 2, bounds);
        if (!created) return failedWrite();
        array.reset(created);
    }
    v->vt = VT_ARRAY | VT_VARIANT;
    v->parray = array.release();
    return v;
}

}  // namespace

Variant toAutomationValue(jobject object) {
    if (!object) return vNull();
    WriteHandles h;
    if (!h.ok) return failedWrite();
    JNIEnv* e = env();
    if (!isArrayObject(h, object)) return scalarValue(h, object);
    // Arrays of a primitive type carry no objects to convert.
    if (!e->IsInstanceOf(object, h.objectArray)) return failedWrite();
    auto outer = static_cast<jobjectArray>(object);
    const jsize n = e->GetArrayLength(outer);
    bool nested = false;
    for (jsize i = 0; i < n && !nested; ++i) {
        LocalRef<> element(e->GetObjectArrayElement(outer, i));
        checkJava();
        nested = element && isArrayObject(h, element.get());
    }
    if (nested) return twoDimensional(h, outer, n);
    SAFEARRAYBOUND bound{static_cast<ULONG>(n), 0};
    owners::UniqueSafeArray array(SafeArrayCreate(VT_VARIANT, 1, &bound));
    if (!array.get()) return failedWrite();
    for (jsize i = 0; i < n; ++i) {
        LocalRef<> element(e->GetObjectArrayElement(outer, i));
        checkJava();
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
