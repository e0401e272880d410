// The stand-in's rule checks: each misuse a JNI library can commit is caught
// and named, while correct use leaves no record; references across frames
// and threads; the invocation interface.
#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <testjvm/vm.h>

using namespace testjvm;

namespace {

// Keeps the Vm from printing violations, which most tests here cause deliberately. They are still
// recorded, and the tests read them through violations() or takeViolations().
VmOptions quiet() {
    VmOptions o;
    o.printViolations = false;
    return o;
}

// Keeps the order and any duplicates, so comparing the result with a vector checks the whole
// record: which rules were broken, how often and in what sequence.
std::vector<Rule> rulesOf(const std::vector<Violation>& vs) {
    std::vector<Rule> r;
    for (const auto& v : vs) r.push_back(v.rule);
    return r;
}

// A misuse, written as the body of a native method (with the call's
// receiver), and the rule it must be reported under.
struct Misuse {
    // Becomes part of the test's name, so it must be unique in the table and consist of letters
    // and digits without spaces.
    const char* name;
    std::function<void(Vm&, JNIEnv*, jobject self)> native;
    Rule expected;
};

// googletest finds this overload by argument-dependent lookup and prints the name in messages;
// without it the parameter would appear as raw bytes.
void PrintTo(const Misuse& m, std::ostream* os) { *os << m.name; }

// Holds no state: the test body builds a Vm of its own for each parameter, so a misuse cannot
// affect the next one.
class MisuseTest : public ::testing::TestWithParam<Misuse> {};

TEST_P(MisuseTest, IsReportedUnderItsRule) {
    Vm vm(quiet());
    jobject receiver = vm.newObject("java/lang/Object");
    {
        // The inner scope ends the call before the violations are read. Strings not released and
        // frames not popped can be judged only when the native returns, so reading earlier would
        // miss those cases.
        NativeCall call(vm);
        GetParam().native(vm, call.env(), call.arg(receiver));
    }
    auto rules = rulesOf(vm.violations());
    // Must stop the test here, since front() on an empty vector is undefined. Only the first
    // record is compared; a misuse may lead to further ones.
    ASSERT_FALSE(rules.empty()) << "nothing was reported";
    EXPECT_EQ(rules.front(), GetParam().expected) << vm.violations().front().detail;
}

// The thread has ended by the time the reference is returned, yet the caller must see it as
// foreign and not as dead. That is why it attaches as a daemon and does not detach: detaching
// would end its locals, which is a different rule.
jobject otherThreadLocal(Vm& vm) {
    jobject made = nullptr;
    std::thread([&] {
        JNIEnv* env = nullptr;
        // A daemon that ends attached: its locals stay alive (and foreign to other threads).
        vm.javaVM()->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr);
        made = env->NewStringUTF("made elsewhere");
    }).join();
    return made;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MisuseTest,
    ::testing::Values(
        Misuse{"LocalUsedAfterDelete",
               [](Vm&, JNIEnv* env, jobject) {
                   // Deleting does not change the variable s, which keeps the stale value; passing
                   // it on afterwards is the misuse.
                   jstring s = env->NewStringUTF("x");
                   env->DeleteLocalRef(s);
                   env->GetStringLength(s);
               },
               Rule::DeletedLocalReference},
        Misuse{"LocalDeletedTwice",
               [](Vm&, JNIEnv* env, jobject) {
                   jstring s = env->NewStringUTF("x");
                   env->DeleteLocalRef(s);
                   env->DeleteLocalRef(s);
               },
               Rule::DeletedLocalReference},
        Misuse{"LocalOfAnotherThread",
               [](Vm& vm, JNIEnv* env, jobject) { env->GetStringLength(static_cast<jstring>(otherThreadLocal(vm))); },
               Rule::ForeignThreadReference},
        Misuse{"EnvUsedOnAnotherThread",
               [](Vm&, JNIEnv* env, jobject) { std::thread([&] { env->NewStringUTF("x"); }).join(); },
               Rule::WrongEnvThread},
        Misuse{"GlobalUsedAfterDelete",
               [](Vm&, JNIEnv* env, jobject self) {
                   // self is still a valid local, but g is a reference in its own right and dies
                   // with DeleteGlobalRef although the object lives on.
                   jobject g = env->NewGlobalRef(self);
                   env->DeleteGlobalRef(g);
                   env->GetObjectClass(g);
               },
               Rule::DeletedGlobalReference},
        Misuse{"LocalPassedToDeleteGlobalRef",
               [](Vm&, JNIEnv* env, jobject self) { env->DeleteGlobalRef(self); }, Rule::WrongReferenceKind},
        Misuse{"NotAReference",
               [](Vm&, JNIEnv* env, jobject) { env->GetObjectClass(reinterpret_cast<jobject>(0x7ff0)); },
               Rule::InvalidReference},
        Misuse{"CallWhileExceptionPending",
               [](Vm&, JNIEnv* env, jobject) {
                   // The exception is left pending on purpose. FindClass is not among the
                   // functions JNI allows in that state, unlike the release and delete functions
                   // tested further down.
                   env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"), "first");
                   env->FindClass("java/lang/String");
               },
               Rule::ExceptionPending},
        Misuse{"StringCharsNotReleased",
               [](Vm&, JNIEnv* env, jobject) { env->GetStringUTFChars(env->NewStringUTF("kept"), nullptr); },
               Rule::UnreleasedString},
        Misuse{"UnicodeCharsNotReleased",
               [](Vm&, JNIEnv* env, jobject) { env->GetStringChars(env->NewStringUTF("kept"), nullptr); },
               Rule::UnreleasedString},
        Misuse{"ArrayElementsNotReleased",
               [](Vm&, JNIEnv* env, jobject) { env->GetFloatArrayElements(env->NewFloatArray(3), nullptr); },
               Rule::UnreleasedArray},
        Misuse{"ReleasedAgainstAnotherString",
               [](Vm&, JNIEnv* env, jobject) {
                   // chars belongs to a, so releasing it against b is the fault. The second
                   // release names the right string and gives the buffer back, which leaves the
                   // mismatch as the one fault of this case.
                   jstring a = env->NewStringUTF("a");
                   const char* chars = env->GetStringUTFChars(a, nullptr);
                   env->ReleaseStringUTFChars(env->NewStringUTF("b"), chars);
                   env->ReleaseStringUTFChars(a, chars);
               },
               Rule::BadRelease},
        Misuse{"ReleasedTwice",
               [](Vm&, JNIEnv* env, jobject) {
                   // The first release is correct and ends the buffer's life; the second passes a
                   // pointer that no longer stands for a held buffer.
                   jstring a = env->NewStringUTF("a");
                   const char* chars = env->GetStringUTFChars(a, nullptr);
                   env->ReleaseStringUTFChars(a, chars);
                   env->ReleaseStringUTFChars(a, chars);
               },
               Rule::BadRelease},
        Misuse{"ElementsWrittenPastTheEnd",
               [](Vm&, JNIEnv* env, jobject) {
                   // Three elements have the indexes 0 to 2, so p[3] lies one past the end. The
                   // write goes through no JNI function, so it can be noticed at the release at
                   // the earliest.
                   jfloatArray a = env->NewFloatArray(3);
                   jfloat* p = env->GetFloatArrayElements(a, nullptr);
                   p[3] = 1.0f;
                   env->ReleaseFloatArrayElements(a, p, 0);
               },
               Rule::BufferOverrun},
        Misuse{"NegativeFrameCapacity", [](Vm&, JNIEnv* env, jobject) { env->PushLocalFrame(-1); },
               Rule::InvalidArgument},
        Misuse{"PushedFrameNotPopped", [](Vm&, JNIEnv* env, jobject) { env->PushLocalFrame(4); },
               Rule::LocalFrameMismatch},
        Misuse{"PopWithoutPush", [](Vm&, JNIEnv* env, jobject) { env->PopLocalFrame(nullptr); },
               Rule::LocalFrameMismatch},
        Misuse{"StringFunctionOnAnObject",
               [](Vm&, JNIEnv* env, jobject self) { env->GetStringUTFLength(static_cast<jstring>(self)); },
               Rule::WrongType},
        Misuse{"CallOfAnotherReturnType",
               [](Vm& vm, JNIEnv* env, jobject) {
                   // The method ID is valid for the object, but doubleValue returns D while
                   // CallIntMethod is meant for methods that return an int type.
                   jobject d = vm.newDouble(2.5);
                   jmethodID m = env->GetMethodID(env->FindClass("java/lang/Double"), "doubleValue", "()D");
                   env->CallIntMethod(d, m);
               },
               Rule::WrongMethod},
        Misuse{"MethodOfAnotherClass",
               [](Vm&, JNIEnv* env, jobject self) {
                   // The ID comes from Vector while self is a plain java.lang.Object, so the
                   // method does not exist on the receiver.
                   jmethodID m = env->GetMethodID(env->FindClass("java/util/Vector"), "size", "()I");
                   env->CallIntMethod(self, m);
               },
               Rule::WrongMethod},
        Misuse{"StaticFieldReadAsInstanceField",
               [](Vm&, JNIEnv* env, jobject) {
                   // YEAR is static, so its ID belongs with GetStaticIntField and the class; here
                   // it goes to the instance function, with the class passed as the object.
                   jclass cal = env->FindClass("java/util/Calendar");
                   env->GetIntField(cal, env->GetStaticFieldID(cal, "YEAR", "I"));
               },
               Rule::WrongField},
        Misuse{"NonBmpAsStandardUtf8",
               [](Vm&, JNIEnv* env, jobject) { env->NewStringUTF("\xF0\x9F\x98\x80"); }, Rule::MalformedUtf8},
        Misuse{"DetachInsideNative", [](Vm& vm, JNIEnv*, jobject) { vm.javaVM()->DetachCurrentThread(); },
               Rule::ThreadState}),
    [](const ::testing::TestParamInfo<Misuse>& info) { return std::string(info.param.name); });

// A reference kept from one native call and used in the next, the fault of
// keeping the call's environment or receiver in process-wide state.
TEST(References, LocalKeptAcrossNativeCallsIsReportedAtItsNextUse) {
    Vm vm(quiet());
    jobject receiver = vm.newObject("java/lang/Object");
    jobject kept = nullptr;
    {
        NativeCall call(vm);
        // kept is the call's own local reference, not the receiver the test holds, so it ends with
        // this block.
        kept = call.arg(receiver);
    }
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    {
        NativeCall call(vm);
        // Storing the old reference was no violation; passing it to a JNI function in a later call
        // is. The empty check in between separates the two.
        call.env()->GetObjectClass(kept);
    }
    EXPECT_EQ(rulesOf(vm.violations()), std::vector<Rule>{Rule::EndedFrameReference});
}

TEST(References, CorrectNativeLeavesNoRecordAndNoLocals) {
    Vm vm(quiet());
    // Taken before the receiver is created, so the final count can be given as an exact difference
    // from it.
    std::size_t before = vm.liveLocalRefs();
    jobject receiver = vm.newObject("java/lang/Object");
    jstring result = static_cast<jstring>(callNative(
        vm,
        +[](JNIEnv* env, jobject, jstring text) -> jstring {
            const char* chars = env->GetStringUTFChars(text, nullptr);
            // The characters must be copied before the release, after which the buffer may no
            // longer be read.
            std::string copy = std::string(chars) + "!";
            env->ReleaseStringUTFChars(text, chars);
            // A failed push leaves an exception pending and no frame to pop, so the function
            // returns at once without further JNI calls.
            if (env->PushLocalFrame(8) != JNI_OK) return nullptr;
            jstring inner = env->NewStringUTF(copy.c_str());
            // inner ends together with the frame; PopLocalFrame returns a new local reference to
            // the same string in the enclosing frame, and that is the one to go on with.
            jstring kept = static_cast<jstring>(env->PopLocalFrame(inner));
            // Created and deleted as a pair, so that the count of live global references is back
            // at 0 after the call.
            jobject global = env->NewGlobalRef(kept);
            env->DeleteGlobalRef(global);
            return kept;
        },
        receiver, vm.newString(std::string_view("hi"))));
    EXPECT_EQ(vm.stringUtf8(result), "hi!");
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    EXPECT_EQ(vm.liveGlobalRefs(), 0u);
    EXPECT_EQ(vm.heldStringChars(), 0u);
    // receiver, the string argument and the result remain in the test's frame
    EXPECT_EQ(vm.liveLocalRefs(), before + 3);
}

TEST(References, PopLocalFrameEndsTheFramesLocalsButHandsBackTheResult) {
    Vm vm(quiet());
    NativeCall call(vm);
    JNIEnv* env = call.env();
    env->PushLocalFrame(4);
    jstring dropped = env->NewStringUTF("dropped");
    // The string is made before the pop takes effect, so it is a local of the frame that ends. It
    // survives because it is passed as the result; dropped was made in the same frame and does
    // not.
    jstring kept = static_cast<jstring>(env->PopLocalFrame(env->NewStringUTF("kept")));
    EXPECT_EQ(env->GetStringLength(kept), 4);
    // Checked before the deliberate misuse, so that the single record found afterwards can come
    // only from the use of dropped.
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    env->GetStringLength(dropped);
    EXPECT_EQ(rulesOf(vm.violations()), std::vector<Rule>{Rule::EndedFrameReference});
}

TEST(References, ReleaseFunctionsAndExceptionHandlingAreAllowedWhileAnExceptionIsPending) {
    Vm vm(quiet());
    NativeCall call(vm);
    JNIEnv* env = call.env();
    // The string and its characters are obtained before the throw, because getting them is not
    // allowed while an exception is pending. Releasing them is, so a native can clean up before it
    // returns.
    jstring s = env->NewStringUTF("text");
    const char* chars = env->GetStringUTFChars(s, nullptr);
    env->ThrowNew(env->FindClass("java/lang/IllegalStateException"), "boom");
    env->ReleaseStringUTFChars(s, chars);
    env->DeleteLocalRef(s);
    EXPECT_TRUE(env->ExceptionCheck());
    // Fetched while still pending; after ExceptionClear the class name is read from this
    // reference.
    jthrowable e = env->ExceptionOccurred();
    env->ExceptionClear();
    EXPECT_EQ(vm.className(e), "java.lang.IllegalStateException");
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(References, LocalCapacityBeyondSixteenIsAWarningNotAViolation) {
    Vm vm(quiet());
    {
        NativeCall call(vm);
        // JNI guarantees a native room for 16 local references. None is deleted in the loop, so
        // the 17th goes beyond that.
        for (int i = 0; i < 17; ++i) call.env()->NewStringUTF("x");
    }
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    EXPECT_EQ(vm.warnings().size(), 1u);
    {
        NativeCall call(vm);
        // Asking for room first raises the limit for this call: 100 strings add no warning, and
        // the count stays at the 1 from the block above.
        call.env()->EnsureLocalCapacity(100);
        for (int i = 0; i < 100; ++i) call.env()->NewStringUTF("x");
    }
    EXPECT_EQ(vm.warnings().size(), 1u);
}

// As a checking VM does: a JNI call after Call<Type>Method with no exception check in
// between is a warning; release and delete functions neither warn nor count as the check.
TEST(References, CallWithoutExceptionCheckIsAWarningAtTheNextCall) {
    Vm vm(quiet());
    jobject text = vm.newString(std::string_view("abc"));
    {
        NativeCall call(vm);
        JNIEnv* env = call.env();
        jobject s = call.arg(text);
        jclass k = env->GetObjectClass(s);
        jmethodID length = env->GetMethodID(k, "length", "()I");
        // The call now owes an exception check, and the ExceptionCheck below settles it. The
        // second call owes one again, which DeleteLocalRef neither settles nor complains about, so
        // the third call brings the first warning.
        env->CallIntMethod(s, length);
        env->ExceptionCheck();
        env->CallIntMethod(s, length);
        env->DeleteLocalRef(k);
        EXPECT_TRUE(vm.warnings().empty());
        env->CallIntMethod(s, length);
        EXPECT_EQ(vm.warnings().size(), 1u);
    }
    {
        // The block above ended with a check still owed by its last call. If that were carried
        // over, GetVersion would bring a second warning.
        NativeCall call(vm);
        call.env()->GetVersion();
    }
    EXPECT_EQ(vm.warnings().size(), 1u) << "the next native starts afresh";
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(References, AbortOnViolationStopsAtTheFirstOne) {
    // googletest runs the statement in a child process, so the abort does not end the test
    // program, and compares the text with what the child wrote to stderr. The Vm is therefore
    // created inside the statement.
    EXPECT_DEATH(
        {
            VmOptions o;
            o.abortOnViolation = true;
            Vm vm(o);
            NativeCall call(vm);
            jstring s = call.env()->NewStringUTF("x");
            call.env()->DeleteLocalRef(s);
            call.env()->GetStringLength(s);
        },
        "DeletedLocalReference");
}

TEST(References, UnimplementedFunctionStopsWithItsName) {
    // Again a death test: the call must end the process with a message naming the function, so the
    // null arguments do not matter.
    EXPECT_DEATH(
        {
            Vm vm(quiet());
            NativeCall call(vm);
            call.env()->DefineClass("x/Y", nullptr, nullptr, 0);
        },
        "DefineClass is not implemented");
}

// --- lookups behave like a real VM: NULL and a pending error, no violation ---

TEST(Lookups, WrongNamesAndDescriptorsGiveNullAndThePendingError) {
    struct Case {
        const char* what;
        std::function<void*(JNIEnv*)> lookup;
        const char* error;
    };
    // Most entries are near misses of something that exists: addElement takes an Object and not a
    // String, getInstance is static, x is an int and not a double, YEARS has one letter too many,
    // and FindClass wants slashes where the last entry has dots.
    const Case cases[] = {
        {"method descriptor",
         [](JNIEnv* env) -> void* {
             return env->GetMethodID(env->FindClass("java/util/Vector"), "addElement", "(Ljava/lang/String;)V");
         },
         "java.lang.NoSuchMethodError"},
        {"static method looked up as instance method",
         [](JNIEnv* env) -> void* {
             return env->GetMethodID(env->FindClass("java/util/Calendar"), "getInstance", "()Ljava/util/Calendar;");
         },
         "java.lang.NoSuchMethodError"},
        {"inherited constructor",
         [](JNIEnv* env) -> void* {
             return env->GetMethodID(env->FindClass("java/util/GregorianCalendar"), "<init>", "(J)V");
         },
         "java.lang.NoSuchMethodError"},
        {"field type",
         [](JNIEnv* env) -> void* { return env->GetFieldID(env->FindClass("java/awt/Rectangle"), "x", "D"); },
         "java.lang.NoSuchFieldError"},
        {"static field",
         [](JNIEnv* env) -> void* {
             return env->GetStaticFieldID(env->FindClass("java/util/Calendar"), "YEARS", "I");
         },
         "java.lang.NoSuchFieldError"},
        {"class", [](JNIEnv* env) -> void* { return env->FindClass("com/kelvo/gridwell/Missing"); },
         "java.lang.NoClassDefFoundError"},
        {"class with dots", [](JNIEnv* env) -> void* { return env->FindClass("java.lang.String"); },
         "java.lang.NoClassDefFoundError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A Vm for each case, because the exception is left pending and would otherwise meet the
        // JNI calls of the next one.
        Vm vm(quiet());
        NativeCall call(vm);
        EXPECT_EQ(c.lookup(call.env()), nullptr);
        auto pending = vm.pendingException();
        ASSERT_TRUE(pending);
        EXPECT_EQ(pending->className, c.error);
        EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    }
}

TEST(Lookups, InheritedMethodsAndStaticFieldsAreFound) {
    Vm vm(quiet());
    NativeCall call(vm);
    JNIEnv* env = call.env();
    // The lookups start at the subclass, while YEAR, for example, is declared in Calendar, so they
    // must climb the hierarchy to succeed. The value 1 read below is that of Java's Calendar.YEAR.
    jclass greg = env->FindClass("java/util/GregorianCalendar");
    EXPECT_NE(env->GetMethodID(greg, "getTime", "()Ljava/util/Date;"), nullptr);
    EXPECT_NE(env->GetMethodID(greg, "toString", "()Ljava/lang/String;"), nullptr);
    jfieldID year = env->GetStaticFieldID(greg, "YEAR", "I");
    ASSERT_NE(year, nullptr);
    EXPECT_EQ(env->GetStaticIntField(greg, year), 1);
    EXPECT_FALSE(env->ExceptionCheck());
}

// --- threads and the invocation interface ---

TEST(Threads, CallbackThreadAttachesCallsAndDetaches) {
    Vm vm(quiet());
    JavaVM* found = nullptr;
    jsize count = 0;
    // count receives the number of VMs and the array at most as many pointers as the second
    // argument allows. Both are asserted because the rest of the test works through found.
    ASSERT_EQ(getCreatedJavaVMs(&found, 1, &count), JNI_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(found, vm.javaVM());

    double received = 0;
    vm.defineClass("vrml/external/field/EventOut")
        .field("cEvent", "I")
        .method("callback", "(D)V", [&](Invocation& inv) {
            received = inv.args[0].d;
            return jvalue{};
        });
    jobject target = vm.newObject("vrml/external/field/EventOut");
    // target is a local reference and valid on this thread only. The callback thread needs a
    // global one; using the local there would be a violation.
    jobject global = vm.env()->NewGlobalRef(target);

    std::thread([&] {
        JNIEnv* env = nullptr;
        EXPECT_EQ(found->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2), JNI_EDETACHED);
        EXPECT_EQ(env, nullptr);
        ASSERT_EQ(found->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
        JNIEnv* again = nullptr;
        // Once attached, GetEnv must return the same environment that the attach gave. The call
        // after that asks for a version the VM does not support and must be refused although the
        // thread is attached.
        EXPECT_EQ(found->GetEnv(reinterpret_cast<void**>(&again), JNI_VERSION_1_2), JNI_OK);
        EXPECT_EQ(again, env);
        EXPECT_EQ(found->GetEnv(reinterpret_cast<void**>(&again), 0x00770000), JNI_EVERSION);
        jclass cls = env->GetObjectClass(global);
        jmethodID cb = env->GetMethodID(cls, "callback", "(D)V");
        env->CallVoidMethod(global, cb, 1234.5);
        env->DeleteLocalRef(cls);
        EXPECT_EQ(found->DetachCurrentThread(), JNI_OK);
    }).join();

    // received is a plain double: the callback thread wrote it, and join orders that write before
    // this read.
    EXPECT_EQ(received, 1234.5);
    EXPECT_EQ(vm.attachCount(), 1u);
    EXPECT_EQ(vm.detachCount(), 1u);
    EXPECT_EQ(vm.attachedThreadCount(), 1u);  // the test's own thread
    vm.env()->DeleteGlobalRef(global);
    EXPECT_EQ(vm.liveGlobalRefs(), 0u);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

TEST(Threads, AMethodBodyRunsWithoutTheVmLock) {
    // A callback whose body waits for another thread that uses the VM, as a body that
    // calls a native waiting for a host thread does.
    Vm vm(quiet());
    bool otherThreadRan = false;
    vm.defineClass("test/Listener").method("callback", "(D)V", [&](Invocation&) {
        // The body blocks in join until the other thread has attached and made its calls. If
        // CallVoidMethod held the VM's lock while running the body, that thread would wait for the
        // lock and the test would hang.
        std::thread([&] {
            JNIEnv* env = nullptr;
            ASSERT_EQ(vm.javaVM()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr), JNI_OK);
            jstring s = env->NewStringUTF("from another thread");
            // "from another thread" has 19 characters, each one byte in UTF-8, so the length
            // proves that the call really did its work.
            otherThreadRan = env->GetStringUTFLength(s) == 19;
            env->DeleteLocalRef(s);
            vm.javaVM()->DetachCurrentThread();
        }).join();
        return jvalue{};
    });
    jobject listener = vm.newObject("test/Listener");
    NativeCall call(vm);
    JNIEnv* env = call.env();
    jclass cls = env->GetObjectClass(call.arg(listener));
    env->CallVoidMethod(call.arg(listener), env->GetMethodID(cls, "callback", "(D)V"), 1.0);
    // Ends the call explicitly so that the checks made at its end are in the record before the
    // violations are read below, while the object itself is still in scope.
    call.end();
    EXPECT_TRUE(otherThreadRan);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

// A monitor has one owner at a time: a thread that enters it while another owns it waits
// (without holding up the VM for the owner), and goes on when the owner exits.
TEST(Threads, AMonitorEnteredElsewhereWaitsForItsOwner) {
    Vm vm(quiet());
    // Global, because two threads use it; the monitor belongs to the object and not to the
    // reference.
    jobject lock = vm.env()->NewGlobalRef(vm.newObject("java/lang/Object"));
    NativeCall call(vm);
    JNIEnv* env = call.env();
    ASSERT_EQ(env->MonitorEnter(lock), JNI_OK);
    // 0 means not started, 1 about to enter the monitor, 2 inside it. Atomic because the main
    // thread polls it while the other one writes.
    std::atomic<int> state{0};
    std::thread other([&] {
        JNIEnv* e = nullptr;
        vm.javaVM()->AttachCurrentThread(reinterpret_cast<void**>(&e), nullptr);
        state = 1;
        e->MonitorEnter(lock);
        state = 2;
        e->MonitorExit(lock);
        vm.javaVM()->DetachCurrentThread();
    });
    while (state == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // State 1 is set before MonitorEnter, so the loop above does not show that the thread is
    // waiting. The pause gives it time to get in wrongly; a slow thread can hide such a fault but
    // not cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(state, 1) << "entered a monitor another thread owns";
    // Made while the other thread should be waiting for the monitor. The calls would block if that
    // wait kept the VM's lock; the length is 30.
    jstring s = env->NewStringUTF("the owner goes on using the VM");
    EXPECT_EQ(env->GetStringLength(s), 30);
    EXPECT_EQ(env->MonitorExit(lock), JNI_OK);
    // Must follow MonitorExit: the other thread cannot end before it has had the monitor, so
    // joining earlier would wait without end.
    other.join();
    EXPECT_EQ(state, 2);
    call.end();
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

#ifdef _WIN32
// Threads the native library starts itself (not through the C++ runtime) attach and
// detach like any other.
TEST(Threads, ThreadsMadeByCreateThreadAttachAndDetach) {
    Vm vm(quiet());
    struct Shared {
        JavaVM* jvm;
        jint before, attach, detach;
        std::size_t length;
    };
    // CreateThread needs a plain WINAPI function with a single pointer argument, which a static
    // member provides. The results go back through Shared and are checked by the test's thread.
    struct Thread {
        static DWORD WINAPI main(void* p) {
            auto* s = static_cast<Shared*>(p);
            JNIEnv* env = nullptr;
            s->before = s->jvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2);
            s->attach = s->jvm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
            jstring text = env->NewStringUTF("attached");
            s->length = static_cast<std::size_t>(env->GetStringLength(text));
            env->DeleteLocalRef(text);
            s->detach = s->jvm->DetachCurrentThread();
            return 0;
        }
    };
    for (int i = 0; i < 3; ++i) {
        // The starting values differ from the expected ones, so a field the thread failed to set
        // makes its check fail: 0 is not JNI_EDETACHED, -1 is not JNI_OK and 0 is not the length
        // 8.
        Shared shared{vm.javaVM(), 0, -1, -1, 0};
        HANDLE thread = CreateThread(nullptr, 0, &Thread::main, &shared, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // shared lives on this loop's stack and the thread writes to it, so the thread must have
        // ended before the values are read and the iteration is over.
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(shared.before, JNI_EDETACHED);
        EXPECT_EQ(shared.attach, JNI_OK);
        EXPECT_EQ(shared.length, 8u);
        EXPECT_EQ(shared.detach, JNI_OK);
    }
    EXPECT_EQ(vm.attachCount(), 3u);
    EXPECT_EQ(vm.detachCount(), 3u);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
}

// Callback threads as a JNI library makes them: many at once, each finding the VM, attaching,
// calling back and detaching, and ending while others make their first call. A thread's end
// runs under the loader lock, which a thread's first attach also needs: two such threads
// deadlocked within a few rounds when the VM lock was taken at both places. One thread of
// each round ends attached, so the report of its end runs among the others too.
TEST(Threads, ManyCreateThreadCallbacksAtOnceNeverDeadlock) {
    Vm vm(quiet());
    // Static so that the captureless callback can reach it, atomic because many threads count at
    // once. A static outlives the test, so it is set back to 0 in case the test is repeated in one
    // process.
    static std::atomic<int> calls;
    calls = 0;
    vm.defineClass("Observer").method("callback", "(D)V", [](Invocation&) {
        ++calls;
        return jvalue{};
    });
    jobject observer = vm.env()->NewGlobalRef(vm.newObject("Observer"));
    struct Thread {
        static DWORD WINAPI main(void* p) {
            // Each step that can fail has its own exit code from 1 to 5, so a failing round tells
            // how far the thread got; 0 is success.
            JavaVM* jvm = nullptr;
            jsize count = 0;
            if (getCreatedJavaVMs(&jvm, 1, &count) != JNI_OK || count != 1) return 1;
            JNIEnv* env = nullptr;
            if (jvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) != JNI_EDETACHED) return 2;
            if (jvm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return 3;
            // The first member is the global reference to call back on, the second tells whether
            // to end attached. The threads share these pairs, which is harmless because they only
            // read them.
            auto* self = static_cast<std::pair<jobject, bool>*>(p);
            jclass cls = env->GetObjectClass(self->first);
            jmethodID callback = env->GetMethodID(cls, "callback", "(D)V");
            env->CallVoidMethod(self->first, callback, 1.0);
            if (env->ExceptionCheck()) return 4;
            env->DeleteLocalRef(cls);
            if (self->second) return 0;  // ends attached
            return jvm->DetachCurrentThread() == JNI_OK ? 0 : 5;
        }
    };
    // 16 threads in 25 rounds make 400 attaches and callbacks. One thread a round skips the
    // detach, which leaves 15 * 25 = 375 detaches. WaitForMultipleObjects accepts at most 64
    // handles, so kThreads must stay within that.
    constexpr int kThreads = 16, kRounds = 25;
    std::pair<jobject, bool> detaches{observer, false}, staysAttached{observer, true};
    for (int round = 0; round < kRounds; ++round) {
        HANDLE threads[kThreads];
        for (int i = 0; i < kThreads; ++i) {
            threads[i] = CreateThread(nullptr, 0, &Thread::main, i == 0 ? &staysAttached : &detaches, 0, nullptr);
            ASSERT_NE(threads[i], nullptr);
        }
        // TRUE makes it wait for all the threads of the round, so none is left to disturb the next
        // round or the counts at the end.
        if (WaitForMultipleObjects(kThreads, threads, TRUE, 30000) == WAIT_TIMEOUT) {
            // The threads hold the VM's locks: nothing more can be checked, and the VM cannot be freed.
            std::fprintf(stderr, "deadlock: callback threads of round %d did not end within 30 s\n", round);
            std::fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 3);  // exit would wait for the loader lock
        }
        for (HANDLE t : threads) {
            // 99 is not a code the thread function returns, so it would show that the exit code
            // could not be read.
            DWORD code = 99;
            GetExitCodeThread(t, &code);
            EXPECT_EQ(code, 0u) << "round " << round;
            CloseHandle(t);
        }
    }
    EXPECT_EQ(calls.load(), kThreads * kRounds);
    EXPECT_EQ(vm.attachCount(), std::size_t{kThreads * kRounds});
    EXPECT_EQ(vm.detachCount(), std::size_t{(kThreads - 1) * kRounds});
    // Takes the records out of the VM for the comparison: 25 rounds with one thread each that
    // ended attached give 25 ThreadState entries and nothing else.
    auto violations = vm.takeViolations();
    EXPECT_EQ(rulesOf(violations), std::vector<Rule>(kRounds, Rule::ThreadState)) << "one per thread that ended attached";
    EXPECT_EQ(vm.attachedThreadCount(), 1u) << "threads that ended attached are detached when reported";
    vm.env()->DeleteGlobalRef(observer);
}
#endif

TEST(Threads, LocalsOfADetachedThreadAndItsEnvAreDead) {
    Vm vm(quiet());
    jobject local = nullptr;
    JNIEnv* oldEnv = nullptr;
    std::thread([&] {
        // The environment pointer is kept outside the thread's function on purpose, so that it can
        // be used once more after the detach made it invalid.
        vm.javaVM()->AttachCurrentThread(reinterpret_cast<void**>(&oldEnv), nullptr);
        local = oldEnv->NewStringUTF("short-lived");
        vm.javaVM()->DetachCurrentThread();
        oldEnv->NewStringUTF("after detach");
    }).join();
    // takeViolations also empties the record, so the check further down sees just what the use of
    // local adds.
    EXPECT_EQ(rulesOf(vm.takeViolations()), std::vector<Rule>{Rule::ThreadState});
    // The reference comes from another thread, but that thread has detached and its frame is gone,
    // so the rule reported is the ended frame and not the foreign thread.
    vm.env()->GetStringLength(static_cast<jstring>(local));
    EXPECT_EQ(rulesOf(vm.violations()), std::vector<Rule>{Rule::EndedFrameReference});
}

TEST(Threads, AThreadThatEndsAttachedIsReportedUnlessADaemon) {
    Vm vm(quiet());
    // The non-daemon goes first: it is detached when reported and leaves no trace in the final
    // count, while the daemon stays attached and makes it 2.
    for (bool daemon : {false, true}) {
        std::thread([&] {
            JNIEnv* env = nullptr;
            if (daemon) vm.javaVM()->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), nullptr);
            else vm.javaVM()->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
            env->NewStringUTF("forgotten");
        }).join();
        // Read after join, since the report is made when the thread ends. Taking the records
        // empties the list for the daemon's turn.
        EXPECT_EQ(rulesOf(vm.takeViolations()), daemon ? std::vector<Rule>{} : std::vector<Rule>{Rule::ThreadState})
            << (daemon ? "daemon" : "non-daemon");
    }
    EXPECT_EQ(vm.attachedThreadCount(), 2u) << "the creating thread and the daemon";
}

// Concurrency tests attach, call and detach tens of thousands of times: a detach must not cost
// more the more references the VM has seen (it walked every reference ever made).
TEST(Threads, AttachCallDetachCostsTheSameAfterTenThousandCycles) {
    Vm vm(quiet());
    vm.defineClass("Observer").method("callback", "(D)V", [](Invocation&) { return jvalue{}; });
    jobject observer = vm.env()->NewGlobalRef(vm.newObject("Observer"));
    JavaVM* jvm = vm.javaVM();
    // Runs 2000 full cycles and returns the seconds they took, measured with a clock that cannot
    // be set back.
    auto block = [&] {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 2000; ++i) {
            JNIEnv* env = nullptr;
            jvm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
            jclass cls = env->GetObjectClass(observer);
            env->CallVoidMethod(observer, env->GetMethodID(cls, "callback", "(D)V"), 1.0);
            // Settles the exception check owed after CallVoidMethod, so that no warning falls due
            // within the measured cycles.
            env->ExceptionCheck();
            env->DeleteLocalRef(cls);
            jvm->DetachCurrentThread();
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double first = 0, last = 0;
    // The creating thread is attached already, so the cycles need a thread of their own. The first
    // block and the four in between make 5 * 2000 = 10 000 cycles before the last one is timed.
    std::thread([&] {
        first = block();
        for (int i = 0; i < 4; ++i) block();
        last = block();
    }).join();
    // The times are seconds for 2000 cycles, so the factor for microseconds per cycle is 1 000 000
    // / 2000 = 500: a block of 0.02 s is 10 us.
    std::printf("attach, call, detach: %.2f us at first, %.2f us after 10 000 cycles\n", first * 500, last * 500);
    // The factor 4 allows for a busy machine, and the fixed 0.05 s keeps a very short first block
    // from failing on noise: 0.01 s at first permits up to 0.09 s at the end.
    EXPECT_LT(last, 4 * first + 0.05);
    EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
    vm.env()->DeleteGlobalRef(observer);
}

TEST(Threads, SecondVmIsListedAndGoneWhenDestroyed) {
    Vm first(quiet());
    jsize count = 0;
    {
        Vm second(quiet());
        // Larger than needed, so that a VM too many would show in count. The two pointers must
        // appear in the order of creation.
        JavaVM* vms[4] = {};
        getCreatedJavaVMs(vms, 4, &count);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(vms[0], first.javaVM());
        EXPECT_EQ(vms[1], second.javaVM());
    }
    // With no array and a size of 0 the call just gives the count, which must be back at 1 now
    // that the inner scope has destroyed the second VM.
    getCreatedJavaVMs(nullptr, 0, &count);
    EXPECT_EQ(count, 1);
}

}  // namespace
