// The JNI function table (JNIEnv) of the stand-in VM.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "vm_impl.h"

namespace testjvm {

namespace {

// Bit flags a function passes to Ctx to say in which thread states it may be called. With None, a
// pending exception and an open critical region are both reported; the release functions for
// critical regions combine the two flags.
enum Allow : unsigned { None = 0, WhilePending = 1, InCritical = 2 };

// The context of one JNI function call.
struct Ctx {
    // References taken from the box around the JNIEnv. They come first because members are
    // initialised in declaration order and the lock below needs vm.mu.
    Impl& vm;
    ThreadState& ts;
    // Taken in the constructor and released when the Ctx is destroyed, so a function must have
    // finished with VM state before its Ctx goes out of scope.
    std::unique_lock<VmLock> lock;
    // The JNI function's name for reports. finish() stores this pointer in the thread's state,
    // where it outlives the Ctx, so it must point to static storage: a literal or one of the
    // cached names built below.
    const char* fn;

    // Takes the lock, then checks the thread's state in the order wrong thread, detached thread,
    // pending exception, unchecked call, critical region. A report does not stop the JNI function:
    // its body still runs afterwards, so one call can produce several reports.
    Ctx(JNIEnv* env, const char* name, unsigned allow = None)
        : vm(*boxOf(env)->vm), ts(*boxOf(env)->ts), lock(vm.mu), fn(name) {
        if (ts.tid != currentThreadKey()) {
            vm.violate(Rule::WrongEnvThread, fn, "the JNIEnv belongs to another thread");
        }
        if (ts.detached) {
            vm.violate(Rule::ThreadState, fn, "the JNIEnv of a thread that has detached from the VM");
            // Later code takes the thread's innermost frame for granted, for instance
            // EnsureLocalCapacity with frames.back(), so a thread left without frames gets one
            // whose capacity is unlimited.
            if (ts.frames.empty()) vm.pushFrame(ts, false, false, SIZE_MAX);
        }
        if (!(allow & WhilePending) && ts.pending) {
            vm.violate(Rule::ExceptionPending, fn,
                       "called while a " + ts.pending->cls->javaName() + " is pending (only exception handling "
                       "and release functions are allowed)");
        }
        // finish() sets uncheckedCall after each Call*Method function. Functions that allow
        // WhilePending skip this test and leave the mark in place, so a DeleteLocalRef between the
        // call and its ExceptionCheck neither warns nor hides the omission.
        if (!(allow & WhilePending) && ts.uncheckedCall) {
            vm.warn(std::string(fn) + " called without checking for an exception after " + ts.uncheckedCall +
                    " (ExceptionCheck, ExceptionOccurred or ExceptionClear)");
            // Cleared after the warning, so one unchecked call is reported once and not again by
            // each later function.
            ts.uncheckedCall = nullptr;
        }
        if (!(allow & InCritical) && ts.criticalDepth > 0) {
            vm.violate(Rule::ThreadState, fn, "called inside a Get*Critical region");
        }
    }

    // Turns a handle into the object it refers to, or null. The function name goes along so that
    // misuse of the handle is reported under the JNI function that received it.
    Object* obj(jobject h) { return vm.resolve(ts, h, fn); }
    Object* nonNull(jobject h, const char* what) {
        Object* o = obj(h);
        // Only a null handle is reported here. A non-null handle can also resolve to no object,
        // and then the result is null without a second report, so callers must test the result in
        // either case.
        if (!o && !h) vm.violate(Rule::NullArgument, fn, std::string(what) + " is NULL");
        return o;
    }
    // Resolves a jclass to the Class it stands for. Two fields matter here: o->cls is the class
    // the object is an instance of, while o->classOf is set on an object that represents a class.
    Class* cls(jclass h) {
        Object* o = nonNull(h, "the class argument");
        if (!o) return nullptr;
        if (!o->classOf) {
            vm.violate(Rule::WrongType, fn, "a " + o->cls->javaName() + " passed where a class is required");
            return nullptr;
        }
        return o->classOf;
    }
    Object* string(jstring h) {
        Object* o = nonNull(h, "the string argument");
        // Comparing with one class is enough, because java.lang.String is final and has no
        // subclasses.
        if (o && o->cls != vm.cString) {
            vm.violate(Rule::WrongType, fn, "a " + o->cls->javaName() + " passed where a String is required");
            return nullptr;
        }
        return o;
    }
    // Accepts object and primitive arrays alike; primArray and objArray narrow the result further.
    // As with the other resolvers, null means the misuse has been dealt with and the caller should
    // just return.
    Object* array(jarray h) {
        Object* o = nonNull(h, "the array argument");
        if (o && !o->cls->isArray) {
            vm.violate(Rule::WrongType, fn, "a " + o->cls->javaName() + " passed where an array is required");
            return nullptr;
        }
        return o;
    }
    Object* primArray(jarray h, Kind k) {
        Object* o = array(h);
        // An array class with a component holds objects; without one, elementKind gives the
        // primitive type. Both are tested, so an int array passed to a byte array function is
        // reported just as an object array is.
        if (o && (o->cls->component || o->cls->elementKind != k)) {
            vm.violate(Rule::WrongType, fn,
                       "a " + o->cls->javaName() + " passed where an array of " + kindName(k) + " is required");
            return nullptr;
        }
        return o;
    }
    Object* objArray(jarray h) {
        Object* o = array(h);
        if (o && !o->cls->component) {
            vm.violate(Rule::WrongType, fn, "a " + o->cls->javaName() + " passed where an object array is required");
            return nullptr;
        }
        return o;
    }
    // Makes a new local reference for the calling thread. Objects are handled as raw pointers
    // inside these functions and have to pass through here, or through newRef, before native code
    // receives them.
    jobject local(Object* o) { return vm.newLocal(ts, o); }
    void violate(Rule r, std::string d) { vm.violate(r, fn, std::move(d)); }
    void throwNew(std::string_view cls, std::string_view msg) { vm.throwNew(ts, cls, msg); }
};

// An injected allocation failure: NULL and a pending OutOfMemoryError.
bool refused(Ctx& c, std::string_view className) {
    // Asked with the name of the class about to be created, which for arrays is the array class
    // and not the element class. After a true result the caller must return at once, as the
    // exception is already pending.
    if (!c.vm.allocationFails(className)) return false;
    c.throwNew("java/lang/OutOfMemoryError", "Java heap space (injected by the test)");
    return true;
}

// Decodes a C string from native code to UTF-16. A null pointer gives an empty string, so callers
// for which null means something else have to test it first. Malformed input is reported once and
// still yields text.
std::u16string decodeUtf(Ctx& c, const char* bytes) {
    if (!bytes) return {};
    auto r = fromModifiedUtf8(bytes);
    if (r) return *r;
    c.violate(Rule::MalformedUtf8, std::string("\"") + bytes + "\" is not modified UTF-8");
    // Decode what can be decoded, one U+FFFD per offending byte, as a lenient VM would garble it.
    std::u16string out;
    // The view ends at the first zero byte. A four-byte UTF-8 sequence such as F0 9F 98 80 is not
    // valid in modified UTF-8, so each of its bytes fails in turn and the result is four U+FFFD.
    std::string_view s(bytes);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t len = 1;
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xE0) == 0xC0) len = 2;
        else if ((b & 0xF0) == 0xE0) len = 3;
        // A lead byte promising more bytes than are left gives no part. In the failure branch just
        // that one byte is skipped, so decoding picks up again at the next byte and a valid
        // character after a broken one is kept.
        auto part = i + len <= s.size() ? fromModifiedUtf8(s.substr(i, len)) : std::nullopt;
        if (part && b < 0xF0) {
            out += *part;
            i += len;
        } else {
            out += u'\uFFFD';
            i += 1;
        }
    }
    return out;
}

// --- C types of the value kinds ------------------------------------------------

template <Kind K> struct KT;
// Each specialisation ties a kind to its C type and to the one member of the jvalue union that
// carries it, so the templates below can move values without a switch. Reading another member than
// the one written would give a wrong value.
template <> struct KT<Kind::Boolean> { using T = jboolean; static T get(jvalue v) { return v.z; } static jvalue put(T x) { jvalue v{}; v.z = x; return v; } };
template <> struct KT<Kind::Byte> { using T = jbyte; static T get(jvalue v) { return v.b; } static jvalue put(T x) { jvalue v{}; v.b = x; return v; } };
template <> struct KT<Kind::Char> { using T = jchar; static T get(jvalue v) { return v.c; } static jvalue put(T x) { jvalue v{}; v.c = x; return v; } };
template <> struct KT<Kind::Short> { using T = jshort; static T get(jvalue v) { return v.s; } static jvalue put(T x) { jvalue v{}; v.s = x; return v; } };
template <> struct KT<Kind::Int> { using T = jint; static T get(jvalue v) { return v.i; } static jvalue put(T x) { jvalue v{}; v.i = x; return v; } };
template <> struct KT<Kind::Long> { using T = jlong; static T get(jvalue v) { return v.j; } static jvalue put(T x) { jvalue v{}; v.j = x; return v; } };
template <> struct KT<Kind::Float> { using T = jfloat; static T get(jvalue v) { return v.f; } static jvalue put(T x) { jvalue v{}; v.f = x; return v; } };
template <> struct KT<Kind::Double> { using T = jdouble; static T get(jvalue v) { return v.d; } static jvalue put(T x) { jvalue v{}; v.d = x; return v; } };
// Object and Void have no get or put. An object has to be converted between handle and pointer,
// and void has no value, so the templates treat both in separate if constexpr branches.
template <> struct KT<Kind::Object> { using T = jobject; };
template <> struct KT<Kind::Void> { using T = void; };
template <Kind K> using CT = typename KT<K>::T;

// Reads one variadic argument. C promotes boolean, byte, char and short to int and float to double
// when they pass through an ellipsis, so they must be read in the promoted type and then narrowed.
// The kinds must be asked for in the order of the method's signature, since each read moves the
// list on.
jvalue readVarArg(va_list& ap, Kind k) {
    jvalue v{};
    switch (k) {
    case Kind::Boolean: v.z = static_cast<jboolean>(va_arg(ap, int)); break;
    case Kind::Byte: v.b = static_cast<jbyte>(va_arg(ap, int)); break;
    case Kind::Char: v.c = static_cast<jchar>(va_arg(ap, int)); break;
    case Kind::Short: v.s = static_cast<jshort>(va_arg(ap, int)); break;
    case Kind::Int: v.i = static_cast<jint>(va_arg(ap, int)); break;
    case Kind::Long: v.j = va_arg(ap, jlong); break;
    case Kind::Float: v.f = static_cast<jfloat>(va_arg(ap, double)); break;
    case Kind::Double: v.d = va_arg(ap, double); break;
    case Kind::Object: v.l = va_arg(ap, jobject); break;
    case Kind::Void: break;
    }
    return v;
}

// Arguments from either a va_list or a jvalue array; object handles resolved.
struct Args {
    // A pointer, so that reading advances the caller's own list. The entry points set one of the
    // two sources and leave the other null.
    va_list* ap = nullptr;
    // Indexed by parameter position. When this is null too, as a caller may pass for a method
    // without parameters, collectArgs leaves the arguments at zero.
    const jvalue* array = nullptr;
};

// The declared class of parameter i, looked up on first use and kept in the Method. A lookup that
// finds nothing leaves the entry null, so it is tried again at the next call.
Class* paramClass(Ctx& c, Method* m, std::size_t i) {
    if (m->paramClasses.size() != m->sig.params.size()) m->paramClasses.assign(m->sig.params.size(), nullptr);
    if (!m->paramClasses[i]) {
        const std::string& t = m->sig.paramTypes[i];
        m->paramClasses[i] = c.vm.findClass(t[0] == 'L' ? std::string_view(t).substr(1, t.size() - 2) : t);
    }
    return m->paramClasses[i];
}

// Builds the argument array for invoke, with one entry for each parameter of the signature. Object
// entries hold object pointers instead of the handles native code passed, so this array must not
// be given to code that expects JNI handles.
std::vector<jvalue> collectArgs(Ctx& c, Method* m, Args src) {
    std::vector<jvalue> out;
    out.reserve(m->sig.params.size());
    for (std::size_t i = 0; i < m->sig.params.size(); ++i) {
        Kind k = m->sig.params[i];
        jvalue v{};
        if (src.ap) v = readVarArg(*src.ap, k);
        else if (src.array) v = src.array[i];
        if (k == Kind::Object) {
            Object* o = c.obj(v.l);
            if (o) {
                Class* want = paramClass(c, m, i);
                // A wrong argument type is reported and the argument passed on all the same. Null
                // objects are not checked, as null fits any reference type.
                if (want && !c.vm.isInstance(o, want)) {
                    c.violate(Rule::WrongType, "argument " + std::to_string(i + 1) + " of " + m->name + m->desc +
                                                   " is a " + o->cls->javaName());
                }
            }
            // Stored even when the object is null, so that the handle itself does not reach the
            // method.
            v = J(o);
        }
        out.push_back(v);
    }
    return out;
}

// Native code can pass any bits as an ID. The pointer is therefore looked up in the set of issued
// IDs before anything is read through it, and callers must not use an ID that has not been through
// here.
Method* checkMethodId(Ctx& c, jmethodID id) {
    auto* m = reinterpret_cast<Method*>(id);
    if (!m || !c.vm.methodIds.count(m)) {
        c.violate(Rule::WrongMethod, m ? "not a method ID of this VM" : "the method ID is NULL");
        return nullptr;
    }
    return m;
}

// The same test for field IDs, against their own set, so a method ID passed as a field ID is
// reported too.
Field* checkFieldId(Ctx& c, jfieldID id) {
    auto* f = reinterpret_cast<Field*>(id);
    if (!f || !c.vm.fieldIds.count(f)) {
        c.violate(Rule::WrongField, f ? "not a field ID of this VM" : "the field ID is NULL");
        return nullptr;
    }
    return f;
}

std::string describe(const Method* m) { return m->owner->javaName() + "." + m->name + m->desc; }
std::string describe(const Field* f) { return f->owner->javaName() + "." + f->name + " " + f->desc; }

// --- method calls ------------------------------------------------------------------

enum class Mode { Virtual, Nonvirtual, Static };

struct CallResult {
    // Holds an object pointer, not a handle, when isObject is true. The default, zero and not an
    // object, is also what callGeneric returns when the call could not be carried out.
    jvalue value{};
    bool isObject = false;
};

// The common path of the Call*Method functions: checks the ID, the receiver or class and the
// return kind, collects the arguments and runs the method. An unknown ID, or a receiver that is
// missing or of the wrong class, ends the call with a zero result. Other mismatches are reported
// and the call goes on.
CallResult callGeneric(Ctx& c, Mode mode, jobject obj, jclass clazz, jmethodID id, Kind want, Args src) {
    Method* m = checkMethodId(c, id);
    if (!m) return {};
    Object* self = nullptr;
    if (mode == Mode::Static) {
        if (!m->isStatic) c.violate(Rule::WrongMethod, describe(m) + " is an instance method");
        Class* k = c.cls(clazz);
        // The class may be the declaring class or one derived from it, because static methods are
        // inherited; an unrelated class is reported.
        if (k && !c.vm.isAssignable(k, m->owner)) {
            c.violate(Rule::WrongMethod, describe(m) + " called on class " + k->javaName());
        }
    } else {
        if (m->isStatic) c.violate(Rule::WrongMethod, describe(m) + " is a static method");
        if (m->name == "<init>") c.violate(Rule::WrongMethod, "a constructor called as a method: " + describe(m));
        self = c.nonNull(obj, "the object");
        if (!self) return {};  // a real VM crashes here
        if (!c.vm.isInstance(self, m->owner)) {
            c.violate(Rule::WrongMethod, describe(m) + " called on a " + self->cls->javaName());
            return {};  // its body cannot run on an object of another class
        }
        // Only the nonvirtual functions receive a class besides the object. It is checked against
        // the method's owner but does not choose the code that runs: that is the method of the ID.
        if (mode == Mode::Nonvirtual) {
            Class* k = c.cls(clazz);
            if (k && !c.vm.isAssignable(k, m->owner)) {
                c.violate(Rule::WrongMethod, describe(m) + " called with class " + k->javaName());
            }
        }
    }
    // The function's name states a return type, which has to agree with the method's signature:
    // CallIntMethod on a method returning long is reported here.
    if (m->sig.ret != want) {
        c.violate(Rule::WrongMethod, std::string(c.fn) + " used to call " + describe(m));
    }
    auto args = collectArgs(c, m, src);
    // A virtual call looks for an override, starting at the object's own class: the ID of
    // Object.toString used on a String runs String's version. Nonvirtual and static calls run the
    // method of the ID itself.
    Method* target = mode == Mode::Virtual ? c.vm.findVirtual(self->cls, m) : m;
    CallResult r;
    // The vector owns the argument array, so it has to stay alive until invoke returns.
    r.value = c.vm.invoke(c.ts, target, self, args.data());
    // Taken from the method and not from the function called, so that finish() does not mistake a
    // number for an object pointer when the two disagree.
    r.isObject = m->sig.ret == Kind::Object;
    return r;
}

// Turns the result into the C type of the function and marks the thread as having an unchecked
// call. It has to run after callGeneric, and the mark is set for void methods and refused calls as
// well.
template <Kind K>
CT<K> finish(Ctx& c, const CallResult& r) {
    c.ts.uncheckedCall = c.fn;
    if constexpr (K == Kind::Void) {
        (void)c;
        (void)r;
    } else if constexpr (K == Kind::Object) {
        // The object gets its local reference here. A method that returns no object gives null
        // when called through an Object function.
        return r.isObject ? c.local(O(r.value)) : nullptr;
    } else {
        return KT<K>::get(r.value);
    }
}

// Builds the JNI function's name from the template arguments: V = 1 adds the suffix V for the
// va_list form, 2 adds A for the array form and 0 adds nothing.
template <Mode M, Kind K, int V>
const char* callName() {
    // One string for each instantiation, built at the first call and kept until the program ends.
    // That lifetime is what lets finish() store the pointer.
    static const std::string name = std::string("Call") +
                                    (M == Mode::Nonvirtual ? "Nonvirtual" : M == Mode::Static ? "Static" : "") +
                                    kindName(K) + "Method" + (V == 1 ? "V" : V == 2 ? "A" : "");
    return name.c_str();
}

// The va_list form of a virtual call; the nonvirtual and static families below repeat its pattern
// with another mode.
template <Kind K>
CT<K> JNICALL callV(JNIEnv* env, jobject obj, jmethodID id, va_list ap) {
    Ctx c(env, callName<Mode::Virtual, K, 1>());
    // A va_list parameter may have decayed to a pointer, depending on the platform, so its address
    // need not be a va_list pointer. The copy is a true va_list, and reading it leaves the
    // caller's list where it was.
    va_list copy;
    va_copy(copy, ap);
    CallResult r = callGeneric(c, Mode::Virtual, obj, nullptr, id, K, Args{&copy, nullptr});
    va_end(copy);
    return finish<K>(c, r);
}
// The array form. Its arguments are read by index, so there is no list to copy or end.
template <Kind K>
CT<K> JNICALL callA(JNIEnv* env, jobject obj, jmethodID id, const jvalue* args) {
    Ctx c(env, callName<Mode::Virtual, K, 2>());
    return finish<K>(c, callGeneric(c, Mode::Virtual, obj, nullptr, id, K, Args{nullptr, args}));
}
// The variadic form. Here ap is a local va_list, so its address can be passed directly, and va_end
// must be reached on the way out whatever callGeneric found.
template <Kind K>
CT<K> JNICALL call(JNIEnv* env, jobject obj, jmethodID id, ...) {
    Ctx c(env, callName<Mode::Virtual, K, 0>());
    va_list ap;
    va_start(ap, id);
    CallResult r = callGeneric(c, Mode::Virtual, obj, nullptr, id, K, Args{&ap, nullptr});
    va_end(ap);
    return finish<K>(c, r);
}
// Nonvirtual calls take the object and a class; both go to callGeneric, which checks each of them
// against the method's owner.
template <Kind K>
CT<K> JNICALL callNonvirtualV(JNIEnv* env, jobject obj, jclass clazz, jmethodID id, va_list ap) {
    Ctx c(env, callName<Mode::Nonvirtual, K, 1>());
    va_list copy;
    va_copy(copy, ap);
    CallResult r = callGeneric(c, Mode::Nonvirtual, obj, clazz, id, K, Args{&copy, nullptr});
    va_end(copy);
    return finish<K>(c, r);
}
template <Kind K>
CT<K> JNICALL callNonvirtualA(JNIEnv* env, jobject obj, jclass clazz, jmethodID id, const jvalue* args) {
    Ctx c(env, callName<Mode::Nonvirtual, K, 2>());
    return finish<K>(c, callGeneric(c, Mode::Nonvirtual, obj, clazz, id, K, Args{nullptr, args}));
}
template <Kind K>
CT<K> JNICALL callNonvirtual(JNIEnv* env, jobject obj, jclass clazz, jmethodID id, ...) {
    Ctx c(env, callName<Mode::Nonvirtual, K, 0>());
    va_list ap;
    va_start(ap, id);
    CallResult r = callGeneric(c, Mode::Nonvirtual, obj, clazz, id, K, Args{&ap, nullptr});
    va_end(ap);
    return finish<K>(c, r);
}
// Static calls pass a null object, and callGeneric looks at the class instead.
template <Kind K>
CT<K> JNICALL callStaticV(JNIEnv* env, jclass clazz, jmethodID id, va_list ap) {
    Ctx c(env, callName<Mode::Static, K, 1>());
    va_list copy;
    va_copy(copy, ap);
    CallResult r = callGeneric(c, Mode::Static, nullptr, clazz, id, K, Args{&copy, nullptr});
    va_end(copy);
    return finish<K>(c, r);
}
template <Kind K>
CT<K> JNICALL callStaticA(JNIEnv* env, jclass clazz, jmethodID id, const jvalue* args) {
    Ctx c(env, callName<Mode::Static, K, 2>());
    return finish<K>(c, callGeneric(c, Mode::Static, nullptr, clazz, id, K, Args{nullptr, args}));
}
template <Kind K>
CT<K> JNICALL callStatic(JNIEnv* env, jclass clazz, jmethodID id, ...) {
    Ctx c(env, callName<Mode::Static, K, 0>());
    va_list ap;
    va_start(ap, id);
    CallResult r = callGeneric(c, Mode::Static, nullptr, clazz, id, K, Args{&ap, nullptr});
    va_end(ap);
    return finish<K>(c, r);
}

// --- objects -----------------------------------------------------------------------------

jobject newObjectGeneric(Ctx& c, jclass clazz, jmethodID id, Args src) {
    // Class and method ID are both resolved before either is tested, so a call in which both are
    // wrong gets both reports.
    Class* k = c.cls(clazz);
    Method* m = checkMethodId(c, id);
    if (!k || !m) return nullptr;
    if (m->name != "<init>" || m->isStatic) {
        c.violate(Rule::WrongMethod, describe(m) + " is not a constructor");
        return nullptr;
    }
    // Constructors are not inherited, so the owner must be exactly the class to be created; a base
    // class is not enough. The mismatch is reported and creation goes on.
    if (m->owner != k) {
        c.violate(Rule::WrongMethod, "constructor " + describe(m) + " used to create a " + k->javaName());
    }
    // The Java rule for classes that have no instances of their own: an exception for the caller
    // to handle, not a report of misuse.
    if (k->isAbstract || k->isArray) {
        c.throwNew("java/lang/InstantiationException", k->javaName());
        return nullptr;
    }
    // Arguments are collected before the injected failure is considered, so wrong arguments are
    // reported even in a test that makes the allocation fail.
    auto args = collectArgs(c, m, src);
    if (refused(c, k->name)) return nullptr;
    Object* o = c.vm.allocate(k);
    c.vm.invoke(c.ts, m, o, args.data());
    // When the constructor threw, the half-built object is dropped and null returned, with the
    // exception left pending. A null result thus tells native code to look for an exception.
    if (c.ts.pending) return nullptr;
    return c.local(o);
}

// Works on a copy of the list for the same reason as callV. Unlike the call functions, the object
// functions do not set uncheckedCall, because their null result already signals a failure.
jobject JNICALL NewObjectV(JNIEnv* env, jclass clazz, jmethodID id, va_list ap) {
    Ctx c(env, "NewObjectV");
    va_list copy;
    va_copy(copy, ap);
    jobject r = newObjectGeneric(c, clazz, id, Args{&copy, nullptr});
    va_end(copy);
    return r;
}
jobject JNICALL NewObjectA(JNIEnv* env, jclass clazz, jmethodID id, const jvalue* args) {
    Ctx c(env, "NewObjectA");
    return newObjectGeneric(c, clazz, id, Args{nullptr, args});
}
jobject JNICALL NewObject(JNIEnv* env, jclass clazz, jmethodID id, ...) {
    Ctx c(env, "NewObject");
    va_list ap;
    va_start(ap, id);
    jobject r = newObjectGeneric(c, clazz, id, Args{&ap, nullptr});
    va_end(ap);
    return r;
}

// Creates the object without running a constructor, so its fields keep what allocate gave them.
// The class checks and the injected failure are those of NewObject.
jobject JNICALL AllocObject(JNIEnv* env, jclass clazz) {
    Ctx c(env, "AllocObject");
    Class* k = c.cls(clazz);
    if (!k) return nullptr;
    if (k->isAbstract || k->isArray) {
        c.throwNew("java/lang/InstantiationException", k->javaName());
        return nullptr;
    }
    if (refused(c, k->name)) return nullptr;
    return c.local(c.vm.allocate(k));
}

// Gives the runtime class of the object, which may be a subclass of the type native code knows it
// by. The result is a new local reference and counts towards the frame like others.
jclass JNICALL GetObjectClass(JNIEnv* env, jobject obj) {
    Ctx c(env, "GetObjectClass");
    Object* o = c.nonNull(obj, "the object");
    return o ? static_cast<jclass>(c.local(o->cls->mirror)) : nullptr;
}

jboolean JNICALL IsInstanceOf(JNIEnv* env, jobject obj, jclass clazz) {
    Ctx c(env, "IsInstanceOf");
    Object* o = c.obj(obj);
    Class* k = c.cls(clazz);
    // JNI lets a null object be cast to any class, so the answer is true. The class handle has
    // been resolved by then, so a bad one is reported in this case too.
    if (!o) return JNI_TRUE;
    return c.vm.isInstance(o, k) ? JNI_TRUE : JNI_FALSE;
}

jboolean JNICALL IsSameObject(JNIEnv* env, jobject a, jobject b) {
    Ctx c(env, "IsSameObject");
    // Compares the objects and not the handles: a local and a global reference to one object are
    // equal although their values differ.
    return c.obj(a) == c.obj(b) ? JNI_TRUE : JNI_FALSE;
}

// --- classes ------------------------------------------------------------------------------

jint JNICALL GetVersion(JNIEnv* env) {
    // The answer is fixed and does not depend on the version native code passed to GetEnv.
    Ctx c(env, "GetVersion");
    return JNI_VERSION_10;
}

jclass JNICALL FindClass(JNIEnv* env, const char* name) {
    Ctx c(env, "FindClass");
    if (!name) {
        c.violate(Rule::NullArgument, "the class name is NULL");
        return nullptr;
    }
    // The name arrives as modified UTF-8 and the class table is searched with standard UTF-8. The
    // two differ for characters outside the basic plane, hence the way through UTF-16.
    std::string n = utf16ToUtf8(decodeUtf(c, name));
    if (n.size() >= 2 && n.front() == 'L' && n.back() == ';') {
        // A descriptor: a checking VM warns, and the VM looks up the name inside.
        c.vm.warn("FindClass given the class descriptor \"" + n +
                  "\" where a class name (without the leading L and trailing ;) belongs");
        // Ljava/lang/String; has 18 characters; the 16 from position 1 are java/lang/String.
        n = n.substr(1, n.size() - 2);
    }
    // A name with dots, such as java.lang.String, is not looked up at all, and a class the test
    // has hidden is treated as absent. Both end in NoClassDefFoundError.
    Class* k = n.find('.') == std::string::npos && !c.vm.hiddenClasses.count(n) ? c.vm.findClass(n) : nullptr;
    if (!k) {
        c.throwNew("java/lang/NoClassDefFoundError", n);
        return nullptr;
    }
    return static_cast<jclass>(c.local(k->mirror));
}

jclass JNICALL GetSuperclass(JNIEnv* env, jclass clazz) {
    Ctx c(env, "GetSuperclass");
    Class* k = c.cls(clazz);
    // A class without a superclass gives null with no exception, so null is an ordinary answer
    // here.
    return k && k->super ? static_cast<jclass>(c.local(k->super->mirror)) : nullptr;
}

jboolean JNICALL IsAssignableFrom(JNIEnv* env, jclass from, jclass to) {
    Ctx c(env, "IsAssignableFrom");
    // The direction matters: true means that an object of the first class can be cast to the
    // second. String to Object is true, Object to String is not.
    return c.vm.isAssignable(c.cls(from), c.cls(to)) ? JNI_TRUE : JNI_FALSE;
}

// Shared by the instance and static lookups. The class handle is resolved first, so that a bad
// class is reported even when the name is null as well.
jmethodID lookupMethod(Ctx& c, jclass clazz, const char* name, const char* sig, bool isStatic) {
    Class* k = c.cls(clazz);
    if (!name || !sig) {
        c.violate(Rule::NullArgument, "the method name or signature is NULL");
        return nullptr;
    }
    if (!k) return nullptr;
    Method* m = c.vm.findMethod(k, name, sig, isStatic);
    // A method hidden by the test is treated like one that does not exist. The owner goes along
    // with the class asked, because the method may have been found in a superclass.
    if (m && c.vm.isHidden(k, m->owner, name, sig)) m = nullptr;
    if (!m) {
        c.throwNew("java/lang/NoSuchMethodError", name);
        return nullptr;
    }
    // The ID is the address of the Method. checkMethodId turns it back, so the Method must stay at
    // this address for as long as native code may hold the ID.
    return reinterpret_cast<jmethodID>(m);
}

jmethodID JNICALL GetMethodID(JNIEnv* env, jclass clazz, const char* name, const char* sig) {
    Ctx c(env, "GetMethodID");
    return lookupMethod(c, clazz, name, sig, false);
}

jmethodID JNICALL GetStaticMethodID(JNIEnv* env, jclass clazz, const char* name, const char* sig) {
    Ctx c(env, "GetStaticMethodID");
    return lookupMethod(c, clazz, name, sig, true);
}

// The field counterpart of lookupMethod, with the same order of checks and the same treatment of
// hidden members; failure leaves NoSuchFieldError pending.
jfieldID lookupField(Ctx& c, jclass clazz, const char* name, const char* sig, bool isStatic) {
    Class* k = c.cls(clazz);
    if (!name || !sig) {
        c.violate(Rule::NullArgument, "the field name or signature is NULL");
        return nullptr;
    }
    if (!k) return nullptr;
    Field* f = c.vm.findField(k, name, sig, isStatic);
    if (f && c.vm.isHidden(k, f->owner, name, sig)) f = nullptr;
    if (!f) {
        c.throwNew("java/lang/NoSuchFieldError", name);
        return nullptr;
    }
    return reinterpret_cast<jfieldID>(f);
}

jfieldID JNICALL GetFieldID(JNIEnv* env, jclass clazz, const char* name, const char* sig) {
    Ctx c(env, "GetFieldID");
    return lookupField(c, clazz, name, sig, false);
}

jfieldID JNICALL GetStaticFieldID(JNIEnv* env, jclass clazz, const char* name, const char* sig) {
    Ctx c(env, "GetStaticFieldID");
    return lookupField(c, clazz, name, sig, true);
}

// --- fields ---------------------------------------------------------------------------------

template <bool Static, bool Set, Kind K>
const char* fieldName() {
    // Built once for each instantiation, as in callName.
    static const std::string name =
        std::string(Set ? "Set" : "Get") + (Static ? "Static" : "") + kindName(K) + "Field";
    return name.c_str();
}

// Checks a field access and returns the field (null when it cannot be done).
Field* fieldAccess(Ctx& c, jobject obj, jclass clazz, jfieldID id, Kind want, bool isStatic, Object*& target) {
    Field* f = checkFieldId(c, id);
    if (!f) return nullptr;
    // Stays null for static access. The callers use it together with isStatic to decide whether
    // there is a place to read or write.
    target = nullptr;
    if (f->isStatic != isStatic) {
        c.violate(Rule::WrongField, describe(f) + (f->isStatic ? " is a static field" : " is an instance field"));
    }
    // The branch follows the function called and not the field, because that decides whether
    // native code supplied a class or an object.
    if (isStatic) {
        Class* k = c.cls(clazz);
        if (k && !c.vm.isAssignable(k, f->owner)) {
            c.violate(Rule::WrongField, describe(f) + " accessed through class " + k->javaName());
        }
    } else {
        target = c.nonNull(obj, "the object");
        if (!target) return nullptr;
        if (!c.vm.isInstance(target, f->owner)) {
            c.violate(Rule::WrongField, describe(f) + " accessed on a " + target->cls->javaName());
        }
    }
    // GetIntField on a long field is reported here, and the field is still returned to the caller.
    if (f->kind != want) c.violate(Rule::WrongField, std::string(c.fn) + " used for " + describe(f));
    return f;
}

// Reads an instance field. When fieldAccess returns no field, the value stays zero, so native code
// gets 0 or null after the report.
template <Kind K>
CT<K> JNICALL getField(JNIEnv* env, jobject obj, jfieldID id) {
    Ctx c(env, fieldName<false, false, K>());
    Object* target = nullptr;
    Field* f = fieldAccess(c, obj, nullptr, id, K, false, target);
    jvalue v = f && (target || f->isStatic) ? c.vm.fieldValue(target, f) : jvalue{};
    // A new local reference is made only when the field really holds an object; the bits of a
    // number must not be taken for a pointer.
    if constexpr (K == Kind::Object) return f && f->kind == Kind::Object ? c.local(O(v)) : nullptr;
    else return KT<K>::get(v);
}

template <Kind K>
CT<K> JNICALL getStaticField(JNIEnv* env, jclass clazz, jfieldID id) {
    Ctx c(env, fieldName<true, false, K>());
    Object* target = nullptr;
    Field* f = fieldAccess(c, nullptr, clazz, id, K, true, target);
    // An instance field asked for through this function has no target object, so it fails the test
    // and reads as zero.
    jvalue v = f && (target || f->isStatic) ? c.vm.fieldValue(target, f) : jvalue{};
    if constexpr (K == Kind::Object) return f && f->kind == Kind::Object ? c.local(O(v)) : nullptr;
    else return KT<K>::get(v);
}

// Converts a value from native code to the form kept in a field. Objects are stored as pointers,
// so the field does not depend on the life of the handle it was set from.
template <Kind K>
jvalue toStored(Ctx& c, Field* f, CT<K> value) {
    if constexpr (K == Kind::Object) {
        Object* o = c.obj(value);
        // The field may be null after a failed check. The handle has been resolved by now all the
        // same, so a bad value is reported along with a bad field ID.
        if (o && f) {
            // The same trimming as in paramClass: the L and the semicolon go, and array
            // descriptors stay whole.
            std::string name = f->desc[0] == 'L' ? f->desc.substr(1, f->desc.size() - 2) : f->desc;
            Class* want = c.vm.findClass(name);
            if (want && !c.vm.isInstance(o, want)) {
                c.violate(Rule::WrongType, "a " + o->cls->javaName() + " stored into " + describe(f));
            }
        }
        return J(o);
    } else {
        (void)c;
        (void)f;
        return KT<K>::put(value);
    }
}

// Checks the access, converts the value, then writes. The write is skipped when there is no field
// or no object to write to.
template <Kind K>
void JNICALL setField(JNIEnv* env, jobject obj, jfieldID id, CT<K> value) {
    Ctx c(env, fieldName<false, true, K>());
    Object* target = nullptr;
    Field* f = fieldAccess(c, obj, nullptr, id, K, false, target);
    jvalue v = toStored<K>(c, f, value);
    if (f && (target || f->isStatic)) c.vm.setFieldValue(target, f, v);
}

// With a static field the target stays null and setFieldValue finds the place from the field
// alone.
template <Kind K>
void JNICALL setStaticField(JNIEnv* env, jclass clazz, jfieldID id, CT<K> value) {
    Ctx c(env, fieldName<true, true, K>());
    Object* target = nullptr;
    Field* f = fieldAccess(c, nullptr, clazz, id, K, true, target);
    jvalue v = toStored<K>(c, f, value);
    if (f && (target || f->isStatic)) c.vm.setFieldValue(target, f, v);
}

// --- references and frames ----------------------------------------------------------------------

jobject JNICALL NewGlobalRef(JNIEnv* env, jobject obj) {
    Ctx c(env, "NewGlobalRef");
    // The source handle may be of any kind, as it is resolved first. The new reference outlives
    // the native call and lasts until DeleteGlobalRef.
    return c.vm.newRef(c.ts, c.obj(obj), RefKind::Global);
}

jweak JNICALL NewWeakGlobalRef(JNIEnv* env, jobject obj) {
    Ctx c(env, "NewWeakGlobalRef");
    // A weak reference does not keep its object alive, so native code has to make a strong one
    // from it before use.
    return c.vm.newRef(c.ts, c.obj(obj), RefKind::Weak);
}

jobject JNICALL NewLocalRef(JNIEnv* env, jobject obj) {
    Ctx c(env, "NewLocalRef");
    return c.local(c.obj(obj));
}

// Shared by the three delete functions. A null handle is accepted silently. Otherwise the checks
// run from unknown handle to wrong kind, dead reference and foreign thread, and the first that
// fails ends the function with the reference untouched.
void deleteRef(Ctx& c, jobject h, RefKind kind) {
    if (!h) return;
    RefRecord* r = c.vm.record(h);
    // Indexed by the numeric value of RefKind, so the order here must follow that enumeration; the
    // empty entry fills index 0.
    static const char* names[] = {"", "local", "global", "weak global"};
    if (!r) {
        c.violate(Rule::InvalidReference, "the handle is not a reference of this VM");
        return;
    }
    if (r->kind != kind) {
        c.violate(Rule::WrongReferenceKind, std::string("a ") + names[static_cast<int>(r->kind)] +
                                                " reference passed to " + c.fn);
        return;
    }
    if (r->death != DeathReason::Alive) {
        c.obj(h);  // names how it died
        return;
    }
    // Only local references belong to a thread. Global and weak ones may be deleted from any
    // attached thread.
    if (kind == RefKind::Local && r->thread != &c.ts) {
        c.violate(Rule::ForeignThreadReference, "local reference of another thread deleted");
        return;
    }
    // The record is marked with a reason and not simply forgotten, which lets a later use or a
    // second delete of the handle be explained.
    c.vm.killRef(reinterpret_cast<uintptr_t>(h), *r, DeathReason::Deleted);
}

void JNICALL DeleteGlobalRef(JNIEnv* env, jobject obj) {
    // Deletion is allowed while an exception is pending, since native code has to clean up on its
    // way out after a failure.
    Ctx c(env, "DeleteGlobalRef", WhilePending);
    deleteRef(c, obj, RefKind::Global);
}
void JNICALL DeleteWeakGlobalRef(JNIEnv* env, jweak obj) {
    Ctx c(env, "DeleteWeakGlobalRef", WhilePending);
    deleteRef(c, obj, RefKind::Weak);
}
void JNICALL DeleteLocalRef(JNIEnv* env, jobject obj) {
    Ctx c(env, "DeleteLocalRef", WhilePending);
    deleteRef(c, obj, RefKind::Local);
}

jobjectRefType JNICALL GetObjectRefType(JNIEnv* env, jobject obj) {
    Ctx c(env, "GetObjectRefType");
    c.obj(obj);  // a deleted or ended reference is misuse here too, as a checking VM reports
    RefRecord* r = c.vm.record(obj);
    // The record is asked for again because obj yields only an object, and the kind is a property
    // of the reference. Unknown and dead handles both give the invalid type.
    if (!r || r->death != DeathReason::Alive) return JNIInvalidRefType;
    switch (r->kind) {
    case RefKind::Local: return JNILocalRefType;
    case RefKind::Global: return JNIGlobalRefType;
    case RefKind::Weak: return JNIWeakGlobalRefType;
    }
    return JNIInvalidRefType;
}

// The most local references a frame may ask for (a checking VM's limit); more is refused
// with JNI_ERR and no exception, a negative number is misuse.
constexpr jint kMaxLocalCapacity = 65536;

bool capacityOk(Ctx& c, jint capacity) {
    // Only a negative number counts as misuse. 65537 is refused without a report, while 0 and
    // 65536 are both accepted.
    if (capacity < 0) c.violate(Rule::InvalidArgument, "a negative capacity (" + std::to_string(capacity) + ")");
    return capacity >= 0 && capacity <= kMaxLocalCapacity;
}

jint JNICALL EnsureLocalCapacity(JNIEnv* env, jint capacity) {
    Ctx c(env, "EnsureLocalCapacity");
    if (!capacityOk(c, capacity)) return JNI_ERR;
    Frame& f = c.ts.frames.back();
    // The request is for that many references on top of those alive. With 10 alive and 16 asked
    // for, the capacity becomes at least 26; a larger one is kept, so the function does not shrink
    // a frame.
    f.capacity = std::max(f.capacity, f.live + static_cast<std::size_t>(capacity));
    return JNI_OK;
}

jint JNICALL PushLocalFrame(JNIEnv* env, jint capacity) {
    Ctx c(env, "PushLocalFrame", WhilePending);
    if (!capacityOk(c, capacity)) return JNI_ERR;
    // Unlike in EnsureLocalCapacity, the capacity is taken as it is, because a new frame starts
    // without references.
    c.vm.pushFrame(c.ts, false, true, static_cast<std::size_t>(capacity));
    return JNI_OK;
}

jobject JNICALL PopLocalFrame(JNIEnv* env, jobject result) {
    Ctx c(env, "PopLocalFrame", WhilePending);
    // Only a frame made by PushLocalFrame may be popped. The frame that belongs to the native call
    // itself is not native code's to remove, so one pop too many is reported here.
    if (c.ts.frames.empty() || !c.ts.frames.back().pushed) {
        c.violate(Rule::LocalFrameMismatch, "no frame of PushLocalFrame to pop");
        return nullptr;
    }
    // The order of these three steps matters. The result's handle may belong to the frame being
    // popped and would be dead afterwards, so it is resolved first; the new local reference is
    // made last so that it lands in the outer frame.
    Object* o = c.obj(result);
    c.vm.popFrame(c.ts);
    return c.local(o);
}

// --- exceptions -------------------------------------------------------------------------------------

jint JNICALL Throw(JNIEnv* env, jthrowable obj) {
    Ctx c(env, "Throw");
    Object* o = c.nonNull(obj, "the throwable");
    if (!o) return JNI_ERR;
    if (!c.vm.isInstance(o, c.vm.cThrowable)) {
        c.violate(Rule::WrongType, "a " + o->cls->javaName() + " thrown, which is not a Throwable");
        return JNI_ERR;
    }
    // The thread keeps the object itself, so native code may delete its reference to the throwable
    // afterwards.
    c.ts.pending = o;
    return JNI_OK;
}

jint JNICALL ThrowNew(JNIEnv* env, jclass clazz, const char* msg) {
    Ctx c(env, "ThrowNew");
    Class* k = c.cls(clazz);
    if (!k) return JNI_ERR;
    if (!c.vm.isAssignable(k, c.vm.cThrowable)) {
        c.violate(Rule::WrongType, k->javaName() + " is not a Throwable class");
        return JNI_ERR;
    }
    // The exception is built as Java code would do it, with the constructor taking one String. A
    // class without that constructor leaves NoSuchMethodError pending instead.
    Method* ctor = c.vm.findMethod(k, "<init>", "(Ljava/lang/String;)V", false);
    if (!ctor) {
        c.throwNew("java/lang/NoSuchMethodError", "<init>");
        return JNI_ERR;
    }
    // A null message becomes a null String and not an empty one. The constructor has a single
    // parameter, so the address of this value serves as the argument array.
    jvalue arg = J(msg ? c.vm.newString(decodeUtf(c, msg)) : nullptr);
    Object* e = c.vm.allocate(k);
    c.vm.invoke(c.ts, ctor, e, &arg);
    // If the constructor itself threw, that exception stays pending and must not be replaced by
    // the unfinished one.
    if (c.ts.pending) return JNI_ERR;
    c.ts.pending = e;
    return JNI_OK;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv* env) {
    Ctx c(env, "ExceptionOccurred", WhilePending);
    // Asking counts as checking, so the mark of the last call is removed. The exception itself
    // stays pending until ExceptionClear or ExceptionDescribe.
    c.ts.uncheckedCall = nullptr;
    return static_cast<jthrowable>(c.local(c.ts.pending));
}

void JNICALL ExceptionDescribe(JNIEnv* env) {
    Ctx c(env, "ExceptionDescribe", WhilePending);
    Object* e = c.ts.pending;
    if (!e) return;
    // Cleared first because toString may run a method of the exception, which should not start
    // with an exception pending.
    c.ts.pending = nullptr;
    std::fprintf(stderr, "Exception in a native call: %s\n", utf16ToUtf8(c.vm.toString(c.ts, e)).c_str());
    // Drops whatever toString may have thrown. The net effect is that describing an exception also
    // clears it.
    c.ts.pending = nullptr;
}

void JNICALL ExceptionClear(JNIEnv* env) {
    Ctx c(env, "ExceptionClear", WhilePending);
    // Removes both the exception and the reminder to check, so the next function starts from a
    // clean state.
    c.ts.uncheckedCall = nullptr;
    c.ts.pending = nullptr;
}

jboolean JNICALL ExceptionCheck(JNIEnv* env) {
    Ctx c(env, "ExceptionCheck", WhilePending);
    // Does the same duty as ExceptionOccurred but creates no local reference, so it suits loops
    // with many calls.
    c.ts.uncheckedCall = nullptr;
    return c.ts.pending ? JNI_TRUE : JNI_FALSE;
}

void JNICALL FatalError(JNIEnv* env, const char* msg) {
    Ctx c(env, "FatalError", WhilePending);
    std::fprintf(stderr, "testjvm: FatalError called by native code: %s\n", msg ? msg : "(null)");
    // Ends the process; native code does not get control back.
    std::abort();
}

// --- strings ------------------------------------------------------------------------------------------

jstring JNICALL NewString(JNIEnv* env, const jchar* chars, jsize len) {
    Ctx c(env, "NewString");
    // Null characters are accepted together with length 0, which makes an empty string.
    if (len < 0 || (!chars && len > 0)) {
        c.violate(Rule::NullArgument, "NULL characters or a negative length");
        return nullptr;
    }
    if (refused(c, "java/lang/String")) return nullptr;
    std::u16string s(static_cast<std::size_t>(len), u'\0');
    // Skipped for length 0, when the source pointer may be null. The characters are copied
    // unchecked, so unpaired surrogates are kept as they are.
    if (len) std::memcpy(s.data(), chars, static_cast<std::size_t>(len) * sizeof(jchar));
    return static_cast<jstring>(c.local(c.vm.newString(std::move(s))));
}

jstring JNICALL NewStringUTF(JNIEnv* env, const char* bytes) {
    Ctx c(env, "NewStringUTF");
    // Null in gives null out, without a report or an exception.
    if (!bytes) return nullptr;
    // Decoded before the injected failure is considered, so malformed text is reported even when
    // the allocation is then refused.
    std::u16string text = decodeUtf(c, bytes);
    if (refused(c, "java/lang/String")) return nullptr;
    return static_cast<jstring>(c.local(c.vm.newString(std::move(text))));
}

jsize JNICALL GetStringLength(JNIEnv* env, jstring str) {
    Ctx c(env, "GetStringLength");
    Object* s = c.string(str);
    // Counts UTF-16 units: a character outside the basic plane counts as 2.
    return s ? static_cast<jsize>(s->str.size()) : 0;
}

jsize JNICALL GetStringUTFLength(JNIEnv* env, jstring str) {
    Ctx c(env, "GetStringUTFLength");
    Object* s = c.string(str);
    // Counts bytes of modified UTF-8 without a terminator: U+0000 takes 2 bytes and a character
    // outside the basic plane 6, so this can differ from the length in standard UTF-8.
    return s ? static_cast<jsize>(toModifiedUtf8(s->str).size()) : 0;
}

// GetStringChars' copy ends in a null character, as a checking VM's does; GetStringCritical's
// (the string's own storage in a real VM) has none.
const jchar* stringChars(Ctx& c, jstring str, jboolean* isCopy, PinKind kind) {
    Object* s = c.string(str);
    if (!s) return nullptr;
    // Native code gets a copy in each case, so this is constant. Changes to the copy do not reach
    // the string.
    if (isCopy) *isCopy = JNI_TRUE;
    // For "abc" this is 4 units, or 8 bytes, for GetStringChars and 3 units, or 6 bytes, for
    // GetStringCritical. The pin's size is exact, so a native that relies on a terminator in the
    // critical form reads past its data.
    std::size_t n = s->str.size() + (kind == PinKind::StringCritical ? 0 : 1);
    auto* p = static_cast<jchar*>(c.vm.pin(c.ts, kind, s, n * sizeof(jchar)));
    std::memcpy(p, s->str.data(), s->str.size() * sizeof(jchar));
    if (kind != PinKind::StringCritical) p[s->str.size()] = 0;
    return p;
}

// Ends, or with keep only updates, a copy handed out by one of the Get functions. The pin is found
// by its address, so native code must return the very pointer it received. The first three checks
// return without ending the pin, so the right release can still follow.
void releasePin(Ctx& c, const void* ptr, PinKind kind, Object* owner, bool writeBack = false, bool keep = false) {
    auto it = c.vm.pins.find(ptr);
    if (it == c.vm.pins.end()) {
        c.violate(Rule::BadRelease, "the pointer was not obtained from the VM or was released already");
        return;
    }
    Pin& p = it->second;
    if (p.kind != kind) {
        c.violate(Rule::BadRelease, std::string("the pointer was obtained by another function than the one ") +
                                        c.fn + " pairs with");
        return;
    }
    // The owner is null when the string or array handle could not be resolved, which has been
    // dealt with already. The pin is then released by its pointer alone.
    if (owner && p.obj != owner) {
        c.violate(Rule::BadRelease, "the pointer belongs to another " + p.obj->cls->javaName());
        return;
    }
    // Overruns are noticed at release and not when they happen. The report gives the size of the
    // copy, and the pin then ends even if the native asked for JNI_COMMIT.
    if (!p.guardsIntact()) {
        c.violate(Rule::BufferOverrun, "the native wrote outside the " + std::to_string(p.size) +
                                           " bytes it was given for a " + p.obj->cls->javaName() +
                                           " (a guard byte before or after them is damaged)");
        writeBack = false;  // what the copy holds is not to be trusted
        keep = false;
    }
    // Strings are immutable and object arrays have no primitive data, so only primitive arrays are
    // written back. The array is copied whole: a change made to it directly since the Get call is
    // overwritten by the older copy.
    if (writeBack && p.obj->cls->isArray && !p.obj->cls->component) {
        std::memcpy(p.obj->data.data(), p.data(), p.obj->data.size());
    }
    if (kind == PinKind::ArrayCritical || kind == PinKind::StringCritical) {
        // The count belongs to the thread that opened the region, which the pin remembers.
        // JNI_COMMIT leaves the region open, so the count stays.
        if (!keep && p.thread->criticalDepth > 0) --p.thread->criticalDepth;
    }
    // Must come last: p refers into this map entry and is invalid once it is erased.
    if (!keep) c.vm.pins.erase(it);
}

const jchar* JNICALL GetStringChars(JNIEnv* env, jstring str, jboolean* isCopy) {
    Ctx c(env, "GetStringChars");
    return stringChars(c, str, isCopy, PinKind::StringChars);
}

void JNICALL ReleaseStringChars(JNIEnv* env, jstring str, const jchar* chars) {
    Ctx c(env, "ReleaseStringChars", WhilePending);
    // The kind makes sure that a pointer from GetStringUTFChars or GetStringCritical is not
    // accepted here.
    releasePin(c, chars, PinKind::StringChars, c.string(str));
}

const char* JNICALL GetStringUTFChars(JNIEnv* env, jstring str, jboolean* isCopy) {
    Ctx c(env, "GetStringUTFChars");
    Object* s = c.string(str);
    if (!s) return nullptr;
    if (isCopy) *isCopy = JNI_TRUE;
    std::string bytes = toModifiedUtf8(s->str);
    // One byte more than the text for the terminator, which c_str() supplies to the copy below.
    // U+0000 inside the string is encoded as two non-zero bytes, so the first zero byte is the
    // real end.
    auto* p = static_cast<char*>(c.vm.pin(c.ts, PinKind::StringUtf, s, bytes.size() + 1));
    std::memcpy(p, bytes.c_str(), bytes.size() + 1);
    return p;
}

void JNICALL ReleaseStringUTFChars(JNIEnv* env, jstring str, const char* chars) {
    Ctx c(env, "ReleaseStringUTFChars", WhilePending);
    // Allowed while an exception is pending, like the other release functions, so that error paths
    // can give back what they hold.
    releasePin(c, chars, PinKind::StringUtf, c.string(str));
}

void JNICALL GetStringRegion(JNIEnv* env, jstring str, jsize start, jsize len, jchar* buf) {
    Ctx c(env, "GetStringRegion");
    Object* s = c.string(str);
    if (!s) return;
    // The signs are tested first, then both values are widened before they are added, so the sum
    // cannot overflow jsize. For length 5, start 3 with 2 units fits, and so does start 5 with
    // none.
    if (start < 0 || len < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > s->str.size()) {
        c.throwNew("java/lang/StringIndexOutOfBoundsException", "region out of bounds");
        return;
    }
    // Writes exactly the units asked for and no terminator.
    if (len) std::memcpy(buf, s->str.data() + start, static_cast<std::size_t>(len) * sizeof(jchar));
}

void JNICALL GetStringUTFRegion(JNIEnv* env, jstring str, jsize start, jsize len, char* buf) {
    Ctx c(env, "GetStringUTFRegion");
    Object* s = c.string(str);
    if (!s) return;
    if (start < 0 || len < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > s->str.size()) {
        c.throwNew("java/lang/StringIndexOutOfBoundsException", "region out of bounds");
        return;
    }
    // The region is given in UTF-16 units but the buffer is filled with bytes. One unit can take 3
    // bytes, so the caller needs room for up to 3 * len + 1, the last for the terminator.
    std::string bytes = toModifiedUtf8(std::u16string_view(s->str).substr(static_cast<std::size_t>(start),
                                                                          static_cast<std::size_t>(len)));
    std::memcpy(buf, bytes.c_str(), bytes.size() + 1);
}

const jchar* JNICALL GetStringCritical(JNIEnv* env, jstring str, jboolean* isCopy) {
    // Regions may be nested, so another Get*Critical call is allowed inside one.
    Ctx c(env, "GetStringCritical", InCritical);
    const jchar* p = stringChars(c, str, isCopy, PinKind::StringCritical);
    // Raised only when a pointer was handed out, because without one there will be no release to
    // lower the count.
    if (p) ++c.ts.criticalDepth;
    return p;
}

void JNICALL ReleaseStringCritical(JNIEnv* env, jstring str, const jchar* chars) {
    // Needs both flags: it is called inside the region by nature, and possibly with an exception
    // pending. releasePin lowers the count.
    Ctx c(env, "ReleaseStringCritical", WhilePending | InCritical);
    releasePin(c, chars, PinKind::StringCritical, c.string(str));
}

// --- arrays ----------------------------------------------------------------------------------------------

jsize JNICALL GetArrayLength(JNIEnv* env, jarray arr) {
    Ctx c(env, "GetArrayLength");
    Object* a = c.array(arr);
    // Works for object and primitive arrays. After misuse the length is 0, so a loop over the
    // array does nothing.
    return a ? static_cast<jsize>(a->length) : 0;
}

jobjectArray JNICALL NewObjectArray(JNIEnv* env, jsize len, jclass elementClass, jobject init) {
    Ctx c(env, "NewObjectArray");
    // The class is that of the elements, not of the array. The initial element is resolved before
    // either is tested, so both handles are checked.
    Class* k = c.cls(elementClass);
    Object* fill = c.obj(init);
    if (!k) return nullptr;
    if (len < 0) {
        c.throwNew("java/lang/NegativeArraySizeException", std::to_string(len));
        return nullptr;
    }
    // Each element has to fit the element class, so a wrong initial value is refused as a store of
    // it would be. Null fits any class.
    if (fill && !c.vm.isInstance(fill, k)) {
        c.throwNew("java/lang/ArrayStoreException", fill->cls->javaName());
        return nullptr;
    }
    if (refused(c, c.vm.arrayClassOf(k)->name)) return nullptr;
    Object* a = c.vm.newObjectArray(k, static_cast<std::size_t>(len));
    // Sets the elements to the same object, not to copies of it; without an initial element they
    // are null.
    std::fill(a->elements.begin(), a->elements.end(), fill);
    return static_cast<jobjectArray>(c.local(a));
}

// The text of the exception, for example "Index 5 out of bounds for length 3".
std::string outOfBounds(jsize index, std::size_t length) {
    return "Index " + std::to_string(index) + " out of bounds for length " + std::to_string(length);
}

jobject JNICALL GetObjectArrayElement(JNIEnv* env, jobjectArray arr, jsize index) {
    Ctx c(env, "GetObjectArrayElement");
    Object* a = c.objArray(arr);
    if (!a) return nullptr;
    // The sign is tested first, because a negative index turns into a huge number in the unsigned
    // comparison.
    if (index < 0 || static_cast<std::size_t>(index) >= a->length) {
        c.throwNew("java/lang/ArrayIndexOutOfBoundsException", outOfBounds(index, a->length));
        return nullptr;
    }
    // Makes a new local reference at each call, so a long loop has to delete them or use a frame
    // of its own.
    return c.local(a->elements[static_cast<std::size_t>(index)]);
}

void JNICALL SetObjectArrayElement(JNIEnv* env, jobjectArray arr, jsize index, jobject value) {
    Ctx c(env, "SetObjectArrayElement");
    Object* a = c.objArray(arr);
    Object* v = c.obj(value);
    if (!a) return;
    if (index < 0 || static_cast<std::size_t>(index) >= a->length) {
        c.throwNew("java/lang/ArrayIndexOutOfBoundsException", outOfBounds(index, a->length));
        return;
    }
    // Arrays keep their element type at run time: an Integer stored into a String array is refused
    // although both are objects. Null may be stored in any object array.
    if (v && !c.vm.isInstance(v, a->cls->component)) {
        c.throwNew("java/lang/ArrayStoreException", v->cls->javaName());
        return;
    }
    a->elements[static_cast<std::size_t>(index)] = v;
}

// Maps a primitive kind to its JNI array handle type. Object has no entry, as object arrays have
// functions of their own, so using it with these templates fails to compile.
template <Kind K> struct ArrT;
template <> struct ArrT<Kind::Boolean> { using T = jbooleanArray; };
template <> struct ArrT<Kind::Byte> { using T = jbyteArray; };
template <> struct ArrT<Kind::Char> { using T = jcharArray; };
template <> struct ArrT<Kind::Short> { using T = jshortArray; };
template <> struct ArrT<Kind::Int> { using T = jintArray; };
template <> struct ArrT<Kind::Long> { using T = jlongArray; };
template <> struct ArrT<Kind::Float> { using T = jfloatArray; };
template <> struct ArrT<Kind::Double> { using T = jdoubleArray; };
template <Kind K> using AT = typename ArrT<K>::T;

template <Kind K, int Op>
const char* arrayName() {
    // Op is the index into this list: 0 creates, 1 and 2 get and release the elements, 3 and 4
    // read and write a region. The order must match the numbers used by the templates below.
    static const char* ops[] = {"New%sArray", "Get%sArrayElements", "Release%sArrayElements", "Get%sArrayRegion",
                                "Set%sArrayRegion"};
    // Formatted at the first call of each instantiation and then reused.
    static const std::string name = [] {
        char buf[64];
        std::snprintf(buf, sizeof buf, ops[Op], kindName(K));
        return std::string(buf);
    }();
    return name.c_str();
}

template <Kind K>
AT<K> JNICALL newArray(JNIEnv* env, jsize len) {
    Ctx c(env, arrayName<K, 0>());
    if (len < 0) {
        c.throwNew("java/lang/NegativeArraySizeException", std::to_string(len));
        return nullptr;
    }
    // The injected failure is asked for under the name of the array class, so a test can refuse
    // one element type and let others through.
    if (refused(c, c.vm.primitiveArrayClass(K)->name)) return nullptr;
    return static_cast<AT<K>>(c.local(c.vm.newPrimitiveArray(K, static_cast<std::size_t>(len))));
}

template <Kind K>
CT<K>* JNICALL getArrayElements(JNIEnv* env, AT<K> arr, jboolean* isCopy) {
    Ctx c(env, arrayName<K, 1>());
    Object* a = c.primArray(arr, K);
    if (!a) return nullptr;
    if (isCopy) *isCopy = JNI_TRUE;
    // The size is in bytes. An empty array gets a pin as well, so that its pointer can be released
    // like any other.
    void* p = c.vm.pin(c.ts, PinKind::ArrayElements, a, a->data.size());
    if (!a->data.empty()) std::memcpy(p, a->data.data(), a->data.size());
    return static_cast<CT<K>*>(p);
}

// Translates the release mode for releasePin: 0 copies back and frees, JNI_COMMIT copies back and
// keeps the copy, JNI_ABORT frees without copying. Any other number is reported and then treated
// like 0.
void releaseArray(Ctx& c, Object* a, const void* elems, jint mode, PinKind kind) {
    if (mode != 0 && mode != JNI_COMMIT && mode != JNI_ABORT) {
        c.violate(Rule::BadRelease, "release mode " + std::to_string(mode) + " is none of 0, JNI_COMMIT, JNI_ABORT");
    }
    releasePin(c, elems, kind, a, mode != JNI_ABORT, mode == JNI_COMMIT);
}

template <Kind K>
void JNICALL releaseArrayElements(JNIEnv* env, AT<K> arr, CT<K>* elems, jint mode) {
    // The copy is found by its pointer; the array handle serves to check that the two belong
    // together.
    Ctx c(env, arrayName<K, 2>(), WhilePending);
    Object* a = c.primArray(arr, K);
    releaseArray(c, a, elems, mode, PinKind::ArrayElements);
}

// Decides whether a region may be copied. An array that could not be resolved gives false without
// an exception, a region outside the array gives false with one.
template <Kind K>
bool regionOk(Ctx& c, Object* a, jsize start, jsize len) {
    if (!a) return false;
    // Widened before adding, as in GetStringRegion. The message below adds in long long for the
    // same reason.
    if (start < 0 || len < 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(len) > a->length) {
        c.throwNew("java/lang/ArrayIndexOutOfBoundsException",
                   "Array region " + std::to_string(start) + ".." + std::to_string(static_cast<long long>(start) + len) +
                       " out of bounds for length " + std::to_string(a->length));
        return false;
    }
    return true;
}

template <Kind K>
void JNICALL getArrayRegion(JNIEnv* env, AT<K> arr, jsize start, jsize len, CT<K>* buf) {
    Ctx c(env, arrayName<K, 3>());
    Object* a = c.primArray(arr, K);
    // An empty region is finished here, after its bounds have been checked, so the buffer may then
    // be null.
    if (!regionOk<K>(c, a, start, len) || len == 0) return;
    // The data is kept as bytes, so positions are scaled by the element size: 3 ints from index 2
    // are 12 bytes from offset 8.
    std::memcpy(buf, a->data.data() + static_cast<std::size_t>(start) * sizeof(CT<K>),
                static_cast<std::size_t>(len) * sizeof(CT<K>));
}

template <Kind K>
void JNICALL setArrayRegion(JNIEnv* env, AT<K> arr, jsize start, jsize len, const CT<K>* buf) {
    Ctx c(env, arrayName<K, 4>());
    Object* a = c.primArray(arr, K);
    if (!regionOk<K>(c, a, start, len) || len == 0) return;
    // Writes straight into the array without a pin. Copies handed out earlier by Get*ArrayElements
    // do not see the change.
    std::memcpy(a->data.data() + static_cast<std::size_t>(start) * sizeof(CT<K>), buf,
                static_cast<std::size_t>(len) * sizeof(CT<K>));
}

void* JNICALL GetPrimitiveArrayCritical(JNIEnv* env, jarray arr, jboolean* isCopy) {
    Ctx c(env, "GetPrimitiveArrayCritical", InCritical);
    Object* a = c.array(arr);
    if (!a) return nullptr;
    // Only primitive data can be handed out as plain memory, whatever its element type, so this
    // one function serves all primitive arrays.
    if (a->cls->component) {
        c.violate(Rule::WrongType, "an object array passed to GetPrimitiveArrayCritical");
        return nullptr;
    }
    if (isCopy) *isCopy = JNI_TRUE;
    // A copy as well, with guard bytes around it: what native code writes reaches the array at the
    // release and not before.
    void* p = c.vm.pin(c.ts, PinKind::ArrayCritical, a, a->data.size());
    if (!a->data.empty()) std::memcpy(p, a->data.data(), a->data.size());
    ++c.ts.criticalDepth;
    return p;
}

void JNICALL ReleasePrimitiveArrayCritical(JNIEnv* env, jarray arr, void* elems, jint mode) {
    Ctx c(env, "ReleasePrimitiveArrayCritical", WhilePending | InCritical);
    // The element type is not needed, because the pin knows its size and the array. The modes are
    // those of releaseArray.
    releaseArray(c, c.array(arr), elems, mode, PinKind::ArrayCritical);
}

// --- natives, monitors, the VM -----------------------------------------------------------------------------

jint JNICALL RegisterNatives(JNIEnv* env, jclass clazz, const JNINativeMethod* methods, jint n) {
    Ctx c(env, "RegisterNatives");
    Class* k = c.cls(clazz);
    if (!k || (!methods && n > 0)) return JNI_ERR;
    for (jint i = 0; i < n; ++i) {
        Method* found = nullptr;
        // Only the methods the class declares itself are searched, by name and descriptor
        // together, so overloads stay apart and an inherited native cannot be bound through a
        // subclass.
        for (auto& m : k->methods) {
            if (m->name == methods[i].name && m->desc == methods[i].signature) found = m.get();
        }
        if (!found || !found->isNative) {
            c.throwNew("java/lang/NoSuchMethodError", methods[i].name ? methods[i].name : "(null)");
            // Stops at the first entry that fails. The ones before it stay registered, so after an
            // error the class may be bound in part.
            return JNI_ERR;
        }
        found->registered = methods[i].fnPtr;
    }
    return JNI_OK;
}

jint JNICALL UnregisterNatives(JNIEnv* env, jclass clazz) {
    Ctx c(env, "UnregisterNatives");
    Class* k = c.cls(clazz);
    if (!k) return JNI_ERR;
    // Forgets the pointers of the whole class, not just those of one RegisterNatives call.
    for (auto& m : k->methods) m->registered = nullptr;
    return JNI_OK;
}

// A null object: what the real VM does (NullPointerException), named as the misuse it is.
bool nullMonitor(Ctx& c, Object* o, jobject h) {
    // With an object the answer is false and the caller goes on. A non-null handle without an
    // object gives true with nothing added, as the handle has been through resolve already. Only a
    // null handle goes on to the report and the exception.
    if (o || h) return !o;
    c.violate(Rule::NullArgument, "the object is NULL");
    c.throwNew("java/lang/NullPointerException", "");
    return true;
}

jint JNICALL MonitorEnter(JNIEnv* env, jobject obj) {
    Ctx c(env, "MonitorEnter");
    Object* o = c.obj(obj);
    if (nullMonitor(c, o, obj)) return JNI_ERR;
    c.vm.enterMonitor(c.ts, o);
    return JNI_OK;
}

jint JNICALL MonitorExit(JNIEnv* env, jobject obj) {
    // Allowed while an exception is pending, so that native code can leave a monitor on its error
    // path.
    Ctx c(env, "MonitorExit", WhilePending);
    Object* o = c.obj(obj);
    if (nullMonitor(c, o, obj)) return JNI_ERR;
    // Fails when the calling thread does not hold the monitor, for instance after one exit too
    // many.
    if (!c.vm.exitMonitor(c.ts, o)) {
        c.throwNew("java/lang/IllegalMonitorStateException", "current thread is not owner");
        return JNI_ERR;
    }
    return JNI_OK;
}

jint JNICALL GetJavaVM(JNIEnv* env, JavaVM** vm) {
    Ctx c(env, "GetJavaVM");
    if (!vm) return JNI_ERR;
    *vm = &c.vm.vmBox.vm;
    return JNI_OK;
}

// --- functions no component uses --------------------------------------------------------------------------------

const char* const kSlotNames[] = {
    "reserved0", "reserved1", "reserved2", "reserved3", "GetVersion", "DefineClass", "FindClass",
    "FromReflectedMethod", "FromReflectedField", "ToReflectedMethod", "GetSuperclass", "IsAssignableFrom",
    "ToReflectedField"};

// Called through a stub when native code uses a function this VM lacks. It names the function if
// it can, from the list for the low slots or from the chain for the late ones, and otherwise gives
// the slot number. Then it ends the process.
[[noreturn]] void notImplemented(std::size_t slot) {
    std::size_t named = sizeof kSlotNames / sizeof kSlotNames[0];
    const char* late = slot == 229 ? "NewDirectByteBuffer" : slot == 230 ? "GetDirectBufferAddress"
                     : slot == 231 ? "GetDirectBufferCapacity" : slot == 233 ? "GetModule"
                     : slot == 234 ? "IsVirtualThread" : slot == 235 ? "GetStringUTFLengthAsLong" : nullptr;
    if (late) {
        std::fprintf(stderr, "testjvm: JNI function %s is not implemented by this VM\n", late);
    } else if (slot < named) {
        std::fprintf(stderr, "testjvm: JNI function %s is not implemented by this VM\n", kSlotNames[slot]);
    } else {
        std::fprintf(stderr, "testjvm: JNI function number %zu of the function table is not implemented by this VM\n",
                     slot);
    }
    // abort() need not flush streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

// A function called through the table is not told which slot it came from, so each slot gets its
// own instantiation with the number built in.
template <std::size_t I>
void stubSlot() {
    notImplemented(I);
}

// Treats the function table as an array of pointers and puts the matching stub into each slot.
template <std::size_t... I>
void fillStubs(void** slots, std::index_sequence<I...>) {
    ((slots[I] = reinterpret_cast<void*>(&stubSlot<I>)), ...);
}

// Fills the nine entries for one return kind in the local table t, pasting Name into the member
// names. The assignments are typed, so a template whose signature departs from the JNI header does
// not compile.
#define TESTJVM_FAMILY(K, Name, CType)                                                \
    t.Call##Name##Method = &call<K>;                                                  \
    t.Call##Name##MethodV = &callV<K>;                                                \
    t.Call##Name##MethodA = &callA<K>;                                                \
    t.CallNonvirtual##Name##Method = &callNonvirtual<K>;                              \
    t.CallNonvirtual##Name##MethodV = &callNonvirtualV<K>;                            \
    t.CallNonvirtual##Name##MethodA = &callNonvirtualA<K>;                            \
    t.CallStatic##Name##Method = &callStatic<K>;                                      \
    t.CallStatic##Name##MethodV = &callStaticV<K>;                                    \
    t.CallStatic##Name##MethodA = &callStaticA<K>;

// The four field accessors of one kind. It is not used for Void, as no field has that type.
#define TESTJVM_FIELDS(K, Name)                       \
    t.Get##Name##Field = &getField<K>;                \
    t.Set##Name##Field = &setField<K>;                \
    t.GetStatic##Name##Field = &getStaticField<K>;    \
    t.SetStatic##Name##Field = &setStaticField<K>;

// The five array functions of one primitive kind; the object array functions are set one by one.
#define TESTJVM_ARRAYS(K, Name)                                     \
    t.New##Name##Array = &newArray<K>;                              \
    t.Get##Name##ArrayElements = &getArrayElements<K>;              \
    t.Release##Name##ArrayElements = &releaseArrayElements<K>;      \
    t.Get##Name##ArrayRegion = &getArrayRegion<K>;                  \
    t.Set##Name##ArrayRegion = &setArrayRegion<K>;

// Builds the table in two passes: stubs everywhere first, then the real functions over them. A
// function that is added to this file but not assigned here still ends in notImplemented.
JNINativeInterface_ makeTable() {
    JNINativeInterface_ t{};
    // Must come before the assignments, which it would otherwise overwrite. The number of slots
    // follows from the size of the table, so a JNI header with more functions gets more stubs.
    fillStubs(reinterpret_cast<void**>(&t), std::make_index_sequence<sizeof(t) / sizeof(void*)>());
    // The reserved slots are not functions, so their stubs are taken out again.
    t.reserved0 = t.reserved1 = t.reserved2 = t.reserved3 = nullptr;
    t.GetVersion = &GetVersion;
    t.FindClass = &FindClass;
    t.GetSuperclass = &GetSuperclass;
    t.IsAssignableFrom = &IsAssignableFrom;
    t.Throw = &Throw;
    t.ThrowNew = &ThrowNew;
    t.ExceptionOccurred = &ExceptionOccurred;
    t.ExceptionDescribe = &ExceptionDescribe;
    t.ExceptionClear = &ExceptionClear;
    t.FatalError = &FatalError;
    t.PushLocalFrame = &PushLocalFrame;
    t.PopLocalFrame = &PopLocalFrame;
    t.NewGlobalRef = &NewGlobalRef;
    t.DeleteGlobalRef = &DeleteGlobalRef;
    t.DeleteLocalRef = &DeleteLocalRef;
    t.IsSameObject = &IsSameObject;
    t.NewLocalRef = &NewLocalRef;
    t.EnsureLocalCapacity = &EnsureLocalCapacity;
    t.AllocObject = &AllocObject;
    t.NewObject = &NewObject;
    t.NewObjectV = &NewObjectV;
    t.NewObjectA = &NewObjectA;
    t.GetObjectClass = &GetObjectClass;
    t.IsInstanceOf = &IsInstanceOf;
    t.GetMethodID = &GetMethodID;
    TESTJVM_FAMILY(Kind::Object, Object, jobject)
    TESTJVM_FAMILY(Kind::Boolean, Boolean, jboolean)
    TESTJVM_FAMILY(Kind::Byte, Byte, jbyte)
    TESTJVM_FAMILY(Kind::Char, Char, jchar)
    TESTJVM_FAMILY(Kind::Short, Short, jshort)
    TESTJVM_FAMILY(Kind::Int, Int, jint)
    TESTJVM_FAMILY(Kind::Long, Long, jlong)
    TESTJVM_FAMILY(Kind::Float, Float, jfloat)
    TESTJVM_FAMILY(Kind::Double, Double, jdouble)
    TESTJVM_FAMILY(Kind::Void, Void, void)
    t.GetFieldID = &GetFieldID;
    t.GetStaticFieldID = &GetStaticFieldID;
    t.GetStaticMethodID = &GetStaticMethodID;
    TESTJVM_FIELDS(Kind::Object, Object)
    TESTJVM_FIELDS(Kind::Boolean, Boolean)
    TESTJVM_FIELDS(Kind::Byte, Byte)
    TESTJVM_FIELDS(Kind::Char, Char)
    TESTJVM_FIELDS(Kind::Short, Short)
    TESTJVM_FIELDS(Kind::Int, Int)
    TESTJVM_FIELDS(Kind::Long, Long)
    TESTJVM_FIELDS(Kind::Float, Float)
    TESTJVM_FIELDS(Kind::Double, Double)
    t.NewString = &NewString;
    t.GetStringLength = &GetStringLength;
    t.GetStringChars = &GetStringChars;
    t.ReleaseStringChars = &ReleaseStringChars;
    t.NewStringUTF = &NewStringUTF;
    t.GetStringUTFLength = &GetStringUTFLength;
    t.GetStringUTFChars = &GetStringUTFChars;
    t.ReleaseStringUTFChars = &ReleaseStringUTFChars;
    t.GetArrayLength = &GetArrayLength;
    t.NewObjectArray = &NewObjectArray;
    t.GetObjectArrayElement = &GetObjectArrayElement;
    t.SetObjectArrayElement = &SetObjectArrayElement;
    TESTJVM_ARRAYS(Kind::Boolean, Boolean)
    TESTJVM_ARRAYS(Kind::Byte, Byte)
    TESTJVM_ARRAYS(Kind::Char, Char)
    TESTJVM_ARRAYS(Kind::Short, Short)
    TESTJVM_ARRAYS(Kind::Int, Int)
    TESTJVM_ARRAYS(Kind::Long, Long)
    TESTJVM_ARRAYS(Kind::Float, Float)
    TESTJVM_ARRAYS(Kind::Double, Double)
    t.RegisterNatives = &RegisterNatives;
    t.UnregisterNatives = &UnregisterNatives;
    t.MonitorEnter = &MonitorEnter;
    t.MonitorExit = &MonitorExit;
    t.GetJavaVM = &GetJavaVM;
    t.GetStringRegion = &GetStringRegion;
    t.GetStringUTFRegion = &GetStringUTFRegion;
    t.GetPrimitiveArrayCritical = &GetPrimitiveArrayCritical;
    t.ReleasePrimitiveArrayCritical = &ReleasePrimitiveArrayCritical;
    t.GetStringCritical = &GetStringCritical;
    t.ReleaseStringCritical = &ReleaseStringCritical;
    t.NewWeakGlobalRef = &NewWeakGlobalRef;
    t.DeleteWeakGlobalRef = &DeleteWeakGlobalRef;
    t.ExceptionCheck = &ExceptionCheck;
    t.GetObjectRefType = &GetObjectRefType;
    return t;
}

}  // namespace

// The table is built at the first call, and C++ makes that initialisation safe between threads.
// Later calls return the same address, and the table is constant from then on.
const JNINativeInterface_* envTable() {
    static const JNINativeInterface_ table = makeTable();
    return &table;
}

}  // namespace testjvm
