// The probes. Normal probes check for an exception after every call that can throw
// (a checking VM warns otherwise) and describe what they saw in ASCII: UTF-16 units
// and bytes outside printable ASCII in hex, exceptions by class name (messages differ
// between VMs, except where a probe made the message itself).
#include "probes.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace jniconf {

namespace {

// Writes each unit as four hex digits, joined by dots, so a surrogate pair shows as two groups:
// d83d.de00. The length is given by the caller, so a null character in the middle is printed as
// 0000 and does not end the text.
std::string hexUnits(const jchar* p, std::size_t n) {
    std::string out;
    char buf[8];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%s%04x", i ? "." : "", static_cast<unsigned>(p[i]));
        out += buf;
    }
    return out;
}

// Reads up to the first zero byte. The space and the backslash are escaped too: a space separates
// the fields of a probe's result, and a bare backslash would look like the start of an escape. A
// null character in modified UTF-8 appears as \xc0\x80.
std::string hexBytes(const char* p) {
    std::string out;
    char buf[8];
    for (; *p; ++p) {
        // Where char is signed, a byte such as 0xCE would be widened to a negative int and print
        // as ffffffce.
        auto b = static_cast<unsigned char>(*p);
        if (b > 0x20 && b < 0x7f && b != '\\') {
            out += static_cast<char>(b);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02x", b);
            out += buf;
        }
    }
    return out;
}

// Text of a string through GetStringUTFChars (modified UTF-8, shown as hex where not ASCII).
std::string text(JNIEnv* env, jstring s) {
    if (!s) return "null";
    const char* u = env->GetStringUTFChars(s, nullptr);
    // Null means the VM could not give the characters and has left an exception, which is cleared
    // so that the probe can go on.
    if (!u) {
        env->ExceptionClear();
        return "?";
    }
    std::string out = hexBytes(u);
    // The characters were copied into out before this, so the VM's buffer can go back.
    env->ReleaseStringUTFChars(s, u);
    return out;
}

// The binary class name of an object, through Class.getName().
std::string className(JNIEnv* env, jobject o) {
    if (!o) return "null";
    jclass c = env->GetObjectClass(o);
    // getName is a method of java.lang.Class, so its ID comes from that class and not from the
    // class of the object.
    jclass classClass = env->FindClass("java/lang/Class");
    if (!classClass) {
        env->ExceptionClear();
        return "?";
    }
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    if (!getName) {
        env->ExceptionClear();
        return "?";
    }
    // The receiver is the object's class c, itself an object of java.lang.Class. The name comes
    // with dots, and an array gives the form [Ljava.lang.String;.
    auto name = static_cast<jstring>(env->CallObjectMethod(c, getName));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return "?";
    }
    std::string out = text(env, name);
    // Probes call this several times in one native call, so the three locals are returned at once
    // and do not add up against the frame's capacity.
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(classClass);
    env->DeleteLocalRef(c);
    return out;
}

// Takes the pending exception: its class name, or "none".
std::string takeException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return "none";
    // The order matters: the reference is taken while the exception is pending, then the exception
    // is cleared, and only then does className() run, since its lookups and calls are not allowed
    // while one is pending.
    jthrowable t = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string name = className(env, t);
    env->DeleteLocalRef(t);
    return name;
}

// What a call gave, then the exception it left (taken): "-1,java.lang.IllegalMonitorStateException".
std::string after(JNIEnv* env, const std::string& result) { return result + "," + takeException(env); }

std::string num(long long v) { return std::to_string(v); }

// The length is passed explicitly, so null characters inside the text are kept. The cast is
// between two 16-bit unit types.
jstring newString(JNIEnv* env, std::u16string_view s) {
    return env->NewString(reinterpret_cast<const jchar*>(s.data()), static_cast<jsize>(s.size()));
}

// A string's characters as UTF-16 hex units, through GetStringChars.
std::string units(JNIEnv* env, jstring s) {
    const jchar* c = env->GetStringChars(s, nullptr);
    if (!c) {
        env->ExceptionClear();
        return "?";
    }
    // The length comes from the VM because GetStringChars does not promise a terminating zero.
    std::string out = hexUnits(c, static_cast<std::size_t>(env->GetStringLength(s)));
    env->ReleaseStringChars(s, c);
    return out;
}

// Reads the array itself through a region copy, so the result shows what a release wrote back and
// not what an outstanding elements buffer holds. The local buffer takes eight ints and longer
// arrays must not be passed; callers use two or three.
std::string intRegion(JNIEnv* env, jintArray a) {
    jint v[8] = {};
    jsize n = env->GetArrayLength(a);
    env->GetIntArrayRegion(a, 0, n, v);
    std::string out;
    for (jsize i = 0; i < n; ++i) out += (i ? "," : "") + num(v[i]);
    return out;
}

// --- strings -----------------------------------------------------------------------

// Greek text, a character outside the Basic Multilingual Plane (a surrogate pair) and
// the null character: lengths, modified UTF-8, characters and regions.
std::string stringForms(JNIEnv* env, jclass) {
    // 8 Greek letters and a space make 9 units, the emoji 2, the null and the A one each: length
    // 13. In modified UTF-8 that is 16 + 1 + 6 + 2 + 1 = 26 bytes.
    static const char16_t chars[] = u"Καλημέρα \U0001F600\0A";
    // The minus one drops the literal's own terminator but keeps the null character written inside
    // it. Measuring the text by its first zero would stop before the final A.
    jstring s = newString(env, std::u16string_view(chars, sizeof chars / sizeof chars[0] - 1));
    std::string out = "length=" + num(env->GetStringLength(s));
    out += " utfLength=" + num(env->GetStringUTFLength(s));
    const char* u = env->GetStringUTFChars(s, nullptr);
    out += " utf=" + hexBytes(u);
    // Made while u is still held, since NewStringUTF reads from it. If the form is modified UTF-8
    // throughout, roundTrip shows the same units as chars.
    jstring back = env->NewStringUTF(u);
    env->ReleaseStringUTFChars(s, u);
    out += " chars=" + units(env, s);
    out += " roundTrip=" + units(env, back);
    jchar region[3] = {};
    // Units 9 to 11 are the surrogate pair and the null, so the region prints as d83d.de00.0000.
    env->GetStringRegion(s, 9, 3, region);
    out += " region9+3=" + hexUnits(region, 3);
    // The three units take 6 + 2 = 8 bytes. Starting from zeros means that hexBytes finds an end
    // whether or not the call writes a terminator.
    char utfRegion[16] = {};
    env->GetStringUTFRegion(s, 9, 3, utfRegion);
    out += " utfRegion9+3=" + hexBytes(utfRegion);
    env->DeleteLocalRef(back);
    env->DeleteLocalRef(s);
    return out;
}

// NewStringUTF from modified UTF-8: a two-byte null, a six-byte surrogate pair, Greek.
std::string stringFromModifiedUtf8(JNIEnv* env, jclass) {
    std::string out;
    // The literal is split before the b because a hex escape takes all hex digits that follow, and
    // b is one. The four texts give lengths 5, 3, 2 and 0, the middle ones being 0061.0000.0062
    // and d83d.de00.
    for (const char* bytes : {"\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1", "a\xC0\x80" "b",
                              "\xED\xA0\xBD\xED\xB8\x80", ""}) {
        jstring s = env->NewStringUTF(bytes);
        out += (out.empty() ? "" : " ") + num(env->GetStringLength(s)) + ":" + units(env, s);
        env->DeleteLocalRef(s);
    }
    return out;
}

// With five characters, 2+10 and 4+2 run past the end and -1 lies before the start, so these three
// must throw. Start 5 with length 0 touches nothing and is allowed. Each exception is taken before
// the next call.
std::string stringRegionBounds(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("abcde");
    jchar buf[16];
    char ubuf[16];
    env->GetStringRegion(s, 2, 10, buf);
    std::string out = "past-end=" + takeException(env);
    env->GetStringRegion(s, -1, 1, buf);
    out += " negative=" + takeException(env);
    env->GetStringUTFRegion(s, 4, 2, ubuf);
    out += " utf-past-end=" + takeException(env);
    env->GetStringRegion(s, 5, 0, buf);
    out += " empty-at-end=" + takeException(env);
    env->DeleteLocalRef(s);
    return out;
}

// --- arrays -------------------------------------------------------------------------

std::string arrayReleaseModes(JNIEnv* env, jclass) {
    // One array goes through the three ways to release its elements, and intRegion shows after
    // each step what reached the array: first 10,2,3, then what the abort left, then the last
    // write.
    jintArray a = env->NewIntArray(3);
    const jint init[3] = {1, 2, 3};
    env->SetIntArrayRegion(a, 0, 3, init);
    jboolean isCopy = JNI_FALSE;
    jint* p = env->GetIntArrayElements(a, &isCopy);
    p[0] = 10;
    // JNI_COMMIT copies back but does not free the buffer, so p may still be written and still
    // needs a final release.
    env->ReleaseIntArrayElements(a, p, JNI_COMMIT);
    std::string out = "commit=" + intRegion(env, a);
    p[1] = 20;
    // JNI_ABORT frees the buffer without copying back. When p is a copy, the 20 is lost and the
    // array stays 10,2,3.
    env->ReleaseIntArrayElements(a, p, JNI_ABORT);
    out += " abort=" + intRegion(env, a);
    p = env->GetIntArrayElements(a, nullptr);
    p[2] = 30;
    // Mode 0 both copies back and frees, so this write arrives: 10,2,30.
    env->ReleaseIntArrayElements(a, p, 0);
    out += " zero=" + intRegion(env, a);
    jdoubleArray d = env->NewDoubleArray(2);
    jdouble* dp = env->GetDoubleArrayElements(d, nullptr);
    dp[1] = 0.5;
    env->ReleaseDoubleArrayElements(d, dp, 0);
    jdouble dv[2];
    env->GetDoubleArrayRegion(d, 0, 2, dv);
    // 0.5 times 10 is printed as the integer 5, which keeps the formatting of floating-point
    // numbers out of the comparison.
    out += " double=" + num(static_cast<long long>(dv[1] * 10));
    out += std::string(" copy=") + (isCopy ? "yes" : "no");
    env->DeleteLocalRef(d);
    env->DeleteLocalRef(a);
    return out;
}

// The array has three elements: 2+5 and the start -1 must throw, while start 3 with length 0 is an
// empty range at the end and must not.
std::string arrayRegionBounds(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(3);
    jint buf[8] = {};
    env->GetIntArrayRegion(a, 2, 5, buf);
    std::string out = "get-past-end=" + takeException(env);
    env->SetIntArrayRegion(a, -1, 1, buf);
    out += " set-negative=" + takeException(env);
    env->GetIntArrayRegion(a, 3, 0, buf);
    out += " empty-at-end=" + takeException(env);
    // A negative length gives null and an exception. As there is no array then, b needs no delete.
    jbyteArray b = env->NewByteArray(-1);
    out += std::string(" new-negative=") + (b ? "array" : "null") + "," + takeException(env);
    env->DeleteLocalRef(a);
    return out;
}

// Object arrays with null elements, element type checks, an array of int arrays.
std::string arrayObjects(JNIEnv* env, jclass) {
    // Works through a String array first (null elements, reading past the end, storing a wrong
    // type), then an array of int arrays, then an empty array that is given an initial element.
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray a = env->NewObjectArray(3, stringClass, nullptr);
    jstring beta = env->NewStringUTF("\xCE\xB2");
    env->SetObjectArrayElement(a, 1, beta);
    jobject e0 = env->GetObjectArrayElement(a, 0);
    auto e1 = static_cast<jstring>(env->GetObjectArrayElement(a, 1));
    std::string out = "e0=" + std::string(e0 ? "object" : "null") + " e1=" + units(env, e1);
    // Index 3 is one past the last element, so the call gives null and leaves an exception for
    // takeException.
    jobject e3 = env->GetObjectArrayElement(a, 3);
    out += " e3=" + std::string(e3 ? "object" : "null") + "," + takeException(env);
    jclass integerClass = env->FindClass("java/lang/Integer");
    jmethodID valueOf = env->GetStaticMethodID(integerClass, "valueOf", "(I)Ljava/lang/Integer;");
    jobject seven = env->CallStaticObjectMethod(integerClass, valueOf, 7);
    if (env->ExceptionCheck()) return "valueOf threw " + takeException(env);
    // An Integer does not fit a String array, so the store must be refused with an exception. The
    // Integer exists only for this check.
    env->SetObjectArrayElement(a, 0, seven);
    out += " store-integer=" + takeException(env);
    out += " class=" + className(env, a) + " length=" + num(env->GetArrayLength(a));

    jclass intArrayClass = env->FindClass("[I");
    jobjectArray nested = env->NewObjectArray(2, intArrayClass, nullptr);
    jintArray inner = env->NewIntArray(4);
    env->SetObjectArrayElement(nested, 0, inner);
    auto got = static_cast<jintArray>(env->GetObjectArrayElement(nested, 0));
    jobject none = env->GetObjectArrayElement(nested, 1);
    // got and inner are two references to one array; comparing the handles themselves would say
    // nothing, so IsSameObject decides.
    out += " nested=" + className(env, nested) + ",inner-length=" + num(env->GetArrayLength(got)) +
           ",same=" + (env->IsSameObject(got, inner) ? "yes" : "no") + ",e1=" + (none ? "object" : "null");
    // With length 0 there is no slot to fill, yet an initial element must still be accepted.
    jobjectArray empty = env->NewObjectArray(0, stringClass, beta);
    out += " empty-length=" + num(env->GetArrayLength(empty));
    // Eleven locals are alive here, next to the arguments of the native call and the few that
    // className() adds for a time. New objects in this probe have to be counted against the 16 a
    // native may hold without asking.
    for (jobject r : {static_cast<jobject>(a), static_cast<jobject>(beta), static_cast<jobject>(e1), seven,
                      static_cast<jobject>(nested), static_cast<jobject>(inner), static_cast<jobject>(got),
                      static_cast<jobject>(empty), static_cast<jobject>(stringClass),
                      static_cast<jobject>(integerClass), static_cast<jobject>(intArrayClass)}) {
        env->DeleteLocalRef(r);
    }
    return out;
}

// --- boxed values, dates, calendars ------------------------------------------------------

std::string toStringOf(JNIEnv* env, jobject o) {
    // The method ID comes from Object, but the call is virtual, so the object's own toString runs:
    // Double's for a Double.
    jclass objectClass = env->FindClass("java/lang/Object");
    jmethodID toString = env->GetMethodID(objectClass, "toString", "()Ljava/lang/String;");
    auto s = static_cast<jstring>(env->CallObjectMethod(o, toString));
    // On this path s and objectClass are left to the native call's frame, which ends them when it
    // returns.
    if (env->ExceptionCheck()) return "threw " + takeException(env);
    std::string out = text(env, s);
    env->DeleteLocalRef(s);
    env->DeleteLocalRef(objectClass);
    return out;
}

// The boxed values as the spreadsheet bridge makes and reads them (constructors,
// valueOf, xxxValue) and Java's decimal forms of doubles.
std::string boxedValues(JNIEnv* env, jclass) {
    std::string out;
    jclass doubleClass = env->FindClass("java/lang/Double");
    jmethodID newDouble = env->GetMethodID(doubleClass, "<init>", "(D)V");
    jmethodID doubleValue = env->GetMethodID(doubleClass, "doubleValue", "()D");
    // The values cover both of Java's decimal forms. From 1e7 up and below 1e-3 the exponent form
    // is used, so 1e10 prints as 1.0E10 and 123456789 as 1.23456789E8, while 2.5 stays plain.
    for (double d : {2.5, 0.1, 1e10, -0.0, 1e-5, 123456789.0, 1.0 / 3}) {
        jobject box = env->NewObject(doubleClass, newDouble, d);
        if (env->ExceptionCheck()) return "new Double threw " + takeException(env);
        double back = env->CallDoubleMethod(box, doubleValue);
        if (env->ExceptionCheck()) return "doubleValue threw " + takeException(env);
        // Equality treats -0.0 and 0.0 as the same, so a lost sign would show in the text and not
        // as "(changed)".
        out += toStringOf(env, box) + (back == d ? "" : "(changed)") + " ";
        env->DeleteLocalRef(box);
    }
    jclass booleanClass = env->FindClass("java/lang/Boolean");
    jmethodID newBoolean = env->GetMethodID(booleanClass, "<init>", "(Z)V");
    jmethodID booleanValue = env->GetMethodID(booleanClass, "booleanValue", "()Z");
    jobject yes = env->NewObject(booleanClass, newBoolean, JNI_TRUE);
    if (env->ExceptionCheck()) return "new Boolean threw " + takeException(env);
    jboolean z = env->CallBooleanMethod(yes, booleanValue);
    if (env->ExceptionCheck()) return "booleanValue threw " + takeException(env);
    out += toStringOf(env, yes) + (z ? "/true" : "/false");
    // The argument is held as a jvalue so that one loop can serve six parameter types.
    struct Box {
        const char* cls;
        const char* sig;
        jvalue arg;
    };
    jvalue i{}, j{}, f{}, s{}, b{}, c{};
    i.i = -42;
    // 2 to the power of 40 does not fit 32 bits: a long cut to an int on the way would show.
    j.j = 1LL << 40;
    f.f = 1.1f;
    s.s = -7;
    b.b = 127;
    // Greek capital omega. Its text is printed through hexBytes as \xce\xa9.
    c.c = 0x03A9;
    for (const Box& box : {Box{"java/lang/Integer", "(I)Ljava/lang/Integer;", i},
                           Box{"java/lang/Long", "(J)Ljava/lang/Long;", j}, Box{"java/lang/Float", "(F)Ljava/lang/Float;", f},
                           Box{"java/lang/Short", "(S)Ljava/lang/Short;", s}, Box{"java/lang/Byte", "(B)Ljava/lang/Byte;", b},
                           Box{"java/lang/Character", "(C)Ljava/lang/Character;", c}}) {
        jclass k = env->FindClass(box.cls);
        jmethodID valueOf = env->GetStaticMethodID(k, "valueOf", box.sig);
        if (!valueOf) return std::string("no valueOf in ") + box.cls + ": " + takeException(env);
        // The A form takes the argument from the jvalue. Through the variadic form a float would
        // be promoted to double and a byte or short to int.
        jobject o = env->CallStaticObjectMethodA(k, valueOf, &box.arg);
        if (env->ExceptionCheck()) return "valueOf threw " + takeException(env);
        out += " " + toStringOf(env, o);
        env->DeleteLocalRef(o);
        env->DeleteLocalRef(k);
    }
    env->DeleteLocalRef(yes);
    env->DeleteLocalRef(booleanClass);
    env->DeleteLocalRef(doubleClass);
    return out;
}

// Rounds down where C++ division rounds toward zero. For a = -1 and b = 86400000, a / b is 0; the
// remainder is not zero and the signs differ, so 1 is taken off and the result is day -1.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Calendar and Date as the spreadsheet bridge uses them, in the VM's default zone
// (the runners fix it to Europe/Athens): local fields to an instant and back, daylight
// saving gaps and overlaps, lenient fields, the Julian calendar.
std::string datesAndCalendars(JNIEnv* env, jclass) {
    // Looks up the classes and methods, reads Calendar's field numbers, then turns five sets of
    // local fields into instants and three instants into local fields. Both directions end in
    // fieldsOf, so the results have one format.
    jclass gregorian = env->FindClass("java/util/GregorianCalendar");
    jclass calendar = env->FindClass("java/util/Calendar");
    jclass dateClass = env->FindClass("java/util/Date");
    jmethodID newFields = env->GetMethodID(gregorian, "<init>", "(IIIIII)V");
    jmethodID newNow = env->GetMethodID(gregorian, "<init>", "()V");
    jmethodID getTime = env->GetMethodID(calendar, "getTime", "()Ljava/util/Date;");
    jmethodID setTime = env->GetMethodID(calendar, "setTime", "(Ljava/util/Date;)V");
    jmethodID get = env->GetMethodID(calendar, "get", "(I)I");
    jmethodID dateMillis = env->GetMethodID(dateClass, "getTime", "()J");
    jmethodID newDate = env->GetMethodID(dateClass, "<init>", "(J)V");
    if (!newFields || !newNow || !getTime || !setTime || !get || !dateMillis || !newDate) {
        return "lookup failed: " + takeException(env);
    }
    // The order is fixed: fieldsOf picks the separators by position, and the first three must be
    // year, month and day.
    const char* names[] = {"YEAR", "MONTH", "DAY_OF_MONTH", "HOUR_OF_DAY", "MINUTE", "SECOND", "MILLISECOND"};
    jint ids[7];
    for (int k = 0; k < 7; ++k) {
        jfieldID f = env->GetStaticFieldID(calendar, names[k], "I");
        if (!f) return std::string("no field ") + names[k] + ": " + takeException(env);
        // The numbers are read from Calendar's constants, so the probe also tests static int
        // fields. The first four are printed as ids.
        ids[k] = env->GetStaticIntField(calendar, f);
    }
    // Sets a new calendar in the default zone to the given date and reads the seven fields back.
    // Months count from 0, so 15 January 2024 prints as 2024-0-15T13:45:30.0.
    auto fieldsOf = [&](jobject date) {
        jobject cal = env->NewObject(gregorian, newNow);
        if (env->ExceptionCheck()) return "threw " + takeException(env);
        env->CallVoidMethod(cal, setTime, date);
        if (env->ExceptionCheck()) return "threw " + takeException(env);
        std::string f;
        for (int k = 0; k < 7; ++k) {
            jint v = env->CallIntMethod(cal, get, ids[k]);
            if (env->ExceptionCheck()) return "threw " + takeException(env);
            // Nothing stands before the year; fields 1 and 2 get a dash, 3 a T, 4 and 5 a colon,
            // and 6, the milliseconds, a point.
            f += (k ? (k < 3 ? "-" : k == 3 ? "T" : k == 6 ? "." : ":") : "") + num(v);
        }
        env->DeleteLocalRef(cal);
        return f;
    };
    std::string out = "ids=" + num(ids[0]) + "," + num(ids[1]) + "," + num(ids[2]) + "," + num(ids[3]);
    struct Local {
        // The month counts from 0, as in Calendar: 2 is March and 9 is October.
        jint y, mo, d, h, mi, s;
        bool dayOnly;  // before standard time zones: print the day, not the instant
    };
    // In Athens 3:30 on 31 March 2024 does not exist, as clocks go from 3:00 to 4:00, and 3:30 on
    // 27 October comes twice. 29 February 2023 must roll over to 1 March. The year 1500 lies
    // before the change to the Gregorian calendar.
    for (const Local& l : {Local{2024, 0, 15, 13, 45, 30, false}, Local{2024, 2, 31, 3, 30, 0, false},
                           Local{2024, 9, 27, 3, 30, 0, false}, Local{2023, 1, 29, 0, 0, 0, false},
                           Local{1500, 0, 1, 12, 0, 0, true}}) {
        jobject cal = env->NewObject(gregorian, newFields, l.y, l.mo, l.d, l.h, l.mi, l.s);
        if (env->ExceptionCheck()) return "new GregorianCalendar threw " + takeException(env);
        jobject date = env->CallObjectMethod(cal, getTime);
        if (env->ExceptionCheck()) return "getTime threw " + takeException(env);
        jlong ms = env->CallLongMethod(date, dateMillis);
        if (env->ExceptionCheck()) return "Date.getTime threw " + takeException(env);
        out += " " + num(l.y) + "/" + num(l.mo) + "/" + num(l.d) + "=";
        if (l.dayOnly) {
            // Dates before 1970 have negative milliseconds, so the day number has to be rounded
            // down.
            out += "day" + num(floorDiv(ms, 86400000));
            std::string f = fieldsOf(date);
            // Keeps the date in front of the T and drops the time of day.
            out += "," + f.substr(0, f.find('T'));
        } else {
            out += num(ms) + "," + fieldsOf(date);
        }
        env->DeleteLocalRef(date);
        env->DeleteLocalRef(cal);
    }
    // The epoch, midnight UTC on 29 February 2000, and the last millisecond before the epoch. In
    // Athens, two hours ahead, -1 prints as 1970-0-1T1:59:59.999.
    for (jlong ms : {0LL, 951782400000LL, -1LL}) {
        // ms must be a jlong: the constructor takes a long, and the variadic call passes whatever
        // type it is given.
        jobject date = env->NewObject(dateClass, newDate, ms);
        if (env->ExceptionCheck()) return "new Date threw " + takeException(env);
        out += " date" + num(ms) + "=" + fieldsOf(date);
        env->DeleteLocalRef(date);
    }
    env->DeleteLocalRef(dateClass);
    env->DeleteLocalRef(calendar);
    env->DeleteLocalRef(gregorian);
    return out;
}

// --- exceptions ------------------------------------------------------------------------------

// Throw, check, the calls JNI allows while an exception is pending, clear, rethrow.
std::string exceptionPending(JNIEnv* env, jclass) {
    // All that is to be released later is acquired first: characters, array elements, a global, a
    // weak global and a monitor. Getting them is not allowed once an exception is pending, but
    // giving them back is.
    jstring s = env->NewStringUTF("held");
    const char* held = env->GetStringUTFChars(s, nullptr);
    jintArray a = env->NewIntArray(2);
    jint* elems = env->GetIntArrayElements(a, nullptr);
    jobject g = env->NewGlobalRef(s);
    jobject w = env->NewWeakGlobalRef(s);
    env->MonitorEnter(s);
    jclass iae = env->FindClass("java/lang/IllegalArgumentException");
    // The message is in modified UTF-8 with the emoji as a surrogate pair: four Greek letters, a
    // space and two units, seven in all.
    jint thrown = env->ThrowNew(iae, "\xCE\x9A\xCE\xB1\xCE\xBA\xCF\x8C \xED\xA0\xBD\xED\xB8\x80");
    std::string out = "throwNew=" + num(thrown) + " check=" + (env->ExceptionCheck() ? "yes" : "no");
    jthrowable t = env->ExceptionOccurred();
    // Allowed while an exception is pending.
    env->ReleaseStringUTFChars(s, held);
    elems[1] = 5;
    env->ReleaseIntArrayElements(a, elems, 0);
    env->MonitorExit(s);
    env->DeleteGlobalRef(g);
    env->DeleteWeakGlobalRef(w);
    // Pushing and popping a frame is allowed as well. The frame is empty, so the pop has nothing
    // to carry out.
    jint pushed = env->PushLocalFrame(4);
    jobject popped = env->PopLocalFrame(nullptr);
    env->DeleteLocalRef(iae);
    out += " push=" + num(pushed) + " pop=" + (popped ? "object" : "null");
    // None of the calls above may have cleared or replaced the exception.
    out += std::string(" still=") + (env->ExceptionCheck() ? "yes" : "no");
    env->ExceptionClear();
    out += std::string(" cleared=") + (env->ExceptionCheck() ? "no" : "yes");
    // Shows 0,5: the release wrote the element back although an exception was pending.
    out += " array=" + intRegion(env, a);
    out += " class=" + className(env, t);
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID getMessage = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    auto message = static_cast<jstring>(env->CallObjectMethod(t, getMessage));
    if (env->ExceptionCheck()) return out + " getMessage threw " + takeException(env);
    out += " message=" + units(env, message);
    // Throws the same object again. IsSameObject below then confirms that the pending exception is
    // that object and not a copy.
    jint rethrown = env->Throw(t);
    out += " throw=" + num(rethrown);
    jthrowable again = env->ExceptionOccurred();
    env->ExceptionClear();
    out += std::string(" same=") + (env->IsSameObject(again, t) ? "yes" : "no");
    // Without a message text, getMessage must give null and not an empty string.
    jint plain = env->ThrowNew(throwable, nullptr);
    jthrowable noMessage = env->ExceptionOccurred();
    env->ExceptionClear();
    // ExceptionClear has to come before this call, and the reference in noMessage keeps the object
    // usable after the clear.
    auto none = static_cast<jstring>(env->CallObjectMethod(noMessage, getMessage));
    if (env->ExceptionCheck()) return out + " getMessage threw " + takeException(env);
    out += " nullMessage=" + num(plain) + "," + (none ? "text" : "null");
    for (jobject r : {static_cast<jobject>(s), static_cast<jobject>(a), static_cast<jobject>(t),
                      static_cast<jobject>(throwable), static_cast<jobject>(message), static_cast<jobject>(again),
                      static_cast<jobject>(noMessage)}) {
        env->DeleteLocalRef(r);
    }
    return out;
}

// Lookups that fail: NULL and the error the JNI specification names.
std::string failedLookups(JNIEnv* env, jclass driver) {
    std::string out;
    // The lookup is an argument, so it has finished before the body runs, and takeException sees
    // the error of that lookup. Taking it here also makes the next lookup legal.
    auto note = [&](const char* what, const void* got) {
        out += (out.empty() ? "" : " ") + std::string(what) + "=" + (got ? "found" : "null") + "," + takeException(env);
    };
    note("class", env->FindClass("jniconf/Missing"));
    // FindClass wants slashes; the dotted form of an existing class must fail like a missing one.
    note("dotted-class", env->FindClass("java.lang.String"));
    jclass stringClass = env->FindClass("java/lang/String");
    jclass holder = env->FindClass("jniconf/Holder");
    note("method", env->GetMethodID(stringClass, "nope", "()V"));
    // length exists but returns an int. The descriptor is part of the key, so the right name with
    // the wrong return type is not found.
    note("method-wrong-descriptor", env->GetMethodID(stringClass, "length", "()J"));
    // Static and instance methods are looked up apart: length exists only as an instance method,
    // and echo below only as a static one.
    note("instance-as-static", env->GetStaticMethodID(stringClass, "length", "()I"));
    note("static-as-instance", env->GetMethodID(driver, "echo", "(Ljava/lang/String;)Ljava/lang/String;"));
    note("field", env->GetFieldID(holder, "missing", "I"));
    note("field-wrong-type", env->GetFieldID(holder, "number", "J"));
    note("instance-field-as-static", env->GetStaticFieldID(holder, "number", "I"));
    // hashCode is inherited from Object and must be found through the subclass. This and the
    // constructor are the lookups here that succeed.
    note("inherited-method", env->GetMethodID(holder, "hashCode", "()I"));
    note("constructor", env->GetMethodID(holder, "<init>", "()V"));
    env->DeleteLocalRef(holder);
    env->DeleteLocalRef(stringClass);
    return out;
}

// A Java method that throws, called from native code; a Java method given null.
std::string exceptionFromJava(JNIEnv* env, jclass driver) {
    jmethodID fail = env->GetStaticMethodID(driver, "fail", "(Ljava/lang/String;)V");
    jmethodID echo = env->GetStaticMethodID(driver, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring boom = env->NewStringUTF("boom");
    env->CallStaticVoidMethod(driver, fail, boom);
    // ExceptionOccurred serves as the check after the call and also gives the object, whose class
    // and message are read after the clear.
    jthrowable t = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string out = "class=" + className(env, t);
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID getMessage = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    auto message = static_cast<jstring>(env->CallObjectMethod(t, getMessage));
    if (env->ExceptionCheck()) return out + " getMessage threw " + takeException(env);
    out += " message=" + text(env, message);
    // The null is cast because a variadic call needs a value of reference type, and a bare nullptr
    // would not name one.
    auto echoed = static_cast<jstring>(env->CallStaticObjectMethod(driver, echo, static_cast<jobject>(nullptr)));
    if (env->ExceptionCheck()) return out + " echo threw " + takeException(env);
    out += " echo-null=" + text(env, echoed);
    for (jobject r : {static_cast<jobject>(boom), static_cast<jobject>(t), static_cast<jobject>(throwable),
                      static_cast<jobject>(message), static_cast<jobject>(echoed)}) {
        env->DeleteLocalRef(r);
    }
    return out;
}

// --- references ------------------------------------------------------------------------------

const char* refType(JNIEnv* env, jobject o) {
    // The names are printed instead of the numbers. A value outside the four kinds falls through
    // to "?".
    switch (env->GetObjectRefType(o)) {
    case JNIInvalidRefType: return "invalid";
    case JNILocalRefType: return "local";
    case JNIGlobalRefType: return "global";
    case JNIWeakGlobalRefType: return "weak";
    }
    return "?";
}

std::string referenceKinds(JNIEnv* env, jclass driver) {
    // Asked for before the first local is made, as the 40 strings at the end go beyond what a
    // native may hold without asking.
    std::string out = "ensure=" + num(env->EnsureLocalCapacity(64));
    jint pushed = env->PushLocalFrame(8);
    jstring inner = env->NewStringUTF("inner");
    // Two frames are nested and popped in turn. The inner pop carries nothing out and gives null.
    jint nested = env->PushLocalFrame(2);
    jobject nothing = env->PopLocalFrame(nullptr);
    // Popping with inner ends the frame that owned it and gives a new local for the same string in
    // the frame below. From here on kept is valid and inner is not.
    auto kept = static_cast<jstring>(env->PopLocalFrame(inner));
    out += " push=" + num(pushed) + "," + num(nested) + " pop-null=" + (nothing ? "object" : "null") +
           " kept=" + text(env, kept) + "," + refType(env, kept);
    jobject g = env->NewGlobalRef(kept);
    jweak w = env->NewWeakGlobalRef(kept);
    // A strong reference made from the weak one, so its kind must be local and not weak.
    jobject fromWeak = env->NewLocalRef(w);
    out += std::string(" types=") + refType(env, driver) + "," + refType(env, g) + "," + refType(env, w) + "," +
           refType(env, fromWeak);
    // Expected are yes, yes, no, yes, no. Comparing a weak reference with null asks whether its
    // object has been collected, which cannot be while kept still holds the string.
    out += std::string(" same=") + (env->IsSameObject(g, kept) ? "yes" : "no") + "," +
           (env->IsSameObject(w, kept) ? "yes" : "no") + "," + (env->IsSameObject(w, nullptr) ? "yes" : "no") + "," +
           (env->IsSameObject(nullptr, nullptr) ? "yes" : "no") + "," +
           (env->IsSameObject(kept, driver) ? "yes" : "no");
    // A global reference to null is null, so there is nothing to delete.
    out += " null-global=" + std::string(env->NewGlobalRef(nullptr) ? "object" : "null");
    env->DeleteGlobalRef(g);
    env->DeleteWeakGlobalRef(w);
    env->DeleteLocalRef(fromWeak);
    env->DeleteLocalRef(kept);
    // Deleting null is part of the probe: it must pass without a word.
    env->DeleteLocalRef(nullptr);
    // Room for more than the guaranteed 16 locals, asked for beforehand.
    jstring many[40];
    for (jstring& m : many) m = env->NewStringUTF("m");
    // Using the last string shows that the references made beyond the guaranteed number really
    // work.
    out += " many=" + num(env->GetStringLength(many[39]));
    for (jstring m : many) env->DeleteLocalRef(m);
    return out;
}

// The most locals a frame may ask for: 65536 (a checking VM's limit); more is refused.
std::string capacityLimits(JNIEnv* env, jclass) {
    std::string out;
    for (jint n : {65536, 65537, 1 << 30}) {
        jint pushed = env->PushLocalFrame(n);
        out += (out.empty() ? "" : " ") + std::string("push") + num(n) + "=" + after(env, num(pushed));
        // Popped only when the push succeeded. After a refused push there is no frame of this
        // probe, and a pop would hit one that belongs to somebody else.
        if (pushed == JNI_OK) env->PopLocalFrame(nullptr);
        // The pop above has already run, so this asks for room in the native call's own frame.
        out += " ensure" + num(n) + "=" + after(env, num(env->EnsureLocalCapacity(n)));
    }
    return out;
}

// --- threads -----------------------------------------------------------------------------------

std::string threadAttach(JNIEnv* env, jclass driver) {
    JavaVM* vm = nullptr;
    std::string out = "getJavaVM=" + num(env->GetJavaVM(&vm));
    // driver is a local reference and belongs to this thread; the new thread needs a global one.
    jclass global = static_cast<jclass>(env->NewGlobalRef(driver));
    // The thread appends to out by reference. That needs no lock, because this thread waits in
    // join() until it has finished.
    std::thread([&] {
        // Each call in a statement of its own: the results print in a fixed order.
        JNIEnv* e = nullptr;
        // Before the attach GetEnv must give JNI_EDETACHED, which is -2, and no env.
        jint rc = vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6);
        out += " before=" + num(rc) + (e ? ",env" : ",null");
        JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("jniconf-attached"), nullptr};
        rc = vm->AttachCurrentThread(reinterpret_cast<void**>(&e), &args);
        out += " attach=" + num(rc);
        JNIEnv* again = nullptr;
        // Once attached, GetEnv must give the very env that the attach gave.
        rc = vm->GetEnv(reinterpret_cast<void**>(&again), JNI_VERSION_1_6);
        out += " getEnv=" + num(rc) + (again == e ? ",same" : ",other");
        // A version that no VM offers must be refused although the thread is attached.
        out += " badVersion=" + num(vm->GetEnv(reinterpret_cast<void**>(&again), 0x7fff0000));
        // Reset so that the comparison after the next call tests what that call wrote and not the
        // earlier value.
        again = nullptr;
        // Attaching an attached thread changes nothing and gives the same env. One detach is
        // enough afterwards.
        rc = vm->AttachCurrentThread(reinterpret_cast<void**>(&again), nullptr);
        out += " reattach=" + num(rc) + (again == e ? ",same" : ",other");
        // From here on the thread uses its own env e; the env of the outer function belongs to the
        // thread that waits.
        jmethodID echo = e->GetStaticMethodID(global, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
        jstring word = e->NewStringUTF("\xCE\xBD\xCE\xAE\xCE\xBC\xCE\xB1");
        auto r = static_cast<jstring>(e->CallStaticObjectMethod(global, echo, word));
        if (e->ExceptionCheck()) {
            out += " echo threw " + takeException(e);
        } else {
            // The units include the brackets that echo adds, 003c at the start and 003e at the
            // end. The returned reference is a local of this thread.
            out += " echo=" + units(e, r) + "," + refType(e, r);
        }
        e->DeleteLocalRef(r);
        e->DeleteLocalRef(word);
        // The locals are deleted first, since the detach ends the env they were made through.
        out += " detach=" + num(vm->DetachCurrentThread());
        // The old env is dead after the detach. Starting from null shows whether GetEnv gives one;
        // the expected answer is again -2.
        e = nullptr;
        rc = vm->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_6);
        out += " after=" + num(rc) + (e ? ",env" : ",null");
    }).join();
    env->DeleteGlobalRef(global);
    return out;
}

// What the 3-D canvas bridge's observers do: a native thread attaches, calls back into a
// Java object held by a global reference, and detaches; three times.
std::string threadCallback(JNIEnv* env, jclass) {
    jclass listenerClass = env->FindClass("jniconf/Listener");
    jmethodID ctor = env->GetMethodID(listenerClass, "<init>", "()V");
    jobject listener = env->NewObject(listenerClass, ctor);
    if (env->ExceptionCheck()) return "new Listener threw " + takeException(env);
    // The threads call through this global reference, while the local one remains for the field
    // reads at the end.
    jobject global = env->NewGlobalRef(listener);
    // Unlike a local reference, a method ID is not tied to a thread, so the one looked up here
    // serves all three.
    jmethodID onEvent = env->GetMethodID(listenerClass, "onEvent", "(Ljava/lang/String;)V");
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    std::string out;
    for (int k = 0; k < 3; ++k) {
        // Each thread is joined in the statement that starts it. They run one after another and
        // may append to out and call the listener without a lock.
        std::thread([&, k] {
            JNIEnv* e = nullptr;
            if (vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) {
                out += " attach failed";
                return;
            }
            std::u16string word = u"γεγονός ";
            // The digit makes the three texts differ, so last shows which event came last: its
            // final unit is 0032, the digit 2.
            word += static_cast<char16_t>(u'0' + k);
            jstring s = newString(e, word);
            e->CallVoidMethod(global, onEvent, s);
            // Taken before the detach, because an exception belongs to the thread that raised it.
            if (e->ExceptionCheck()) out += " onEvent threw " + takeException(e);
            e->DeleteLocalRef(s);
            vm->DetachCurrentThread();
        }).join();
    }
    jfieldID count = env->GetFieldID(listenerClass, "count", "I");
    jfieldID last = env->GetFieldID(listenerClass, "last", "Ljava/lang/String;");
    auto lastText = static_cast<jstring>(env->GetObjectField(listener, last));
    // The listener is read through the local reference, though the calls came through the global
    // one: count must be 3.
    out += "count=" + num(env->GetIntField(listener, count)) + " last=" + units(env, lastText);
    env->DeleteGlobalRef(global);
    env->DeleteLocalRef(lastText);
    env->DeleteLocalRef(listener);
    env->DeleteLocalRef(listenerClass);
    return out;
}

// --- monitors ------------------------------------------------------------------------------------

// A thread attached to the VM for the length of one task.
class AttachedThread {
public:
    // env is used on the calling thread only, to get the JavaVM, which threads may share. The new
    // thread attaches to get an env of its own and hands that to the task.
    template <class F>
    AttachedThread(JNIEnv* env, F task) {
        JavaVM* vm = nullptr;
        env->GetJavaVM(&vm);
        // vm and task are captured by value, since both are gone when the constructor returns.
        // What the task itself captures by reference must live until join().
        thread_ = std::thread([vm, task] {
            JNIEnv* e = nullptr;
            // If the attach fails the task never runs, and the results its caller waits for keep
            // their first values.
            if (vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr) != JNI_OK) return;
            task(e);
            // Detaching after the task is what monitorReleasedOnDetach relies on.
            vm->DetachCurrentThread();
        });
    }
    // Joining here keeps a running thread from outliving the variables its task refers to;
    // destroying a joinable std::thread would end the program.
    ~AttachedThread() { join(); }
    void join() {
        // Makes join() callable more than once: after an explicit join the destructor finds
        // nothing left to do.
        if (thread_.joinable()) thread_.join();
    }

private:
    std::thread thread_;
};

jobject newLock(JNIEnv* env) {
    jclass objectClass = env->FindClass("java/lang/Object");
    // AllocObject makes the object without running a constructor, which is enough for something
    // that serves only as a monitor.
    jobject lock = env->AllocObject(objectClass);
    env->DeleteLocalRef(objectClass);
    return lock;
}

// Entering again counts; exits pair with enters; an exit too many throws.
std::string monitorCounts(JNIEnv* env, jclass) {
    // The first exit comes before any enter and must give JNI_ERR, -1, with an
    // IllegalMonitorStateException. Two enters then allow exactly two exits, and the third fails
    // like the first.
    jobject lock = newLock(env);
    std::string out = "exit-unowned=" + after(env, num(env->MonitorExit(lock)));
    out += " enter=" + num(env->MonitorEnter(lock)) + "," + num(env->MonitorEnter(lock));
    out += " exit=" + num(env->MonitorExit(lock)) + "," + num(env->MonitorExit(lock));
    out += " exit-again=" + after(env, num(env->MonitorExit(lock)));
    env->DeleteLocalRef(lock);
    return out;
}

// A thread that does not own the monitor cannot exit it.
std::string monitorExitByOtherThread(JNIEnv* env, jclass) {
    // The other thread needs a global reference. The local one that newLock gives stays in the
    // native call's frame until it returns.
    jobject lock = env->NewGlobalRef(newLock(env));
    env->MonitorEnter(lock);
    std::string other;
    // The exception is taken on the thread that raised it. join() returns after other has been
    // written, so it can be read on the next line.
    AttachedThread(env, [&](JNIEnv* e) { other = after(e, num(e->MonitorExit(lock))); }).join();
    // The failed exit must not have changed anything: the owner's exit still gives 0.
    std::string out = "other-exit=" + other + " owner-exit=" + num(env->MonitorExit(lock));
    env->DeleteGlobalRef(lock);
    return out;
}

// A thread that enters a monitor another thread owns waits until the owner exits.
std::string monitorBlocks(JNIEnv* env, jclass) {
    jobject lock = env->NewGlobalRef(newLock(env));
    // Entered before the waiter exists, so the waiter cannot be first.
    env->MonitorEnter(lock);
    // 0 means not started, 1 about to enter, 2 entered. It is atomic because one thread polls it
    // while the other writes.
    std::atomic<int> state{0};
    AttachedThread waiter(env, [&](JNIEnv* e) {
        state = 1;
        e->MonitorEnter(lock);
        state = 2;
        e->MonitorExit(lock);
    });
    while (state == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // State 1 is set just before the enter, so the waiter gets 200 ms to reach it. A monitor that
    // does not block would have let it through to state 2 by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string out = std::string("while-held=") + (state == 2 ? "entered" : "waiting");
    env->MonitorExit(lock);
    // Only after the join is state 2 certain; reading right after the exit would race with the
    // waiter.
    waiter.join();
    out += std::string(" after-exit=") + (state == 2 ? "entered" : "waiting");
    env->DeleteGlobalRef(lock);
    return out;
}

// Two threads add to one counter under the monitor, with a pause between reading and writing.
std::string monitorExcludes(JNIEnv* env, jclass) {
    jobject lock = env->NewGlobalRef(newLock(env));
    // A plain int on purpose of the probe: the Java monitor is the one thing that guards it.
    int counter = 0;
    auto add = [&](JNIEnv* e) {
        for (int k = 0; k < 100; ++k) {
            e->MonitorEnter(lock);
            int seen = counter;
            // The pause between reading and writing gives the other thread time to read the same
            // value. Without exclusion, additions would be lost and the total would fall below 2
            // times 100.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            counter = seen + 1;
            e->MonitorExit(lock);
        }
    };
    {
        // The scope matters: at its end both destructors join, so counter is read below with no
        // thread left running.
        AttachedThread a(env, add), b(env, add);
    }
    env->DeleteGlobalRef(lock);
    return "counter=" + num(counter);
}

// DetachCurrentThread releases the monitors the thread still owns.
std::string monitorReleasedOnDetach(JNIEnv* env, jclass) {
    jobject lock = env->NewGlobalRef(newLock(env));
    // Enters twice and never exits. The detach at the end of AttachedThread has to release both
    // levels.
    AttachedThread(env, [&](JNIEnv* e) {
        e->MonitorEnter(lock);
        e->MonitorEnter(lock);
    }).join();
    // If the monitor were still owned by the thread that is gone, this enter would wait for ever.
    std::string out = "enter=" + num(env->MonitorEnter(lock));
    out += " exit=" + num(env->MonitorExit(lock));
    // The one enter above was matched by one exit, so this must throw; a level left over from the
    // other thread would show here.
    out += " exit-again=" + after(env, num(env->MonitorExit(lock)));
    env->DeleteGlobalRef(lock);
    return out;
}

// --- class names -----------------------------------------------------------------------------

// FindClass with names, array descriptors and malformed forms: found, or NoClassDefFoundError.--------------------------------------------------------------------------------

std::string classNameForms(JNIEnv* env, jclass) {
    std::string out;
    for (const char* name : {"java/lang/String", "[Ljava/lang/String;", "[I", "[[D", "I", "V", "[V",
                             "java/lang/String;", "[Ljava.lang.String;", "[Ljava/lang/String", "/java/lang/String",
                             "java/lang/String/", "java//lang/String", "", "[", "[L;", "java/lang/Str\xC3\xA9ng"}) {
        jclass k = env->FindClass(name);
        // The empty name is printed as a word so that its field can be seen. k is tested before
        // takeException makes calls of its own.
        out += (out.empty() ? "" : " ") + hexBytes(*name ? name : "(empty)") + "=" + after(env, k ? "found" : "null");
        if (k) env->DeleteLocalRef(k);
    }
    return out;
}

// --- misuse: each breaks one rule ---------------------------------------------------------------

std::string pendingThenCall(JNIEnv* env, jclass) {
    // The string and the exception class are made before the throw, so that GetStringLength is the
    // one call that breaks the rule.
    jstring s = env->NewStringUTF("x");
    jclass ise = env->FindClass("java/lang/IllegalStateException");
    env->ThrowNew(ise, "pending");
    jsize n = env->GetStringLength(s);  // not allowed while the exception is pending
    // Cleared so that the driver may make the result string afterwards.
    env->ExceptionClear();
    return "length " + num(n);
}

// Popping with null ends every local made since the push, so s is a dead handle when its length is
// asked for.
std::string localAfterPop(JNIEnv* env, jclass) {
    env->PushLocalFrame(4);
    jstring s = env->NewStringUTF("gone");
    env->PopLocalFrame(nullptr);
    return "length " + num(env->GetStringLength(s));
}

// A local reference kept in a static from one native call to the next: the driver calls
// the probe again while it answers "again".
std::string localKeptAcrossCalls(JNIEnv* env, jclass) {
    // The static outlives the native call, but the local reference it holds does not. The first
    // call stores it and asks for another; the second one uses it too late.
    static jstring kept = nullptr;
    if (!kept) {
        kept = env->NewStringUTF("from the last call");
        return "again";
    }
    jsize n = env->GetStringLength(kept);
    // Reset so that the next run in this process starts again with the storing call and does not
    // use a handle from an earlier VM.
    kept = nullptr;
    return "length " + num(n);
}

std::string localOnOtherThread(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("mine");
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    // -1 is no possible length, so it would show that the call never happened.
    jsize n = -1;
    std::thread([&] {
        JNIEnv* e = nullptr;
        vm->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr);
        // The thread is attached and uses its own env; the one thing wrong is that s belongs to
        // the creating thread.
        n = e->GetStringLength(s);
        vm->DetachCurrentThread();
    }).join();
    return "length " + num(n);
}

std::string envOfOtherThread(JNIEnv* env, jclass) {
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    jint version = -1;
    std::thread([&] {
        JNIEnv* own = nullptr;
        vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr);
        // The counterpart of localOnOtherThread: no reference is involved, and the attached thread
        // has an env of its own that it does not use.
        version = env->GetVersion();  // the creating thread's env
        vm->DetachCurrentThread();
    }).join();
    return "version " + num(version);
}

std::string threadEndsAttached(JNIEnv* env, jclass) {
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    jint attached = -1;
    // The join waits only for the native thread. To the VM that thread still counts as attached
    // after it has ended.
    std::thread([&] {
        JNIEnv* own = nullptr;
        attached = vm->AttachCurrentThread(reinterpret_cast<void**>(&own), nullptr);
        // Ends without DetachCurrentThread.
    }).join();
    return "attach " + num(attached);
}

// The same 40 strings as in referenceKinds, but without EnsureLocalCapacity. A native may count on
// 16 locals without asking.
std::string beyondCapacity(JNIEnv* env, jclass) {
    jstring many[40];
    for (jstring& m : many) m = env->NewStringUTF("m");
    return "length " + num(env->GetStringLength(many[39]));
}

std::string unreleasedString(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("kept");
    const char* u = env->GetStringUTFChars(s, nullptr);
    // The text is copied into the result, so what remains held is the VM's buffer, which nothing
    // gives back.
    return std::string("held ") + u;
}

std::string unreleasedArray(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(4);
    jint* p = env->GetIntArrayElements(a, nullptr);
    // New arrays hold zeros, so this reads "held 0". The elements are never released.
    return "held " + num(p[0]);
}

std::string wrongReturnType(JNIEnv* env, jclass) {
    jclass stringClass = env->FindClass("java/lang/String");
    jmethodID toString = env->GetMethodID(stringClass, "toString", "()Ljava/lang/String;");
    jstring s = env->NewStringUTF("typed");
    // Object and method fit together; only the CallIntMethod form does not match the String in the
    // descriptor.
    env->CallIntMethod(s, toString);  // returns an object, not an int
    return "called, " + takeException(env);
}

// Both classes have an int field and count is read as an int, so its type is right and only the
// object is of the wrong class.
std::string fieldOfOtherClass(JNIEnv* env, jclass) {
    jclass listenerClass = env->FindClass("jniconf/Listener");
    jclass holderClass = env->FindClass("jniconf/Holder");
    jfieldID count = env->GetFieldID(listenerClass, "count", "I");
    jobject holder = env->AllocObject(holderClass);
    return "read " + num(env->GetIntField(holder, count));
}

// The reverse of fieldOfOtherClass: the object is of the right class, but the field holds a String
// and is read as an int.
std::string fieldOfOtherType(JNIEnv* env, jclass) {
    jclass holderClass = env->FindClass("jniconf/Holder");
    jfieldID textField = env->GetFieldID(holderClass, "text", "Ljava/lang/String;");
    jobject holder = env->AllocObject(holderClass);
    env->GetIntField(holder, textField);  // an object field read as an int
    return "read";
}

// The method ID is valid, but a Holder is no Listener. The null argument is allowed for a String
// parameter and adds no second misuse.
std::string methodOfOtherClass(JNIEnv* env, jclass) {
    jclass listenerClass = env->FindClass("jniconf/Listener");
    jclass holderClass = env->FindClass("jniconf/Holder");
    jmethodID onEvent = env->GetMethodID(listenerClass, "onEvent", "(Ljava/lang/String;)V");
    jobject holder = env->AllocObject(holderClass);
    env->CallVoidMethod(holder, onEvent, static_cast<jobject>(nullptr));
    return "called, " + takeException(env);
}

std::string instanceMethodCalledStatic(JNIEnv* env, jclass) {
    jclass listenerClass = env->FindClass("jniconf/Listener");
    jmethodID onEvent = env->GetMethodID(listenerClass, "onEvent", "(Ljava/lang/String;)V");
    // The class is the right one, but onEvent needs an object, and a static call has none to give.
    env->CallStaticVoidMethod(listenerClass, onEvent, static_cast<jobject>(nullptr));
    return "called, " + takeException(env);
}

std::string deletedLocal(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("deleted");
    env->DeleteLocalRef(s);
    // The handle is used after its delete. The value in s has not changed; C++ cannot tell that it
    // is dead.
    return "length " + num(env->GetStringLength(s));
}

// The local s still holds the string, so the object is alive. Only the global handle is dead,
// which sets this apart from using a collected object.
std::string deletedGlobal(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("deleted");
    auto g = static_cast<jstring>(env->NewGlobalRef(s));
    env->DeleteGlobalRef(g);
    return "length " + num(env->GetStringLength(g));
}

std::string callInCritical(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(4);
    void* p = env->GetPrimitiveArrayCritical(a, nullptr);
    jsize n = env->GetArrayLength(a);  // no other JNI call inside a critical region
    // The region is closed before the result is made, so GetArrayLength is the only JNI call
    // inside it.
    env->ReleasePrimitiveArrayCritical(a, p, 0);
    return "length " + num(n);
}

std::string standardUtf8(JNIEnv* env, jclass) {
    // Four-byte standard UTF-8 is not modified UTF-8 (which spells it as a surrogate pair).
    jstring s = env->NewStringUTF("\xF0\x9F\x98\x80");
    // -1 stands for a null string, as no string has that length. Read as modified UTF-8, the four
    // bytes are not the two units of the emoji.
    return "length " + num(s ? env->GetStringLength(s) : -1);
}

std::string uncheckedException(JNIEnv* env, jclass driver) {
    jmethodID echo = env->GetStaticMethodID(driver, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    // The rule is about the missing check and applies whether or not this call throws. The result
    // is used only at the end, so that nothing between the two calls looks at the exception.
    jobject r = env->CallStaticObjectMethod(driver, echo, static_cast<jobject>(nullptr));
    // No ExceptionCheck after a call that can throw.
    jstring s = env->NewStringUTF("next");
    return std::string(r && s ? "both" : "missing");
}

// --- buffers: writes outside what the VM gave, and releases it did not expect ------------

std::string arrayOverrun(JNIEnv* env, jclass) {
    // Valid indexes are 0 to 3. The write itself passes unseen; a checking VM can find the damage
    // when the buffer is released, so the release belongs to the probe.
    jintArray a = env->NewIntArray(4);
    jint* p = env->GetIntArrayElements(a, nullptr);
    p[4] = 1;  // one past the end
    env->ReleaseIntArrayElements(a, p, 0);
    return "released";
}

// The real VM keeps the array's address just before its copy: the write breaks the copy back.
std::string arrayUnderrun(JNIEnv* env, jclass) {
    // Writes the four bytes in front of the first element. A guard behind the elements alone would
    // not see it.
    jintArray a = env->NewIntArray(5);
    jint* p = env->GetIntArrayElements(a, nullptr);
    p[-1] = 1;
    env->ReleaseIntArrayElements(a, p, 0);
    return "released";
}

// The same overrun through the critical functions, with floats: indexes 0 to 2 are valid. No JNI
// call is made between get and release, so no second rule is broken.
std::string criticalOverrun(JNIEnv* env, jclass) {
    jfloatArray a = env->NewFloatArray(3);
    auto* p = static_cast<jfloat*>(env->GetPrimitiveArrayCritical(a, nullptr));
    p[3] = 1.0f;
    env->ReleasePrimitiveArrayCritical(a, p, 0);
    return "released";
}

std::string stringCharsOverrun(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("abc");
    auto* c = const_cast<jchar*>(env->GetStringChars(s, nullptr));
    // "abc" fills indexes 0 to 2 and a terminator would take index 3, so index 4 is outside even
    // when the VM adds one. The same count holds in stringUtfOverrun.
    c[4] = u'x';  // past the terminator
    env->ReleaseStringChars(s, c);
    return "released";
}

std::string stringUtfOverrun(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("abc");
    auto* u = const_cast<char*>(env->GetStringUTFChars(s, nullptr));
    // One char past the terminator at index 3. The cast above removes the const with which the VM
    // hands the text out.
    u[4] = 'x';
    env->ReleaseStringUTFChars(s, u);
    return "released";
}

// A string's own storage in the real VM (not a copy): nothing checks a write past its end.
std::string stringCriticalOverrun(JNIEnv* env, jclass) {
    // Where a VM keeps Latin-1 text as single bytes, it has to make a copy to hand out 16-bit
    // units. Greek letters are stored as UTF-16 and can be handed out directly.
    jstring s = newString(env, u"αβγ");
    auto* c = const_cast<jchar*>(env->GetStringCritical(s, nullptr));
    // Indexes 0 to 2 hold the three letters, so this is the first unit past the string's end.
    c[3] = u'x';
    env->ReleaseStringCritical(s, c);
    return "released";
}

std::string releaseForeignPointer(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(4);
    // The buffer has the right type and size; what is wrong is that it never came from
    // GetIntArrayElements. JNI_ABORT asks for no copy back, so only the pointer is in question.
    jint mine[4] = {};
    env->ReleaseIntArrayElements(a, mine, JNI_ABORT);
    return "released";
}

std::string releaseTwice(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(4);
    jint* p = env->GetIntArrayElements(a, nullptr);
    env->ReleaseIntArrayElements(a, p, 0);
    // The first release has freed the buffer, so the second passes a pointer that no longer
    // belongs to an open get.
    env->ReleaseIntArrayElements(a, p, 0);
    return "released";
}

std::string releaseThroughOtherFunction(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("abc");
    const jchar* c = env->GetStringChars(s, nullptr);
    // The pointer is one the VM gave and still expects back, but through ReleaseStringChars.
    env->ReleaseStringUTFChars(s, reinterpret_cast<const char*>(c));
    return "released";
}

std::string releaseUnknownMode(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(4);
    jint* p = env->GetIntArrayElements(a, nullptr);
    // Known modes are 0, JNI_COMMIT and JNI_ABORT, that is 0, 1 and 2. Array and pointer are both
    // right here.
    env->ReleaseIntArrayElements(a, p, 7);
    return "released";
}

// FindClass with a class descriptor: a checking VM warns, and finds the class inside.
std::string findClassDescriptor(JNIEnv* env, jclass) {
    // FindClass takes a descriptor only for arrays; a plain class is named without L and the
    // semicolon.
    jclass k = env->FindClass("Ljava/lang/String;");
    return after(env, k ? "found" : "null");
}

// Not UTF-8, and standard UTF-8 beyond modified UTF-8: a checking VM ends.
std::string findClassNotUtf8(JNIEnv* env, jclass) {
    // The byte FF occurs in no UTF-8 text at all. The escape ends at the S, which is not a hex
    // digit.
    jclass k = env->FindClass("java/lang/\xFFString");
    return after(env, k ? "found" : "null");
}

std::string findClassStandardUtf8(JNIEnv* env, jclass) {
    // Good standard UTF-8, unlike the name in findClassNotUtf8, but modified UTF-8 has no
    // four-byte form.
    jclass k = env->FindClass("java/lang/\xF0\x9F\x98\x80");
    return after(env, k ? "found" : "null");
}

// --- misuse across the rest of the function table ---------------------------------------------

std::string deleteGlobalAsLocal(JNIEnv* env, jclass) {
    // The local from NewStringUTF is left to the frame. The misuse is that a global reference goes
    // to the function for locals.
    jobject g = env->NewGlobalRef(env->NewStringUTF("g"));
    env->DeleteLocalRef(g);
    return "deleted";
}

// s is a live local of this frame, so nothing is wrong but the kind of reference the delete
// function expects.
std::string deleteLocalAsGlobal(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("l");
    env->DeleteGlobalRef(s);
    return "deleted";
}

// Class and type are right. The ID came from GetStaticFieldID, so it names a field of the class
// and not a slot in the object.
std::string staticFieldAsInstance(JNIEnv* env, jclass) {
    jclass holderClass = env->FindClass("jniconf/Holder");
    jfieldID instances = env->GetStaticFieldID(holderClass, "instances", "I");
    jobject holder = env->AllocObject(holderClass);
    return "read " + num(env->GetIntField(holder, instances));
}

// The counterpart of staticFieldAsInstance: number lives in each Holder, and the class alone has
// no value to give.
std::string instanceFieldAsStatic(JNIEnv* env, jclass) {
    jclass holderClass = env->FindClass("jniconf/Holder");
    jfieldID number = env->GetFieldID(holderClass, "number", "I");
    return "read " + num(env->GetStaticIntField(holderClass, number));
}

std::string staticMethodOfOtherClass(JNIEnv* env, jclass driver) {
    jmethodID echo = env->GetStaticMethodID(driver, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    jclass stringClass = env->FindClass("java/lang/String");
    // echo is static and called as such, but with String as the class, which neither declares nor
    // inherits it.
    env->CallStaticObjectMethod(stringClass, echo, static_cast<jobject>(nullptr));
    return "called, " + takeException(env);
}

std::string staticMethodCalledInstance(JNIEnv* env, jclass driver) {
    jmethodID echo = env->GetStaticMethodID(driver, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    jstring s = env->NewStringUTF("x");
    // An instance call with the ID of a static method. The string serves as a live receiver, so
    // the null check is not what stops it.
    env->CallObjectMethod(s, echo, static_cast<jobject>(nullptr));
    return "called, " + takeException(env);
}

// Zero would be legal; -1 is the nearest value that is not. The return code is printed, should the
// VM go on.
std::string ensureNegative(JNIEnv* env, jclass) { return "rc " + num(env->EnsureLocalCapacity(-1)); }

std::string pushNegative(JNIEnv* env, jclass) {
    jint rc = env->PushLocalFrame(-1);
    // If a VM grants the push all the same, the frame is taken off again, so that the count of
    // frames stays right for the caller.
    if (rc == JNI_OK) env->PopLocalFrame(nullptr);
    return "rc " + num(rc);
}

// The real VM ignores it (there is no frame to pop) and answers NULL.
std::string popWithoutPush(JNIEnv* env, jclass) {
    // The frame of the native call itself was not made by PushLocalFrame and is not the probe's to
    // pop.
    jobject r = env->PopLocalFrame(nullptr);
    return std::string("popped ") + (r ? "object" : "null");
}

std::string arrayOfOtherType(JNIEnv* env, jclass) {
    jdoubleArray d = env->NewDoubleArray(2);
    // The cast satisfies C++, but the array holds doubles. The pointer is not read or written, and
    // JNI_ABORT keeps the release from writing anything back.
    jint* p = env->GetIntArrayElements(reinterpret_cast<jintArray>(d), nullptr);
    env->ReleaseIntArrayElements(reinterpret_cast<jintArray>(d), p, JNI_ABORT);
    return "got";
}

std::string stringFunctionOnArray(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(2);
    // The handle is alive and not null; only the kind of object behind it is wrong.
    // arrayFunctionOnString tests the opposite direction.
    return "length " + num(env->GetStringLength(reinterpret_cast<jstring>(a)));
}

std::string arrayFunctionOnString(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("abc");
    return "length " + num(env->GetArrayLength(reinterpret_cast<jarray>(s)));
}

std::string objectElementOfPrimitiveArray(JNIEnv* env, jclass) {
    jintArray a = env->NewIntArray(2);
    // An int array has elements but no references in them, so index 0 is in range and the element
    // type alone is wrong.
    jobject e = env->GetObjectArrayElement(reinterpret_cast<jobjectArray>(a), 0);
    return after(env, std::string("element ") + (e ? "object" : "null"));
}

std::string throwNonThrowable(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("not a throwable");
    // The cast hides from C++ that a String is no Throwable. after() then takes whatever exception
    // the call has left.
    jint rc = env->Throw(reinterpret_cast<jthrowable>(s));
    return after(env, "rc " + num(rc));
}

// The real VM warns, then dies throwing it.
std::string throwNull(JNIEnv* env, jclass) {
    jint rc = env->Throw(nullptr);
    return after(env, "rc " + num(rc));
}

std::string fieldOnNullObject(JNIEnv* env, jclass) {
    jclass holderClass = env->FindClass("jniconf/Holder");
    jfieldID number = env->GetFieldID(holderClass, "number", "I");
    // The field ID is good and matches the call, so the null object is the only fault.
    return "read " + num(env->GetIntField(nullptr, number));
}

std::string stringCharsOfNull(JNIEnv* env, jclass) {
    const char* u = env->GetStringUTFChars(nullptr, nullptr);
    // If the VM goes on, the result shows both whether a pointer came back and which exception was
    // left.
    return after(env, std::string("chars ") + (u ? "given" : "null"));
}

// Neither of these two is checked by the real VM: the wrong object goes where a String belongs.
std::string objectOfWrongTypeStored(JNIEnv* env, jclass) {
    jclass holderClass = env->FindClass("jniconf/Holder");
    jfieldID textField = env->GetFieldID(holderClass, "text", "Ljava/lang/String;");
    jobject holder = env->AllocObject(holderClass);
    jintArray a = env->NewIntArray(1);
    // The field takes a String and gets an int array. The field ID and the holder fit, so only the
    // stored value is wrong.
    env->SetObjectField(holder, textField, a);
    return "stored";
}

std::string argumentOfWrongType(JNIEnv* env, jclass driver) {
    jmethodID echo = env->GetStaticMethodID(driver, "echo", "(Ljava/lang/String;)Ljava/lang/String;");
    jintArray a = env->NewIntArray(1);
    // The method's descriptor asks for a String, but C++ accepts any jobject here, so the compiler
    // cannot catch it.
    env->CallStaticObjectMethod(driver, echo, a);
    return "called, " + takeException(env);
}

// GetObjectRefType must not be asked about a reference that is gone.
std::string refTypeOfDeleted(JNIEnv* env, jclass) {
    jstring s = env->NewStringUTF("gone");
    env->DeleteLocalRef(s);
    // Unlike the other uses of a deleted reference, this call looks made for the question, yet it
    // expects a reference that is still valid or null.
    return refType(env, s);
}

// The real VM throws NullPointerException without a word.
std::string monitorNull(JNIEnv* env, jclass) {
    // The exception of the enter is taken before the exit is called, so the exit is judged for its
    // own null and not for a pending exception.
    std::string out = "enter=" + after(env, num(env->MonitorEnter(nullptr)));
    out += " exit=" + after(env, num(env->MonitorExit(nullptr)));
    return out;
}

}  // namespace

// The table is built on the first call and lives until the program ends, so references to it and
// pointers into it stay valid. The names are keys: the real VM's verdicts and the rows of the
// misuse table are matched by them, so a name changes everywhere or nowhere.
const std::vector<Probe>& probes() {
    static const std::vector<Probe> table = {
        {"string.forms", ProbeKind::Normal, stringForms},
        {"string.from_modified_utf8", ProbeKind::Normal, stringFromModifiedUtf8},
        {"string.region_bounds", ProbeKind::Normal, stringRegionBounds},
        {"array.release_modes", ProbeKind::Normal, arrayReleaseModes},
        {"array.region_bounds", ProbeKind::Normal, arrayRegionBounds},
        {"array.objects", ProbeKind::Normal, arrayObjects},
        {"value.boxed", ProbeKind::Normal, boxedValues},
        {"value.dates_and_calendars", ProbeKind::Normal, datesAndCalendars},
        {"exception.pending_allowed_calls", ProbeKind::Normal, exceptionPending},
        {"exception.failed_lookups", ProbeKind::Normal, failedLookups},
        {"exception.from_java", ProbeKind::Normal, exceptionFromJava},
        {"reference.kinds_and_frames", ProbeKind::Normal, referenceKinds},
        {"reference.capacity_limits", ProbeKind::Normal, capacityLimits},
        {"thread.attach_call_detach", ProbeKind::Normal, threadAttach},
        {"thread.callback_through_global", ProbeKind::Normal, threadCallback},
        {"monitor.enter_exit_counts", ProbeKind::Normal, monitorCounts},
        {"monitor.exit_by_other_thread", ProbeKind::Normal, monitorExitByOtherThread},
        {"monitor.blocks_other_thread", ProbeKind::Normal, monitorBlocks},
        {"monitor.mutual_exclusion", ProbeKind::Normal, monitorExcludes},
        {"monitor.released_on_detach", ProbeKind::Normal, monitorReleasedOnDetach},
        {"class.name_forms", ProbeKind::Normal, classNameForms},
        {"misuse.call_while_exception_pending", ProbeKind::Misuse, pendingThenCall},
        {"misuse.local_after_frame_popped", ProbeKind::Misuse, localAfterPop},
        {"misuse.local_kept_across_calls", ProbeKind::Misuse, localKeptAcrossCalls},
        {"misuse.local_on_other_thread", ProbeKind::Misuse, localOnOtherThread},
        {"misuse.env_on_other_thread", ProbeKind::Misuse, envOfOtherThread},
        {"misuse.thread_ends_attached", ProbeKind::Misuse, threadEndsAttached},
        {"misuse.locals_beyond_capacity", ProbeKind::Misuse, beyondCapacity},
        {"misuse.string_chars_unreleased", ProbeKind::Misuse, unreleasedString},
        {"misuse.array_elements_unreleased", ProbeKind::Misuse, unreleasedArray},
        {"misuse.call_of_other_return_type", ProbeKind::Misuse, wrongReturnType},
        {"misuse.field_id_of_other_class", ProbeKind::Misuse, fieldOfOtherClass},
        {"misuse.field_of_other_type", ProbeKind::Misuse, fieldOfOtherType},
        {"misuse.method_id_of_other_class", ProbeKind::Misuse, methodOfOtherClass},
        {"misuse.instance_method_called_static", ProbeKind::Misuse, instanceMethodCalledStatic},
        {"misuse.deleted_local_used", ProbeKind::Misuse, deletedLocal},
        {"misuse.deleted_global_used", ProbeKind::Misuse, deletedGlobal},
        {"misuse.call_inside_critical_region", ProbeKind::Misuse, callInCritical},
        {"misuse.standard_utf8_text", ProbeKind::Misuse, standardUtf8},
        {"misuse.exception_not_checked", ProbeKind::Misuse, uncheckedException},
        {"misuse.monitor_of_null", ProbeKind::Misuse, monitorNull},
        {"misuse.array_elements_overrun", ProbeKind::Misuse, arrayOverrun},
        {"misuse.array_elements_underrun", ProbeKind::Misuse, arrayUnderrun},
        {"misuse.array_critical_overrun", ProbeKind::Misuse, criticalOverrun},
        {"misuse.string_chars_overrun", ProbeKind::Misuse, stringCharsOverrun},
        {"misuse.string_utf_chars_overrun", ProbeKind::Misuse, stringUtfOverrun},
        {"misuse.string_critical_overrun", ProbeKind::Misuse, stringCriticalOverrun},
        {"misuse.release_of_foreign_pointer", ProbeKind::Misuse, releaseForeignPointer},
        {"misuse.released_twice", ProbeKind::Misuse, releaseTwice},
        {"misuse.release_by_other_function", ProbeKind::Misuse, releaseThroughOtherFunction},
        {"misuse.release_mode_unknown", ProbeKind::Misuse, releaseUnknownMode},
        {"misuse.find_class_descriptor", ProbeKind::Misuse, findClassDescriptor},
        {"misuse.find_class_not_utf8", ProbeKind::Misuse, findClassNotUtf8},
        {"misuse.find_class_standard_utf8", ProbeKind::Misuse, findClassStandardUtf8},
        {"misuse.delete_global_as_local", ProbeKind::Misuse, deleteGlobalAsLocal},
        {"misuse.delete_local_as_global", ProbeKind::Misuse, deleteLocalAsGlobal},
        {"misuse.ref_type_of_deleted", ProbeKind::Misuse, refTypeOfDeleted},
        {"misuse.static_field_as_instance", ProbeKind::Misuse, staticFieldAsInstance},
        {"misuse.instance_field_as_static", ProbeKind::Misuse, instanceFieldAsStatic},
        {"misuse.static_method_of_other_class", ProbeKind::Misuse, staticMethodOfOtherClass},
        {"misuse.static_method_called_instance", ProbeKind::Misuse, staticMethodCalledInstance},
        {"misuse.ensure_negative_capacity", ProbeKind::Misuse, ensureNegative},
        {"misuse.push_negative_capacity", ProbeKind::Misuse, pushNegative},
        {"misuse.pop_without_push", ProbeKind::Misuse, popWithoutPush},
        {"misuse.array_of_other_element_type", ProbeKind::Misuse, arrayOfOtherType},
        {"misuse.string_function_on_array", ProbeKind::Misuse, stringFunctionOnArray},
        {"misuse.array_function_on_string", ProbeKind::Misuse, arrayFunctionOnString},
        {"misuse.object_element_of_primitive_array", ProbeKind::Misuse, objectElementOfPrimitiveArray},
        {"misuse.throw_non_throwable", ProbeKind::Misuse, throwNonThrowable},
        {"misuse.throw_null", ProbeKind::Misuse, throwNull},
        {"misuse.field_of_null_object", ProbeKind::Misuse, fieldOnNullObject},
        {"misuse.string_chars_of_null", ProbeKind::Misuse, stringCharsOfNull},
        {"misuse.field_set_to_other_type", ProbeKind::Misuse, objectOfWrongTypeStored},
        {"misuse.argument_of_other_type", ProbeKind::Misuse, argumentOfWrongType},
    };
    return table;
}

// Compares the text and gives a pointer into the table, so the caller may release its name at
// once. Null means that no probe has this name.
const Probe* findProbe(std::string_view name) {
    for (const Probe& p : probes()) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

}  // namespace jniconf

extern "C" {

JNIEXPORT jobjectArray JNICALL Java_jniconf_Probes_list(JNIEnv* env, jclass) {
    jclass stringClass = env->FindClass("java/lang/String");
    const auto& all = jniconf::probes();
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(all.size()), stringClass, nullptr);
    // On failure the VM has left an exception; returning null at once lets it surface in Java.
    if (!out) return nullptr;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The kind goes in front of the name, as in "normal:string.forms", so that the Java side
        // gets both in one string.
        std::string entry = std::string(all[i].kind == jniconf::ProbeKind::Normal ? "normal:" : "misuse:") + all[i].name;
        jstring s = env->NewStringUTF(entry.c_str());
        if (!s) return nullptr;
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        // There are far more probes than the 16 locals a native may hold without asking, so each
        // string is dropped as soon as the array holds it.
        env->DeleteLocalRef(s);
    }
    env->DeleteLocalRef(stringClass);
    return out;
}

JNIEXPORT jstring JNICALL Java_jniconf_Probes_run(JNIEnv* env, jclass driver, jstring name) {
    const char* n = env->GetStringUTFChars(name, nullptr);
    if (!n) return nullptr;
    // Looked up before the release, because findProbe reads the characters of n. The pointer it
    // returns does not depend on them.
    const jniconf::Probe* probe = jniconf::findProbe(n);
    env->ReleaseStringUTFChars(name, n);
    // The probe runs inside this native call, so locals it leaves behind end when this function
    // returns. An unknown name gives a plain text and no exception.
    std::string result = probe ? probe->run(env, driver) : "no such probe";
    // The probes write their results in ASCII, which reads the same in modified UTF-8.
    return env->NewStringUTF(result.c_str());
}

}  // extern "C"
