// Texts of the program, kept as resource strings.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace waitscreen {

std::wstring LoadText(UINT id);
std::wstring LoadText(UINT id, const std::vector<std::wstring>& values);

// The system's description of a Win32 error or HRESULT, or "(error 0x...)" when it has none.
std::wstring SystemMessage(DWORD code);

}  // namespace waitscreen
