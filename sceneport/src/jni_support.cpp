/*
 * Wraps the JNI calls so that a failed lookup or allocation comes back as -1, nullopt or null with
 * no exception left pending. canvasBrowserId steps from the canvas to its Browser object and lets
 * intField read the id there. The VM pointer is atomic because it is stored by one thread and may
 * be read by others.
 */
#include "jni_support.h"

#include <owners/jni.h>

#include <atomic>

namespace sceneport {

namespace {
std::atomic<JavaVM*> g_vm{nullptr};
}

void clearPending(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

int intField(JNIEnv* env, jobject object, const char* name) {
    if (!object) return -1;
    owners::LocalRef<jclass> cls(env, env->GetObjectClass(object));
    jfieldID field = cls ? env->GetFieldID(cls.get(), name, "I") : nullptr;
    if (!field) {
        clearPending(env);
        return -1;
    }
    return env->GetIntField(object, field);
}

int canvasBrowserId(JNIEnv* env, jobject canvas) {
    if (!canvas) return -1;
    owners::LocalRef<jclass> cls(env, env->GetObjectClass(canvas));
    jfieldID field = cls ? env->GetFieldID(cls.get(), "browser", "Lvrml/external/Browser;") : nullptr;
    if (!field) {
        clearPending(env);
        return -1;
    }
    // A null field needs no check here, because intField answers -1 for a null object.
    owners::LocalRef<jobject> browser(env, env->GetObjectField(canvas, field));
    return browserIdOf(env, browser.get());
}

std::optional<std::u16string> fromJava(JNIEnv* env, jstring text) {
    if (!text) return std::nullopt;
    const jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    if (!chars) {
        clearPending(env);
        return std::nullopt;
    }
    static_assert(sizeof(jchar) == sizeof(char16_t));
    // Copied by length, since GetStringChars promises no terminator and Java text may contain
    // U+0000.
    std::u16string copy(reinterpret_cast<const char16_t*>(chars), static_cast<std::size_t>(length));
    env->ReleaseStringChars(text, chars);
    return copy;
}

jstring toJava(JNIEnv* env, std::u16string_view text) {
    jstring s = env->NewString(reinterpret_cast<const jchar*>(text.data()), static_cast<jsize>(text.size()));
    if (!s) clearPending(env);
    return s;
}

void keepJavaVm(JavaVM* vm) { g_vm.store(vm); }
JavaVM* javaVm() { return g_vm.load(); }

}  // namespace sceneport
