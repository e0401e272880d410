// Test harness: the real Gridwell DLL loaded into the Java VM stand-in, with the
// accessor classes the library relies on, and the call recorder in front of the
// spreadsheet application stand-in.
#pragma once

#include <gtest/gtest.h>
#include <testjvm/vm.h>
#include <windows.h>

#include <string>

#include "../src/jni_natives.h"
#include "recording_dispatch.h"

namespace gwtest {

// Texts the test accessor's getMessageString gives for the three keys.
inline const std::u16string kMessage1 = u"no worksheet list (\u03BC1)";
inline const std::u16string kMessage2 = u"no table (\u03BC2)";
inline const std::u16string kMessage3 = u"cannot write (\u03BC3)";

HMODULE library();  // Gridwell.dll, loaded on first use
void unloadLibrary();
testjvm::Vm& vm();
void setVmOptions(const testjvm::VmOptions& options);  // before the first vm()
jobject accessor();        // a global reference
jobject secondAccessor();  // another accessor object in the same VM

FARPROC exportedNative(const char* name);
template <class F>
F nativeFn(const char* name) {
    // through void(*)() (the generic function pointer type) to the native's own type
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(exportedNative(name)));
}
#define GW_STR2(x) #x
#define GW_STR(x) GW_STR2(x)
#define GW(name) ::gwtest::nativeFn<decltype(&GW_NATIVE(name))>(GW_STR(GW_NATIVE(name)))

// A native call on the accessor, checked by the VM stand-in as a VM would.
template <class F, class... A>
auto call(F fn, A... args) {
    return testjvm::callNative(vm(), fn, accessor(), args...);
}
template <class F, class... A>
auto callOn(jobject receiver, F fn, A... args) {
    return testjvm::callNative(vm(), fn, receiver, args...);
}

// The pending exception, taken (cleared) for inspection.
std::optional<testjvm::ExceptionInfo> takeException();
// The system's own message text for an HRESULT (what the library must report), or the fallback.
std::u16string systemText(HRESULT hr);

jstring str(std::u16string_view text);
std::u16string text(jobject s);  // a String's characters; "<null>" for null

// Cells of a table as display strings: "D:5" Double, "S:abc" String, "B:1" Boolean,
// "T:<millis>" Date, "null".
std::vector<std::vector<std::string>> tableCells(jobject table);
std::string cellRepr(jobject cell);

// Recorded arguments in short form: "S:text", "I2:n", "I4:n", "R8:n", "B:0|-1", "-" omitted,
// "null", "empty", "obj", arrays as "A2x2[..]" with their cells.
std::string describe(const recorder::Arg& a);
std::string describeArgs(const recorder::Call& c);  // "[a, b, c]"
// The recorded calls of one member, as describeArgs strings.
std::vector<std::string> argsOfCalls(DISPID member);
// Members called, in order, as hex DISPIDs with kind: "23C get", "12E call", "157 put".
std::vector<std::string> memberSequence();

// A temporary directory of this test session (Windows path, ends with a backslash).
std::wstring tempDir();
std::u16string u16(const std::wstring& w);

#define EXPECT_NO_JAVA_EXCEPTION()                                                         \
    do {                                                                                   \
        auto pending_ = ::gwtest::takeException();                                         \
        EXPECT_FALSE(pending_) << pending_->className << ": " << pending_->messageUtf8(); \
    } while (0)

// Expects a pending GridwellException with exactly this message.
void expectGridwellException(const std::u16string& message);

// Fixture: no rule violations and no exception left behind by any test.
class GridwellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the application (through the recorder) and creates a workbook saved at a fresh path.
    std::u16string openApplicationWithWorkbook(const std::u16string& fileBase = u"book");
    std::wstring freshPath(const std::wstring& base);

private:
    std::size_t warningsBefore_ = 0;
};

}  // namespace gwtest
