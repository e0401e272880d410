// The registry entries that make the control library usable, as data: the library's
// own registration writes them, and the installer packages carry the same list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "class_identities.h"

namespace sim::com {

// One entry below HKEY_CLASSES_ROOT. A row without a value only makes the key exist.
struct RegistryRow {
    std::string key;
    std::string name;                  // empty: the key's default value
    std::optional<std::string> value;  // UTF-8
};

// "Simulation.Ramp"
std::string ProgId(const ClassIdentity& c);

// What the library writes for one class; `modulePath` is the library's full path.
std::vector<RegistryRow> ClassRegistryRows(const ClassIdentity& c, std::string_view modulePath);

enum class Platform { win32, win64 };

// What registering the embedded type library writes: the library key and one key per
// interface. `moduleDir` is the folder that holds the library.
std::vector<RegistryRow> TypeLibRegistryRows(Platform platform, std::string_view modulePath,
                                             std::string_view moduleDir);

// The key names a version takes in the registry: "53.0" for classes, and the type
// library's version in hexadecimal ("35.0") as the system writes it.
std::string ClassVersionText();
std::string TypeLibVersionText();

}  // namespace sim::com
