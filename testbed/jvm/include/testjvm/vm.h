// A Java VM stand-in for testing JNI libraries in-process.
//
// It implements the JNI function table and the invocation interface (JavaVM) in
// portable C++, with the handful of Java classes that our JNI libraries touch
// (Object, Class, String, the boxed numbers, Vector, Date, Calendar and
// GregorianCalendar in a settable time zone, object and primitive arrays,
// java.awt.Rectangle, the Throwable family) and classes that tests define with
// fields and C++ method bodies.
//
// Unlike a production VM it is strict: every misuse that JNI declares
// undefined (a reference used after it was deleted or after its frame ended, a
// local reference used on another thread, a forbidden call while an exception
// is pending, string characters or array elements not released before the
// native returns, ...) is recorded as a Violation that a test can assert on,
// and optionally aborts the process. Lookups with a wrong name or descriptor
// behave like a real VM: NULL plus a pending NoSuchMethodError /
// NoSuchFieldError / NoClassDefFoundError.
//
// Threads: every thread that uses the VM has its own JNIEnv (attach with
// env(), or through the JavaVM invocation interface as native code does).
// All VM state is guarded by one lock; method bodies that tests define run
// without it, as Java code runs, so a body may call a native that waits for
// another thread that uses the VM.
//
// Objects are never collected while the Vm lives; everything is freed with it.
#pragma once

#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace testjvm {

// ---------------------------------------------------------------------------
// Rule checks

enum class Rule {
    InvalidReference,        // a handle that was never a reference of this VM
    DeletedLocalReference,   // local reference used after DeleteLocalRef
    EndedFrameReference,     // local reference used after its frame ended (native returned, PopLocalFrame)
    ForeignThreadReference,  // local reference of one thread used on another
    DeletedGlobalReference,  // global or weak global reference used after its deletion
    WrongReferenceKind,      // DeleteGlobalRef of a local, DeleteLocalRef of a global, ...
    WrongEnvThread,          // a JNIEnv used on a thread other than its own
    ExceptionPending,        // a JNI function JNI forbids while an exception is pending
    UnreleasedString,        // string characters still held when the native returned
    UnreleasedArray,         // array elements (or a critical region) still held when the native returned
    BadRelease,              // release of a pointer not obtained from that object, or released twice
    BufferOverrun,           // a write outside the elements or characters handed out, found at their release
    LocalFrameMismatch,      // PushLocalFrame left unpopped at the native's return, PopLocalFrame without a frame
    WrongType,               // object of the wrong class (string function on a non-String, ...)
    WrongMethod,             // method ID of another class, static/instance mismatch, Call<Type> of another return type
    WrongField,              // field ID of another class, static/instance mismatch, Get<Type>Field of another type
    NullArgument,            // NULL where JNI requires an object
    InvalidArgument,         // an argument the function never takes (a negative capacity)
    MalformedUtf8,           // text given to the VM is not modified UTF-8
    ThreadState,             // detaching with native frames on the stack, using a detached thread's env, ...
};

std::string_view ruleName(Rule rule);

struct Violation {
    Rule rule;
    std::string function;  // JNI function (or "native return") that detected it
    std::string detail;    // human-readable explanation
};

// ---------------------------------------------------------------------------
// Time zones and calendar fields

// A settable default time zone: a fixed standard offset with an optional
// daylight-saving rule. The EU rule switches at 01:00 UTC on the last Sunday of
// March and of October, for every year.
struct TimeZone {
    enum class DstRule { None, EuropeanUnion };
    std::string id = "UTC";          // what TimeZone.getID() would give
    int32_t rawOffsetMillis = 0;     // standard offset east of UTC
    DstRule dst = DstRule::None;
    int32_t dstSavingsMillis = 3600000;
    std::string standardName = "UTC";  // short names used by Date.toString
    std::string daylightName = "UTC";

    static TimeZone utc();
    static TimeZone fixed(std::string id, int32_t offsetMillis);
    static TimeZone athens();  // "Europe/Athens": UTC+2, EU daylight saving (EET/EEST)
    static TimeZone berlin();  // "Europe/Berlin": UTC+1, EU daylight saving (CET/CEST)

    bool inDaylightTime(int64_t utcMillis) const;
    int32_t offsetAt(int64_t utcMillis) const;  // raw + savings when in daylight time
};

// Calendar fields as java.util.GregorianCalendar gives them (Julian calendar
// before 15 October 1582, Gregorian from then on), but with month 1..12.
struct CalendarFields {
    int32_t year = 1970;  // proleptic: 0 is 1 BC, -1 is 2 BC
    int32_t month = 1;    // 1..12
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
    bool operator==(const CalendarFields&) const = default;
};

// ---------------------------------------------------------------------------
// Exceptions

struct ExceptionInfo {
    std::string className;                  // binary name with dots, "java.lang.NoSuchMethodError"
    std::optional<std::u16string> message;  // getMessage(); nullopt when null
    std::string messageUtf8() const;        // "" when null
};

// ---------------------------------------------------------------------------
// Classes defined by tests

class Vm;
struct Impl;  // the implementation, private to the stand-in

// What a method body receives. Object arguments and `self` are local
// references in the body's own frame; the body may use `env` like any native
// code (the frame ends when the body returns).
struct Invocation {
    Vm& vm;
    JNIEnv* env;
    jobject self;             // null for static methods
    std::vector<jvalue> args; // in descriptor order
    jobject objectArg(std::size_t i) const { return args.at(i).l; }
};

// A body returns its result as a jvalue (objects as a local reference, which
// the VM hands to the caller). To throw, leave an exception pending
// (vm.throwNew or env->ThrowNew) and return anything; a body must not let a
// C++ exception escape (it would cross the native code that called it).
using MethodBody = std::function<jvalue(Invocation&)>;

// Adds members to a class. The class exists as soon as defineClass returns;
// members become visible as they are added.
class ClassBuilder {
public:
    ClassBuilder& field(std::string_view name, std::string_view descriptor);
    ClassBuilder& staticField(std::string_view name, std::string_view descriptor, jvalue initial = {});
    // Constructors are methods named "<init>" with a "(...)V" descriptor.
    ClassBuilder& constructor(std::string_view descriptor, MethodBody body);
    // A constructor that runs the superclass constructor of the same descriptor
    // (e.g. "(Ljava/lang/String;)V" of an exception class).
    ClassBuilder& superConstructor(std::string_view descriptor);
    ClassBuilder& method(std::string_view name, std::string_view descriptor, MethodBody body);
    ClassBuilder& staticMethod(std::string_view name, std::string_view descriptor, MethodBody body);
    // A method declared native: calling it runs the function bound with RegisterNatives.
    ClassBuilder& nativeMethod(std::string_view name, std::string_view descriptor, bool isStatic = false);
    jclass ref() const;  // a local reference to the class object

private:
    friend class Vm;
    ClassBuilder(Vm& vm, void* cls) : vm_(vm), cls_(cls) {}
    Vm& vm_;
    void* cls_;
};

// ---------------------------------------------------------------------------
// The VM

struct VmOptions {
    bool abortOnViolation = false;  // print and abort at the first violation
    bool printViolations = true;    // print each violation to stderr as it happens
    TimeZone timeZone = TimeZone::utc();
    // Local references a frame may hold without EnsureLocalCapacity /
    // PushLocalFrame (JNI guarantees 16). Exceeding it is a warning, not a violation.
    std::size_t localCapacity = 16;
};

struct Rectangle {
    jint x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rectangle&) const = default;
};

class Vm {
public:
    explicit Vm(VmOptions options = {});  // the creating thread is attached
    ~Vm();
    Vm(const Vm&) = delete;
    Vm& operator=(const Vm&) = delete;

    // --- invocation interface -------------------------------------------
    JavaVM* javaVM();
    JNIEnv* env();  // of the current thread; attaches it if needed
    bool isCurrentThreadAttached() const;
    std::size_t attachedThreadCount() const;
    std::size_t attachCount() const;  // AttachCurrentThread calls that attached a thread
    std::size_t detachCount() const;  // DetachCurrentThread calls that detached one

    // --- classes ----------------------------------------------------------
    // Defines (or, when it exists already, extends) a class. The name uses
    // slashes: "com/kelvo/gridwell/GridwellException".
    ClassBuilder defineClass(std::string_view name, std::string_view superName = "java/lang/Object");
    jclass findClass(std::string_view name);  // null when unknown; never throws
    // The function that RegisterNatives bound to a native method, or null.
    void* registeredNative(std::string_view className, std::string_view name, std::string_view descriptor);

    // --- creating objects (local references of the current frame) ---------
    jstring newString(std::u16string_view text);
    jstring newString(std::string_view utf8);  // standard UTF-8
    jobject newDouble(double v);
    jobject newFloat(float v);
    jobject newBoolean(bool v);
    jobject newInteger(int32_t v);
    jobject newLong(int64_t v);
    jobject newShort(int16_t v);
    jobject newByte(int8_t v);
    jobject newCharacter(char16_t v);
    jobject newDate(int64_t utcMillis);
    jobject newDate(const CalendarFields& local);  // local time in the VM's time zone
    jobject newCalendar(int64_t utcMillis);         // a GregorianCalendar
    jobject newVector(const std::vector<jobject>& elements);
    jobject newTable(const std::vector<std::vector<jobject>>& rows);  // Vector of row Vectors
    jobjectArray newObjectArray(std::string_view elementClass, const std::vector<jobject>& elements);
    jintArray newIntArray(const std::vector<jint>& values);
    jfloatArray newFloatArray(const std::vector<jfloat>& values);
    jdoubleArray newDoubleArray(const std::vector<jdouble>& values);
    jbyteArray newByteArray(const std::vector<jbyte>& values);
    jobject newRectangle(const Rectangle& r);
    // Runs the class's constructor; null (with the exception pending) on failure.
    jobject newObject(std::string_view className, std::string_view ctorDescriptor = "()V",
                      const std::vector<jvalue>& args = {});

    // --- reading objects back ----------------------------------------------
    std::u16string stringChars(jobject str);
    std::string stringUtf8(jobject str);  // standard UTF-8
    std::string className(jobject obj);   // "java.util.Vector", "[Ljava.lang.String;"
    bool isInstanceOf(jobject obj, std::string_view className);
    std::u16string toString(jobject obj);  // Java toString(); "null" for null
    std::string toUtf8String(jobject obj);
    std::vector<jobject> vectorElements(jobject vector);
    std::size_t vectorCapacity(jobject vector);
    std::vector<jobject> arrayElements(jobject array);
    std::size_t arrayLength(jobject array);
    std::vector<jint> intArray(jobject array);
    std::vector<jfloat> floatArray(jobject array);
    std::vector<jdouble> doubleArray(jobject array);
    std::vector<jbyte> byteArray(jobject array);
    double doubleValue(jobject number);  // any java.lang.Number
    bool booleanValue(jobject boolean);
    int64_t dateMillis(jobject date);
    int64_t calendarMillis(jobject calendar);
    Rectangle rectangle(jobject rect);
    bool isSameObject(jobject a, jobject b);

    // Fields and methods by name (the class hierarchy of the object is searched).
    jvalue getField(jobject obj, std::string_view name, std::string_view descriptor);
    void setField(jobject obj, std::string_view name, std::string_view descriptor, jvalue value);
    jvalue getStaticField(std::string_view className, std::string_view name, std::string_view descriptor);
    void setStaticField(std::string_view className, std::string_view name, std::string_view descriptor,
                        jvalue value);
    // Virtual call; an exception it throws stays pending.
    jvalue callMethod(jobject obj, std::string_view name, std::string_view descriptor,
                      const std::vector<jvalue>& args = {});
    jvalue callStaticMethod(std::string_view className, std::string_view name, std::string_view descriptor,
                            const std::vector<jvalue>& args = {});

    // --- time -----------------------------------------------------------------
    // Calendars and dates use the VM's one default zone; changing it affects
    // every field computation that follows (also of calendars made before).
    void setTimeZone(const TimeZone& zone);
    const TimeZone& timeZone() const;
    int64_t localToMillis(const CalendarFields& local) const;  // as GregorianCalendar resolves it
    CalendarFields millisToLocal(int64_t utcMillis) const;
    // What new Date() and new GregorianCalendar() take as "now"; the system
    // clock when unset.
    void setNow(std::optional<int64_t> utcMillis);

    // --- exceptions (current thread) ---------------------------------------
    std::optional<ExceptionInfo> pendingException();
    void clearPendingException();
    void throwNew(std::string_view className, std::u16string_view message);

    // --- fault injection --------------------------------------------------------
    // Makes the VM refuse creations as it does when the heap is exhausted:
    // after `skip` successful ones, the next `count` creations of `className`
    // return NULL with a pending java.lang.OutOfMemoryError. What counts as a
    // creation of a class: NewObject/AllocObject of it; NewString/NewStringUTF
    // for "java/lang/String"; NewObjectArray/New<Type>Array for the array
    // class ("[Ljava/lang/String;", "[I").
    void failAllocations(std::string_view className, std::size_t skip = 0, std::size_t count = 1);
    // Makes lookups by native code fail as if the class or member were absent:
    // FindClass gives NoClassDefFoundError; GetMethodID/GetStaticMethodID and
    // GetFieldID/GetStaticFieldID give NoSuchMethodError/NoSuchFieldError.
    void hideClass(std::string_view className);
    void hideMember(std::string_view className, std::string_view name, std::string_view descriptor);
    void clearFaults();  // all of the above

    // --- rule checks and counts ----------------------------------------------
    std::vector<Violation> violations() const;
    std::vector<Violation> takeViolations();  // returns and clears
    void clearViolations();
    bool hasViolation(Rule rule) const;
    // The violations as readable lines ("" when none), for assertion messages:
    // EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    std::string violationReport() const;
    std::vector<std::string> warnings() const;  // local capacity exceeded, ...
    std::size_t liveLocalRefs() const;        // of the current thread, all frames
    std::size_t liveGlobalRefs() const;
    std::size_t liveWeakGlobalRefs() const;
    std::size_t heldStringChars() const;      // obtained and not yet released, all threads
    std::size_t heldArrayElements() const;
    std::size_t objectCount() const;          // objects created so far

    // Implementation access for the other units of the stand-in.
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// `JNI_GetCreatedJavaVMs` semantics: fills `buffer` with the VMs alive in this
// process (oldest first, at most `bufferLength`) and sets *count to their number.
// A library that imports JNI_GetCreatedJavaVMs from "jvm.dll" gets it through
// a small wrapper DLL that forwards to this function.
jint JNICALL getCreatedJavaVMs(JavaVM** buffer, jsize bufferLength, jsize* count);

// ---------------------------------------------------------------------------
// Calling natives

// One call from Java into a native method on the current thread: opens the
// native's local frame; end() (or the destructor) checks what must hold when
// a native returns (strings and arrays released, local frames popped), ends
// the frame, and hands the native's object result to the caller's frame.
// A pending exception stays pending for the test to inspect.
class NativeCall {
public:
    explicit NativeCall(Vm& vm);
    ~NativeCall();
    NativeCall(const NativeCall&) = delete;
    NativeCall& operator=(const NativeCall&) = delete;

    JNIEnv* env() const { return env_; }
    // A new local reference of this call's frame for `obj`, as the VM creates
    // for the receiver and the object arguments of a native (null stays null).
    jobject arg(jobject obj);
    // Ends the call; `result` (a reference the native returned, may be null)
    // comes back as a local reference of the caller's frame.
    jobject end(jobject result = nullptr);
    bool ended() const { return ended_; }

private:
    Vm& vm_;
    JNIEnv* env_;
    bool ended_ = false;
};

namespace detail {
template <typename T>
T passArg(NativeCall& call, T value) {
    if constexpr (std::is_pointer_v<T> && std::is_convertible_v<T, jobject>) {
        return static_cast<T>(call.arg(value));
    } else {
        return value;
    }
}
}  // namespace detail

// Calls a native function `fn(JNIEnv*, receiver, args...)` the way the VM
// would: receiver and object arguments become locals of the native's frame,
// the rules are checked when it returns, an object result is returned as a
// local reference of the caller's frame.
template <typename F, typename... A>
auto callNative(Vm& vm, F fn, jobject receiver, A... args) {
    NativeCall call(vm);
    jobject self = call.arg(receiver);
    using R = decltype(fn(call.env(), self, detail::passArg(call, args)...));
    if constexpr (std::is_void_v<R>) {
        fn(call.env(), self, detail::passArg(call, args)...);
        call.end();
    } else if constexpr (std::is_pointer_v<R>) {
        R result = fn(call.env(), self, detail::passArg(call, args)...);
        return static_cast<R>(call.end(result));
    } else {
        R result = fn(call.env(), self, detail::passArg(call, args)...);
        call.end();
        return result;
    }
}

// Text helpers shared with tests: modified UTF-8 (what GetStringUTFChars
// gives) from and to UTF-16.
std::string toModifiedUtf8(std::u16string_view text);
// Decodes modified UTF-8; returns nullopt when the bytes are not valid modified UTF-8.
std::optional<std::u16string> fromModifiedUtf8(std::string_view bytes);
std::u16string utf8ToUtf16(std::string_view utf8);  // standard UTF-8
std::string utf16ToUtf8(std::u16string_view text);

}  // namespace testjvm
