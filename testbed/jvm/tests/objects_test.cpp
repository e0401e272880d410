// The Java objects of the stand-in as JNI code sees them: calls by name and
// descriptor, texts of toString, Vectors, arrays, exceptions, classes defined
// by tests.
#include <gtest/gtest.h>

#include <functional>

#include <testjvm/vm.h>

using namespace testjvm;

namespace {

// Turns off printing, since the tests here provoke errors on purpose and read the outcome from the
// Vm itself. A test that ends with a violations check puts violationReport() in its failure
// message, so nothing is lost by the silence.
VmOptions quiet() {
    VmOptions o;
    o.printViolations = false;
    return o;
}

TEST(Objects, ToStringTextsAsJavaGivesThem) {
    Vm vm(quiet());
    // A null object is a legal entry: toString must give the text "null" for it, as Java's string
    // conversion does.
    struct Case {
        jobject object;
        const char16_t* text;
    };
    // The doubles sit on both sides of Java's switch to exponent form, which applies from 10^7
    // upwards and below 10^-3: 1234567.25 and 0.001 stay plain, while 1e7 becomes 1.0E7 and 0.0001
    // becomes 1.0E-4. The float 1.1f must give the shortest text for a float; widened to double it
    // would show extra digits. The smallest int is written as a subtraction because 2147483648
    // does not fit an int literal.
    const Case cases[] = {
        {vm.newInteger(5), u"5"},
        {vm.newInteger(-2147483647 - 1), u"-2147483648"},
        {vm.newLong(12345678901LL), u"12345678901"},
        {vm.newShort(-7), u"-7"},
        {vm.newByte(8), u"8"},
        {vm.newDouble(1.0), u"1.0"},
        {vm.newDouble(-0.0), u"-0.0"},
        {vm.newDouble(0.1), u"0.1"},
        {vm.newDouble(1234567.25), u"1234567.25"},
        {vm.newDouble(1e7), u"1.0E7"},
        {vm.newDouble(0.001), u"0.001"},
        {vm.newDouble(0.0001), u"1.0E-4"},
        {vm.newDouble(-1.5e300), u"-1.5E300"},
        {vm.newDouble(1.0 / 3), u"0.3333333333333333"},
        {vm.newFloat(1.1f), u"1.1"},
        {vm.newFloat(3.0e10f), u"3.0E10"},
        {vm.newBoolean(true), u"true"},
        {vm.newCharacter(u'\u03A9'), u"\u03A9"},
        {vm.newString(std::u16string_view(u"\u0391\u03B8\u03AE\u03BD\u03B1")), u"\u0391\u03B8\u03AE\u03BD\u03B1"},
        {vm.newRectangle({1, 2, 3, 4}), u"java.awt.Rectangle[x=1,y=2,width=3,height=4]"},
        {vm.newVector({vm.newString(std::string_view("a")), nullptr, vm.newInteger(5)}), u"[a, null, 5]"},
        {vm.newDate(0), u"Thu Jan 01 00:00:00 UTC 1970"},
        {nullptr, u"null"},
    };
    for (const auto& c : cases) {
        // The text is converted to UTF-8 for the failure message, which would otherwise be hard to
        // read for a UTF-16 string.
        EXPECT_EQ(vm.toString(c.object), c.text) << utf16ToUtf8(c.text);
    }
    // Identity texts: class name and hash code in hexadecimal.
    jobject plain = vm.newObject("java/lang/Object");
    // Room to spare: "java.lang.Object@" takes 17 characters, the hash at most 8 hex digits and
    // the terminator one, 26 in all. The hash is fetched from the object because its value is not
    // fixed, and cast to unsigned because %x expects that and a jint may be negative.
    char expected[64];
    std::snprintf(expected, sizeof expected, "java.lang.Object@%x",
                  static_cast<unsigned>(vm.callMethod(plain, "hashCode", "()I").i));
    EXPECT_EQ(vm.toUtf8String(plain), expected);
    jobject strings = vm.newObjectArray("java/lang/String", {});
    // rfind with start position 0 can match at the very beginning only, so a result of 0 means
    // "starts with"; the hash after the @ is left open.
    EXPECT_EQ(vm.toUtf8String(strings).rfind("[Ljava.lang.String;@", 0), 0u);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

// The calls a value conversion makes: class tests, boxed values, toString.
TEST(Objects, ConversionCallsThroughJni) {
    Vm vm(quiet());
    // Made before the native call begins and then used inside it directly. The final check shows
    // that a local of the enclosing frame stays valid during a nested call on the same thread.
    jobjectArray values =
        vm.newObjectArray("java/lang/Object", {vm.newDouble(2.5), vm.newBoolean(true), vm.newInteger(5)});
    NativeCall call(vm);
    JNIEnv* env = call.env();
    // isArray and getName belong to java.lang.Class, so their IDs come from that class and the
    // receiver is itself a class object: arrayClass plays the part of an ordinary jobject in the
    // calls below.
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID isArray = env->GetMethodID(classClass, "isArray", "()Z");
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    jclass arrayClass = env->GetObjectClass(values);
    EXPECT_TRUE(env->CallBooleanMethod(arrayClass, isArray));
    // getName keeps the descriptor form for arrays but with dots, unlike the slashes FindClass
    // takes.
    EXPECT_EQ(vm.stringUtf8(env->CallObjectMethod(arrayClass, getName)), "[Ljava.lang.Object;");
    ASSERT_EQ(env->GetArrayLength(static_cast<jarray>(values)), 3);

    jclass doubleClass = env->FindClass("java/lang/Double");
    jclass booleanClass = env->FindClass("java/lang/Boolean");
    jobject first = env->GetObjectArrayElement(static_cast<jobjectArray>(values), 0);
    EXPECT_TRUE(env->IsInstanceOf(first, doubleClass));
    EXPECT_FALSE(env->IsInstanceOf(first, booleanClass));
    // The counterpart of the array test above: a boxed value's class must answer false, or code
    // that branches on isArray would treat a Double as an array.
    EXPECT_FALSE(env->CallBooleanMethod(env->GetObjectClass(first), isArray));
    EXPECT_EQ(env->CallDoubleMethod(first, env->GetMethodID(doubleClass, "doubleValue", "()D")), 2.5);
    jobject second = env->GetObjectArrayElement(static_cast<jobjectArray>(values), 1);
    EXPECT_TRUE(env->CallBooleanMethod(second, env->GetMethodID(booleanClass, "booleanValue", "()Z")));
    jobject third = env->GetObjectArrayElement(static_cast<jobjectArray>(values), 2);
    jmethodID toString = env->GetMethodID(env->FindClass("java/lang/Object"), "toString", "()Ljava/lang/String;");
    EXPECT_EQ(vm.stringUtf8(env->CallObjectMethod(third, toString)), "5");  // virtual: Integer's own

    jmethodID newDouble = env->GetMethodID(doubleClass, "<init>", "(D)V");
    jobject made = env->NewObject(doubleClass, newDouble, 7.25);
    EXPECT_EQ(vm.doubleValue(made), 7.25);
    // NewObjectA reads its arguments from an array of jvalue, one per parameter, and the union
    // member set must match the descriptor: z for (Z)V. NewObject above takes the same kind of
    // argument through varargs instead.
    jvalue arg{};
    arg.z = JNI_TRUE;
    jobject madeA = env->NewObjectA(booleanClass, env->GetMethodID(booleanClass, "<init>", "(Z)V"), &arg);
    EXPECT_TRUE(vm.booleanValue(madeA));
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(Objects, VectorsGrowAndReportTheirCapacity) {
    Vm vm(quiet());
    NativeCall call(vm);
    JNIEnv* env = call.env();
    jclass vectorClass = env->FindClass("java/util/Vector");
    // With an initial capacity of 2 and no increment given, a full Vector doubles: elements 0 and
    // 1 fit, and the third makes the capacity 2 * 2 = 4.
    jobject rows = env->NewObject(vectorClass, env->GetMethodID(vectorClass, "<init>", "(I)V"), 2);
    jmethodID add = env->GetMethodID(vectorClass, "addElement", "(Ljava/lang/Object;)V");
    for (int i = 0; i < 3; ++i) env->CallVoidMethod(rows, add, vm.newInteger(i));
    EXPECT_EQ(env->CallIntMethod(rows, env->GetMethodID(vectorClass, "size", "()I")), 3);
    EXPECT_EQ(vm.vectorCapacity(rows), 4u);  // doubled once
    jobject defaults = env->NewObject(vectorClass, env->GetMethodID(vectorClass, "<init>", "()V"));
    EXPECT_EQ(vm.vectorCapacity(defaults), 10u);

    jmethodID elementAt = env->GetMethodID(vectorClass, "elementAt", "(I)Ljava/lang/Object;");
    EXPECT_EQ(vm.toUtf8String(env->CallObjectMethod(rows, elementAt, 2)), "2");
    // The bound is the size, not the capacity: index 3 lies within the 4 slots but there are 3
    // elements, so the call returns null and the message reads "3 >= 3".
    EXPECT_EQ(env->CallObjectMethod(rows, elementAt, 3), nullptr);
    auto pending = vm.pendingException();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->className, "java.lang.ArrayIndexOutOfBoundsException");
    EXPECT_EQ(pending->messageUtf8(), "3 >= 3");
    env->ExceptionClear();

    // A table is a Vector of row Vectors, so its elements can be checked as rows; a null cell is
    // kept as an element and printed as null.
    jobject table = vm.newTable({{vm.newDouble(1), vm.newDouble(2)}, {vm.newString(std::string_view("x")), nullptr}});
    auto tableRows = vm.vectorElements(table);
    ASSERT_EQ(tableRows.size(), 2u);
    EXPECT_EQ(vm.toUtf8String(tableRows[1]), "[x, null]");
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(Objects, ObjectArraysCheckBoundsAndElementTypes) {
    Vm vm(quiet());
    NativeCall call(vm);
    JNIEnv* env = call.env();
    jclass stringClass = env->FindClass("java/lang/String");
    // The third argument fills every slot, so slot 0 must still hold the empty string after slot 1
    // has been replaced.
    jobjectArray names = env->NewObjectArray(2, stringClass, env->NewStringUTF(""));
    env->SetObjectArrayElement(names, 1, env->NewStringUTF("Sheet2"));
    EXPECT_EQ(vm.stringUtf8(env->GetObjectArrayElement(names, 0)), "");
    EXPECT_EQ(vm.stringUtf8(env->GetObjectArrayElement(names, 1)), "Sheet2");

    struct Case {
        const char* what;
        std::function<void()> act;
        const char* error;
    };
    // Each action breaks one rule and leaves names as it was, so the order of cases does not
    // matter. The store at -1 passes null, which fits any element type, so that the index alone is
    // at fault. The region case asks for elements 1 to 3 of an array of 3: 1 + 3 = 4 exceeds the
    // length.
    const Case cases[] = {
        {"store of another type", [&] { env->SetObjectArrayElement(names, 0, vm.newInteger(1)); },
         "java.lang.ArrayStoreException"},
        {"index past the end", [&] { env->GetObjectArrayElement(names, 2); },
         "java.lang.ArrayIndexOutOfBoundsException"},
        {"negative index", [&] { env->SetObjectArrayElement(names, -1, nullptr); },
         "java.lang.ArrayIndexOutOfBoundsException"},
        {"negative size", [&] { env->NewObjectArray(-1, stringClass, nullptr); },
         "java.lang.NegativeArraySizeException"},
        {"region past the end", [&] { jint buf[4]; env->GetIntArrayRegion(env->NewIntArray(3), 1, 3, buf); },
         "java.lang.ArrayIndexOutOfBoundsException"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        auto pending = vm.pendingException();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->className, c.error);
        // The next case starts with a JNI call, and making one with an exception pending would be
        // recorded as a violation.
        env->ExceptionClear();
    }
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(Objects, PrimitiveArrayElementsReachJavaOnlyWhenReleasedWithCopyBack) {
    Vm vm(quiet());
    jfloatArray values = vm.newFloatArray({1, 2, 3});
    NativeCall call(vm);
    JNIEnv* env = call.env();
    // The pointer leads to a copy, so the mode given at release decides what Java sees. JNI_ABORT
    // drops the 10 written to element 0; mode 0 copies back, so the 30 in element 2 arrives.
    jfloat* elems = env->GetFloatArrayElements(values, nullptr);
    elems[0] = 10;
    env->ReleaseFloatArrayElements(values, elems, JNI_ABORT);
    EXPECT_EQ(vm.floatArray(values), (std::vector<jfloat>{1, 2, 3}));
    elems = env->GetFloatArrayElements(values, nullptr);
    elems[2] = 30;
    env->ReleaseFloatArrayElements(values, elems, 0);
    EXPECT_EQ(vm.floatArray(values), (std::vector<jfloat>{1, 2, 30}));
    // Both modes free the buffer, with or without the copy back, so none may be counted as held
    // here.
    EXPECT_EQ(vm.heldArrayElements(), 0u);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(Objects, RectangleFieldsAndConstructor) {
    Vm vm(quiet());
    NativeCall call(vm);
    JNIEnv* env = call.env();
    jclass rectClass = env->FindClass("java/awt/Rectangle");
    // The varargs must be four jints in the order x, y, width, height, as the (IIII)V descriptor
    // gives no names to check them by.
    jobject r = env->NewObject(rectClass, env->GetMethodID(rectClass, "<init>", "(IIII)V"), 3, 2, 4, 1);
    EXPECT_EQ(vm.rectangle(r), (Rectangle{3, 2, 4, 1}));
    // The constructor set width to 4, so reading 9 below shows that the store went through and
    // that both lookups reach the same field.
    env->SetIntField(r, env->GetFieldID(rectClass, "width", "I"), 9);
    EXPECT_EQ(env->GetIntField(r, env->GetFieldID(rectClass, "width", "I")), 9);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

// The Java side of the spreadsheet bridge, defined the way its tests do.
void defineAccessorClasses(Vm& vm) {
    // This gives the exception class a (String) constructor of its own, which the ThrowNew in the
    // next test depends on.
    vm.defineClass("com/kelvo/gridwell/GridwellException", "java/lang/RuntimeException")
        .superConstructor("(Ljava/lang/String;)V");
    vm.defineClass("com/kelvo/gridwell/ExcelWorksheetAccessor")
        .constructor("()V", [](Invocation&) { return jvalue{}; })
        .method("getMessageString", "(Ljava/lang/String;)Ljava/lang/String;",
                [](Invocation& inv) {
                    // The descriptor returns an object, so the result goes into the l member of
                    // the union. The key is the first argument after the receiver, and the string
                    // is created through the environment of the running call.
                    jvalue r{};
                    std::string key = inv.vm.stringUtf8(inv.objectArg(0));
                    r.l = inv.env->NewStringUTF(("text of " + key).c_str());
                    return r;
                })
        .nativeMethod("_setRangePtr", "(II)V");
}

// One call runs through several independent steps. Those that raise an exception end with
// ExceptionClear, because the following step starts with JNI calls that are not allowed while one
// is pending.
TEST(Objects, TestDefinedClassesServeCallsAndExceptions) {
    Vm vm(quiet());
    defineAccessorClasses(vm);
    jobject accessor = vm.newObject("com/kelvo/gridwell/ExcelWorksheetAccessor");
    NativeCall call(vm);
    JNIEnv* env = call.env();
    // Hands the object over as a VM does for a native's parameters: self is a local reference that
    // belongs to this call's frame and ends with it.
    jobject self = call.arg(accessor);

    jmethodID getMessage = env->GetMethodID(env->GetObjectClass(self), "getMessageString",
                                            "(Ljava/lang/String;)Ljava/lang/String;");
    ASSERT_NE(getMessage, nullptr);
    jobject text = env->CallObjectMethod(self, getMessage, env->NewStringUTF("message2"));
    EXPECT_EQ(vm.stringUtf8(text), "text of message2");

    jclass exceptionClass = env->FindClass("com/kelvo/gridwell/GridwellException");
    jclass runtimeClass = env->FindClass("java/lang/RuntimeException");
    ASSERT_EQ(env->ThrowNew(exceptionClass, "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1"), JNI_OK);
    auto pending = vm.pendingException();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->className, "com.kelvo.gridwell.GridwellException");
    EXPECT_EQ(pending->message, u"\u0391\u03B8\u03AE\u03BD\u03B1");
    // The throwable must be fetched before ExceptionClear, after which nothing is pending to
    // fetch. The local reference obtained here stays usable, as the IsInstanceOf below relies on.
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    EXPECT_TRUE(env->IsInstanceOf(thrown, runtimeClass));

    // ThrowNew needs a (String) constructor of the class itself.
    vm.defineClass("test/NoMessage", "java/lang/Exception").constructor("()V", [](Invocation&) { return jvalue{}; });
    // The failed ThrowNew still leaves an exception pending, but it is the lookup error and not
    // the class asked for.
    EXPECT_NE(env->ThrowNew(env->FindClass("test/NoMessage"), "x"), JNI_OK);
    EXPECT_EQ(vm.pendingException()->className, "java.lang.NoSuchMethodError");
    env->ExceptionClear();

    // An empty message must arrive as an empty string and not as a missing message.
    ASSERT_EQ(env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"), ""), JNI_OK);
    EXPECT_EQ(vm.pendingException()->message, u"");
    env->ExceptionClear();

    // The unary plus turns the captureless lambda into a plain function pointer, the form that can
    // be stored in a JNINativeMethod.
    auto native = +[](JNIEnv*, jobject, jint, jint) {};
    JNINativeMethod m{const_cast<char*>("_setRangePtr"), const_cast<char*>("(II)V"), reinterpret_cast<void*>(native)};
    EXPECT_EQ(env->RegisterNatives(env->GetObjectClass(self), &m, 1), JNI_OK);
    EXPECT_EQ(vm.registeredNative("com/kelvo/gridwell/ExcelWorksheetAccessor", "_setRangePtr", "(II)V"),
              reinterpret_cast<void*>(native));
    // Natives are matched by name and descriptor together: the name is declared, but with (II)V,
    // so (I)V finds nothing and registration fails with an error pending.
    JNINativeMethod wrong{const_cast<char*>("_setRangePtr"), const_cast<char*>("(I)V"), reinterpret_cast<void*>(native)};
    EXPECT_EQ(env->RegisterNatives(env->GetObjectClass(self), &wrong, 1), JNI_ERR);
    EXPECT_EQ(vm.pendingException()->className, "java.lang.NoSuchMethodError");
    env->ExceptionClear();
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(Objects, ExceptionThrownByAMethodBodyIsPendingAfterTheCall) {
    Vm vm(quiet());
    // Throwing does not leave the C++ body, which still has to return a jvalue. The caller gets
    // that zero as an ordinary result, so only the exception check can tell the failure from a
    // genuine 0.
    vm.defineClass("test/Thrower").staticMethod("fail", "()I", [](Invocation& inv) {
        inv.vm.throwNew("java/lang/IllegalStateException", u"from Java");
        return jvalue{};
    });
    NativeCall call(vm);
    JNIEnv* env = call.env();
    jclass cls = env->FindClass("test/Thrower");
    EXPECT_EQ(env->CallStaticIntMethod(cls, env->GetStaticMethodID(cls, "fail", "()I")), 0);
    EXPECT_TRUE(env->ExceptionCheck());
    EXPECT_EQ(vm.pendingException()->messageUtf8(), "from Java");
    env->ExceptionClear();
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

// The failures a library must survive: creations refused as on an exhausted
// heap, classes and members absent.
TEST(Objects, InjectedFaultsGiveNullAndThePendingError) {
    // inject sets the fault on a fresh Vm before act runs. act returns void* so that objects,
    // classes, method IDs and field IDs fit one signature, null meaning failure for each of them.
    struct Case {
        const char* what;
        std::function<void(Vm&)> inject;
        std::function<void*(JNIEnv*)> act;
        const char* error;
    };
    // The fault concerns creation: FindClass and GetMethodID still succeed, and NewObject is the
    // step that returns null. The counting loop at the end of the test uses this function too.
    auto newVector = [](JNIEnv* env) -> void* {
        jclass v = env->FindClass("java/util/Vector");
        return env->NewObject(v, env->GetMethodID(v, "<init>", "(I)V"), 4);
    };
    const Case cases[] = {
        {"Vector", [](Vm& vm) { vm.failAllocations("java/util/Vector"); }, newVector,
         "java.lang.OutOfMemoryError"},
        {"String", [](Vm& vm) { vm.failAllocations("java/lang/String"); },
         [](JNIEnv* env) -> void* { return env->NewStringUTF("x"); }, "java.lang.OutOfMemoryError"},
        {"String[]", [](Vm& vm) { vm.failAllocations("[Ljava/lang/String;"); },
         [](JNIEnv* env) -> void* { return env->NewObjectArray(2, env->FindClass("java/lang/String"), nullptr); },
         "java.lang.OutOfMemoryError"},
        {"hidden class", [](Vm& vm) { vm.hideClass("java/awt/Rectangle"); },
         [](JNIEnv* env) -> void* { return env->FindClass("java/awt/Rectangle"); },
         "java.lang.NoClassDefFoundError"},
        {"hidden inherited method", [](Vm& vm) { vm.hideMember("java/util/Calendar", "get", "(I)I"); },
         [](JNIEnv* env) -> void* {
             // The member is hidden in Calendar but looked up through GregorianCalendar, so the
             // fault must hold along the inheritance chain and not just for the class named.
             return env->GetMethodID(env->FindClass("java/util/GregorianCalendar"), "get", "(I)I");
         },
         "java.lang.NoSuchMethodError"},
        {"hidden static field", [](Vm& vm) { vm.hideMember("java/util/Calendar", "SECOND", "I"); },
         [](JNIEnv* env) -> void* {
             return env->GetStaticFieldID(env->FindClass("java/util/Calendar"), "SECOND", "I");
         },
         "java.lang.NoSuchFieldError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Vm vm(quiet());
        c.inject(vm);
        NativeCall call(vm);
        EXPECT_EQ(c.act(call.env()), nullptr);
        auto pending = vm.pendingException();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->className, c.error);
        call.env()->ExceptionClear();
        vm.clearFaults();
        // Running the same action again after the fault is lifted proves that the fault caused the
        // null, and not a misspelt name or descriptor in the table.
        EXPECT_NE(c.act(call.env()), nullptr);
        EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    }

    Vm vm(quiet());
    vm.failAllocations("java/util/Vector", 2, 1);  // the third creation fails, the fourth works again
    NativeCall call(vm);
    std::vector<bool> made;
    for (int i = 0; i < 4; ++i) {
        made.push_back(newVector(call.env()) != nullptr);
        // Needed after the third round, whose OutOfMemoryError would otherwise still be pending
        // when the fourth calls FindClass; in the other rounds it changes nothing.
        call.env()->ExceptionClear();
    }
    EXPECT_EQ(made, (std::vector<bool>{true, true, false, true}));
}

}  // namespace
