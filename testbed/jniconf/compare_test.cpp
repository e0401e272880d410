// The JNI probes in the Java VM stand-in, held against what the real Java VM gave for
// the same probes under -Xcheck:jni (the jniconf_real_vm test writes that file first).
//
// Normal probes: both VMs stay silent and give the same result. Misuse probes: both
// notice, or the difference is listed below with its reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <testjvm/vm.h>

#include "probes.h"

using namespace testjvm;

namespace {

// Every misuse probe: what the real VM does under -Xcheck:jni ("fatal": a check ends the
// VM; "warning": a check warns; "crash": no check, the VM dies of the misuse; "hang": the
// VM never ends; "silent"),
// what the stand-in records (the rule of its first violation, "warning", "silent"), and,
// where the two differ, why that is right.
struct MisuseRow {
    // The key: misuseRow() compares it with the probe's name, and a misuse probe without a row
    // fails the test.
    const char* probe;
    // Must equal the verdict the real VM's run wrote. Only "fatal" and "warning" count as
    // noticing, so a row with "crash", "hang" or "silent" needs a reason.
    const char* realVm;
    // Must equal the whole verdict runInStandIn() builds. An exception left pending adds text to
    // that verdict and so breaks the match.
    const char* standIn;
    // A reason is also a claim that the test checks: if both VMs notice the misuse after all, the
    // row fails until the reason is removed.
    const char* reason;  // null when both notice
};

// To add a misuse probe, add its row here with both verdicts. For example, misuse.monitor_of_null
// is "silent" against "NullArgument", so it carries a reason; misuse.released_twice is "fatal"
// against "BadRelease", so its reason is null.
const MisuseRow kMisuse[] = {
    {"misuse.call_while_exception_pending", "warning", "ExceptionPending", nullptr},
    {"misuse.local_after_frame_popped", "fatal", "EndedFrameReference", nullptr},
    {"misuse.local_kept_across_calls", "fatal", "EndedFrameReference", nullptr},
    {"misuse.local_on_other_thread", "fatal", "ForeignThreadReference", nullptr},
    {"misuse.env_on_other_thread", "fatal", "WrongEnvThread", nullptr},
    {"misuse.thread_ends_attached", "hang", "ThreadState",
     "no check of the real VM reports it; the VM waits for the thread for ever when it shuts down (the "
     "application never exits). The stand-in names it"},
    {"misuse.locals_beyond_capacity", "warning", "warning", nullptr},
    {"misuse.string_chars_unreleased", "silent", "UnreleasedString",
     "the real VM never looks at what a native still holds when it returns: the copy leaks on every call; "
     "the stand-in is strict on purpose"},
    {"misuse.array_elements_unreleased", "silent", "UnreleasedArray",
     "as for strings: a leaked copy (and lost writes) that the real VM does not report; strict on purpose"},
    {"misuse.call_of_other_return_type", "silent", "WrongMethod",
     "the real VM checks the method against the object but not Call<Type>Method against the return type "
     "(the result is garbage); strict on purpose"},
    {"misuse.field_id_of_other_class", "silent", "WrongField",
     "the real VM checks only the field's type, so it reads whatever lies at that offset of the other "
     "object; strict on purpose"},
    {"misuse.field_of_other_type", "fatal", "WrongField", nullptr},
    {"misuse.method_id_of_other_class", "fatal", "WrongMethod", nullptr},
    {"misuse.instance_method_called_static", "crash", "WrongMethod",
     "no JNI check of the real VM catches it; the VM ends in an internal error of its call stub "
     "(wrong number of arguments). The stand-in names the misuse"},
    {"misuse.deleted_local_used", "fatal", "DeletedLocalReference", nullptr},
    {"misuse.deleted_global_used", "fatal", "DeletedGlobalReference", nullptr},
    {"misuse.call_inside_critical_region", "warning", "ThreadState", nullptr},
    {"misuse.standard_utf8_text", "silent", "MalformedUtf8",
     "the real VM takes four-byte UTF-8 without a word and makes a different string of it than the "
     "text meant; strict on purpose, as text must cross without loss"},
    {"misuse.exception_not_checked", "warning", "warning", nullptr},
    {"misuse.monitor_of_null", "silent", "NullArgument",
     "the real VM throws NullPointerException (JNI_ERR) without a check's word; the stand-in throws it too "
     "and names the misuse"},
    {"misuse.array_elements_overrun", "fatal", "BufferOverrun", nullptr},
    {"misuse.array_elements_underrun", "crash", "BufferOverrun",
     "the real VM keeps the array's address just before its guarded copy, so the write breaks the copy back "
     "and the VM dies in it before its guard check speaks. The stand-in names it"},
    {"misuse.array_critical_overrun", "fatal", "BufferOverrun", nullptr},
    {"misuse.string_chars_overrun", "fatal", "BufferOverrun", nullptr},
    {"misuse.string_utf_chars_overrun", "fatal", "BufferOverrun", nullptr},
    {"misuse.string_critical_overrun", "silent", "BufferOverrun",
     "the real VM hands out the string's own storage unguarded (the write lands in the heap); strict on purpose"},
    {"misuse.release_of_foreign_pointer", "fatal", "BadRelease", nullptr},
    {"misuse.released_twice", "fatal", "BadRelease", nullptr},
    {"misuse.release_by_other_function", "fatal", "BadRelease", nullptr},
    {"misuse.release_mode_unknown", "fatal", "BadRelease", nullptr},
    {"misuse.find_class_descriptor", "warning", "warning", nullptr},
    {"misuse.find_class_not_utf8", "fatal", "MalformedUtf8", nullptr},
    {"misuse.find_class_standard_utf8", "fatal", "MalformedUtf8", nullptr},
    {"misuse.delete_global_as_local", "fatal", "WrongReferenceKind", nullptr},
    {"misuse.delete_local_as_global", "fatal", "WrongReferenceKind", nullptr},
    {"misuse.ref_type_of_deleted", "fatal", "DeletedLocalReference", nullptr},
    {"misuse.static_field_as_instance", "fatal", "WrongField", nullptr},
    {"misuse.instance_field_as_static", "fatal", "WrongField", nullptr},
    {"misuse.static_method_of_other_class", "fatal", "WrongMethod", nullptr},
    {"misuse.static_method_called_instance", "fatal", "WrongMethod", nullptr},
    {"misuse.ensure_negative_capacity", "fatal", "InvalidArgument", nullptr},
    {"misuse.push_negative_capacity", "fatal", "InvalidArgument", nullptr},
    {"misuse.pop_without_push", "silent", "LocalFrameMismatch",
     "the real VM ignores a pop with no frame of PushLocalFrame and answers NULL; strict on purpose, as it "
     "shows frames that do not pair"},
    {"misuse.array_of_other_element_type", "fatal", "WrongType", nullptr},
    {"misuse.string_function_on_array", "fatal", "WrongType", nullptr},
    {"misuse.array_function_on_string", "fatal", "WrongType", nullptr},
    {"misuse.object_element_of_primitive_array", "fatal", "WrongType", nullptr},
    {"misuse.throw_non_throwable", "fatal", "WrongType", nullptr},
    {"misuse.throw_null", "warning", "NullArgument", nullptr},  // the real VM then dies throwing it
    {"misuse.field_of_null_object", "fatal", "NullArgument", nullptr},
    {"misuse.string_chars_of_null", "fatal", "NullArgument", nullptr},
    {"misuse.field_set_to_other_type", "silent", "WrongType",
     "the real VM stores an int[] into a String field without a word (heap pollution that fails later, far "
     "away); strict on purpose"},
    {"misuse.argument_of_other_type", "silent", "WrongType",
     "the real VM passes an int[] for a String parameter without a word; strict on purpose"},
};

// The same three texts for either VM, so that they compare directly: the kind ("normal" or
// "misuse"), the verdict, and what the probe returned, with "-" where it returned nothing.
struct Outcome {
    std::string kind, verdict, result;
};

// Reads one probe per line as name, kind, verdict and result, separated by tabs. A file that
// cannot be opened gives an empty map, which the test reports; if a name occurs twice, the later
// line wins.
std::map<std::string, Outcome> readRealVm() {
    std::map<std::string, Outcome> out;
    std::ifstream in(JNICONF_REAL_VM_VERDICTS);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        Outcome o;
        std::getline(fields, name, '\t');
        std::getline(fields, o.kind, '\t');
        std::getline(fields, o.verdict, '\t');
        // No delimiter here: the result is the rest of the line, even if it holds a tab.
        std::getline(fields, o.result);
        out[name] = o;
    }
    return out;
}

// The union is zeroed first, so the bytes outside the reference are defined too.
jvalue objectValue(jobject o) {
    jvalue v{};
    v.l = o;
    return v;
}

// The Java side of the driver, as the stand-in's classes.
void defineJavaSide(Vm& vm) {
    vm.defineClass("jniconf/Probes")
        .staticMethod("echo", "(Ljava/lang/String;)Ljava/lang/String;",
                      [](Invocation& in) {
                          // The brackets prove that the text went through Java and back: echo of
                          // "a" gives "<a>".
                          return objectValue(in.vm.newString(u"<" + in.vm.toString(in.objectArg(0)) + u">"));
                      })
        .staticMethod("fail", "(Ljava/lang/String;)V",
                      [](Invocation& in) {
                          // The outcome is the pending exception; the empty value returned after
                          // it stands for void.
                          in.vm.throwNew("java/lang/IllegalStateException", in.vm.stringChars(in.objectArg(0)));
                          return jvalue{};
                      })
        .nativeMethod("list", "()[Ljava/lang/String;", true)
        .nativeMethod("run", "(Ljava/lang/String;)Ljava/lang/String;", true);
    vm.defineClass("jniconf/Listener")
        .field("count", "I")
        .field("last", "Ljava/lang/String;")
        .method("onEvent", "(Ljava/lang/String;)V", [](Invocation& in) {
            // Without an object there is no count to raise, so a call that arrives with no self
            // ends here.
            if (!in.self) return jvalue{};
            // Reads, raises and stores the count through the VM, so that a probe sees it with
            // GetIntField. Three events leave count at 3 and last at the third text.
            jvalue count = in.vm.getField(in.self, "count", "I");
            ++count.i;
            in.vm.setField(in.self, "count", "I", count);
            in.vm.setField(in.self, "last", "Ljava/lang/String;", objectValue(in.objectArg(0)));
            return jvalue{};
        });
    // The constructor sets number to 7 and text to "seven". Probes that make a Holder with
    // AllocObject skip the constructor and so do not get these values. The names and descriptors
    // must stay those the probes look up.
    vm.defineClass("jniconf/Holder")
        .field("number", "I")
        .field("text", "Ljava/lang/String;")
        .staticField("instances", "I", jvalue{.i = 3})
        .constructor("()V", [](Invocation& in) {
            jvalue n{};
            n.i = 7;
            in.vm.setField(in.self, "number", "I", n);
            in.vm.setField(in.self, "text", "Ljava/lang/String;", objectValue(in.vm.newString(u"seven")));
            return jvalue{};
        });
}

// One probe in a fresh stand-in VM, as the real VM's driver runs it: a call of the
// static native Probes.run(name).
Outcome runInStandIn(const jniconf::Probe& probe) {
    // A VM for each probe keeps references, warnings and violations of one probe out of the next
    // one's verdict.
    VmOptions options;
    // The violations are printed further down instead, together with the name of the probe.
    options.printViolations = false;
    // The calendar probe prints local times, so the zone has to be the one the real VM's driver
    // runs in.
    options.timeZone = TimeZone::athens();
    Vm vm(options);
    defineJavaSide(vm);
    jclass driver = vm.findClass("jniconf/Probes");
    jstring name = vm.newString(std::string_view(probe.name));
    // callNative is given a function that takes a jobject as its receiver, while the exported
    // native takes a jclass; this lambda adapts one to the other.
    auto run = [](JNIEnv* env, jobject self, jstring n) { return Java_jniconf_Probes_run(env, static_cast<jclass>(self), n); };
    jstring result = callNative(vm, run, driver, name);
    // A probe answers "again" to be called once more in the same VM. localKeptAcrossCalls needs
    // this: its first call stores a local reference and its second one uses it after the first
    // call has ended.
    if (result && vm.stringUtf8(result) == "again") result = callNative(vm, run, driver, name);
    Outcome o;
    o.kind = probe.kind == jniconf::ProbeKind::Normal ? "normal" : "misuse";
    o.result = result ? vm.stringUtf8(result) : "-";
    auto violations = vm.violations();
    if (!violations.empty()) {
        // The first violation names the verdict, because later ones may only follow from it.
        // Violations outrank warnings; a probe with both gets the rule's name.
        o.verdict = std::string(ruleName(violations.front().rule));
    } else if (!vm.warnings().empty()) {
        o.verdict = "warning";
    } else {
        o.verdict = "silent";
    }
    // An exception left behind turns "silent" into "silent (left ... pending)", so a normal probe
    // that forgets to take its exception fails the comparison.
    if (auto e = vm.pendingException()) o.verdict += " (left " + e->className + " pending)";
    for (const auto& v : violations) std::printf("  stand-in %s: [%s] %s\n", probe.name, std::string(ruleName(v.rule)).c_str(), v.detail.c_str());
    for (const auto& w : vm.warnings()) std::printf("  stand-in %s: warning: %s\n", probe.name, w.c_str());
    return o;
}

// Gives a pointer into the static table, valid for the whole run, or null when the probe has no
// row.
const MisuseRow* misuseRow(std::string_view probe) {
    for (const MisuseRow& row : kMisuse) {
        if (probe == row.probe) return &row;
    }
    return nullptr;
}

TEST(JniConformance, StandInAgreesWithTheRealVm) {
    auto real = readRealVm();
    ASSERT_FALSE(real.empty()) << "no verdicts from the real VM in " << JNICONF_REAL_VM_VERDICTS;
    std::printf("| probe | real VM (-Xcheck:jni) | stand-in |\n|---|---|---|\n");
    for (const jniconf::Probe& probe : jniconf::probes()) {
        SCOPED_TRACE(probe.name);
        Outcome mine = runInStandIn(probe);
        auto it = real.find(probe.name);
        // An ASSERT ends the whole test, so the probes after this one are not compared. It must
        // come before the iterator is read.
        ASSERT_NE(it, real.end()) << "the real VM did not run " << probe.name;
        const Outcome& theirs = it->second;
        std::printf("| %s | %s | %s |\n", probe.name, theirs.verdict.c_str(), mine.verdict.c_str());
        EXPECT_EQ(theirs.kind, mine.kind);
        if (probe.kind == jniconf::ProbeKind::Normal) {
            EXPECT_EQ(theirs.verdict, "silent") << "the real VM objected to a probe that follows the rules";
            EXPECT_EQ(mine.verdict, "silent") << "the stand-in objected to a probe that follows the rules";
            EXPECT_EQ(theirs.result, mine.result);
            continue;
        }
        const MisuseRow* row = misuseRow(probe.name);
        ASSERT_TRUE(row) << "a misuse probe without a row in the table";
        EXPECT_EQ(theirs.verdict, row->realVm);
        EXPECT_EQ(mine.verdict, row->standIn);
        // "crash" and "hang" do not count: the real VM suffers from the misuse without reporting
        // it. For misuse.thread_ends_attached this is false, and the row therefore needs its
        // reason.
        const bool realNotices = theirs.verdict == "fatal" || theirs.verdict == "warning";
        const bool standInNotices = mine.verdict != "silent";
        EXPECT_TRUE(standInNotices) << "the stand-in must notice every misuse";
        // Only a warning lets the real VM go on to a result that can be compared. With "-" there
        // is none, and rows with a reason are allowed to differ.
        if (theirs.verdict == "warning" && theirs.result != "-" && !row->reason) {
            EXPECT_EQ(theirs.result, mine.result) << "both VMs go on after a warning, to the same result";
        }
        // Reasons and differences must go together both ways: a reason without a difference fails,
        // and so does a difference without a reason.
        if (row->reason) {
            EXPECT_FALSE(realNotices && standInNotices) << "listed as a difference, but both notice";
        } else {
            EXPECT_TRUE(realNotices) << "a difference needs its reason in the table";
        }
    }
}

}  // namespace
