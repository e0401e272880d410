// Helpers shared by the control library's Wine tests.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include "owners/win.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace simtest {

// A Unix path handed in through the environment, as Wine's Z: drive sees it.
inline std::wstring WindowsPathFromEnv(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || !*value) return {};
    std::wstring path;
    if (value[0] == '/') path = L"Z:";
    for (const char* p = value; *p; ++p) path += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return path;
}

// One OLE apartment for every test of a program.
class OleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(S_OK, OleInitialize(nullptr)); }
    void TearDown() override { OleUninitialize(); }
};

// Twips to the HIMETRIC units of IOleObject::GetExtent, and from there to 96-dpi pixels.
inline LONG TwipsToHimetric(LONG twips) { return MulDiv(twips, 2540, 1440); }
inline LONG TwipsToPixels(LONG twips) { return MulDiv(TwipsToHimetric(twips), 96, 2540); }

}  // namespace simtest

namespace simtest {

// Wine's ATL control-hosting window class "AtlAxWin": a container we did not write.
// The window text names the control; ATL creates, sites and activates it on creation.
class AtlAxWindow {
public:
    AtlAxWindow(const wchar_t* progId, int width, int height) {
        static const bool ready = [] {
            HMODULE atl = LoadLibraryW(L"atl.dll");
            auto init = reinterpret_cast<BOOL(WINAPI*)()>(
                reinterpret_cast<void*>(GetProcAddress(atl, "AtlAxWinInit")));
            return init && init();
        }();
        if (!ready) return;
        parent_ = CreateWindowExW(0, L"STATIC", L"AtlAxWin test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                  width + 40, height + 60, nullptr, nullptr, nullptr, nullptr);
        host_ = CreateWindowExW(0, L"AtlAxWin", progId, WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent_,
                                nullptr, nullptr, nullptr);
    }
    ~AtlAxWindow() { Destroy(); }
    void Destroy() {
        if (parent_) DestroyWindow(parent_);
        parent_ = host_ = nullptr;
    }
    HWND Host() const { return host_; }
    // The control's own window among the host window's children.
    HWND ControlWindow() const { return host_ ? FindWindowExW(host_, nullptr, L"SimulationControl", nullptr) : nullptr; }

private:
    HWND parent_ = nullptr;
    HWND host_ = nullptr;
};

struct ChildSearch {
    const wchar_t* className;
    HWND found;
};

inline BOOL CALLBACK MatchChildClass(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<ChildSearch*>(lp);
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    if (lstrcmpiW(name, search->className) != 0) return TRUE;
    search->found = hwnd;
    return FALSE;
}

// The first child of `parent` of window class `className` (works across processes).
inline HWND FindChildOfClass(HWND parent, const wchar_t* className) {
    ChildSearch search{className, nullptr};
    EnumChildWindows(parent, MatchChildClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A program started for a test; ended if the test leaves it running.
class Process {
public:
    explicit Process(std::wstring commandLine) {
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return;
        CloseHandle(pi.hThread);  // only the process is waited for
        process_.reset(pi.hProcess);
    }
    ~Process() {
        if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.get(), 99);
    }
    bool Started() const { return static_cast<bool>(process_); }
    // The exit code, or -1 when the program is still running after `ms`.
    int Wait(DWORD ms) {
        DWORD code = static_cast<DWORD>(-1);
        if (WaitForSingleObject(process_.get(), ms) == WAIT_OBJECT_0) GetExitCodeProcess(process_.get(), &code);
        return static_cast<int>(code);
    }

private:
    owners::UniqueHandle process_;
};

// Runs a program and returns its exit code (or -1 when it could not start or timed out).
inline int RunProgram(std::wstring commandLine, DWORD timeoutMs = 60000) {
    Process program(std::move(commandLine));
    return program.Started() ? program.Wait(timeoutMs) : -1;
}

inline SIZE WindowSize(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace simtest
