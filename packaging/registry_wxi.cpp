// Build tool: writes the control library's registry entries as a WiX include, from the
// same rows the library's own registration writes, so that the installer package and
// regsvr32 cannot disagree.
//   registry_wxi win32|win64 <file id> <folder property> <output file>
#include <cstdio>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "registry_plan.h"

namespace {

std::string XmlEscape(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

void Write(std::ofstream& out, const sim::com::RegistryRow& row) {
    out << "  <RegistryValue Root=\"HKCR\" Key=\"" << XmlEscape(row.key) << '"';
    if (row.value) {
        if (!row.name.empty()) out << " Name=\"" << XmlEscape(row.name) << '"';
        out << " Value=\"" << XmlEscape(*row.value) << "\" Type=\"string\"/>\n";
    } else {
        // A key of its own: created on install, removed with everything below it on removal.
        out << " Name=\"*\" Value=\"\" Type=\"string\"/>\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "win32") != 0 && std::strcmp(argv[1], "win64") != 0)) {
        std::fprintf(stderr, "usage: registry_wxi win32|win64 <file id> <folder property> <output file>\n");
        return 2;
    }
    const auto platform = std::strcmp(argv[1], "win64") == 0 ? sim::com::Platform::win64 : sim::com::Platform::win32;
    // Windows Installer formatted text: the installed file's full path, the install folder.
    const std::string path = std::string("[#") + argv[2] + "]";
    const std::string dir = std::string("[") + argv[3] + "]";

    std::ofstream out(argv[4], std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Include>\n";
    for (const sim::com::ClassIdentity& c : sim::com::kClassIdentities) {
        for (const auto& row : sim::com::ClassRegistryRows(c, path)) Write(out, row);
    }
    for (const auto& row : sim::com::TypeLibRegistryRows(platform, path, dir)) Write(out, row);
    out << "</Include>\n";
    return out.good() ? 0 : 1;
}
