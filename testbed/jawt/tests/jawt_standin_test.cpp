// The AWT native interface stand-in, called the way a JNI library calls it.
#include <jawt_md.h>
#include <jawt_standin/control.h>

#include <gtest/gtest.h>
#include <testjvm/vm.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
using GetAwt = jboolean(JNICALL*)(JNIEnv*, JAWT*);

// GetModuleHandleW finds a jawt.dll that is already in the process; it loads nothing. A 32-bit
// stdcall export carries a leading underscore and the byte count of its arguments, here two 4-byte
// pointers, hence @8; the 64-bit export has the plain name.
GetAwt getAwt() {
    HMODULE jawt = GetModuleHandleW(L"jawt.dll");
#ifdef _WIN64
    return reinterpret_cast<GetAwt>(reinterpret_cast<void*>(GetProcAddress(jawt, "JAWT_GetAWT")));
#else
    return reinterpret_cast<GetAwt>(reinterpret_cast<void*>(GetProcAddress(jawt, "_JAWT_GetAWT@8")));
#endif
}

class JawtStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        vm.defineClass("gr/tavo/vrml/VRMLCanvas");
        component = vm.newObject("gr/tavo/vrml/VRMLCanvas");
        // 120 and 80 are the width and height the first test expects back in bounds. A canvas id
        // of zero counts as failure.
        canvas = JawtStandIn_CreateCanvas(vm.env(), component, 10, 10, 120, 80);
        ASSERT_NE(canvas, 0);
        ASSERT_NE(getAwt(), nullptr);
    }
    void TearDown() override {
        // This looks at JNI misuse only. Misuse of the drawing surface is kept in
        // jawtstandin::violations(), which the tests read themselves, so RecordsMisuse can provoke
        // it without failing here.
        EXPECT_TRUE(vm.violations().empty()) << vm.violationReport();
        JawtStandIn_Reset(vm.env());
    }

    // What a native does to find the canvas's window: every step, releasing in order
    // what it acquired. Returns the window (null on failure).
    HWND nativeWindow(jint version = JAWT_VERSION_1_3) {
        JNIEnv* env = vm.env();
        JAWT awt{};
        // The version is an input and must be set before the call, which checks it and fills in
        // the function pointers used below.
        awt.version = version;
        if (!getAwt()(env, &awt)) return nullptr;
        JAWT_DrawingSurface* ds = awt.GetDrawingSurface(env, component);
        if (!ds) return nullptr;
        HWND hwnd = nullptr;
        // Lock returns flag bits, so the error bit is tested by mask instead of comparing the
        // result with zero. A failed lock gets no Unlock, but the surface must still be freed.
        if (!(ds->Lock(ds) & JAWT_LOCK_ERROR)) {
            if (JAWT_DrawingSurfaceInfo* dsi = ds->GetDrawingSurfaceInfo(ds)) {
                auto* win = static_cast<JAWT_Win32DrawingSurfaceInfo*>(dsi->platformInfo);
                // An info can carry the handle of a window that no longer exists. Then hwnd stays
                // null and bounds keeps its earlier value.
                if (IsWindow(win->hwnd)) {
                    hwnd = win->hwnd;
                    // Copied by value here because dsi must not be read after
                    // FreeDrawingSurfaceInfo.
                    bounds = dsi->bounds;
                }
                ds->FreeDrawingSurfaceInfo(dsi);
            }
            ds->Unlock(ds);
        }
        awt.FreeDrawingSurface(ds);
        return hwnd;
    }

    testjvm::Vm vm;
    jobject component = nullptr;
    int canvas = 0;
    JAWT_Rectangle bounds{};
};

TEST_F(JawtStandIn, ServesTheCanvasWindowAndLogsEveryStepInOrder) {
    JawtStandIn_ClearLog();
    HWND hwnd = nativeWindow();
    EXPECT_EQ(hwnd, JawtStandIn_CanvasWindow(canvas));
    EXPECT_EQ(GetAncestor(hwnd, GA_ROOT), JawtStandIn_FrameWindow(canvas));
    EXPECT_EQ(bounds.width, 120);
    EXPECT_EQ(bounds.height, 80);
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), JawtStandIn_ToolkitThreadId());
    EXPECT_EQ(jawtstandin::log(), (Lines{"GetAWT ok", "GetDrawingSurface " + std::to_string(canvas), "Lock ok", "GetDrawingSurfaceInfo ok",
                                         "FreeDrawingSurfaceInfo", "Unlock", "FreeDrawingSurface"}));
    EXPECT_EQ(JawtStandIn_Held(), 0);
    EXPECT_TRUE(jawtstandin::violations().empty());
}

TEST_F(JawtStandIn, EachFailureStopsTheCallerWhereTheInterfaceSays) {
    struct Case {
        int failure;
        Lines log;
    };
    const std::string surface = "GetDrawingSurface " + std::to_string(canvas);
    // Each log ends where the caller has to stop, and shows that whatever was acquired before the
    // failure was still released in reverse order.
    const Case cases[] = {
        {JAWT_STANDIN_GETAWT_FALSE, {"GetAWT refused"}},
        {JAWT_STANDIN_NO_SURFACE, {"GetAWT ok", "GetDrawingSurface null"}},
        {JAWT_STANDIN_LOCK_ERROR, {"GetAWT ok", surface, "Lock error", "FreeDrawingSurface"}},
        {JAWT_STANDIN_NO_INFO,
         {"GetAWT ok", surface, "Lock ok", "GetDrawingSurfaceInfo null", "Unlock", "FreeDrawingSurface"}},
        {JAWT_STANDIN_DEAD_WINDOW,
         {"GetAWT ok", surface, "Lock ok", "GetDrawingSurfaceInfo ok", "FreeDrawingSurfaceInfo", "Unlock",
          "FreeDrawingSurface"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        JawtStandIn_SetFailure(c.failure);
        JawtStandIn_ClearLog();
        EXPECT_EQ(nativeWindow(), nullptr);
        EXPECT_EQ(jawtstandin::log(), c.log);
        EXPECT_EQ(JawtStandIn_Held(), 0);
    }
    // Without this the dead-window failure of the last case would still be set, and the
    // JAWT_VERSION_9 call below could not give a window.
    JawtStandIn_SetFailure(JAWT_STANDIN_OK);
    JawtStandIn_ClearLog();
    EXPECT_EQ(nativeWindow(JAWT_VERSION_1_3 - 1), nullptr);
    EXPECT_EQ(jawtstandin::log(), Lines{"GetAWT refused"});
    EXPECT_NE(nativeWindow(JAWT_VERSION_9), nullptr);
    EXPECT_TRUE(jawtstandin::violations().empty());
}

// A wrong call is recorded and the run goes on, so one test can make seven in a row. The final
// comparison checks their order as well as their texts.
TEST_F(JawtStandIn, RecordsMisuse) {
    JNIEnv* env = vm.env();
    JAWT awt{};
    awt.version = JAWT_VERSION_1_3;
    ASSERT_TRUE(getAwt()(env, &awt));
    jobject stranger = vm.newObject("gr/tavo/vrml/VRMLCanvas");
    EXPECT_EQ(awt.GetDrawingSurface(env, stranger), nullptr);
    JAWT_DrawingSurface* ds = awt.GetDrawingSurface(env, component);
    ASSERT_NE(ds, nullptr);
    EXPECT_EQ(ds->GetDrawingSurfaceInfo(ds), nullptr);  // not locked
    ds->Unlock(ds);                                      // not locked
    EXPECT_EQ(ds->Lock(ds), 0);
    JAWT_DrawingSurfaceInfo* dsi = ds->GetDrawingSurfaceInfo(ds);
    ds->Unlock(ds);                // info still out
    ds->FreeDrawingSurfaceInfo(dsi);  // after the unlock
    // The surface is locked again so that the first free below meets a locked surface and the
    // second one a freed surface.
    EXPECT_EQ(ds->Lock(ds), 0);
    awt.FreeDrawingSurface(ds);  // still locked
    awt.FreeDrawingSurface(ds);  // freed twice
    EXPECT_EQ(jawtstandin::violations(),
              (Lines{"GetDrawingSurface of an object that is no test canvas",
                     "GetDrawingSurfaceInfo of a surface that is not locked", "Unlock of a surface that is not locked",
                     "Unlock while an info of the surface is out", "FreeDrawingSurfaceInfo after its surface was unlocked",
                     "FreeDrawingSurface of a surface that is locked",
                     "FreeDrawingSurface of a surface that was not handed out or is freed"}));
}

TEST_F(JawtStandIn, ANewNativeWindowReplacesTheOldOneWithItsChildren) {
    HWND old = nativeWindow();
    ASSERT_NE(old, nullptr);
    // A window of another thread inside the canvas, as a host thread makes it; its
    // creation needs the toolkit thread to answer.
    HWND child = nullptr;
    std::thread host([&] {
        child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 50, 40, old, nullptr, nullptr, nullptr);
        MSG msg;
        // With no handles to wait for, this returns on a message or after 50 ms. The timeout lets
        // the loop notice that the window is gone even when no message arrives.
        while (IsWindow(child) && MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT) != WAIT_FAILED) {
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
    });
    // Waits at most 100 times 10 ms, one second, for the host thread to create its window.
    for (int i = 0; i < 100 && !child; ++i) Sleep(10);
    ASSERT_TRUE(IsWindow(child));

    HWND fresh = JawtStandIn_RecreateCanvasWindow(canvas);
    EXPECT_NE(fresh, old);
    EXPECT_FALSE(IsWindow(old));
    for (int i = 0; i < 100 && IsWindow(child); ++i) Sleep(10);
    EXPECT_FALSE(IsWindow(child));
    // The host thread leaves its message loop once the child window is gone, so the wait above
    // comes before the join.
    host.join();
    EXPECT_EQ(nativeWindow(), fresh);
    EXPECT_EQ(GetParent(fresh), JawtStandIn_FrameWindow(canvas));

    JawtStandIn_ResizeCanvas(canvas, 200, 150);
    // Called for its effect on bounds; the window itself was compared above.
    nativeWindow();
    EXPECT_EQ(bounds.width, 200);
    EXPECT_EQ(bounds.height, 150);

    JawtStandIn_DestroyCanvasWindow(canvas);
    EXPECT_EQ(nativeWindow(), nullptr);  // the dead handle
    EXPECT_EQ(JawtStandIn_Held(), 0);
}

}  // namespace
