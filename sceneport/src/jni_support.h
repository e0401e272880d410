// JNI helpers every native of the library uses: reading fields and ids, clearing a
// pending exception a lookup left, strings in both directions (UTF-16 throughout, so no
// character is lost), the VM the library was loaded into.
#pragma once

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

namespace sceneport {

// After a failed lookup the VM has an exception pending; the next JNI call must not see it.
void clearPending(JNIEnv* env);

// An int field of an object; -1 for a null object or a missing field.
int intField(JNIEnv* env, jobject object, const char* name);
// The browser id of a Browser, Node, EventIn or EventOut object (its cBrowser).
inline int browserIdOf(JNIEnv* env, jobject object) { return intField(env, object, "cBrowser"); }
// The browser id of a canvas: its browser field's cBrowser; -1 without a browser.
int canvasBrowserId(JNIEnv* env, jobject canvas);

// The characters of a Java string, copied out and handed back at once; nothing for null.
std::optional<std::u16string> fromJava(JNIEnv* env, jstring text);
// A new Java string of the text; null (nothing pending) when the VM could not make it.
jstring toJava(JNIEnv* env, std::u16string_view text);

// The VM that loaded the library (JNI_OnLoad); threads of the library attach through it.
void keepJavaVm(JavaVM* vm);
JavaVM* javaVm();

}  // namespace sceneport
