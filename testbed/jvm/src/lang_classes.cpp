// java.lang of the stand-in: Object, Class, String, the boxed primitives and
// the Throwable family, with the members our natives and tests use.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "vm_impl.h"

namespace testjvm {

// Widens each char to one UTF-16 unit with no decoding, so callers must pass plain ASCII such as
// digits, class names or fixed text; UTF-8 input goes through utf8ToUtf16 instead.
std::u16string ascii16(std::string_view s) { return std::u16string(s.begin(), s.end()); }

namespace {

// Java's Double.toString / Float.toString layout of the shortest decimal that
// reads back as the same value.
std::u16string javaLayout(bool negative, std::string digits, int exp) {
    // The sign is kept apart from the digits, so the padding and splitting below work on the
    // magnitude alone.
    std::string out = negative ? "-" : "";
    // |v| = 0.d1d2d3... x 10^(exp+1)
    double magnitudeExp = exp;
    // Plain notation covers magnitudes from 10^-3 up to but not including 10^7, as in Java. With
    // digits "1", exp 6 gives 1000000.0 while exp 7 gives 1.0E7, and exp -3 gives 0.001 while exp
    // -4 gives 1.0E-4.
    if (magnitudeExp >= -3 && magnitudeExp < 7) {
        if (exp >= 0) {
            // The first exp + 1 digits form the integer part, padded with zeros when there are too
            // few. Digits "12345" with exp 2 split into 123 and 45; digits "1" with exp 2 become
            // 100.
            std::string intPart = digits.substr(0, std::min<std::size_t>(digits.size(), exp + 1));
            while (intPart.size() < static_cast<std::size_t>(exp + 1)) intPart += '0';
            // Java prints at least one digit after the point, so a whole number gets "0" here.
            std::string frac = digits.size() > static_cast<std::size_t>(exp + 1) ? digits.substr(exp + 1) : "0";
            out += intPart + "." + frac;
        } else {
            // Since exp counts from the first significant digit, -exp - 1 zeros go between the
            // point and the digits: "123" with exp -3 gives 0.00123.
            out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
        }
    } else {
        // One digit stands before the point and at least one after it. The exponent carries no
        // plus sign and no padding, unlike the text to_chars produces.
        out += digits.substr(0, 1) + "." + (digits.size() > 1 ? digits.substr(1) : "0") + "E" + std::to_string(exp);
    }
    return ascii16(out);
}

// Gets the shortest round-trip digits from to_chars, then hands sign, digits and exponent to
// javaLayout. It is a template because the shortest form depends on the type: 0.1f must be
// measured against other floats, not against doubles, or it would print extra digits.
template <typename F>
std::u16string floatingToString(F v) {
    if (std::isnan(v)) return u"NaN";
    if (std::isinf(v)) return v > 0 ? u"Infinity" : u"-Infinity";
    // Zero has no leading significant digit for the layout to work from, and its sign can be seen
    // only through signbit because -0.0 == 0.
    if (v == 0) return std::signbit(v) ? u"-0.0" : u"0.0";
    char buf[64];
    // Without a precision argument to_chars writes the fewest digits that read back as v. The
    // scientific form fixes the shape to d.ddde+XX, which the parsing below relies on.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    auto e = s.find('e');
    std::string mant = s.substr(0, e);
    // stoi accepts the explicit sign and leading zero of the exponent, so "+02" reads as 2.
    int exp = std::stoi(s.substr(e + 1));
    std::string digits;
    for (char ch : mant) {
        if (ch != '.') digits += ch;
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    return javaLayout(negative, digits, exp);
}
}  // namespace

std::u16string javaDoubleToString(double d) { return floatingToString(d); }
std::u16string javaFloatToString(float f) { return floatingToString(f); }

namespace {

// Lower-case hex without leading zeros. Eight digits and the terminator are the most a 32-bit
// value needs, so the buffer is large enough.
std::u16string hexString(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", v);
    return ascii16(buf);
}

// Java's String.hashCode over UTF-16 units: "ab" gives 31 * 97 + 98 = 3105. The sum is kept
// unsigned because it is meant to wrap at 32 bits, and signed overflow would be undefined in C++.
int32_t stringHash(const std::u16string& s) {
    uint32_t h = 0;
    for (char16_t c : s) h = 31 * h + c;
    return static_cast<int32_t>(h);
}

using Body = NativeBody;

// Registers an instance method; the flag passed to addMethod is what separates it from
// staticMethod. Its body receives the receiver as the Object* argument and the Java arguments, in
// descriptor order, as the jvalue array.
void method(Impl& vm, Class* c, std::string_view name, std::string_view desc, Body body) {
    vm.addMethod(*c, name, desc, false, std::move(body));
}
void staticMethod(Impl& vm, Class* c, std::string_view name, std::string_view desc, Body body) {
    vm.addMethod(*c, name, desc, true, std::move(body));
}

// The result of a void method: bodies share one signature and must return some jvalue, so they
// return a zeroed one.
jvalue nothing() { return jvalue{}; }

// The boxed primitives keep their value in a field "value", as Java's do.
struct Box {
    Class* cls;
    Field* value;
    // Tells which member of the jvalue union holds the value, so each helper below switches on it
    // before reading. Its numeric value is also the type's descriptor letter, which defineBox
    // uses.
    Kind kind;
};

// Widens a numeric box to double. A long beyond 2^53 may be rounded. Boolean and Character are not
// numbers and give 0.
double boxAsDouble(const Box& b, jvalue v) {
    switch (b.kind) {
    case Kind::Byte: return v.b;
    case Kind::Short: return v.s;
    case Kind::Int: return v.i;
    case Kind::Long: return static_cast<double>(v.j);
    case Kind::Float: return v.f;
    case Kind::Double: return v.d;
    default: return 0;
    }
}

// Integral kinds are sign-extended without loss. Boolean and Character fall to the default and
// give 0, which the equals body in defineBox takes into account.
int64_t boxAsLong(const Box& b, jvalue v) {
    switch (b.kind) {
    case Kind::Byte: return v.b;
    case Kind::Short: return v.s;
    case Kind::Int: return v.i;
    case Kind::Long: return v.j;
    case Kind::Float:
    case Kind::Double: {
        // Java's narrowing: NaN gives 0, out-of-range values saturate.
        double d = boxAsDouble(b, v);
        if (std::isnan(d)) return 0;
        // The limit is 2^63, since INT64_MAX itself has no exact double. Values at or past it must
        // be caught before the cast, which is undefined for a double outside the target range.
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    default: return 0;
    }
}

// Follows Java's two different rules for narrowing to int. Floating values saturate, so 3e9
// becomes INT32_MAX, while integral values keep their low 32 bits, so the long 4294967297 becomes
// 1. Going through boxAsLong for both would lose the saturation.
int32_t toJavaInt(const Box& b, jvalue v) {
    if (b.kind == Kind::Float || b.kind == Kind::Double) {
        double d = boxAsDouble(b, v);
        if (std::isnan(d)) return 0;
        if (d >= 2147483647.0) return INT32_MAX;
        if (d <= -2147483648.0) return INT32_MIN;
        return static_cast<int32_t>(d);
    }
    return static_cast<int32_t>(boxAsLong(b, v));
}

// The text behind both toString forms of a box. A char becomes a one-unit string, the floating
// kinds use Java's layout, and the integral kinds are printed in decimal through boxAsLong.
std::u16string boxText(const Box& b, jvalue v) {
    switch (b.kind) {
    case Kind::Boolean: return v.z ? u"true" : u"false";
    case Kind::Char: return std::u16string(1, static_cast<char16_t>(v.c));
    case Kind::Float: return javaFloatToString(v.f);
    case Kind::Double: return javaDoubleToString(v.d);
    default: return ascii16(std::to_string(boxAsLong(b, v)));
    }
}

// Builds one complete box class and stores it in slot, the VM's own pointer to that class. The
// descriptors are assembled from the kind's letter, so for Kind::Int the constructor is (I)V and
// valueOf takes (I). The superclass must be defined already.
Box defineBox(Impl& vm, std::string_view name, Class* super, Kind kind, Class*& slot) {
    Class& c = vm.defineClass(name, super);
    slot = &c;
    std::string desc(1, static_cast<char>(kind));
    // Bodies capture this Box by value because they run long after defineBox has returned. The
    // field has to be added first, since its pointer is part of what they copy.
    Box b{&c, &vm.addField(c, "value", desc, false), kind};
    method(vm, &c, "<init>", "(" + desc + ")V", [b](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        vm.setFieldValue(self, b.value, a[0]);
        return nothing();
    });
    // Allocates a new object on each call and fills the field without running the constructor.
    // There is no cache of small values as in Java, so two calls with 5 give two objects that are
    // equal but not identical.
    staticMethod(vm, &c, "valueOf", "(" + desc + ")L" + std::string(name) + ";",
                 [b](Impl& vm, ThreadState&, Object*, const jvalue* a) {
                     Object* o = vm.allocate(b.cls);
                     vm.setFieldValue(o, b.value, a[0]);
                     return J(o);
                 });
    method(vm, &c, "toString", "()Ljava/lang/String;", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        return J(vm.newString(boxText(b, vm.fieldValue(self, b.value))));
    });
    // The static overload formats its argument directly, with no box involved. The descriptor
    // keeps it apart from the instance toString above.
    staticMethod(vm, &c, "toString", "(" + desc + ")Ljava/lang/String;",
                 [b](Impl& vm, ThreadState&, Object*, const jvalue* a) { return J(vm.newString(boxText(b, a[0]))); });
    method(vm, &c, "equals", "(Ljava/lang/Object;)Z", [b](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        Object* other = O(a[0]);
        // A box equals only a box of the very same class, so an Integer 1 and a Long 1 differ.
        if (!other || other->cls != b.cls) return JZ(false);
        jvalue x = vm.fieldValue(self, b.value), y = vm.fieldValue(other, b.value);
        // Java compares floating boxes by bit pattern, not with ==: 0.0 and -0.0 differ, and NaN
        // equals NaN. The isnan pair covers NaNs whose bits are not the same.
        if (b.kind == Kind::Double) return JZ(std::memcmp(&x.d, &y.d, sizeof x.d) == 0 || (std::isnan(x.d) && std::isnan(y.d)));
        if (b.kind == Kind::Float) return JZ(std::memcmp(&x.f, &y.f, sizeof x.f) == 0 || (std::isnan(x.f) && std::isnan(y.f)));
        // For Boolean and Character boxAsLong is 0 on both sides, so the z and c comparisons are
        // the ones that tell their values apart.
        return JZ(boxAsLong(b, x) == boxAsLong(b, y) && x.z == y.z && x.c == y.c);
    });
    method(vm, &c, "hashCode", "()I", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        jvalue v = vm.fieldValue(self, b.value);
        switch (b.kind) {
        case Kind::Boolean: return JI(v.z ? 1231 : 1237);
        case Kind::Char: return JI(v.c);
        // Folds the high half into the low half, so both count. The shift is done unsigned to
        // match Java's >>>. For 2^32 + 5 the halves are 1 and 5, giving 4.
        case Kind::Long: return JI(static_cast<jint>(v.j ^ static_cast<jlong>(static_cast<uint64_t>(v.j) >> 32)));
        case Kind::Double: {
            int64_t bits;
            // The hash is taken from the IEEE bits, copied with memcpy because reading a double
            // through an integer pointer is undefined. For 1.0 the low half is zero, leaving
            // 0x3FF00000.
            std::memcpy(&bits, &v.d, sizeof bits);
            return JI(static_cast<jint>(bits ^ static_cast<int64_t>(static_cast<uint64_t>(bits) >> 32)));
        }
        case Kind::Float: {
            int32_t bits;
            std::memcpy(&bits, &v.f, sizeof bits);
            return JI(bits);
        }
        default: return JI(static_cast<jint>(boxAsLong(b, v)));
        }
    });
    // Boolean and Character expose just their own value, as in Java. The remaining kinds are
    // Numbers and get all six conversions, whatever their own type.
    if (kind == Kind::Boolean) {
        method(vm, &c, "booleanValue", "()Z",
               [b](Impl& vm, ThreadState&, Object* self, const jvalue*) { return vm.fieldValue(self, b.value); });
    } else if (kind == Kind::Char) {
        method(vm, &c, "charValue", "()C",
               [b](Impl& vm, ThreadState&, Object* self, const jvalue*) { return vm.fieldValue(self, b.value); });
    } else {
        method(vm, &c, "doubleValue", "()D", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
            return JD(boxAsDouble(b, vm.fieldValue(self, b.value)));
        });
        method(vm, &c, "floatValue", "()F", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
            return JF(static_cast<float>(boxAsDouble(b, vm.fieldValue(self, b.value))));
        });
        method(vm, &c, "longValue", "()J", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
            return JJ(boxAsLong(b, vm.fieldValue(self, b.value)));
        });
        method(vm, &c, "intValue", "()I", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
            return JI(toJavaInt(b, vm.fieldValue(self, b.value)));
        });
        method(vm, &c, "shortValue", "()S", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
            jvalue r{};
            // Narrows through int first, as Java does. A double of 70000.0 becomes the int 70000
            // and then, keeping 16 bits, 4464; byteValue works the same way with 8 bits.
            r.s = static_cast<jshort>(toJavaInt(b, vm.fieldValue(self, b.value)));
            return r;
        });
        method(vm, &c, "byteValue", "()B", [b](Impl& vm, ThreadState&, Object* self, const jvalue*) {
            jvalue r{};
            r.b = static_cast<jbyte>(toJavaInt(b, vm.fieldValue(self, b.value)));
            return r;
        });
    }
    return b;
}

// Exception classes: the four standard constructors, each setting the fields directly.
void throwableConstructors(Impl& vm, Class& c) {
    // Both fields are looked up on Throwable, whichever class c is, so every exception class
    // stores its message and cause in the same two places. Throwable must therefore have them
    // before this is first called.
    Field* msg = vm.findField(vm.cThrowable, "detailMessage", "Ljava/lang/String;", false);
    Field* cause = vm.findField(vm.cThrowable, "cause", "Ljava/lang/Throwable;", false);
    method(vm, &c, "<init>", "()V", [](Impl&, ThreadState&, Object*, const jvalue*) { return nothing(); });
    method(vm, &c, "<init>", "(Ljava/lang/String;)V", [msg](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        vm.setFieldValue(self, msg, a[0]);
        return nothing();
    });
    method(vm, &c, "<init>", "(Ljava/lang/String;Ljava/lang/Throwable;)V",
           [msg, cause](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
               vm.setFieldValue(self, msg, a[0]);
               vm.setFieldValue(self, cause, a[1]);
               return nothing();
           });
    // Takes its message from the cause's own toString, as Java does. A null cause is stored as it
    // is and leaves the message untouched, since there is no object to ask for text.
    method(vm, &c, "<init>", "(Ljava/lang/Throwable;)V",
           [msg, cause](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
               vm.setFieldValue(self, cause, a[0]);
               if (O(a[0])) vm.setFieldValue(self, msg, J(vm.newString(vm.toString(ts, O(a[0])))));
               return nothing();
           });
}

}  // namespace

// Defines the classes in dependency order: Object and Class, then String, the boxes and the
// exceptions. A class needs its superclass to exist, and the VM's cXxx pointers are filled on the
// way for the bodies and for code that runs later, such as defineUtilClasses.
void defineLangClasses(Impl& vm) {
    Class& object = vm.defineClass("java/lang/Object", nullptr);
    vm.cObject = &object;
    Class& klass = vm.defineClass("java/lang/Class", &object);
    vm.cClass = &klass;
    // A class object is an instance of java.lang.Class, which did not exist yet when these two
    // were defined, so their mirrors are made by hand. Mirror and class point at each other:
    // getClass follows mirror, and the methods of Class follow classOf back.
    for (Class* c : {&object, &klass}) {
        c->mirror = vm.allocate(&klass);
        c->mirror->classOf = c;
    }

    method(vm, &object, "<init>", "()V", [](Impl&, ThreadState&, Object*, const jvalue*) { return nothing(); });
    // The identity hash is stored in the object, so it stays the same between calls. Classes with
    // value equality, such as String and the boxes, override it together with equals.
    method(vm, &object, "hashCode", "()I",
           [](Impl&, ThreadState&, Object* self, const jvalue*) { return JI(self->hash); });
    method(vm, &object, "equals", "(Ljava/lang/Object;)Z",
           [](Impl&, ThreadState&, Object* self, const jvalue* a) { return JZ(self == O(a[0])); });
    method(vm, &object, "getClass", "()Ljava/lang/Class;",
           [](Impl&, ThreadState&, Object* self, const jvalue*) { return J(self->cls->mirror); });
    method(vm, &object, "toString", "()Ljava/lang/String;", [](Impl& vm, ThreadState& ts, Object* self, const jvalue*) {
        // Calls hashCode virtually, so an override shows up in the text. The cast to unsigned
        // makes a negative hash print as Java does: -1 becomes ffffffff.
        jvalue h = vm.invokeVirtual(ts, self, "hashCode", "()I");
        return J(vm.newString(ascii16(self->cls->javaName()) + u"@" + hexString(static_cast<uint32_t>(h.i))));
    });

    method(vm, &klass, "getName", "()Ljava/lang/String;", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        return J(vm.newString(ascii16(self->classOf->javaName())));
    });
    method(vm, &klass, "isArray", "()Z",
           [](Impl&, ThreadState&, Object* self, const jvalue*) { return JZ(self->classOf->isArray); });
    method(vm, &klass, "isInstance", "(Ljava/lang/Object;)Z",
           [](Impl& vm, ThreadState&, Object* self, const jvalue* a) { return JZ(vm.isInstance(O(a[0]), self->classOf)); });
    method(vm, &klass, "getSuperclass", "()Ljava/lang/Class;", [](Impl&, ThreadState&, Object* self, const jvalue*) {
        Class* s = self->classOf->super;
        // Object has no superclass and neither do the primitive class objects made by
        // getComponentType, so null is an ordinary answer here.
        return J(s ? s->mirror : nullptr);
    });
    method(vm, &klass, "getComponentType", "()Ljava/lang/Class;", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        Class* c = self->classOf;
        // Arrays of references carry their component class. Arrays of primitives have none and are
        // identified by elementKind alone, which the table below turns into a name.
        if (!c->isArray) return J(nullptr);
        if (c->component) return J(c->component->mirror);
        // Primitive component types have class objects named by their keyword.
        static const std::map<Kind, const char*> names = {
            {Kind::Boolean, "boolean"}, {Kind::Byte, "byte"},   {Kind::Char, "char"},   {Kind::Short, "short"},
            {Kind::Int, "int"},         {Kind::Long, "long"},   {Kind::Float, "float"}, {Kind::Double, "double"}};
        Class& p = vm.defineClass(names.at(c->elementKind), nullptr);
        return J(p.mirror);
    });
    method(vm, &klass, "toString", "()Ljava/lang/String;", [](Impl& vm, ThreadState&, Object* self, const jvalue*) {
        return J(vm.newString(u"class " + ascii16(self->classOf->javaName())));
    });

    Class& string = vm.defineClass("java/lang/String", &object);
    vm.cString = &string;
    method(vm, &string, "<init>", "()V", [](Impl&, ThreadState&, Object*, const jvalue*) { return nothing(); });
    // throwNew does not unwind the C++ code, so the else keeps the null argument from being read
    // and the body still returns a value.
    method(vm, &string, "<init>", "(Ljava/lang/String;)V", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        if (!O(a[0])) vm.throwNew(ts, "java/lang/NullPointerException", std::string_view(""));
        else self->str = O(a[0])->str;
        return nothing();
    });
    method(vm, &string, "length", "()I",
           [](Impl&, ThreadState&, Object* self, const jvalue*) { return JI(static_cast<jint>(self->str.size())); });
    method(vm, &string, "isEmpty", "()Z",
           [](Impl&, ThreadState&, Object* self, const jvalue*) { return JZ(self->str.empty()); });
    // Indexes UTF-16 units, so one half of a surrogate pair can be returned. A bad index raises
    // the Java exception and returns a zero char that has no meaning; at length 3, index 3 reports
    // "index 3, length 3".
    method(vm, &string, "charAt", "(I)C", [](Impl& vm, ThreadState& ts, Object* self, const jvalue* a) {
        jvalue r{};
        if (a[0].i < 0 || static_cast<std::size_t>(a[0].i) >= self->str.size()) {
            vm.throwNew(ts, "java/lang/StringIndexOutOfBoundsException",
                        "index " + std::to_string(a[0].i) + ", length " + std::to_string(self->str.size()));
            return r;
        }
        r.c = self->str[static_cast<std::size_t>(a[0].i)];
        return r;
    });
    method(vm, &string, "toString", "()Ljava/lang/String;",
           [](Impl&, ThreadState&, Object* self, const jvalue*) { return J(self); });
    method(vm, &string, "hashCode", "()I",
           [](Impl&, ThreadState&, Object* self, const jvalue*) { return JI(stringHash(self->str)); });
    // An exact class test is enough because String is final in Java. The contents are compared
    // unit by unit, which agrees with stringHash: equal strings have equal hashes.
    method(vm, &string, "equals", "(Ljava/lang/Object;)Z", [](Impl& vm, ThreadState&, Object* self, const jvalue* a) {
        Object* o = O(a[0]);
        return JZ(o && o->cls == vm.cString && o->str == self->str);
    });
    staticMethod(vm, &string, "valueOf", "(Ljava/lang/Object;)Ljava/lang/String;",
                 [](Impl& vm, ThreadState& ts, Object*, const jvalue* a) {
                     return J(vm.newString(vm.toString(ts, O(a[0]))));
                 });

    Class& number = vm.defineClass("java/lang/Number", &object);
    // Number is there as the common superclass of the six numeric boxes. Boolean and Character
    // below extend Object directly, as in Java.
    number.isAbstract = true;
    vm.cNumber = &number;
    method(vm, &number, "<init>", "()V", [](Impl&, ThreadState&, Object*, const jvalue*) { return nothing(); });
    defineBox(vm, "java/lang/Double", &number, Kind::Double, vm.cDouble);
    defineBox(vm, "java/lang/Float", &number, Kind::Float, vm.cFloat);
    defineBox(vm, "java/lang/Integer", &number, Kind::Int, vm.cInteger);
    defineBox(vm, "java/lang/Long", &number, Kind::Long, vm.cLong);
    defineBox(vm, "java/lang/Short", &number, Kind::Short, vm.cShort);
    defineBox(vm, "java/lang/Byte", &number, Kind::Byte, vm.cByte);
    defineBox(vm, "java/lang/Boolean", &object, Kind::Boolean, vm.cBoolean);
    defineBox(vm, "java/lang/Character", &object, Kind::Char, vm.cCharacter);

    // Throwable and the exceptions the VM itself throws or tests commonly extend.
    Class& throwable = vm.defineClass("java/lang/Throwable", &object);
    vm.cThrowable = &throwable;
    // The two fields must be added before throwableConstructors runs, since it finds them by name
    // and keeps the pointers.
    vm.addField(throwable, "detailMessage", "Ljava/lang/String;", false);
    vm.addField(throwable, "cause", "Ljava/lang/Throwable;", false);
    throwableConstructors(vm, throwable);
    Field* msg = vm.findField(&throwable, "detailMessage", "Ljava/lang/String;", false);
    Field* cause = vm.findField(&throwable, "cause", "Ljava/lang/Throwable;", false);
    method(vm, &throwable, "getMessage", "()Ljava/lang/String;",
           [msg](Impl& vm, ThreadState&, Object* self, const jvalue*) { return vm.fieldValue(self, msg); });
    // Dispatches to getMessage virtually, so a subclass that overrides getMessage also changes
    // getLocalizedMessage and, through it, toString.
    method(vm, &throwable, "getLocalizedMessage", "()Ljava/lang/String;",
           [](Impl& vm, ThreadState& ts, Object* self, const jvalue*) {
               return vm.invokeVirtual(ts, self, "getMessage", "()Ljava/lang/String;");
           });
    method(vm, &throwable, "getCause", "()Ljava/lang/Throwable;",
           [cause](Impl& vm, ThreadState&, Object* self, const jvalue*) { return vm.fieldValue(self, cause); });
    method(vm, &throwable, "toString", "()Ljava/lang/String;", [](Impl& vm, ThreadState& ts, Object* self, const jvalue*) {
        // A null message leaves the class name alone, while an empty one still adds the colon.
        // With the message "bad" the text is the class name followed by ": bad".
        Object* m = O(vm.invokeVirtual(ts, self, "getLocalizedMessage", "()Ljava/lang/String;"));
        std::u16string text = ascii16(self->cls->javaName());
        if (m) text += u": " + m->str;
        return J(vm.newString(text));
    });
    // Writes just the toString line to stderr, with no stack frames. The text is converted to
    // standard UTF-8 first because it is meant for a terminal, not for JNI.
    method(vm, &throwable, "printStackTrace", "()V", [](Impl& vm, ThreadState& ts, Object* self, const jvalue*) {
        std::fprintf(stderr, "%s\n", utf16ToUtf8(vm.toString(ts, self)).c_str());
        return nothing();
    });

    // Pairs of class and superclass, read from top to bottom. A superclass must be listed above
    // its subclasses because the loop looks it up while defining them: RuntimeException comes
    // before IllegalArgumentException, which comes before NumberFormatException.
    const std::pair<const char*, const char*> hierarchy[] = {
        {"java/lang/Exception", "java/lang/Throwable"},
        {"java/lang/Error", "java/lang/Throwable"},
        {"java/lang/RuntimeException", "java/lang/Exception"},
        {"java/lang/ReflectiveOperationException", "java/lang/Exception"},
        {"java/lang/InstantiationException", "java/lang/ReflectiveOperationException"},
        {"java/lang/IllegalArgumentException", "java/lang/RuntimeException"},
        {"java/lang/NumberFormatException", "java/lang/IllegalArgumentException"},
        {"java/lang/IllegalStateException", "java/lang/RuntimeException"},
        {"java/lang/IllegalMonitorStateException", "java/lang/RuntimeException"},
        {"java/lang/NullPointerException", "java/lang/RuntimeException"},
        {"java/lang/ClassCastException", "java/lang/RuntimeException"},
        {"java/lang/ArithmeticException", "java/lang/RuntimeException"},
        {"java/lang/ArrayStoreException", "java/lang/RuntimeException"},
        {"java/lang/NegativeArraySizeException", "java/lang/RuntimeException"},
        {"java/lang/UnsupportedOperationException", "java/lang/RuntimeException"},
        {"java/lang/IndexOutOfBoundsException", "java/lang/RuntimeException"},
        {"java/lang/ArrayIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
        {"java/lang/StringIndexOutOfBoundsException", "java/lang/IndexOutOfBoundsException"},
        {"java/util/NoSuchElementException", "java/lang/RuntimeException"},
        {"java/lang/LinkageError", "java/lang/Error"},
        {"java/lang/NoClassDefFoundError", "java/lang/LinkageError"},
        {"java/lang/UnsatisfiedLinkError", "java/lang/LinkageError"},
        {"java/lang/IncompatibleClassChangeError", "java/lang/LinkageError"},
        {"java/lang/NoSuchMethodError", "java/lang/IncompatibleClassChangeError"},
        {"java/lang/NoSuchFieldError", "java/lang/IncompatibleClassChangeError"},
        {"java/lang/VirtualMachineError", "java/lang/Error"},
        {"java/lang/OutOfMemoryError", "java/lang/VirtualMachineError"},
    };
    for (auto [name, super] : hierarchy) {
        Class& c = vm.defineClass(name, vm.findClass(super));
        // Java constructors are not inherited, so each class gets its own four. Methods such as
        // getMessage are defined once, on Throwable.
        throwableConstructors(vm, c);
    }
}

}  // namespace testjvm
