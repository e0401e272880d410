// Test fixtures for a control hosted by a container, our own (testbed/axhost) or
// Wine's ATL host: created by program identifier, its form window found,
// children found by design position (twips).
#pragma once

#include "axhost.h"
#include "hosted_control.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace simtest {

inline int TwipsPx(int twips) { return MulDiv(twips, 96, 1440); }
// A design point (twips) of a form on the screen.
inline POINT OnForm(HWND form, POINT twips) { return ScreenPoint(form, TwipsPx(twips.x), TwipsPx(twips.y)); }

class HostedControl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }
    void TearDown() override { host.reset(); }

    void Open(const std::wstring& className, const axhost::Options& options = {}) {
        PointerAway();
        axhost::Options o = options;
        o.title = className + L" acceptance";
        ASSERT_EQ(axhost::Host::Create(L"Simulation." + className, o, host), S_OK);
        ASSERT_NE(host->ControlWindow(), nullptr);
        form = FindWindowExW(host->ControlWindow(), nullptr, L"SimulationFormControl", className.c_str());
        ASSERT_NE(form, nullptr);
        SetForegroundWindow(host->Frame());
        Pump(300);
    }
    HWND At(int xTwips, int yTwips) { return DeepChildAt(form, POINT{TwipsPx(xTwips), TwipsPx(yTwips)}); }
    void Press(int xTwips, int yTwips) { MouseClick(CentreOf(At(xTwips, yTwips))); }
    sim::testing_support::Shot Screen() {
        Pump(30);
        return sim::testing_support::Capture(form);
    }

    std::unique_ptr<axhost::Host> host;
    HWND form = nullptr;
};

// A control in Wine's ATL host, a container we did not write.
class AtlHosted : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    static void TearDownTestSuite() { CoUninitialize(); }
    void TearDown() override { window.reset(); }

    // The host window of `size` pixels holds the control.
    void Open(const std::wstring& className, SIZE size) {
        window = std::make_unique<AtlAxWindow>((L"Simulation." + className).c_str(), size.cx, size.cy);
        ASSERT_NE(window->Host(), nullptr);
        Pump(300);
        ASSERT_NE(window->ControlWindow(), nullptr);
        form = FindWindowExW(window->ControlWindow(), nullptr, L"SimulationFormControl", className.c_str());
        ASSERT_NE(form, nullptr);
    }

    std::unique_ptr<AtlAxWindow> window;
    HWND form = nullptr;
};

}  // namespace simtest
