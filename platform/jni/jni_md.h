/* Machine-dependent JNI types for Windows (x86 and x86_64), for use with the
   JDK's jni.h. On Windows every JNI entry point uses the standard-call
   convention; on x86_64 that attribute is ignored by the compiler. */
#ifndef PLATFORM_JNI_MD_H
#define PLATFORM_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef __int64 jlong;
typedef signed char jbyte;

#endif
