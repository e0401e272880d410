// A canvas's whole life with the VRML control stand-in: start, visibility, size, save and
// hand-over to a new native window, capture, finalisation, a modal loop on the host thread.
#include <algorithm>

#include "harness.h"

using namespace sptest;

namespace {

RECT windowRect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}
int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }

// A canvas started and shown, with its host's windows.
struct Started {
    Canvas canvas;
    HWND threadWindow = nullptr;
    HWND controlWindow = nullptr;
};

Started startCanvas(int w = 160, int h = 120, bool show = true) {
    Started s;
    s.canvas = newCanvas(w, h);
    EXPECT_TRUE(init(s.canvas));
    EXPECT_FALSE(errorOccurred(s.canvas));
    s.threadWindow = threadWindowOf(s.canvas.window());
    s.controlWindow = s.threadWindow ? controlWindowIn(s.threadWindow) : nullptr;
    if (show) setVisible(s.canvas, true);
    return s;
}

class FreshLibraryTest : public CanvasTest {};
class LifecycleTest : public CanvasTest {};

}  // namespace

// In a process of their own: the ids the library hands out start there, and no browser
// has been parked yet.
TEST_F(FreshLibraryTest, TheMessageWindowClassIsThereBeforeAnyHostThreadStarts) {
    // registered by the first host thread once: two starting at once could both miss it
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    EXPECT_TRUE(GetClassInfoExW(library(), L"SceneportHostMessages", &wc));
    EXPECT_EQ(hostCount(), 0);
}

TEST_F(FreshLibraryTest, TheHostMakesItsWindowsInsideTheCanvasAndTheWorldStartsHidden) {
    const int hosts = hostCount();
    Started a = startCanvas(160, 120, false);
    ASSERT_NE(a.threadWindow, nullptr);
    ASSERT_NE(a.controlWindow, nullptr);
    EXPECT_EQ(browserIdOf(a.canvas), 1);
    EXPECT_EQ(GetDlgCtrlID(a.threadWindow), 34000);
    EXPECT_EQ(GetDlgCtrlID(a.controlWindow), 120000);
    EXPECT_EQ(a.controlWindow, control().ControlWindow(1));
    wchar_t text[32] = {};
    GetWindowTextW(a.threadWindow, text, 32);
    EXPECT_STREQ(text, L"threadWindow");
    const RECT r = windowRect(a.controlWindow);
    EXPECT_EQ(width(r), 160);
    EXPECT_EQ(height(r), 120);
    // hidden until shown
    EXPECT_TRUE(eventually([&] { return !IsWindowVisible(a.threadWindow); }));
    // the control lives on the host thread, which told it it is ready
    const DWORD host = GetWindowThreadProcessId(a.threadWindow, nullptr);
    EXPECT_EQ(control().HomeThread(1), host);
    EXPECT_NE(host, GetCurrentThreadId());
    EXPECT_NE(host, JawtStandIn_ToolkitThreadId());
    const auto ready = callsTo(L"call 51", 1);
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].args, L"0");
    EXPECT_EQ(hostCount(), hosts + 1);

    // once per native window: no second host thread
    EXPECT_TRUE(init(a.canvas));
    EXPECT_EQ(hostCount(), hosts + 1);
    EXPECT_EQ(control().ControlCount(), 1);
    EXPECT_EQ(browserIdOf(a.canvas), 1);

    Started b = startCanvas(100, 80, false), c = startCanvas(100, 80, false);
    EXPECT_EQ(browserIdOf(b.canvas), 2);
    EXPECT_EQ(browserIdOf(c.canvas), 3);
    EXPECT_EQ(hostCount(), hosts + 3);
}

TEST_F(LifecycleTest, WithoutTheJavaBrowserClassTheCanvasReportsAnErrorAndNoHostIsLeft) {
    Canvas c = newCanvas();
    const int hosts = hostCount();
    const int controls = control().ControlCount();
    vm().hideClass("vrml/external/Browser");
    EXPECT_TRUE(init(c));
    EXPECT_TRUE(errorOccurred(c));
    EXPECT_EQ(browserOf(c), nullptr);
    EXPECT_FALSE(vm().pendingException());
    EXPECT_TRUE(traced("critical Error: NATIVE code cannot find the JAVA library containing vrml.external.Browser class.\n"));
    EXPECT_TRUE(traced("DLL error: Blaxxun Contact could not be initialised"));
    EXPECT_EQ(control().ControlCount(), controls + 1);
    EXPECT_TRUE(eventually([&] { return hostCount() == hosts && !control().IsAlive(controls + 1); }));
    EXPECT_EQ(threadWindowOf(c.window()), nullptr);
}

TEST_F(LifecycleTest, ShowHideResizeOnPaintSaveAndHandOverToANewNativeWindow) {
    Started s = startCanvas();
    ASSERT_NE(s.threadWindow, nullptr);
    const int number = control().ControlCount();
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(s.threadWindow) != FALSE; }));
    setVisible(s.canvas, false);
    EXPECT_TRUE(eventually([&] { return !IsWindowVisible(s.threadWindow); }));
    // a repaint while hidden does not fit the windows
    JawtStandIn_ResizeCanvas(s.canvas.number, 220, 150);
    EXPECT_TRUE(paint(s.canvas));
    Sleep(100);
    EXPECT_EQ(width(windowRect(s.controlWindow)), 160);
    setVisible(s.canvas, true);
    EXPECT_TRUE(paint(s.canvas));
    EXPECT_TRUE(eventually([&] {
        const RECT t = windowRect(s.threadWindow), c = windowRect(s.controlWindow);
        return width(t) == 220 && height(t) == 150 && width(c) == 220 && height(c) == 150;
    }));

    // save: the windows wait, hidden, under the top-level window while the canvas goes
    save(s.canvas);
    EXPECT_EQ(GetParent(s.threadWindow), s.canvas.frame());
    EXPECT_FALSE(IsWindowVisible(s.threadWindow));
    HWND fresh = JawtStandIn_RecreateCanvasWindow(s.canvas.number);
    ASSERT_TRUE(IsWindow(s.threadWindow));
    EXPECT_TRUE(control().IsAlive(number));

    // the next paint hands the same control over to the new window, visible as before
    EXPECT_TRUE(paint(s.canvas));
    EXPECT_EQ(GetParent(s.threadWindow), fresh);
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(s.threadWindow) != FALSE; }));
    EXPECT_EQ(controlWindowIn(s.threadWindow), s.controlWindow);
    EXPECT_EQ(control().ControlCount(), number);
    // a further paint only fits the size
    JawtStandIn_ResizeCanvas(s.canvas.number, 120, 90);
    EXPECT_TRUE(paint(s.canvas));
    EXPECT_TRUE(eventually([&] { return width(windowRect(s.controlWindow)) == 120; }));
    EXPECT_EQ(GetParent(s.threadWindow), fresh);
    EXPECT_TRUE(traces().empty()) << ::testing::PrintToString(traces());
}

TEST_F(LifecycleTest, CaptureGivesFourIntsPerPixelTopDownAsTheControlPainted) {
    const int w = 90, h = 60;
    Started s = startCanvas(w, h);
    ASSERT_NE(s.controlWindow, nullptr);
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(s.controlWindow) != FALSE; }));
    // the picture as the control painted it, once it has painted
    std::size_t length = 0;
    int wrong = -1;
    std::string first;
    eventually([&] {
        jintArray array = capture(s.canvas);
        if (!array) return false;
        const std::vector<jint> px = vm().intArray(array);
        vm().env()->DeleteLocalRef(array);
        length = px.size();
        if (length != static_cast<std::size_t>(4 * w * h)) return false;
        wrong = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const jint* p = &px[static_cast<std::size_t>(4 * (y * w + x))];
                const COLORREF e = vrmlstandin::expectedPixel(x, y, w, h);
                if (p[0] != GetRValue(e) || p[1] != GetGValue(e) || p[2] != GetBValue(e) || p[3] != 255) {
                    if (wrong++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[0]) + " " +
                                std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
                }
            }
        }
        return wrong == 0;
    });
    EXPECT_EQ(length, static_cast<std::size_t>(4 * w * h));
    EXPECT_EQ(wrong, 0) << "first wrong pixel " << first;
}

TEST_F(FreshLibraryTest, FinaliseParksTheFirstBrowserDestroysTheNextAndIsHarmlessTwice) {
    const int hosts = hostCount();
    Started a = startCanvas(), b = startCanvas();
    const int first = control().ControlCount() - 1, second = first + 1;
    ASSERT_EQ(hostCount(), hosts + 2);

    finalize(a.canvas);  // the NT family keeps the first one, parked for good
    EXPECT_EQ(GetParent(a.threadWindow), a.canvas.frame());
    EXPECT_FALSE(IsWindowVisible(a.threadWindow));
    EXPECT_EQ(width(windowRect(a.threadWindow)), 10);
    const auto loads = callsTo(L"call 23", first);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_NE(loads[0].args.find(L"blaxxunCC3d.wrl"), std::wstring::npos);
    EXPECT_TRUE(control().IsAlive(first));
    EXPECT_EQ(hostCount(), hosts + 2);

    finalize(b.canvas);  // every later one goes
    EXPECT_TRUE(eventually([&] { return hostCount() == hosts + 1; }));
    EXPECT_FALSE(control().IsAlive(second));
    EXPECT_FALSE(IsWindow(b.threadWindow));

    finalize(a.canvas);
    finalize(b.canvas);
    EXPECT_EQ(hostCount(), hosts + 1);
    EXPECT_TRUE(control().IsAlive(first));
    // the Java browser objects keep their ids, which name nothing any more
    EXPECT_TRUE(paint(b.canvas));
    EXPECT_EQ(capture(b.canvas), nullptr);
}

namespace {

// A real modal loop on the host thread: a message box opened from within the thread's
// own message retrieval, closed by the test.
constexpr UINT kOpenModal = WM_APP + 7;
constexpr wchar_t kModalTitle[] = L"SceneportModalTest";
HHOOK g_hook = nullptr;

LRESULT CALLBACK openModalOnRetrieval(int code, WPARAM w, LPARAM l) {
    auto* msg = reinterpret_cast<MSG*>(l);
    if (code == HC_ACTION && w == PM_REMOVE && msg->message == kOpenModal) {
        msg->message = WM_NULL;
        MessageBoxW(nullptr, L"modal", kModalTitle, MB_OK);
    }
    return CallNextHookEx(g_hook, code, w, l);
}

}  // namespace

TEST_F(LifecycleTest, AModalLoopOnTheHostThreadLosesNoRequest) {
    Started s = startCanvas();
    ASSERT_NE(s.threadWindow, nullptr);
    const DWORD host = GetWindowThreadProcessId(s.threadWindow, nullptr);
    g_hook = SetWindowsHookExW(WH_GETMESSAGE, &openModalOnRetrieval, nullptr, host);
    ASSERT_NE(g_hook, nullptr);
    PostMessageW(s.threadWindow, kOpenModal, 0, 0);
    HWND box = nullptr;
    ASSERT_TRUE(eventually([&] { return (box = FindWindowW(L"#32770", kModalTitle)) != nullptr; }));
    // a waited request and a posted one, both served by the modal loop
    save(s.canvas);
    EXPECT_EQ(GetParent(s.threadWindow), s.canvas.frame());
    HWND fresh = JawtStandIn_RecreateCanvasWindow(s.canvas.number);
    EXPECT_TRUE(paint(s.canvas));
    EXPECT_EQ(GetParent(s.threadWindow), fresh);
    setVisible(s.canvas, false);
    EXPECT_TRUE(eventually([&] { return !IsWindowVisible(s.threadWindow); }));
    EXPECT_TRUE(IsWindow(box));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(eventually([&] { return !IsWindow(box); }));
    UnhookWindowsHookEx(g_hook);
}
