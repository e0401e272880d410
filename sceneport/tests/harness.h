// Test harness: the real Sceneport DLL loaded into the Java VM stand-in, canvases of the
// AWT native interface stand-in, and the library's trace as the tests see it.
#pragma once

#include <gtest/gtest.h>
#include <jawt_standin/control.h>
#include <testjvm/vm.h>
#include <vrml_standin/control.h>
#include <windows.h>

#include <string>
#include <vector>

#include "../src/jni_natives.h"

namespace sptest {

testjvm::Vm& vm();
HMODULE library();     // Sceneport.dll, loaded (and started as the VM does) on first use
void unloadLibrary();  // the VM's unloading hook, then FreeLibrary
bool libraryLoaded();

FARPROC exportedNative(const char* name);
template <class F>
F nativeFn(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(exportedNative(name)));
}
#define SP_STR2(x) #x
#define SP_STR(x) SP_STR2(x)
#define SPN(name) ::sptest::nativeFn<decltype(&SP_CANVAS(name))>(SP_STR(SP_CANVAS(name)))
// A native of vrml.external.Browser.
#define SPB(name) \
    ::sptest::nativeFn<decltype(&Java_vrml_external_Browser_##name)>(SP_STR(Java_vrml_external_Browser_##name))

// A Java canvas (a global reference) with its native canvas of the JAWT stand-in.
struct Canvas {
    jobject object = nullptr;
    int number = 0;
    HWND window() const { return JawtStandIn_CanvasWindow(number); }
    HWND frame() const { return JawtStandIn_FrameWindow(number); }
};
Canvas newCanvas(int width = 160, int height = 120, int x = 40, int y = 40);

// Calls of the six canvas natives, as the VM makes them.
bool init(const Canvas& c);
bool paint(const Canvas& c);
void save(const Canvas& c);
void setVisible(const Canvas& c, bool visible);
jintArray capture(const Canvas& c);
void finalize(const Canvas& c);

jobject browserOf(const Canvas& c);  // the canvas's browser field (local ref) or null
int browserIdOf(const Canvas& c);    // its cBrowser, -1 without a browser
bool errorOccurred(const Canvas& c);

// Texts the library handed to its trace since the last clear.
std::vector<std::string> traces();
void clearTraces();
bool traced(const std::string& text);

// Windows the host of a canvas has made: the child window inside the canvas (class
// "SceneportThreadWindow") and the control's window inside that.
HWND threadWindowOf(HWND canvasWindow);
HWND controlWindowIn(HWND threadWindow);
// Pumps this thread's messages for a while (windows of the test's own thread).
void pump(int ms);
// Waits until cond() holds, at most ms; the result of the last look.
template <class C>
bool eventually(C cond, int ms = 3000) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (cond()) return true;
        Sleep(10);
    }
    return cond();
}

// The VRML control stand-in's test interface (the module COM loads for the library).
vrmlstandin::Control& control();
// The next control the library creates fails.
void failControlCreation();
// Calls the stand-in logged whose "what" is `what` ("call 51", "put 1", ...).
std::vector<vrmlstandin::Call> callsTo(const std::wstring& what, int controlNumber = 0);

// Records the library's message list holds for good: a waited native of `browser` compacts the
// list, then a request naming no record makes the host trace the list's upper bound; -1 when
// nothing was traced.
int recordsHeld(const Canvas& c, jobject browser);

// Host threads running now: each has one message window of the library (other threads
// of the process come and go with Wine's own work and are not counted).
int hostCount();

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace sptest
