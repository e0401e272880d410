// Drives the registered "Excel.Application" stand-in the way an automation client
// does: by program identifier, then IDispatch::Invoke by DISPID only, across processes.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- small owners -------------------------------------------------------------

struct Var {
    // The wrapper owns whatever the VARIANT refers to: a BSTR, an interface reference or a
    // SAFEARRAY. The destructor frees it through VariantClear, so exactly one Var may hold a given
    // resource, and copying is ruled out.
    VARIANT v;
    Var() { VariantInit(&v); }
    Var(const Var&) = delete;
    // The move takes the bits as they are and resets the source to VT_EMPTY. Without that reset
    // both destructors would free the same string or release the same interface.
    Var(Var&& o) noexcept : v(o.v) { VariantInit(&o.v); }
    // The old content is cleared before the new bits arrive, so assigning an empty Var() releases
    // an object at once. The tests use this to drop proxies at a chosen moment.
    Var& operator=(Var&& o) noexcept { VariantClear(&v); v = o.v; VariantInit(&o.v); return *this; }
    ~Var() { VariantClear(&v); }
    // The length is passed explicitly, so an empty string becomes a real BSTR of length 0 and
    // embedded zero characters survive.
    static Var str(const std::wstring& s) { Var x; x.v.vt = VT_BSTR; x.v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); return x; }
    static Var i2(short n) { Var x; x.v.vt = VT_I2; x.v.iVal = n; return x; }
    static Var i4(long n) { Var x; x.v.vt = VT_I4; x.v.lVal = n; return x; }
    static Var r8(double d) { Var x; x.v.vt = VT_R8; x.v.dblVal = d; return x; }
    // Automation's true is VARIANT_TRUE, which is -1 and not 1, so the bool is mapped instead of
    // being cast.
    static Var boolean(bool b) { Var x; x.v.vt = VT_BOOL; x.v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; return x; }
    static Var date(double d) { Var x; x.v.vt = VT_DATE; x.v.date = d; return x; }
    static Var null() { Var x; x.v.vt = VT_NULL; return x; }
    // This is the automation convention for an optional argument that is left out. It holds the
    // position, so the arguments after it keep their places.
    static Var omitted() { Var x; x.v.vt = VT_ERROR; x.v.scode = DISP_E_PARAMNOTFOUND; return x; }
    // The extra reference balances the Release that VariantClear makes later; the caller keeps its
    // own. The pointer must not be null.
    static Var dispatch(IDispatch* d) { Var x; x.v.vt = VT_DISPATCH; x.v.pdispVal = d; d->AddRef(); return x; }
    // The marker text makes a comparison fail visibly when the result has another type, instead of
    // reading the wrong member of the union.
    std::wstring text() const { return v.vt == VT_BSTR ? std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) : L"<not a BSTR>"; }
    // The pointer is borrowed and no reference is added, so it is valid just as long as this Var
    // keeps its content.
    IDispatch* object() const { return v.vt == VT_DISPATCH ? v.pdispVal : nullptr; }
};

// The last three fields are filled only when hr is DISP_E_EXCEPTION. With other results they keep
// their defaults, so a plain E_FAIL is expected to show an empty description and zero codes.
struct Outcome {
    HRESULT hr = S_OK;
    Var result;
    std::wstring description;
    SCODE scode = 0;
    WORD wcode = 0;
};

// args in the natural order; the call reverses them as IDispatch wants
Outcome call(IDispatch* d, DISPID id, WORD kind, std::vector<Var> args = {}) {
    // These are shallow copies that must not be cleared: args still owns the strings and
    // references, and stays alive until Invoke has returned.
    std::vector<VARIANT> rev;
    // IDispatch takes the last argument first. For (row, column) the array holds the column at
    // index 0 and the row at index 1.
    for (auto it = args.rbegin(); it != args.rend(); ++it) rev.push_back(it->v);
    DISPPARAMS p{rev.data(), nullptr, static_cast<UINT>(rev.size()), 0};
    DISPID put = DISPID_PROPERTYPUT;
    // A property put must name its new value with DISPID_PROPERTYPUT. Named arguments come first
    // in the array, and after the reversal index 0 is the last element of args, which is where
    // put() places the value.
    if (kind == DISPATCH_PROPERTYPUT) { p.rgdispidNamedArgs = &put; p.cNamedArgs = 1; }
    Outcome o;
    EXCEPINFO ex{};
    // A put has no result, so no result pointer is passed for it. For the other kinds the server
    // writes straight into the Var, which then owns what came back.
    o.hr = d->Invoke(id, IID_NULL, 0, kind, &p, kind == DISPATCH_PROPERTYPUT ? nullptr : &o.result.v, &ex, nullptr);
    if (o.hr == DISP_E_EXCEPTION) {
        // An exception may come without a description. The string then stays empty, and the test
        // of a missing workbook expects just that.
        if (ex.bstrDescription) o.description.assign(ex.bstrDescription, SysStringLen(ex.bstrDescription));
        o.scode = ex.scode;
        o.wcode = ex.wCode;
        // The strings in EXCEPINFO belong to the caller once Invoke returns. SysFreeString accepts
        // null, so fields the server left unset need no check.
        SysFreeString(ex.bstrDescription);
        SysFreeString(ex.bstrSource);
        SysFreeString(ex.bstrHelpFile);
    }
    return o;
}

// A failed call is recorded with EXPECT because the ASSERT macros cannot be used in a function
// that returns a value. The test goes on with an empty Var, whose object() is null. Tests that
// expect a failure use call() directly.
Var get(IDispatch* d, DISPID id, std::vector<Var> args = {}) {
    Outcome o = call(d, id, DISPATCH_PROPERTYGET, std::move(args));
    EXPECT_EQ(o.hr, S_OK) << std::hex << "member 0x" << id << ": " << std::string(o.description.begin(), o.description.end());
    return std::move(o.result);
}
Var method(IDispatch* d, DISPID id, std::vector<Var> args = {}) {
    Outcome o = call(d, id, DISPATCH_METHOD, std::move(args));
    EXPECT_EQ(o.hr, S_OK) << std::hex << "member 0x" << id << ": " << std::string(o.description.begin(), o.description.end());
    return std::move(o.result);
}
// Index arguments go in args and the new value is appended behind them, which is the order call()
// relies on for a property put.
void put(IDispatch* d, DISPID id, Var value, std::vector<Var> args = {}) {
    args.push_back(std::move(value));
    Outcome o = call(d, id, DISPATCH_PROPERTYPUT, std::move(args));
    EXPECT_EQ(o.hr, S_OK) << std::hex << "member 0x" << id << ": " << std::string(o.description.begin(), o.description.end());
}

// Members are addressed by these numbers alone; no name is looked up at run time. The fixed
// underlying type lets the constants pass as DISPID without a cast.
enum : DISPID {
    Value = 6, Name = 0x6E, Count = 0x76, Text = 0x8A, Item = 0xAA, Add = 0xB5, NumberFormat = 0xC1, Range = 0xC5,
    Cells = 0xEE, Formula = 0x105, HasFormula = 0x10B, Close = 0x115, SaveAs = 0x11C, ReadOnly = 0x128,
    Quit = 0x12E, DisplayAlerts = 0x157, Worksheets = 0x1EE, Workbooks = 0x23C, Open = 0x2AA,
    ChangeFileAccess = 0x3DD, DefaultFilePath = 0x40E, NoteText = 0x467
};

// The snapshot covers the whole system, so server processes started by other programs are counted
// too. Callers therefore take a baseline first and compare against it.
int standInProcesses() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W pe{};
    // Process32FirstW fails unless the structure size is set beforehand, and the count would then
    // be 0.
    pe.dwSize = sizeof pe;
    int n = 0;
    for (BOOL ok = Process32FirstW(snap, &pe); ok; ok = Process32NextW(snap, &pe))
        if (_wcsicmp(pe.szExeFile, L"spreadsheet_standin.exe") == 0) ++n;
    CloseHandle(snap);
    return n;
}

// A process disappears some time after the last call to it, so the count is polled: up to 100
// tries, 50 ms apart, about five seconds in all. The match is exact, so a process too many or too
// few both keep it waiting.
bool waitForProcesses(int n) {
    for (int i = 0; i < 100; ++i) {
        if (standInProcesses() == n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The caller receives one reference and must release it. Null is returned when the object cannot
// be created.
IDispatch* startApplication() {
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(L"Excel.Application", &clsid), S_OK);
    IUnknown* unk = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, 0x17, IID_IUnknown, reinterpret_cast<void**>(&unk));
    EXPECT_EQ(hr, S_OK);
    if (FAILED(hr)) return nullptr;
    EXPECT_EQ(OleRun(unk), S_OK);
    IDispatch* app = nullptr;
    EXPECT_EQ(unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&app)), S_OK);
    // After this the returned IDispatch is the one reference left from start-up. The test that
    // ends a process by its last release depends on no other being kept here.
    unk->Release();
    return app;
}

// Other tests of the session may have their own stand-ins running: counts are relative.
struct Session : ::testing::Test {
    IDispatch* app = nullptr;
    std::wstring dir;
    int others = 0;
    // COM is initialised once for the suite, before the first SetUp creates an object on this
    // thread.
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void SetUp() override {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        // The directory stays behind between runs, so creating it may fail because it already
        // exists, and that result is ignored. Tests delete their own old files before saving.
        dir = std::wstring(tmp) + L"standin-client";
        CreateDirectoryW(dir.c_str(), nullptr);
        // The baseline has to be taken before this test's own application starts, or TearDown
        // would wait for one process too many.
        others = standInProcesses();
        app = startApplication();
        // A fatal failure here skips the test body, but TearDown still runs, which is why it
        // checks app for null.
        ASSERT_NE(app, nullptr);
        put(app, DisplayAlerts, Var::boolean(false));
        // Relative file names now resolve into the test directory; saving "saved.xls" later relies
        // on it.
        put(app, DefaultFilePath, Var::str(dir));
    }
    void TearDown() override {
        if (app) {
            // The test body's Vars are already destroyed at this point, so app is the remaining
            // reference. Quit comes first because it needs a live pointer, and the wait below then
            // confirms that the process has gone.
            call(app, Quit, DISPATCH_METHOD);
            app->Release();
        }
        EXPECT_TRUE(waitForProcesses(others));
    }
};

// items must hold at least rows * cols elements. They are deep-copied and stay with the caller,
// while the returned array belongs to whoever receives it; the tests put it in a Var, which
// destroys it.
SAFEARRAY* block(int rows, int cols, const std::vector<Var>& items) { // items row by row
    SAFEARRAYBOUND b[2] = {{static_cast<ULONG>(rows), 0}, {static_cast<ULONG>(cols), 0}};
    SAFEARRAY* sa = SafeArrayCreate(VT_VARIANT, 2, b);
    VARIANT* data = nullptr;
    SafeArrayAccessData(sa, reinterpret_cast<void**>(&data));
    // A SAFEARRAY stores its first dimension contiguously, so the data runs column by column while
    // items run row by row. In a 2x2 block, items[1] is row 0, column 1 and lands in data[0 + 1 *
    // 2], that is data[2].
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) VariantCopy(&data[r + c * rows], const_cast<VARIANT*>(&items[static_cast<size_t>(r * cols + c)].v));
    SafeArrayUnaccessData(sa);
    return sa;
}

} // namespace

// Values go out and come back as two-dimensional arrays. The later steps build on the cells
// written first: C3 starts as a date and is then overwritten by a formula, so their order matters.
TEST_F(Session, CellsTravelAsBlocksAndTexts) {
    Var books = get(app, Workbooks);
    Var book = method(books.object(), Add);
    Var sheets = get(book.object(), Worksheets);
    // Var can only be moved, and a braced initialiser list would have to copy it. The vector is
    // therefore filled by push_back, here inside a lambda.
    Var sheet = get(sheets.object(), Item, [] { std::vector<Var> a; a.push_back(Var::i2(1)); return a; }());
    IDispatch* ws = sheet.object();
    ASSERT_NE(ws, nullptr);

    std::vector<Var> items;
    items.push_back(Var::r8(1.5));
    items.push_back(Var::str(L"Ελληνικό κείμενο"));
    items.push_back(Var::boolean(true));
    // Day 36526 is 1 January 2000, and the fraction is 45015 seconds of 86400, or 12:30:15. Being
    // the fourth item, it ends up in C3.
    items.push_back(Var::date(36526 + (12 * 3600 + 30 * 60 + 15) / 86400.0));
    Var arr;
    arr.v.vt = VT_ARRAY | VT_VARIANT;
    arr.v.parray = block(2, 2, items);
    std::vector<Var> a1;
    a1.push_back(Var::str(L"B2:C3"));
    Var range = get(ws, Range, std::move(a1));
    put(range.object(), Value, std::move(arr));

    Var back = get(range.object(), Value);
    // This has to be fatal, since the code below reads parray, which is meaningless for another
    // type.
    ASSERT_EQ(back.v.vt, VT_ARRAY | VT_VARIANT);
    LONG lo = 0, hi = 0;
    SafeArrayGetLBound(back.v.parray, 1, &lo);
    SafeArrayGetUBound(back.v.parray, 1, &hi);
    EXPECT_EQ(lo, 1); // blocks come back 1-based
    EXPECT_EQ(hi, 2);
    VARIANT* data = nullptr;
    // The raw pointer starts at the first element whatever the lower bounds are, so (1,1) is
    // data[0]. The order is by column again: the second row of column one is data[1].
    SafeArrayAccessData(back.v.parray, reinterpret_cast<void**>(&data));
    EXPECT_EQ(data[0].vt, VT_R8);                 // (1,1)
    EXPECT_EQ(data[2].vt, VT_BSTR);               // (1,2)
    EXPECT_EQ(std::wstring(data[2].bstrVal), L"Ελληνικό κείμενο");
    EXPECT_EQ(data[1].vt, VT_BOOL);               // (2,1)
    EXPECT_EQ(data[3].vt, VT_DATE);               // (2,2)
    SafeArrayUnaccessData(back.v.parray);

    // three rows, one column: the first dimension counts rows, both ways
    std::vector<Var> column;
    // A 2x2 block has the same bounds with its dimensions swapped. Three rows by one column tell
    // the two orders apart.
    for (int i = 1; i <= 3; ++i) column.push_back(Var::r8(i));
    Var tall;
    tall.v.vt = VT_ARRAY | VT_VARIANT;
    tall.v.parray = block(3, 1, column);
    std::vector<Var> e1;
    e1.push_back(Var::str(L"E1:E3"));
    Var columnRange = get(ws, Range, std::move(e1));
    put(columnRange.object(), Value, std::move(tall));
    Var tallBack = get(columnRange.object(), Value);
    ASSERT_EQ(tallBack.v.vt, VT_ARRAY | VT_VARIANT);
    LONG rowsUp = 0, colsUp = 0;
    SafeArrayGetUBound(tallBack.v.parray, 1, &rowsUp);
    SafeArrayGetUBound(tallBack.v.parray, 2, &colsUp);
    EXPECT_EQ(rowsUp, 3);
    EXPECT_EQ(colsUp, 1);
    std::vector<Var> e3;
    e3.push_back(Var::str(L"E3"));
    Var lastOfColumn = get(ws, Range, std::move(e3));
    EXPECT_EQ(get(lastOfColumn.object(), Value).v.dblVal, 3.0);

    // one cell through Cells._Default(row, column), then its displayed text
    Var cells = get(ws, Cells);
    std::vector<Var> rc;
    rc.push_back(Var::i4(3));
    rc.push_back(Var::i4(3));
    // DISPID 0 is the default member. Row 3, column 3 of the whole sheet is C3, which holds the
    // date; its displayed text leaves out the 15 seconds.
    Var c3 = get(cells.object(), 0, std::move(rc));
    EXPECT_EQ(get(c3.object(), Text).text(), L"1/1/2000 12:30");

    // a block between two cells handed back as objects, as Range(Cell1, Cell2) takes them
    std::vector<Var> corners;
    corners.push_back(Var::dispatch(c3.object()));
    std::vector<Var> b2;
    b2.push_back(Var::i4(2));
    b2.push_back(Var::i4(2));
    Var cellB2 = get(cells.object(), 0, std::move(b2));
    // C3 was added first, so B2 is inserted in front to make the pair run from the top left to the
    // bottom right corner. Each Var::dispatch holds a reference of its own.
    corners.insert(corners.begin(), Var::dispatch(cellB2.object()));
    Var between = get(ws, Range, std::move(corners));
    EXPECT_EQ(get(between.object(), 0xEC).text(), L"$B$2:$C$3");

    put(c3.object(), Formula, Var::str(L"=B2/0"));
    Var err = get(c3.object(), Value);
    EXPECT_EQ(err.v.vt, VT_ERROR);
    // A cell error travels as an SCODE whose low 16 bits carry the error number, here 2007 for the
    // division by zero.
    EXPECT_EQ(err.v.scode & 0xFFFF, 2007);
    EXPECT_EQ(get(range.object(), HasFormula).v.vt, VT_NULL); // mixed range

    // one formula over a column moves along it; reading the end follows the whole chain
    std::vector<Var> chain;
    chain.push_back(Var::str(L"G2:G1500"));
    Var chainRange = get(ws, Range, std::move(chain));
    // The formula is written relative to the first cell, so G3 receives =G2+1 and so on. G1 is
    // empty and counts as 0, which makes G2 equal 1 and G1500 equal 1499.
    put(chainRange.object(), Formula, Var::str(L"=G1+1"));
    std::vector<Var> end;
    end.push_back(Var::str(L"G1500"));
    // The inner Var lives until the end of the full expression, so the borrowed pointer is still
    // valid during the outer call.
    EXPECT_EQ(get(get(ws, Range, std::move(end)).object(), Value).v.dblVal, 1499.0);

    // a note of 600 characters in pieces of 255
    std::wstring note(600, L'ω');
    // The pieces start at 1, 256 and 511. The last has 600 - 510 = 90 characters, because substr
    // stops at the end of the string.
    for (int start = 1; start <= 600; start += 255) {
        std::vector<Var> args;
        args.push_back(Var::str(note.substr(static_cast<size_t>(start - 1), 255)));
        args.push_back(Var::i4(start));
        args.push_back(Var::omitted());
        method(range.object(), NoteText, std::move(args));
    }
    std::wstring read;
    for (int start = 1;; start += 255) {
        std::vector<Var> args;
        // Leaving out the text turns the call into a read. Reads start at 1, 256, 511 and 766; the
        // last lies beyond the note, returns an empty string and ends the loop.
        args.push_back(Var::omitted());
        args.push_back(Var::i4(start));
        args.push_back(Var::i2(255));
        Var piece = method(range.object(), NoteText, std::move(args));
        if (piece.text().empty()) break;
        read += piece.text();
    }
    EXPECT_EQ(read, note);
}

// Failures arrive in two ways: as DISP_E_EXCEPTION with details in EXCEPINFO, or directly as the
// HRESULT of Invoke. The test checks that each kind of failure takes the expected way.
TEST_F(Session, FailuresCarryTheApplicationsDescription) {
    Var books = get(app, Workbooks);
    Var book = method(books.object(), Add);
    Var sheets = get(book.object(), Worksheets);
    std::vector<Var> first;
    first.push_back(Var::i2(1));
    Var sheet = get(sheets.object(), Item, std::move(first));

    std::vector<Var> args;
    // A new workbook already has a sheet of this name, so renaming the first sheet collides with
    // it.
    args.push_back(Var::str(L"Sheet2"));
    Outcome taken = call(sheet.object(), Name, DISPATCH_PROPERTYPUT, std::move(args));
    EXPECT_EQ(taken.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(taken.description, L"That name is already taken. Try a different one.");
    EXPECT_EQ(taken.scode, static_cast<SCODE>(0x800A03EC));
    EXPECT_EQ(taken.wcode, 0);

    std::vector<Var> missing;
    missing.push_back(Var::str(L"NoSuchBook"));
    Outcome none = call(books.object(), Item, DISPATCH_PROPERTYGET, std::move(missing));
    EXPECT_EQ(none.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(none.description, L"");
    // The bad index is reported inside the exception as its scode, not as the result of Invoke, so
    // a client has to look at both.
    EXPECT_EQ(none.scode, DISP_E_BADINDEX);

    // An unknown member is refused by Invoke itself, without an exception record.
    EXPECT_EQ(call(app, 0x7777, DISPATCH_PROPERTYGET).hr, DISP_E_MEMBERNOTFOUND);

    // the test hook that makes a call fail in unusual ways
    struct Case { const wchar_t* address; HRESULT hr; WORD wcode; SCODE scode; const wchar_t* description; };
    // The instruction travels as the address argument of Range. The first three cases raise an
    // exception with either wcode or scode set; the last returns its HRESULT directly, so the
    // other fields must keep their defaults.
    const Case cases[] = {
        {L"standin:raise wcode=5", DISP_E_EXCEPTION, 5, 0, L""},
        {L"standin:raise scode=0x80040200", DISP_E_EXCEPTION, 0, static_cast<SCODE>(0x80040200), L""},
        {L"standin:raise scode=0x800A03EC text=Μη έγκυρη περιοχή", DISP_E_EXCEPTION, 0, static_cast<SCODE>(0x800A03EC),
         L"Μη έγκυρη περιοχή"},
        {L"standin:fail hr=0x80004005", E_FAIL, 0, 0, L""},
    };
    for (const auto& c : cases) {
        std::vector<Var> address;
        address.push_back(Var::str(c.address));
        Outcome o = call(sheet.object(), Range, DISPATCH_PROPERTYGET, std::move(address));
        EXPECT_EQ(o.hr, c.hr);
        EXPECT_EQ(o.wcode, c.wcode);
        EXPECT_EQ(o.scode, c.scode);
        EXPECT_EQ(o.description, c.description);
    }
}

// The steps form one story: save with a password, close, fail with a wrong password, open
// read-only with the right one, then switch to writing.
TEST_F(Session, WorkbookFilesKeepPasswordsAndAccess) {
    Var books = get(app, Workbooks);
    Var book = method(books.object(), Add);
    Var sheets = get(book.object(), Worksheets);
    std::vector<Var> first;
    first.push_back(Var::i2(1));
    Var sheet = get(sheets.object(), Item, std::move(first));
    std::vector<Var> a1;
    a1.push_back(Var::str(L"A1"));
    Var cell = get(sheet.object(), Range, std::move(a1));
    put(cell.object(), Value, Var::str(L"Καλημέρα"));

    std::wstring file = dir + L"\\saved.xls";
    DeleteFileW(file.c_str());
    std::vector<Var> save;
    save.push_back(Var::str(L"saved.xls")); // relative to DefaultFilePath
    save.push_back(Var::omitted());
    // The third argument is the password that opening the file must supply again. The omitted ones
    // before and after it keep the positions right.
    save.push_back(Var::str(L"μυστικό"));
    save.push_back(Var::omitted());
    save.push_back(Var::i2(0));
    save.push_back(Var::i2(0));
    save.push_back(Var::i4(1));
    method(book.object(), SaveAs, std::move(save));
    EXPECT_EQ(get(book.object(), Name).text(), L"saved.xls");
    // the application holds its file while the workbook is open for writing
    HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Share mode 0 asks for exclusive access, which Windows refuses while another process has the
    // file open. If the open succeeds after all, the handle is closed so that it does not disturb
    // the later steps.
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);

    std::vector<Var> close;
    close.push_back(Var::i2(0));
    method(book.object(), Close, std::move(close));
    // The client still holds its proxy, but the server has cut the closed workbook off. Calls
    // through it fail with this code and do not reach a dead object.
    EXPECT_EQ(call(book.object(), Name, DISPATCH_PROPERTYGET).hr, RPC_E_DISCONNECTED);

    // The thirteen arguments are positional: the file first, the read-only request third and the
    // password fifth. The lambda returns the whole Outcome because the first use is expected to
    // fail.
    auto openWith = [&](const wchar_t* password) {
        std::vector<Var> a;
        a.push_back(Var::str(file));
        a.push_back(Var::i2(0));
        a.push_back(Var::i2(-1));
        a.push_back(Var::omitted());
        a.push_back(Var::str(password));
        for (int i = 0; i < 5; ++i) a.push_back(Var::omitted());
        a.push_back(Var::boolean(false));
        a.push_back(Var::omitted());
        a.push_back(Var::omitted());
        return call(books.object(), Open, DISPATCH_METHOD, std::move(a));
    };
    Outcome wrong = openWith(L"λάθος");
    EXPECT_EQ(wrong.hr, DISP_E_EXCEPTION);
    EXPECT_NE(wrong.description.find(L"password you supplied is not correct"), std::wstring::npos);

    Outcome opened = openWith(L"μυστικό");
    ASSERT_EQ(opened.hr, S_OK);
    // This pointer is borrowed from opened, which has to stay alive until the end of the test.
    IDispatch* again = opened.result.object();
    EXPECT_EQ(get(again, ReadOnly).v.boolVal, VARIANT_TRUE);
    Var sheets2 = get(again, Worksheets);
    std::vector<Var> one;
    one.push_back(Var::i2(1));
    Var sheet2 = get(sheets2.object(), Item, std::move(one));
    std::vector<Var> a1b;
    a1b.push_back(Var::str(L"A1"));
    Var cell2 = get(sheet2.object(), Range, std::move(a1b));
    EXPECT_EQ(get(cell2.object(), Value).text(), L"Καλημέρα");

    std::vector<Var> access;
    access.push_back(Var::i4(2));
    access.push_back(Var::str(L""));
    access.push_back(Var::boolean(false));
    method(again, ChangeFileAccess, std::move(access));
    // The same object, opened read-only above, now reports write access, so the switch needs no
    // second call to Open.
    EXPECT_EQ(get(again, ReadOnly).v.boolVal, VARIANT_FALSE);
}

TEST_F(Session, SheetsComeAndGoAndHeldFilesStayReadOnly) {
    Var books = get(app, Workbooks);
    Var book = method(books.object(), Add);
    Var sheets = get(book.object(), Worksheets);
    std::vector<Var> four;
    for (int i = 0; i < 4; ++i) four.push_back(Var::omitted());
    Var added = method(sheets.object(), Add, std::move(four));
    EXPECT_EQ(get(added.object(), Name).text(), L"Sheet4");
    EXPECT_EQ(get(sheets.object(), Count).v.lVal, 4);
    std::vector<Var> first;
    first.push_back(Var::i2(1));
    EXPECT_EQ(get(get(sheets.object(), Item, std::move(first)).object(), Name).text(), L"Sheet4"); // before the active sheet

    std::vector<Var> a1;
    a1.push_back(Var::str(L"A1"));
    // The sheet needs some content first, because the question about deletion is asked for sheets
    // with data.
    put(get(added.object(), Range, std::move(a1)).object(), Value, Var::r8(1));
    // with alerts on, deleting a sheet with data asks; nobody answers and the sheet stays
    put(app, DisplayAlerts, Var::boolean(true));
    // The refused deletion is a normal result: the call succeeds and returns false. A client must
    // look at the value, not just at the HRESULT.
    EXPECT_EQ(method(added.object(), 0x75).v.boolVal, VARIANT_FALSE);
    EXPECT_EQ(get(sheets.object(), Count).v.lVal, 4);
    put(app, DisplayAlerts, Var::boolean(false));
    EXPECT_EQ(method(added.object(), 0x75).v.boolVal, VARIANT_TRUE);
    EXPECT_EQ(get(sheets.object(), Count).v.lVal, 3);
    EXPECT_EQ(call(added.object(), Name, DISPATCH_PROPERTYGET).hr, RPC_E_DISCONNECTED);

    // a file another program holds opens read-only and stays so
    std::wstring file = dir + L"\\held.xls";
    DeleteFileW(file.c_str());
    std::vector<Var> save;
    save.push_back(Var::str(file));
    // Optional arguments at the end may be dropped entirely; those in the middle need
    // Var::omitted().
    method(book.object(), SaveAs, std::move(save));
    std::vector<Var> close;
    close.push_back(Var::boolean(false));
    method(book.object(), Close, std::move(close));
    // The workbook must be closed before this, or the application's own hold on the file would
    // make the open fail. Sharing for reading lets the application read the file but not write it.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<Var> open;
    open.push_back(Var::str(file));
    open.push_back(Var::i2(0));
    open.push_back(Var::boolean(false)); // not asked for read-only
    Var reopened = method(books.object(), Open, std::move(open));
    EXPECT_EQ(get(reopened.object(), ReadOnly).v.boolVal, VARIANT_TRUE);
    std::vector<Var> access;
    access.push_back(Var::i4(2));
    method(reopened.object(), ChangeFileAccess, std::move(access));
    // The request itself succeeds although access stays read-only, so ReadOnly has to be read
    // again to learn the outcome. Once the handle is closed, the same request gets write access.
    EXPECT_EQ(get(reopened.object(), ReadOnly).v.boolVal, VARIANT_TRUE);
    CloseHandle(held);
    std::vector<Var> again;
    again.push_back(Var::i4(2));
    method(reopened.object(), ChangeFileAccess, std::move(again));
    EXPECT_EQ(get(reopened.object(), ReadOnly).v.boolVal, VARIANT_FALSE);
}

// This test works without the fixture because it decides itself when each application is released
// or told to quit.
TEST(Server, OneProcessPerApplicationEndingWithQuitOrLastRelease) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int others = standInProcesses();
    IDispatch* first = startApplication();
    IDispatch* second = startApplication();
    ASSERT_TRUE(first && second);
    // No wait is needed: both objects have been created, so both processes already exist.
    EXPECT_EQ(standInProcesses(), others + 2);
    Var books = get(first, Workbooks);
    method(books.object(), Add);
    Var otherBooks = get(second, Workbooks);
    // The workbook was added in the first application. A count of 0 in the second shows that the
    // two share no state.
    EXPECT_EQ(get(otherBooks.object(), Count).v.lVal, 0);

    // released without Quit: the process ends with its last object
    otherBooks = Var();
    // The Workbooks proxy had to go first, since any object still held would keep the process
    // alive.
    second->Release();
    EXPECT_TRUE(waitForProcesses(others + 1));

    // Quit answers first, then the process ends; what the client still holds fails
    put(first, DisplayAlerts, Var::boolean(false));
    EXPECT_EQ(call(first, Quit, DISPATCH_METHOD).hr, S_OK);
    EXPECT_TRUE(waitForProcesses(others));
    HRESULT after = call(books.object(), Count, DISPATCH_PROPERTYGET).hr;
    // The call must fail because the server is gone, not because the application answered with an
    // exception. The exact code is left open.
    EXPECT_TRUE(FAILED(after) && after != DISP_E_EXCEPTION) << std::hex << after;
    books = Var();
    first->Release();
}

// Run as a child process by the next test: starts an application and ends without releasing it.
TEST(Server, ChildThatEndsWithoutReleasing) {
    // In a normal run the variable is unset and the test skips itself, since ExitProcess below
    // would end the whole test program.
    if (!GetEnvironmentVariableW(L"STANDIN_CHILD", nullptr, 0)) GTEST_SKIP() << "helper of ServerEndsWithItsClient";
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IDispatch* app = startApplication();
    Var books = get(app, Workbooks);
    method(books.object(), Add);
    // Exiting here runs no destructors, so neither app nor books sends a Release. The server has
    // to notice the client's end by other means.
    ExitProcess(0);
}

TEST(Server, ServerEndsWithItsClient) {
    const int others = standInProcesses();
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The quotes keep a path with spaces together as one argument, and the filter limits the child
    // to the one helper test.
    std::wstring line = L"\"" + std::wstring(self) + L"\" --gtest_filter=Server.ChildThatEndsWithoutReleasing";
    SetEnvironmentVariableW(L"STANDIN_CHILD", L"1");
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The child inherits the environment, so the variable is set before this call and removed
    // after it. CreateProcessW may modify the command line, which is why it gets the string's
    // writable buffer.
    ASSERT_TRUE(CreateProcessW(self, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableW(L"STANDIN_CHILD", nullptr);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_TRUE(waitForProcesses(others));
}

TEST(Server, CostOfOneCrossProcessCall) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int others = standInProcesses();
    IDispatch* app = startApplication();
    ASSERT_NE(app, nullptr);
    Var books = get(app, Workbooks);
    Var book = method(books.object(), Add);
    Var sheets = get(book.object(), Worksheets);
    std::vector<Var> first;
    first.push_back(Var::i2(1));
    Var sheet = get(sheets.object(), Item, std::move(first));
    std::vector<Var> a1;
    // CV is column 3 * 26 + 22 = 100, so the range matches the 100x100 block written below.
    a1.push_back(Var::str(L"A1:CV100"));
    Var range = get(sheet.object(), Range, std::move(a1));

    const int n = 300;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) call(app, DisplayAlerts, DISPATCH_PROPERTYGET);
    double perCall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        UINT count = 0;
        // This call carries next to no data, so its time approximates a bare round trip; the
        // difference from the Invoke figure is the cost of dispatching.
        app->GetTypeInfoCount(&count);
    }
    double bare = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / n;

    std::vector<Var> items;
    for (int i = 0; i < 100 * 100; ++i) items.push_back(Var::r8(i));
    Var arr;
    arr.v.vt = VT_ARRAY | VT_VARIANT;
    arr.v.parray = block(100, 100, items);
    t0 = std::chrono::steady_clock::now();
    // The array is built before the clock starts, so the time covers the call with its 10,000
    // values and not their preparation.
    put(range.object(), Value, std::move(arr));
    double putMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    t0 = std::chrono::steady_clock::now();
    Var back = get(range.object(), Value);
    double getMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("cross-process Invoke: %.3f ms per call (%d calls; a bare GetTypeInfoCount %.3f ms); "
                "100x100 Value put %.1f ms, get %.1f ms\n", perCall, n, bare, putMs, getMs);
    // Only the time per call is checked, against a generous bound; the block times are printed for
    // information.
    EXPECT_LT(perCall, 50.0);

    put(app, DisplayAlerts, Var::boolean(false));
    call(app, Quit, DISPATCH_METHOD);
    // These Vars would otherwise live until the function returns. They are emptied before app is
    // released and before the wait for the process to end.
    range = Var();
    sheet = Var();
    sheets = Var();
    book = Var();
    books = Var();
    app->Release();
    EXPECT_TRUE(waitForProcesses(others));
}
