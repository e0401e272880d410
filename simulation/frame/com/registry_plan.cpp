/*
 * Builds the registry entries of the controls and the type library as plain rows of key, name and
 * value, without touching the registry. An empty name stands for the key's default value, and a
 * missing value means that the key alone matters. The version and ProgID helpers are shared, so
 * that every key and value that mentions them agrees.
 */
#include "registry_plan.h"

#include <cstdio>

namespace sim::com {
namespace {

// Component categories that containers look for when they list controls.
constexpr char kCatControl[] = "{40FC6ED4-2438-11CF-A3DB-080036F12502}";
constexpr char kCatProgrammable[] = "{40FC6ED5-2438-11CF-A3DB-080036F12502}";
// The system's marshallers: dual interfaces go through the type library, dispatch-only
// ones through IDispatch.
constexpr char kProxyDual[] = "{00020424-0000-0000-C000-000000000046}";
constexpr char kProxyDispatch[] = "{00020420-0000-0000-C000-000000000046}";
// The flags registering our type library writes (widl marks it as having a disk image).
constexpr char kTypeLibFlags[] = "8";

// Adds five rows for one interface. The Version value must use the same text as the version subkey
// under TypeLib, since together with the library id it leads from the interface to its library.
void AddInterface(std::vector<RegistryRow>& rows, const char* iid, const std::string& name, const char* proxy) {
    const std::string key = std::string("Interface\\") + iid;
    rows.push_back({key, "", name});
    rows.push_back({key + "\\ProxyStubClsid", "", proxy});
    rows.push_back({key + "\\ProxyStubClsid32", "", proxy});
    rows.push_back({key + "\\TypeLib", "", kLibIdText});
    rows.push_back({key + "\\TypeLib", "Version", TypeLibVersionText()});
}

}  // namespace

// Both the rows below and UnregisterServer take the key name from here, so changing it would leave
// keys written under the old name behind.
std::string ProgId(const ClassIdentity& c) { return std::string(kLibraryName) + "." + c.name; }

std::string ClassVersionText() { return std::to_string(kTypeLibMajor) + "." + std::to_string(kTypeLibMinor); }

// Type library keys spell versions in hexadecimal, unlike the decimal ClassVersionText: major 1
// and minor 10 give "1.a" here and "1.10" there.
std::string TypeLibVersionText() {
    char text[16];
    std::snprintf(text, sizeof text, "%x.%x", kTypeLibMajor, kTypeLibMinor);
    return text;
}

std::vector<RegistryRow> ClassRegistryRows(const ClassIdentity& c, std::string_view modulePath) {
    const std::string clsidKey = std::string("CLSID\\") + c.clsid;
    const std::string progId = ProgId(c);
    const std::string miscStatus = std::to_string(kMiscStatus);
    const std::string path(modulePath);
    // Every row lies under the class's CLSID key or its ProgID key, the two trees UnregisterServer
    // deletes; a row placed elsewhere would outlive unregistration. MiscStatus\1 repeats the
    // default status for DVASPECT_CONTENT, whose value is 1.
    return {
        {clsidKey, "", progId},
        {clsidKey + "\\InprocServer32", "", path},
        {clsidKey + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsidKey + "\\ProgID", "", progId},
        {clsidKey + "\\MiscStatus", "", miscStatus},
        {clsidKey + "\\MiscStatus\\1", "", miscStatus},
        {clsidKey + "\\ToolboxBitmap32", "", path + ", " + std::to_string(c.toolboxBitmap)},
        {clsidKey + "\\TypeLib", "", kLibIdText},
        {clsidKey + "\\Version", "", ClassVersionText()},
        {clsidKey + "\\Control", "", std::nullopt},
        {clsidKey + "\\Implemented Categories\\" + kCatControl, "", std::nullopt},
        {clsidKey + "\\Implemented Categories\\" + kCatProgrammable, "", std::nullopt},
        {progId, "", progId},
        {progId + "\\CLSID", "", c.clsid},
    };
}

// The platform is an argument rather than taken from the pointer size, so either build can produce
// the rows of both. The 0 in the path is the neutral locale.
std::vector<RegistryRow> TypeLibRegistryRows(Platform platform, std::string_view modulePath,
                                             std::string_view moduleDir) {
    const std::string key = std::string("TypeLib\\") + kLibIdText + "\\" + TypeLibVersionText();
    std::vector<RegistryRow> rows = {
        {key, "", kLibraryName},
        {key + "\\0\\" + (platform == Platform::win64 ? "win64" : "win32"), "", std::string(modulePath)},
        {key + "\\FLAGS", "", kTypeLibFlags},
        {key + "\\HELPDIR", "", std::string(moduleDir)},
    };
    // Each class adds ten rows, five per interface. For a class named Magnets the interfaces are
    // _Magnets, the dual one, and __Magnets, the dispatch-only source, hence the different
    // marshallers.
    for (const ClassIdentity& c : kClassIdentities) {
        AddInterface(rows, c.defaultInterface, std::string("_") + c.name, kProxyDual);
        AddInterface(rows, c.sourceInterface, std::string("__") + c.name, kProxyDispatch);
    }
    return rows;
}

}  // namespace sim::com
