// Unloading the library ends every host thread, the parked one included; the module goes
// once the last host thread has left it.
#include "harness.h"

using namespace sptest;

class UnloadTest : public CanvasTest {};

TEST_F(UnloadTest, UnloadingEndsEveryHostThreadAndFreesTheModule) {
    const int hosts = hostCount();
    Canvas a = newCanvas(), b = newCanvas();
    ASSERT_TRUE(init(a));
    ASSERT_TRUE(init(b));
    const int first = control().ControlCount() - 1;
    finalize(a);  // parked for good
    ASSERT_EQ(hostCount(), hosts + 2);
    ASSERT_TRUE(control().IsAlive(first));
    HWND parked = FindWindowExW(a.frame(), nullptr, L"SceneportThreadWindow", nullptr);
    EXPECT_NE(parked, nullptr);

    unloadLibrary();
    EXPECT_TRUE(eventually([&] { return hostCount() == hosts; }));
    EXPECT_TRUE(eventually([&] { return GetModuleHandleW(L"Sceneport.dll") == nullptr; }));
    EXPECT_FALSE(control().IsAlive(first));
    EXPECT_FALSE(control().IsAlive(first + 1));
    EXPECT_FALSE(IsWindow(parked));
    EXPECT_EQ(threadWindowOf(b.window()), nullptr);
    EXPECT_TRUE(IsWindow(b.window()));  // the canvas windows are Java's: they stay
}
