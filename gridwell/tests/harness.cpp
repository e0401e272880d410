/*
 * Sets up the process-wide state that the tests share and turns results into strings they can
 * compare. The library, the VM and the two accessor objects are made on first use and kept in
 * file-level globals, so a test can ask for them in any order, but VM options count only if set
 * before the VM exists. Values from the Java side go through text, cellRepr and tableCells, while
 * recorded automation calls go through describe and the functions built on it. The fixture marks
 * the state of VM and recorder before each test and afterwards reports what the test added.
 */
#include "harness.h"

#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace gwtest {

namespace {

HMODULE g_library = nullptr;
testjvm::Vm* g_vm = nullptr;
jobject g_accessor = nullptr;
jobject g_secondAccessor = nullptr;

void defineJavaSide(testjvm::Vm& vm) {
    vm.defineClass("com/kelvo/gridwell/GridwellException", "java/lang/RuntimeException")
        .superConstructor("(Ljava/lang/String;)V");
    vm.defineClass("com/kelvo/gridwell/ExcelWorksheetAccessor")
        .constructor("()V", [](testjvm::Invocation&) { return jvalue{}; })
        .method("getMessageString", "(Ljava/lang/String;)Ljava/lang/String;", [](testjvm::Invocation& in) {
            const std::string key = in.vm.stringUtf8(in.objectArg(0));
            // Any key other than message1 and message2 gets the third text, so a wrong key shows
            // up as kMessage3 and not as a Java error.
            const std::u16string& t = key == "message1" ? kMessage1 : key == "message2" ? kMessage2 : kMessage3;
            jvalue v;
            v.l = in.vm.newString(t);
            return v;
        });
}

// The VM's defaults: 16 local references per native call, as JNI guarantees.
testjvm::VmOptions g_options;

}  // namespace

void setVmOptions(const testjvm::VmOptions& options) { g_options = options; }

testjvm::Vm& vm() {
    if (!g_vm) {
        g_vm = new testjvm::Vm(g_options);
        defineJavaSide(*g_vm);
        JNIEnv* env = g_vm->env();
        jobject a = g_vm->newObject("com/kelvo/gridwell/ExcelWorksheetAccessor");
        jobject b = g_vm->newObject("com/kelvo/gridwell/ExcelWorksheetAccessor");
        // The cached objects outlive the call that makes them, so they are held by global
        // references. The local ones are then deleted, so that they take up none of the limited
        // local slots.
        g_accessor = env->NewGlobalRef(a);
        g_secondAccessor = env->NewGlobalRef(b);
        env->DeleteLocalRef(a);
        env->DeleteLocalRef(b);
    }
    return *g_vm;
}

jobject accessor() {
    vm();
    return g_accessor;
}

jobject secondAccessor() {
    vm();
    return g_secondAccessor;
}

HMODULE library() {
    if (!g_library) {
        // The library initialises COM on this thread as it loads; the recorder registers
        // its class object in that apartment.
        g_library = LoadLibraryW(L"Gridwell.dll");
        if (!g_library) {
            std::fprintf(stderr, "Gridwell.dll not loaded: %lu\n", GetLastError());
            std::abort();
        }
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        recorder::install();
    }
    return g_library;
}

// Clearing the handle makes the next library() call load the DLL and install the recorder again.
// Function pointers fetched earlier must not be used after this.
void unloadLibrary() {
    if (g_library) FreeLibrary(g_library);
    g_library = nullptr;
}

// Loads the library if needed. A missing export ends the whole run here, because nativeFn casts
// the result and its callers call it without a null check.
FARPROC exportedNative(const char* name) {
    FARPROC p = GetProcAddress(library(), name);
    if (!p) {
        std::fprintf(stderr, "export %s missing\n", name);
        std::abort();
    }
    return p;
}

// The exception is copied out before it is cleared. An empty result means that none was pending.
std::optional<testjvm::ExceptionInfo> takeException() {
    auto e = vm().pendingException();
    vm().clearPendingException();
    return e;
}

std::u16string systemText(HRESULT hr) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
    // argument, hence the cast and the LocalFree below. IGNORE_INSERTS leaves marks such as %1 as
    // they are, since no arguments are passed to fill them.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    std::u16string text;
    if (n > 0 && buffer) text.assign(reinterpret_cast<const char16_t*>(buffer), n);
    if (buffer) LocalFree(buffer);
    if (text.empty()) {
        char fallback[64];
        // A code the system has no text for still gives a message: 0x80041234 would become
        // "Unknown error 0x80041234". The characters are ASCII, so widening them one by one is
        // enough.
        std::snprintf(fallback, sizeof fallback, "Unknown error 0x%lX", static_cast<unsigned long>(hr));
        text.assign(fallback, fallback + std::strlen(fallback));
    }
    return text;
}

jstring str(std::u16string_view t) { return vm().newString(t); }

std::u16string text(jobject s) { return s ? vm().stringChars(s) : u"<null>"; }

std::string cellRepr(jobject cell) {
    auto& v = vm();
    if (!cell) return "null";
    const std::string cls = v.className(cell);
    if (cls == "java.lang.Double") {
        char b[64];
        // %g keeps six significant digits, so 5.0 reads "D:5" and 1234567 reads "D:1.23457e+06".
        // Values that differ only beyond that look equal.
        std::snprintf(b, sizeof b, "D:%g", v.doubleValue(cell));
        return b;
    }
    if (cls == "java.lang.String") return "S:" + v.stringUtf8(cell);
    if (cls == "java.lang.Boolean") return v.booleanValue(cell) ? "B:1" : "B:0";
    if (cls == "java.util.Date") return "T:" + std::to_string(v.dateMillis(cell));
    return "?" + cls;
}

// A null table gives no rows, the same as an empty one. A test that must tell them apart has to
// check the reference itself.
std::vector<std::vector<std::string>> tableCells(jobject table) {
    std::vector<std::vector<std::string>> out;
    if (!table) return out;
    for (jobject row : vm().vectorElements(table)) {
        std::vector<std::string> cells;
        for (jobject c : vm().vectorElements(row)) cells.push_back(cellRepr(c));
        out.push_back(cells);
    }
    return out;
}

std::string describe(const recorder::Arg& a) {
    char b[64];
    switch (a.vt) {
    case VT_EMPTY: return "empty";
    case VT_NULL: return "null";
    case VT_BSTR: return "S:" + testjvm::utf16ToUtf8(std::u16string(a.text.begin(), a.text.end()));
    case VT_ERROR:
        // COM passes an optional argument that was left out as a VT_ERROR value, so this check
        // must come before the general error form.
        if (a.isOmitted()) return "-";
        std::snprintf(b, sizeof b, "ERR:%08lX", static_cast<unsigned long>(a.scode));
        return b;
    case VT_I2: std::snprintf(b, sizeof b, "I2:%g", a.number); return b;
    case VT_I4: std::snprintf(b, sizeof b, "I4:%g", a.number); return b;
    case VT_R8: std::snprintf(b, sizeof b, "R8:%g", a.number); return b;
    case VT_BOOL: std::snprintf(b, sizeof b, "B:%g", a.number); return b;
    case VT_DATE: std::snprintf(b, sizeof b, "DATE:%.6f", a.number); return b;
    case VT_DISPATCH: return "obj";
    case VT_ARRAY | VT_VARIANT: {
        std::string out = "A";
        for (std::size_t i = 0; i < a.extents.size(); ++i) {
            if (i) out += 'x';
            out += std::to_string(a.extents[i]);
            // A lower bound is shown only when it is not 0: a 2 by 3 array based at 1 reads
            // "A2@1x3@1[...]", one based at 0 "A2x3[...]".
            if (a.lowerBounds[i] != 0) {
                out += '@';
                out += std::to_string(a.lowerBounds[i]);
            }
        }
        out += "[";
        for (std::size_t i = 0; i < a.cells.size(); ++i) {
            if (i) out += ", ";
            out += describe(a.cells[i]);
        }
        return out + "]";
    }
    default: std::snprintf(b, sizeof b, "vt%d", a.vt); return b;
    }
}

std::string describeArgs(const recorder::Call& c) {
    std::string out = "[";
    for (std::size_t i = 0; i < c.args.size(); ++i) out += (i ? ", " : "") + describe(c.args[i]);
    return out + "]";
}

std::vector<std::string> argsOfCalls(DISPID member) {
    std::vector<std::string> out;
    for (const auto& c : recorder::log().callsOf(member)) out.push_back(describeArgs(c));
    return out;
}

std::vector<std::string> memberSequence() {
    std::vector<std::string> out;
    for (const auto& c : recorder::log().calls()) {
        char b[32];
        // The put flag is tested first, then get. A call flagged as both method and property get
        // therefore reads "get".
        const char* kind = c.kind & DISPATCH_PROPERTYPUT ? "put" : c.kind & DISPATCH_PROPERTYGET ? "get" : "call";
        std::snprintf(b, sizeof b, "%lX %s", static_cast<unsigned long>(c.member), kind);
        out.push_back(b);
    }
    return out;
}

std::wstring tempDir() {
    static std::wstring dir;
    if (dir.empty()) {
        wchar_t buffer[MAX_PATH];
        GetTempPathW(MAX_PATH, buffer);
        dir = buffer;
        // The process ID keeps runs that overlap in time apart. GetTempPathW ends its result with
        // a backslash, so the name can be appended directly.
        dir += L"gridwell-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(dir.c_str(), nullptr);
    }
    return dir;
}

// wchar_t is a UTF-16 unit on Windows, so copying unit by unit keeps surrogate pairs whole.
std::u16string u16(const std::wstring& w) { return std::u16string(w.begin(), w.end()); }

// Taking the exception also clears it, so TearDown does not report it again. The two ASSERT checks
// guard the dereferences after them, but they leave only this function and the calling test goes
// on.
void expectGridwellException(const std::u16string& message) {
    auto e = takeException();
    ASSERT_TRUE(e) << "no exception pending";
    EXPECT_EQ(e->className, "com.kelvo.gridwell.GridwellException");
    ASSERT_TRUE(e->message);
    EXPECT_EQ(*e->message, message) << testjvm::utf16ToUtf8(*e->message);
}

void GridwellTest::SetUp() {
    library();
    vm().clearViolations();
    // The VM's warnings are not cleared between tests, so their count is kept and TearDown reports
    // only those from this index on.
    warningsBefore_ = vm().warnings().size();
    recorder::log().clear();
}

void GridwellTest::TearDown() {
    for (const auto& v : vm().takeViolations())
        ADD_FAILURE() << "JNI rule broken: " << testjvm::ruleName(v.rule) << " in " << v.function << ": " << v.detail;
    // What a checking Java VM warns about (a call into Java with no exception check after it, ...).
    const auto warnings = vm().warnings();
    for (std::size_t i = warningsBefore_; i < warnings.size(); ++i) ADD_FAILURE() << "JNI warning: " << warnings[i];
    auto e = takeException();
    EXPECT_FALSE(e) << "exception left pending: " << e->className << " " << e->messageUtf8();
}

std::wstring GridwellTest::freshPath(const std::wstring& base) {
    static std::atomic<int> n{0};
    // The counter is shared by all tests in the process, so the same base never gives the same
    // path twice: "book-1.xls", then "book-2.xls".
    return tempDir() + base + L"-" + std::to_wstring(++n) + L".xls";
}

std::u16string GridwellTest::openApplicationWithWorkbook(const std::u16string& fileBase) {
    call(GW(openXLApplication));
    EXPECT_NO_JAVA_EXCEPTION();
    const std::wstring path = freshPath(std::wstring(fileBase.begin(), fileBase.end()));
    jstring name = call(GW(newWorkbook), str(u16(path)), str(u""));
    EXPECT_NO_JAVA_EXCEPTION();
    return text(name);
}

}  // namespace gwtest
