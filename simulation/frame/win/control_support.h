// What the form runtime's units share among themselves (not for the forms).
#pragma once

#include "form_control.h"

#include <windows.h>

namespace sim::win {

// The module that holds the runtime (our window class and tool tips are registered in it).
HINSTANCE ModuleInstance();

// The mouse arguments of a button or move message.
MouseArgs ArgsOf(UINT msg, WPARAM wp, LPARAM lp);

}  // namespace sim::win
