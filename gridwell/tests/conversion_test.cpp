// Value conversion both ways: every kind read, dates by both rules, tables, arrays with
// widening, numbers other than Double as text, Greek text.
#include <cmath>
#include <functional>

#include "../src/automation.h"
#include "harness.h"

using namespace gwtest;
namespace dispid = gridwell::dispid;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Only the type tag is set here. The caller fills the matching payload member afterwards; VT_EMPTY
// and VT_NULL need none.
VARIANT make(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// SysAllocString makes a fresh string that the returned VARIANT owns, so whoever receives it has
// to release it with VariantClear.
VARIANT bstr(const wchar_t* s) {
    VARIANT v = make(VT_BSTR);
    v.bstrVal = SysAllocString(s);
    return v;
}

class ConversionTest : public GridwellTest {
protected:
    // The order counts: the sheet is looked up in the current workbook and B2 on the current
    // sheet. The recorder is emptied last, so a test sees only the automation calls it causes
    // itself. Athens is chosen because it differs from UTC, which makes a mix-up of local and
    // universal time visible in the dates.
    void SetUp() override {
        GridwellTest::SetUp();
        vm().setTimeZone(testjvm::TimeZone::athens());
        openApplicationWithWorkbook(u"conversion");
        call(GW(setXLWorksheet), str(u"Sheet1"));
        call(GW(setRangePtr__Ljava_lang_String_2), str(u"B2"));
        EXPECT_NO_JAVA_EXCEPTION();
        recorder::log().clear();
    }
    // A Java exception left over from a failed test is taken first, because most JNI functions
    // must not be called while one is pending. The time zone is put back since the VM is shared
    // with tests that don't set it.
    void TearDown() override {
        takeException();
        call(GW(closeXLApplication));
        vm().setTimeZone(testjvm::TimeZone::utc());
        GridwellTest::TearDown();
    }
    void select(const char16_t* address) { call(GW(setRangePtr__Ljava_lang_String_2), str(address)); }
    // What the library put into Value for this Java object.
    std::string written(jobject value, decltype(GW(setRangeValue)) setter = GW(setRangeValue)) {
        recorder::log().clear();
        call(setter, value);
        auto puts = argsOfCalls(dispid::Value);
        return puts.size() == 1 ? puts[0] : "<" + std::to_string(puts.size()) + " puts>";
    }
};

// The fields are turned into milliseconds by the zone the VM has at that moment, so this must run
// after SetUp has chosen Athens.
std::string dateRepr(const testjvm::CalendarFields& f) { return "T:" + std::to_string(vm().localToMillis(f)); }

}  // namespace

TEST_F(ConversionTest, EveryKindReadAloneAndInATable) {
    const testjvm::CalendarFields noon{2000, 1, 1, 12, 30, 15, 0};
    // VT_CY is a 64-bit integer counting ten-thousandths, hence 123456 / 10000.
    VARIANT cy = make(VT_CY);
    cy.cyVal.int64 = 123456;  // 12.3456
    VARIANT date = make(VT_DATE);
    // Day 36526 is 1 January 2000. The time is 43200 + 1800 + 15.4 = 45015.4 seconds, which has to
    // come back as 45015, that is 12:30:15.
    date.date = 36526 + (12 * 3600 + 30 * 60 + 15.4) / 86400.0;  // rounds to the second
    VARIANT div0 = make(VT_ERROR);
    // The low word carries the error number: 0x07D7 is 2007, read as "#DIV/0!". Number 2001 below
    // has no text of its own and reads as an empty string.
    div0.scode = static_cast<SCODE>(0x800A07D7);  // 2007
    VARIANT unknownError = make(VT_ERROR);
    unknownError.scode = static_cast<SCODE>(0x800A07D1);  // 2001
    VARIANT r8 = make(VT_R8);
    r8.dblVal = 2.5;
    VARIANT yes = make(VT_BOOL);
    // VARIANT_TRUE is -1, not 1, while the Java side shows it as "B:1".
    yes.boolVal = VARIANT_TRUE;
    VARIANT no = make(VT_BOOL);
    no.boolVal = VARIANT_FALSE;
    // A 32-bit integer is a kind the conversion does not know, so it stands for the kinds that
    // read as "#Err".
    VARIANT i4 = make(VT_I4);
    i4.lVal = 7;
    VARIANT greek = bstr(L"\u0393\u03B5\u03B9\u03AC \u03C3\u03BF\u03C5");
    struct Case {
        // Points at the locals above, which must stay alive and unchanged until the table has been
        // built from them; a null pointer stands for an empty VARIANT.
        VARIANT* value;
        std::string alone;
    } cases[] = {
        {nullptr, "S:"},  // VT_EMPTY
        {&r8, "D:2.5"},
        {&cy, "D:12.3456"},
        {&date, dateRepr(noon)},
        {&greek, "S:\u0393\u03B5\u03B9\u03AC \u03C3\u03BF\u03C5"},
        {&div0, "S:#DIV/0!"},
        {&unknownError, "S:"},
        {&yes, "B:1"},
        {&no, "B:0"},
        {&i4, "S:#Err"},
    };
    VARIANT empty = make(VT_EMPTY);
    VARIANT null = make(VT_NULL);
    // Alone, through the cell.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alone);
        // The queued value is what the next call of the property returns, whatever B2 holds, so
        // kinds that are hard to get out of a real cell can be tested too.
        recorder::log().resultNext(dispid::Value, c.value ? *c.value : empty);
        EXPECT_EQ(cellRepr(call(GW(getCellValue))), c.alone);
        EXPECT_NO_JAVA_EXCEPTION();
    }
    recorder::log().resultNext(dispid::Value, null);
    // Null and empty are kept apart: VT_NULL gives a Java null, VT_EMPTY an empty string.
    EXPECT_EQ(call(GW(getCellValue)), nullptr);
    EXPECT_NO_JAVA_EXCEPTION();

    // In one two-dimensional array with the application's lower bounds of 1: row r, column c
    // is element r + c * rows. The last column holds an array element and a Null.
    const long rows = 5, columns = 3;
    // Each bound is an element count followed by a lower bound, so rows run from 1 to 5 and
    // columns from 1 to 3.
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    std::vector<std::string> expected(rows * columns);
    // Two columns of five rows take exactly the ten cases, so a change to the case list has to
    // change this bound or the rows too. For i = 7 the index is row 7 % 5 + 1 = 3, column 7 / 5 +
    // 1 = 2, which receives the value true.
    for (long i = 0; i < rows * 2; ++i) {
        LONG index[2] = {i % rows + 1, i / rows + 1};
        SafeArrayPutElement(array, index, cases[i].value ? cases[i].value : &empty);
        expected[i] = cases[i].alone;
    }
    VARIANT nested = make(VT_ARRAY | VT_VARIANT);
    // The copy is taken before the third column is filled, so the nested array is separate from
    // the one it goes into, with its own memory to release.
    SafeArrayCopy(array, &nested.parray);
    LONG at[2] = {1, 3};
    SafeArrayPutElement(array, at, &nested);
    expected[0 + 2 * rows] = "S:#Err";
    at[0] = 2;
    SafeArrayPutElement(array, at, &null);
    expected[1 + 2 * rows] = "null";
    // Elements never put are zeroed by SafeArrayCreate and so are VT_EMPTY, which reads as an
    // empty string.
    for (long i = 2; i < rows; ++i) expected[i + 2 * rows] = "S:";
    VARIANT table = make(VT_ARRAY | VT_VARIANT);
    // From here the array belongs to the VARIANT, and clearing that releases the array with all
    // its elements.
    table.parray = array;
    recorder::log().resultNext(dispid::Value, table);
    // Turns the column-by-column list into rows: row index 2, column index 1 takes expected[2 + 1
    // * 5], the "B:1" of case 7.
    Rows want(rows);
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < columns; ++c) want[r].push_back(expected[r + c * rows]);
    EXPECT_EQ(tableCells(call(GW(getRangeValue))), want);
    EXPECT_NO_JAVA_EXCEPTION();

    // A single value read as a range becomes a one-cell table.
    recorder::log().resultNext(dispid::Value, r8);
    jobject one = call(GW(getRangeValue));
    EXPECT_EQ(tableCells(one), (Rows{{"D:2.5"}}));
    // SafeArrayPutElement stored copies, so clearing the sources and the table frees nothing
    // twice. Only the string and the two arrays hold memory; for the other kinds this just resets
    // the type.
    for (VARIANT* v : {&cy, &date, &div0, &unknownError, &greek, &nested, &table}) VariantClear(v);
}

TEST_F(ConversionTest, CellsOfTheApplicationReadAsTheirKinds) {
    struct Case {
        const char16_t* formula;
        const char16_t* format;
        std::string value;
    } cases[] = {
        {u"", u"General", "S:"},
        {u"TRUE", u"General", "B:1"},
        {u"=1/0", u"General", "S:#DIV/0!"},
        {u"12.5", u"\"$\"#,##0.00", "D:12.5"},
        {u"\u03B1\u03B2\u03B3", u"General", "S:\u03B1\u03B2\u03B3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testjvm::utf16ToUtf8(c.formula));
        // Removes the content and format of the previous case. The new format is set before the
        // formula, so the value is already read under it; Excel, for one, returns
        // currency-formatted cells as VT_CY, yet 12.5 has to arrive as a plain Double.
        call(GW(clearCell));
        call(GW(setCellFormat), str(c.format));
        call(GW(setCellFormula), str(c.formula));
        EXPECT_NO_JAVA_EXCEPTION();
        EXPECT_EQ(cellRepr(call(GW(getCellValue))), c.value);
        EXPECT_EQ(tableCells(call(GW(getRangeValue))), (Rows{{c.value}}));
    }
}

TEST_F(ConversionTest, DatesCrossByLocalCalendarFieldsWithoutMilliseconds) {
    struct Case {
        testjvm::CalendarFields local;
        // Days since 30 December 1899, with the time as the fraction. Before that day the fraction
        // still counts forward in time: 8 o'clock on day -18095 is -18095.333, not -18094.667.
        // Milliseconds are cut, not rounded, or 23:59:59.999 would move to the next day.
        double ole;
    } cases[] = {
        {{2000, 1, 1, 12, 30, 15, 250}, 36526 + (12 * 3600 + 30 * 60 + 15) / 86400.0},
        {{2026, 7, 15, 23, 59, 59, 999}, 46218 + 86399 / 86400.0},  // summer time in Athens
        {{1850, 6, 15, 8, 0, 0, 0}, -18095 - 8 / 24.0},              // before 1900: time counts away from zero
        {{100, 1, 1, 0, 0, 0, 0}, -657434},
        {{9999, 12, 31, 23, 59, 59, 0}, 2958465 + 86399 / 86400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local.year);
        // The reads at the end of each round use the same property, so without this the next round
        // would count them as puts.
        recorder::log().clear();
        call(GW(setCellValue), vm().newDate(c.local));
        const auto puts = recorder::log().callsOf(dispid::Value);
        ASSERT_EQ(puts.size(), 1u);
        ASSERT_EQ(puts[0].args.size(), 1u);
        EXPECT_EQ(puts[0].args[0].vt, VT_DATE);
        // The tolerance of 1e-9 days is under 0.1 ms. The 250 ms of the first case would be about
        // 2.9e-6 days, so milliseconds that slipped through would be noticed.
        EXPECT_NEAR(puts[0].args[0].number, c.ole, 1e-9);
        // Read back, alone and in a table: the same local fields, milliseconds 0.
        testjvm::CalendarFields whole = c.local;
        whole.millisecond = 0;
        EXPECT_EQ(cellRepr(call(GW(getCellValue))), dateRepr(whole));
        EXPECT_EQ(tableCells(call(GW(getRangeValue))), (Rows{{dateRepr(whole)}}));
        EXPECT_NO_JAVA_EXCEPTION();
    }
}

TEST_F(ConversionTest, ObjectsWrittenByTheScalarRule) {
    struct Case {
        const char* name;
        jobject value;
        // The recorder's text for the argument: the kind, then the value. Only Double and Boolean
        // keep their kind here; an Integer 5 leaves as the string "5".
        std::string sent;
    } cases[] = {
        {"Double", vm().newDouble(1.25), "[R8:1.25]"},
        {"Boolean true", vm().newBoolean(true), "[B:-1]"},
        {"Boolean false", vm().newBoolean(false), "[B:0]"},
        {"Integer as its text", vm().newInteger(5), "[S:5]"},
        {"Float as its text", vm().newFloat(2.5f), "[S:2.5]"},
        {"null", nullptr, "[null]"},
        {"Greek String", str(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"), "[S:\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = c.sent;
        if (expected.back() != ']') expected += "]";
        EXPECT_EQ(written(c.value), expected);
        // The cell setter has to send exactly what the range setter sends for the same object.
        EXPECT_EQ(written(c.value, GW(setCellValue)), expected);
        EXPECT_NO_JAVA_EXCEPTION();
    }
    // Greek text comes back unchanged, as value and as displayed text.
    call(GW(setCellValue), str(u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5"));
    EXPECT_EQ(text(call(GW(getCellValue))), u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5");
    EXPECT_EQ(text(call(GW(getCellText))), u"\u039A\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1 \u03BA\u03CC\u03C3\u03BC\u03B5");
}

TEST_F(ConversionTest, ArraysWrittenWithWidening) {
    auto objects = [](std::vector<jobject> items) { return vm().newObjectArray("java/lang/Object", items); };
    auto strings = [](std::vector<jobject> items) { return vm().newObjectArray("java/lang/String", items); };
    struct Case {
        const char* name;
        jobject value;
        // Elements are listed row by row after the dimensions. The widest row sets the column
        // count and shorter rows are filled with empty: rows of two and one give 2x2 with the last
        // element empty. If no item is an array, the block has one dimension. A null item is sent
        // as null there, but a null standing for a whole row leaves that row empty.
        std::string sent;
    } cases[] = {
        {"rows of different length", objects({objects({vm().newDouble(1), str(u"text")}), objects({vm().newBoolean(true)})}),
         "[A2x2[R8:1, S:text, B:-1, empty]]"},
        {"widened at the second row", objects({str(u"first"), strings({str(u"a"), str(u"b")})}),
         "[A2x2[S:first, empty, S:a, S:b]]"},
        {"one dimension", objects({str(u"a"), vm().newDouble(2), nullptr, vm().newInteger(3)}),
         "[A4[S:a, R8:2, null, S:3]]"},
        {"null rows stay empty", objects({nullptr, objects({str(u"x")}), nullptr}), "[A3x1[empty, S:x, empty]]"},
        {"widened twice", objects({objects({str(u"1")}), objects({str(u"1"), str(u"2")}), objects({str(u"1"), str(u"2"), str(u"3")})}),
         "[A3x3[S:1, empty, empty, S:1, S:2, empty, S:1, S:2, S:3]]"},
        {"first row empty", objects({objects({}), objects({str(u"a"), str(u"b")})}), "[A2x2[empty, empty, S:a, S:b]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Since written() accepts one call only, this also shows that a block goes over in a
        // single put, even after widening.
        EXPECT_EQ(written(c.value), c.sent);
        EXPECT_NO_JAVA_EXCEPTION();
    }
    // Deeper nesting goes through the scalar rule: the inner array's own text.
    const std::string deep = written(objects({objects({strings({str(u"x")})})}));
    // Java's text for an array ends in a hash that differs from run to run, so only the beginning
    // is compared; rfind from position 0 is a starts-with test.
    EXPECT_EQ(deep.rfind("[A1x1[S:[Ljava.lang.String;", 0), 0u) << deep;

    // A written block reads back as the same table.
    select(u"A1:B2");
    call(GW(setRangeValue), objects({objects({vm().newDouble(1), str(u"\u03B1")}), objects({vm().newBoolean(false)})}));
    EXPECT_EQ(tableCells(call(GW(getRangeValue))), (Rows{{"D:1", "S:\u03B1"}, {"B:0", "S:"}}));
    EXPECT_NO_JAVA_EXCEPTION();
}

TEST_F(ConversionTest, UnconvertibleValueRaisesMessage3AndWritesNothing) {
    call(GW(setCellValue), str(u"unchanged"));
    auto objects = [](std::vector<jobject> items) { return vm().newObjectArray("java/lang/Object", items); };
    // Arrays of a primitive type carry no objects to convert, whole or as a row.
    const jobject values[] = {vm().newDoubleArray({1.0, 2.0}), objects({vm().newDoubleArray({1.0})}),
                              objects({objects({str(u"a")}), vm().newIntArray({1})})};
    for (jobject value : values) {
        for (auto setter : {GW(setRangeValue), GW(setRangeFormula), GW(setCellValue)}) {
            recorder::log().clear();
            call(setter, value);
            expectGridwellException(kMessage3);
            EXPECT_TRUE(recorder::log().callsOf(dispid::Value).empty());
            // The formula setter goes through its own property, so both logs must be empty
            // whichever setter ran.
            EXPECT_TRUE(recorder::log().callsOf(dispid::Formula).empty());
        }
    }
    EXPECT_EQ(text(call(GW(getCellValue))), u"unchanged");
    // The next write converts afresh.
    call(GW(setCellValue), str(u"written"));
    EXPECT_EQ(text(call(GW(getCellValue))), u"written");
}

TEST_F(ConversionTest, ArraysThatAreNoTableReadAsErr) {
    // A three-dimensional array is no table.
    SAFEARRAYBOUND bounds[3] = {{1, 1}, {1, 1}, {1, 1}};
    VARIANT odd = make(VT_ARRAY | VT_VARIANT);
    // The single element is VT_EMPTY and would read as "S:" if it were reached. The expected
    // "#Err" therefore shows that the number of dimensions decides before any element is read.
    odd.parray = SafeArrayCreate(VT_VARIANT, 3, bounds);
    recorder::log().resultNext(dispid::Value, odd);
    // Read as one value it is "#Err" in a one-cell table.
    EXPECT_EQ(tableCells(call(GW(getRangeValue))), (Rows{{"S:#Err"}}));
    VariantClear(&odd);
    EXPECT_NO_JAVA_EXCEPTION();
}

TEST_F(ConversionTest, VmFailuresKeepTheVmExceptionAndWriteNothing) {
    call(GW(setCellValue), str(u"unchanged"));
    select(u"B2:C3");
    struct Case {
        const char* name;
        // Makes the VM fail in one particular place. It is set just before the native call, so the
        // preparations of the test run undisturbed.
        std::function<void()> fault;
        // Natives without a result return true here, leaving the exception as their only check;
        // the others must give null.
        std::function<bool()> callIsEmpty;
        std::string exception;
    } cases[] = {
        {"write without java.util.Date", [] { vm().hideClass("java/util/Date"); },
         [] { call(GW(setCellValue), str(u"x")); return true; }, "java.lang.NoClassDefFoundError"},
        {"message3 without getMessageString",
         [] { vm().hideMember("com/kelvo/gridwell/ExcelWorksheetAccessor", "getMessageString", "(Ljava/lang/String;)Ljava/lang/String;"); },
         [] { call(GW(setRangeValue), vm().newDoubleArray({1.0})); return true; }, "java.lang.NoSuchMethodError"},
        {"table row Vector not created", [] { vm().failAllocations("java/util/Vector"); },
         [] { return call(GW(getRangeValue)) == nullptr; }, "java.lang.OutOfMemoryError"},
        {"worksheet name array not created", [] { vm().failAllocations("[Ljava/lang/String;"); },
         [] { return call(GW(getWorksheets)) == nullptr; }, "java.lang.OutOfMemoryError"},
        {"no java.awt.Rectangle", [] { vm().hideClass("java/awt/Rectangle"); },
         [] { return call(GW(getRangeIndex)) == nullptr; }, "java.lang.NoClassDefFoundError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder::log().clear();
        c.fault();
        EXPECT_TRUE(c.callIsEmpty());
        // The faults are lifted before the exception is examined, so only the native call runs
        // under them and none reaches the next case.
        vm().clearFaults();
        auto e = takeException();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->className, c.exception);
        EXPECT_TRUE(recorder::log().callsOf(dispid::Value).size() <= 1u);  // a read at most, never a write
        // Building the table fails only after the value was read, so one read is allowed while a
        // put is not.
        for (const auto& call : recorder::log().callsOf(dispid::Value)) EXPECT_NE(call.kind, DISPATCH_PROPERTYPUT);
    }
    select(u"B2");
    EXPECT_EQ(text(call(GW(getCellValue))), u"unchanged");
}

// Thousands of cells each way: the conversions hold only a few local references at a
// time, so the VM sees no frame outgrow its capacity and no rule broken.
TEST_F(ConversionTest, LargeTablesLeaveNoReferencesBehind) {
    const int rows = 200, columns = 25;
    JNIEnv* env = vm().env();
    // 5000 Doubles and 200 rows make 5200 references, twice that is 10400, and 16 are spare. The
    // frame must hold them all, or the test's own references would raise the warnings it looks
    // for.
    env->PushLocalFrame(2 * (rows * columns + rows) + 16);  // the data, then the table read back
    std::vector<jobject> lines;
    for (int r = 0; r < rows; ++r) {
        std::vector<jobject> cells;
        for (int c = 0; c < columns; ++c) cells.push_back(vm().newDouble(r * 100.0 + c));
        lines.push_back(vm().newObjectArray("java/lang/Object", cells));
    }
    jobject data = vm().newObjectArray("java/lang/Object", lines);
    // Y is the 25th column, so the selection fits the 200 by 25 block exactly.
    select(u"A1:Y200");
    // Counted after the data is built, so only warnings from the two transfers make a difference.
    const std::size_t warnings = vm().warnings().size();
    call(GW(setRangeValue), data);
    EXPECT_NO_JAVA_EXCEPTION();
    jobject table = call(GW(getRangeValue));
    EXPECT_NO_JAVA_EXCEPTION();
    const auto all = vm().warnings();
    EXPECT_EQ(all.size(), warnings) << all.back();
    EXPECT_TRUE(vm().violations().empty()) << vm().violationReport();
    // Unpacked only after the checks above, so references taken while reading the table cannot
    // affect them.
    const Rows read = tableCells(table);
    ASSERT_EQ(read.size(), static_cast<std::size_t>(rows));
    EXPECT_EQ(read.back().size(), static_cast<std::size_t>(columns));
    // The last cell is row 199, column 24: 199 * 100 + 24 = 19924.
    EXPECT_EQ(read.back().back(), "D:19924");
    env->PopLocalFrame(nullptr);
}
