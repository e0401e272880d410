// jvm.dll for tests: what a JNI library imports from the Java VM's own DLL
// (JNI_GetCreatedJavaVMs), answered by the stand-in VM of the test program
// that loaded this DLL. The test hands its function over once, with
// testjvm_set_provider, before it loads the library under test.
#define _JNI_IMPLEMENTATION_
#include <jni.h>

namespace {
using Provider = jint(JNICALL*)(JavaVM**, jsize, jsize*);
Provider provider = nullptr;
}  // namespace

extern "C" {

JNIEXPORT void testjvm_set_provider(Provider p) { provider = p; }

JNIEXPORT jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** buffer, jsize bufferLength, jsize* count) {
    if (!provider) {
        if (count) *count = 0;
        return JNI_OK;
    }
    return provider(buffer, bufferLength, count);
}

}  // extern "C"
