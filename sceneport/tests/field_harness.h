// Tests of the node and field natives: a canvas whose world has a script with a field of
// every VRML97 type, the Java classes Node, EventIn and EventOut (the callback records
// where and how it was called), and one call per native.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "harness.h"

#define SP_FN(prefix, name) ::sptest::nativeFn<decltype(&prefix##name)>(SP_STR(prefix##name))
#define EIN(name) SP_FN(Java_vrml_external_field_EventIn_, name)
#define EOUT(name) SP_FN(Java_vrml_external_field_EventOut_, name)
#define NODE(name) SP_FN(Java_vrml_external_Node_, name)
#define BROWSER(name) SP_FN(Java_vrml_external_Browser_, name)

namespace sptest {

using testjvm::callNative;

// The Java classes of the authoring interface (defined in the VM once).
void defineAuthoringClasses();

struct Callback {
    DWORD thread;
    double millisecondsOfDay;
    int cEvent;  // of the object called
};
std::vector<Callback> callbacks();
void clearCallbacks();
extern std::atomic<int> callbacksStarted;
extern std::atomic<int> callbackDelayMs;  // each callback sleeps this long first
extern std::atomic<bool> callbackThrows;  // each callback leaves a RuntimeException
extern std::atomic<int> lastFactoryType;  // the type newEventIn / newEventOut last received

// Java calls, as the VM makes them (object results as locals of the test's frame).
jobject nodeOf(const Canvas& c, const char* name);  // Browser.getNode
jobject eventInOf(jobject node, const std::wstring& name);
jobject eventOutOf(jobject node, const std::wstring& name);
std::u16string nodeType(jobject node);  // u"<null>" for null
void finalizeNode(jobject node);
void finalizeEventIn(jobject e);
void finalizeEventOut(jobject e);

void set1Float(jobject e, int index, const std::vector<float>& value);
void set1Int(jobject e, int index, int value);
void set1Node(jobject e, int index, jobject node);
void set1String(jobject e, int index, const std::u16string& value);
void setBoolean(jobject e, bool value);
void setFloat(jobject e, int count, float value);
void setFloatArray(jobject e, int count, const std::vector<float>& values);
void setImage(jobject e, int width, int height, int components, int count, const std::vector<jbyte>& pixels);
void setInt(jobject e, int count, const std::vector<int>& values);
void setNode(jobject e, int count, const std::vector<jobject>& nodes);
void setString(jobject e, int count, const std::vector<std::u16string>& values);
void setTime(jobject e, double value);

void advise(jobject e);
float get1Float(jobject e, int index);
int get1Int(jobject e, int index);
jstring get1String(jobject e, int index);
std::u16string get1String16(jobject e, int index);
bool getBoolean(jobject e);
std::vector<float> getFloat(jobject e, int length);  // into an array of `length` -1s
std::vector<int> getInt(jobject e, int length);
int getSize(jobject e);

std::string num(double v);  // "2.5", "7"
template <typename T>
std::string nums(const std::vector<T>& values) {
    std::string out;
    for (const T& v : values) out += (out.empty() ? "" : " ") + num(static_cast<double>(v));
    return out;
}
std::string utf8(jstring s);  // "<null>" for null

DWORD hostThreadOf(const Canvas& c);

// A canvas showing the test world; the script S has the field <type in lower case> of
// every VRML97 type (sffloat, mfvec3f, ...), and there are nodes A (Transform), G (Group)
// and M (Material, its colour shows in the picture).
class FieldFixture : public CanvasTest {
protected:
    void SetUp() override;
    void TearDown() override;

    int controlNumber() const { return control_; }
    jobject scriptNode();
    jobject node(const char* name) { return nodeOf(canvas, name); }
    jobject eventIn(const std::wstring& name) { return eventInOf(scriptNode(), name); }
    jobject eventOut(const std::wstring& name) { return eventOutOf(scriptNode(), name); }
    std::wstring field(const wchar_t* name);  // the script's field as VRML text
    void resetScript();                       // every field back to its first value
    void sync();                              // a waited native: every earlier post is served

    Canvas canvas;
    bool canvasFinalized = false;
    std::size_t attachedAtStart = 0;

private:
    int control_ = 0;
    jobject script_ = nullptr;  // global
};

}  // namespace sptest
