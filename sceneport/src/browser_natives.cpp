// Natives of vrml.external.Browser: requests the host thread serves while the native
// waits, requests posted without waiting, the calls that reach the control (routed
// through the host thread as well, with the same results), boolean switches, and stubs.
#include <owners/jni.h>

#include "bridge_trace.h"
#include "browser_ops.h"
#include "host_thread.h"
#include "jni_natives.h"
#include "jni_support.h"
#include "requests.h"

namespace sceneport {

namespace {

using owners::LocalRef;

// Passed to every Request::wait in these natives; the fullscreen ticket waits with its own 60.
constexpr int kWaitPollMs = 10;

// Posts a waited browser request and waits for it; false when it was never accepted or
// the host ended first (the result slots then hold nothing).
bool served(Request& request, const GUIThread& thread, int op, int pauseMs = 10, int retries = 30) {
    // Waiting is only right after an accepted post: nobody would signal a request the host never
    // got. The defaults are a pause of 10 and 30 retries; getUiMode passes 0 and 0 instead.
    return request.post(thread, Msg::Browser, op, pauseMs, retries) && request.wait(thread, kWaitPollMs);
}

// The Java node of a node the host put into its table; null when any step fails. Its
// table entry is removed again when no Java object holds it. Runs outside the native-call
// lock: the constructor is Java code.
jobject javaNode(JNIEnv* env, const GUIThread& thread, int browser, int node) {
    // Stays null through each failing step, so a missing class, a missing constructor and a failed
    // construction all meet in the clean-up below.
    jobject result = nullptr;
    LocalRef<jclass> cls(env, env->FindClass("vrml/external/Node"));
    if (cls) {
        if (jmethodID constructor = env->GetMethodID(cls.get(), "<init>", "(II)V"))
            result = env->NewObject(cls.get(), constructor, static_cast<jint>(browser), static_cast<jint>(node));
    }
    if (!result) {
        // The exception goes first: most JNI calls are not allowed while one is pending, and the
        // caller is to see null rather than a throw.
        clearPending(env);
        // nodeRequest has let go of its NativeCall by now, so posting takes the lock again.
        PollingLockScope call(nativeCallLock());
        Request forget(false);
        forget.record().target = node;
        // Posted without a wait; the host removes the entry and so drops the table's node
        // reference on its own thread.
        forget.post(thread, Msg::Browser, kForgetNode, 0, 0);
    }
    return result;
}

// A waited request that answers a node: createNode (op 5), getNode (op 14).
jobject nodeRequest(JNIEnv* env, jobject self, jstring text, int op) {
    // Declared outside the block because the NativeCall must end before javaNode runs Java code,
    // while javaNode still needs these three.
    GuiThreadPtr thread;
    int browser, node;
    {
        NativeCall call(env, self);
        if (!call) return nullptr;
        std::optional<std::u16string> chars = fromJava(env, text);
        if (!chars) return nullptr;
        Request request(true);
        request.record().text = std::move(*chars);
        // The slots are read only after served says true; without that they hold no result, and
        // failed would say nothing about the request.
        if (!served(request, *call.thread(), op) || request.record().failed) return nullptr;
        thread = call.thread();
        // makeNode on the host side put the browser id into arg and the table id into target.
        browser = request.record().arg;
        node = request.record().target;
    }
    return javaNode(env, *thread, browser, node);
}

// A posted request with up to two strings (nLoadURL, setString); a null string posts nothing.
void postStrings(const NativeCall& call, int op, int target, std::optional<std::u16string> text,
                 std::optional<std::u16string> text2) {
    // An empty string is a value and is posted; only a missing optional stops here.
    if (!text || !text2) return;
    Request request(false);
    request.record().target = target;
    request.record().text = std::move(*text);
    request.record().text2 = std::move(*text2);
    // With a pause of 30 and 100 retries this tries longer than served, and the result is dropped:
    // the Java caller does not learn whether the request was accepted.
    request.post(*call.thread(), Msg::Browser, op, 30, 100);
}

}  // namespace

}  // namespace sceneport

using namespace sceneport;

// ---------------------------------------------------------------------------
// Waited requests

extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Browser_createNode(JNIEnv* env, jobject self, jstring text) {
    return nodeRequest(env, self, text, kCreateNode);
}

extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Browser_getNode(JNIEnv* env, jobject self, jstring name) {
    return nodeRequest(env, self, name, kGetNode);
}

// Posts and waits in two steps instead of through served, because served answers false for both
// failures and this native has to tell them apart.
extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_Browser_getString(JNIEnv* env, jobject self, jint code) {
    NativeCall call(env, self);
    if (!call) return nullptr;
    Request request(true);
    request.record().target = code;
    // A request the host never took answers the empty string; one it took and failed, null.
    if (!request.post(*call.thread(), Msg::Browser, kGetString, 0, 0)) return toJava(env, std::u16string());
    if (!request.wait(*call.thread(), kWaitPollMs) || request.record().failed) return nullptr;
    return toJava(env, request.record().text);
}

extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_getUiMode(JNIEnv* env, jobject self) {
    NativeCall call(env, self);
    if (!call) return 0;
    Request request(true);
    // Not served gives -1, while no browser gives 0, the same number the host stores when the
    // control answers nothing.
    if (!served(request, *call.thread(), kGetUiMode, 0, 0)) return -1;
    return request.record().target;
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_save(JNIEnv* env, jobject self, jstring file) {
    NativeCall call(env, self);
    // Converted before the browser is tested, so a null file name is traced even when there is no
    // browser.
    std::optional<std::u16string> name = fromJava(env, file);
    if (!name) {
        bridgeTrace("Error! Null save input given");
        return;
    }
    if (!call) {
        bridgeTrace("Failed to save Blaxxun thread");
        return;
    }
    Request request(true);
    request.record().text = std::move(*name);
    if (!request.post(*call.thread(), Msg::Browser, kSave, 0, 30)) {
        bridgeTrace("Could not send ID_SAVE_VRML_MESSAGE");
        return;
    }
    // Keeps the Java caller until the save has run or the host is gone. The outcome is not
    // reported; saveWorld is the variant that returns it.
    request.wait(*call.thread(), kWaitPollMs);
}

// ---------------------------------------------------------------------------
// Posted requests

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_addNode(JNIEnv* env, jobject self, jobject node) {
    NativeCall call(env, self);
    if (!call) return;
    // Ids count from 1 in each browser's table, so node 3 of another browser would pick this
    // browser's own entry 3; hence the browser test as well as the sign test.
    const int nodeId = intField(env, node, "cNode");
    // a node of another browser names an entry of another table
    if (nodeId < 0 || browserIdOf(env, node) != call.browserId()) {
        bridgeTrace("addNode: the node is not one of this browser's.");
        return;
    }
    Request request(false);
    request.record().target = nodeId;
    request.post(*call.thread(), Msg::Browser, kAddNode, 10, 30);
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setString(JNIEnv* env, jobject self, jint code,
                                                                      jstring value) {
    NativeCall call(env, self);
    // postStrings refuses a missing second string, so an empty one is passed; the host does not
    // read it for this op.
    if (call) postStrings(call, kSetString, code, fromJava(env, value), std::u16string());
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_nLoadURL(JNIEnv* env, jobject self, jstring url,
                                                                     jstring parameter) {
    NativeCall call(env, self);
    // -1 because loading a URL has no code; the host reads only the two strings.
    if (call) postStrings(call, kLoadUrl, -1, fromJava(env, url), fromJava(env, parameter));
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setBoolean(JNIEnv* env, jobject self, jint code,
                                                                       jboolean value) {
    NativeCall call(env, self);
    // An int and a flag fit into the message's two parameters, so no record is made and nothing is
    // waited for.
    if (call) postWithRetry(*call.thread(), Msg::BrowserSetBoolean, static_cast<WPARAM>(code), value ? 1 : 0, 30, 100);
}

extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_setFullscreen(JNIEnv* env, jobject self,
                                                                              jboolean fullscreen) {
    NativeCall call(env, self);
    if (!call) return JNI_FALSE;
    // A ticket replaces the record here: its number goes out with the message, and the host
    // completes that number with 1 or 0.
    Ticket done;
    // No browser, a refused post and a host that ended all answer false, the same as a control
    // that says no.
    if (!postWithRetry(*call.thread(), Msg::SetFullscreen, done.number(), fullscreen ? 1 : 0, 0, 0)) return JNI_FALSE;
    if (!done.wait(*call.thread(), 60)) return JNI_FALSE;
    return done.value() != 0 ? JNI_TRUE : JNI_FALSE;
}

// ---------------------------------------------------------------------------
// Calls that reach the control: served on its own thread, with the results a call on
// this thread would give

extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_getBoolean(JNIEnv* env, jobject self, jint code) {
    NativeCall call(env, self);
    if (!call) return JNI_FALSE;
    Request request(true);
    request.record().target = code;
    // && binds tighter than ?:, so boolValue is looked at only for a served request. An unknown
    // code arrives as 0 and gives false.
    return served(request, *call.thread(), kGetBoolean) && request.record().boolValue ? JNI_TRUE : JNI_FALSE;
}

namespace {
jfloat realRequest(JNIEnv* env, jobject self, int op) {
    NativeCall call(env, self);
    if (!call) return 0.0f;
    Request request(true);
    // An unserved request answers 0.0f, not the -1.0f a fresh record holds in floatValue.
    return served(request, *call.thread(), op) ? request.record().floatValue : 0.0f;
}
}  // namespace

extern "C" JNIEXPORT jfloat JNICALL Java_vrml_external_Browser_getCurrentSpeed(JNIEnv* env, jobject self) {
    return realRequest(env, self, kCurrentSpeed);
}

extern "C" JNIEXPORT jfloat JNICALL Java_vrml_external_Browser_getCurrentFrameRate(JNIEnv* env, jobject self) {
    return realRequest(env, self, kCurrentFrameRate);
}

extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_setTimerInterval(JNIEnv* env, jobject self,
                                                                             jint interval) {
    NativeCall call(env, self);
    if (!call) return -1;
    Request request(true);
    request.record().arg = interval;
    // Sent in arg, answered in target. -1 means not served; a control without an answer gives 0.
    return served(request, *call.thread(), kSetTimerInterval) ? request.record().target : -1;
}

extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_saveWorld(JNIEnv* env, jobject self, jstring file) {
    NativeCall call(env, self);
    if (!call) return JNI_FALSE;
    // Unlike in save, the browser is tested first and a null name is refused without a trace.
    std::optional<std::u16string> name = fromJava(env, file);
    if (!name) return JNI_FALSE;
    Request request(true);
    request.record().text = std::move(*name);
    return served(request, *call.thread(), kSaveWorld) && request.record().boolValue ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_Browser_setNodeEventIn(JNIEnv* env, jobject self,
                                                                               jstring node, jstring eventIn,
                                                                               jstring value) {
    NativeCall call(env, self);
    if (!call) return JNI_FALSE;
    // All three are converted before the test, so one missing string refuses the whole call. The
    // slots filled below must match what the host reads: node in text, event-in in text2, value in
    // bstrValue.
    std::optional<std::u16string> a = fromJava(env, node), b = fromJava(env, eventIn), c = fromJava(env, value);
    if (!a || !b || !c) return JNI_FALSE;
    Request request(true);
    request.record().text = std::move(*a);
    request.record().text2 = std::move(*b);
    request.record().bstrValue = std::move(*c);
    return served(request, *call.thread(), kSetNodeEventIn) && request.record().boolValue ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_Browser_getNodeEventOut(JNIEnv* env, jobject self,
                                                                               jstring node, jstring eventOut) {
    NativeCall call(env, self);
    std::optional<std::u16string> a = fromJava(env, node), b = fromJava(env, eventOut);
    // Null input answers null even without a browser; with good strings, a missing browser, an
    // unserved request or an empty answer all give the empty string.
    if (!a || !b) {
        bridgeTrace("Error! Null getNodeEventOut input given");
        return nullptr;
    }
    std::u16string answer;  // empty without a browser or an answer
    if (call) {
        Request request(true);
        request.record().text = std::move(*a);
        request.record().text2 = std::move(*b);
        if (served(request, *call.thread(), kGetNodeEventOut)) answer = std::move(request.record().bstrValue);
    }
    return toJava(env, answer);
}

// ---------------------------------------------------------------------------
// Direct

extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_getObject(JNIEnv* env, jobject self, jint) {
    // Answered from the NativeCall alone; nothing is posted and the int argument is unused.
    NativeCall call(env, self);
    return call.browserId();
}

// Does not look at the text: each call ends with an exception pending and a null result. JNI
// raises the exception when the native returns, so Java code does not get to see the null.
extern "C" JNIEXPORT jobjectArray JNICALL Java_vrml_external_Browser_createVrmlFromString(JNIEnv* env, jobject,
                                                                                         jstring) {
    // stops at the first step that fails, leaving that step's exception pending
    LocalRef<jclass> cls(env, env->FindClass("vrml/external/exception/InvalidVrmlException"));
    if (!cls) return nullptr;
    jmethodID constructor = env->GetMethodID(cls.get(), "<init>", "(Ljava/lang/String;)V");
    if (!constructor) return nullptr;
    LocalRef<jstring> message(env, env->NewStringUTF("Illegal VRML text. Call MORVELAN"));
    if (!message) return nullptr;
    LocalRef<jobject> exception(env, env->NewObject(cls.get(), constructor, message.get()));
    if (!exception) return nullptr;
    env->Throw(static_cast<jthrowable>(exception.get()));
    return nullptr;
}

namespace {
// The elements of both arrays are taken and handed back unchanged; a null array or one
// that cannot be had leaves the other untouched.
void touchViewpoint(JNIEnv* env, jobject self, jfloatArray position, jfloatArray orientation) {
    NativeCall call(env, self);
    if (!call || !position || !orientation) return;
    // The VM may hand out a copy or the array itself, so each successful get needs its release.
    jfloat* first = env->GetFloatArrayElements(position, nullptr);
    // A failed get leaves an exception pending; clearing it makes the call end quietly for Java.
    if (!first) {
        clearPending(env);
        return;
    }
    jfloat* second = env->GetFloatArrayElements(orientation, nullptr);
    if (second) env->ReleaseFloatArrayElements(orientation, second, 0);
    else clearPending(env);
    // Reached whether or not the second get worked, since the first array is held either way. Mode
    // 0 copies back and frees, and with nothing written the values stay as they were.
    env->ReleaseFloatArrayElements(position, first, 0);
}
}  // namespace

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_getViewpointByValue(JNIEnv* env, jobject self,
                                                                                jfloatArray position,
                                                                                jfloatArray orientation, jint) {
    // Nothing is sent to the host: the arrays keep the caller's own values, and the int is unused.
    touchViewpoint(env, self, position, orientation);
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setViewpointByValue(JNIEnv* env, jobject self,
                                                                                jfloatArray position,
                                                                                jfloatArray orientation, jint) {
    touchViewpoint(env, self, position, orientation);
}

// ---------------------------------------------------------------------------
// Stubs: the first three under the lock

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_openPreferences(JNIEnv*, jobject, jint) {
    // The lock is taken and dropped at once, so the call still waits for its turn behind whoever
    // holds it.
    PollingLockScope call(nativeCallLock());
}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_Browser_setUiMode(JNIEnv*, jobject, jint) {
    PollingLockScope call(nativeCallLock());
}
extern "C" JNIEXPORT jint JNICALL Java_vrml_external_Browser_adviseOnUrlChanged(JNIEnv*, jobject, jobject, jobject) {
    PollingLockScope call(nativeCallLock());
    bridgeTrace("adviseOnUrlChanged not implemented yet.");
    return 0;
}
// From here on the stubs take no lock and do not look at their arguments; each returns nothing, 0,
// false or null at once.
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
