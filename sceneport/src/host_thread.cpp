// Library start and end.
#include <windows.h>

#include "jni_natives.h"

#ifdef JNI_EXPORTS_BY_DEF
extern "C" jint JNICALL Sceneport_OnLoad(JavaVM*, void*)
#else
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*)
#endif
{
    return JNI_VERSION_1_2;
}

#ifdef JNI_EXPORTS_BY_DEF
extern "C" void JNICALL Sceneport_OnUnload(JavaVM*, void*)
#else
extern "C" JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*)
#endif
{
}
