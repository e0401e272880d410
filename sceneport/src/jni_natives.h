// The javac-generated declarations of the natives of every Java class the library
// serves. The 32-bit build names its exports in a module definition (decorated names),
// so the declarations carry no export attribute there.
#pragma once

#include <jni.h>

#ifdef JNI_EXPORTS_BY_DEF
#undef JNIEXPORT
#define JNIEXPORT
#endif

#include "gr_tavo_vrml_VRMLCanvas.h"
#include "vrml_external_Browser.h"
#include "vrml_external_Node.h"
#include "vrml_external_field_EventIn.h"
#include "vrml_external_field_EventOut.h"

#define SP_CANVAS(name) Java_gr_tavo_vrml_VRMLCanvas_##name
