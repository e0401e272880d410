// Internal model of the stand-in VM: classes, objects, references, threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include <testjvm/vm.h>

namespace testjvm {

// Identifies the calling thread among the threads alive: the system's thread id. (Under
// mingw's threads library std::this_thread::get_id() gives threads made by CreateThread that
// start at once one and the same id.)
using ThreadKey = uint64_t;
ThreadKey currentThreadKey();

struct Object;
struct Class;
struct ThreadState;
struct Impl;

// Value kinds by descriptor letter; arrays and classes are both 'L' here.
enum class Kind : char {
    Boolean = 'Z', Byte = 'B', Char = 'C', Short = 'S', Int = 'I', Long = 'J', Float = 'F', Double = 'D',
    Object = 'L', Void = 'V'
};
const char* kindName(Kind k);  // "Object", "Int", ... as in Call<Type>Method
std::size_t kindSize(Kind k);

struct Signature {
    std::vector<Kind> params;
    std::vector<std::string> paramTypes;  // descriptor of each parameter
    Kind ret = Kind::Void;
    std::string retType;
};
std::optional<Signature> parseSignature(std::string_view desc);
std::optional<Kind> kindOfFieldDescriptor(std::string_view desc);

// Internal method body: object arguments, self and result are Object* in jvalue.l.
using NativeBody = std::function<jvalue(Impl& vm, ThreadState& ts, Object* self, const jvalue* args)>;

struct Field {
    Class* owner;
    std::string name, desc;
    Kind kind;
    bool isStatic;
    jvalue staticValue{};
};

struct Method {
    Class* owner;
    std::string name, desc;
    Signature sig;
    bool isStatic = false;
    bool isNative = false;
    NativeBody internal;  // built-in classes
    MethodBody body;      // classes defined by tests
    void* registered = nullptr;  // RegisterNatives
    std::vector<Class*> paramClasses;  // classes of object parameters, found on first call
};

struct Class {
    std::string name;  // "java/lang/String", "[I", "[Ljava/lang/Object;"
    Class* super = nullptr;
    bool isAbstract = false;
    bool isArray = false;
    Class* component = nullptr;  // arrays of objects
    Kind elementKind = Kind::Object;
    std::vector<std::unique_ptr<Field>> fields;
    std::vector<std::unique_ptr<Method>> methods;
    Object* mirror = nullptr;  // the java.lang.Class object
    bool declaredConstructor = false;

    std::string javaName() const;  // dots for classes, "[Ljava.lang.String;" for arrays
};

struct CalendarState {
    int64_t time = 0;
    bool timeValid = true;
    int32_t fields[17] = {};
    int32_t stamp[17] = {};  // 0 = unset; larger = set later
    int32_t nextStamp = 1;
};

struct Object {
    Class* cls = nullptr;
    int32_t hash = 0;
    std::vector<std::pair<const Field*, jvalue>> fields;  // set fields only; object values as Object*
    std::u16string str;                     // java.lang.String
    std::vector<Object*> elements;          // object arrays
    std::vector<unsigned char> data;        // primitive arrays
    std::size_t length = 0;                 // arrays
    Class* classOf = nullptr;               // java.lang.Class mirrors
    std::unique_ptr<CalendarState> calendar;
    ThreadState* monitorOwner = nullptr;  // the thread that entered the object's monitor
    int monitorCount = 0;                 // its entries not yet exited
};

enum class RefKind : uintptr_t { Local = 1, Global = 2, Weak = 3 };
enum class DeathReason : uint8_t { Alive, Deleted, FrameEnded, ThreadDetached };

struct RefRecord {
    Object* obj;
    RefKind kind;
    DeathReason death = DeathReason::Alive;
    ThreadState* thread = nullptr;  // locals
    uint64_t frame = 0;             // locals
};

struct Frame {
    uint64_t id;
    bool native;  // a native method's frame (NativeCall)
    bool pushed;  // PushLocalFrame
    std::size_t capacity;
    std::vector<uintptr_t> locals;
    std::size_t live = 0;
    bool warned = false;
};

enum class PinKind { StringChars, StringUtf, StringCritical, ArrayElements, ArrayCritical };

// A copy handed to native code, between guard bytes that a write outside it damages (as a
// checking VM guards its copies); checked when it is released.
struct Pin {
    static constexpr std::size_t kGuard = 16;
    static constexpr unsigned char kGuardByte = 0xA5;
    PinKind kind;
    Object* obj;
    ThreadState* thread;
    std::size_t frameDepth;  // index of the frame that was on top when obtained
    std::size_t size;        // bytes handed out
    std::unique_ptr<unsigned char[]> storage;  // guard, the bytes, guard
    bool reported = false;
    unsigned char* data() const { return storage.get() + kGuard; }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (storage[i] != kGuardByte || storage[kGuard + size + i] != kGuardByte) return false;
        }
        return true;
    }
};

struct EnvBox {
    JNIEnv_ env;  // first member: a JNIEnv* converts to EnvBox*
    ThreadState* ts;
    Impl* vm;
};

struct VmBox {
    JavaVM_ vm;  // first member: a JavaVM* converts to VmBox*
    Impl* impl;
};

struct ThreadState {
    std::unique_ptr<EnvBox> box;
    ThreadKey tid = 0;
    std::vector<Frame> frames;  // frames[0] is the thread's base frame
    Object* pending = nullptr;
    bool detached = false;
    bool attachedByNative = false;
    bool daemon = false;  // AttachCurrentThreadAsDaemon: the VM does not wait for it at exit
    int nativeDepth = 0;
    int criticalDepth = 0;
    std::vector<Object*> monitors;  // monitors it owns (entered, not yet exited)
    // A Call<Type>Method that returned with no ExceptionCheck, ExceptionOccurred or
    // ExceptionClear since (a checking VM warns at the next other JNI call).
    const char* uncheckedCall = nullptr;
};

// The VM's one lock: recursive, and a thread can let go of all its levels at once while
// it runs code outside the VM (a test-defined method body) and take them back afterwards.
class VmLock {
public:
    void lock() {
        std::unique_lock g(m_);
        ThreadKey me = currentThreadKey();
        if (owner_ != me) {
            free_.wait(g, [&] { return depth_ == 0; });
            owner_ = me;
        }
        ++depth_;
    }
    void unlock() {
        std::unique_lock g(m_);
        if (--depth_ == 0) {
            owner_ = 0;
            g.unlock();
            free_.notify_one();
        }
    }
    // Lets go of every level the calling thread holds; returns how many.
    int releaseAll() {
        std::unique_lock g(m_);
        int held = depth_;
        depth_ = 0;
        owner_ = 0;
        g.unlock();
        free_.notify_one();
        return held;
    }
    void reacquire(int levels) {
        std::unique_lock g(m_);
        free_.wait(g, [&] { return depth_ == 0; });
        owner_ = currentThreadKey();
        depth_ = levels;
    }

private:
    std::mutex m_;
    std::condition_variable free_;
    ThreadKey owner_ = 0;
    int depth_ = 0;
};

// Runs f under the registry's lock when `impl` is a VM that still lives; false otherwise.
bool whileAlive(Impl* impl, const std::function<void(Impl&)>& f);

const JNINativeInterface_* envTable();
const JNIInvokeInterface_* invokeTable();

// One JNI function's context: holds the lock, resolves the calling thread and
// its references, and records violations under the function's name.
struct Impl {
    Vm* owner = nullptr;
    VmOptions options;
    mutable VmLock mu;
    VmBox vmBox{};

    std::map<std::string, std::unique_ptr<Class>, std::less<>> classes;
    std::deque<std::unique_ptr<Object>> objects;
    std::unordered_map<uintptr_t, RefRecord> refs;
    std::deque<uintptr_t> deadRefs;  // oldest first, bounded
    uintptr_t nextRef = 1;
    std::size_t liveGlobals = 0, liveWeaks = 0;
    uint64_t nextFrame = 1;
    uint32_t nextHash = 0x1b6d3586;
    std::vector<std::unique_ptr<ThreadState>> threads;  // all ever attached (detached ones kept)
    std::unordered_map<ThreadKey, ThreadState*> attached;
    std::unordered_map<const void*, Pin> pins;
    std::set<const Method*> methodIds;
    std::set<const Field*> fieldIds;
    std::vector<Violation> violationList;
    std::vector<std::string> warningList;
    std::size_t attachCalls = 0, detachCalls = 0;
    // Threads that ended while attached by AttachCurrentThread. Their end is noted without the
    // VM lock (on Windows a thread's end runs under the loader lock, which a thread holding the
    // VM lock may be waiting for) and settled under it, before any lookup by thread.
    std::mutex endedMu;
    std::vector<ThreadKey> endedThreads;
    std::atomic<bool> threadsEnded{false};
    // A thread waiting to enter a monitor lets go of the VM lock and waits here for the
    // generation to change (each exit that frees a monitor counts one up under the VM lock).
    std::mutex monitorMu;
    std::condition_variable monitorFreed;
    uint64_t monitorGeneration = 0;
    std::optional<int64_t> fixedNow;
    struct AllocationFault {
        std::string className;
        std::size_t skip, count;
    };
    std::vector<AllocationFault> allocationFaults;
    std::set<std::string, std::less<>> hiddenClasses, hiddenMembers;  // members as "class.name desc"
    // True when a creation of `className` is to fail (and counts it).
    bool allocationFails(std::string_view className);
    // A member hidden under the class it was looked up in or the class that declares it.
    bool isHidden(const Class* lookedUp, const Class* owner, std::string_view name, std::string_view desc) const {
        if (hiddenMembers.empty()) return false;
        for (const Class* c : {lookedUp, owner}) {
            std::string key = c->name;
            key.append(1, '.').append(name).append(1, ' ').append(desc);
            if (hiddenMembers.count(key)) return true;
        }
        return false;
    }
    bool destroyed = false;

    // Frequently used classes.
    Class *cObject{}, *cClass{}, *cString{}, *cThrowable{}, *cVector{}, *cDate{}, *cCalendar{}, *cGregorian{};
    Class *cDouble{}, *cFloat{}, *cInteger{}, *cLong{}, *cShort{}, *cByte{}, *cBoolean{}, *cCharacter{};
    Class *cNumber{}, *cRectangle{};
    Field *fVectorData{}, *fVectorCount{}, *fVectorIncrement{}, *fDateTime{};

    explicit Impl(Vm* vm, VmOptions opts);
    ~Impl();

    // violations
    void violate(Rule rule, std::string_view function, std::string detail);
    void warn(std::string text);

    // threads
    void noteEndedThread(ThreadKey id);  // any lock but the VM's may be held
    void settleEndedThreads();                 // reports and detaches them
    ThreadState* currentThread();               // null when the calling thread is not attached
    ThreadState& attachCurrent(bool byNative);  // attaches when needed
    void detach(ThreadState& ts);

    // classes and objects
    Class* findClass(std::string_view name);  // also creates array classes; null when unknown
    Class* arrayClassOf(Class* component);
    Class* primitiveArrayClass(Kind k);
    Class& defineClass(std::string_view name, Class* super);
    Field& addField(Class& c, std::string_view name, std::string_view desc, bool isStatic, jvalue initial = {});
    Method& addMethod(Class& c, std::string_view name, std::string_view desc, bool isStatic, NativeBody body);
    Object* allocate(Class* c);
    Object* newString(std::u16string s);
    Object* newObjectArray(Class* component, std::size_t n);
    Object* newPrimitiveArray(Kind k, std::size_t n);
    bool isAssignable(const Class* from, const Class* to) const;
    bool isInstance(const Object* o, const Class* c) const { return o && isAssignable(o->cls, c); }
    Field* findField(Class* c, std::string_view name, std::string_view desc, bool isStatic);
    Method* findMethod(Class* c, std::string_view name, std::string_view desc, bool isStatic);
    Method* findVirtual(Class* c, const Method* m);
    jvalue fieldValue(Object* o, const Field* f);
    void setFieldValue(Object* o, const Field* f, jvalue v);
    int64_t now() const;

    // references
    jobject newRef(ThreadState& ts, Object* o, RefKind kind);
    jobject newLocal(ThreadState& ts, Object* o) { return newRef(ts, o, RefKind::Local); }
    // Resolves a handle; records a violation when it is not a live reference usable on ts.
    Object* resolve(ThreadState& ts, jobject h, std::string_view function);
    RefRecord* record(jobject h);
    void killRef(uintptr_t handle, RefRecord& r, DeathReason why);
    void pushFrame(ThreadState& ts, bool native, bool pushed, std::size_t capacity);
    void popFrame(ThreadState& ts, DeathReason why = DeathReason::FrameEnded);

    // exceptions and invocation
    Object* makeThrowable(Class* c, std::u16string_view message, bool hasMessage = true);
    void throwNew(ThreadState& ts, std::string_view className, std::u16string_view message);
    void throwNew(ThreadState& ts, std::string_view className, std::string_view asciiMessage);
    jvalue invoke(ThreadState& ts, Method* m, Object* self, const jvalue* args);
    jvalue invokeVirtual(ThreadState& ts, Object* self, std::string_view name, std::string_view desc,
                         const jvalue* args = nullptr);
    std::u16string toString(ThreadState& ts, Object* o);  // "null" for null

    // monitors: enter waits (without the VM lock) while another thread owns the monitor
    void enterMonitor(ThreadState& ts, Object* o);
    bool exitMonitor(ThreadState& ts, Object* o);  // false when ts does not own it
    void releaseMonitors(ThreadState& ts);

    // pins
    void* pin(ThreadState& ts, PinKind kind, Object* obj, std::size_t bytes);
};

// Conversions between Object* and jvalue.l inside the implementation.
inline Object* O(jvalue v) { return reinterpret_cast<Object*>(v.l); }
inline jvalue J(Object* o) {
    jvalue v{};
    v.l = reinterpret_cast<jobject>(o);
    return v;
}
inline jvalue JI(jint i) {
    jvalue v{};
    v.i = i;
    return v;
}
inline jvalue JJ(jlong j) {
    jvalue v{};
    v.j = j;
    return v;
}
inline jvalue JD(jdouble d) {
    jvalue v{};
    v.d = d;
    return v;
}
inline jvalue JF(jfloat f) {
    jvalue v{};
    v.f = f;
    return v;
}
inline jvalue JZ(bool b) {
    jvalue v{};
    v.z = b ? JNI_TRUE : JNI_FALSE;
    return v;
}

inline EnvBox* boxOf(JNIEnv* env) { return reinterpret_cast<EnvBox*>(env); }

// Built-in classes.
void defineLangClasses(Impl& vm);
void defineUtilClasses(Impl& vm);

// Helpers of the built-in classes used by the API units.
Object* makeVector(Impl& vm, const std::vector<Object*>& elements, std::size_t capacity);
std::vector<Object*> vectorContents(Impl& vm, Object* vector);
std::size_t vectorCapacityOf(Impl& vm, Object* vector);
int64_t dateMillisOf(Impl& vm, Object* date);
Object* newDateObject(Impl& vm, int64_t millis);
Object* newCalendarObject(Impl& vm, int64_t millis);
int64_t calendarTime(Impl& vm, Object* cal);
std::u16string javaDoubleToString(double d);
std::u16string javaFloatToString(float f);
std::u16string ascii16(std::string_view s);

}  // namespace testjvm
