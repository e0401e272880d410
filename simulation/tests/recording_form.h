// Forms that record what the control object tells them, for tests that link the
// control object (simulation_control) with these forms instead of the real ones.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "control_form.h"

namespace simtest {

struct FormLog {
    int creates = 0;        // Create calls
    int initProperties = 0;
    int readProperties = 0;
    bool msPerFrameFound = false;
    std::int32_t msPerFrame = 0;
    int shows = 0;
    int terminates = 0;
    bool destroyed = false;  // the form object is gone
    HWND window = nullptr;
    // The last of Magnets' methods called: its name and arguments (declared order).
    std::wstring lastMethod;
    std::vector<double> args;
};

// The solid colour the recording form paints its surface with.
constexpr COLORREF kFormColour = RGB(10, 200, 30);
// What FieldColor returns from the recording form.
constexpr LONG kFieldColourResult = 0x00FF8080;
// SwapMagnet with this magnet throws, as a fault in a form's code would.
constexpr short kThrowingMagnet = 99;

// Magnets' forms serve its methods (false: as a form not built yet, which serves none).
inline bool g_formsServeMethods = true;

// Logs of every form created so far, oldest first.
std::vector<std::shared_ptr<FormLog>>& FormLogs();

}  // namespace simtest
