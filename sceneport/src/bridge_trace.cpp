/*
 * Formats each trace text and passes it to one replaceable sink, held in an atomic so threads can
 * trace while it is swapped.
 */
#include "bridge_trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace sceneport {

namespace {

void defaultSink(const std::string& text) {
#ifdef _WIN32
    OutputDebugStringA(text.c_str());
#else
    (void)text;
#endif
}

std::atomic<TraceSink> g_sink{&defaultSink};

}  // namespace

void setTraceSink(TraceSink sink) { g_sink.store(sink ? sink : &defaultSink); }

void bridgeTrace(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    // Longer texts are cut to 511 characters and the terminator.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    g_sink.load()(buffer);
}

}  // namespace sceneport
