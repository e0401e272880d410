// Natives of vrml.external.Node, vrml.external.field.EventIn and EventOut: each finds its
// browser's host thread and hands the request over in a record; the host thread serves it
// from the browser's object tables (field_handlers.cpp).
#include <owners/jni.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge_trace.h"
#include "field_types.h"
#include "host_thread.h"
#include "jni_natives.h"
#include "jni_support.h"
#include "requests.h"

namespace sceneport {

namespace {

using namespace fields;
using owners::LocalRef;

constexpr int kUntilAccepted = -1;  // posting stops only when the host has ended
constexpr int kWaitPollMs = 10;

// The elements of a Java array, copied out and handed back at once.
template <typename T, typename A, auto Get, auto Release>
std::vector<T> copyOut(JNIEnv* env, A array) {
    // The array must not be null, since GetArrayLength has no defined result for null; the setters
    // return early on a null array for this reason.
    const jsize length = env->GetArrayLength(array);
    auto* elements = (env->*Get)(array, nullptr);
    if (!elements) {
        // The JVM gives null when it cannot provide the elements and leaves an exception pending.
        // It is cleared here, so the caller goes on with an empty vector, which looks the same as
        // a zero-length Java array.
        clearPending(env);
        return {};
    }
    // The copy has to be complete before the release, because the elements pointer is no longer
    // valid afterwards. The record then owns plain C++ data that the host thread can read without
    // a JNIEnv.
    std::vector<T> copy(elements, elements + length);
    (env->*Release)(array, elements, 0);
    return copy;
}
std::vector<float> floatsOf(JNIEnv* env, jfloatArray a) {
    return copyOut<float, jfloatArray, &JNIEnv::GetFloatArrayElements, &JNIEnv::ReleaseFloatArrayElements>(env, a);
}
std::vector<std::int32_t> intsOf(JNIEnv* env, jintArray a) {
    return copyOut<std::int32_t, jintArray, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements>(env, a);
}
// Java bytes are signed, and the copy turns them into the unsigned pixel values of the record: -1
// becomes 255, -128 becomes 128.
std::vector<std::uint8_t> bytesOf(JNIEnv* env, jbyteArray a) {
    return copyOut<std::uint8_t, jbyteArray, &JNIEnv::GetByteArrayElements, &JNIEnv::ReleaseByteArrayElements>(env, a);
}

// What the host read, copied back into a Java array: at most what the array holds.
template <typename T, typename A, auto Get, auto Release>
void copyBack(JNIEnv* env, A array, const std::vector<T>& values) {
    const std::size_t length = static_cast<std::size_t>(env->GetArrayLength(array));
    auto* elements = (env->*Get)(array, nullptr);
    if (!elements) {
        // On failure the Java array keeps its old contents and no exception reaches the caller.
        clearPending(env);
        return;
    }
    // The shorter side sets the limit. With 9 values for an array of 12, the first 9 elements are
    // replaced and the last 3 keep what Java had in them; with 12 values for an array of 9, the
    // last 3 values are dropped.
    for (std::size_t i = 0; i < length && i < values.size(); ++i) elements[i] = values[i];
    (env->*Release)(array, elements, 0);
}

// The node id of a Java node for a request of browser `browser`: a node of another
// browser names nothing here.
int nodeIdFor(JNIEnv* env, jobject node, int browser) {
    // Ids count within one browser's tables, so the same number from another browser could name a
    // different object. Such a node therefore gives -1, just like a null one.
    if (!node || browserIdOf(env, node) != browser) return -1;
    return intField(env, node, "cNode");
}

// A waited request: true when the host served it and it did not fail.
bool served(Request& request, const GUIThread& thread, Msg m, int op, int retries) {
    // The order matters: a request that was not posted is not waited for, and the failed mark is
    // read only once the wait has succeeded. Callers must not use the record's result slots when
    // this gives false.
    return request.post(thread, m, op, 10, retries) && request.wait(thread, kWaitPollMs) && !request.record().failed;
}

// The Java event object of a looked-up field; null (and its entry dropped) when it cannot
// be made. Runs outside the native-call lock: the factory is Java code.
jobject makeEventObject(JNIEnv* env, bool in, int type, int browser, int event) {
    if (!isKnown(type)) {
        if (in)
            bridgeTrace("Unknown parameter \"%d\" when creating EventIn", type);
        else
            bridgeTrace("Unknown parameter when creating EventOut");
        return nullptr;
    }
    // Each step runs only if the one before it succeeded, so no JNI lookup or call is made with an
    // exception already pending. A missing class, a missing factory and a throwing factory all end
    // at the single check below.
    LocalRef<jclass> cls(env, env->FindClass(in ? "vrml/external/field/EventIn" : "vrml/external/field/EventOut"));
    jmethodID factory = cls ? env->GetStaticMethodID(cls.get(), in ? "newEventIn" : "newEventOut",
                                                     in ? "(III)Lvrml/external/field/EventIn;"
                                                        : "(III)Lvrml/external/field/EventOut;")
                            : nullptr;
    jobject made = factory ? env->CallStaticObjectMethod(cls.get(), factory, static_cast<jint>(type),
                                                         static_cast<jint>(browser), static_cast<jint>(event))
                           : nullptr;
    if (env->ExceptionCheck()) {
        // Clearing the exception makes the native return null to Java instead of throwing. It also
        // has to happen before the clean-up below, which may go through JNI again.
        env->ExceptionClear();
        if (made) env->DeleteLocalRef(made);
        made = nullptr;
    }
    if (!made) {
        // no Java object will ever finalise the entry
        PollingLockScope call(nativeCallLock());
        // The lookup's own call has ended by now, so the host thread is looked up afresh under the
        // lock. The browser may have closed while the Java factory ran, and then there is nothing
        // to post to.
        if (GuiThreadPtr thread = findHostThread(browser)) {
            // Nothing is read back, so the request is not a waited one. The retries are limited to
            // 30 here, unlike in finalizeEntry, because a Java caller is still waiting for the
            // result of its lookup.
            Request forget(false);
            forget.record().target = event;
            forget.post(*thread, in ? Msg::EventIn : Msg::EventOut,
                        in ? static_cast<int>(InOp::Finalize) : static_cast<int>(OutOp::Finalize), 100, 30);
        }
    }
    return made;
}

// Shared path of getEventIn and getEventOut: the host finds the event by name and enters it in its
// table, then makeEventObject wraps the id in a Java object. Null comes back for a null name, a
// dead browser, a failed request or a factory failure.
jobject lookUpEvent(JNIEnv* env, jobject self, jstring name, bool in) {
    std::optional<std::u16string> text = fromJava(env, name);
    if (!text) return nullptr;
    int type, browser, event;
    {
        // The inner block ends this call before makeEventObject runs, since that function must not
        // be entered with the native-call lock held. What it needs is copied into the three locals
        // first; every path that reaches it has set them.
        NativeCall call(env, self);
        if (!call) return nullptr;
        Request request(true);
        request.record().target = intField(env, self, "cNode");
        request.record().text = std::move(*text);
        const NodeOp op = in ? NodeOp::GetEventIn : NodeOp::GetEventOut;
        if (!served(request, *call.thread(), Msg::Node, static_cast<int>(op), 30)) return nullptr;
        // The host answers in the slots of the same record: arg comes back as the field type, and
        // target, which went in as the node id, comes back as the event id.
        type = request.record().arg;
        event = request.record().target;
        browser = call.browserId();
    }
    return makeEventObject(env, in, type, browser, event);
}

// A finaliser's request, posted until the host takes it or has ended.
void finalizeEntry(JNIEnv* env, jobject self, const char* idField, Msg m, int op) {
    // Without a live host there is no table entry to drop, so the finaliser simply returns.
    NativeCall call(env, self);
    if (!call) return;
    Request request(false);
    request.record().target = intField(env, self, idField);
    // Giving up early would leave the entry in the host's table with no Java object left to remove
    // it, hence the unlimited retries.
    request.post(*call.thread(), m, op, 100, kUntilAccepted);
}

// An event-in setter: fills the record (false: nothing to post) and posts it until the
// host takes it or has ended; never waits.
template <typename Fill>
void postSetter(JNIEnv* env, jobject self, InOp op, Fill fill) {
    NativeCall call(env, self);
    if (!call) return;
    Request request(false);
    request.record().target = intField(env, self, "cEvent");
    // The fill runs on the calling Java thread, where env and the argument references are valid,
    // so it must copy everything the host will need. It also gets the browser id, which the node
    // setters use to check ownership. When it gives false the request is dropped unposted.
    if (!fill(request.record(), call.browserId())) return;
    request.post(*call.thread(), Msg::EventIn, static_cast<int>(op), 100, kUntilAccepted);
}

// An event-out getter: false (the native gives its empty result) unless the host served
// it; `out` then holds the served record.
template <typename Fill>
bool askGetterWith(JNIEnv* env, jobject self, OutOp op, Fill fill, MessageRecord& out) {
    NativeCall call(env, self);
    if (!call) return false;
    Request request(true);
    request.record().target = intField(env, self, "cEvent");
    fill(request.record());
    // Getters post with no retries, where lookups and advise allow 30, so a getter may give its
    // empty result when the host does not take the request at once. In that case out stays as the
    // caller made it.
    if (!served(request, *call.thread(), Msg::EventOut, static_cast<int>(op), 0)) return false;
    // The record is copied while the request still exists; the natives convert or copy back from
    // their own copy after the call has ended.
    out = request.record();
    return true;
}
// Short form for getters whose only argument is an index. Getters without one, such as getBoolean
// and getSize, pass -1.
bool askGetter(JNIEnv* env, jobject self, OutOp op, jint index, MessageRecord& out) {
    return askGetterWith(env, self, op, [index](MessageRecord& r) { r.arg = index; }, out);
}

}  // namespace

}  // namespace sceneport

using namespace sceneport;
using sceneport::fields::InOp;
using sceneport::fields::NodeOp;
using sceneport::fields::OutOp;

// --- vrml.external.Node -------------------------------------------------------------------

extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Node_getEventIn(JNIEnv* env, jobject self, jstring name) {
    return lookUpEvent(env, self, name, true);
}

extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_Node_getEventOut(JNIEnv* env, jobject self, jstring name) {
    return lookUpEvent(env, self, name, false);
}

extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_Node_getType(JNIEnv* env, jobject self) {
    NativeCall call(env, self);
    if (!call) return nullptr;
    Request request(true);
    request.record().target = intField(env, self, "cNode");
    if (!served(request, *call.thread(), Msg::Node, static_cast<int>(NodeOp::GetType), 0)) return nullptr;
    // The type name arrives in the text slot, the same one that carries the event name in a
    // lookup, whereas field strings travel in bstrValue.
    return toJava(env, request.record().text);
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_Node_nFinalize(JNIEnv* env, jobject self) {
    finalizeEntry(env, self, "cNode", Msg::Node, static_cast<int>(NodeOp::Finalize));
}

// --- vrml.external.field.EventIn ------------------------------------------------------------

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_nFinalize(JNIEnv* env, jobject self) {
    finalizeEntry(env, self, "cEvent", Msg::EventIn, static_cast<int>(InOp::Finalize));
}

// Sends one element: index says which, and the array holds its components, for example 3 floats
// for an SFVEC3F. An array that is too short is still posted; holdsValue on the host side is the
// test that refuses it.
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1Float(JNIEnv* env, jobject self, jint index,
                                                                            jfloatArray value) {
    if (!value) return;
    postSetter(env, self, InOp::Set1Float, [&](MessageRecord& r, int) {
        r.arg = index;
        r.floats = floatsOf(env, value);
        r.count = static_cast<int>(r.floats.size());
        return true;
    });
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1Int(JNIEnv* env, jobject self, jint index,
                                                                          jint value) {
    postSetter(env, self, InOp::Set1Int, [&](MessageRecord& r, int) {
        r.arg = index;
        // The new integer travels in the count slot, so for this op count is a value and not a
        // length.
        r.count = value;
        return true;
    });
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1Node(JNIEnv* env, jobject self, jint index,
                                                                           jobject node) {
    postSetter(env, self, InOp::Set1Node, [&](MessageRecord& r, int browser) {
        r.arg = index;
        // As in set1Int, count carries the value, here a node id. A null node or one from another
        // browser is posted as -1 rather than dropped.
        r.count = nodeIdFor(env, node, browser);
        return true;
    });
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_set1String(JNIEnv* env, jobject self, jint index,
                                                                             jstring value) {
    if (!value) return;
    postSetter(env, self, InOp::Set1String, [&](MessageRecord& r, int) {
        r.arg = index;
        // A string that cannot be converted is sent as an empty one, so the element is still set.
        // This differs from setString, which posts nothing at all in that case.
        r.bstrValue = fromJava(env, value).value_or(std::u16string());
        return true;
    });
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setBoolean(JNIEnv* env, jobject self,
                                                                             jboolean value) {
    postSetter(env, self, InOp::SetBoolean, [&](MessageRecord& r, int) {
        // A jboolean is an unsigned byte, so any non-zero value is brought down to exactly 1.
        r.boolValue = value ? 1 : 0;
        return true;
    });
}

// The record has room for a single float. The count matters for an MFFLOAT field, where holdsValue
// accepts 0 or 1 and refuses 2, since there is no second float to read.
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setFloat(JNIEnv* env, jobject self, jint count,
                                                                           jfloat value) {
    postSetter(env, self, InOp::SetFloat, [&](MessageRecord& r, int) {
        r.arg = count;
        r.floatValue = value;
        return true;
    });
}

// The two counts differ: arg is the number of elements Java asks for, count the number of floats
// really copied. For an MFVEC3F, arg 2 needs at least 6 floats, and holdsValue compares the two
// before the control reads.
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setFloatArray(JNIEnv* env, jobject self,
                                                                                jint count, jfloatArray values) {
    if (!values) return;
    postSetter(env, self, InOp::SetFloatArray, [&](MessageRecord& r, int) {
        r.arg = count;
        r.floats = floatsOf(env, values);
        r.count = static_cast<int>(r.floats.size());
        return true;
    });
}

// The sizes are passed on as Java gave them, and holdsValue checks that they agree. An image of 4
// by 2 with 3 components needs a count of 24 and at least 24 bytes in the array.
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setImage(JNIEnv* env, jobject self, jint width,
                                                                           jint height, jint components, jint count,
                                                                           jbyteArray pixels) {
    if (!pixels) return;
    postSetter(env, self, InOp::SetImage, [&](MessageRecord& r, int) {
        r.width = width;
        r.height = height;
        r.components = components;
        r.arg = count;
        r.pixels = bytesOf(env, pixels);
        r.count = static_cast<int>(r.pixels.size());
        return true;
    });
}

// The count may be smaller than the array, and then only the first elements are meant: count 2
// with an array of 5 is accepted, count 6 is refused by holdsValue.
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setInt(JNIEnv* env, jobject self, jint count,
                                                                         jintArray values) {
    if (!values) return;
    postSetter(env, self, InOp::SetInt, [&](MessageRecord& r, int) {
        r.arg = count;
        r.ints = intsOf(env, values);
        r.count = static_cast<int>(r.ints.size());
        return true;
    });
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setNode(JNIEnv* env, jobject self, jint count,
                                                                          jobjectArray nodes) {
    if (!nodes) return;
    postSetter(env, self, InOp::SetNode, [&](MessageRecord& r, int browser) {
        r.arg = count;
        const jsize length = env->GetArrayLength(nodes);
        for (jsize i = 0; i < length; ++i) {
            // The local reference is released on each turn, because a long array could otherwise
            // use up the references a native may hold at one time.
            LocalRef<jobject> node(env, env->GetObjectArrayElement(nodes, i));
            // A null or foreign node still takes its place as -1, so position i in nodeIds matches
            // position i in the Java array.
            r.nodeIds.push_back(nodeIdFor(env, node.get(), browser));
        }
        r.count = static_cast<int>(length);
        return true;
    });
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setString(JNIEnv* env, jobject self, jint count,
                                                                            jobjectArray values) {
    if (!values) return;
    postSetter(env, self, InOp::SetString, [&](MessageRecord& r, int) {
        r.arg = count;
        const jsize length = env->GetArrayLength(values);
        for (jsize i = 0; i < length; ++i) {
            LocalRef<jstring> s(env, static_cast<jstring>(env->GetObjectArrayElement(values, i)));
            // Texts are converted one by one into the record. If a later one fails, those already
            // added go away with the unposted request, so the host never sees half a list.
            std::optional<std::u16string> text = fromJava(env, s.get());
            if (!text) return false;  // a null element: nothing is posted
            r.strings.push_back(std::move(*text));
        }
        r.count = static_cast<int>(length);
        return true;
    });
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventIn_setTime(JNIEnv* env, jobject self, jdouble value) {
    postSetter(env, self, InOp::SetTime, [&](MessageRecord& r, int) {
        r.timeValue = value;
        return true;
    });
}

// --- vrml.external.field.EventOut ------------------------------------------------------------

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_advise(JNIEnv* env, jobject self) {
    // Holds the global reference if the host did not take it, so that it can be deleted after the
    // lock and the call have been left.
    jobject unclaimed = nullptr;
    {
        NativeCall call(env, self);
        if (!call) return;
        Request request(true);
        request.record().target = intField(env, self, "cEvent");
        // the host's observer takes this reference over; an advise never served leaves it here
        request.record().javaObject = env->NewGlobalRef(self);
        // NewGlobalRef gives null when memory runs out. Nothing has been posted at this point, so
        // leaving is enough.
        if (!request.record().javaObject) {
            clearPending(env);
            return;
        }
        // The result is ignored on purpose: whether the reference still sits in the record decides
        // who owns it, not whether the wait succeeded.
        served(request, *call.thread(), Msg::EventOut, static_cast<int>(OutOp::Advise), 30);
        PollingLockScope state(stateLock());
        // Taking the reference and emptying the slot happen in one step under stateLock. If the
        // wait gave up early, a host that reaches the record later finds null and cannot adopt a
        // reference that is about to be deleted.
        unclaimed = static_cast<jobject>(std::exchange(request.record().javaObject, nullptr));
    }
    if (unclaimed) env->DeleteGlobalRef(unclaimed);
}

extern "C" JNIEXPORT jfloat JNICALL Java_vrml_external_field_EventOut_get1Float(JNIEnv* env, jobject self, jint index) {
    MessageRecord r;
    return askGetter(env, self, OutOp::Get1Float, index, r) ? r.floatValue : 0.0f;
}

extern "C" JNIEXPORT jint JNICALL Java_vrml_external_field_EventOut_get1Int(JNIEnv* env, jobject self, jint index) {
    MessageRecord r;
    // The answer replaces the event id in target, so it is valid only when askGetter gave true;
    // otherwise target must not be read as a value.
    return askGetter(env, self, OutOp::Get1Int, index, r) ? r.target : 0;
}

extern "C" JNIEXPORT jstring JNICALL Java_vrml_external_field_EventOut_get1String(JNIEnv* env, jobject self,
                                                                                 jint index) {
    MessageRecord r;
    return askGetter(env, self, OutOp::Get1String, index, r) ? toJava(env, r.bstrValue) : nullptr;
}

extern "C" JNIEXPORT jboolean JNICALL Java_vrml_external_field_EventOut_getBoolean(JNIEnv* env, jobject self) {
    MessageRecord r;
    // The boolean is looked at only after a served request, so a failed one reads as false and
    // Java cannot tell the two apart.
    return askGetter(env, self, OutOp::GetBoolean, -1, r) && r.boolValue ? JNI_TRUE : JNI_FALSE;
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getFloat(JNIEnv* env, jobject self, jint count,
                                                                            jfloatArray out) {
    if (!out) return;
    const jsize length = env->GetArrayLength(out);
    MessageRecord r;
    // The host gets both numbers: the count Java asked for in arg and the room in the Java array
    // in count. getInt sends only the room.
    auto fill = [&](MessageRecord& rec) {
        rec.arg = count;
        rec.count = length;
    };
    // When the request is not served, the Java array is left as it was, not zeroed, and no
    // exception tells the caller.
    if (askGetterWith(env, self, OutOp::GetFloat, fill, r))
        copyBack<float, jfloatArray, &JNIEnv::GetFloatArrayElements, &JNIEnv::ReleaseFloatArrayElements>(env, out, r.floats);
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getInt(JNIEnv* env, jobject self, jintArray out) {
    if (!out) return;
    const jsize length = env->GetArrayLength(out);
    MessageRecord r;
    if (askGetterWith(env, self, OutOp::GetInt, [&](MessageRecord& rec) { rec.count = length; }, r))
        copyBack<std::int32_t, jintArray, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements>(env, out, r.ints);
}

extern "C" JNIEXPORT jint JNICALL Java_vrml_external_field_EventOut_getSize(JNIEnv* env, jobject self) {
    MessageRecord r;
    // A failed request also gives 0, so Java cannot tell it from an empty field.
    return askGetter(env, self, OutOp::GetSize, -1, r) ? r.target : 0;
}

extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_nFinalize(JNIEnv* env, jobject self) {
    finalizeEntry(env, self, "cEvent", Msg::EventOut, static_cast<int>(OutOp::Finalize));
}

// Stubs: the control's objects offer no such reads.
extern "C" JNIEXPORT jobject JNICALL Java_vrml_external_field_EventOut_get1Node(JNIEnv*, jobject, jint) { return nullptr; }
extern "C" JNIEXPORT jbyte JNICALL Java_vrml_external_field_EventOut_getByte(JNIEnv*, jobject, jint) { return 0; }
// The array passed in is left untouched, here and in getString.
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getNode(JNIEnv*, jobject, jobjectArray) {}
extern "C" JNIEXPORT void JNICALL Java_vrml_external_field_EventOut_getString(JNIEnv*, jobject, jobjectArray) {}
extern "C" JNIEXPORT jdouble JNICALL Java_vrml_external_field_EventOut_getTime(JNIEnv*, jobject) { return 0.0; }
