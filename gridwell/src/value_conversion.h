// Automation values <-> Java objects: scalars, dates, error values, tables of rows,
// and one- or two-dimensional arrays for writing.
#pragma once

#include <jni.h>

#include "natives_frame.h"

namespace gridwell {

// Java classes, methods and fields a read needs; looked up afresh for each call and
// never kept. ok() is false when one is missing (the VM's error is then pending).
struct ReadHandles {
    explicit ReadHandles(const JavaCall& java);
    ~ReadHandles();
    ReadHandles(const ReadHandles&) = delete;
    ReadHandles& operator=(const ReadHandles&) = delete;
    bool ok() const { return ok_; }

    const JavaCall& java;
    jclass vector = nullptr, doubleClass = nullptr, booleanClass = nullptr, gregorian = nullptr, calendar = nullptr;
    jmethodID vectorWithCapacity = nullptr, vectorDefault = nullptr, addElement = nullptr;
    jmethodID newDouble = nullptr, newBoolean = nullptr, newGregorianFields = nullptr, getTime = nullptr;

private:
    bool ok_ = false;
};

// One automation value; inside a table an array element gives "#Err".
jobject toJavaValue(const ReadHandles& h, VARIANT& value, bool insideTable = false);
jobject toJavaValue(const JavaCall& java, VARIANT& value);
// A two-dimensional array of VARIANTs -> Vector of row Vectors.
jobject toJavaTable(const ReadHandles& h, SAFEARRAY* array);
// An array -> table; anything else -> one-cell table.
jobject toJavaTableValue(const JavaCall& java, VARIANT& value);

// New java.util.Vector (capacity < 0: default capacity), appending.
jobject newVector(const ReadHandles& h, int capacity);
void appendElement(const ReadHandles& h, jobject vector, jobject element);

// Java object, object array or array of object arrays -> automation value.
// VT_EMPTY with the conversion-failed flag set when it cannot be converted, also for
// arrays of a primitive type, at the top or as a row.
Variant toAutomationValue(const JavaCall& java, jobject object);

}  // namespace gridwell
