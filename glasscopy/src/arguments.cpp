/*
 * Turns the argument strings into a capture target or into the exit code that rejects them.
 * ParseArguments picks the form by argument count alone, then either matches a keyword or converts
 * four corners with ParseCoordinate and checks them with InclusiveExtent. Nothing is kept between
 * calls, so the same strings give the same result.
 */
#include "arguments.h"

#include <limits>

namespace glasscopy {
namespace {

// Keywords are plain ASCII; case folding of other characters is deliberately not done,
// so "ſcreen" never passes for "screen".
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view upperKeyword) {
    // Equal lengths also keep the index below inside upperKeyword. Only text is folded, so the
    // keyword has to be passed in capitals.
    if (text.size() != upperKeyword.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != upperKeyword[i]) return false;
    }
    return true;
}

// Starts from a fresh result, so a rejected line carries the default kind, kScreen; callers must
// look at syntaxError before kind.
ParsedArguments SyntaxError(ExitCode code) {
    ParsedArguments parsed;
    parsed.syntaxError = code;
    return parsed;
}

}  // namespace

std::optional<std::int32_t> ParseCoordinate(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches empty input and a lone sign alike; without it both would come out as 0.
    if (text.empty()) return std::nullopt;
    // Accumulate the magnitude in 64 bits; stop as soon as it can no longer fit.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
                                        : std::numeric_limits<std::int32_t>::max();
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Before this step magnitude is at most 2147483648, so ten times that plus a digit stays
        // well inside 64 bits.
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) return std::nullopt;
    }
    // Negating before narrowing lets 2147483648 become -2147483648, which has no positive 32-bit
    // counterpart.
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::int64_t InclusiveExtent(std::int32_t a, std::int32_t b) {
    // Widening b first makes the whole sum 64-bit: 0..99 gives 100, and the full 32-bit range
    // gives 4294967296.
    const std::int64_t extent = static_cast<std::int64_t>(b) - a + 1;
    return extent > 0 ? extent : 0;
}

ParsedArguments ParseArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    switch (arguments.size()) {
        case 0:
            parsed.kind = TargetKind::kScreen;
            return parsed;
        case 1:
            if (EqualsIgnoringAsciiCase(arguments[0], "SCREEN")) {
                parsed.kind = TargetKind::kScreen;
            } else if (EqualsIgnoringAsciiCase(arguments[0], "WINDOW")) {
                parsed.kind = TargetKind::kForegroundWindow;
            } else {
                return SyntaxError(kUnknownKeyword);
            }
            return parsed;
        case 4: {
            std::int32_t values[4];
            for (int i = 0; i < 4; ++i) {
                const auto value = ParseCoordinate(arguments[i]);
                // The first bad corner ends the parse, so the order check below sees only four
                // converted values.
                if (!value) return SyntaxError(kCoordinateNotANumber);
                values[i] = *value;
            }
            parsed.kind = TargetKind::kRectangle;
            parsed.rectangle = {values[0], values[1], values[2], values[3]};
            // Corners in the wrong order leave nothing to capture; say so before any
            // dialog rather than print an empty page.
            if (InclusiveExtent(values[0], values[2]) == 0 || InclusiveExtent(values[1], values[3]) == 0) {
                return SyntaxError(kEmptyRectangle);
            }
            return parsed;
        }
        default:
            return SyntaxError(kWrongArgumentCount);
    }
}

}  // namespace glasscopy
