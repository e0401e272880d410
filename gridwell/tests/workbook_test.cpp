// Application, workbook and worksheet operations: every transition of the current
// application, workbook and worksheet, and the exact calls the application receives.
#include <chrono>
#include <functional>
#include <thread>

#include "../src/automation.h"
#include "harness.h"

using namespace gwtest;
namespace dispid = gridwell::dispid;

namespace {

// The returned length leaves out the terminating NUL, so it fits the string constructor directly.
std::wstring currentDirectory() {
    wchar_t b[MAX_PATH];
    const DWORD n = GetCurrentDirectoryW(MAX_PATH, b);
    return std::wstring(b, n);
}

// Succeeds for a folder as well, since it only asks whether the path has attributes.
bool fileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits a little for the application's process to end after Quit.
bool applicationEnded() {
    // Up to 50 questions with 100 ms between them, so a process that does not end costs about five
    // seconds before the test fails.
    for (int i = 0; i < 50; ++i) {
        if (!recorder::lastApplicationAnswers()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The worksheet has to be chosen first: the range is taken from the current worksheet and does not
// follow a later change of sheet.
void selectCell(const char16_t* sheet, const char16_t* address) {
    call(GW(setXLWorksheet), str(sheet));
    call(GW(setRangePtr__Ljava_lang_String_2), str(address));
}

// Asks the library for the sheets of its current workbook, so tests also use it to find out which
// workbook is current. A null array gives an empty list.
std::vector<std::u16string> worksheetNames() {
    std::vector<std::u16string> out;
    jobject names = call(GW(getWorksheets));
    if (names)
        for (jobject n : vm().arrayElements(names)) out.push_back(text(n));
    return out;
}

// Goes to the recorded object directly, past the library. The password stays owned here, because
// invokeOn passes it on as a shallow copy. A failed assertion leaves only this helper, and the
// calling test goes on.
void protectObject(IDispatch* object, const wchar_t* password) {
    VARIANT pw;
    VariantInit(&pw);
    pw.vt = VT_BSTR;
    pw.bstrVal = SysAllocString(password);
    ASSERT_EQ(recorder::invokeOn(object, 0x11A /* Protect */, DISPATCH_METHOD, {pw}), S_OK);
    VariantClear(&pw);
}

}  // namespace

TEST_F(GridwellTest, OpeningTheApplicationSwitchesAlertsOffAndSetsTheFolder) {
    call(GW(openXLApplication));
    EXPECT_NO_JAVA_EXCEPTION();
    // Entries are the member's DISPID in hex and the kind of call, in the order the calls were
    // made. Alerts go off before anything else is asked of the application.
    EXPECT_EQ(memberSequence(), (std::vector<std::string>{"157 put", "40E put"}));
    EXPECT_EQ(argsOfCalls(dispid::DisplayAlerts), std::vector<std::string>{"[B:0]"});
    EXPECT_EQ(argsOfCalls(dispid::DefaultFilePath),
              std::vector<std::string>{"[S:" + testjvm::utf16ToUtf8(u16(currentDirectory())) + "]"});
    // A second start makes the new instance current; the first is let go, not quit.
    call(GW(openXLApplication));
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_TRUE(recorder::log().callsOf(dispid::Quit).empty());
    // The recorder keeps just the newest application, so this asks the second instance. That the
    // first one was not quit is shown by the empty list of Quit calls above.
    EXPECT_TRUE(recorder::lastApplicationAnswers());
    call(GW(closeXLApplication));
    EXPECT_NO_JAVA_EXCEPTION();
    // Two applications were started but one Quit is logged, the one for the current instance.
    EXPECT_EQ(recorder::log().callsOf(dispid::Quit).size(), 1u);
}

TEST_F(GridwellTest, ClosingTheApplicationClosesEveryWorkbookUnsavedAndQuits) {
    call(GW(openXLApplication));
    std::vector<std::wstring> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(freshPath(L"three"));
        call(GW(newWorkbook), str(u16(paths.back())), str(u""));
        selectCell(u"Sheet1", u"A1");
        // This change comes after newWorkbook has saved the file, so it exists only in memory when
        // the application closes.
        call(GW(setCellValue), str(u"changed"));
    }
    EXPECT_NO_JAVA_EXCEPTION();
    recorder::log().clear();
    call(GW(closeXLApplication));
    EXPECT_NO_JAVA_EXCEPTION();
    // The repeated pair is Item followed by Close, once per workbook. The alerts are switched off
    // again just before the final call.
    EXPECT_EQ(memberSequence(), (std::vector<std::string>{"23C get", "76 get", "AA get", "115 call", "AA get",
                                                          "115 call", "AA get", "115 call", "94 get", "157 put",
                                                          "12E call"}));
    // The index is 1 every time: closing the first workbook moves the others down, so counting
    // upwards would skip some and run past the end.
    EXPECT_EQ(argsOfCalls(dispid::Item), std::vector<std::string>(3, "[I2:1]"));
    // The application's shutdown passes the refusal to save as a short integer, while
    // closeWorkbook passes it as a boolean.
    EXPECT_EQ(argsOfCalls(dispid::Close), std::vector<std::string>(3, "[I2:0, -, -]"));
    EXPECT_EQ(argsOfCalls(dispid::DisplayAlerts), std::vector<std::string>{"[B:0]"});
    EXPECT_TRUE(applicationEnded());

    // Nothing was saved: the files still hold what SaveAs wrote.
    call(GW(openXLApplication));
    for (const auto& p : paths) {
        call(GW(openWorkbook), str(u16(p)), str(u""));
        selectCell(u"Sheet1", u"A1");
        EXPECT_EQ(text(call(GW(getCellValue))), u"");
        call(GW(closeWorkbook), jboolean(0));
    }
    // With no workbook open it just quits.
    EXPECT_NO_JAVA_EXCEPTION();
    recorder::log().clear();
    call(GW(closeXLApplication));
    EXPECT_NO_JAVA_EXCEPTION();
    // With no workbook open the Item and Close pairs are missing and the rest of the sequence
    // stays the same.
    EXPECT_EQ(memberSequence(), (std::vector<std::string>{"23C get", "76 get", "94 get", "157 put", "12E call"}));
}

TEST_F(GridwellTest, FailedQuitKeepsTheApplication) {
    openApplicationWithWorkbook();
    // The queued failure is used up by the first Quit and never reaches the application, so the
    // second close further down gets through. The description has to come back as the message of
    // the Java exception.
    recorder::log().failNext({dispid::Quit, DISP_E_EXCEPTION, 0, E_FAIL, std::wstring(L"busy")});
    call(GW(closeXLApplication));
    expectGridwellException(u"busy");
    EXPECT_TRUE(recorder::lastApplicationAnswers());
    call(GW(closeXLApplication));  // still the current application
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_TRUE(applicationEnded());
}

TEST_F(GridwellTest, NewWorkbookIsSavedAtOnceUnderItsPasswordAndBecomesCurrent) {
    call(GW(openXLApplication));
    const std::wstring path = freshPath(L"\u03B2\u03B9\u03B2\u03BB\u03AF\u03BF");
    recorder::log().clear();
    jstring name = call(GW(newWorkbook), str(u16(path)), str(u"\u03BA\u03BB\u03B5\u03B9\u03B4\u03AF"));
    EXPECT_NO_JAVA_EXCEPTION();
    // The method returns the workbook's name, which is the part of the path after the last
    // backslash.
    EXPECT_EQ(text(name), u16(path.substr(path.rfind(L'\\') + 1)));
    EXPECT_EQ(argsOfCalls(dispid::Add), std::vector<std::string>{"[-]"});
    // SaveAs gets the full path first and the password third.
    EXPECT_EQ(argsOfCalls(dispid::SaveAs),
              std::vector<std::string>{"[S:" + testjvm::utf16ToUtf8(u16(path)) +
                                       ", -, S:\u03BA\u03BB\u03B5\u03B9\u03B4\u03AF, -, I2:0, I2:0, I4:1, -, -, -, -]"});
    EXPECT_TRUE(fileExists(path));
    // The workbook counts as saved straight after creation because SaveAs has already run.
    EXPECT_EQ(call(GW(isWorkbookSaved)), 1);
    call(GW(closeWorkbook), jboolean(0));

    // The password protects the file.
    call(GW(openWorkbook), str(u16(path)), str(u"wrong"));
    // Taking the exception also clears it, which the check for no exception after the correct
    // password relies on.
    auto e = takeException();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->className, "com.kelvo.gridwell.GridwellException");
    call(GW(openWorkbook), str(u16(path)), str(u"\u03BA\u03BB\u03B5\u03B9\u03B4\u03AF"));
    EXPECT_NO_JAVA_EXCEPTION();
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, NewWorkbookWhoseSaveFailsStaysOpenButNotCurrent) {
    openApplicationWithWorkbook();
    call(GW(insertWorksheet), str(u"OnlyInFirst"));
    // Only SaveAs is made to fail. Add has already succeeded by then, so the application holds a
    // second workbook that has no file.
    recorder::log().failNext({dispid::SaveAs, DISP_E_EXCEPTION, 0, static_cast<SCODE>(0x800A03EC),
                              std::wstring(L"Cannot access the file.")});
    EXPECT_EQ(call(GW(newWorkbook), str(u16(freshPath(L"nosave"))), str(u"")), nullptr);
    expectGridwellException(u"Cannot access the file.");
    const auto names = worksheetNames();
    // Only the first workbook has this sheet, so finding it in the list proves that the first one
    // is still current.
    EXPECT_NE(std::find(names.begin(), names.end(), u"OnlyInFirst"), names.end());
    recorder::log().clear();
    call(GW(closeXLApplication));
    EXPECT_EQ(argsOfCalls(dispid::Close).size(), 2u);  // the unsaved one is still open
}

TEST_F(GridwellTest, OpenedWorkbookIsReadOnlyUntilFileAccessChanges) {
    call(GW(openXLApplication));
    const std::wstring path = freshPath(L"opened");
    call(GW(newWorkbook), str(u16(path)), str(u"pw"));
    selectCell(u"Sheet1", u"B2");
    call(GW(setCellValue), str(u"kept"));
    // Closing with 1 saves the cell, which is why it can be read back after the file is opened
    // again.
    call(GW(closeWorkbook), jboolean(1));
    EXPECT_NO_JAVA_EXCEPTION();

    recorder::log().clear();
    jstring name = call(GW(openWorkbook), str(u16(path)), str(u"pw"));
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_EQ(text(name), u16(path.substr(path.rfind(L'\\') + 1)));
    // The positions are those of Workbooks.Open: file name, update links, read-only, format,
    // password. The read-only flag is passed as true, and an empty position is an argument left
    // out.
    EXPECT_EQ(argsOfCalls(dispid::Open),
              std::vector<std::string>{"[S:" + testjvm::utf16ToUtf8(u16(path)) +
                                       ", I2:0, I2:-1, -, S:pw, -, -, -, -, -, B:0, -, -]"});
    selectCell(u"Sheet1", u"B2");
    EXPECT_EQ(text(call(GW(getCellValue))), u"kept");

    recorder::log().clear();
    EXPECT_EQ(call(GW(changeFileAccess), str(u"")), 1);
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_EQ(argsOfCalls(dispid::ChangeFileAccess), std::vector<std::string>{"[I4:2, S:, B:0]"});
    // The library asks the application for ReadOnly once instead of taking the change of access
    // for granted.
    EXPECT_EQ(recorder::log().callsOf(dispid::ReadOnly).size(), 1u);
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, FileLockedByAnotherProgram) {
    call(GW(openXLApplication));
    const std::wstring path = freshPath(L"held");
    call(GW(newWorkbook), str(u16(path)), str(u""));
    call(GW(closeWorkbook), jboolean(0));
    recorder::log().clear();
    EXPECT_EQ(call(GW(isFileAlreadyLocked), str(u16(path))), 0);
    // A missing file and a null path both count as locked, so a result of 0 means that the file
    // exists and could be opened.
    EXPECT_EQ(call(GW(isFileAlreadyLocked), str(u16(tempDir() + L"missing.xls"))), 1);
    EXPECT_EQ(call(GW(isFileAlreadyLocked), static_cast<jstring>(nullptr)), 1);

    // The handle lets others read but not write, so an attempt to open the file for writing fails
    // for as long as it is held.
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(call(GW(isFileAlreadyLocked), str(u16(path))), 1);
    EXPECT_NO_JAVA_EXCEPTION();
    // The lock test is done on the file alone. The log was cleared before the first question and
    // has to be empty still.
    EXPECT_TRUE(recorder::log().calls().empty());
    // It still opens, read-only and without a prompt.
    call(GW(openWorkbook), str(u16(path)), str(u""));
    EXPECT_NO_JAVA_EXCEPTION();
    // The handle stays open until after openWorkbook; closing it earlier would leave nothing to
    // show about a held file.
    CloseHandle(held);
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, ClosingTheWorkbookEmptiesWorkbookSheetAndRange) {
    call(GW(openXLApplication));
    const std::wstring path = freshPath(L"closed");
    call(GW(newWorkbook), str(u16(path)), str(u""));
    selectCell(u"Sheet1", u"A1");
    call(GW(setCellValue), str(u"dropped"));
    recorder::log().clear();
    call(GW(closeWorkbook), jboolean(0));
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_EQ(argsOfCalls(dispid::Close), std::vector<std::string>{"[B:0, -, -]"});
    // Both readers work on the current range. Closing the workbook dropped it, so they fail with
    // the system's text for E_POINTER and not with an error from the application.
    for (auto fn : {GW(getCellValue), GW(getRangeValue)}) {
        EXPECT_EQ(call(fn), nullptr);
        expectGridwellException(systemText(E_POINTER));
    }
    // Selecting a sheet needs a current workbook, so this shows that the workbook is gone too.
    call(GW(setXLWorksheet), str(u"Sheet1"));
    expectGridwellException(systemText(E_POINTER));

    // Reopened: the change was not saved; closing with true saves it.
    call(GW(openWorkbook), str(u16(path)), str(u""));
    // An opened workbook is read-only, so write access is needed before closing with true can save
    // the change to the same file.
    call(GW(changeFileAccess), str(u""));
    selectCell(u"Sheet1", u"A1");
    EXPECT_EQ(text(call(GW(getCellValue))), u"");
    call(GW(setCellValue), str(u"saved"));
    recorder::log().clear();
    call(GW(closeWorkbook), jboolean(1));
    // jboolean 1 reaches Close as -1, the VARIANT form of true. The earlier close with 0 arrives
    // as 0.
    EXPECT_EQ(argsOfCalls(dispid::Close), std::vector<std::string>{"[B:-1, -, -]"});
    call(GW(openWorkbook), str(u16(path)), str(u""));
    selectCell(u"Sheet1", u"A1");
    EXPECT_EQ(text(call(GW(getCellValue))), u"saved");

    // A failed Close empties nothing.
    recorder::log().failNext({dispid::Close, DISP_E_EXCEPTION, 0, E_FAIL, std::wstring(L"no")});
    call(GW(closeWorkbook), jboolean(0));
    expectGridwellException(u"no");
    EXPECT_EQ(text(call(GW(getCellValue))), u"saved");
    EXPECT_NO_JAVA_EXCEPTION();
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, SelectingWorkbooksAndWorksheetsLeavesTheRange) {
    call(GW(openXLApplication));
    const std::wstring first = freshPath(L"first");
    call(GW(newWorkbook), str(u16(first)), str(u""));
    call(GW(insertWorksheet), str(u"FirstOnly"));
    call(GW(newWorkbook), str(u16(freshPath(L"second"))), str(u""));
    auto names = worksheetNames();
    // Creating the second workbook made it current, so the sheet of the first must not be listed.
    EXPECT_EQ(std::find(names.begin(), names.end(), u"FirstOnly"), names.end());
    // Workbooks are selected by file name, without the folder.
    call(GW(setXLWorkbook), str(u16(first.substr(first.rfind(L'\\') + 1))));
    names = worksheetNames();
    EXPECT_NE(std::find(names.begin(), names.end(), u"FirstOnly"), names.end());

    selectCell(u"Sheet1", u"A1");
    call(GW(setCellValue), str(u"on Sheet1"));
    call(GW(setXLWorksheet), str(u"Sheet2"));
    EXPECT_EQ(text(call(GW(getCellValue))), u"on Sheet1");  // the range of the previous sheet
    // An unknown name has to raise an exception. Taking it clears it, so the following check shows
    // that nothing else is pending.
    call(GW(setXLWorksheet), str(u"NoSuchSheet"));
    auto e = takeException();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->className, "com.kelvo.gridwell.GridwellException");
    EXPECT_NO_JAVA_EXCEPTION();
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, WorksheetNamesInOrderWithGreek) {
    openApplicationWithWorkbook();
    const auto before = worksheetNames();
    ASSERT_FALSE(before.empty());
    recorder::log().clear();
    call(GW(insertWorksheet), str(u"\u03A6\u03CD\u03BB\u03BB\u03BF \u0391"));
    EXPECT_NO_JAVA_EXCEPTION();
    // The four places are those of the worksheet collection's Add, all left out, and the name is
    // set afterwards in a call of its own.
    EXPECT_EQ(argsOfCalls(dispid::Add), std::vector<std::string>{"[-, -, -, -]"});
    EXPECT_EQ(argsOfCalls(dispid::Name), std::vector<std::string>{"[S:\u03A6\u03CD\u03BB\u03BB\u03BF \u0391]"});
    recorder::log().clear();
    const auto after = worksheetNames();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_NE(std::find(after.begin(), after.end(), u"\u03A6\u03CD\u03BB\u03BB\u03BF \u0391"), after.end());
    std::vector<std::string> items;
    // Sheets are read one by one with indexes from 1, passed as short integers: three sheets give
    // I2:1, I2:2 and I2:3.
    for (std::size_t i = 1; i <= after.size(); ++i) items.push_back("[I2:" + std::to_string(i) + "]");
    EXPECT_EQ(argsOfCalls(dispid::Item), items);
    // The new sheet is current.
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"C3"));
    // Written without selecting a sheet after the insertion. Selecting the new sheet by name and
    // finding the value in its C3 proves that it was already current.
    call(GW(setCellValue), str(u"x"));
    call(GW(setXLWorksheet), str(u"\u03A6\u03CD\u03BB\u03BB\u03BF \u0391"));
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"C3"));
    EXPECT_EQ(text(call(GW(getCellValue))), u"x");
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, InsertingATakenNameRemovesTheNewSheetAgain) {
    openApplicationWithWorkbook();
    const auto before = worksheetNames();
    recorder::log().clear();
    // The first existing name is used again, so Add succeeds and setting the name is what fails.
    call(GW(insertWorksheet), str(before[0]));
    auto e = takeException();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->className, "com.kelvo.gridwell.GridwellException");
    EXPECT_FALSE(e->messageUtf8().empty());
    // After the failed put of the name the alerts are switched off and the new sheet is deleted.
    // The order matters, because the application would otherwise ask for confirmation of the
    // deletion.
    EXPECT_EQ(memberSequence(),
              (std::vector<std::string>{"1EE get", "B5 call", "6E put", "94 get", "157 put", "75 call"}));
    EXPECT_EQ(argsOfCalls(dispid::DisplayAlerts), std::vector<std::string>{"[B:0]"});
    EXPECT_EQ(worksheetNames(), before);
    // The current worksheet is the deleted sheet: operations on it fail in the application.
    call(GW(isWorksheetProtected));
    e = takeException();
    ASSERT_TRUE(e);
    // The text for E_POINTER would mean that the library had no current sheet. Any other message
    // shows that it still holds the deleted one and passed the call on.
    EXPECT_NE(*e->message, systemText(E_POINTER));
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, RemovingTheWorksheetKeepsItCurrent) {
    openApplicationWithWorkbook();
    call(GW(insertWorksheet), str(u"Doomed"));
    recorder::log().clear();
    call(GW(removeWorksheet));
    EXPECT_NO_JAVA_EXCEPTION();
    // Same closing steps as after a failed insertion: alerts off first, then the deletion.
    EXPECT_EQ(memberSequence(), (std::vector<std::string>{"94 get", "157 put", "75 call"}));
    const auto names = worksheetNames();
    EXPECT_EQ(std::find(names.begin(), names.end(), u"Doomed"), names.end());
    // The second removal goes to the sheet that is already deleted. It has to fail, and again with
    // a message other than the one for a missing current worksheet.
    call(GW(removeWorksheet));
    auto e = takeException();
    ASSERT_TRUE(e);
    EXPECT_NE(*e->message, systemText(E_POINTER));
    call(GW(closeXLApplication));
}

TEST_F(GridwellTest, ProtectionIsReportedAndRemovedWithThePassword) {
    openApplicationWithWorkbook();
    call(GW(setXLWorksheet), str(u"Sheet1"));
    EXPECT_EQ(call(GW(isWorkbookProtected)), 0);
    EXPECT_EQ(call(GW(isWorksheetProtected)), 0);
    // Workbook and worksheet collections share the members Add and Item, and the recorder
    // remembers only the last object for each member. Inserting a worksheet before this point
    // would make the Add entry a sheet instead of the workbook.
    IDispatch* book = recorder::lastObject(dispid::Add);
    IDispatch* sheet = recorder::lastObject(dispid::Item);
    ASSERT_TRUE(book && sheet);
    protectObject(book, L"\u03B1\u03B2");
    protectObject(sheet, L"\u03B3\u03B4");
    // lastObject counted a reference for the test. The library and the recorder keep theirs, so
    // the objects stay usable.
    book->Release();
    sheet->Release();
    EXPECT_EQ(call(GW(isWorkbookProtected)), 1);
    EXPECT_EQ(call(GW(isWorksheetProtected)), 1);

    call(GW(unProtectWorkbook), str(u"wrong"));
    auto e = takeException();
    ASSERT_TRUE(e);
    // A wrong password must raise an exception and also leave the workbook protected.
    EXPECT_EQ(call(GW(isWorkbookProtected)), 1);
    // Clears the failed attempt from the log, so the list of Unprotect calls below holds just the
    // two correct ones.
    recorder::log().clear();
    call(GW(unProtectWorkbook), str(u"\u03B1\u03B2"));
    call(GW(unProtectWorksheet), str(u"\u03B3\u03B4"));
    EXPECT_NO_JAVA_EXCEPTION();
    EXPECT_EQ(argsOfCalls(dispid::Unprotect),
              (std::vector<std::string>{"[S:\u03B1\u03B2]", "[S:\u03B3\u03B4]"}));
    EXPECT_EQ(call(GW(isWorkbookProtected)), 0);
    EXPECT_EQ(call(GW(isWorksheetProtected)), 0);
    call(GW(closeXLApplication));
}

// An application that answers a selection with no object at all: a failure, and the
// current workbook and worksheet stay what they were.
TEST_F(GridwellTest, NoObjectFromTheApplicationKeepsTheCurrentWorkbookAndWorksheet) {
    const std::u16string book = openApplicationWithWorkbook();
    selectCell(u"Sheet1", u"A1");
    call(GW(setCellValue), str(u"kept"));
    VARIANT none;
    VariantInit(&none);
    // An object result holding a null pointer: the call itself reports success, so the library has
    // to notice the missing object. There is nothing in it to free.
    none.vt = VT_DISPATCH;
    none.pdispVal = nullptr;
    struct Case {
        const char* name;
        DISPID member;
        std::function<void()> select;
    } cases[] = {
        {"setXLWorkbook", dispid::Item, [&] { call(GW(setXLWorkbook), str(book)); }},
        {"setXLWorksheet", dispid::Item, [] { call(GW(setXLWorksheet), str(u"Sheet2")); }},
        {"openWorkbook", dispid::Open, [] { call(GW(openWorkbook), str(u"other.xls"), str(u"")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value answers only the next call of this member, which has to be the one made by the
        // selection below. Open never reaches the application, so other.xls need not exist.
        recorder::log().resultNext(c.member, none);
        c.select();
        expectGridwellException(systemText(E_POINTER));
        EXPECT_EQ(call(GW(isWorkbookSaved)), 0);  // the workbook is still there (and changed)
        // An answer without an exception shows that a worksheet is still current after the failed
        // selection.
        EXPECT_EQ(call(GW(isWorksheetProtected)), 0);
        EXPECT_NO_JAVA_EXCEPTION();
    }
    // Sheet and range are selected anew. Reading the value written at the start shows that the
    // current workbook is still the original one.
    call(GW(setXLWorksheet), str(u"Sheet1"));
    call(GW(setRangePtr__Ljava_lang_String_2), str(u"A1"));
    EXPECT_EQ(text(call(GW(getCellValue))), u"kept");
    call(GW(closeXLApplication));
}
