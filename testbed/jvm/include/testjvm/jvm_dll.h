// Windows tests only: connects the stand-in VM of this test program to the
// jvm.dll stand-in (target testjvm_jvm_dll), so that a library importing
// JNI_GetCreatedJavaVMs from "jvm.dll" finds this program's VMs. Call it
// before loading the library under test.
#pragma once

#include <windows.h>

#include <testjvm/vm.h>

namespace testjvm {

// Loads jvm.dll (found beside the test program) and hands it getCreatedJavaVMs.
// Returns the module (kept loaded for the program's life) or null.
inline HMODULE connectJvmDll(const wchar_t* path = L"jvm.dll") {
    HMODULE dll = LoadLibraryW(path);
    if (!dll) return nullptr;
    using Setter = void (*)(jint(JNICALL*)(JavaVM**, jsize, jsize*));
    auto set = reinterpret_cast<Setter>(reinterpret_cast<void*>(GetProcAddress(dll, "testjvm_set_provider")));
    if (!set) return nullptr;
    set(&getCreatedJavaVMs);
    return dll;
}

}  // namespace testjvm
