#pragma once
// Reading of the command line: [screen | window | x1 y1 x2 y2]. No Windows headers here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exit_codes.h"

namespace glasscopy {

enum class TargetKind {
    kScreen,            // the whole screen
    kForegroundWindow,  // the window in front, or the screen if there is none
    kRectangle,         // inclusive corners in screen coordinates
};

struct Rectangle {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

struct ParsedArguments {
    TargetKind kind = TargetKind::kScreen;
    Rectangle rectangle;  // meaningful for kRectangle only
    // Set when the command line is rejected: the syntax box is shown, then the
    // program ends with this code.
    std::optional<ExitCode> syntaxError;
};

// The arguments without the program name, each as UTF-8.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

// A decimal whole number that fits 32 bits: optional sign, digits only.
std::optional<std::int32_t> ParseCoordinate(std::string_view text);

// Pixels covered by inclusive corners a..b; 0 when b < a. Never overflows.
std::int64_t InclusiveExtent(std::int32_t a, std::int32_t b);

}  // namespace glasscopy
