/*
 * Checks the spreadsheet engine directly, inside the test process: addresses, dates and number
 * formats as plain functions, then a workbook's formulas, ranges, notes, protection, sheets and
 * file form. Tests of the last group start with a fresh workbook of three sheets, write entries
 * through setValues or its relatives and read back values, displayed texts or formulas. Rows and
 * columns of a sheet count from 1, while positions in a Grid count from 0. Refused operations
 * throw a Failure, which a helper catches so that its code and description can be compared.
 */
#include "sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace sheet;

namespace {

std::string u8(const Text& t) { return toUtf8(t); }

// Writing takes a grid even for one cell, so a single entry is wrapped as 1x1.
Grid<Entry> one(Entry e) {
    Grid<Entry> g(1, 1);
    g.at(0, 0) = std::move(e);
    return g;
}
// A text entry is treated as if typed into the cell, so it may turn into a number, a boolean, an
// error or a formula. The other kinds state their type outright.
Entry text(const Text& t) { Entry e; e.kind = Entry::Kind::Text; e.text = t; return e; }
Entry number(double d) { Entry e; e.kind = Entry::Kind::Number; e.number = d; return e; }
// The date serial goes into the same field as a plain number; the kind alone tells them apart and
// decides how the cell is presented.
Entry date(double d) { Entry e; e.kind = Entry::Kind::Date; e.number = d; return e; }
Entry currency(double d) { Entry e; e.kind = Entry::Kind::Currency; e.number = d; return e; }

// The optional is dereferenced without a check, so the address must be one that parseA1 accepts.
Rect at(const char* a1) { return *parseA1(fromAscii(a1)); }

struct Book : ::testing::Test {
    Workbook book{u"Book1", 3};
    // The reference stays with the sheet that was first at construction, even after another is
    // inserted before it. It is initialised from book, so book has to be declared first.
    Worksheet& ws = *book.sheets()[0];
    void put(const char* a1, Entry e) { ws.setValues(at(a1), one(std::move(e))); }
    // Only the top left cell of the address is read, here and in shown().
    Value value(const char* a1) { Rect r = at(a1); return ws.value(r.row1, r.col1).value; }
    Text shown(const char* a1) { Rect r = at(a1); return ws.text(r.row1, r.col1); }
};

// The exception is returned as a copy for the caller to inspect. If nothing is thrown, the test is
// marked as failed and a default Failure comes back, so later comparisons still run.
Failure failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Failure& x) {
        return x;
    }
    ADD_FAILURE() << "no failure";
    return {};
}

} // namespace

TEST(Address, ParsesAndFormatsA1) {
    struct Case { const char* in; Rect rect; const char* out; };
    // A Rect lists top row, left column, bottom row, right column. Corners may come in either
    // order: D5:B2 becomes {2, 2, 5, 4}. Whole columns or rows extend to the limits of the sheet.
    const Case cases[] = {
        {"B2", {2, 2, 2, 2}, "$B$2"},
        {"$c$2:f4", {2, 3, 4, 6}, "$C$2:$F$4"},
        {"D5:B2", {2, 2, 5, 4}, "$B$2:$D$5"},
        {"A:C", {1, 1, kMaxRows, 3}, "$A$1:$C$1048576"},
        {"2:4", {2, 1, 4, kMaxColumns}, "$A$2:$XFD$4"},
        {"XFD1048576", {kMaxRows, kMaxColumns, kMaxRows, kMaxColumns}, "$XFD$1048576"},
    };
    for (const auto& c : cases) {
        auto r = parseA1(fromAscii(c.in));
        ASSERT_TRUE(r) << c.in;
        EXPECT_EQ(*r, c.rect) << c.in;
        EXPECT_EQ(u8(formatA1(*r)), c.out) << c.in;
    }
    // XFE1 and A1048577 lie one past the last column and row. A lone "A" is refused although "A:C"
    // is accepted, since whole columns need both ends.
    for (const char* bad : {"", "A0", "XFE1", "A1048577", "1A", "A1:", "$$A1", "Sales", "A", "A1:B2:C3"})
        EXPECT_FALSE(parseA1(fromAscii(bad))) << bad;
}

TEST(Dates, SplitAndMakeAgreeOverTheWholeRange) {
    struct Case { double serial; DateParts parts; };
    // Day 0 is 30 December 1899. The fraction of a negative serial still counts forward from
    // midnight, so -1.25 is day -1, 29 December, plus a quarter of a day: 06:00.
    const Case cases[] = {
        {0, {1899, 12, 30, 0, 0, 0}},
        {1, {1899, 12, 31, 0, 0, 0}},
        {61, {1900, 3, 1, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},
        {-657434, {100, 1, 1, 0, 0, 0}},
        {2958465 + 86399.0 / 86400, {9999, 12, 31, 23, 59, 59}},
        {36526 + (12 * 3600 + 30 * 60 + 15) / 86400.0, {2000, 1, 1, 12, 30, 15}},
        {36526 + 0.4999999 / 86400, {2000, 1, 1, 0, 0, 0}},   // rounds to the second
        {36526 + 86399.6 / 86400, {2000, 1, 2, 0, 0, 0}},     // the rounding carries into the next day
    };
    for (const auto& c : cases) {
        DateParts p = splitOleDate(c.serial);
        EXPECT_EQ(std::tie(p.year, p.month, p.day, p.hour, p.minute, p.second),
                  std::tie(c.parts.year, c.parts.month, c.parts.day, c.parts.hour, c.parts.minute, c.parts.second))
            << c.serial;
    }
    for (double day = -657434; day <= 2958465; day += 997.3) {
        // Half a day is added away from zero, which means noon on both sides: -3.5 is noon of day
        // -3. Adding 0.5 to a negative day would name the day after instead.
        double whole = std::trunc(day) + (day < 0 ? -0.5 : 0.5);
        EXPECT_NEAR(makeOleDate(splitOleDate(whole)), whole, 1e-9) << day;
    }
}

TEST(Formats, DisplayedTextFollowsTheNumberFormat) {
    struct Case { Value v; const char16_t* format; const char16_t* shown; };
    const double noon2000 = 36526 + (12 * 3600 + 30 * 60 + 15) / 86400.0;
    // General shortens to what fits, so 0.1 + 0.2 shows 0.3, and 1e11 changes to exponent form. A
    // second section formats negative numbers and supplies its own sign, hence (2.00) without a
    // minus. A negative date has no display and fills the cell with number signs, while texts pass
    // through number formats unchanged.
    const Case cases[] = {
        {Value::num(1234.5), u"General", u"1234.5"},
        {Value::num(1.0 / 3), u"General", u"0.333333333"},
        {Value::num(-2.0 / 3), u"General", u"-0.666666667"},
        {Value::num(1e11), u"General", u"1E+11"},
        {Value::num(123456789012.0), u"General", u"1.23457E+11"},
        {Value::num(0.1 + 0.2), u"General", u"0.3"},
        {Value::num(0.5), u"0.00", u"0.50"},
        {Value::num(2), u"0.000", u"2.000"},
        {Value::num(-1234.567), u"#,##0.00", u"-1,234.57"},
        {Value::num(1234567), u"#,##0", u"1,234,567"},
        {Value::num(0.25), u"0%", u"25%"},
        {Value::num(-2), u"0.00;(0.00)", u"(2.00)"},
        {Value::num(1234.5), u"$#,##0.00", u"$1,234.50"},
        {Value::num(1234.5), u"#,##0.00 \"€\"", u"1,234.50 €"},
        {Value::num(-3), u"[$€-408]#,##0.00", u"-€3.00"},
        {Value::num(noon2000), u"m/d/yyyy h:mm", u"1/1/2000 12:30"},
        {Value::num(noon2000), u"dd/mm/yyyy hh:mm:ss", u"01/01/2000 12:30:15"},
        {Value::num(noon2000), u"d mmmm yyyy", u"1 January 2000"},
        {Value::num(noon2000), u"dddd h:mm AM/PM", u"Saturday 12:30 PM"},
        {Value::num(-5), u"m/d/yyyy", u"########"},
        {Value::num(7), u"@", u"7"},
        {Value::str(u"Καλημέρα"), u"0.00", u"Καλημέρα"},
        {Value::boolean_(true), u"General", u"TRUE"},
        {Value::err(ErrorValue::Div0), u"General", u"#DIV/0!"},
        {Value::empty(), u"0.00", u""},
    };
    for (const auto& c : cases) EXPECT_EQ(u8(formatValue(c.v, c.format)), u8(c.shown)) << u8(c.format);

    struct Kind { const char16_t* format; FormatKind kind; };
    // Quoted text does not count towards the kind: the letters of "day" would otherwise make the
    // last format a date.
    const Kind kinds[] = {{u"General", FormatKind::General}, {u"0.00", FormatKind::Number},
                          {u"m/d/yyyy", FormatKind::Date},   {u"hh:mm", FormatKind::Date},
                          {u"$#,##0.00", FormatKind::Currency}, {u"[$€-408] #,##0", FormatKind::Currency},
                          {u"@", FormatKind::Text},            {u"\"day\" 0", FormatKind::Number}};
    for (const auto& k : kinds) EXPECT_EQ(formatKind(k.format), k.kind) << u8(k.format);
}

TEST_F(Book, FormulasEvaluate) {
    put("A1", number(10));
    put("A2", number(20));
    put("A3", text(u"x"));
    put("A4", number(0));
    book.sheets()[1]->setValues(at("B2"), one(number(7)));
    // The name points to B2 on the second sheet, which holds 7, so a formula on the first sheet
    // can reach it without naming the sheet.
    book.defineName(u"Rate", book.sheets()[1], at("B2"));
    struct Case { const char16_t* formula; Value expected; };
    // SUM skips the text in A3 and gives 10 + 20 + 0 = 30, whereas the operator in A1+A3 turns it
    // into #VALUE!. The empty A9 counts as 0, also as a divisor. An error inside an expression
    // carries through the rest of it.
    const Case cases[] = {
        {u"=1+2*3", Value::num(7)},
        {u"=(1+2)*3-4/8", Value::num(8.5)},
        {u"=-A1+A2", Value::num(10)},
        {u"=2^10", Value::num(1024)},
        {u"=SUM(A1:A4)", Value::num(30)},
        {u"=SUM(A1,A2,5)+A9", Value::num(35)},
        {u"=A1/A4", Value::err(ErrorValue::Div0)},
        {u"=A1/A9", Value::err(ErrorValue::Div0)},
        {u"=SUM(A1:A2)/0+1", Value::err(ErrorValue::Div0)},
        {u"=A1+A3", Value::err(ErrorValue::Value)},
        {u"=Sheet2!B2*2", Value::num(14)},
        {u"='Sheet2'!$B$2+Rate", Value::num(14)},
        {u"=Missing+1", Value::err(ErrorValue::Name)},
        {u"=NOPE(1)", Value::err(ErrorValue::Name)},
        {u"=\"a\"&\"β\"&1", Value::str(u"aβ1")},
        {u"=TRUE+1", Value::num(2)},
        {u"=A9", Value::num(0)},
    };
    for (const auto& c : cases) {
        put("C1", text(c.formula));
        EXPECT_EQ(value("C1"), c.expected) << u8(c.formula);
    }
    put("F1", number(1)); // a long chain is followed to its end
    // Each cell adds 1 to the one above, so row n holds n. Reading the last cell needs the values
    // of all 1499 before it.
    for (int row = 2; row <= 1500; ++row)
        ws.setValues({row, 6, row, 6}, one(text(u"=F" + fromAscii(std::to_string(row - 1)) + u"+1")));
    EXPECT_EQ(value("F1500"), Value::num(1500));

    put("D1", text(u"=D2+1"));
    put("D2", text(u"=D1+1"));
    // D1 asks for D2, which asks for D1 again; that inner D1 counts as 0, so D2 is 1 and D1 is 2.
    EXPECT_EQ(value("D1"), Value::num(2)); // a circular reference counts its far end as 0

    // Formulas that cannot be parsed are refused when written, unlike unknown names or functions,
    // which are stored and evaluate to #NAME?.
    for (const char16_t* bad : {u"=1+", u"=SUM(A1", u"=A1:", u"=)", u"=1 2", u"=\"open"}) {
        Failure f = failureOf([&] { put("E1", text(bad)); });
        EXPECT_EQ(f.code, kAppError) << u8(bad);
    }
    EXPECT_EQ(ws.find(5, 1), nullptr); // a refused formula writes nothing

    // The shift is one row down and two columns right. Parts marked with $ stay, so C$3 becomes
    // E$3 and $D4 becomes $D5; ranges and references to other sheets move likewise.
    EXPECT_EQ(u8(shiftFormula(u"=A1+$B$2+C$3+$D4+SUM(A1:B2)+Sheet2!A1", 1, 2)),
              "=C2+$B$2+E$3+$D5+SUM(C2:D3)+Sheet2!C2");
    // One row above A1 lies outside the sheet, so the reference turns into an error and does not
    // wrap round.
    EXPECT_EQ(u8(shiftFormula(u"=A1", -1, 0)), "=#REF!");
}

TEST_F(Book, WritingFollowsTheEntryRules) {
    struct Case { const char16_t* typed; Value stored; };
    // Surrounding blanks are ignored for numbers, a percent sign divides by 100, and a leading
    // apostrophe forces text without being stored. What fits no rule, such as 1.2.3, stays a text.
    const Case cases[] = {
        {u"5", Value::num(5)},        {u" -1.5e3 ", Value::num(-1500)}, {u"50%", Value::num(0.5)},
        {u"'5", Value::str(u"5")},    {u"true", Value::boolean_(true)}, {u"#N/A", Value::err(ErrorValue::NA)},
        {u"Ωμέγα", Value::str(u"Ωμέγα")}, {u"", Value::empty()},         {u"1.2.3", Value::str(u"1.2.3")},
    };
    for (const auto& c : cases) {
        put("A1", text(c.typed));
        EXPECT_EQ(value("A1"), c.stored) << u8(c.typed);
    }
    // The format must be set before the entry is written, because it decides whether "5" is read
    // as a number.
    ws.setFormat(at("B1"), u"@");
    put("B1", text(u"5"));
    EXPECT_EQ(value("B1"), Value::str(u"5")); // a text-formatted cell keeps texts as they are

    put("C1", date(36526.5));
    put("C2", currency(12.5));
    EXPECT_EQ(ws.value(1, 3).presentation, Presentation::Date);
    EXPECT_EQ(u8(shown("C1")), "1/1/2000 12:00");
    EXPECT_EQ(ws.value(2, 3).presentation, Presentation::Currency);
    EXPECT_EQ(u8(shown("C2")), "$12.50");
    // The text for editing includes the seconds, though the displayed text of the same cell leaves
    // them out.
    EXPECT_EQ(u8(ws.formulas(at("C1")).at(0, 0)), "1/1/2000 12:00:00");
}

TEST_F(Book, RangesWriteAndReadAsBlocks) {
    Grid<Entry> row(1, 2);
    row.at(0, 0) = number(1);
    row.at(0, 1) = text(u"x");
    ws.setValues(at("A1:C2"), row); // one row repeats down; a column beyond it gets #N/A
    // The grid is zero-based and relative to the range, so at(0, 2) is C1, the column the written
    // row did not reach.
    auto g = ws.values(at("A1:C2"));
    EXPECT_EQ(g.at(1, 0).value, Value::num(1));
    EXPECT_EQ(g.at(1, 1).value, Value::str(u"x"));
    EXPECT_EQ(g.at(0, 2).value, Value::err(ErrorValue::NA));

    ws.setFormulas(at("D1:D3"), one(text(u"=A1*2")));
    // A single formula moves along the range, so D2 refers to A2 and D3 to the empty A3, which
    // gives 0.
    EXPECT_EQ(u8(ws.formulas(at("D2")).at(0, 0)), "=A2*2");
    EXPECT_EQ(value("D2"), Value::num(2));
    EXPECT_EQ(value("D3"), Value::num(0));

    // These queries have three answers: all cells, none, or nullopt when the range is mixed. The
    // common text and format below follow the same idea and return nullopt when cells differ.
    EXPECT_EQ(ws.hasFormula(at("D1:D3")), std::optional<bool>(true));
    EXPECT_EQ(ws.hasFormula(at("C1:D3")), std::nullopt);
    EXPECT_EQ(ws.hasFormula(at("A1:B2")), std::optional<bool>(false));
    EXPECT_EQ(ws.commonText(at("A1:A2")), std::optional<Text>(u"1"));
    EXPECT_EQ(ws.commonText(at("A1:B1")), std::nullopt);
    EXPECT_EQ(ws.commonText(at("A1:A3")), std::nullopt);    // an empty cell shows ""
    EXPECT_EQ(ws.commonText(at("H1:H9")), std::optional<Text>(u""));
    ws.setFormat(at("A1:A2"), u"0.00");
    EXPECT_EQ(ws.commonFormat(at("A1:A2")), std::optional<Text>(u"0.00"));
    EXPECT_EQ(ws.commonFormat(at("A1:A3")), std::nullopt);
    EXPECT_EQ(ws.commonFormat(at("H1:H9")), std::optional<Text>(u"General"));
    // The used range is the box around all content, and D3 sets its last row and column.
    EXPECT_EQ(ws.usedRange(), at("A1:D3"));

    ws.setArrayFormula(at("F1:F2"), u"=SUM(A1:A2)");
    EXPECT_EQ(ws.hasArray(at("F1:F2")), std::optional<bool>(true));
    EXPECT_EQ(ws.hasArray(at("F1:F3")), std::nullopt);
    // Both cells of the array show the result of the one formula, 1 + 1 = 2, with no shift for the
    // second row.
    EXPECT_EQ(value("F2"), Value::num(2));
    Failure part = failureOf([&] { put("F1", number(1)); });
    EXPECT_EQ(u8(part.description), "You can't change part of an array.");
    // The array has to be cleared as a whole, since a write to one of its cells has just been
    // refused.
    ws.clear(at("F1:F2"), true, false, false);
    EXPECT_EQ(ws.hasArray(at("F1:F2")), std::optional<bool>(false));

    EXPECT_THROW(ws.values(*parseA1(u"A:XFD")), Failure); // a whole sheet is too big to hand out at once
    // This query still answers for a whole sheet of some 17 billion cells, although reading the
    // values of the same range throws.
    EXPECT_EQ(ws.hasFormula(*parseA1(u"A:XFD")), std::nullopt);
}

TEST_F(Book, NotesMoveInPiecesOf255) {
    Text note;
    // The pattern repeats every 78 characters, and 255 is no multiple of that, so a piece that is
    // swapped, lost or repeated changes the text and is noticed.
    for (int i = 0; i < 600; ++i) note += static_cast<char16_t>(i % 3 == 0 ? u'α' : u'a' + i % 26);
    // written the way a client writes long notes: 255 characters at 1, 256 and 511
    for (int start = 1; start <= 600; start += 255)
        ws.noteText(2, 2, note.substr(static_cast<size_t>(start - 1), 255), false, start, std::nullopt);
    Text back;
    for (int start = 1;; start += 255) {
        Text piece = ws.noteText(2, 2, std::nullopt, false, start, 255);
        if (piece.empty()) break;
        EXPECT_LE(piece.size(), 255u);
        back += piece;
    }
    EXPECT_EQ(back, note);

    // Starting at 1 without a length replaces the whole 600-character note, so nothing of it
    // remains behind "short".
    ws.noteText(2, 2, Text(u"short"), false, 1, std::nullopt); // without Length the rest goes
    EXPECT_EQ(u8(ws.noteText(2, 2, std::nullopt, false, 1, std::nullopt)), "short");
    // Two characters from position 2 are replaced: s + OR + rt.
    ws.noteText(2, 2, Text(u"OR"), false, 2, 2); // with Length only that many are replaced
    EXPECT_EQ(u8(ws.noteText(2, 2, std::nullopt, false, 1, 255)), "sORrt");
    EXPECT_EQ(u8(ws.noteText(2, 2, std::nullopt, false, 2, 3)), "ORr");
    // The result of a write is also limited to 255 characters, although 400 were given.
    EXPECT_EQ(ws.noteText(2, 2, Text(400, u'x'), false, 1, std::nullopt).size(), 255u);
    ws.noteText(2, 2, std::nullopt, true, 1, std::nullopt); // Null removes the note
    // The note was all this cell held, so removing it removes the cell's record too.
    EXPECT_EQ(ws.find(2, 2), nullptr);
    // Positions count from 1, so a start of 0 is refused.
    EXPECT_THROW(ws.noteText(2, 2, std::nullopt, false, 0, 1), Failure);
}

TEST_F(Book, ProtectionAsksForThePassword) {
    put("A1", number(1));
    ws.protect(u"κλειδί");
    EXPECT_TRUE(ws.protectedContents());
    using Op = std::function<void()>;
    // Contents, format, clearing and notes each have their own way into the sheet, so each must
    // check the protection by itself.
    const Op writes[] = {
        [&] { put("A1", number(2)); },
        [&] { ws.setFormat(at("A1"), u"0.00"); },
        [&] { ws.clear(at("A1"), true, true, true); },
        [&] { ws.noteText(1, 1, Text(u"n"), false, 1, std::nullopt); },
    };
    for (const auto& w : writes)
        EXPECT_EQ(u8(failureOf(w).description), "The cell or chart that you are trying to change is protected and therefore read-only.");
    EXPECT_EQ(value("A1"), Value::num(1));
    // Passwords distinguish capitals from small letters, unlike sheet names.
    EXPECT_EQ(failureOf([&] { ws.unprotect(u"ΚΛΕΙΔΊ"); }).code, kAppError);
    ws.unprotect(u"κλειδί");
    put("A1", number(2));
    ws.unprotect(u"anything"); // not protected: nothing to check

    book.protect(u"");
    EXPECT_TRUE(book.protectedStructure());
    // The lock on the workbook is separate from that on a sheet: ws is unprotected by now, yet it
    // cannot be renamed while the structure is locked.
    EXPECT_THROW(book.addSheet(), Failure);
    EXPECT_THROW(ws.rename(u"Other"), Failure);
    book.unprotect(u"");
    EXPECT_FALSE(book.protectedStructure());
}

TEST_F(Book, SheetsAreAddedNamedAndDeleted) {
    // This handle keeps the sheet object alive after the workbook drops it, so deleted() can still
    // be asked at the end.
    auto original = book.sheets()[0];
    auto added = book.addSheet(); // before the active (first) sheet
    EXPECT_EQ(u8(added->name()), "Sheet4");
    EXPECT_EQ(book.sheets()[0], added);
    // Names are compared without regard to case, so "sheet2" collides with Sheet2.
    EXPECT_EQ(u8(failureOf([&] { added->rename(u"sheet2"); }).description), "That name is already taken. Try a different one.");
    added->rename(u"Σύνολο");
    EXPECT_EQ(book.sheet(u"ΣΎΝΟΛΟ"), nullptr); // accented capitals are different letters here
    EXPECT_EQ(book.sheet(u"σύνολο"), added);
    // The last name has 32 characters, one more than the 31 a sheet name may have.
    for (const char16_t* bad : {u"", u"a:b", u"[x]", u"'q", u"12345678901234567890123456789012"})
        EXPECT_THROW(added->rename(bad), Failure) << u8(bad);
    while (book.sheets().size() > 1) book.deleteSheet(book.sheets().back());
    // The loop above removed sheets from the back, the first one of the workbook included, until
    // the added sheet was the last left. That one cannot be deleted.
    EXPECT_EQ(u8(failureOf([&] { book.deleteSheet(book.sheets()[0]); }).description),
              "A workbook must contain at least one visible worksheet.");
    EXPECT_TRUE(original->deleted());
}

TEST_F(Book, FileKeepsEverythingAndChecksThePassword) {
    // The file separates fields by tabs and records by line ends, so these characters and the
    // backslash must be escaped to survive in a cell.
    put("A1", text(u"Ελληνικά\tμε\nγραμμές\\"));
    put("B2", text(u"=A9+1"));
    ws.setArrayFormula(at("C1:C2"), u"=1/0");
    put("D4", date(36526.25));
    ws.noteText(4, 4, Text(u"σημείωση"), false, 1, std::nullopt);
    ws.setFormat(at("E5"), u"0.00");
    book.sheets()[1]->rename(u"Δεύτερο");
    book.sheets()[1]->protect(u"pw");
    book.defineName(u"Total", book.sheets()[1], at("B2:C3"));
    book.openPasswordHash = passwordHash(u"open");
    book.readOnlyRecommended = true;

    std::string bytes = book.save();
    auto back = Workbook::load(bytes, u"open", u"x.xls");
    // Loading and saving again must give identical bytes, which also covers details that the
    // checks below do not look at one by one.
    EXPECT_EQ(back->save(), bytes);
    EXPECT_TRUE(back->saved());
    Worksheet& w = *back->sheets()[0];
    EXPECT_EQ(w.value(1, 1).value, value("A1"));
    EXPECT_EQ(w.value(2, 2).value, Value::num(1));
    EXPECT_EQ(w.hasArray(at("C1:C2")), std::optional<bool>(true));
    EXPECT_EQ(w.value(4, 4).presentation, Presentation::Date);
    EXPECT_TRUE(back->sheet(u"Δεύτερο")->protectedContents());
    // The name is found in lower case although it was defined with a capital.
    EXPECT_EQ(back->findName(u"total")->rect, at("B2:C3"));

    // a fixture written by hand: protected structure and sheet, no passwords
    auto fixture = Workbook::load("SPREADSHEET-STANDIN-BOOK 1\nbook\t0\t0\t0\t0\t1\t0\t2\t0\n"
                                  "sheet\tSheet1\t1\t0\ncell\t1\t1\tn\t5\tGeneral\t\t\t-\nend\n",
                                  u"", u"f.xls");
    EXPECT_TRUE(fixture->protectedStructure());
    EXPECT_TRUE(fixture->sheets()[0]->protectedContents());
    EXPECT_EQ(fixture->sheets()[0]->value(1, 1).value, Value::num(5));

    EXPECT_EQ(failureOf([&] { Workbook::load(bytes, u"wrong", u"x.xls"); }).code, kAppError);
    EXPECT_THROW(Workbook::load(bytes, u"", u"x.xls"), Failure);
    // The first occurrence of from is replaced. If it is absent, replace throws, so a case cannot
    // pass on by mistake with undamaged bytes.
    auto damaged = [&](std::string from, std::string to) {
        std::string b = bytes;
        b.replace(b.find(from), from.size(), to);
        return b;
    };
    // Besides missing or surplus data, these cover a row below 1, a column past the last one, a
    // formula that does not parse, two sheets of the same name and an unknown escape.
    const std::string broken[] = {
        "", "hello", damaged("end\n", ""), damaged("cell\t1\t1", "cell\t0\t1"), damaged("cell\t1\t1", "cell\t1\t99999"),
        damaged("=A9+1", "=A9+"), damaged("sheet\tSheet3", "sheet\tSheet1"), bytes + "junk\n", damaged("\\t", "\\q"),
    };
    for (const auto& b : broken) {
        // The right password is given, so the failure must come from the damage and not from the
        // password check.
        Failure f = failureOf([&] { Workbook::load(b, u"open", u"x.xls"); });
        EXPECT_NE(u8(f.description).find("file format or file extension is not valid"), std::string::npos) << b.substr(0, 80);
    }
}
