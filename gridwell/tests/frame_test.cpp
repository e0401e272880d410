// What every native shares: empty current objects, failures into exceptions, the
// shared state, COM on the VM's threads.
#include <objbase.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "../src/automation.h"
#include "harness.h"

using namespace gwtest;
namespace dispid = gridwell::dispid;

namespace {

// Leaves all four current objects empty: a workbook closed drops workbook, worksheet
// and range; closing the application drops it.
void emptyAllCurrentObjects() {
    // Starts from a known state whatever ran before: each step needs the object made by the one
    // above it, and the workbook has to be closed while its application is still there.
    call(GW(openXLApplication));
    call(GW(newWorkbook), str(u16(tempDir() + L"reset.xls")), str(u""));
    call(GW(closeWorkbook), jboolean(0));
    call(GW(closeXLApplication));
    // Drops an exception one of these calls may have left, so that it isn't taken for the result
    // of the first case.
    takeException();
}

}  // namespace

TEST_F(GridwellTest, EveryOperationNeedingAnEmptyCurrentObjectFailsAsInvalidPointer) {
    emptyAllCurrentObjects();
    // The calls made while emptying the state are forgotten, since the last check demands a log
    // without any call.
    recorder::log().clear();
    // Each case: the native call, and whether its result is the empty one (null / false).
    struct Case {
        const char* name;
        // Natives without a result return true, so for them the exception is the whole test.
        std::function<bool()> callIsEmpty;
    };
    // The cases capture this by reference, so it has to outlive them.
    auto isNull = [](jobject o) { return o == nullptr; };
    // All cases run one after another on the same state. None may fill a current object, or those
    // after it would no longer meet an empty one; openXLApplication is left out for that reason.
    const Case cases[] = {
        {"closeXLApplication", [] { call(GW(closeXLApplication)); return true; }},
        {"newWorkbook", [&] { return isNull(call(GW(newWorkbook), str(u"x.xls"), str(u""))); }},
        {"openWorkbook", [&] { return isNull(call(GW(openWorkbook), str(u"x.xls"), str(u""))); }},
        {"closeWorkbook", [] { call(GW(closeWorkbook), jboolean(1)); return true; }},
        {"setXLWorkbook", [] { call(GW(setXLWorkbook), str(u"Book1")); return true; }},
        {"setXLWorksheet", [] { call(GW(setXLWorksheet), str(u"Sheet1")); return true; }},
        {"getWorksheets", [&] { return isNull(call(GW(getWorksheets))); }},
        {"insertWorksheet", [] { call(GW(insertWorksheet), str(u"New")); return true; }},
        {"removeWorksheet", [] { call(GW(removeWorksheet)); return true; }},
        {"isWorkbookSaved", [] { return call(GW(isWorkbookSaved)) == 0; }},
        {"isWorkbookProtected", [] { return call(GW(isWorkbookProtected)) == 0; }},
        {"isWorksheetProtected", [] { return call(GW(isWorksheetProtected)) == 0; }},
        {"unProtectWorkbook", [] { call(GW(unProtectWorkbook), str(u"pw")); return true; }},
        {"unProtectWorksheet", [] { call(GW(unProtectWorksheet), str(u"pw")); return true; }},
        {"changeFileAccess", [] { return call(GW(changeFileAccess), str(u"pw")) == 0; }},
        {"setRangePtr()", [] { call(GW(setRangePtr__)); return true; }},
        {"setRangePtr(String)", [] { call(GW(setRangePtr__Ljava_lang_String_2), str(u"A1")); return true; }},
        {"setRangePtr(II)", [] { call(GW(setRangePtr__II), jint(1), jint(1)); return true; }},
        {"setRangePtr(IIII)", [] { call(GW(setRangePtr__IIII), jint(1), jint(1), jint(2), jint(2)); return true; }},
        {"getRangeIndex", [&] { return isNull(call(GW(getRangeIndex))); }},
        {"getUsedRangeIndex", [&] { return isNull(call(GW(getUsedRangeIndex))); }},
        {"getRangeValue", [&] { return isNull(call(GW(getRangeValue))); }},
        {"getRangeFormula", [&] { return isNull(call(GW(getRangeFormula))); }},
        {"getRangeText", [&] { return isNull(call(GW(getRangeText))); }},
        {"getRangeDefaultText", [&] { return isNull(call(GW(getRangeDefaultText))); }},
        {"getRangeFormat", [&] { return isNull(call(GW(getRangeFormat))); }},
        {"getRangeNote", [&] { return isNull(call(GW(getRangeNote))); }},
        {"hasArray", [&] { return isNull(call(GW(hasArray))); }},
        {"hasFormula", [&] { return isNull(call(GW(hasFormula))); }},
        {"setRangeValue", [] { call(GW(setRangeValue), str(u"v")); return true; }},
        {"setRangeFormula", [] { call(GW(setRangeFormula), str(u"=1")); return true; }},
        {"setRangeFormat", [] { call(GW(setRangeFormat), str(u"0.00")); return true; }},
        {"setRangeNote", [] { call(GW(setRangeNote), str(u"n")); return true; }},
        {"clear", [] { call(GW(clear)); return true; }},
        {"clearContents", [] { call(GW(clearContents)); return true; }},
        {"clearFormats", [] { call(GW(clearFormats)); return true; }},
        {"clearNotes", [] { call(GW(clearNotes)); return true; }},
        {"createNamedRange", [] { call(GW(createNamedRange), str(u"n")); return true; }},
        {"getCellValue", [&] { return isNull(call(GW(getCellValue))); }},
        {"getCellFormula", [&] { return isNull(call(GW(getCellFormula))); }},
        {"getCellText", [&] { return isNull(call(GW(getCellText))); }},
        {"getCellFormat", [&] { return isNull(call(GW(getCellFormat))); }},
        {"getCellNote", [&] { return isNull(call(GW(getCellNote))); }},
        {"hasArray_Cell", [&] { return isNull(call(GW(hasArray_1Cell))); }},
        {"hasFormula_Cell", [&] { return isNull(call(GW(hasFormula_1Cell))); }},
        {"setCellValue", [] { call(GW(setCellValue), str(u"v")); return true; }},
        {"setCellFormula", [] { call(GW(setCellFormula), str(u"=1")); return true; }},
        {"setCellFormat", [] { call(GW(setCellFormat), str(u"0")); return true; }},
        {"setCellNote", [] { call(GW(setCellNote), str(u"n")); return true; }},
        {"clearCell", [] { call(GW(clearCell)); return true; }},
        {"clearCellContents", [] { call(GW(clearCellContents)); return true; }},
        {"clearCellFormats", [] { call(GW(clearCellFormats)); return true; }},
        {"clearCellNotes", [] { call(GW(clearCellNotes)); return true; }},
        {"createNamedCell", [] { call(GW(createNamedCell), str(u"n")); return true; }},
    };
    // Taken from the system at run time, so the comparison holds in whatever language the system's
    // messages are.
    const std::u16string invalidPointer = systemText(E_POINTER);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.callIsEmpty());
        expectGridwellException(invalidPointer);
    }
    // Nothing reached an application, and the state stayed empty throughout.
    EXPECT_TRUE(recorder::log().calls().empty());
}

TEST_F(GridwellTest, ApplicationDescriptionIsTheMessageExactly) {
    openApplicationWithWorkbook();
    call(GW(setXLWorksheet), str(u"Sheet1"));
    // The leading blanks, the quotes and the closing line break are deliberate: trimming or
    // re-encoding the description would change one of them.
    const std::wstring description = L"  \u0397 \u03B4\u03B9\u03B5\u03CD\u03B8\u03C5\u03BD\u03C3\u03B7 \"B2\" \u03B4\u03B5\u03BD \u03B9\u03C3\u03C7\u03CD\u03B5\u03B9.\r\n";
    // The arguments are the property, the HRESULT returned, the exception's code and scode, and
    // its description. The description has to win over any text the system has for the scode.
    recorder::log().failNext({dispid::Range, DISP_E_EXCEPTION, 0, static_cast<SCODE>(0x800A03EC), description});
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"B2"));
    expectGridwellException(u16(description));

    // A failure returned as a plain HRESULT, described by an error object.
    const std::wstring plain = L"\u03A3\u03C6\u03AC\u03BB\u03BC\u03B1 \u03C7\u03C9\u03C1\u03AF\u03C2 \u03B5\u03BE\u03B1\u03AF\u03C1\u03B5\u03C3\u03B7";
    recorder::log().failNext({dispid::Range, E_FAIL, 0, 0, plain});
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"B2"));
    expectGridwellException(u16(plain));

    // A failure the application itself reports, with its own description.
    recorder::log().clear();
    // Here no failure is planted: the address itself is refused. The wording is the application's
    // own, so the test only asks that there is some.
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"no such place!"));
    auto e = takeException();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->className, "com.kelvo.gridwell.GridwellException");
    EXPECT_FALSE(e->messageUtf8().empty());
    call(GW(closeXLApplication));
    EXPECT_NO_JAVA_EXCEPTION();
}

TEST_F(GridwellTest, FailuresWithoutDescriptionUseSystemTextOrFallbacks) {
    openApplicationWithWorkbook();
    struct Case {
        HRESULT returned;  // what Invoke returns
        // With DISP_E_EXCEPTION a code other than 0 decides and is added to 0x80040200, so 5 gives
        // 0x80040205. Codes too large for the range end at 0x8004FFFF: 0xFFFF becomes 0xFFFF -
        // 0x200 = 65023 in the message.
        WORD code;         // with DISP_E_EXCEPTION
        // Used when the code is 0. It is reported unchanged, and as 0x800A9C68 lies outside the
        // range of the codes, its fallback is the "Unknown error" form.
        SCODE scode;
        HRESULT reported;  // the HRESULT the message is for
        // Null where the system's own text is expected. Inside the code range the fallback names
        // the distance from 0x80040200, so 0x80040201 is "#1". At distance 0 there is no code to
        // name and the unknown form is used.
        const char16_t* fallback;
    } cases[] = {
        {DISP_E_EXCEPTION, 5, 0, static_cast<HRESULT>(0x80040205), u"IDispatch error #5"},
        {DISP_E_EXCEPTION, 0xFFFF, 0, static_cast<HRESULT>(0x8004FFFF), u"IDispatch error #65023"},
        {DISP_E_EXCEPTION, 0, static_cast<SCODE>(0x800A9C68), static_cast<HRESULT>(0x800A9C68),
         u"Unknown error 0x800A9C68"},
        {static_cast<HRESULT>(0x80040200), 0, 0, static_cast<HRESULT>(0x80040200), u"Unknown error 0x80040200"},
        {static_cast<HRESULT>(0x80040201), 0, 0, static_cast<HRESULT>(0x80040201), u"IDispatch error #1"},
        // An exception with neither code is still a failure, never "completed successfully".
        {DISP_E_EXCEPTION, 0, 0, DISP_E_EXCEPTION, nullptr},
        {E_OUTOFMEMORY, 0, 0, E_OUTOFMEMORY, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        // Without a description the message has to be derived from the numbers alone.
        recorder::log().failNext({dispid::Saved, c.returned, c.code, c.scode, std::nullopt});
        // A failed call returns false, which looks like a workbook with changes; only the
        // exception tells the two apart.
        EXPECT_EQ(call(GW(isWorkbookSaved)), 0);
        std::u16string expected = systemText(c.reported);
        // The system has a text for some codes; where it has none, the fallback applies.
        if (c.fallback && expected.rfind(u"Unknown error", 0) == 0) expected = c.fallback;
        expectGridwellException(expected);
    }
    // The codes of this range have no system text here, so the fallbacks were exercised.
    EXPECT_EQ(systemText(static_cast<HRESULT>(0x80040205)), u"Unknown error 0x80040205");
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, JavaExceptionDuringConversionStaysAndNothingIsWritten) {
    openApplicationWithWorkbook();
    call(GW(setXLWorksheet), str(u"Sheet1"));
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"A1"));
    call(GW(setCellValue), str(u"before"));
    // An object of no known kind is converted through its toString, which makes that method the
    // place where Java code can throw in the middle of a conversion.
    vm().defineClass("test/Throwing").constructor("()V", [](testjvm::Invocation&) { return jvalue{}; })
        .method("toString", "()Ljava/lang/String;", [](testjvm::Invocation& in) {
            // Throwing only marks the exception as pending; the function still has to return, and
            // its empty result carries no meaning.
            in.vm.throwNew("java/lang/IllegalStateException", u"toString failed");
            return jvalue{};
        });
    jobject throwing = vm().newObject("test/Throwing");
    // The write of "before" used the same property and must not be counted.
    recorder::log().clear();
    for (auto setter : {GW(setRangeValue), GW(setCellValue)}) {
        call(setter, throwing);
        auto e = takeException();
        ASSERT_TRUE(e);
        // The exception keeps its own class and message; it is not wrapped in a GridwellException.
        EXPECT_EQ(e->className, "java.lang.IllegalStateException");
        EXPECT_EQ(e->messageUtf8(), "toString failed");
    }
    // Has to come before the read below, which calls the same property and would fill the log.
    EXPECT_TRUE(recorder::log().callsOf(dispid::Value).empty());
    EXPECT_EQ(text(call(GW(getCellValue))), u"before");
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, NullNamesAreRefusedAsIllegalArguments) {
    recorder::log().clear();
    // The cast gives the bare null the parameter type the native expects.
    call(GW(setXLWorkbook), static_cast<jstring>(nullptr));
    auto e = takeException();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->className, "java.lang.IllegalArgumentException");
    // The exception carries an empty message, with no text about the argument.
    EXPECT_EQ(e->messageUtf8(), "");
    // Other text parameters that may not be null are refused the same way.
    call(GW(setXLWorksheet), static_cast<jstring>(nullptr));
    e = takeException();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->className, "java.lang.IllegalArgumentException");
    // Covers both calls: the null is refused before anything is asked of the application.
    EXPECT_TRUE(recorder::log().calls().empty());
}

TEST_F(GridwellTest, TwoAccessorsShareOneCurrentApplicationWorkbookSheetAndRange) {
    openApplicationWithWorkbook();
    callOn(accessor(), GW(setXLWorksheet), str(u"Sheet1"));
    callOn(accessor(), GW(setRangePtr__Ljava_lang_String_2), str(u"A1"));
    callOn(accessor(), GW(setCellValue), str(u"one"));
    // Moves the shared state to Sheet2. The two sheets get different values in the same cell A1,
    // so the text read later tells which sheet is current.
    callOn(secondAccessor(), GW(setXLWorksheet), str(u"Sheet2"));
    callOn(secondAccessor(), GW(setRangePtr__Ljava_lang_String_2), str(u"A1"));
    callOn(secondAccessor(), GW(setCellValue), str(u"two"));
    // The first accessor now reads the range the second one selected.
    EXPECT_EQ(text(callOn(accessor(), GW(getCellValue))), u"two");
    // The reverse check, split between the two: the first accessor changes the sheet, the second
    // picks A1 on it, and the first then reads the value from Sheet1.
    callOn(accessor(), GW(setXLWorksheet), str(u"Sheet1"));
    callOn(secondAccessor(), GW(setRangePtr__Ljava_lang_String_2), str(u"A1"));
    EXPECT_EQ(text(callOn(accessor(), GW(getCellValue))), u"one");
    EXPECT_NO_JAVA_EXCEPTION();
    // It doesn't matter which accessor closes the application, as there is only one.
    callOn(secondAccessor(), GW(closeXLApplication));
}

TEST_F(GridwellTest, ThreadsStartedWhileLoadedAreInTheMultithreadedApartment) {
    openApplicationWithWorkbook();
    // These are filled by the worker and read after the join, so they need no lock.
    HRESULT apartmentCheck = S_OK;
    jboolean saved = 0;
    std::optional<testjvm::ExceptionInfo> failure;
    std::thread worker([&] {
        // Already initialised for the multithreaded apartment as the thread started, so the
        // application's objects can be called from here at once.
        apartmentCheck = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Only a successful CoInitializeEx has to be balanced; after RPC_E_CHANGED_MODE this would
        // undo the initialisation made when the thread started.
        if (SUCCEEDED(apartmentCheck)) CoUninitialize();
        saved = call(GW(isWorkbookSaved));
        // A pending Java exception belongs to its thread, so it must be taken here and carried out
        // in a variable.
        failure = takeException();
    });
    worker.join();
    EXPECT_EQ(apartmentCheck, RPC_E_CHANGED_MODE);
    // The streamed part is evaluated only if the check fails, so the empty optional is not
    // dereferenced.
    EXPECT_FALSE(failure) << failure->messageUtf8();
    // A failed call gives 0, and so does the initial value, so 1 also shows that the application
    // was reached from the worker.
    EXPECT_EQ(saved, 1);
    call(GW(closeXLApplication));
}

// Java threads calling at once: one native runs at a time and each works with its own
// call's environment and receiver, so every result is right and no VM rule is broken.
TEST_F(GridwellTest, FourThreadsCallingAtOnceEachGetTheirOwnResults) {
    openApplicationWithWorkbook();
    call(GW(setXLWorksheet), str(u"Sheet1"));
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"A1:B2"));
    auto objects = [](std::vector<jobject> items) { return vm().newObjectArray("java/lang/Object", items); };
    call(GW(setRangeValue),
         objects({objects({vm().newDouble(1), str(u"\u03B1")}), objects({vm().newBoolean(true), vm().newDouble(4)})}));
    const std::vector<std::vector<std::string>> expected{{"D:1", "S:\u03B1"}, {"B:1", "D:4"}};
    jobject names = call(GW(getWorksheets));
    ASSERT_TRUE(names);
    // Counted once before the threads start, so the test doesn't depend on how many sheets a new
    // workbook gets.
    const jsize sheets = vm().env()->GetArrayLength(static_cast<jarray>(names));
    EXPECT_NO_JAVA_EXCEPTION();

    // The threads only count what goes wrong; the checks are made on the main thread once all have
    // finished.
    std::atomic<int> wrong{0}, exceptions{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the threads are
        // already running.
        callers.emplace_back([&, t] {
            JNIEnv* env = vm().env();  // attaches the thread
            // Threads 0 and 2 use the first accessor, 1 and 3 the second, so calls through
            // different receivers overlap as well.
            const jobject receiver = t % 2 ? secondAccessor() : accessor();
            for (int round = 0; round < 6; ++round) {
                // These threads don't return to Java between rounds, so without a frame for each
                // round their local references would pile up over all six.
                env->PushLocalFrame(64);
                // The current range is shared, so another thread may select between this call and
                // the read. All of them pick the same block, which keeps the expected table right
                // for any interleaving.
                callOn(receiver, GW(setRangePtr__Ljava_lang_String_2), str(u"A1:B2"));
                if (tableCells(callOn(receiver, GW(getRangeValue))) != expected) ++wrong;
                jobject list = callOn(receiver, GW(getWorksheets));
                if (!list || env->GetArrayLength(static_cast<jarray>(list)) != sheets) ++wrong;
                // Taken before the frame is dropped, so that an exception counts once and does not
                // disturb the calls of the next round.
                if (takeException()) ++exceptions;
                env->PopLocalFrame(nullptr);
            }
        });
    }
    // The threads use locals of this test and the open application, so both must outlast them.
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(exceptions, 0);
    call(GW(closeXLApplication));
}
