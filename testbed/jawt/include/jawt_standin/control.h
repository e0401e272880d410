// How tests drive the AWT native interface stand-in (jawt.dll, target `jawt_standin`).
//
// The stand-in serves JAWT_GetAWT (win64 name; `_JAWT_GetAWT@8` on win32) for the
// canvases a test creates. A test program links `jawt_standin` (this header plus the
// DLL's import library) and copies $<TARGET_FILE:jawt_standin> beside itself, so a JNI
// library that imports "jawt.dll" binds to this very module.
//
// Canvases. Each canvas is a Java component object (any object of the test's VM) bound to
// a native canvas window (class "JawtStandInCanvas", a visible child of a visible
// top-level frame of class "JawtStandInFrame"). Both windows belong to one toolkit thread
// of the stand-in that pumps messages all the time, as the AWT toolkit thread does, so a
// window created by another thread inside a canvas never waits on a thread that sleeps.
// GetDrawingSurface finds the canvas by IsSameObject on the target it is given.
//
// What a caller gets: GetAWT accepts the versions 1.3, 1.4, 1.7 and 9 (false for any
// other, logged); Lock returns 0; GetDrawingSurfaceInfo gives bounds = the canvas's client
// size at (0, 0), one clip rectangle, and platformInfo -> JAWT_Win32DrawingSurfaceInfo
// {hwnd = the canvas window, hdc = a DC of it released by FreeDrawingSurfaceInfo}.
//
// Strictness (recorded as violations, the call then does nothing): Lock of a surface that
// is locked; Unlock, GetDrawingSurfaceInfo of a surface that is not locked;
// FreeDrawingSurfaceInfo of an info that is not out, or after its surface was unlocked;
// FreeDrawingSurface of a surface that is still locked or has an info out; any call on a
// surface or info the stand-in did not hand out or that was already freed;
// GetDrawingSurface with a null env or a target that is no test canvas (returns null).
//
// Every call from a test below is safe from any thread.
#pragma once

#include <jni.h>
#include <windows.h>

#include <string>
#include <vector>

#ifdef JAWT_STANDIN_BUILD
#define JAWT_STANDIN_API extern "C" __declspec(dllexport)
#else
#define JAWT_STANDIN_API extern "C" __declspec(dllimport)
#endif

// One failure at a time, active until the next JawtStandIn_SetFailure.
enum JawtStandInFailure {
    JAWT_STANDIN_OK = 0,
    JAWT_STANDIN_GETAWT_FALSE = 1,   // JAWT_GetAWT returns JNI_FALSE
    JAWT_STANDIN_NO_SURFACE = 2,     // GetDrawingSurface returns NULL
    JAWT_STANDIN_LOCK_ERROR = 3,     // Lock returns JAWT_LOCK_ERROR (nothing is locked)
    JAWT_STANDIN_NO_INFO = 4,        // GetDrawingSurfaceInfo returns NULL
    JAWT_STANDIN_DEAD_WINDOW = 5,    // the info's hwnd is a window handle that no longer exists
};

// Makes a canvas for `component` (the stand-in keeps a global reference, taken through
// `env`): a frame at (x, y) on the screen whose client area is exactly the canvas, of
// width x height pixels. Returns the canvas number (1, 2, ...) or 0.
JAWT_STANDIN_API int JawtStandIn_CreateCanvas(JNIEnv* env, jobject component, int x, int y, int width,
                                              int height);
// The canvas's current native window (null for an unknown canvas), its frame (the
// top-level ancestor).
JAWT_STANDIN_API HWND JawtStandIn_CanvasWindow(int canvas);
JAWT_STANDIN_API HWND JawtStandIn_FrameWindow(int canvas);
// Destroys the canvas's native window (with whatever children it still has) and makes a
// new one of the same size in the same frame, as AWT does when a peer is re-created.
// Returns the new window.
JAWT_STANDIN_API HWND JawtStandIn_RecreateCanvasWindow(int canvas);
// Destroys the canvas's native window and makes none: the next GetDrawingSurfaceInfo
// hands out the dead handle.
JAWT_STANDIN_API void JawtStandIn_DestroyCanvasWindow(int canvas);
// New client size of the canvas (the frame follows).
JAWT_STANDIN_API void JawtStandIn_ResizeCanvas(int canvas, int width, int height);
// Runs fn(context) on the toolkit thread and returns when it has run.
JAWT_STANDIN_API void JawtStandIn_RunOnToolkitThread(void (*fn)(void* context), void* context);
JAWT_STANDIN_API DWORD JawtStandIn_ToolkitThreadId();

JAWT_STANDIN_API void JawtStandIn_SetFailure(int failure);

// The log: one line per call into the stand-in, in order, each ended by '\n':
//   "GetAWT ok" | "GetAWT refused"                       (version or injected failure)
//   "GetDrawingSurface <canvas>" | "GetDrawingSurface null"
//   "Lock ok" | "Lock error"
//   "GetDrawingSurfaceInfo ok" | "GetDrawingSurfaceInfo null"
//   "FreeDrawingSurfaceInfo" | "Unlock" | "FreeDrawingSurface"
// Copies it into buffer (at most size chars, NUL-terminated) and returns its length.
JAWT_STANDIN_API int JawtStandIn_Log(char* buffer, int size);
JAWT_STANDIN_API void JawtStandIn_ClearLog();
// Surfaces, locks and infos handed out and not given back yet.
JAWT_STANDIN_API int JawtStandIn_Held();
// Violations, one line each, as the log.
JAWT_STANDIN_API int JawtStandIn_Violations(char* buffer, int size);
// Clears the log, the violations and the failure; destroys every canvas (and drops the
// global references through env, which may be null when the VM is gone).
JAWT_STANDIN_API void JawtStandIn_Reset(JNIEnv* env);

namespace jawtstandin {

namespace detail {
inline std::vector<std::string> lines(int (*read)(char*, int)) {
    std::string text(static_cast<std::size_t>(read(nullptr, 0)) + 1, '\0');
    text.resize(static_cast<std::size_t>(read(text.data(), static_cast<int>(text.size()))));
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    return out;
}
}  // namespace detail

// The log and the violations as lines (without '\n').
inline std::vector<std::string> log() { return detail::lines(&JawtStandIn_Log); }
inline std::vector<std::string> violations() { return detail::lines(&JawtStandIn_Violations); }

}  // namespace jawtstandin
