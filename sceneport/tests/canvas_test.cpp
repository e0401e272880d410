// The canvas natives through the real library, the AWT native interface stand-in and the
// VRML control stand-in.
#include <algorithm>

#include "harness.h"

using namespace sptest;

namespace {

using Lines = std::vector<std::string>;

}  // namespace

// Each row is run through init and then paint with the same expected log, so a failed init must
// leave nothing half acquired behind: paint starts again at GetAWT and fails at the same step.
TEST_F(CanvasTest, EveryJawtFailureReturnsFalseAndReleasesWhatItAcquiredInOrder) {
    Canvas c = newCanvas();
    const std::string surface = "GetDrawingSurface " + std::to_string(c.number);
    struct Case {
        int failure;
        Lines log;
    };
    // The rows go one step deeper each time, and the releases come in reverse order of what was
    // acquired. A lock error frees the surface but logs no Unlock, since no lock was taken; a null
    // info is unlocked but not freed as info.
    const Case cases[] = {
        {JAWT_STANDIN_GETAWT_FALSE, {"GetAWT refused"}},
        {JAWT_STANDIN_NO_SURFACE, {"GetAWT ok", "GetDrawingSurface null"}},
        {JAWT_STANDIN_LOCK_ERROR, {"GetAWT ok", surface, "Lock error", "FreeDrawingSurface"}},
        {JAWT_STANDIN_NO_INFO, {"GetAWT ok", surface, "Lock ok", "GetDrawingSurfaceInfo null", "Unlock", "FreeDrawingSurface"}},
        {JAWT_STANDIN_DEAD_WINDOW,
         {"GetAWT ok", surface, "Lock ok", "GetDrawingSurfaceInfo ok", "FreeDrawingSurfaceInfo", "Unlock", "FreeDrawingSurface"}},
    };
    const int hosts = hostCount();
    for (const Case& k : cases) {
        JawtStandIn_SetFailure(k.failure);
        JawtStandIn_ClearLog();
        EXPECT_FALSE(init(c)) << k.failure;
        EXPECT_EQ(jawtstandin::log(), k.log) << k.failure;
        JawtStandIn_ClearLog();
        EXPECT_FALSE(paint(c)) << k.failure;
        EXPECT_EQ(jawtstandin::log(), k.log) << k.failure;
        EXPECT_EQ(JawtStandIn_Held(), 0) << k.failure;
    }
    // The failure setting outlives a call, so it is put back before the test ends. A failed
    // acquisition shows only in the return value: errorOccurred stays false and no host is
    // started.
    JawtStandIn_SetFailure(JAWT_STANDIN_OK);
    EXPECT_EQ(browserOf(c), nullptr);
    EXPECT_FALSE(errorOccurred(c));
    EXPECT_EQ(hostCount(), hosts);
}

TEST_F(CanvasTest, ACanvasWithoutABrowserGetsTheEmptyResultOfEveryNative) {
    Canvas c = newCanvas();
    const int hosts = hostCount();
    EXPECT_TRUE(paint(c));
    save(c);
    setVisible(c, true);
    EXPECT_EQ(capture(c), nullptr);
    finalize(c);
    // a browser object whose id names no browser
    jobject b = vm().newObject("vrml/external/Browser");
    jvalue v;
    v.l = b;
    vm().setField(c.object, "browser", "Lvrml/external/Browser;", v);
    // jvalue is a union, so this overwrites v.l; the browser field must already have been set from
    // it.
    v.i = 77;
    vm().setField(b, "cBrowser", "I", v);
    EXPECT_TRUE(paint(c));
    save(c);
    setVisible(c, false);
    EXPECT_EQ(capture(c), nullptr);
    finalize(c);
    EXPECT_EQ(hostCount(), hosts);
    EXPECT_EQ(threadWindowOf(c.window()), nullptr);
}

TEST_F(CanvasTest, AHostThatCannotCreateTheControlReportsTheFailureWithoutHanging) {
    Canvas c = newCanvas();
    const int hosts = hostCount();
    failControlCreation();
    // True here does not mean that a control exists. The creation failure is reported through
    // errorOccurred, and the browser field stays null.
    EXPECT_TRUE(init(c));
    EXPECT_TRUE(errorOccurred(c));
    EXPECT_EQ(browserOf(c), nullptr);
    EXPECT_TRUE(traced("Unexpected ERROR: Blaxxun Contact control could not be created.")) << ::testing::PrintToString(traces());
    EXPECT_TRUE(traced("DLL error: Blaxxun Contact could not be initialised"));
    // The count is polled because the host may end after init has returned.
    EXPECT_TRUE(eventually([&] { return hostCount() == hosts; }));
    EXPECT_EQ(threadWindowOf(c.window()), nullptr);
    // the canvas window stays known: a second call returns at once
    clearTraces();
    EXPECT_TRUE(init(c));
    EXPECT_TRUE(traces().empty());
    EXPECT_EQ(hostCount(), hosts);
}
