// The library's diagnostic trace: every message text of the bridge goes here and
// nowhere else. It shows nothing; on Windows each text becomes a debug-output string,
// which a debugger (or a test watching debug output) can read.
#pragma once

#include <string>

namespace sceneport {

void bridgeTrace(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Where formatted texts go; the default writes debug output (Windows) or drops them.
using TraceSink = void (*)(const std::string& text);
void setTraceSink(TraceSink sink);  // null: back to the default

}  // namespace sceneport
