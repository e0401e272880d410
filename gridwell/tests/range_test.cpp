// Range and cell operations: selection, position, notes, cells of a block, texts,
// formulas, clearing and names.
#include <functional>

#include "../src/automation.h"
#include "harness.h"

using namespace gwtest;
namespace dispid = gridwell::dispid;

namespace {

// Gives each test a new workbook with Sheet1 as the current worksheet. The helpers act on the
// library's one current range, so a selection stays in force for the native calls that follow.
class RangeTest : public GridwellTest {
protected:
    void SetUp() override {
        GridwellTest::SetUp();
        openApplicationWithWorkbook(u"range");
        call(GW(setXLWorksheet), str(u"Sheet1"));
        EXPECT_NO_JAVA_EXCEPTION();
        // Drops the calls made while opening the workbook, so that a test counts only its own.
        recorder::log().clear();
    }
    void TearDown() override {
        // A test that stopped early may leave an exception pending, and it has to go before the
        // next native call. The base TearDown runs last so that its checks cover the closing call
        // too.
        takeException();
        call(GW(closeXLApplication));
        GridwellTest::TearDown();
    }
    // The suffix after the double underscore is JNI's encoding of the parameter types and picks
    // the overload, with _2 standing for the semicolon of the String signature. A failed selection
    // leaves its exception pending for the caller.
    void select(const char16_t* address) { call(GW(setRangePtr__Ljava_lang_String_2), str(address)); }
    // EXPECT_TRUE does not stop the test, so a null result becomes a rectangle of -1 values, which
    // matches no real range.
    testjvm::Rectangle index() {
        jobject r = call(GW(getRangeIndex));
        EXPECT_TRUE(r);
        return r ? vm().rectangle(r) : testjvm::Rectangle{-1, -1, -1, -1};
    }
    // This moves the current range to the address. A test that goes on with its earlier range must
    // select it again.
    std::vector<std::vector<std::string>> values(const char16_t* address) {
        select(address);
        return tableCells(call(GW(getRangeValue)));
    }
};

using Rows = std::vector<std::vector<std::string>>;

}  // namespace

TEST_F(RangeTest, SelectionByEveryOverloadAndItsRectangle) {
    struct Case {
        const char* name;
        std::function<void()> select;
        testjvm::Rectangle expected;  // x = column, y = row, width = columns, height = rows
    } cases[] = {
        {"cell (2,3)", [] { call(GW(setRangePtr__II), jint(2), jint(3)); }, {3, 2, 1, 1}},
        {"block (2,3)-(4,6)", [] { call(GW(setRangePtr__IIII), jint(2), jint(3), jint(4), jint(6)); }, {3, 2, 4, 3}},
        {"address B2:D5", [this] { select(u"B2:D5"); }, {2, 2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.select();
        // For rows 2 to 4 and columns 3 to 6 the width is 6-3+1 = 4 and the height 4-2+1 = 3,
        // which gives {3, 2, 4, 3}.
        EXPECT_EQ(index(), c.expected);
        EXPECT_NO_JAVA_EXCEPTION();
    }
    recorder::log().clear();
    call(GW(setRangePtr__IIII), jint(2), jint(3), jint(4), jint(6));
    // The block is built from its two corner cells, each fetched by row and column, and the two
    // objects are then passed to Range.
    EXPECT_EQ(argsOfCalls(dispid::Default), (std::vector<std::string>{"[I4:2, I4:3]", "[I4:4, I4:6]"}));
    EXPECT_EQ(argsOfCalls(dispid::Range), std::vector<std::string>{"[obj, obj]"});

    // A defined name selects what it names.
    call(GW(createNamedRange), str(u"\u03A0\u03B5\u03C1\u03B9\u03BF\u03C7\u03AE"));
    EXPECT_NO_JAVA_EXCEPTION();
    // Moves away first, so that the rectangle checked below can only come from selecting the name.
    select(u"A1");
    select(u"\u03A0\u03B5\u03C1\u03B9\u03BF\u03C7\u03AE");
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_EQ(index(), (testjvm::Rectangle{3, 2, 4, 3}));

    // An address the application cannot read keeps the current range.
    select(u"B2:!!");
    // The exception must be taken before index() makes its next native call.
    auto e = takeException();
    ASSERT_TRUE(e);
    EXPECT_EQ(index(), (testjvm::Rectangle{3, 2, 4, 3}));
}

TEST_F(RangeTest, UsedRangeAsCurrentRangeAndItsRectangle) {
    select(u"C3");
    call(GW(setCellValue), str(u"a"));
    select(u"E7");
    call(GW(setCellValue), str(u"b"));
    recorder::log().clear();
    jobject used = call(GW(getUsedRangeIndex));
    ASSERT_TRUE(used);
    // The used range spans the two filled cells C3 and E7: columns 3 to 5 and rows 3 to 7, so
    // width 3 and height 5.
    EXPECT_EQ(vm().rectangle(used), (testjvm::Rectangle{3, 3, 3, 5}));
    EXPECT_EQ(recorder::log().callsOf(dispid::UsedRange).size(), 4u);  // taken anew for each value
    // The overload without parameters makes the used range the current one.
    call(GW(setRangePtr__));
    EXPECT_EQ(index(), (testjvm::Rectangle{3, 3, 3, 5}));
    EXPECT_NO_JAVA_EXCEPTION();
}

TEST_F(RangeTest, ValuesOfOneCellAndOfAnEmptyBlock) {
    select(u"B2");
    call(GW(setCellValue), vm().newDouble(5));
    jobject table = call(GW(getRangeValue));
    // A single cell still comes back as a table, with one row of one cell.
    EXPECT_EQ(tableCells(table), (Rows{{"D:5"}}));
    EXPECT_EQ(cellRepr(call(GW(getCellValue))), "D:5");
    // Empty cells arrive as empty strings, not as null, which cellRepr would show as "null".
    EXPECT_EQ(values(u"D4:E5"), (Rows{{"S:", "S:"}, {"S:", "S:"}}));
    // The outer Vector is made for the rows, each row for the columns.
    select(u"D4:F5");
    jobject block = call(GW(getRangeValue));
    ASSERT_TRUE(block);
    // D4:F5 has 2 rows and 3 columns. A Vector made without a size would start with a capacity of
    // 10, so these numbers show that the sizes were passed on.
    EXPECT_EQ(vm().vectorCapacity(block), 2u);
    EXPECT_EQ(vm().vectorCapacity(vm().vectorElements(block)[0]), 3u);
    EXPECT_NO_JAVA_EXCEPTION();
}

TEST_F(RangeTest, NotesMoveIn255CharacterPieces) {
    std::u16string note600;
    // Every third character is a Greek letter that takes two bytes in UTF-8, so pieces cut by
    // bytes instead of characters would not match.
    for (int i = 0; i < 600; ++i) note600 += static_cast<char16_t>(i % 3 == 0 ? u'\u03A9' : u'a' + i % 26);
    const std::string utf8 = testjvm::utf16ToUtf8(note600);
    // Cuts first and converts afterwards, so positions and lengths count UTF-16 units.
    auto piece = [&](std::size_t from, std::size_t n) { return testjvm::utf16ToUtf8(note600.substr(from, n)); };

    select(u"B2:C3");
    call(GW(setRangeNote), str(note600));
    EXPECT_NO_JAVA_EXCEPTION();
    // 600 characters split into 255, 255 and 90. Start positions count from 1, hence 1, 256 and
    // 511.
    EXPECT_EQ(argsOfCalls(dispid::NoteText),
              (std::vector<std::string>{"[S:" + piece(0, 255) + ", I4:1, -]", "[S:" + piece(255, 255) + ", I4:256, -]",
                                        "[S:" + piece(510, 90) + ", I4:511, -]"}));
    recorder::log().clear();
    EXPECT_EQ(text(call(GW(getRangeNote))), note600);
    // The third piece holds only the last 90 characters, yet a fourth read at 766, past the end of
    // the text, is expected as well.
    EXPECT_EQ(argsOfCalls(dispid::NoteText),
              (std::vector<std::string>{"[-, I4:1, I2:255]", "[-, I4:256, I2:255]", "[-, I4:511, I2:255]",
                                        "[-, I4:766, I2:255]"}));

    // Exactly 255 characters: one call; the cell's note is the first cell's.
    recorder::log().clear();
    call(GW(setCellNote), str(note600.substr(0, 255)));
    // A text that fills one piece exactly must not be followed by a second, empty piece.
    EXPECT_EQ(argsOfCalls(dispid::NoteText), (std::vector<std::string>{"[S:" + piece(0, 255) + ", I4:1, -]"}));
    EXPECT_EQ(argsOfCalls(dispid::Default), (std::vector<std::string>{"[I2:1, I2:1]"}));
    EXPECT_EQ(text(call(GW(getCellNote))), note600.substr(0, 255));

    // Null sends Null and stops; an empty text sends nothing.
    recorder::log().clear();
    // The cast gives the call template a jstring to deduce. A bare nullptr would have a type of
    // its own that is not the native's parameter type.
    call(GW(setRangeNote), static_cast<jstring>(nullptr));
    EXPECT_EQ(argsOfCalls(dispid::NoteText), (std::vector<std::string>{"[null, -, -]"}));
    recorder::log().clear();
    call(GW(setRangeNote), str(u""));
    EXPECT_TRUE(recorder::log().callsOf(dispid::NoteText).empty());
    select(u"H8");
    // A cell without a note reads as an empty string. A null result would show as "<null>" here.
    EXPECT_EQ(text(call(GW(getCellNote))), u"");
    EXPECT_NO_JAVA_EXCEPTION();
}

TEST_F(RangeTest, CellOperationsActOnTheFirstCellOnly) {
    select(u"B2:D4");
    call(GW(setCellValue), str(u"first"));
    call(GW(setCellFormat), str(u"0.00"));
    // The block read overlaps the range that was current, so a write that reached beyond B2 would
    // show in the other three cells.
    EXPECT_EQ(values(u"B2:C3"), (Rows{{"S:first", "S:"}, {"S:", "S:"}}));
    // values() has moved the current range to B2:C3, so the full block is selected again.
    select(u"B2:D4");
    call(GW(setCellFormula), str(u"=2*3"));
    EXPECT_EQ(cellRepr(call(GW(getCellFormula))), "S:=2*3");
    EXPECT_EQ(cellRepr(call(GW(getCellValue))), "D:6");
    // The formula gives 6, and the format 0.00 set on this cell earlier turns it into the text
    // "6.00".
    EXPECT_EQ(cellRepr(call(GW(getCellText))), "S:6.00");
    EXPECT_EQ(cellRepr(call(GW(getCellFormat))), "S:0.00");
    // In a JNI export name _1 stands for an underscore, so the Java method is hasFormula_Cell.
    EXPECT_EQ(cellRepr(call(GW(hasFormula_1Cell))), "B:1");
    EXPECT_EQ(cellRepr(call(GW(hasArray_1Cell))), "B:0");
    call(GW(createNamedCell), str(u"corner"));
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_EQ(index(), (testjvm::Rectangle{2, 2, 3, 3}));  // the range itself stays
    select(u"corner");
    EXPECT_EQ(index(), (testjvm::Rectangle{2, 2, 1, 1}));
    // Every cell native takes the cell as _Default(1, 1) of the range.
    recorder::log().clear();
    select(u"B2:D4");
    call(GW(clearCellContents));
    for (const auto& a : argsOfCalls(dispid::Default)) EXPECT_EQ(a, "[I2:1, I2:1]");
    EXPECT_EQ(values(u"B2"), (Rows{{"S:"}}));
    EXPECT_NO_JAVA_EXCEPTION();
}

TEST_F(RangeTest, TextsFormatsAndFlagsOfMixedRanges) {
    select(u"A1:B1");
    // A flat array fills the one row from left to right: A1 gets 1.5 and B1 gets 2.
    jobjectArray row = vm().newObjectArray("java/lang/Object", {vm().newDouble(1.5), vm().newDouble(2)});
    call(GW(setRangeValue), row);
    select(u"A1");
    call(GW(setRangeFormat), str(u"0.00"));
    select(u"A1:B1");
    EXPECT_EQ(call(GW(getRangeDefaultText)), nullptr);  // the cells show different texts
    EXPECT_EQ(call(GW(getRangeFormat)), nullptr);       // and have different formats
    recorder::log().clear();
    EXPECT_EQ(tableCells(call(GW(getRangeText))), (Rows{{"S:1.50", "S:2"}}));
    // The texts are read cell by cell, with row and column counted from 1 within the range, since
    // the range as a whole has no common text.
    EXPECT_EQ(argsOfCalls(dispid::Default), (std::vector<std::string>{"[I2:1, I2:1]", "[I2:1, I2:2]"}));
    EXPECT_EQ(recorder::log().callsOf(dispid::Text).size(), 2u);

    call(GW(setRangeFormat), str(u"0.00"));
    EXPECT_EQ(cellRepr(call(GW(getRangeFormat))), "S:0.00");
    select(u"B1");
    call(GW(setCellFormula), str(u"=A1*2"));
    select(u"A1:B1");
    EXPECT_EQ(call(GW(hasFormula)), nullptr);  // mixed
    // A cell that holds a constant gives its value as text where a formula cell gives its formula.
    EXPECT_EQ(tableCells(call(GW(getRangeFormula))), (Rows{{"S:1.5", "S:=A1*2"}}));
    select(u"B1");
    EXPECT_EQ(cellRepr(call(GW(hasFormula))), "B:1");
    // B1 is A1*2 = 3, shown with the format 0.00 that the whole range now has.
    EXPECT_EQ(cellRepr(call(GW(getRangeDefaultText))), "S:3.00");
    // Null format goes to the application as Null.
    recorder::log().clear();
    call(GW(setRangeFormat), static_cast<jstring>(nullptr));
    call(GW(setCellFormat), static_cast<jstring>(nullptr));
    EXPECT_EQ(argsOfCalls(dispid::NumberFormat), (std::vector<std::string>{"[null]", "[null]"}));
    takeException();  // what the application does with Null is its own
}

TEST_F(RangeTest, ClearingRangeAndCell) {
    struct Case {
        const char* name;
        // The eight natives share one function type, so the type of one serves for the whole
        // table.
        decltype(GW(clear)) fn;
        DISPID member;
        bool onCell;
    } cases[] = {
        {"clear", GW(clear), dispid::Clear, false},
        {"clearContents", GW(clearContents), dispid::ClearContents, false},
        {"clearFormats", GW(clearFormats), dispid::ClearFormats, false},
        {"clearNotes", GW(clearNotes), dispid::ClearNotes, false},
        {"clearCell", GW(clearCell), dispid::Clear, true},
        {"clearCellContents", GW(clearCellContents), dispid::ClearContents, true},
        {"clearCellFormats", GW(clearCellFormats), dispid::ClearFormats, true},
        {"clearCellNotes", GW(clearCellNotes), dispid::ClearNotes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass fills both cells again, because the pass before has cleared some of what they
        // held.
        select(u"A1:B1");
        call(GW(setRangeValue), vm().newObjectArray("java/lang/Object", {str(u"x"), str(u"y")}));
        call(GW(setRangeFormat), str(u"0.00"));
        call(GW(setRangeNote), str(u"n"));
        recorder::log().clear();
        call(c.fn);
        EXPECT_NO_JAVA_EXCEPTION();
        EXPECT_EQ(recorder::log().callsOf(c.member).size(), 1u);
        // The cell variants fetch the first cell once through _Default, while the range variants
        // call the member on the range directly.
        EXPECT_EQ(recorder::log().callsOf(dispid::Default).size(), c.onCell ? 1u : 0u);
        // Clear removes contents, formats and notes together, and each of the other members
        // removes only its own kind.
        const bool contents = c.member == dispid::Clear || c.member == dispid::ClearContents;
        const bool formats = c.member == dispid::Clear || c.member == dispid::ClearFormats;
        const bool notes = c.member == dispid::Clear || c.member == dispid::ClearNotes;
        select(u"B1");  // never cleared by the cell natives
        // For clearCell B1 keeps "y" while A1 is emptied. For clear both are emptied, and for
        // clearFormats both keep their values.
        EXPECT_EQ(cellRepr(call(GW(getCellValue))), contents && !c.onCell ? "S:" : "S:y");
        select(u"A1");
        EXPECT_EQ(cellRepr(call(GW(getCellValue))), contents ? "S:" : "S:x");
        EXPECT_EQ(cellRepr(call(GW(getCellFormat))), formats ? "S:General" : "S:0.00");
        EXPECT_EQ(text(call(GW(getCellNote))), notes ? u"" : u"n");
    }
}
