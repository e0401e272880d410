// regsvr32 writes every class's keys and the type library, /u removes them all, and a
// second registration leaves the prefix as an installer would.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>

#include "expected_identities.h"
#include "test_support.h"

namespace simtest {
namespace {

// Opens the key for reading just to see whether that works, and closes the handle at once. Any
// failure to open, not only a missing key, comes back as false.
bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The string value `name` (nullptr: default) of key `path`, or "<missing>".
std::wstring ReadString(const std::wstring& path, const wchar_t* name) {
    wchar_t buffer[1024] = {};
    // RegGetValueW takes the size in bytes, not characters. A value that is not REG_SZ or does not
    // fit the 1024 characters also ends as "<missing>".
    DWORD size = sizeof(buffer);
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return L"<missing>";
    }
    return buffer;
}

// Cuts each character to one byte, so only plain ASCII survives; it serves the failure messages,
// not the comparisons.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Wine's regsvr32 takes a quoted path literally, so the path goes unquoted (it has no blanks).
int Regsvr32(const std::wstring& args) { return RunProgram(L"regsvr32.exe " + args); }

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        dll_ = WindowsPathFromEnv("SIMULATION_DLL");
        ASSERT_FALSE(dll_.empty()) << "SIMULATION_DLL is not set";
    }
    std::wstring dll_;
};

TEST_F(Registration, UnregisterRemovesEverythingAndRegisterWritesEveryKey) {
    // Removing first makes sure that the keys found further down come from the registration below
    // and not from an earlier run.
    ASSERT_EQ(0, Regsvr32(L"/s /u " + dll_));
    for (const ExpectedClass& c : kClasses) {
        SCOPED_TRACE(Narrow(c.name));
        EXPECT_FALSE(KeyExists(std::wstring(L"CLSID\\") + c.clsid));
        EXPECT_FALSE(KeyExists(std::wstring(L"Simulation.") + c.name));
    }
    // The registry spells type library versions in hexadecimal: 53 is 0x35, hence "35.0" here,
    // while the Version subkey and QueryPathOfRegTypeLib below use 53.
    EXPECT_FALSE(KeyExists(std::wstring(L"TypeLib\\") + kLibId + L"\\35.0"));
    // A second unregistration finds nothing to remove and still succeeds.
    EXPECT_EQ(0, Regsvr32(L"/s /u " + dll_));

    ASSERT_EQ(0, Regsvr32(L"/s " + dll_));
    for (const ExpectedClass& c : kClasses) {
        SCOPED_TRACE(Narrow(c.name));
        const std::wstring progId = std::wstring(L"Simulation.") + c.name;
        const std::wstring key = std::wstring(L"CLSID\\") + c.clsid;
        struct Value {
            std::wstring subkey;
            const wchar_t* name;
            std::wstring expected;
        };
        const Value values[] = {
            {L"\\InprocServer32", L"ThreadingModel", L"Apartment"},
            {L"\\ProgID", nullptr, progId},
            {L"\\MiscStatus", nullptr, L"131473"},
            {L"\\MiscStatus\\1", nullptr, L"131473"},
            {L"\\ToolboxBitmap32", nullptr, dll_ + L", " + std::to_wstring(c.toolboxBitmap)},
            {L"\\TypeLib", nullptr, kLibId},
            {L"\\Version", nullptr, L"53.0"},
        };
        for (const Value& v : values) {
            // lstrcmpiW ignores case and returns 0 for equal strings, so a path or GUID written in
            // another case still passes.
            EXPECT_EQ(0, lstrcmpiW(v.expected.c_str(), ReadString(key + v.subkey, v.name).c_str()))
                << Narrow(v.subkey) << ": " << Narrow(ReadString(key + v.subkey, v.name));
        }
        EXPECT_EQ(0, lstrcmpiW(dll_.c_str(), ReadString(key + L"\\InprocServer32", nullptr).c_str()));
        EXPECT_TRUE(KeyExists(key + L"\\Control"));
        EXPECT_TRUE(KeyExists(key + L"\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}"));
        EXPECT_EQ(std::wstring(c.clsid), ReadString(progId + L"\\CLSID", nullptr));
    }
    BSTR path = nullptr;
    // The lookup goes through the type library's own registration, separate from the class keys.
    // ASSERT stops the test on failure, so wcsstr does not get a null path.
    ASSERT_EQ(S_OK, QueryPathOfRegTypeLib(Guid(kLibId), 53, 0, LOCALE_NEUTRAL, &path));
    EXPECT_NE(nullptr, wcsstr(path, L"Simulation.dll")) << Narrow(path);
    // The path is a BSTR allocated by the lookup, and the caller has to free it.
    SysFreeString(path);
}

}  // namespace
}  // namespace simtest
