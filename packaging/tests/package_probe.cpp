// Looks at what an installation of the control library left in a Wine prefix:
//   package_probe dump <file>   every registry entry of the library's classes, program
//                               identifiers, type library and interfaces, one per line
//   package_probe create        creates every class by its program identifier
#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "class_identities.h"

namespace {

// Widens one char at a time with no code page conversion, so the text must be plain ASCII, as
// class ids and program identifiers are.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// The first call only measures and the second fills. The length is passed explicitly, so no
// terminating zero is counted in the result.
std::string Utf8(const std::wstring& s) {
    int n = WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, s.c_str(), static_cast<int>(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Paths are compared without the long-path prefix some registrations add and without a
// trailing separator.
std::wstring Normalised(std::wstring value) {
    if (value.rfind(L"\\\\?\\", 0) == 0) value.erase(0, 4);
    while (value.size() > 3 && value.back() == L'\\') value.pop_back();
    return value;
}

// Appends the key's path, then its values as path, name, type and data split by tabs, then its
// subkeys by recursion. A key that cannot be opened adds nothing, so a missing registration shows
// up as absent lines.
void DumpKey(HKEY root, const std::wstring& path, std::vector<std::string>& lines) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    lines.push_back(Utf8(path));
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256, type = 0, size = 0;
        if (RegEnumValueW(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        // The size is in bytes and stored strings may lack a terminator, hence the extra zeroed
        // character. "abc" stored with its terminator is 8 bytes, gives 5 characters here and is
        // cut back to 3 below.
        std::wstring data(size / sizeof(wchar_t) + 1, L'\0');
        // The sizing call replaced this with the length of the name, so the full capacity has to
        // be restored before the second call.
        nameLen = 256;
        DWORD bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        RegEnumValueW(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes);
        data.resize(wcsnlen(data.c_str(), data.size()));
        lines.push_back(Utf8(path + L"\t" + name + L"\t" + std::to_wstring(type) + L"\t" + Normalised(data)));
    }
    // Names are gathered first so that the key can be closed before descending; only one key is
    // open at a time, however deep the tree.
    std::vector<std::wstring> subkeys;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLen = 256;
        if (RegEnumKeyExW(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.push_back(name);
    }
    RegCloseKey(key);
    for (const auto& sub : subkeys) DumpKey(root, path + L"\\" + sub, lines);
}

int Dump(const wchar_t* file) {
    std::vector<std::string> lines;
    for (const auto& c : sim::com::kClassIdentities) {
        DumpKey(HKEY_CLASSES_ROOT, L"CLSID\\" + Wide(c.clsid), lines);
        DumpKey(HKEY_CLASSES_ROOT, Wide(std::string(sim::com::kLibraryName) + "." + c.name), lines);
        DumpKey(HKEY_CLASSES_ROOT, L"Interface\\" + Wide(c.defaultInterface), lines);
        DumpKey(HKEY_CLASSES_ROOT, L"Interface\\" + Wide(c.sourceInterface), lines);
    }
    DumpKey(HKEY_CLASSES_ROOT, L"TypeLib\\" + Wide(sim::com::kLibIdText), lines);
    // Sorting makes the output independent of the order in which the registry enumerates, so two
    // dumps can be compared line by line.
    std::sort(lines.begin(), lines.end());
    FILE* out = _wfopen(file, L"wb");
    if (!out) return 1;
    for (const auto& line : lines) std::fprintf(out, "%s\n", line.c_str());
    // Buffered output may only reach the disk here, so a failed close counts as a failed dump.
    return std::fclose(out) == 0 ? 0 : 1;
}

// The result becomes the exit code: 0 only when OLE started and every class could be created.
int Create() {
    if (FAILED(OleInitialize(nullptr))) return 1;
    int failures = 0;
    for (const auto& c : sim::com::kClassIdentities) {
        const std::wstring progId = Wide(std::string(sim::com::kLibraryName) + "." + c.name);
        CLSID clsid{};
        IOleObject* object = nullptr;
        HRESULT hr = CLSIDFromProgID(progId.c_str(), &clsid);
        if (SUCCEEDED(hr)) {
            // Asking for IOleObject means that a class which loads but lacks that interface counts
            // as a failure too.
            hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&object));
        }
        std::printf("%ls: 0x%08lx\n", progId.c_str(), static_cast<unsigned long>(hr));
        // The object has to go before OleUninitialize, which may unload the library its code lives
        // in.
        if (object) object->Release();
        if (FAILED(hr)) ++failures;
    }
    OleUninitialize();
    return failures;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wstring(argv[1]) == L"dump") return Dump(argv[2]);
    if (argc == 2 && std::wstring(argv[1]) == L"create") return Create();
    std::fprintf(stderr, "usage: package_probe dump <file> | create\n");
    return 2;
}
