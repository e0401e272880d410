// The C++ API that tests use: creating and reading Java objects, defining
// classes, native-call scopes and the rule records.
#include <cstring>
#include <stdexcept>
#include <utility>

#include "calendar.h"
#include "vm_impl.h"

namespace testjvm {

namespace {

// One test-API call: holds the lock, attaches the calling thread if needed.
struct Api {
    // The constructor fills these members in declaration order, so the lock is already held when
    // attachCurrent looks up or adds the calling thread. A reordering would run that step
    // unlocked.
    Impl& vm;
    std::lock_guard<VmLock> guard;
    ThreadState& ts;

    explicit Api(Impl& impl) : vm(impl), guard(impl.mu), ts(impl.attachCurrent(false)) {}

    // Turns a handle into the raw object as the calling thread sees it. The result can be null, so
    // callers that need an object check for it.
    Object* in(jobject h) { return vm.resolve(ts, h, "test API"); }
    // Rejects null before the type test, because the mismatch message reads the object's class.
    // Misuse by a test surfaces as a C++ exception, not as a pending Java one.
    Object* in(jobject h, Class* expected, const char* what) {
        Object* o = in(h);
        if (!o) throw std::invalid_argument(std::string("testjvm: null passed where a ") + what + " is required");
        if (!vm.isInstance(o, expected)) {
            throw std::invalid_argument("testjvm: a " + o->cls->javaName() + " passed where a " + what +
                                        " is required");
        }
        return o;
    }
    Object* array(jobject h) {
        Object* o = in(h);
        if (!o || !o->cls->isArray) throw std::invalid_argument("testjvm: an array is required");
        return o;
    }
    // Gives the test a new local reference owned by the calling thread, so handles returned by
    // this API count in liveLocalRefs too.
    jobject out(Object* o) { return vm.newLocal(ts, o); }
    Class* cls(std::string_view name) {
        Class* c = vm.findClass(name);
        if (!c) throw std::invalid_argument("testjvm: unknown class " + std::string(name));
        return c;
    }
    // Object arguments of a call given by the test as handles.
    std::vector<jvalue> args(const Method* m, const std::vector<jvalue>& given) {
        // The loop below indexes the parameter kinds by argument position, so the counts must
        // match first. One value given for (II)V throws with "takes 2 arguments".
        if (given.size() != m->sig.params.size()) {
            throw std::invalid_argument("testjvm: " + m->name + m->desc + " takes " +
                                        std::to_string(m->sig.params.size()) + " arguments");
        }
        std::vector<jvalue> out = given;
        for (std::size_t i = 0; i < out.size(); ++i) {
            // Method bodies and invoke work with raw objects, while tests hold handles, so only
            // the Object slots are converted. Primitive slots keep the value the test gave.
            if (m->sig.params[i] == Kind::Object) out[i] = J(in(out[i].l));
        }
        return out;
    }
    // The reverse of args: a raw object returned by invoke becomes a local reference, and a
    // primitive or void result passes through unchanged.
    jvalue result(const Method* m, jvalue r) {
        if (m->sig.ret == Kind::Object) r.l = out(O(r));
        return r;
    }
};

Class* asClass(void* p) { return static_cast<Class*>(p); }

// T must be the C++ type whose size matches kind k, because the copy length comes from the array's
// bytes and the room from its element count. Three jint elements give a vector of 3 and a copy of
// 12 bytes.
template <typename T>
std::vector<T> primitiveContents(Api& a, jobject h, Kind k) {
    Object* o = a.array(h);
    // A component class marks an array of objects, whose contents live in elements rather than in
    // data, so it is refused along with primitive arrays of another kind.
    if (o->cls->component || o->cls->elementKind != k) {
        throw std::invalid_argument("testjvm: a " + o->cls->javaName() + " is not an array of " + kindName(k));
    }
    std::vector<T> v(o->length);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!v.empty()) std::memcpy(v.data(), o->data.data(), o->data.size());
    return v;
}

template <typename T>
jobject primitiveArray(Api& a, const std::vector<T>& values, Kind k) {
    Object* o = a.vm.newPrimitiveArray(k, values.size());
    if (!values.empty()) std::memcpy(o->data.data(), values.data(), o->data.size());
    return a.out(o);
}

// Writes the wrapper's "value" field directly and runs no constructor. The class picks the field's
// descriptor, so cInteger looks for "I", and whatever is left at the end of the chain counts as
// Character with "C". The caller must pass one of these eight classes and set the matching member
// of v.
Object* box(Api& a, Class* c, jvalue v) {
    Object* o = a.vm.allocate(c);
    a.vm.setFieldValue(o, a.vm.findField(c, "value", std::string(1, static_cast<char>(
                                                                       c == a.vm.cDouble    ? 'D'
                                                                       : c == a.vm.cFloat   ? 'F'
                                                                       : c == a.vm.cInteger ? 'I'
                                                                       : c == a.vm.cLong    ? 'J'
                                                                       : c == a.vm.cShort   ? 'S'
                                                                       : c == a.vm.cByte    ? 'B'
                                                                       : c == a.vm.cBoolean ? 'Z'
                                                                                            : 'C')),
                                         false),
                       v);
    return o;
}

}  // namespace

// A missing message and an empty one both come out as an empty string; look at message itself to
// tell them apart.
std::string ExceptionInfo::messageUtf8() const { return message ? utf16ToUtf8(*message) : std::string(); }

// --- ClassBuilder ---------------------------------------------------------------------

ClassBuilder& ClassBuilder::field(std::string_view name, std::string_view descriptor) {
    // Takes just the lock instead of an Api, so defining a field does not attach the calling
    // thread.
    Impl& vm = vm_.impl();
    std::lock_guard g(vm.mu);
    vm.addField(*asClass(cls_), name, descriptor, false);
    return *this;
}

ClassBuilder& ClassBuilder::staticField(std::string_view name, std::string_view descriptor, jvalue initial) {
    Api a(vm_.impl());
    // The test passes a handle, but the static field keeps the object itself, so the value does
    // not depend on how long that local reference lives.
    if (kindOfFieldDescriptor(descriptor) == Kind::Object) initial = J(a.in(initial.l));
    a.vm.addField(*asClass(cls_), name, descriptor, true, initial);
    return *this;
}

ClassBuilder& ClassBuilder::constructor(std::string_view descriptor, MethodBody body) {
    return method("<init>", descriptor, std::move(body));
}

ClassBuilder& ClassBuilder::superConstructor(std::string_view descriptor) {
    Impl& vm = vm_.impl();
    std::lock_guard g(vm.mu);
    Class* c = asClass(cls_);
    // The body below runs long after this call returns, so it captures its own copy of the text
    // rather than the caller's view.
    std::string desc(descriptor);
    // The matching constructor is looked up when the body runs, not when it is defined. It has the
    // same descriptor, so the arguments can be handed on unchanged.
    vm.addMethod(*c, "<init>", descriptor, false, [desc](Impl& vm, ThreadState& ts, Object* self, const jvalue* args) {
        Class* super = self->cls->super;
        Method* m = super ? vm.findMethod(super, "<init>", desc, false) : nullptr;
        if (!m) {
            // With no match the error is left pending in the Java manner, and the zero value
            // returned next only fills the return slot.
            vm.throwNew(ts, "java/lang/NoSuchMethodError", std::string_view("<init>"));
            return jvalue{};
        }
        return vm.invoke(ts, m, self, args);
    });
    return *this;
}

namespace {
// Adds a method and lets the caller finish it while the VM lock is still held.
template <class Finish>
void declareMethod(Impl& vm, Class& c, std::string_view name, std::string_view descriptor, bool isStatic,
                   Finish finish) {
    // The lock covers both the adding and the finishing step, so another thread that takes it
    // cannot find a method that has neither a body nor its native mark.
    std::lock_guard g(vm.mu);
    finish(vm.addMethod(c, name, descriptor, isStatic, nullptr));
}
}  // namespace

ClassBuilder& ClassBuilder::method(std::string_view name, std::string_view descriptor, MethodBody body) {
    // The lambda can borrow body by reference and move from it because declareMethod calls it
    // before returning.
    declareMethod(vm_.impl(), *asClass(cls_), name, descriptor, false, [&](Method& m) { m.body = std::move(body); });
    return *this;
}

ClassBuilder& ClassBuilder::staticMethod(std::string_view name, std::string_view descriptor, MethodBody body) {
    declareMethod(vm_.impl(), *asClass(cls_), name, descriptor, true, [&](Method& m) { m.body = std::move(body); });
    return *this;
}

ClassBuilder& ClassBuilder::nativeMethod(std::string_view name, std::string_view descriptor, bool isStatic) {
    // A native method keeps the null body it was added with and is told apart by this flag. The
    // function bound to it is what registeredNative reports.
    declareMethod(vm_.impl(), *asClass(cls_), name, descriptor, isStatic, [](Method& m) { m.isNative = true; });
    return *this;
}

jclass ClassBuilder::ref() const {
    // Goes through Api because the result is a local reference, which needs an attached thread to
    // own it. Each call creates another one.
    Api a(vm_.impl());
    return static_cast<jclass>(a.out(asClass(cls_)->mirror));
}

// --- Vm -------------------------------------------------------------------------------------

Vm::Vm(VmOptions options) : impl_(std::make_unique<Impl>(this, std::move(options))) {}
Vm::~Vm() = default;

// No lock is needed to form this address: it points into the Impl, which lives as long as the Vm.
JavaVM* Vm::javaVM() { return &impl_->vmBox.vm; }

// Asking for the environment attaches the calling thread as a side effect. Use
// isCurrentThreadAttached to find out without changing anything.
JNIEnv* Vm::env() {
    std::lock_guard g(impl_->mu);
    return &impl_->attachCurrent(false).box->env;
}

bool Vm::isCurrentThreadAttached() const {
    std::lock_guard g(impl_->mu);
    return impl_->currentThread() != nullptr;
}

std::size_t Vm::attachedThreadCount() const {
    std::lock_guard g(impl_->mu);
    // Threads that have already ended are settled before the size is read, so the count reflects
    // that bookkeeping.
    impl_->settleEndedThreads();
    return impl_->attached.size();
}

std::size_t Vm::attachCount() const {
    std::lock_guard g(impl_->mu);
    return impl_->attachCalls;
}

std::size_t Vm::detachCount() const {
    std::lock_guard g(impl_->mu);
    return impl_->detachCalls;
}

ClassBuilder Vm::defineClass(std::string_view name, std::string_view superName) {
    std::lock_guard g(impl_->mu);
    // The superclass must be known before its subclass is defined, so hierarchies are built from
    // the top down.
    Class* super = impl_->findClass(superName);
    if (!super) throw std::invalid_argument("testjvm: unknown superclass " + std::string(superName));
    Class& c = impl_->defineClass(name, super);
    return ClassBuilder(*this, &c);
}

jclass Vm::findClass(std::string_view name) {
    Api a(*impl_);
    Class* c = a.vm.findClass(name);
    // An unknown name gives null here, whereas calls that go through Api::cls throw for it.
    return c ? static_cast<jclass>(a.out(c->mirror)) : nullptr;
}

void* Vm::registeredNative(std::string_view className, std::string_view name, std::string_view descriptor) {
    Api a(*impl_);
    // Searches the methods of the named class alone, not those of its superclasses. An unknown
    // class throws, while an unknown method gives null.
    for (auto& m : a.cls(className)->methods) {
        if (m->name == name && m->desc == descriptor) return m->registered;
    }
    return nullptr;
}

jstring Vm::newString(std::u16string_view text) {
    Api a(*impl_);
    return static_cast<jstring>(a.out(a.vm.newString(std::u16string(text))));
}

// The temporary UTF-16 string lives until the end of the full expression, so the view stays valid
// for the whole inner call.
jstring Vm::newString(std::string_view utf8) { return newString(std::u16string_view(utf8ToUtf16(utf8))); }

jobject Vm::newDouble(double v) {
    Api a(*impl_);
    return a.out(box(a, a.vm.cDouble, JD(v)));
}
jobject Vm::newFloat(float v) {
    Api a(*impl_);
    return a.out(box(a, a.vm.cFloat, JF(v)));
}
jobject Vm::newBoolean(bool v) {
    Api a(*impl_);
    return a.out(box(a, a.vm.cBoolean, JZ(v)));
}
jobject Vm::newInteger(int32_t v) {
    Api a(*impl_);
    return a.out(box(a, a.vm.cInteger, JI(v)));
}
jobject Vm::newLong(int64_t v) {
    Api a(*impl_);
    return a.out(box(a, a.vm.cLong, JJ(v)));
}
jobject Vm::newShort(int16_t v) {
    Api a(*impl_);
    jvalue x{};
    x.s = v;
    return a.out(box(a, a.vm.cShort, x));
}
jobject Vm::newByte(int8_t v) {
    Api a(*impl_);
    jvalue x{};
    x.b = v;
    return a.out(box(a, a.vm.cByte, x));
}
jobject Vm::newCharacter(char16_t v) {
    Api a(*impl_);
    jvalue x{};
    x.c = v;
    return a.out(box(a, a.vm.cCharacter, x));
}

jobject Vm::newDate(int64_t utcMillis) {
    Api a(*impl_);
    return a.out(newDateObject(a.vm, utcMillis));
}

// The fields are read in the VM's current time zone. localToMillis takes and releases the lock
// before the other overload takes it again.
jobject Vm::newDate(const CalendarFields& local) { return newDate(localToMillis(local)); }

jobject Vm::newCalendar(int64_t utcMillis) {
    Api a(*impl_);
    return a.out(newCalendarObject(a.vm, utcMillis));
}

jobject Vm::newVector(const std::vector<jobject>& elements) {
    Api a(*impl_);
    std::vector<Object*> objs;
    for (jobject e : elements) objs.push_back(a.in(e));
    return a.out(makeVector(a.vm, objs, 10));
}

jobject Vm::newTable(const std::vector<std::vector<jobject>>& rows) {
    Api a(*impl_);
    // Builds from the inside out with raw objects: one Vector for each row, then one that holds
    // the rows. Two rows of three cells create three Vectors, and only the outer one gets a
    // handle. Rows may differ in length.
    std::vector<Object*> rowObjs;
    for (const auto& row : rows) {
        std::vector<Object*> cells;
        for (jobject e : row) cells.push_back(a.in(e));
        rowObjs.push_back(makeVector(a.vm, cells, cells.size()));
    }
    return a.out(makeVector(a.vm, rowObjs, rowObjs.size()));
}

jobjectArray Vm::newObjectArray(std::string_view elementClass, const std::vector<jobject>& elements) {
    Api a(*impl_);
    Class* component = a.cls(elementClass);
    Object* arr = a.vm.newObjectArray(component, elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        Object* e = a.in(elements[i]);
        // Null elements are allowed, and others must be instances of the component class. A
        // mismatch throws before the array has been given a handle, so the test never sees a
        // half-filled one.
        if (e && !a.vm.isInstance(e, component)) {
            throw std::invalid_argument("testjvm: a " + e->cls->javaName() + " cannot be stored in a " +
                                        arr->cls->javaName());
        }
        arr->elements[i] = e;
    }
    return static_cast<jobjectArray>(a.out(arr));
}

jintArray Vm::newIntArray(const std::vector<jint>& values) {
    Api a(*impl_);
    return static_cast<jintArray>(primitiveArray(a, values, Kind::Int));
}
jfloatArray Vm::newFloatArray(const std::vector<jfloat>& values) {
    Api a(*impl_);
    return static_cast<jfloatArray>(primitiveArray(a, values, Kind::Float));
}
jdoubleArray Vm::newDoubleArray(const std::vector<jdouble>& values) {
    Api a(*impl_);
    return static_cast<jdoubleArray>(primitiveArray(a, values, Kind::Double));
}
jbyteArray Vm::newByteArray(const std::vector<jbyte>& values) {
    Api a(*impl_);
    return static_cast<jbyteArray>(primitiveArray(a, values, Kind::Byte));
}

jobject Vm::newRectangle(const Rectangle& r) {
    // Runs the Java constructor, unlike the boxed numbers above, so the order x, y, width, height
    // has to follow its parameters.
    return newObject("java/awt/Rectangle", "(IIII)V", {JI(r.x), JI(r.y), JI(r.width), JI(r.height)});
}

jobject Vm::newObject(std::string_view className, std::string_view ctorDescriptor, const std::vector<jvalue>& args) {
    Api a(*impl_);
    Class* c = a.cls(className);
    Method* ctor = a.vm.findMethod(c, "<init>", ctorDescriptor, false);
    if (!ctor) {
        throw std::invalid_argument("testjvm: " + c->javaName() + " has no constructor " + std::string(ctorDescriptor));
    }
    if (c->isAbstract) throw std::invalid_argument("testjvm: " + c->javaName() + " is abstract");
    // Arguments are checked and resolved before anything is allocated, so a wrong count throws
    // without creating an object.
    auto values = a.args(ctor, args);
    Object* o = a.vm.allocate(c);
    a.vm.invoke(a.ts, ctor, o, values.data());
    // A Java exception left pending by the constructor makes the result null; the test reads it
    // with pendingException.
    return a.ts.pending ? nullptr : a.out(o);
}

std::u16string Vm::stringChars(jobject str) {
    Api a(*impl_);
    // The text is copied into the return value before the lock is released, so later changes in
    // the VM do not affect it.
    return a.in(str, a.vm.cString, "String")->str;
}

std::string Vm::stringUtf8(jobject str) { return utf16ToUtf8(stringChars(str)); }

std::string Vm::className(jobject obj) {
    Api a(*impl_);
    Object* o = a.in(obj);
    return o ? o->cls->javaName() : "null";
}

bool Vm::isInstanceOf(jobject obj, std::string_view className) {
    Api a(*impl_);
    return a.vm.isInstance(a.in(obj), a.cls(className));
}

std::u16string Vm::toString(jobject obj) {
    Api a(*impl_);
    return a.vm.toString(a.ts, a.in(obj));
}

std::string Vm::toUtf8String(jobject obj) { return utf16ToUtf8(toString(obj)); }

std::vector<jobject> Vm::vectorElements(jobject vector) {
    Api a(*impl_);
    std::vector<jobject> out;
    // Each element gets its own local reference, so reading a Vector of five objects adds five to
    // the thread's count.
    for (Object* e : vectorContents(a.vm, a.in(vector, a.vm.cVector, "java.util.Vector"))) out.push_back(a.out(e));
    return out;
}

std::size_t Vm::vectorCapacity(jobject vector) {
    Api a(*impl_);
    return vectorCapacityOf(a.vm, a.in(vector, a.vm.cVector, "java.util.Vector"));
}

std::vector<jobject> Vm::arrayElements(jobject array) {
    Api a(*impl_);
    Object* o = a.array(array);
    // Without a component class the array is primitive and has no objects to hand out; intArray
    // and its siblings read those.
    if (!o->cls->component) throw std::invalid_argument("testjvm: " + o->cls->javaName() + " is not an object array");
    std::vector<jobject> out;
    for (Object* e : o->elements) out.push_back(a.out(e));
    return out;
}

std::size_t Vm::arrayLength(jobject array) {
    Api a(*impl_);
    return a.array(array)->length;
}

std::vector<jint> Vm::intArray(jobject array) {
    Api a(*impl_);
    return primitiveContents<jint>(a, array, Kind::Int);
}
std::vector<jfloat> Vm::floatArray(jobject array) {
    Api a(*impl_);
    return primitiveContents<jfloat>(a, array, Kind::Float);
}
std::vector<jdouble> Vm::doubleArray(jobject array) {
    Api a(*impl_);
    return primitiveContents<jdouble>(a, array, Kind::Double);
}
std::vector<jbyte> Vm::byteArray(jobject array) {
    Api a(*impl_);
    return primitiveContents<jbyte>(a, array, Kind::Byte);
}

double Vm::doubleValue(jobject number) {
    Api a(*impl_);
    Object* o = a.in(number, a.vm.cNumber, "java.lang.Number");
    // The virtual call lets one function serve the different Number classes: an Integer holding 7
    // reads as 7.0.
    return a.vm.invokeVirtual(a.ts, o, "doubleValue", "()D").d;
}

bool Vm::booleanValue(jobject boolean) {
    Api a(*impl_);
    Object* o = a.in(boolean, a.vm.cBoolean, "java.lang.Boolean");
    return a.vm.invokeVirtual(a.ts, o, "booleanValue", "()Z").z != 0;
}

int64_t Vm::dateMillis(jobject date) {
    Api a(*impl_);
    return dateMillisOf(a.vm, a.in(date, a.vm.cDate, "java.util.Date"));
}

int64_t Vm::calendarMillis(jobject calendar) {
    Api a(*impl_);
    return calendarTime(a.vm, a.in(calendar, a.vm.cCalendar, "java.util.Calendar"));
}

Rectangle Vm::rectangle(jobject rect) {
    Api a(*impl_);
    Object* o = a.in(rect, a.vm.cRectangle, "java.awt.Rectangle");
    // Reads the fields directly instead of calling getters. This relies on cRectangle having all
    // four as instance fields of descriptor I, because the lookup result is used at once.
    auto get = [&](const char* name) { return a.vm.fieldValue(o, a.vm.findField(a.vm.cRectangle, name, "I", false)).i; };
    return Rectangle{get("x"), get("y"), get("width"), get("height")};
}

bool Vm::isSameObject(jobject x, jobject y) {
    Api a(*impl_);
    // Compares the objects behind the handles, so two different references to one object are
    // equal, and so are two nulls.
    return a.in(x) == a.in(y);
}

jvalue Vm::getField(jobject obj, std::string_view name, std::string_view descriptor) {
    Api a(*impl_);
    Object* o = a.in(obj);
    if (!o) throw std::invalid_argument("testjvm: getField on null");
    Field* f = a.vm.findField(o->cls, name, descriptor, false);
    if (!f) throw std::invalid_argument("testjvm: " + o->cls->javaName() + " has no field " + std::string(name));
    jvalue v = a.vm.fieldValue(o, f);
    // The field stores a raw object, which must become a local reference before the test may hold
    // it.
    if (f->kind == Kind::Object) v.l = a.out(O(v));
    return v;
}

void Vm::setField(jobject obj, std::string_view name, std::string_view descriptor, jvalue value) {
    Api a(*impl_);
    Object* o = a.in(obj);
    if (!o) throw std::invalid_argument("testjvm: setField on null");
    Field* f = a.vm.findField(o->cls, name, descriptor, false);
    if (!f) throw std::invalid_argument("testjvm: " + o->cls->javaName() + " has no field " + std::string(name));
    // Stores the object behind the handle, so the field stays valid when the test's reference is
    // gone.
    if (f->kind == Kind::Object) value = J(a.in(value.l));
    a.vm.setFieldValue(o, f, value);
}

jvalue Vm::getStaticField(std::string_view className, std::string_view name, std::string_view descriptor) {
    Api a(*impl_);
    Field* f = a.vm.findField(a.cls(className), name, descriptor, true);
    if (!f) throw std::invalid_argument("testjvm: " + std::string(className) + " has no static field " + std::string(name));
    // A static value is kept in the field record itself, so no object is involved in reading or
    // writing it.
    jvalue v = f->staticValue;
    if (f->kind == Kind::Object) v.l = a.out(O(v));
    return v;
}

void Vm::setStaticField(std::string_view className, std::string_view name, std::string_view descriptor, jvalue value) {
    Api a(*impl_);
    Field* f = a.vm.findField(a.cls(className), name, descriptor, true);
    if (!f) throw std::invalid_argument("testjvm: " + std::string(className) + " has no static field " + std::string(name));
    if (f->kind == Kind::Object) value = J(a.in(value.l));
    f->staticValue = value;
}

jvalue Vm::callMethod(jobject obj, std::string_view name, std::string_view descriptor, const std::vector<jvalue>& args) {
    Api a(*impl_);
    Object* o = a.in(obj);
    if (!o) throw std::invalid_argument("testjvm: callMethod on null");
    Method* m = a.vm.findMethod(o->cls, name, descriptor, false);
    if (!m) throw std::invalid_argument("testjvm: " + o->cls->javaName() + " has no method " + std::string(name));
    auto values = a.args(m, args);
    // The method found by name is first mapped to the implementation for the object's own class,
    // so an override wins. Nothing here turns a Java exception into a C++ one; tests check
    // pendingException afterwards.
    return a.result(m, a.vm.invoke(a.ts, a.vm.findVirtual(o->cls, m), o, values.data()));
}

jvalue Vm::callStaticMethod(std::string_view className, std::string_view name, std::string_view descriptor,
                            const std::vector<jvalue>& args) {
    Api a(*impl_);
    Method* m = a.vm.findMethod(a.cls(className), name, descriptor, true);
    if (!m) throw std::invalid_argument("testjvm: " + std::string(className) + " has no static method " + std::string(name));
    auto values = a.args(m, args);
    // A static method has no receiver, hence the null object.
    return a.result(m, a.vm.invoke(a.ts, m, nullptr, values.data()));
}

void Vm::setTimeZone(const TimeZone& zone) {
    std::lock_guard g(impl_->mu);
    // Conversions read the zone anew on each call, so a change affects later ones and leaves
    // milliseconds already computed as they are.
    impl_->options.timeZone = zone;
}

const TimeZone& Vm::timeZone() const { return impl_->options.timeZone; }

int64_t Vm::localToMillis(const CalendarFields& f) const {
    std::lock_guard g(impl_->mu);
    // CalendarFields counts months from 1 and the calendar code from 0, so March goes in as 3 - 1
    // = 2. The result is wall-clock time in milliseconds, which the next step shifts to UTC by the
    // zone's rules.
    int64_t local = cal::localMillis(f.year, f.month - 1, f.day, f.hour, f.minute, f.second, f.millisecond);
    return cal::localToUtc(impl_->options.timeZone, local);
}

CalendarFields Vm::millisToLocal(int64_t utcMillis) const {
    std::lock_guard g(impl_->mu);
    // The offset is looked up by the UTC instant and then added. With an offset of 3600000,
    // utcMillis 0 becomes local 3600000, which is 01:00.
    return cal::fieldsOfLocal(utcMillis + impl_->options.timeZone.offsetAt(utcMillis));
}

void Vm::setNow(std::optional<int64_t> utcMillis) {
    std::lock_guard g(impl_->mu);
    impl_->fixedNow = utcMillis;
}

std::optional<ExceptionInfo> Vm::pendingException() {
    Api a(*impl_);
    Object* e = a.ts.pending;
    if (!e) return std::nullopt;
    // The exception is lifted while getMessage runs, so that the Java call does not start with one
    // pending. It is put back afterwards, which also discards whatever getMessage itself threw.
    // Reading therefore does not clear it; clearPendingException does.
    a.ts.pending = nullptr;
    Object* m = O(a.vm.invokeVirtual(a.ts, e, "getMessage", "()Ljava/lang/String;"));
    a.ts.pending = e;
    ExceptionInfo info{e->cls->javaName(), std::nullopt};
    // A null Java message leaves the optional empty, which keeps it distinct from an empty string.
    if (m) info.message = m->str;
    return info;
}

void Vm::clearPendingException() {
    Api a(*impl_);
    a.ts.pending = nullptr;
}

void Vm::throwNew(std::string_view className, std::u16string_view message) {
    Api a(*impl_);
    Class* c = a.cls(className);
    if (!a.vm.isAssignable(c, a.vm.cThrowable)) {
        throw std::invalid_argument("testjvm: " + c->javaName() + " is not a Throwable");
    }
    Method* ctor = a.vm.findMethod(c, "<init>", "(Ljava/lang/String;)V", false);
    Object* e = nullptr;
    // A class with a String constructor is built through it, so its own constructor body runs.
    // Without one, makeThrowable creates the object from the message.
    if (ctor) {
        e = a.vm.allocate(c);
        jvalue arg = J(a.vm.newString(std::u16string(message)));
        a.vm.invoke(a.ts, ctor, e, &arg);
        // If an exception is pending after the constructor, that one stays and the new object is
        // dropped.
        if (a.ts.pending) return;
    } else {
        e = a.vm.makeThrowable(c, message);
    }
    a.ts.pending = e;
}

void Vm::failAllocations(std::string_view className, std::size_t skip, std::size_t count) {
    std::lock_guard g(impl_->mu);
    // Each call adds a record beside the earlier ones, and they stay listed until clearFaults.
    impl_->allocationFaults.push_back({std::string(className), skip, count});
}

void Vm::hideClass(std::string_view className) {
    std::lock_guard g(impl_->mu);
    impl_->hiddenClasses.emplace(className);
}

void Vm::hideMember(std::string_view className, std::string_view name, std::string_view descriptor) {
    std::lock_guard g(impl_->mu);
    // The key joins class, name and descriptor in one fixed form, for example
    // "java/util/Vector.size ()I". Code that tests the set must build exactly the same text.
    impl_->hiddenMembers.insert(std::string(className) + "." + std::string(name) + " " + std::string(descriptor));
}

void Vm::clearFaults() {
    std::lock_guard g(impl_->mu);
    impl_->allocationFaults.clear();
    impl_->hiddenClasses.clear();
    impl_->hiddenMembers.clear();
}

std::vector<Violation> Vm::violations() const {
    std::lock_guard g(impl_->mu);
    impl_->settleEndedThreads();
    return impl_->violationList;
}

std::vector<Violation> Vm::takeViolations() {
    std::lock_guard g(impl_->mu);
    // Ended threads are settled before the list is taken, so anything recorded for them is part of
    // the result.
    impl_->settleEndedThreads();
    // Returns the list and empties it under one lock. Calling violations and then clearViolations
    // could lose a record made between the two.
    return std::exchange(impl_->violationList, {});
}

void Vm::clearViolations() {
    std::lock_guard g(impl_->mu);
    impl_->violationList.clear();
}

bool Vm::hasViolation(Rule rule) const {
    std::lock_guard g(impl_->mu);
    impl_->settleEndedThreads();
    for (const auto& v : impl_->violationList) {
        if (v.rule == rule) return true;
    }
    return false;
}

std::string Vm::violationReport() const {
    std::lock_guard g(impl_->mu);
    impl_->settleEndedThreads();
    // Writes one line per record in list order, and an empty string when there are none, so a test
    // can compare the report with "" and print it on failure.
    std::string out;
    for (const auto& v : impl_->violationList) {
        out += std::string(ruleName(v.rule)) + " in " + v.function + ": " + v.detail + "\n";
    }
    return out;
}

std::vector<std::string> Vm::warnings() const {
    std::lock_guard g(impl_->mu);
    return impl_->warningList;
}

std::size_t Vm::liveLocalRefs() const {
    std::lock_guard g(impl_->mu);
    // Looks the thread up without attaching it, so an unattached thread counts zero. The sum
    // covers all its frames: 2 in the outer one and 3 in a native's give 5.
    ThreadState* ts = impl_->currentThread();
    std::size_t n = 0;
    if (ts) {
        for (const Frame& f : ts->frames) n += f.live;
    }
    return n;
}

std::size_t Vm::liveGlobalRefs() const {
    std::lock_guard g(impl_->mu);
    return impl_->liveGlobals;
}

std::size_t Vm::liveWeakGlobalRefs() const {
    std::lock_guard g(impl_->mu);
    return impl_->liveWeaks;
}

std::size_t Vm::heldStringChars() const {
    std::lock_guard g(impl_->mu);
    std::size_t n = 0;
    // Pins of all threads are in this one table, so the count is for the whole VM. Each comparison
    // adds 0 or 1.
    for (const auto& [p, pin] : impl_->pins) {
        (void)p;
        n += pin.kind == PinKind::StringChars || pin.kind == PinKind::StringUtf || pin.kind == PinKind::StringCritical;
    }
    return n;
}

std::size_t Vm::heldArrayElements() const {
    std::lock_guard g(impl_->mu);
    std::size_t n = 0;
    for (const auto& [p, pin] : impl_->pins) {
        (void)p;
        n += pin.kind == PinKind::ArrayElements || pin.kind == PinKind::ArrayCritical;
    }
    return n;
}

std::size_t Vm::objectCount() const {
    std::lock_guard g(impl_->mu);
    return impl_->objects.size();
}

// --- NativeCall -----------------------------------------------------------------------------

NativeCall::NativeCall(Vm& vm) : vm_(vm), env_(nullptr) {
    // Opens a scope like the one a VM sets up around a native method: a frame of its own for local
    // references, which end later closes while checking what was left behind.
    Impl& impl = vm.impl();
    std::lock_guard g(impl.mu);
    ThreadState& ts = impl.attachCurrent(false);
    impl.pushFrame(ts, true, false, impl.options.localCapacity);
    ++ts.nativeDepth;
    // The environment also identifies the thread that began the call; arg and end find their state
    // through it rather than through the current thread.
    env_ = &ts.box->env;
}

NativeCall::~NativeCall() {
    // A test that never calls end still gets the checks, with a null result. The flag keeps a
    // second run from popping a frame that belongs to an outer call.
    if (!ended_) end(nullptr);
}

jobject NativeCall::arg(jobject obj) {
    Impl& impl = vm_.impl();
    std::lock_guard g(impl.mu);
    ThreadState& ts = *boxOf(env_)->ts;
    // The argument becomes a new local reference made inside the call, so it dies when its frame
    // is popped, as a real native's arguments do.
    return impl.newLocal(ts, impl.resolve(ts, obj, "native call argument"));
}

jobject NativeCall::end(jobject result) {
    Impl& impl = vm_.impl();
    std::lock_guard g(impl.mu);
    // Set before the early return below, so the destructor does not repeat the work in that case
    // either.
    ended_ = true;
    ThreadState& ts = *boxOf(env_)->ts;
    // Must come before the frames are popped: the result is often a local reference of the
    // native's own frame and cannot be resolved once that is gone.
    Object* r = impl.resolve(ts, result, "native return");
    // Searches from the top for the innermost native frame. With an outer frame, the native's and
    // two pushed ones, k falls from 4 to 2 and nativeIndex is 1.
    std::size_t k = ts.frames.size();
    while (k > 0 && !ts.frames[k - 1].native) --k;
    if (k == 0) {
        impl.violate(Rule::ThreadState, "native return", "the native's frame is gone (the thread detached inside it)");
        return nullptr;
    }
    std::size_t nativeIndex = k - 1;
    for (auto& [ptr, pin] : impl.pins) {
        (void)ptr;
        // Skips pins of other threads, those already reported, and those taken below the native's
        // frame, which belong to its caller. With nativeIndex 1, a pin of depth 0 is left alone.
        if (pin.thread != &ts || pin.reported || pin.frameDepth < nativeIndex) continue;
        // The pin stays in the table, so the held counts still include it; the mark stops an
        // enclosing call from reporting it again.
        pin.reported = true;
        bool isArray = pin.kind == PinKind::ArrayElements || pin.kind == PinKind::ArrayCritical;
        // Indexed by the numeric value of PinKind, so the order of these names must follow the
        // enum.
        static const char* how[] = {"GetStringChars", "GetStringUTFChars", "GetStringCritical",
                                    "Get<Type>ArrayElements", "GetPrimitiveArrayCritical"};
        impl.violate(isArray ? Rule::UnreleasedArray : Rule::UnreleasedString, "native return",
                     std::string("the native returned without releasing what ") + how[static_cast<int>(pin.kind)] +
                         " gave for a " + pin.obj->cls->javaName() +
                         (pin.obj->cls == impl.cString ? " \"" + utf16ToUtf8(pin.obj->str) + "\"" : std::string()));
    }
    // Each frame left above the native's gets its own record before it is popped. In the
    // four-frame example this runs twice and leaves the native's frame on top.
    while (ts.frames.size() > nativeIndex + 1) {
        impl.violate(Rule::LocalFrameMismatch, "native return",
                     "a frame of PushLocalFrame was not popped before the native returned");
        impl.popFrame(ts);
    }
    impl.popFrame(ts);
    if (ts.nativeDepth > 0) --ts.nativeDepth;
    // Critical sections and an unchecked call end with the native, so the caller does not inherit
    // them.
    ts.criticalDepth = 0;
    ts.uncheckedCall = nullptr;
    // Created after the pop, so the returned reference belongs to the caller's frame and outlives
    // the native's.
    return impl.newLocal(ts, r);
}

}  // namespace testjvm
