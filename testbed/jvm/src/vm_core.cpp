// The VM's object model: classes, objects, references, frames, threads,
// method invocation and rule records.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm_impl.h"

#ifdef _WIN32
// Models a small Java VM in memory and records breaches of the JNI rules by the native code that
// uses it. Classes, objects and thread states are owned by the VM, while native code sees only
// handles that newRef issues and resolve turns back into objects. Each local handle belongs to a
// frame of a thread, so popping a frame or detaching a thread marks its handles dead, and a later
// use can be reported with the cause. invoke joins these parts: it pushes a frame, wraps the
// arguments as locals, runs the body without the VM lock and resolves the result before popping. A
// process-wide registry under its own mutex tells which VMs still exist.
extern "C" __declspec(dllimport) unsigned long __stdcall GetCurrentThreadId();
#else
#include <pthread.h>
#endif

namespace testjvm {

namespace {
// Handles of deleted references are remembered so a later use can be named
// precisely; beyond this many the oldest are forgotten (then reported as
// invalid references).
constexpr std::size_t kRememberedDeadRefs = 1'000'000;

// Guards the list behind registry(). It is not recursive, so code that runs while it is held must
// not create or destroy a VM on the same thread.
std::mutex registryMutex;
// The list is a function-local static, built on first use, so a VM created during static
// initialization elsewhere still finds it ready. Callers hold registryMutex.
std::vector<Impl*>& registry() {
    static std::vector<Impl*> vms;
    return vms;
}

// The longest result is "0x" and 16 digits plus the terminator, 19 bytes, so the buffer cannot
// truncate a 64-bit value.
std::string hex(uintptr_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}
}  // namespace

std::string_view ruleName(Rule rule) {
    switch (rule) {
    case Rule::InvalidReference: return "InvalidReference";
    case Rule::DeletedLocalReference: return "DeletedLocalReference";
    case Rule::EndedFrameReference: return "EndedFrameReference";
    case Rule::ForeignThreadReference: return "ForeignThreadReference";
    case Rule::DeletedGlobalReference: return "DeletedGlobalReference";
    case Rule::WrongReferenceKind: return "WrongReferenceKind";
    case Rule::WrongEnvThread: return "WrongEnvThread";
    case Rule::ExceptionPending: return "ExceptionPending";
    case Rule::UnreleasedString: return "UnreleasedString";
    case Rule::UnreleasedArray: return "UnreleasedArray";
    case Rule::BadRelease: return "BadRelease";
    case Rule::BufferOverrun: return "BufferOverrun";
    case Rule::LocalFrameMismatch: return "LocalFrameMismatch";
    case Rule::WrongType: return "WrongType";
    case Rule::WrongMethod: return "WrongMethod";
    case Rule::WrongField: return "WrongField";
    case Rule::NullArgument: return "NullArgument";
    case Rule::InvalidArgument: return "InvalidArgument";
    case Rule::MalformedUtf8: return "MalformedUtf8";
    case Rule::ThreadState: return "ThreadState";
    }
    // Reached only by a value outside the enumerators above. With no default case in the switch,
    // compilers can warn when a new rule has no name here.
    return "?";
}

const char* kindName(Kind k) {
    switch (k) {
    case Kind::Boolean: return "Boolean";
    case Kind::Byte: return "Byte";
    case Kind::Char: return "Char";
    case Kind::Short: return "Short";
    case Kind::Int: return "Int";
    case Kind::Long: return "Long";
    case Kind::Float: return "Float";
    case Kind::Double: return "Double";
    case Kind::Object: return "Object";
    case Kind::Void: return "Void";
    }
    return "?";
}

// Gives the bytes per element that newPrimitiveArray multiplies by. Object and Void fall to the
// default and get the size of a pointer.
std::size_t kindSize(Kind k) {
    switch (k) {
    case Kind::Boolean: return sizeof(jboolean);
    case Kind::Byte: return sizeof(jbyte);
    case Kind::Char: return sizeof(jchar);
    case Kind::Short: return sizeof(jshort);
    case Kind::Int: return sizeof(jint);
    case Kind::Long: return sizeof(jlong);
    case Kind::Float: return sizeof(jfloat);
    case Kind::Double: return sizeof(jdouble);
    default: return sizeof(void*);
    }
}

namespace {
// Length of one field descriptor at the start of `d`, or 0 when malformed.
std::size_t descriptorLength(std::string_view d) {
    // Leading '[' are skipped and counted in the result: "[[I" gives 3, and "Lfoo;I" gives 5
    // because only the first descriptor is measured. Brackets with no element type after them, and
    // the empty class name in "L;", give 0.
    std::size_t i = 0;
    while (i < d.size() && d[i] == '[') ++i;
    if (i >= d.size()) return 0;
    switch (d[i]) {
    case 'Z': case 'B': case 'C': case 'S': case 'I': case 'J': case 'F': case 'D': return i + 1;
    case 'L': {
        auto semi = d.find(';', i);
        if (semi == std::string_view::npos || semi == i + 1) return 0;
        return semi + 1;
    }
    default: return 0;
    }
}
}  // namespace

// The descriptor must fill the whole string, so "II" is refused, and so is "V", which is not a
// field type. The final cast relies on the primitive Kind enumerators having their descriptor
// letters as values; primitiveArrayClass relies on the same in the other direction.
std::optional<Kind> kindOfFieldDescriptor(std::string_view desc) {
    if (desc.empty() || descriptorLength(desc) != desc.size()) return std::nullopt;
    if (desc[0] == '[' || desc[0] == 'L') return Kind::Object;
    return static_cast<Kind>(desc[0]);
}

// Walks the parameters one descriptor at a time. For "(I[J)V", i goes from 1 to 2 after "I" and to
// 4 after "[J", where it meets ')', and the rest, "V", is the return type. The shortest accepted
// form is "()V", hence the length test of 3. Any malformed part makes the whole result empty.
std::optional<Signature> parseSignature(std::string_view desc) {
    if (desc.size() < 3 || desc[0] != '(') return std::nullopt;
    Signature s;
    std::size_t i = 1;
    while (i < desc.size() && desc[i] != ')') {
        std::size_t n = descriptorLength(desc.substr(i));
        if (n == 0) return std::nullopt;
        auto p = desc.substr(i, n);
        s.paramTypes.emplace_back(p);
        s.params.push_back(*kindOfFieldDescriptor(p));
        i += n;
    }
    // The loop also stops when the text runs out, so a missing ')' is caught here before the
    // return type is cut from behind it.
    if (i >= desc.size()) return std::nullopt;
    auto ret = desc.substr(i + 1);
    if (ret == "V") {
        s.ret = Kind::Void;
    } else {
        auto k = kindOfFieldDescriptor(ret);
        if (!k) return std::nullopt;
        s.ret = *k;
    }
    s.retType = std::string(ret);
    return s;
}

// Only the slashes change, so an array class keeps its descriptor form: "[Ljava/lang/String;"
// becomes "[Ljava.lang.String;".
std::string Class::javaName() const {
    std::string n = name;
    std::replace(n.begin(), n.end(), '/', '.');
    return n;
}

// ---------------------------------------------------------------------------

Impl::Impl(Vm* vm, VmOptions opts) : owner(vm), options(std::move(opts)) {
    // The order matters: the classes are defined before the creating thread is attached, and the
    // VM enters the registry last, so whileAlive and getCreatedJavaVMs cannot hand out a
    // half-built VM. The creating thread is attached with byNative false, so settleEndedThreads
    // does not report it if it ends while attached.
    vmBox.vm.functions = invokeTable();
    vmBox.impl = this;
    defineLangClasses(*this);
    defineUtilClasses(*this);
    attachCurrent(false);
    std::lock_guard g(registryMutex);
    registry().push_back(this);
}

// Taking the registry lock makes destruction wait for a whileAlive callback in progress. The entry
// is gone before the members are destroyed.
Impl::~Impl() {
    std::lock_guard g(registryMutex);
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// The violation is stored first and the program goes on unless abortOnViolation is set. With that
// option the message is printed even if printViolations is off, so that an abort does not happen
// without its reason.
void Impl::violate(Rule rule, std::string_view function, std::string detail) {
    violationList.push_back(Violation{rule, std::string(function), detail});
    if (options.printViolations || options.abortOnViolation) {
        std::fprintf(stderr, "testjvm: JNI rule violated [%s] in %.*s: %s\n", std::string(ruleName(rule)).c_str(),
                     static_cast<int>(function.size()), function.data(), detail.c_str());
        std::fflush(stderr);
    }
    if (options.abortOnViolation) std::abort();
}

void Impl::warn(std::string text) {
    // Must come before the push_back, which moves the text away.
    if (options.printViolations) std::fprintf(stderr, "testjvm: warning: %s\n", text.c_str());
    warningList.push_back(std::move(text));
}

// Decides whether this allocation should fail on purpose, and uses up the matching fault as it
// does so. With skip 2 and count 1, the first two allocations of the class succeed, the third
// fails and later ones succeed. Each call is thus one allocation attempt and must not be made just
// to look.
bool Impl::allocationFails(std::string_view className) {
    for (auto& f : allocationFaults) {
        // A used-up fault is passed over, so a later entry for the same class can take its turn.
        if (f.className != className || f.count == 0) continue;
        if (f.skip > 0) {
            --f.skip;
            return false;
        }
        --f.count;
        return true;
    }
    return false;
}

// Milliseconds since the epoch; a set fixedNow replaces the system clock and makes time stand
// still.
int64_t Impl::now() const {
    if (fixedNow) return *fixedNow;
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// --- threads -----------------------------------------------------------------

#ifdef _WIN32
ThreadKey currentThreadKey() { return GetCurrentThreadId(); }
#else
ThreadKey currentThreadKey() { return static_cast<ThreadKey>(pthread_self()); }
#endif

// Only queues the key, under endedMu, so it needs no access to the VM's other state.
// settleEndedThreads does the real work later, on a thread that is using the VM.
void Impl::noteEndedThread(ThreadKey id) {
    std::lock_guard g(endedMu);
    endedThreads.push_back(id);
    threadsEnded.store(true, std::memory_order_release);
}

void Impl::settleEndedThreads() {
    // Cheap way out for the usual case; currentThread comes through here on each call, and the
    // atomic flag spares it the mutex.
    if (!threadsEnded.load(std::memory_order_acquire)) return;
    std::vector<ThreadKey> ended;
    {
        std::lock_guard g(endedMu);
        ended.swap(endedThreads);
        // Cleared while endedMu is held, together with the swap. A thread noted afterwards sets
        // the flag again, so its entry is not lost.
        threadsEnded.store(false, std::memory_order_relaxed);
    }
    for (ThreadKey id : ended) {
        auto it = attached.find(id);
        // Threads already detached, threads not attached through the native call and daemon
        // threads are not reported.
        if (it == attached.end() || !it->second->attachedByNative || it->second->daemon) continue;
        violate(Rule::ThreadState, "thread end",
                "a thread attached by AttachCurrentThread ended without DetachCurrentThread (the Java VM would wait "
                "for it for ever at shutdown)");
        detach(*it->second);
    }
}

ThreadState* Impl::currentThread() {
    // Settled before the lookup because the system may give an ended thread's id to a new thread,
    // which would otherwise find the old thread's state and count as attached.
    settleEndedThreads();
    auto it = attached.find(currentThreadKey());
    return it == attached.end() ? nullptr : it->second;
}

// Attaching twice is harmless: the existing state is returned, and its attachedByNative keeps the
// value from the first attach.
ThreadState& Impl::attachCurrent(bool byNative) {
    if (ThreadState* ts = currentThread()) return *ts;
    auto ts = std::make_unique<ThreadState>();
    ts->box = std::make_unique<EnvBox>();
    ts->box->env.functions = envTable();
    ts->box->ts = ts.get();
    ts->box->vm = this;
    ts->tid = currentThreadKey();
    ts->attachedByNative = byNative;
    ThreadState& ref = *ts;
    // The base frame has a capacity of SIZE_MAX, so locals created outside any method call do not
    // cause the capacity warning.
    pushFrame(ref, false, false, SIZE_MAX);
    attached[ref.tid] = &ref;
    threads.push_back(std::move(ts));
    return ref;
}

// The ThreadState leaves the attached map but stays owned by threads, so the thread pointers in
// reference records remain valid and a late use can still be reported. Attaching the same thread
// again builds a new state.
void Impl::detach(ThreadState& ts) {
    releaseMonitors(ts);  // as DetachCurrentThread does
    // Every local of the thread lives in one of its frames.
    while (!ts.frames.empty()) popFrame(ts, DeathReason::ThreadDetached);
    ts.pending = nullptr;
    ts.detached = true;
    attached.erase(ts.tid);
}

// --- monitors ------------------------------------------------------------------

void Impl::enterMonitor(ThreadState& ts, Object* o) {
    // A loop, because several waiters wake at once and another may take the monitor before this
    // thread has the VM lock back.
    while (o->monitorOwner && o->monitorOwner != &ts) {
        uint64_t seen;
        {
            std::lock_guard g(monitorMu);
            // Read before the VM lock is given up. If the owner frees the monitor between
            // releaseAll and the wait, the generation already differs from this value and the wait
            // returns at once, so the wakeup cannot be missed.
            seen = monitorGeneration;
        }
        // The owner needs the VM lock to leave its monitor, so waiting with it held would
        // deadlock. All recursive levels are dropped, and the same number is taken again
        // afterwards.
        int levels = mu.releaseAll();
        {
            std::unique_lock g(monitorMu);
            monitorFreed.wait(g, [&] { return monitorGeneration != seen; });
        }
        mu.reacquire(levels);
    }
    // Still owned here means owned by this thread: a nested entry, which only raises the count and
    // must not list the object twice.
    if (!o->monitorOwner) {
        o->monitorOwner = &ts;
        ts.monitors.push_back(o);
    }
    ++o->monitorCount;
}

namespace {
// The generation is shared by all monitors of the VM, so this wakes waiters of other objects too;
// they check their own owner and wait again. The caller takes the object off the thread's list.
void freeMonitor(Impl& vm, Object* o) {
    o->monitorOwner = nullptr;
    o->monitorCount = 0;
    {
        std::lock_guard g(vm.monitorMu);
        ++vm.monitorGeneration;
    }
    vm.monitorFreed.notify_all();
}
}  // namespace

// Undoes one entry; the monitor becomes free only when the count reaches 0. Returns false and
// changes nothing if this thread is not the owner.
bool Impl::exitMonitor(ThreadState& ts, Object* o) {
    if (o->monitorOwner != &ts) return false;
    if (--o->monitorCount == 0) {
        ts.monitors.erase(std::find(ts.monitors.begin(), ts.monitors.end(), o));
        freeMonitor(*this, o);
    }
    return true;
}

void Impl::releaseMonitors(ThreadState& ts) {
    // Frees each monitor whatever its entry count. freeMonitor does not touch the list, so it can
    // be walked here and cleared afterwards.
    for (Object* o : ts.monitors) freeMonitor(*this, o);
    ts.monitors.clear();
}

// --- classes -------------------------------------------------------------------

Class& Impl::defineClass(std::string_view name, Class* super) {
    auto it = classes.find(name);
    if (it != classes.end()) return *it->second;
    auto c = std::make_unique<Class>();
    c->name = std::string(name);
    c->super = super;
    Class& ref = *c;
    classes.emplace(c->name, std::move(c));
    // While cClass is still null, early in the set-up, a class gets no mirror object here.
    if (cClass) {
        ref.mirror = allocate(cClass);
        ref.mirror->classOf = &ref;
    }
    return ref;
}

// Array classes are made on demand by peeling one '[' per call. "[[I" asks for "[I", which becomes
// the primitive int array class, and arrayClassOf then wraps it. An unknown element class gives
// null and defines nothing.
Class* Impl::findClass(std::string_view name) {
    auto it = classes.find(name);
    if (it != classes.end()) return it->second.get();
    if (name.size() < 2 || name[0] != '[') return nullptr;
    auto rest = name.substr(1);
    if (rest.size() == 1) {
        if (!kindOfFieldDescriptor(rest) || rest == "V") return nullptr;
        return primitiveArrayClass(static_cast<Kind>(rest[0]));
    }
    Class* component = nullptr;
    if (rest[0] == '[') component = findClass(rest);
    else if (rest[0] == 'L' && rest.back() == ';') component = findClass(rest.substr(1, rest.size() - 2));
    return component ? arrayClassOf(component) : nullptr;
}

Class* Impl::arrayClassOf(Class* component) {
    std::string name = component->isArray || component->name.size() == 1 ? "[" + component->name
                                                                          : "[L" + component->name + ";";
    if (auto it = classes.find(name); it != classes.end()) return it->second.get();
    Class& c = defineClass(name, cObject);
    c.isArray = true;
    c.component = component;
    c.elementKind = Kind::Object;
    return &c;
}

// The cast turns the kind back into its descriptor letter, so Kind::Int gives "[I". The component
// stays null, which is how isAssignable tells these arrays from arrays of objects.
Class* Impl::primitiveArrayClass(Kind k) {
    std::string name = std::string("[") + static_cast<char>(k);
    if (auto it = classes.find(name); it != classes.end()) return it->second.get();
    Class& c = defineClass(name, cObject);
    c.isArray = true;
    c.elementKind = k;
    return &c;
}

// A malformed descriptor aborts, since it is a mistake in the class definitions and not in the
// code under test. The Field lives on the heap, so its address, recorded in fieldIds, stays valid
// as the class gains more fields.
Field& Impl::addField(Class& c, std::string_view name, std::string_view desc, bool isStatic, jvalue initial) {
    auto kind = kindOfFieldDescriptor(desc);
    if (!kind) {
        std::fprintf(stderr, "testjvm: malformed field descriptor %.*s\n", static_cast<int>(desc.size()),
                     desc.data());
        std::abort();
    }
    auto f = std::make_unique<Field>(Field{&c, std::string(name), std::string(desc), *kind, isStatic, initial});
    Field& ref = *f;
    fieldIds.insert(&ref);
    c.fields.push_back(std::move(f));
    return ref;
}

Method& Impl::addMethod(Class& c, std::string_view name, std::string_view desc, bool isStatic, NativeBody body) {
    auto sig = parseSignature(desc);
    if (!sig) {
        std::fprintf(stderr, "testjvm: malformed method descriptor %.*s\n", static_cast<int>(desc.size()),
                     desc.data());
        std::abort();
    }
    auto m = std::make_unique<Method>();
    m->owner = &c;
    m->name = std::string(name);
    m->desc = std::string(desc);
    m->sig = std::move(*sig);
    m->isStatic = isStatic;
    m->internal = std::move(body);
    Method& ref = *m;
    methodIds.insert(&ref);
    // Any constructor, with whatever descriptor, stops findMethod from supplying the implicit one.
    if (name == "<init>") c.declaredConstructor = true;
    c.methods.push_back(std::move(m));
    return ref;
}

// The hash comes from a running generator and not from the address, so it follows the order of
// allocation; the mask keeps it non-negative. The VM owns the object, and the returned pointer
// survives growth of the list.
Object* Impl::allocate(Class* c) {
    auto o = std::make_unique<Object>();
    o->cls = c;
    nextHash = nextHash * 1103515245u + 12345u;
    o->hash = static_cast<int32_t>((nextHash >> 1) & 0x7fffffff);
    objects.push_back(std::move(o));
    return objects.back().get();
}

Object* Impl::newString(std::u16string s) {
    Object* o = allocate(cString);
    o->str = std::move(s);
    return o;
}

// Takes the class of the elements, not of the array. All elements start as null.
Object* Impl::newObjectArray(Class* component, std::size_t n) {
    Object* o = allocate(arrayClassOf(component));
    o->elements.assign(n, nullptr);
    o->length = n;
    return o;
}

Object* Impl::newPrimitiveArray(Kind k, std::size_t n) {
    Object* o = allocate(primitiveArrayClass(k));
    // The storage is counted in bytes and length in elements: three ints take 12 zeroed bytes with
    // length 3.
    o->data.assign(n * kindSize(k), 0);
    o->length = n;
    return o;
}

// Arrays of objects follow their components, so String[] passes as Object[], while int[] does not
// because it has no component. A null class on either side is never assignable.
bool Impl::isAssignable(const Class* from, const Class* to) const {
    if (!from || !to) return false;
    if (to == cObject || from == to) return true;
    if (from->isArray && to->isArray) {
        if (from->component && to->component) return isAssignable(from->component, to->component);
        return false;
    }
    for (const Class* c = from->super; c; c = c->super) {
        if (c == to) return true;
    }
    return false;
}

// Searches from the class upwards, so a field of a subclass hides one of the same name and
// descriptor above it.
Field* Impl::findField(Class* c, std::string_view name, std::string_view desc, bool isStatic) {
    for (Class* k = c; k; k = k->super) {
        for (auto& f : k->fields) {
            if (f->isStatic == isStatic && f->name == name && f->desc == desc) return f.get();
        }
    }
    return nullptr;
}

Method* Impl::findMethod(Class* c, std::string_view name, std::string_view desc, bool isStatic) {
    bool ctor = name == "<init>";
    for (Class* k = c; k; k = k->super) {
        for (auto& m : k->methods) {
            if (m->isStatic == isStatic && m->name == name && m->desc == desc) return m.get();
        }
        if (ctor) break;  // constructors are not inherited
    }
    // Made on the first lookup and stored in the class, so later lookups find it in the loop above
    // and get the same method pointer.
    if (ctor && !isStatic && desc == "()V" && !c->declaredConstructor && !c->isArray) {
        // The implicit constructor of a class that declares none.
        Method& m = addMethod(*c, "<init>", "()V", false, [](Impl& vm, ThreadState& ts, Object* self, const jvalue*) {
            Class* super = self->cls->super;
            if (super) {
                if (Method* sm = vm.findMethod(super, "<init>", "()V", false)) vm.invoke(ts, sm, self, nullptr);
            }
            return jvalue{};
        });
        // addMethod has just set this flag; it is cleared again because the class itself still
        // declares no constructor.
        c->declaredConstructor = false;
        return &m;
    }
    return nullptr;
}

// Finds the override that an object of class c would run. The walk goes from c up to the owner of
// m and falls back to m when nothing matches.
Method* Impl::findVirtual(Class* c, const Method* m) {
    for (Class* k = c; k; k = k->super) {
        for (auto& cand : k->methods) {
            if (!cand->isStatic && cand->name == m->name && cand->desc == m->desc) return cand.get();
        }
        if (k == m->owner) break;
    }
    return const_cast<Method*>(m);
}

// An instance field has an entry in the object only once it has been set; until then it reads as
// zero or null. Static values live in the Field, and o is not used for them.
jvalue Impl::fieldValue(Object* o, const Field* f) {
    if (f->isStatic) return f->staticValue;
    for (const auto& [field, value] : o->fields) {
        if (field == f) return value;
    }
    return jvalue{};
}

void Impl::setFieldValue(Object* o, const Field* f, jvalue v) {
    if (f->isStatic) {
        const_cast<Field*>(f)->staticValue = v;
        return;
    }
    for (auto& [field, value] : o->fields) {
        if (field == f) {
            value = v;
            return;
        }
    }
    o->fields.emplace_back(f, v);
}

// --- references -------------------------------------------------------------------

jobject Impl::newRef(ThreadState& ts, Object* o, RefKind kind) {
    if (!o) return nullptr;
    if (ts.frames.empty()) pushFrame(ts, false, false, SIZE_MAX);
    // The low two bits carry the kind and the rest a running number: number 5 with a kind value of
    // 1 gives 5 * 4 + 1 = 21. As the number only advances, a dead handle is not mistaken for a
    // newer reference.
    uintptr_t handle = (nextRef++ << 2) | static_cast<uintptr_t>(kind);
    RefRecord r{o, kind};
    if (kind == RefKind::Local) {
        Frame& f = ts.frames.back();
        r.thread = &ts;
        r.frame = f.id;
        f.locals.push_back(handle);
        ++f.live;
        // The warning comes once per frame, at the first local beyond the capacity. live counts
        // locals not yet deleted, while the locals list keeps deleted handles until the frame is
        // popped.
        if (f.live > f.capacity && !f.warned) {
            f.warned = true;
            warn("a local frame holds " + std::to_string(f.live) + " local references, more than its capacity of " +
                 std::to_string(f.capacity) + " (EnsureLocalCapacity or PushLocalFrame would make room)");
        }
    }
    if (kind == RefKind::Global) ++liveGlobals;
    if (kind == RefKind::Weak) ++liveWeaks;
    refs.emplace(handle, r);
    return reinterpret_cast<jobject>(handle);
}

RefRecord* Impl::record(jobject h) {
    auto it = refs.find(reinterpret_cast<uintptr_t>(h));
    return it == refs.end() ? nullptr : &it->second;
}

// Turns a handle into its object and reports misuse on the way. A dead or foreign reference still
// yields its object after the report, so the caller can carry on and show further violations; only
// a null or unknown handle yields null. Null by itself is not reported here.
Object* Impl::resolve(ThreadState& ts, jobject h, std::string_view function) {
    if (!h) return nullptr;
    RefRecord* r = record(h);
    if (!r) {
        violate(Rule::InvalidReference, function,
                "handle " + hex(reinterpret_cast<uintptr_t>(h)) + " is not a reference of this VM");
        return nullptr;
    }
    switch (r->death) {
    case DeathReason::Alive: break;
    case DeathReason::Deleted:
        if (r->kind == RefKind::Local) {
            violate(Rule::DeletedLocalReference, function,
                    "local reference to a " + r->obj->cls->javaName() + " used after DeleteLocalRef");
        } else {
            violate(Rule::DeletedGlobalReference, function,
                    std::string(r->kind == RefKind::Global ? "global" : "weak global") + " reference to a " +
                        r->obj->cls->javaName() + " used after its deletion");
        }
        return r->obj;
    case DeathReason::FrameEnded:
        violate(Rule::EndedFrameReference, function,
                "local reference to a " + r->obj->cls->javaName() +
                    " used after its frame ended (the native method returned or PopLocalFrame)");
        return r->obj;
    case DeathReason::ThreadDetached:
        violate(Rule::EndedFrameReference, function,
                "local reference to a " + r->obj->cls->javaName() + " used after its thread detached");
        return r->obj;
    }
    if (r->kind == RefKind::Local && r->thread != &ts) {
        violate(Rule::ForeignThreadReference, function,
                "local reference to a " + r->obj->cls->javaName() + " created on another thread");
    }
    return r->obj;
}

void Impl::killRef(uintptr_t handle, RefRecord& r, DeathReason why) {
    // A reference dies once. A second call would lower the live counts again and queue the handle
    // twice.
    if (r.death != DeathReason::Alive) return;
    r.death = why;
    if (r.kind == RefKind::Global && liveGlobals) --liveGlobals;
    if (r.kind == RefKind::Weak && liveWeaks) --liveWeaks;
    if (r.kind == RefKind::Local && r.thread) {
        for (auto it = r.thread->frames.rbegin(); it != r.thread->frames.rend(); ++it) {
            if (it->id == r.frame) {
                if (it->live) --it->live;
                break;
            }
        }
    }
    deadRefs.push_back(handle);
    // Records stay in refs after death so that resolve can name the cause. Once the oldest are
    // dropped, their handles are reported as invalid references.
    while (deadRefs.size() > kRememberedDeadRefs) {
        refs.erase(deadRefs.front());
        deadRefs.pop_front();
    }
}

void Impl::pushFrame(ThreadState& ts, bool native, bool pushed, std::size_t capacity) {
    ts.frames.push_back(Frame{nextFrame++, native, pushed, capacity, {}, 0, false});
}

// Needs at least one frame. Locals deleted earlier keep their own cause of death, because only
// those still alive are marked with why.
void Impl::popFrame(ThreadState& ts, DeathReason why) {
    Frame f = std::move(ts.frames.back());
    ts.frames.pop_back();
    for (uintptr_t h : f.locals) {
        auto it = refs.find(h);
        if (it != refs.end() && it->second.death == DeathReason::Alive) {
            it->second.death = why;
            deadRefs.push_back(h);
        }
    }
    while (deadRefs.size() > kRememberedDeadRefs) {
        refs.erase(deadRefs.front());
        deadRefs.pop_front();
    }
}

// Hands native code a separate buffer with a guard area on both sides. The guard byte fills the
// payload as well, so the caller must copy the contents in afterwards. The pin is filed under the
// pointer native code receives, which is how it can be found again, and it notes the thread and
// the index of its current frame.
void* Impl::pin(ThreadState& ts, PinKind kind, Object* obj, std::size_t bytes) {
    Pin p{kind, obj, &ts, ts.frames.empty() ? 0 : ts.frames.size() - 1, bytes,
          std::make_unique<unsigned char[]>(bytes + 2 * Pin::kGuard), false};
    std::memset(p.storage.get(), Pin::kGuardByte, bytes + 2 * Pin::kGuard);
    void* ptr = p.data();
    pins.emplace(ptr, std::move(p));
    return ptr;
}

// --- exceptions and invocation ------------------------------------------------------

Object* Impl::makeThrowable(Class* c, std::u16string_view message, bool hasMessage) {
    Object* e = allocate(c);
    if (hasMessage) {
        Field* f = findField(cThrowable, "detailMessage", "Ljava/lang/String;", false);
        setFieldValue(e, f, J(newString(std::u16string(message))));
    }
    return e;
}

void Impl::throwNew(ThreadState& ts, std::string_view className, std::u16string_view message) {
    Class* c = findClass(className);
    // An unknown class name still leaves an exception pending, as a plain throwable. Any exception
    // already pending is replaced.
    if (!c) c = cThrowable;
    ts.pending = makeThrowable(c, message);
}

void Impl::throwNew(ThreadState& ts, std::string_view className, std::string_view asciiMessage) {
    throwNew(ts, className, std::u16string_view(utf8ToUtf16(asciiMessage)));
}

// Internal methods run at once with the VM lock held, without a frame, and receive objects.
// Methods with a body get handles in a frame of their own instead. For those, args must hold an
// entry for each parameter of the signature.
jvalue Impl::invoke(ThreadState& ts, Method* m, Object* self, const jvalue* args) {
    if (m->internal) return m->internal(*this, ts, self, args);
    if (m->isNative || !m->body) {
        throwNew(ts, "java/lang/UnsatisfiedLinkError",
                 m->owner->javaName() + "." + m->name + m->desc + " cannot be called from native code in this VM");
        return {};
    }
    // Leaves room for the arguments plus 16 further locals even if localCapacity is small: two
    // parameters give at least 18.
    pushFrame(ts, false, false, std::max<std::size_t>(options.localCapacity, m->sig.params.size() + 16));
    Invocation inv{*owner, &ts.box->env, self ? newLocal(ts, self) : nullptr, {}};
    for (std::size_t i = 0; i < m->sig.params.size(); ++i) {
        jvalue a = args[i];
        if (m->sig.params[i] == Kind::Object) a.l = newLocal(ts, O(a));
        inv.args.push_back(a);
    }
    // The body runs like Java code: without the VM lock, so that it may wait for other
    // threads that use the VM (a native it calls may wait for a thread that calls back).
    int levels = mu.releaseAll();
    jvalue r = m->body(inv);
    mu.reacquire(levels);
    jvalue out = r;
    // Must precede popFrame: the returned handle is usually a local of this frame, and after the
    // pop its use would be reported as a reference from an ended frame.
    if (m->sig.ret == Kind::Object) out = J(resolve(ts, r.l, m->name));
    popFrame(ts);
    // With an exception pending, the method has no result; callers see zero or null whatever the
    // body returned.
    if (ts.pending) out = jvalue{};
    return out;
}

jvalue Impl::invokeVirtual(ThreadState& ts, Object* self, std::string_view name, std::string_view desc,
                           const jvalue* args) {
    // Starting from the object's own class finds the nearest override first. If there is none, the
    // call returns zero and leaves NoSuchMethodError pending.
    Method* m = findMethod(self->cls, name, desc, false);
    if (!m) {
        throwNew(ts, "java/lang/NoSuchMethodError", std::string(name));
        return {};
    }
    return invoke(ts, m, self, args);
}

// Strings are read directly, without a call. A toString that yields null gives "null", and an
// exception it leaves pending is not cleared here.
std::u16string Impl::toString(ThreadState& ts, Object* o) {
    if (!o) return u"null";
    if (o->cls == cString) return o->str;
    Object* s = O(invokeVirtual(ts, o, "toString", "()Ljava/lang/String;"));
    return s ? s->str : u"null";
}

// --- the registry of created VMs ---------------------------------------------------------

bool whileAlive(Impl* impl, const std::function<void(Impl&)>& f) {
    // Held while f runs, so the VM cannot be destroyed under it. The pointer is only compared
    // until it is found in the list, so an impl that has already been destroyed may be passed and
    // gives false.
    std::lock_guard g(registryMutex);
    auto& vms = registry();
    if (std::find(vms.begin(), vms.end(), impl) == vms.end()) return false;
    f(*impl);
    return true;
}

// Writes no more than bufferLength entries but reports the full number: with three VMs and room
// for one, one pointer is written and count becomes 3. A null buffer can be used to ask for the
// number alone.
jint JNICALL getCreatedJavaVMs(JavaVM** buffer, jsize bufferLength, jsize* count) {
    std::lock_guard g(registryMutex);
    auto& vms = registry();
    jsize n = static_cast<jsize>(vms.size());
    for (jsize i = 0; i < n && i < bufferLength; ++i) {
        if (buffer) buffer[i] = &vms[static_cast<std::size_t>(i)]->vmBox.vm;
    }
    if (count) *count = n;
    return JNI_OK;
}

}  // namespace testjvm
