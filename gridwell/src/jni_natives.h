// The javac-generated declarations of the accessor's natives. The 32-bit build names its
// exports in a module definition (decorated names), so the declarations carry no
// export attribute there.
#pragma once

#include <jni.h>

#ifdef GRIDWELL_EXPORTS_BY_DEF
#undef JNIEXPORT
#define JNIEXPORT
#endif

#include "com_kelvo_gridwell_ExcelWorksheetAccessor.h"

#define GW_NATIVE(name) Java_com_kelvo_gridwell_ExcelWorksheetAccessor__1##name
