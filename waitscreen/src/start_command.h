#pragma once

#include <string>

namespace waitscreen {

// Starts a command line as a program, showing it in `showMode`; true when it started.
// Does not wait for the program beyond its start-up.
bool StartCommand(const std::wstring& commandLine, int showMode);

}  // namespace waitscreen
