// The natives of vrml.external.Browser through the real library and the VRML control
// stand-in, which is strict: no call reaches the control from another thread than its
// own, not even the ones a browser may make from the Java thread.
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "harness.h"

using namespace sptest;

namespace {

// The tests rely on these names: getNode looks up M, the event tests write and read the
// description of A, and the save tests search the file for Anchor and Transform.
constexpr wchar_t kWorld[] =
    L"DEF T Transform { children [ Shape { appearance Appearance { material DEF M Material { diffuseColor 1 0 0 } }"
    L" geometry Box { } } ] }\n"
    L"DEF A Anchor { description \"start\" }\n";

// A Java string made for one call and let go after it; null stays null.
struct JStr {
    jstring s = nullptr;
    JStr(std::nullptr_t) {}
    JStr(std::u16string_view text) : s(vm().newString(text)) {}
    JStr(const char* utf8) : s(vm().newString(std::string_view(utf8))) {}
    ~JStr() {
        if (s) vm().env()->DeleteLocalRef(s);
    }
    // A copy would delete the same local reference a second time.
    JStr(const JStr&) = delete;
    // Used as static_cast<jstring>(JStr(...)) in an argument list: the temporary lives to the end
    // of the full expression, so the reference is valid throughout the native call and is deleted
    // right after it.
    operator jstring() const { return s; }
};

// A string result as text (nothing for null); the local reference goes.
std::optional<std::u16string> text(jstring s) {
    // Keeps a null result apart from an empty string, a difference many expectations below depend
    // on: std::nullopt against u"".
    if (!s) return std::nullopt;
    std::u16string t = vm().stringChars(s);
    vm().env()->DeleteLocalRef(s);
    return t;
}

// Copies unit by unit, which is lossless because wchar_t has 16 bits on Windows; a surrogate pair
// stays two units.
std::u16string u16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

// Holds the two ids as plain numbers, so tests can compare them, or make up a pair, after the Java
// object's reference is gone.
struct Node {
    int browser = -1, id = -1;
};
// A node result's ids; the local reference goes.
std::optional<Node> node(jobject n) {
    if (!n) return std::nullopt;
    Node out{vm().getField(n, "cBrowser", "I").i, vm().getField(n, "cNode", "I").i};
    vm().env()->DeleteLocalRef(n);
    return out;
}
// Returns a new local reference that the caller deletes. The ids are not checked, so a test can
// build a node that no browser gave out.
jobject javaNode(const Node& n) {
    return vm().newObject("vrml/external/Node", "(II)V", {jvalue{.i = n.browser}, jvalue{.i = n.id}});
}

// A started canvas with its browser object (a global reference) and its control.
struct World {
    Canvas canvas;
    jobject browser = nullptr;
    int control = 0;
    int id = -1;
};

World startWorld() {
    World w;
    w.canvas = newCanvas();
    EXPECT_TRUE(init(w.canvas));
    jobject b = browserOf(w.canvas);
    // The global reference outlives the local one and may be used from other threads. Whoever
    // calls startWorld finalizes the canvas and deletes this reference.
    w.browser = vm().env()->NewGlobalRef(b);
    vm().env()->DeleteLocalRef(b);
    // The count taken right after the start serves as the number of the control just made, so two
    // worlds must not be started at the same time.
    w.control = control().ControlCount();
    w.id = browserIdOf(w.canvas);
    return w;
}

// A Browser object whose id names no browser.
jobject strayBrowser() {
    jobject local = vm().newObject("vrml/external/Browser");
    jobject global = vm().env()->NewGlobalRef(local);
    vm().env()->DeleteLocalRef(local);
    return global;
}

std::wstring tempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    // GetTempPathW ends its result with a backslash, so the name can be appended directly.
    return std::wstring(dir) + name;
}

std::string fileText(const std::wstring& path) {
    // A file that cannot be opened yields an empty text, so a later search fails as an expectation
    // instead of throwing.
    std::ifstream in(path.c_str(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void setResult(int dispid, VARIANT v) { control().SetResult(dispid, &v); }
VARIANT i4(int v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}
VARIANT r4(float v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_R4;
    x.fltVal = v;
    return x;
}
VARIANT vbool(bool v) {
    VARIANT x;
    VariantInit(&x);
    x.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped rather than assigned.
    x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
}

// Every call of the control came on its own thread.
void expectOnHomeThread(int number) {
    // Looks at what the log holds now: calls dropped by an earlier ClearLog are not checked, and
    // an empty log passes.
    const DWORD home = control().HomeThread(number);
    for (const auto& c : control().calls(number)) EXPECT_EQ(c.thread, home) << std::string(c.what.begin(), c.what.end());
}

// Ends a browser's host thread without the library's knowing: the browser stays
// registered, and every post to it is refused.
void endHostAbruptly(const World& w) {
    // The thread that owns the message window is the host thread, so the window leads to the
    // thread id.
    const DWORD host = GetWindowThreadProcessId(threadWindowOf(w.canvas.window()), nullptr);
    HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_TERMINATE, FALSE, host);
    // A failed ASSERT leaves just this helper; the calling test would go on.
    ASSERT_NE(thread, nullptr);
    TerminateThread(thread, 0);
    // TerminateThread may return before the thread is gone. Without this wait a following post
    // could still be accepted, and the test would not see a refusal.
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
}

// The records in the library's message list: a request naming no record reports the
// list's upper bound.
class BrowserTest : public CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        // The world and the strict mode are set before startWorld, so they already hold while the
        // control starts.
        control().SetInitialWorld(kWorld);
        control().SetStrict(TRUE);
        w = startWorld();
        // Starting the control leaves calls and traces of its own; they are dropped so that each
        // test counts from zero.
        control().ClearLog();
        clearTraces();
    }
    void TearDown() override {
        // The canvas is finalized while its browser object is still referenced; the base class
        // cleans up last.
        finalize(w.canvas);
        vm().env()->DeleteGlobalRef(w.browser);
        CanvasTest::TearDown();
    }
    World w;
};

// Texts that must cross both ways without loss: Greek, and a character outside the
// Basic Multilingual Plane (a surrogate pair in UTF-16).
const std::u16string kGreek = u"Καλημέρα κόσμε \U0001D11E";

}  // namespace

TEST_F(BrowserTest, GetStringAnswersEachCodeFromItsMemberAndNullForAnUnknownOne) {
    struct Case {
        int code;
        std::optional<std::u16string> expected;
    };
    // Three kinds of answer are told apart: a text, an empty string from a member that has nothing
    // to say, and null for a code without a member.
    const Case cases[] = {
        {1, u"VrmlStandIn"}, {2, u"1.0"}, {3, u""},        {4, u"STANDARD"}, {5, u""},
        {15, u""},           {6, std::nullopt},            {9, std::nullopt}, {0, std::nullopt},
    };
    for (const Case& k : cases)
        EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getString), w.browser, jint{k.code})), k.expected) << k.code;
    EXPECT_TRUE(traced("Unknown operation = 6 in Browser getString."));
    // The log names the kind of access and the member's number. The table asks each code once, so
    // each of these members must show up exactly once, for example 7 for code 5.
    EXPECT_EQ(callsTo(L"call 17", w.control).size(), 1u);
    EXPECT_EQ(callsTo(L"get 7", w.control).size(), 1u);
    EXPECT_EQ(callsTo(L"call 68", w.control).size(), 1u);
    expectOnHomeThread(w.control);
}

TEST_F(BrowserTest, TheModeIsNamedByItsNumber) {
    struct Case {
        int mode;
        const char16_t* name;
    };
    // The numbers 7 and -1 lie outside the named modes 0 to 3. Both read NOT AVAILABLE as text,
    // while getUiMode hands the raw number through.
    const Case cases[] = {{0, u"NONE"},   {1, u"TRADE SHOW"},     {2, u"STANDARD"},
                          {3, u"EXPERT"}, {7, u"NOT AVAILABLE"}, {-1, u"NOT AVAILABLE"}};
    for (const Case& k : cases) {
        // Member 50 feeds both natives: getString with code 4 turns the number into a name,
        // getUiMode returns it as it is.
        setResult(50, i4(k.mode));
        EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getString), w.browser, jint{4})), k.name) << k.mode;
        EXPECT_EQ(testjvm::callNative(vm(), SPB(getUiMode), w.browser), k.mode);
    }
    control().FailDispid(50, E_FAIL);  // a failed call leaves the empty result
    EXPECT_EQ(testjvm::callNative(vm(), SPB(getUiMode), w.browser), 0);
}

TEST_F(BrowserTest, SetStringCallsEachCodesMemberAndTheTextCrossesWhole) {
    struct Case {
        int code;
        const wchar_t* what;
    };
    const Case cases[] = {{4, L"put 3"},   {5, L"put 7"},   {9, L"call 24"}, {15, L"call 67"},
                          {17, L"call 53"}, {18, L"call 56"}, {20, L"call 43"}};
    for (const Case& k : cases) {
        control().ClearLog();
        testjvm::callNative(vm(), SPB(setString), w.browser, jint{k.code}, static_cast<jstring>(JStr(kGreek)));
        // setString is posted and returns before the control has been called. getUiMode waits for
        // its answer behind that post, so once it returns the setter has been served and the log
        // can be read. The other tests use the same call for the same purpose.
        testjvm::callNative(vm(), SPB(getUiMode), w.browser);  // served after the post
        const auto calls = callsTo(k.what, w.control);
        // ASSERT rather than EXPECT, because the next line reads calls[0].
        ASSERT_EQ(calls.size(), 1u) << k.code;
        EXPECT_EQ(u16(calls[0].args), u"\"" + kGreek + u"\"") << k.code;
    }
    // put 7 is what get 7 reads back
    EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getString), w.browser, jint{5})), kGreek);
    // an unknown code and a null text reach nothing
    control().ClearLog();
    testjvm::callNative(vm(), SPB(setString), w.browser, jint{1}, static_cast<jstring>(JStr(u"x")));
    testjvm::callNative(vm(), SPB(setString), w.browser, jint{5}, static_cast<jstring>(nullptr));
    // Needed for the negative checks too: without the wait, an empty log could just mean that the
    // post had not been served yet.
    testjvm::callNative(vm(), SPB(getUiMode), w.browser);
    EXPECT_TRUE(traced("Unknown operation = 1 in Browser setString."));
    EXPECT_TRUE(callsTo(L"put 7", w.control).empty());
    expectOnHomeThread(w.control);
}

TEST_F(BrowserTest, BooleanSwitchesAndReadsFollowTheirCodes) {
    struct Set {
        int code;
        const wchar_t* what;
        const wchar_t* args;
    };
    // Code 7 sets a 16-bit property, so JNI_TRUE arrives as the number 1 and not as true. Codes 11
    // to 14 call members that take no argument, so their logged arguments are empty.
    const Set sets[] = {{6, L"put 10", L"true"}, {7, L"put 4", L"1"},    {8, L"put 6", L"true"},
                        {11, L"call 15", L""},   {12, L"call 16", L""},  {13, L"call 33", L""},
                        {14, L"call 34", L""},   {16, L"call 62", L"true"}};
    for (const Set& k : sets) {
        control().ClearLog();
        testjvm::callNative(vm(), SPB(setBoolean), w.browser, jint{k.code}, jboolean{JNI_TRUE});
        testjvm::callNative(vm(), SPB(getUiMode), w.browser);
        const auto calls = callsTo(k.what, w.control);
        ASSERT_EQ(calls.size(), 1u) << k.code;
        EXPECT_EQ(calls[0].args, k.args) << k.code;
    }
    // Code 21 can be read but not set; the table of reads below includes it.
    testjvm::callNative(vm(), SPB(setBoolean), w.browser, jint{21}, jboolean{JNI_TRUE});
    testjvm::callNative(vm(), SPB(getUiMode), w.browser);
    EXPECT_TRUE(traced("Unknown operation = 21 in Browser setBoolean."));

    // Member 63 is not the one the setter of code 16 called (62), so its answer has to be
    // supplied. Codes 6, 7 and 8 read back what the loop above has put.
    setResult(63, vbool(true));
    struct Get {
        int code;
        bool expected;
        const wchar_t* what;
    };
    const Get gets[] = {{6, true, L"get 10"}, {7, true, L"get 4"},   {8, true, L"get 6"},
                        {16, true, L"call 63"}, {21, false, L"call 36"}};
    for (const Get& k : gets) {
        control().ClearLog();
        EXPECT_EQ(testjvm::callNative(vm(), SPB(getBoolean), w.browser, jint{k.code}) != JNI_FALSE, k.expected)
            << k.code;
        EXPECT_EQ(callsTo(k.what, w.control).size(), 1u) << k.code;
    }
    // the 16-bit property answers its low byte
    VARIANT wide;
    VariantInit(&wide);
    wide.vt = VT_I2;
    // The low byte of 0x0100 is 0, so the result is false although the whole number is not zero.
    wide.iVal = 0x0100;
    setResult(4, wide);
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(getBoolean), w.browser, jint{7}));
    // The reverse of code 21: 11 can be set but not read.
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(getBoolean), w.browser, jint{11}));
    EXPECT_TRUE(traced("Unknown operation = 11 in Browser getBoolean."));
    expectOnHomeThread(w.control);
}

TEST_F(BrowserTest, TheCallsOfTheJavaThreadAreServedOnTheControlsThreadWithTheirResults) {
    // 2.5 and 30 are exact in a float, so the comparisons below need no tolerance.
    setResult(19, r4(2.5f));
    setResult(20, r4(30.0f));
    EXPECT_EQ(testjvm::callNative(vm(), SPB(getCurrentSpeed), w.browser), 2.5f);
    EXPECT_EQ(testjvm::callNative(vm(), SPB(getCurrentFrameRate), w.browser), 30.0f);
    // The result is the interval that was in force before: 0 at first, then the 40 set by this
    // call.
    EXPECT_EQ(testjvm::callNative(vm(), SPB(setTimerInterval), w.browser, jint{40}), 0);
    EXPECT_EQ(testjvm::callNative(vm(), SPB(setTimerInterval), w.browser, jint{50}), 40);
    // The value is passed in VRML notation, so the quotes belong to it, and the read below must
    // return them together with the Greek text and the surrogate pair.
    EXPECT_TRUE(testjvm::callNative(vm(), SPB(setNodeEventIn), w.browser, static_cast<jstring>(JStr(u"A")),
                                    static_cast<jstring>(JStr(u"set_description")),
                                    static_cast<jstring>(JStr(u"\"" + kGreek + u"\""))));
    EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getNodeEventOut), w.browser, static_cast<jstring>(JStr(u"A")),
                                       static_cast<jstring>(JStr(u"description_changed")))),
              u"\"" + kGreek + u"\"");
    // a node or field the world does not have
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(setNodeEventIn), w.browser, static_cast<jstring>(JStr(u"Nope")),
                                     static_cast<jstring>(JStr(u"x")), static_cast<jstring>(JStr(u"1"))));
    // An unknown field gives an empty string, whereas the null argument further down gives null.
    EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getNodeEventOut), w.browser, static_cast<jstring>(JStr(u"A")),
                                       static_cast<jstring>(JStr(u"nope")))),
              u"");
    // null texts: nothing reaches the control
    control().ClearLog();
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(setNodeEventIn), w.browser, static_cast<jstring>(nullptr),
                                     static_cast<jstring>(JStr(u"x")), static_cast<jstring>(JStr(u"1"))));
    EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getNodeEventOut), w.browser, static_cast<jstring>(JStr(u"A")),
                                       static_cast<jstring>(nullptr))),
              std::nullopt);
    EXPECT_TRUE(traced("Error! Null getNodeEventOut input given"));
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(saveWorld), w.browser, static_cast<jstring>(nullptr)));
    // The three natives called since ClearLog return a result or null at once to their caller, so
    // the log is complete here without an extra waiting call.
    EXPECT_TRUE(control().calls(w.control).empty());
    // Member 19 answered 2.5 above; after the failure the native must give 0 and not that earlier
    // value.
    control().FailDispid(19, E_FAIL);
    EXPECT_EQ(testjvm::callNative(vm(), SPB(getCurrentSpeed), w.browser), 0.0f);
    // the stand-in was strict throughout: TearDown finds no violation
}

TEST_F(BrowserTest, NodesAreMadeFromTextFoundByNameAndAddedToTheWorld) {
    // The same name is looked up twice on purpose: each lookup makes an entry of its own, so the
    // ids differ though both mean node M.
    const auto first = node(testjvm::callNative(vm(), SPB(getNode), w.browser, static_cast<jstring>(JStr(u"M"))));
    const auto second = node(testjvm::callNative(vm(), SPB(getNode), w.browser, static_cast<jstring>(JStr(u"M"))));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);  // two objects, two entries
    EXPECT_EQ(first->browser, w.id);
    EXPECT_EQ(second->browser, w.id);
    EXPECT_EQ(node(testjvm::callNative(vm(), SPB(getNode), w.browser, static_cast<jstring>(JStr(u"Missing")))),
              std::nullopt);
    EXPECT_EQ(node(testjvm::callNative(vm(), SPB(getNode), w.browser, static_cast<jstring>(nullptr))), std::nullopt);

    const auto made = node(testjvm::callNative(
        vm(), SPB(createNode), w.browser, static_cast<jstring>(JStr(u"DEF Made WorldInfo { title \"Νέος\" }"))));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->browser, w.id);
    // Text that does not parse gives null, the same result as the null text below.
    EXPECT_EQ(node(testjvm::callNative(vm(), SPB(createNode), w.browser, static_cast<jstring>(JStr(u"Nonsense {{")))),
              std::nullopt);
    EXPECT_EQ(node(testjvm::callNative(vm(), SPB(createNode), w.browser, static_cast<jstring>(nullptr))),
              std::nullopt);
    // A created node is held for Java but is not yet part of the world; addNode below puts it
    // there.
    EXPECT_EQ(control().worldText(w.control).find(L"Made"), std::wstring::npos);

    jobject madeObject = javaNode(*made);
    testjvm::callNative(vm(), SPB(addNode), w.browser, madeObject);
    testjvm::callNative(vm(), SPB(getUiMode), w.browser);
    // The title is searched for rather than the name, which also shows that the Greek text
    // survived creation and insertion.
    EXPECT_NE(control().worldText(w.control).find(L"Νέος"), std::wstring::npos);
    vm().env()->DeleteLocalRef(madeObject);
    expectOnHomeThread(w.control);
}

TEST_F(BrowserTest, ANodeNoJavaObjectCameToHoldLeavesNoEntryBehind) {
    // Lets work already posted finish first, so that the count taken next is stable.
    testjvm::callNative(vm(), SPB(getUiMode), w.browser);
    const int live = control().LiveEaiObjects();
    vm().failAllocations("vrml/external/Node");
    // The control finds M, but the Java object meant to carry its id cannot be allocated. The
    // native must then drop the entry it has just made and return null.
    EXPECT_EQ(node(testjvm::callNative(vm(), SPB(getNode), w.browser, static_cast<jstring>(JStr(u"M")))),
              std::nullopt);
    vm().clearFaults();
    // The failed allocation must not leave its exception pending for the Java caller.
    EXPECT_FALSE(vm().pendingException());
    testjvm::callNative(vm(), SPB(getUiMode), w.browser);  // served after the entry's removal
    EXPECT_EQ(control().LiveEaiObjects(), live);  // the control's node object was let go
}

TEST_F(BrowserTest, AddNodeTakesOnlyANodeOfThisBrowser) {
    World other = startWorld();
    const auto foreign = node(testjvm::callNative(vm(), SPB(createNode), other.browser,
                                                  static_cast<jstring>(JStr(u"DEF Foreign WorldInfo { }"))));
    const auto own = node(testjvm::callNative(vm(), SPB(createNode), w.browser,
                                              static_cast<jstring>(JStr(u"DEF Own WorldInfo { }"))));
    ASSERT_TRUE(foreign && own);
    // The test depends on this coincidence. If addNode looked at the node id alone, the foreign
    // node would resolve to this browser's own node and be added without notice.
    ASSERT_EQ(foreign->id, own->id);  // each browser counts its own nodes: the same id names two nodes
    struct Case {
        std::optional<Node> node;
        const char* why;
    };
    const Case cases[] = {
        {foreign, "a node of another browser"},
        {Node{w.id, 999}, "a node id this browser never gave"},
        {std::nullopt, "null"},
    };
    for (const Case& k : cases) {
        jobject n = k.node ? javaNode(*k.node) : nullptr;
        testjvm::callNative(vm(), SPB(addNode), w.browser, n);
        if (n) vm().env()->DeleteLocalRef(n);
    }
    testjvm::callNative(vm(), SPB(getUiMode), w.browser);
    EXPECT_EQ(control().worldText(w.control).find(L"Foreign"), std::wstring::npos);
    // Own is searched for as well, because that is the node a mix-up of equal ids would add.
    EXPECT_EQ(control().worldText(w.control).find(L"Own"), std::wstring::npos);
    // No such call in the log means that the nodes were turned down before the control was asked.
    EXPECT_TRUE(callsTo(L"call 31", w.control).empty());
    finalize(other.canvas);
    vm().env()->DeleteGlobalRef(other.browser);
}

TEST_F(BrowserTest, SaveWritesTheWorldAndANullNameReportsWithoutAsking) {
    // The Greek letters in the name check that the path reaches the file system without passing
    // through a narrower code page.
    const std::wstring path = tempPath(L"sceneport-save-Κόσμος.wrl");
    // A file left by an earlier run would satisfy the search below even if nothing were written.
    DeleteFileW(path.c_str());
    testjvm::callNative(vm(), SPB(save), w.browser, static_cast<jstring>(nullptr));
    EXPECT_TRUE(traced("Error! Null save input given"));
    EXPECT_TRUE(control().calls(w.control).empty());
    testjvm::callNative(vm(), SPB(save), w.browser, static_cast<jstring>(JStr(u16(path))));
    EXPECT_NE(fileText(path).find("Anchor"), std::string::npos);  // written when save returned
    // Deleted between the two natives, so saveWorld has to write the file anew to pass.
    DeleteFileW(path.c_str());
    EXPECT_TRUE(testjvm::callNative(vm(), SPB(saveWorld), w.browser, static_cast<jstring>(JStr(u16(path)))));
    EXPECT_NE(fileText(path).find("Transform"), std::string::npos);
    DeleteFileW(path.c_str());
    expectOnHomeThread(w.control);
}

TEST_F(BrowserTest, LoadUrlReplacesTheWorldAndANullTextLoadsNothing) {
    const std::wstring path = tempPath(L"sceneport-load-Φόρτωση.wrl");
    {
        // The stream lives in its own block, so the file is flushed and closed before the control
        // opens it.
        std::ofstream out(path.c_str(), std::ios::binary);
        out << "#VRML V2.0 utf8\nDEF Loaded WorldInfo { title \"x\" }\n";
    }
    testjvm::callNative(vm(), SPB(nLoadURL), w.browser, static_cast<jstring>(nullptr), static_cast<jstring>(JStr(u"")));
    testjvm::callNative(vm(), SPB(nLoadURL), w.browser, static_cast<jstring>(JStr(u16(path))),
                        static_cast<jstring>(JStr(kGreek)));
    testjvm::callNative(vm(), SPB(getUiMode), w.browser);  // served after both
    const auto loads = callsTo(L"call 23", w.control);
    // Two loads were requested and one is logged: the null address was dropped, and the file's
    // load still went through.
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(u16(loads[0].args), u"\"" + u16(path) + u"\", \"" + kGreek + u"\"");
    EXPECT_NE(control().worldText(w.control).find(L"Loaded"), std::wstring::npos);
    DeleteFileW(path.c_str());
    expectOnHomeThread(w.control);
}

// This native creates nothing: valid text throws as well, and the control is not called at all, as
// the last check shows.
TEST_F(BrowserTest, CreateVrmlFromStringThrowsItsExceptionAndStopsAtAFailedStep) {
    EXPECT_EQ(testjvm::callNative(vm(), SPB(createVrmlFromString), w.browser, static_cast<jstring>(JStr(u"Group {}"))),
              nullptr);
    auto pending = vm().pendingException();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->className, "vrml.external.exception.InvalidVrmlException");
    EXPECT_EQ(pending->messageUtf8(), "Illegal VRML text. Call MORVELAN");
    // Cleared before the next native, because most JNI functions must not be called while an
    // exception is pending.
    vm().clearPendingException();
    // without the class: the lookup's own error is what is pending, and no JNI call follows it
    vm().hideClass("vrml/external/exception/InvalidVrmlException");
    EXPECT_EQ(testjvm::callNative(vm(), SPB(createVrmlFromString), w.browser, static_cast<jstring>(nullptr)), nullptr);
    // The hidden class is restored before the pending exception is examined.
    vm().clearFaults();
    pending = vm().pendingException();
    ASSERT_TRUE(pending);
    EXPECT_EQ(pending->className, "java.lang.NoClassDefFoundError");
    vm().clearPendingException();
    EXPECT_TRUE(control().calls(w.control).empty());
}

TEST_F(BrowserTest, ViewpointArraysAreTakenAndHandedBackUnchanged) {
    jfloatArray position = vm().newFloatArray({1, 2, 3});
    jfloatArray orientation = vm().newFloatArray({0, 1, 0, 0.5f});
    testjvm::callNative(vm(), SPB(getViewpointByValue), w.browser, position, orientation, jint{0});
    testjvm::callNative(vm(), SPB(setViewpointByValue), w.browser, position, orientation, jint{1});
    // This call and the next leave out one array each, so either position is tried with null while
    // the other array is still given.
    testjvm::callNative(vm(), SPB(setViewpointByValue), w.browser, static_cast<jfloatArray>(nullptr), orientation,
                        jint{1});
    testjvm::callNative(vm(), SPB(getViewpointByValue), w.browser, position, static_cast<jfloatArray>(nullptr), jint{1});
    // The get natives write nothing into the arrays, so after all four calls both must hold the
    // values they were made with.
    EXPECT_EQ(vm().floatArray(position), (std::vector<jfloat>{1, 2, 3}));
    EXPECT_EQ(vm().floatArray(orientation), (std::vector<jfloat>{0, 1, 0, 0.5f}));
    vm().env()->DeleteLocalRef(position);
    vm().env()->DeleteLocalRef(orientation);
    // The answer is the browser's own id; for a browser object without a browser it is -1, as
    // checked further below.
    EXPECT_EQ(testjvm::callNative(vm(), SPB(getObject), w.browser, jint{0}), w.id);
}

TEST_F(BrowserTest, SetFullscreenAnswersTheControlsResult) {
    EXPECT_TRUE(testjvm::callNative(vm(), SPB(setFullscreen), w.browser, jboolean{JNI_TRUE}));
    // False here is the control's answer to leaving fullscreen; the true of the call before must
    // not carry over.
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(setFullscreen), w.browser, jboolean{JNI_FALSE}));
    control().FailDispid(44, E_FAIL);
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(setFullscreen), w.browser, jboolean{JNI_TRUE}));
}

TEST_F(BrowserTest, AHandlerThatThrowsFailsItsRequestAndTheHostGoesOn) {
    // The exception is raised inside the control's call on the host thread. It has to be caught
    // there, so that the waiting Java thread gets its empty result and the loop survives.
    control().FailDispid(17, vrmlstandin::kThrowFromInvoke);
    control().FailDispid(44, vrmlstandin::kThrowFromInvoke);
    EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getString), w.browser, jint{1})), std::nullopt);
    EXPECT_FALSE(testjvm::callNative(vm(), SPB(setFullscreen), w.browser, jboolean{JNI_TRUE}));
    EXPECT_TRUE(traced("A request to the host thread failed: ID_BROWSER_MESSAGE."));
    EXPECT_TRUE(traced("A request to the host thread failed: ID_SETFULLSCREEN_MESSAGE."));
    // Lifts the fault for this member. The same host must then answer normally, which shows that
    // the exception did not end its thread.
    control().FailDispid(17, S_OK);
    EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getString), w.browser, jint{1})), u"VrmlStandIn");
}

// Without a browser (an id that names none, or a host that can no longer take a request)
// every native gives its empty result at once.
TEST_F(BrowserTest, WithoutABrowserEveryNativeGivesItsEmptyResult) {
    jobject stray = strayBrowser();
    // A registered browser whose host no longer takes a post answers the refused
    // request's own empty result: the empty string and -1 instead of null and 0.
    const auto check = [&](jobject b, const char* what, bool refused) {
        // The clock covers the whole sequence of natives, waited and posted, so a single one that
        // waits out a long timeout breaks the limit at the end.
        const auto start = GetTickCount64();
        EXPECT_EQ(node(testjvm::callNative(vm(), SPB(createNode), b, static_cast<jstring>(JStr(u"Group {}")))),
                  std::nullopt)
            << what;
        EXPECT_EQ(node(testjvm::callNative(vm(), SPB(getNode), b, static_cast<jstring>(JStr(u"M")))), std::nullopt)
            << what;
        EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getString), b, jint{1})),
                  refused ? std::optional<std::u16string>(u"") : std::nullopt)
            << what;
        // 0 means that no browser was found, -1 that a browser was found but its host refused the
        // post.
        EXPECT_EQ(testjvm::callNative(vm(), SPB(getUiMode), b), refused ? -1 : 0) << what;
        EXPECT_FALSE(testjvm::callNative(vm(), SPB(setFullscreen), b, jboolean{JNI_TRUE})) << what;
        EXPECT_FALSE(testjvm::callNative(vm(), SPB(getBoolean), b, jint{6})) << what;
        EXPECT_EQ(testjvm::callNative(vm(), SPB(getCurrentSpeed), b), 0.0f) << what;
        EXPECT_EQ(testjvm::callNative(vm(), SPB(getCurrentFrameRate), b), 0.0f) << what;
        EXPECT_EQ(testjvm::callNative(vm(), SPB(setTimerInterval), b, jint{5}), -1) << what;
        EXPECT_FALSE(testjvm::callNative(vm(), SPB(saveWorld), b, static_cast<jstring>(JStr(u"x.wrl")))) << what;
        EXPECT_FALSE(testjvm::callNative(vm(), SPB(setNodeEventIn), b, static_cast<jstring>(JStr(u"A")),
                                         static_cast<jstring>(JStr(u"b")), static_cast<jstring>(JStr(u"c"))))
            << what;
        EXPECT_EQ(text(testjvm::callNative(vm(), SPB(getNodeEventOut), b, static_cast<jstring>(JStr(u"A")),
                                           static_cast<jstring>(JStr(u"b")))),
                  u"")
            << what;
        // posted ones return at once, also when their retries would take seconds
        testjvm::callNative(vm(), SPB(setString), b, jint{5}, static_cast<jstring>(JStr(u"x")));
        testjvm::callNative(vm(), SPB(nLoadURL), b, static_cast<jstring>(JStr(u"a.wrl")),
                            static_cast<jstring>(JStr(u"")));
        testjvm::callNative(vm(), SPB(setBoolean), b, jint{6}, jboolean{JNI_TRUE});
        EXPECT_LT(GetTickCount64() - start, 1500u) << what;
    };
    check(stray, "no browser", false);
    // Kept out of the shared check because save returns nothing: its trace is the sole sign of
    // which path was taken, and it differs between the two cases.
    testjvm::callNative(vm(), SPB(save), stray, static_cast<jstring>(JStr(u"x.wrl")));
    EXPECT_TRUE(traced("Failed to save Blaxxun thread"));
    EXPECT_EQ(testjvm::callNative(vm(), SPB(getObject), stray, jint{0}), -1);

    // a registered browser whose host has ended: its posts are never accepted. Another
    // browser's last fullscreen result must not be taken for this one's.
    World other = startWorld();
    EXPECT_TRUE(testjvm::callNative(vm(), SPB(setFullscreen), other.browser, jboolean{JNI_TRUE}));
    endHostAbruptly(w);
    check(w.browser, "host ended", true);
    // Drops the traces of the checks above, so the one looked for next must come from this save.
    clearTraces();
    testjvm::callNative(vm(), SPB(save), w.browser, static_cast<jstring>(JStr(u"x.wrl")));
    EXPECT_TRUE(traced("Could not send ID_SAVE_VRML_MESSAGE"));
    // none of the refused posts left its record in the list for good
    for (int i = 0; i < 30; ++i)
        testjvm::callNative(vm(), SPB(setString), w.browser, jint{5}, static_cast<jstring>(JStr(u"x")));
    // The count is asked through the other browser, whose host still runs. If each of the 30
    // refused posts had kept its record, at least 30 would be held; the limit of 12 leaves room
    // for a few still in use.
    const int held = recordsHeld(other.canvas, other.browser);
    EXPECT_GE(held, 0);
    EXPECT_LT(held, 12);
    // Only the second world is finalized here; TearDown does the same for w, whose host has
    // already ended.
    finalize(other.canvas);
    vm().env()->DeleteGlobalRef(other.browser);
    vm().env()->DeleteGlobalRef(stray);
}
