/*
 * Gives the node and field tests their world, their Java classes and their wrappers around the
 * natives. A wrapper builds the Java arguments and runs one native through callNative; event
 * objects come back through the factories defined here, and a change to an advised field ends in
 * the Java method callback, which adds a record to a list under a mutex. The test thread steers
 * and watches the callback threads through a few atomics. SetUp has to define the classes and set
 * the world before it starts a canvas, and TearDown waits for the callback threads to detach
 * before the base class makes its checks.
 */
#include "field_harness.h"

#include <cstdio>
#include <mutex>

namespace sptest {

namespace {

// The fields of S stand in the order of the type numbers the natives use, from 1 for SFBOOL to 19
// for MFVec3f; mfvec2f, the seventeenth, has type 17.
const wchar_t kWorld[] = LR"(#VRML V2.0 utf8
DEF A Transform { children [ Shape { appearance Appearance { material DEF M Material { diffuseColor 0.9 0.8 0.1 } } } ] }
DEF G Group { }
DEF S Script {
  exposedField SFBool sfbool TRUE
  exposedField SFImage sfimage 3 2 1 1 2 3 4 5 6
  exposedField SFTime sftime 0
  exposedField SFColor sfcolor 0 0 0
  exposedField MFColor mfcolor [ ]
  exposedField SFFloat sffloat 0
  exposedField MFFloat mffloat [ 1 2 3 4 5 ]
  exposedField SFInt32 sfint32 7
  exposedField MFInt32 mfint32 [ 1 2 3 ]
  exposedField SFNode sfnode NULL
  exposedField MFNode mfnode [ ]
  exposedField SFRotation sfrotation 0 0 1 0
  exposedField MFRotation mfrotation [ ]
  exposedField SFString sfstring "Ελλάδα 𝄞"
  exposedField MFString mfstring [ "eins" "zwei" ]
  exposedField SFVec2f sfvec2f 0 0
  exposedField MFVec2f mfvec2f [ ]
  exposedField SFVec3f sfvec3f 0 0 0
  exposedField MFVec3f mfvec3f [ 1 1 1, 2 2 2 ]
}
)";

// Repeats the fields of S in kWorld value for value. A field changed or added in one has to follow
// in the other, or resetScript leaves S different from a newly loaded world.
const std::pair<const wchar_t*, const wchar_t*> kFirstValues[] = {
    {L"sfbool", L"TRUE"}, {L"sfimage", L"3 2 1 1 2 3 4 5 6"}, {L"sftime", L"0"}, {L"sfcolor", L"0 0 0"},
    {L"mfcolor", L"[ ]"}, {L"sffloat", L"0"}, {L"mffloat", L"[ 1 2 3 4 5 ]"}, {L"sfint32", L"7"},
    {L"mfint32", L"[ 1 2 3 ]"}, {L"sfnode", L"NULL"}, {L"mfnode", L"[ ]"}, {L"sfrotation", L"0 0 1 0"},
    {L"mfrotation", L"[ ]"}, {L"sfstring", L"\"Ελλάδα 𝄞\""}, {L"mfstring", L"[ \"eins\" \"zwei\" ]"},
    {L"sfvec2f", L"0 0"}, {L"mfvec2f", L"[ ]"}, {L"sfvec3f", L"0 0 0"}, {L"mfvec3f", L"[ 1 1 1, 2 2 2 ]"},
};

// Guards g_callbacks, which callback threads extend while the test thread copies or clears it.
std::mutex g_callbackMutex;
std::vector<Callback> g_callbacks;

// Both factories end here. Their arguments are type, browser and event: the last two go into the
// new object, while the type is kept only in lastFactoryType, where a test can read it.
jvalue makeEvent(testjvm::Invocation& in, const char* cls) {
    lastFactoryType = in.args.at(0).i;
    jobject e = in.vm.newObject(cls);
    jvalue v;
    v.i = in.args.at(1).i;
    in.vm.setField(e, "cBrowser", "I", v);
    v.i = in.args.at(2).i;
    in.vm.setField(e, "cEvent", "I", v);
    jvalue out;
    out.l = e;
    return out;
}

jvalue nothing(testjvm::Invocation&) { return jvalue{}; }

}  // namespace

std::atomic<int> callbacksStarted{0};
std::atomic<int> callbackDelayMs{0};
std::atomic<bool> callbackThrows{false};
std::atomic<int> lastFactoryType{0};

void defineAuthoringClasses() {
    testjvm::Vm& v = vm();
    // EventOut is defined last, so finding it means an earlier test has been through all of this.
    // Node has a check of its own, as it may exist without the event classes.
    if (v.findClass("vrml/external/field/EventOut")) return;
    if (!v.findClass("vrml/external/Node")) {
        v.defineClass("vrml/external/Node").field("cBrowser", "I").field("cNode", "I").constructor(
            "(II)V", [](testjvm::Invocation& in) {
                in.vm.setField(in.self, "cBrowser", "I", in.args.at(0));
                in.vm.setField(in.self, "cNode", "I", in.args.at(1));
                return jvalue{};
            });
    }
    v.defineClass("vrml/external/field/EventIn")
        .field("cBrowser", "I")
        .field("cEvent", "I")
        .constructor("()V", &nothing)
        .staticMethod("newEventIn", "(III)Lvrml/external/field/EventIn;",
                      [](testjvm::Invocation& in) { return makeEvent(in, "vrml/external/field/EventIn"); });
    v.defineClass("vrml/external/field/EventOut")
        .field("cBrowser", "I")
        .field("cEvent", "I")
        .constructor("()V", &nothing)
        .staticMethod("newEventOut", "(III)Lvrml/external/field/EventOut;",
                      [](testjvm::Invocation& in) { return makeEvent(in, "vrml/external/field/EventOut"); })
        .method("callback", "(D)V", [](testjvm::Invocation& in) {
            // Counted before the delay and the record, so a test can tell that a callback is
            // running before it shows up in callbacks().
            ++callbacksStarted;
            // Sleeps before taking the mutex, so a delayed callback holds up neither the others
            // nor a test that reads the list.
            if (int ms = callbackDelayMs.load()) Sleep(static_cast<DWORD>(ms));
            Callback c{GetCurrentThreadId(), in.args.at(0).d, in.vm.getField(in.self, "cEvent", "I").i};
            {
                std::lock_guard<std::mutex> guard(g_callbackMutex);
                g_callbacks.push_back(c);
            }
            // Thrown after the record is made, so a callback that throws still appears in the
            // list.
            if (callbackThrows) in.vm.throwNew("java/lang/RuntimeException", u"thrown by callback");
            return jvalue{};
        });
}

std::vector<Callback> callbacks() {
    // Returns a copy, which the caller can go through while further callbacks arrive.
    std::lock_guard<std::mutex> guard(g_callbackMutex);
    return g_callbacks;
}

void clearCallbacks() {
    std::lock_guard<std::mutex> guard(g_callbackMutex);
    g_callbacks.clear();
    // A callback that has started but not yet recorded still adds its record after this, so a test
    // should wait for earlier callbacks before it clears.
    callbacksStarted = 0;
}

jobject nodeOf(const Canvas& c, const char* name) {
    jobject browser = browserOf(c);
    jobject node = callNative(vm(), BROWSER(getNode), browser, vm().newString(std::string_view(name)));
    vm().env()->DeleteLocalRef(browser);
    return node;
}

jobject eventInOf(jobject node, const std::wstring& name) {
    // Copies unit by unit. On Windows wchar_t is a UTF-16 unit, so nothing is lost, surrogate
    // pairs included.
    return callNative(vm(), NODE(getEventIn), node, vm().newString(std::u16string(name.begin(), name.end())));
}
jobject eventOutOf(jobject node, const std::wstring& name) {
    return callNative(vm(), NODE(getEventOut), node, vm().newString(std::u16string(name.begin(), name.end())));
}

std::u16string nodeType(jobject node) {
    jstring s = callNative(vm(), NODE(getType), node);
    // A null string becomes a text, so a test can compare either outcome with a plain EXPECT_EQ.
    return s ? vm().stringChars(s) : u"<null>";
}

void finalizeNode(jobject node) { callNative(vm(), NODE(nFinalize), node); }
void finalizeEventIn(jobject e) { callNative(vm(), EIN(nFinalize), e); }
void finalizeEventOut(jobject e) { callNative(vm(), EOUT(nFinalize), e); }

void set1Float(jobject e, int index, const std::vector<float>& value) {
    callNative(vm(), EIN(set1Float), e, jint{index}, vm().newFloatArray(value));
}
void set1Int(jobject e, int index, int value) { callNative(vm(), EIN(set1Int), e, jint{index}, jint{value}); }
void set1Node(jobject e, int index, jobject node) { callNative(vm(), EIN(set1Node), e, jint{index}, node); }
void set1String(jobject e, int index, const std::u16string& value) {
    callNative(vm(), EIN(set1String), e, jint{index}, vm().newString(value));
}
void setBoolean(jobject e, bool value) {
    callNative(vm(), EIN(setBoolean), e, static_cast<jboolean>(value ? JNI_TRUE : JNI_FALSE));
}
void setFloat(jobject e, int count, float value) { callNative(vm(), EIN(setFloat), e, jint{count}, jfloat{value}); }
// The count goes to the native as given and is not compared with the number of values, here and in
// the other setters with a count. Tests rely on this to ask for three vectors out of four floats.
void setFloatArray(jobject e, int count, const std::vector<float>& values) {
    callNative(vm(), EIN(setFloatArray), e, jint{count}, vm().newFloatArray(values));
}
void setImage(jobject e, int width, int height, int components, int count, const std::vector<jbyte>& pixels) {
    callNative(vm(), EIN(setImage), e, jint{width}, jint{height}, jint{components}, jint{count},
               vm().newByteArray(pixels));
}
void setInt(jobject e, int count, const std::vector<int>& values) {
    callNative(vm(), EIN(setInt), e, jint{count}, vm().newIntArray(std::vector<jint>(values.begin(), values.end())));
}
void setNode(jobject e, int count, const std::vector<jobject>& nodes) {
    callNative(vm(), EIN(setNode), e, jint{count}, vm().newObjectArray("vrml/external/Node", nodes));
}
void setString(jobject e, int count, const std::vector<std::u16string>& values) {
    std::vector<jobject> strings;
    for (const auto& s : values) strings.push_back(vm().newString(s));
    callNative(vm(), EIN(setString), e, jint{count}, vm().newObjectArray("java/lang/String", strings));
}
void setTime(jobject e, double value) { callNative(vm(), EIN(setTime), e, jdouble{value}); }

void advise(jobject e) { callNative(vm(), EOUT(advise), e); }
float get1Float(jobject e, int index) { return callNative(vm(), EOUT(get1Float), e, jint{index}); }
int get1Int(jobject e, int index) { return callNative(vm(), EOUT(get1Int), e, jint{index}); }
jstring get1String(jobject e, int index) { return callNative(vm(), EOUT(get1String), e, jint{index}); }
std::u16string get1String16(jobject e, int index) {
    jstring s = get1String(e, index);
    return s ? vm().stringChars(s) : u"<null>";
}
bool getBoolean(jobject e) { return callNative(vm(), EOUT(getBoolean), e) != JNI_FALSE; }
std::vector<float> getFloat(jobject e, int length) {
    // Filled with -1 to show which elements the native wrote: a rotation 0 0 1 0 read with length
    // 6 gives 0 0 1 0 -1 -1.
    jfloatArray out = vm().newFloatArray(std::vector<jfloat>(static_cast<std::size_t>(length), -1.0f));
    callNative(vm(), EOUT(getFloat), e, jint{length}, out);
    return vm().floatArray(out);
}
std::vector<int> getInt(jobject e, int length) {
    jintArray out = vm().newIntArray(std::vector<jint>(static_cast<std::size_t>(length), -1));
    // This native takes no length; only the size of the array tells it how much fits.
    callNative(vm(), EOUT(getInt), e, out);
    auto v = vm().intArray(out);
    return std::vector<int>(v.begin(), v.end());
}
int getSize(jobject e) { return callNative(vm(), EOUT(getSize), e); }

std::string num(double v) {
    char buf[32];
    // %g drops trailing zeros, so 2.50 gives "2.5" and 7.0 gives "7". It keeps six significant
    // digits.
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string utf8(jstring s) { return s ? vm().stringUtf8(s) : "<null>"; }

DWORD hostThreadOf(const Canvas& c) { return GetWindowThreadProcessId(threadWindowOf(c.window()), nullptr); }

void FieldFixture::SetUp() {
    CanvasTest::SetUp();
    defineAuthoringClasses();
    clearCallbacks();
    // Has to come before the canvas is started, for its control to come up with this world.
    control().SetInitialWorld(kWorld);
    canvas = newCanvas();
    ASSERT_TRUE(init(canvas));
    // Read straight after init, while the newest control is this canvas's own.
    control_ = control().ControlCount();
    // The level the count of attached threads has to return to once all callbacks have ended.
    attachedAtStart = vm().attachedThreadCount();
}

void FieldFixture::TearDown() {
    // Freed before the base class's TearDown, so the fixture's own reference is gone when that
    // runs.
    if (script_) vm().env()->DeleteGlobalRef(script_);
    script_ = nullptr;
    if (!canvasFinalized) finalize(canvas);
    // callbacks still on their way end before the checks
    EXPECT_TRUE(eventually([&] { return vm().attachedThreadCount() == attachedAtStart; }));
    CanvasTest::TearDown();
}

// Looks the node up once and keeps a global reference, which outlives the local frame of the first
// caller. If the look-up gives null, nothing is kept and the next call tries again.
jobject FieldFixture::scriptNode() {
    if (!script_) {
        jobject local = node("S");
        if (local) script_ = vm().env()->NewGlobalRef(local);
        vm().env()->DeleteLocalRef(local);
    }
    return script_;
}

// Reads from the control directly, past the natives. After a setter it shows the new value for
// certain only once sync() has returned.
std::wstring FieldFixture::field(const wchar_t* name) { return control().readField(control_, L"S", name); }

void FieldFixture::resetScript() {
    // Written straight to the control, so no setter under test is needed to restore the fields.
    for (const auto& [name, value] : kFirstValues) control().WriteField(control_, L"S", name, value);
}

// getType has a result to deliver, so it cannot return before the setters posted ahead of it have
// run. Once the browser is finalised it returns null at once and waits for nothing.
void FieldFixture::sync() { nodeType(scriptNode()); }

}  // namespace sptest
