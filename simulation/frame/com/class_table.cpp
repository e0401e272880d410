/*
 * Converts the plain text identities into wide strings and binary GUIDs on first use, then serves
 * them as a list, by class identifier or as the library's own identifier. The entries point into
 * arrays of the same table, so they last as long as it does.
 */
#include "class_table.h"

#include <objbase.h>

#include <array>
#include <cstddef>
#include <string>

namespace sim::com {
namespace {

constexpr std::size_t kCount = std::size(kClassIdentities);

std::wstring Wide(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

GUID Guid(const char* text) {
    GUID guid{};
    IIDFromString(Wide(text).c_str(), &guid);
    return guid;
}

// The COM view of the identity table, made once: the class factory, the control object and
// registration all read the same nine entries.
struct Table {
    std::array<std::wstring, kCount> names, progIds;
    std::array<GUID, kCount> clsids, defaultInterfaces, sourceInterfaces;
    std::array<ControlClass, kCount> classes;
    GUID libId;

    Table() : libId(Guid(kLibIdText)) {
        // The strings and GUIDs of an entry must be stored before the entry takes their addresses.
        // Copying the table would leave the copy pointing into the original.
        for (std::size_t i = 0; i < kCount; ++i) {
            const ClassIdentity& c = kClassIdentities[i];
            names[i] = Wide(c.name);
            progIds[i] = Wide(kLibraryName) + L"." + names[i];
            clsids[i] = Guid(c.clsid);
            defaultInterfaces[i] = Guid(c.defaultInterface);
            sourceInterfaces[i] = Guid(c.sourceInterface);
            classes[i] = {names[i].c_str(), progIds[i].c_str(), &clsids[i], &defaultInterfaces[i],
                          &sourceInterfaces[i], c.toolboxBitmap};
        }
    }
};

const Table& TheTable() {
    // Built in place by the first caller; later calls get the same object.
    static const Table table;
    return table;
}

}  // namespace

const GUID& LibId() { return TheTable().libId; }

std::span<const ControlClass> ControlClasses() { return TheTable().classes; }

// Returns a pointer into the shared table, which the caller must not free, or null for an unknown
// identifier.
const ControlClass* FindControlClass(REFCLSID clsid) {
    for (const ControlClass& c : ControlClasses()) {
        if (IsEqualCLSID(*c.clsid, clsid)) return &c;
    }
    return nullptr;
}

}  // namespace sim::com
