// The published identities of the nine control classes and their type library. Plain
// data without Windows headers: the library's class table and registration read it, and
// so does the build step that writes the installer's registry entries.
#pragma once

namespace sim::com {

struct ClassIdentity {
    const char* name;              // "Ramp"; the program identifier is "Simulation.Ramp"
    const char* clsid;             // registry form, with braces
    const char* defaultInterface;  // _Ramp (dual)
    const char* sourceInterface;   // __Ramp (dispatch only, no members)
    int toolboxBitmap;             // resource id of the toolbox picture
};

// In type library order; toolbox bitmap resources run backwards from the last class.
inline constexpr ClassIdentity kClassIdentities[] = {
    {"LongitudinalOscillation", "{B4FE82A0-BD6B-4485-882F-01177F6FA0C0}", "{AF6FB35E-FCF9-4DD2-9D71-4E3A41106782}",
     "{E2779B9C-D9BF-40B1-A1F6-0CC564C003AF}", 30008},
    {"TransversalOscillation", "{7C1F14C8-476B-42A3-9B1B-969CDAF38299}", "{BA116909-3443-4583-B02C-278C85427553}",
     "{E7B07F79-B6DD-444E-B793-A25552E095C9}", 30007},
    {"Ramp", "{FF7FAC0E-2166-4875-9BD3-3DD1E09D72DF}", "{65E5B69C-1D81-4571-824A-885F6ACA00C8}",
     "{E61B309A-7B3E-4609-9FA3-8A017D27D049}", 30006},
    {"Planetarium", "{D4DF67F3-B997-4CC2-834D-B41E74A7F567}", "{1D6D48BF-A9C4-4C0C-A5E9-098F56E4C9AC}",
     "{E497DD71-748C-40D1-A895-8C3EF67CE248}", 30005},
    {"Newton1", "{845F21F5-A0B8-4F05-B136-C28CDDB69C02}", "{E72B4B9A-D8EC-4C15-B9A0-4B58165AC9F7}",
     "{2ED56978-7F55-47E8-968C-14600A38F2F6}", 30004},
    {"CombinationalPlanetarium", "{5BD273F4-6F9D-4030-B55D-2865C6565FCE}", "{2A8509E9-DA66-456E-88FF-516C1D8EE9A8}",
     "{B17642B9-7993-45D3-B65F-9867F7FE92EB}", 30003},
    {"Magnets", "{4984C0D9-7295-4D93-A964-9D1C8EAC920D}", "{7AFA3962-08A0-481A-B954-83F41F73DA66}",
     "{7253A722-D704-4536-9E70-F441EA6BC76E}", 30002},
    {"Pressure", "{BFCF403D-C666-4FA6-8F9F-8156B3969131}", "{0AFA0ACA-8252-49B8-839B-AF7683256B38}",
     "{FCF216C2-E02C-469F-AE19-E518E33D934E}", 30001},
    {"Telescope", "{CBF82C11-E833-45E8-9D96-7250AFA8CDB3}", "{947600F2-C5AA-431F-8F3A-9B897925127C}",
     "{D79EA871-8045-43F1-894D-EA9C1DC6638E}", 30000},
};

inline constexpr char kLibraryName[] = "Simulation";
inline constexpr char kLibIdText[] = "{8B6D3F46-F337-4E96-B60F-5780A5CCFC5B}";
inline constexpr unsigned short kTypeLibMajor = 53;
inline constexpr unsigned short kTypeLibMinor = 0;

// Every class's OLE miscellaneous status: set-client-site-first, activate-when-visible,
// inside-out, can't-link-inside, recompose-on-resize.
inline constexpr unsigned long kMiscStatus = 0x20191;

}  // namespace sim::com
