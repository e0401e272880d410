// Natives of vrml.external.Browser. Exported so that the Java class links; until the
// browser requests are served they give the empty result of their Java declaration.
#include "jni_natives.h"

extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Browser_createNode(JNIEnv*, jobject, jstring) { return nullptr; }
extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Browser_getNode(JNIEnv*, jobject, jstring) { return nullptr; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_addNode(JNIEnv*, jobject, jobject) {}
extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_Browser_getString(JNIEnv*, jobject, jint) { return nullptr; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setString(JNIEnv*, jobject, jint, jstring) {}
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_getUiMode(JNIEnv*, jobject) { return 0; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_nLoadURL(JNIEnv*, jobject, jstring, jstring) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_save(JNIEnv*, jobject, jstring) {}
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_saveWorld(JNIEnv*, jobject, jstring) { return JNI_FALSE; }
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_getBoolean(JNIEnv*, jobject, jint) { return JNI_FALSE; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setBoolean(JNIEnv*, jobject, jint, jboolean) {}
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_setFullscreen(JNIEnv*, jobject, jboolean) { return JNI_FALSE; }
extern "C" JNIEXPORT jfloat JNICALL Java_vrml_external_Browser_getCurrentSpeed(JNIEnv*, jobject) { return 0.0f; }
extern "C" JNIEXPORT jfloat JNICALL Java_vrml_external_Browser_getCurrentFrameRate(JNIEnv*, jobject) { return 0.0f; }
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_setTimerInterval(JNIEnv*, jobject, jint) { return 0; }
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_setNodeEventIn(JNIEnv*, jobject, jstring, jstring, jstring) { return JNI_FALSE; }
extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_Browser_getNodeEventOut(JNIEnv*, jobject, jstring, jstring) { return nullptr; }
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_getObject(JNIEnv*, jobject, jint) { return 0; }
extern "C" JNIEXPORT jobjectArray JNICALL Java_vrml_external_Browser_createVrmlFromString(JNIEnv*, jobject, jstring) { return nullptr; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_getViewpointByValue(JNIEnv*, jobject, jfloatArray, jfloatArray, jint) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setViewpointByValue(JNIEnv*, jobject, jfloatArray, jfloatArray, jint) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_openPreferences(JNIEnv*, jobject, jint) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setUiMode(JNIEnv*, jobject, jint) {}
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_adviseOnUrlChanged(JNIEnv*, jobject, jobject, jobject) { return 0; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_addRoute(JNIEnv*, jobject, jobject, jstring, jobject, jstring) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_deleteRoute(JNIEnv*, jobject, jobject, jstring, jobject, jstring) {}
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_computeRayHit(JNIEnv*, jobject, jfloatArray, jfloatArray, jfloatArray, jobjectArray) { return 0; }
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_getNodeBoundingBox(JNIEnv*, jobject, jobject, jint, jfloatArray, jfloatArray) { return JNI_FALSE; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_nCreateVrmlFromURL(JNIEnv*, jobject, jobjectArray, jobject, jstring) {}
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_setViewpointFollow(JNIEnv*, jobject, jobject, jfloatArray, jint) { return JNI_FALSE; }
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_getEventIn(JNIEnv*, jobject, jint) { return 0; }
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_getEventOut(JNIEnv*, jobject, jint) { return 0; }
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_getNodeName(JNIEnv*, jobject, jint) { return 0; }
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_removeNode(JNIEnv*, jobject, jobject) { return JNI_FALSE; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_replaceWorld(JNIEnv*, jobject, jobjectArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setMyAvatarNode(JNIEnv*, jobject, jobject) {}
extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Browser_getMyAvatarNode(JNIEnv*, jobject) { return nullptr; }
extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Browser_getWorld(JNIEnv*, jobject) { return nullptr; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setNodeName(JNIEnv*, jobject, jobject, jstring) {}
