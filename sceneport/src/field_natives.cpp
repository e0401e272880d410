// Natives of vrml.external.Node, vrml.external.field.EventIn and EventOut. Exported so
// that the Java classes link; until the node and field requests are served they give
// the empty result of their Java declaration.
#include "jni_natives.h"

extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Node_getEventIn(JNIEnv*, jobject, jstring) { return nullptr; }
extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Node_getEventOut(JNIEnv*, jobject, jstring) { return nullptr; }
extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_Node_getType(JNIEnv*, jobject) { return nullptr; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Node_nFinalize(JNIEnv*, jobject) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_nFinalize(JNIEnv*, jobject) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1Float(JNIEnv*, jobject, jint, jfloatArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1Int(JNIEnv*, jobject, jint, jint) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1Node(JNIEnv*, jobject, jint, jobject) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1String(JNIEnv*, jobject, jint, jstring) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setBoolean(JNIEnv*, jobject, jboolean) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setFloat(JNIEnv*, jobject, jint, jfloat) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setFloatArray(JNIEnv*, jobject, jint, jfloatArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setImage(JNIEnv*, jobject, jint, jint, jint, jint, jbyteArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setInt(JNIEnv*, jobject, jint, jintArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setNode(JNIEnv*, jobject, jint, jobjectArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setString(JNIEnv*, jobject, jint, jobjectArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setTime(JNIEnv*, jobject, jdouble) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_advise(JNIEnv*, jobject) {}
extern "C" JNIEXPORT jfloat JNICALL Java_vrml_external_field_EventOut_get1Float(JNIEnv*, jobject, jint) { return 0.0f; }
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_field_EventOut_get1Int(JNIEnv*, jobject, jint) { return 0; }
extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_field_EventOut_get1String(JNIEnv*, jobject, jint) { return nullptr; }
extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_field_EventOut_getBoolean(JNIEnv*, jobject) { return JNI_FALSE; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getFloat(JNIEnv*, jobject, jint, jfloatArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getInt(JNIEnv*, jobject, jintArray) {}
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_field_EventOut_getSize(JNIEnv*, jobject) { return 0; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_nFinalize(JNIEnv*, jobject) {}
extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_field_EventOut_get1Node(JNIEnv*, jobject, jint) { return nullptr; }
extern "C" JNIEXPORT jbyte JNICALL Java_vrml_external_field_EventOut_getByte(JNIEnv*, jobject, jint) { return 0; }
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getNode(JNIEnv*, jobject, jobjectArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getString(JNIEnv*, jobject, jobjectArray) {}
extern "C" JNIEXPORT jdouble JNICALL Java_vrml_external_field_EventOut_getTime(JNIEnv*, jobject) { return 0.0; }
