// The node and field natives through the real library: every setter and getter on the
// types it accepts and on the ones it refuses, counts from Java that disagree with the
// values given, texts, the order of setters, advises and their callback threads.
#include <atomic>
#include <cwchar>
#include <functional>
#include <mutex>
#include <set>

#include "field_harness.h"

using namespace sptest;

namespace {

// One row of a setter table. The function receives the event-in object and makes the call;
// runSetter does everything around it. A row without a trace makes no statement about reports.
struct SetterCase {
    const char* what;
    const wchar_t* field;  // of the script S; its event-in is set_<field>
    std::function<void(jobject)> set;
    const wchar_t* expected;  // the field afterwards; null: unchanged
    const char* trace = nullptr;  // a report the call leaves
};

class FieldTest : public FieldFixture {
protected:
    // Runs one setter case on a fresh script: the field before and after the call.
    std::pair<std::wstring, std::wstring> runSetter(const SetterCase& c) {
        // Each row starts from the first values and an empty list of traces, so neither a value
        // nor a report of the row before can decide its outcome.
        resetScript();
        clearTraces();
        const std::wstring before = field(c.field);
        jobject e = eventIn(L"set_" + std::wstring(c.field));
        EXPECT_NE(e, nullptr);
        // An ASSERT cannot be used in a function that returns a value. The failure is already
        // noted above; returning early keeps the setter from running on null.
        if (!e) return {before, before};
        c.set(e);
        // Setters are posted and return before they take effect, so the field must not be read
        // until the queue has been served.
        sync();
        std::wstring after = field(c.field);
        finalizeEventIn(e);
        vm().env()->DeleteLocalRef(e);
        return {before, after};
    }
};

}  // namespace

// Every setter on a type it serves sets the value; on any other type it is an illegal call
// that changes nothing.
TEST_F(FieldTest, SettersSetTheTypesTheyServeAndRefuseTheOthers) {
    JNIEnv* env = vm().env();
    // The rows capture these by reference, so both have to stay valid until the loop has ended.
    jobject a = node("A"), g = node("G");
    // The number after "EventIn =" in the reports is the type of the field, not the id of the
    // event: 1 for SFBOOL, 15 for MFSTRING, 18 for SFVEC3F. The uneven spacing and commas belong
    // to the expected text.
    const SetterCase cases[] = {
        {"set1Float on SFVEC3F", L"sfvec3f", [&](jobject e) { set1Float(e, 0, {1, 2, 3}); }, L"1 2 3"},
        {"set1Float on SFCOLOR", L"sfcolor", [&](jobject e) { set1Float(e, 0, {0.5f, 0.25f, 1}); }, L"0.5 0.25 1"},
        {"set1Float on SFROTATION", L"sfrotation", [&](jobject e) { set1Float(e, 0, {1, 0, 0, 2}); }, L"1 0 0 2"},
        {"set1Float on SFVEC2F", L"sfvec2f", [&](jobject e) { set1Float(e, 0, {7, 8}); }, L"7 8"},
        {"set1Float on MFVEC3F, element 1", L"mfvec3f", [&](jobject e) { set1Float(e, 1, {9, 9, 9}); }, L"[ 1 1 1, 9 9 9 ]"},
        {"set1Float on MFFLOAT, element 4", L"mffloat", [&](jobject e) { set1Float(e, 4, {7}); }, L"[ 1, 2, 3, 4, 7 ]"},
        {"set1Float on SFBOOL", L"sfbool", [&](jobject e) { set1Float(e, 0, {1}); }, nullptr,
         "Illegal call to set1Float, EventIn = 1 is not of type SFVEC3F, SFVEC2F, SFROTATION, SFCOLOR, "
         "MFFLOAT,MFColor,MFRotationMFVec2f, or MFVec3f."},
        {"set1Int on MFINT32", L"mfint32", [&](jobject e) { set1Int(e, 2, 30); }, L"[ 1, 2, 30 ]"},
        {"set1Int on SFINT32", L"sfint32", [&](jobject e) { set1Int(e, 0, 30); }, nullptr},
        {"set1Node on SFNODE", L"sfnode", [&](jobject e) { set1Node(e, 0, a); }, L"DEF A Transform"},
        {"set1Node on MFNODE", L"mfnode", [&](jobject e) { set1Node(e, 0, g); }, L"[ DEF G Group"},
        {"set1Node on MFSTRING", L"mfstring", [&](jobject e) { set1Node(e, 0, a); }, nullptr,
         "Illegal call to set1Node, EventIn = 15 is not of type SFNODE, MFNODE"},
        {"set1String on MFSTRING", L"mfstring", [&](jobject e) { set1String(e, 1, u"drei"); }, L"[ \"eins\", \"drei\" ]"},
        {"set1String on SFSTRING", L"sfstring", [&](jobject e) { set1String(e, 0, u"x"); }, nullptr},
        {"setBoolean on SFBOOL", L"sfbool", [&](jobject e) { setBoolean(e, false); }, L"FALSE"},
        {"setBoolean on SFINT32", L"sfint32", [&](jobject e) { setBoolean(e, true); }, nullptr},
        {"setFloat on SFFLOAT", L"sffloat", [&](jobject e) { setFloat(e, 1, 2.5f); }, L"2.5"},
        {"setFloat on MFFLOAT", L"mffloat", [&](jobject e) { setFloat(e, 1, 6); }, L"[ 6 ]"},
        {"setFloat on SFVEC3F", L"sfvec3f", [&](jobject e) { setFloat(e, 1, 6); }, nullptr,
         "Illegal call to setFloat, EventIn = 18 is not of type MFFLOAT, or SFFLOAT"},
        {"setFloatArray on MFVEC2F", L"mfvec2f", [&](jobject e) { setFloatArray(e, 2, {1, 2, 3, 4}); }, L"[ 1 2, 3 4 ]"},
        {"setFloatArray on MFCOLOR", L"mfcolor", [&](jobject e) { setFloatArray(e, 1, {1, 0, 0}); }, L"[ 1 0 0 ]"},
        {"setFloatArray on MFROTATION", L"mfrotation", [&](jobject e) { setFloatArray(e, 1, {0, 1, 0, 3}); }, L"[ 0 1 0 3 ]"},
        {"setFloatArray on MFFLOAT", L"mffloat", [&](jobject e) { setFloatArray(e, 3, {4, 5, 6}); }, L"[ 4, 5, 6 ]"},
        {"setFloatArray on SFVEC2F", L"sfvec2f", [&](jobject e) { setFloatArray(e, 1, {4, 5}); }, nullptr,
         "Illegal call to setFloatArray, EventIn = 16 is not of type MFCOLOR, MFFLOAT, MFROTATION, MFVEC2F or MFVEC3F"},
        {"setImage on SFIMAGE", L"sfimage", [&](jobject e) { setImage(e, 2, 1, 1, 2, {7, 8}); }, L"2 1 1 0x7 0x8"},
        {"setInt on MFINT32", L"mfint32", [&](jobject e) { setInt(e, 2, {5, 6}); }, L"[ 5, 6 ]"},
        {"setInt on MFFLOAT", L"mffloat", [&](jobject e) { setInt(e, 1, {5}); }, nullptr},
        {"setNode on MFNODE", L"mfnode", [&](jobject e) { setNode(e, 1, {g}); }, L"[ DEF G Group"},
        {"setNode on SFNODE", L"sfnode", [&](jobject e) { setNode(e, 1, {g}); }, nullptr},
        {"setString with two strings", L"mfstring", [&](jobject e) { setString(e, 2, {u"a", u"b"}); }, L"[ \"a\", \"b\" ]"},
        {"setTime on SFTIME", L"sftime", [&](jobject e) { setTime(e, 12.5); }, L"12.5"},
        {"setTime on SFFLOAT", L"sffloat", [&](jobject e) { setTime(e, 1); }, nullptr},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [before, after] = runSetter(c);
        if (c.expected) {
            // Only the beginning is compared, because a node is written out with its contents: "[
            // DEF G Group" is followed by the body of G, which is of no interest here.
            EXPECT_EQ(after.substr(0, std::wcslen(c.expected)), c.expected);
        } else {
            // Compared with the value read just before the call, so a row for a refused call need
            // not spell out the field.
            EXPECT_EQ(after, before);
        }
        if (c.trace) {
            EXPECT_TRUE(traced(c.trace)) << ::testing::PrintToString(traces());
        }
    }
    env->DeleteLocalRef(a);
    env->DeleteLocalRef(g);
}

// Counts from Java that disagree with what was given: the call does nothing, and the
// control never reads past the values the library holds.
TEST_F(FieldTest, CountsThatDisagreeWithTheValuesChangeNothing) {
    JNIEnv* env = vm().env();
    jobject g = node("G");
    // Each row but the last must leave its field alone. A 2x2 image with one component needs 4
    // bytes and gets 2; a 2x1 image needs 2 and has them, but the count says 1. The last row asks
    // for one float of three given, which is allowed and leaves just that one.
    const SetterCase cases[] = {
        {"setFloat: two floats asked of one", L"mffloat", [&](jobject e) { setFloat(e, 2, 6); }, nullptr},
        {"set1Float: the first float of an empty array", L"mffloat", [&](jobject e) { set1Float(e, 0, {}); }, nullptr},
        {"set1Float: two floats for a 3-D vector", L"sfvec3f", [&](jobject e) { set1Float(e, 0, {1, 2}); }, nullptr},
        {"setFloatArray: three 2-D vectors in four floats", L"mfvec2f", [&](jobject e) { setFloatArray(e, 3, {1, 2, 3, 4}); }, nullptr},
        {"setInt: three of two", L"mfint32", [&](jobject e) { setInt(e, 3, {5, 6}); }, nullptr},
        {"setString: three of two", L"mfstring", [&](jobject e) { setString(e, 3, {u"a", u"b"}); }, nullptr},
        {"setNode: two of one", L"mfnode", [&](jobject e) { setNode(e, 2, {g}); }, nullptr},
        {"setImage: 2x2 in 2 bytes", L"sfimage", [&](jobject e) { setImage(e, 2, 2, 1, 4, {7, 8}); }, nullptr},
        {"setImage: count against the size", L"sfimage", [&](jobject e) { setImage(e, 2, 1, 1, 1, {7, 8}); }, nullptr},
        {"setFloatArray: fewer than given is fine", L"mffloat", [&](jobject e) { setFloatArray(e, 1, {4, 5, 6}); }, L"[ 4 ]"},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [before, after] = runSetter(c);
        // Compares the whole text, unlike the test above, so a leftover second element in the last
        // row would fail.
        EXPECT_EQ(after, c.expected ? std::wstring(c.expected) : before);
    }
    env->DeleteLocalRef(g);
    // the stand-in records any read past a buffer; TearDown holds its violations to none
}

TEST_F(FieldTest, NullStringsAndArraysPostNothing) {
    resetScript();
    jobject mf = eventIn(L"set_mffloat"), ms = eventIn(L"set_mfstring");
    // Cleared after the reset and the look-ups, so the log holds only what the calls below cause.
    control().ClearLog();
    callNative(vm(), EIN(set1Float), mf, jint{0}, static_cast<jfloatArray>(nullptr));
    callNative(vm(), EIN(setFloatArray), mf, jint{1}, static_cast<jfloatArray>(nullptr));
    callNative(vm(), EIN(set1String), ms, jint{0}, static_cast<jstring>(nullptr));
    callNative(vm(), EIN(setString), ms, jint{1}, static_cast<jobjectArray>(nullptr));
    // One null among the strings stops the whole call: the "a" before it is not set either, as the
    // field checked below still has both old strings.
    jobjectArray withNull = vm().newObjectArray("java/lang/String", {vm().newString(u"a"), nullptr});
    callNative(vm(), EIN(setString), ms, jint{2}, withNull);
    // An empty log proves something only after everything posted has been served.
    sync();
    EXPECT_TRUE(callsTo(L"EventIn.setValue").empty());
    EXPECT_TRUE(callsTo(L"EventIn.set1Value").empty());
    // The control writes values in its own form, with commas between the strings, though
    // resetScript wrote them without. An empty list likewise reads back as "[]" after "[ ]" was
    // written.
    EXPECT_EQ(field(L"mfstring"), L"[ \"eins\", \"zwei\" ]");
    jobject out = eventOut(L"mffloat_changed");
    // These two natives return nothing, so the point is only that they come back when given no
    // array to fill.
    callNative(vm(), EOUT(getFloat), out, jint{1}, static_cast<jfloatArray>(nullptr));
    callNative(vm(), EOUT(getInt), out, static_cast<jintArray>(nullptr));
    EXPECT_EQ(callNative(vm(), NODE(getEventIn), scriptNode(), static_cast<jstring>(nullptr)), nullptr);
}

// A node of another browser names nothing here, nor does a node that has gone.
TEST_F(FieldTest, NodesOfAnotherBrowserOrGoneSetNothing) {
    Canvas other = newCanvas();
    ASSERT_TRUE(init(other));
    jobject foreign = nodeOf(other, "A");  // node id 1 of the other browser
    ASSERT_NE(foreign, nullptr);
    // Puts NULL and an empty list into the two node fields, the values they must still have at the
    // end.
    resetScript();
    jobject sf = eventIn(L"set_sfnode"), mf = eventIn(L"set_mfnode");
    set1Node(sf, 0, foreign);
    setNode(mf, 1, {foreign});
    jobject g = node("G");
    // The Java object g lives on with its old id, which no longer leads to a node. The setNode
    // after it must therefore leave the field empty.
    finalizeNode(g);  // gone from the tables
    setNode(mf, 1, {g});
    sync();
    EXPECT_EQ(field(L"sfnode"), L"NULL");
    EXPECT_EQ(field(L"mfnode"), L"[]");
    // TearDown finalises only the fixture's own canvas, so the second one has to be finalised
    // here.
    finalize(other);
}

// One row of the getter table. Each result is turned into text, by num, nums or utf8, so that
// floats, integers, booleans, strings and arrays fit one type of row.
struct GetterCase {
    const char* what;
    const wchar_t* field;   // event-out <field>_changed
    const wchar_t* value;   // written first (null: the script's own)
    std::function<std::string(jobject)> get;
    std::string expected;
    const char* trace = nullptr;
};

TEST_F(FieldTest, GettersReadTheTypesTheyServeAndGiveTheEmptyResultOnTheOthers) {
    // On a type it does not serve, a getter gives 0, false or null, or leaves the array as it was,
    // which shows as -1. The image of the script is 3 wide and 2 high with one component, so
    // indices 0 to 3 give 3, 2, 1 and 6, and index 4 is past the end and gives 0. The number in a
    // report is again the type.
    const GetterCase cases[] = {
        {"get1Float on SFFLOAT", L"sffloat", L"2.5", [&](jobject e) { return num(get1Float(e, 0)); }, "2.5"},
        {"get1Float on MFFLOAT", L"mffloat", nullptr, [&](jobject e) { return num(get1Float(e, 3)); }, "4"},
        {"get1Float on SFINT32", L"sfint32", nullptr, [&](jobject e) { return num(get1Float(e, 0)); }, "0",
         "Illegal call to get1Float, EventOut =8 is not of type MFFLOAT or SFFLOAT"},
        {"get1Int on SFINT32", L"sfint32", nullptr, [&](jobject e) { return num(get1Int(e, 0)); }, "7"},
        {"get1Int on MFINT32", L"mfint32", nullptr, [&](jobject e) { return num(get1Int(e, 1)); }, "2"},
        {"get1Int on SFIMAGE, width", L"sfimage", nullptr, [&](jobject e) { return num(get1Int(e, 0)); }, "3"},
        {"get1Int on SFIMAGE, height", L"sfimage", nullptr, [&](jobject e) { return num(get1Int(e, 1)); }, "2"},
        {"get1Int on SFIMAGE, components", L"sfimage", nullptr, [&](jobject e) { return num(get1Int(e, 2)); }, "1"},
        {"get1Int on SFIMAGE, width x height", L"sfimage", nullptr, [&](jobject e) { return num(get1Int(e, 3)); }, "6"},
        {"get1Int on SFIMAGE, index 4", L"sfimage", nullptr, [&](jobject e) { return num(get1Int(e, 4)); }, "0"},
        {"get1Int on SFFLOAT", L"sffloat", nullptr, [&](jobject e) { return num(get1Int(e, 0)); }, "0",
         "Illegal call to get1Int, EventOut = 6 is not of type MFINT32, SFINT32 or SFIMAGE"},
        {"get1String on SFSTRING", L"sfstring", nullptr, [&](jobject e) { return utf8(get1String(e, 0)); }, "Ελλάδα 𝄞"},
        {"get1String on MFSTRING", L"mfstring", nullptr, [&](jobject e) { return utf8(get1String(e, 1)); }, "zwei"},
        {"get1String on SFBOOL", L"sfbool", nullptr, [&](jobject e) { return utf8(get1String(e, 0)); }, "<null>",
         "Illegal call to get1String, EventOut = 1 is not of type MFSTRING or SFSTRING"},
        {"getBoolean on SFBOOL", L"sfbool", nullptr, [&](jobject e) { return num(getBoolean(e)); }, "1"},
        {"getBoolean on SFINT32", L"sfint32", nullptr, [&](jobject e) { return num(getBoolean(e)); }, "0"},
        {"getFloat on SFVEC3F", L"sfvec3f", L"1 2 3", [&](jobject e) { return nums(getFloat(e, 3)); }, "1 2 3"},
        {"getFloat on SFROTATION into a longer array", L"sfrotation", nullptr, [&](jobject e) { return nums(getFloat(e, 6)); }, "0 0 1 0 -1 -1"},
        {"getFloat on MFVEC3F", L"mfvec3f", nullptr, [&](jobject e) { return nums(getFloat(e, 6)); }, "1 1 1 2 2 2"},
        {"getFloat on MFFLOAT into a shorter array", L"mffloat", nullptr, [&](jobject e) { return nums(getFloat(e, 2)); }, "1 2"},
        {"getFloat on SFFLOAT", L"sffloat", nullptr, [&](jobject e) { return nums(getFloat(e, 2)); }, "-1 -1",
         "Illegal call to getFloat, EventOut = 6 is not of type SFVEC3F, SFVEC2F, SFROTATION, SFCOLOR, MFCOLOR, "
         "MFFLOAT, MFROTATION, MFVEC2F or MFVEC3F"},
        {"getInt on MFINT32 into a shorter array", L"mfint32", nullptr, [&](jobject e) { return nums(getInt(e, 2)); }, "1 2"},
        {"getInt on MFINT32 into a longer array", L"mfint32", nullptr, [&](jobject e) { return nums(getInt(e, 4)); }, "1 2 3 -1"},
        {"getInt on SFINT32", L"sfint32", nullptr, [&](jobject e) { return nums(getInt(e, 1)); }, "-1"},
        {"getSize on MFFLOAT", L"mffloat", nullptr, [&](jobject e) { return num(getSize(e)); }, "5"},
        {"getSize on MFSTRING", L"mfstring", nullptr, [&](jobject e) { return num(getSize(e)); }, "2"},
        {"getSize on MFNODE", L"mfnode", nullptr, [&](jobject e) { return num(getSize(e)); }, "0"},
        {"getSize on SFFLOAT", L"sffloat", nullptr, [&](jobject e) { return num(getSize(e)); }, "0",
         "Illegal call to getSize, EventOut = 6 is not of type MFCOLOR, MFSTRING, MFFLOAT, MFROTATION, MFVEC2F, "
         "MFINT32, MFNODE or MFVEC3F"},
    };
    // Once is enough, since getters change nothing. A value written by a row does stay for later
    // rows: sffloat keeps 2.5, but the rows that follow on it only expect a refusal.
    resetScript();
    for (const GetterCase& c : cases) {
        SCOPED_TRACE(c.what);
        clearTraces();
        if (c.value) {
            // WriteField gives 0 on success. Going on after a failure would test the getter
            // against the wrong value.
            ASSERT_EQ(control().WriteField(controlNumber(), L"S", c.field, c.value), 0);
        }
        std::wstring name = c.field;
        name += L"_changed";
        jobject e = eventOut(name);
        ASSERT_NE(e, nullptr);
        // No sync() is needed, as a getter waits for its own result.
        EXPECT_EQ(c.get(e), c.expected);
        if (c.trace) {
            EXPECT_TRUE(traced(c.trace)) << ::testing::PrintToString(traces());
        }
        // Gives the entry back after each row instead of letting the whole table pile up until the
        // browser goes.
        finalizeEventOut(e);
        vm().env()->DeleteLocalRef(e);
    }
}

TEST_F(FieldTest, LookupsGiveObjectsOfTheFieldsTypeAndNullForWhatIsNotThere) {
    jobject s = scriptNode();
    EXPECT_EQ(nodeType(s), u"Script");
    // Set to 0 first, so that the 17 below can only come from this look-up.
    lastFactoryType = 0;
    jobject e = eventIn(L"set_mfvec2f");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(lastFactoryType.load(), 17);
    EXPECT_EQ(vm().getField(e, "cBrowser", "I").i, browserIdOf(canvas));
    // Looking up the same event twice gives two ids: each object has an entry of its own, and
    // finalising one leaves the other usable.
    jobject e2 = eventIn(L"set_mfvec2f");
    EXPECT_NE(vm().getField(e2, "cEvent", "I").i, vm().getField(e, "cEvent", "I").i);
    EXPECT_EQ(eventIn(L"nothing"), nullptr);
    // The space and the line break at the end are part of the expected report.
    EXPECT_TRUE(traced("INode:getEventIn(nothing) failed \n"));
    EXPECT_EQ(eventOut(L"nothing"), nullptr);
    EXPECT_TRUE(traced("INode:getEventOut(nothing) failed \n"));
    // a type the factories do not know gives null, and no entry is kept for it
    control().OverrideFieldType(L"S", L"set_sffloat", 0);
    EXPECT_EQ(eventIn(L"set_sffloat"), nullptr);
    EXPECT_TRUE(traced("Unknown parameter \"0\" when creating EventIn"));
    // 26 is the first number above the types the factories make, as the 0 tried before is the last
    // one below them.
    control().OverrideFieldType(L"S", L"sffloat_changed", 26);
    EXPECT_EQ(eventOut(L"sffloat_changed"), nullptr);
    EXPECT_TRUE(traced("Unknown parameter when creating EventOut"));
    control().OverrideFieldType(L"S", L"set_sfint32", 22);
    jobject matrix = eventIn(L"set_sfint32");
    EXPECT_NE(matrix, nullptr);  // 20-25 are made; every setter on them is illegal
    EXPECT_EQ(lastFactoryType.load(), 22);
}

// Setters are applied in the order they were posted; a getter after them reads the last.
TEST_F(FieldTest, SettersApplyInPostingOrderAndAGetterReadsTheLast) {
    resetScript();
    jobject in = eventIn(L"set_sffloat"), out = eventOut(L"sffloat_changed");
    control().ClearLog();
    // Posted one after another without waiting, so that many setters can be queued at the same
    // time.
    for (int i = 1; i <= 200; ++i) setFloat(in, 1, static_cast<float>(i));
    // The getter is queued behind the 200 setters and waits for its turn. That is why the log
    // below can be read without sync().
    EXPECT_EQ(get1Float(out, 0), 200.0f);
    std::vector<std::wstring> seen;
    for (auto& c : callsTo(L"EventIn.setValue")) seen.push_back(c.args);
    ASSERT_EQ(seen.size(), 200u);
    // Setter i has to stand at position i - 1. Together with the count of 200 this rules out sets
    // that were swapped, merged or dropped.
    for (int i = 1; i <= 200; ++i) EXPECT_EQ(std::stof(seen[static_cast<std::size_t>(i - 1)]), i);
}

TEST_F(FieldTest, TextsCrossWithoutLoss) {
    resetScript();
    // The clef and the emoji lie outside the 16-bit range and take two UTF-16 units each, so code
    // that takes one unit for one character would cut or garble the text.
    const std::u16string greek = u"Καλημέρα κόσμε 𝄞 \U0001F600";
    jobject in = eventIn(L"set_mfstring"), out = eventOut(L"mfstring_changed");
    setString(in, 1, {greek});
    EXPECT_EQ(get1String16(out, 0), greek);
    // The list holds one string by now, so index 1 is just past its end and the call makes the
    // list longer.
    set1String(in, 1, greek + u"!");
    EXPECT_EQ(get1String16(out, 1), greek + u"!");
    // This text came from the world file, not from a Java setter, so it checks the way from the
    // control to Java alone.
    EXPECT_EQ(utf8(get1String(eventOut(L"sfstring_changed"), 0)), "Ελλάδα 𝄞");
}

// Two advises on one event-out: each change calls back twice, each time on a thread of its
// own that attaches to the VM, calls and detaches.
TEST_F(FieldTest, TwoAdvisesGiveTwoCallbacksEachOnItsOwnThread) {
    resetScript();
    jobject out = eventOut(L"sffloat_changed"), in = eventIn(L"set_sffloat");
    // attachCount is a running total, while attachedThreadCount is the number attached now. The
    // total has to rise by one for every callback, the other has to come back to its start.
    const std::size_t attachedBefore = vm().attachCount();
    advise(out);
    advise(out);
    // The second advise on the same object is not merged with the first.
    EXPECT_EQ(control().ObserverCount(controlNumber()), 2);
    clearCallbacks();
    setFloat(in, 1, 3);
    ASSERT_TRUE(eventually([] { return callbacks().size() == 2; }));
    setFloat(in, 1, 4);
    ASSERT_TRUE(eventually([] { return callbacks().size() == 4; }));
    std::set<DWORD> threads;
    for (const Callback& c : callbacks()) {
        threads.insert(c.thread);
        // The callback must run neither on the test's thread nor on the thread that serves the
        // canvas.
        EXPECT_NE(c.thread, GetCurrentThreadId());
        EXPECT_NE(c.thread, hostThreadOf(canvas));
        EXPECT_GE(c.millisecondsOfDay, 0.0);
        // A day has 24 x 60 x 60 x 1000 = 86400000 milliseconds, so the time passed to the
        // callback lies from 0 up to just below that.
        EXPECT_LT(c.millisecondsOfDay, 86400000.0);
        EXPECT_EQ(c.cEvent, vm().getField(out, "cEvent", "I").i);
    }
    EXPECT_EQ(threads.size(), 4u);
    EXPECT_EQ(vm().attachCount() - attachedBefore, 4u);
    EXPECT_TRUE(eventually([&] { return vm().attachedThreadCount() == attachedAtStart; }));
}

// The observers leave the control with the browser's tables; the Java objects they held
// are let go once the last callback has ended.
TEST_F(FieldTest, ObserversAreRemovedAndTheirReferencesFreedWithTheTables) {
    resetScript();
    jobject out = eventOut(L"sffloat_changed"), in = eventIn(L"set_sffloat");
    // Counted after the look-ups, because the first of them makes the fixture's global reference
    // to the script. Counted earlier, the total would be one too low.
    const std::size_t globals = vm().liveGlobalRefs();
    advise(out);
    EXPECT_EQ(vm().liveGlobalRefs(), globals + 1);
    // Has to be set before the setter is posted. The steps down to the second count of references
    // must fit into these 300 ms, or the callback will have ended and released its reference.
    callbackDelayMs = 300;  // a callback still running when the tables go
    clearCallbacks();
    setFloat(in, 1, 3);
    // The counter rises before the callback sleeps, so from here on it is known to be running.
    ASSERT_TRUE(eventually([] { return callbacksStarted.load() == 1; }));
    finalizeEventOut(out);  // the entry goes, the advise stays
    EXPECT_EQ(control().ObserverCount(controlNumber()), 1);
    finalize(canvas);  // the first browser finalised: parked, its tables emptied
    canvasFinalized = true;
    EXPECT_LE(control().ObserverCount(controlNumber()), 0);
    EXPECT_EQ(vm().liveGlobalRefs(), globals + 1);  // the running callback still holds it
    ASSERT_TRUE(eventually([] { return callbacks().size() == 1; }));
    // The record is made inside the callback, and the reference goes only after the callback has
    // returned, so this needs a wait of its own.
    EXPECT_TRUE(eventually([&] { return vm().liveGlobalRefs() == globals; }));
    // The delay is shared by all tests in the process and would slow the callbacks of the next
    // ones.
    callbackDelayMs = 0;
}

TEST_F(FieldTest, ACallbackWithoutItsJavaMembersOrThatThrowsLeavesNothingPending) {
    resetScript();
    jobject out = eventOut(L"sffloat_changed"), in = eventIn(L"set_sffloat");
    advise(out);
    clearCallbacks();
    callbackThrows = true;
    setFloat(in, 1, 3);
    ASSERT_TRUE(eventually([] { return callbacks().size() == 1; }));
    callbackThrows = false;
    // From here the method cannot be found, so the next change must end without a call and without
    // a record.
    vm().hideMember("vrml/external/field/EventOut", "callback", "(D)V");
    setFloat(in, 1, 4);
    sync();
    // sync() shows only that the setter was served. A callback would come on a thread of its own,
    // so one that should not happen gets some time to show up.
    Sleep(200);
    EXPECT_EQ(callbacks().size(), 1u);
    vm().clearFaults();
    // A callback thread has to detach also when its method is missing or has thrown.
    EXPECT_TRUE(eventually([&] { return vm().attachedThreadCount() == attachedAtStart; }));
}

// Natives of a browser that has gone give their empty results at once.
TEST_F(FieldTest, ObjectsOfAFinalisedBrowserGiveEmptyResults) {
    resetScript();
    // Fetched while the browser is alive: the Java objects outlast it and still carry its id,
    // which is the case under test.
    jobject s = scriptNode();
    jobject in = eventIn(L"set_sffloat"), out = eventOut(L"mffloat_changed");
    finalize(canvas);
    canvasFinalized = true;
    // The fixture still holds the script's node, so this look-up really reaches the native with an
    // old object.
    EXPECT_EQ(eventIn(L"set_sffloat"), nullptr);
    EXPECT_EQ(nodeType(s), u"<null>");
    EXPECT_EQ(getSize(out), 0);
    EXPECT_EQ(get1Float(out, 0), 0.0f);
    setFloat(in, 1, 2);  // returns at once
    // Java may finalise objects long after their browser has gone, so these calls must also return
    // without harm.
    callNative(vm(), EIN(nFinalize), in);
    callNative(vm(), EOUT(nFinalize), out);
    callNative(vm(), NODE(nFinalize), s);
}

// What the demo shows: a colour set from Java, and the world repainted with it.
TEST_F(FieldTest, AColourSetFromJavaRepaintsTheWorld) {
    // Shown and painted once beforehand, so the colour found below has to come from a repaint
    // after the change.
    setVisible(canvas, true);
    paint(canvas);
    jobject material = node("M");
    jobject colour = eventInOf(material, L"set_diffuseColor");
    ASSERT_NE(colour, nullptr);
    set1Float(colour, 0, {0.0f, 1.0f, 1.0f});
    sync();
    EXPECT_EQ(control().readField(controlNumber(), L"M", L"diffuseColor"), L"0 1 1");
    RECT r{};
    GetWindowRect(controlWindowIn(threadWindowOf(canvas.window())), &r);
    // The size is taken from the control's window, as the position in the picture is worked out
    // from it.
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto bottomRight = [&] {
        std::vector<jint> pixels = vm().intArray(capture(canvas));
        // A pixel takes four integers, and the point lies at three quarters of the width and of
        // the height. In a picture of 160 x 120 that is row 90, column 120: 4 x (160 x 90 + 120) =
        // 58080.
        const std::size_t at = 4 * (static_cast<std::size_t>(w) * static_cast<std::size_t>(h * 3 / 4) + w * 3 / 4);
        // RGB() leaves the top byte 0, so 0xFFFFFFFF equals no colour, and a picture that is too
        // short can never pass for the one awaited.
        return pixels.size() > at + 2 ? RGB(pixels[at], pixels[at + 1], pixels[at + 2]) : COLORREF{0xFFFFFFFF};
    };
    // The field has changed once sync() returns, but the repaint may come later, so the picture is
    // taken again until it shows the colour. The values 0 1 1 become 0, 255, 255.
    EXPECT_TRUE(eventually([&] { return bottomRight() == RGB(0, 255, 255); })) << std::hex << bottomRight();
}
