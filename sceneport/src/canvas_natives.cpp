// Natives of gr.tavo.vrml.VRMLCanvas.
#include "jni_natives.h"

extern "C" JNIEXPORT jboolean JNICALL Java_gr_tavo_vrml_VRMLCanvas_initNativeObject(JNIEnv*, jobject) { return JNI_FALSE; }
extern "C" JNIEXPORT jboolean JNICALL Java_gr_tavo_vrml_VRMLCanvas_paintNativeObject(JNIEnv*, jobject) { return JNI_FALSE; }
extern "C" JNIEXPORT void JNICALL Java_gr_tavo_vrml_VRMLCanvas_saveNativeObject(JNIEnv*, jobject) {}
extern "C" JNIEXPORT void JNICALL Java_gr_tavo_vrml_VRMLCanvas_setNativeVisible(JNIEnv*, jobject, jboolean) {}
extern "C" JNIEXPORT jintArray JNICALL Java_gr_tavo_vrml_VRMLCanvas_nativeGetCurrentImageArray(JNIEnv*, jobject) { return nullptr; }
extern "C" JNIEXPORT void JNICALL Java_gr_tavo_vrml_VRMLCanvas_nativeFinalize(JNIEnv*, jobject) {}
