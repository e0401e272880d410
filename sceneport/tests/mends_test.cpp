// What the host threads must survive: another request finishing while a native waits, a
// host thread that ends under a waiting native, failures after the host started, and
// registered messages that carry an address.
#include <atomic>
#include <thread>

#include "harness.h"

using namespace sptest;

namespace {

class MendTest : public CanvasTest {};

// Holds a host thread inside its message retrieval until released, or ends it there.
constexpr UINT kHold = WM_APP + 8;
constexpr UINT kExit = WM_APP + 9;
HANDLE g_release = nullptr;
// Also holds the host at its second retrieval of this message, until g_releaseSecond.
UINT g_watched = 0;
std::atomic<int> g_watchedSeen{0};
HANDLE g_releaseSecond = nullptr;

LRESULT CALLBACK holdOnRetrieval(int code, WPARAM w, LPARAM l) {
    auto* msg = reinterpret_cast<MSG*>(l);
    if (code == HC_ACTION && w == PM_REMOVE) {
        if (g_watched != 0 && msg->message == g_watched && ++g_watchedSeen == 2) {
            WaitForSingleObject(g_releaseSecond, 10000);
        } else if (msg->message == kHold) {
            msg->message = WM_NULL;
            WaitForSingleObject(g_release, 10000);
        } else if (msg->message == kExit) {
            ExitThread(0);
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

DWORD hostOf(const Canvas& c) { return GetWindowThreadProcessId(threadWindowOf(c.window()), nullptr); }

HHOOK hookHost(DWORD host) { return SetWindowsHookExW(WH_GETMESSAGE, &holdOnRetrieval, nullptr, host); }

// The host thread's message window, where the library posts its registered messages.
HWND messageWindowOf(DWORD host) {
    for (HWND w = nullptr; (w = FindWindowExW(HWND_MESSAGE, w, L"SceneportHostMessages", nullptr)) != nullptr;)
        if (GetWindowThreadProcessId(w, nullptr) == host) return w;
    return nullptr;
}

}  // namespace

TEST_F(MendTest, AnotherHostFinishingARequestDoesNotEndAWait) {
    Canvas a = newCanvas(), b = newCanvas();
    ASSERT_TRUE(init(a));
    ASSERT_TRUE(init(b));
    const DWORD hostA = hostOf(a), hostB = hostOf(b);
    HWND threadWindowA = threadWindowOf(a.window());
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HHOOK hook = hookHost(hostA);
    ASSERT_NE(hook, nullptr);
    PostMessageW(threadWindowA, kHold, 0, 0);
    Sleep(50);
    std::atomic<bool> saved{false};
    std::thread java([&] {
        save(a);
        saved = true;
    });
    Sleep(100);
    // a request no native waits for finishes on the other host: it once cleared the one
    // shared flag the save polls
    HWND messagesB = messageWindowOf(hostB);
    ASSERT_NE(messagesB, nullptr);
    PostMessageA(messagesB, RegisterWindowMessageA("ID_CREATEVRMLFROMSTRING_MESSAGE"), 0, 0);
    PostMessageA(messagesB, RegisterWindowMessageA("ID_SAVE_STATE_MESSAGE"), 0, 0);
    Sleep(300);
    EXPECT_FALSE(saved);
    SetEvent(g_release);
    java.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(GetParent(threadWindowA), a.frame());  // the save was done when it returned
    UnhookWindowsHookEx(hook);
    CloseHandle(g_release);
    finalize(a);
    finalize(b);
}

TEST_F(MendTest, AStrayMessageOfTheSameKindDoesNotEndAWait) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    const DWORD host = hostOf(c);
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_releaseSecond = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_watched = RegisterWindowMessageA("ID_SAVE_STATE_MESSAGE");
    g_watchedSeen = 0;
    HHOOK hook = hookHost(host);
    ASSERT_NE(hook, nullptr);
    PostMessageW(threadWindowOf(c.window()), kHold, 0, 0);
    Sleep(50);
    // queued before the native's own request: served first, it answers nobody
    PostMessageA(messageWindowOf(host), g_watched, 0, 0);
    std::atomic<bool> saved{false};
    std::thread java([&] {
        save(c);
        saved = true;
    });
    Sleep(100);
    SetEvent(g_release);  // the stray is served; the native's own request is held
    EXPECT_TRUE(eventually([] { return g_watchedSeen.load() == 2; }));
    Sleep(200);
    EXPECT_FALSE(saved);
    SetEvent(g_releaseSecond);
    java.join();
    EXPECT_TRUE(saved);
    UnhookWindowsHookEx(hook);
    g_watched = 0;
    CloseHandle(g_release);
    CloseHandle(g_releaseSecond);
    finalize(c);
}

TEST_F(MendTest, AWaitEndsWhenTheHostThreadEnds) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    HWND threadWindow = threadWindowOf(c.window());
    g_release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HHOOK hook = hookHost(hostOf(c));
    ASSERT_NE(hook, nullptr);
    PostMessageW(threadWindow, kHold, 0, 0);
    PostMessageW(threadWindow, kExit, 0, 0);
    std::atomic<bool> saved{false};
    std::thread java([&] {
        save(c);
        saved = true;
    });
    Sleep(100);
    EXPECT_FALSE(saved);
    SetEvent(g_release);  // the host goes on to the message that ends it
    java.join();
    EXPECT_TRUE(saved);
    UnhookWindowsHookEx(hook);
    CloseHandle(g_release);
    // the ended host still answers nothing but empty results, without hanging
    EXPECT_EQ(capture(c), nullptr);
    finalize(c);
}

TEST_F(MendTest, FailuresAfterTheHostStartedClearTheLookupAndEndTheHost) {
    struct Case {
        const char* cls;
        const char* member;
        const char* descriptor;
        const char* message;
    };
    const Case cases[] = {
        {"vrml/external/Browser", "<init>", "()V",
         "critical Error: NATIVE code cannot get the constructor method of the JAVA class vrml.external.Browser.\n"},
        {"gr/tavo/vrml/VRMLCanvas", "browser", "Lvrml/external/Browser;",
         "critical Error: NATIVE code cannot get browser object ID of gr.tavo.vrml.VRMLCanvas.\n"},
        // once counted as success: the canvas kept -1 and no native could reach its host
        {"vrml/external/Browser", "cBrowser", "I",
         "critical Error: NATIVE code cannot get the browser ID field of vrml.external.Browser.\n"},
    };
    for (const Case& k : cases) {
        Canvas c = newCanvas();
        const int hosts = hostCount();
        vm().hideMember(k.cls, k.member, k.descriptor);
        clearTraces();
        EXPECT_TRUE(init(c)) << k.member;
        vm().clearFaults();
        EXPECT_TRUE(errorOccurred(c)) << k.member;
        EXPECT_EQ(browserOf(c), nullptr);
        EXPECT_FALSE(vm().pendingException()) << k.member;
        EXPECT_TRUE(traced(k.message)) << ::testing::PrintToString(traces());
        EXPECT_TRUE(eventually([&] { return hostCount() == hosts; })) << k.member;
        // the id it was registered under names nothing
        EXPECT_TRUE(vm().violations().empty()) << vm().violationReport();
    }
}

TEST_F(MendTest, TextMessagesCarryingAnAddressAreAnsweredWithoutReadingIt) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    const DWORD host = hostOf(c);
    HWND messages = messageWindowOf(host);
    ASSERT_NE(messages, nullptr);
    const int number = control().ControlCount();
    for (const char* name : {"ID_SETURL_MESSAGE", "ID_SETRENDERMODE_MESSAGE", "ID_SETDESCRIPTION_MESSAGE",
                             "ID_SETWORLD_MESSAGE"}) {
        PostMessageA(messages, RegisterWindowMessageA(name), 0, static_cast<LPARAM>(0x10));
    }
    // the numeric ones reach the control
    PostMessageA(messages, RegisterWindowMessageA("ID_SETWALKSPEED_MESSAGE"), 0, 3);
    save(c);  // the host still serves
    EXPECT_NE(threadWindowOf(c.frame()), nullptr);  // parked under the frame
    EXPECT_TRUE(callsTo(L"put 1", number).empty());
    EXPECT_TRUE(callsTo(L"put 9", number).empty());
    const auto speed = callsTo(L"put 5", number);
    ASSERT_EQ(speed.size(), 1u);
    EXPECT_EQ(speed[0].args, L"3");
    finalize(c);
}

TEST_F(MendTest, KeyPressesNeverReachTheControlAndAHandOverToNoWindowKeepsItsPlace) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    setVisible(c, true);
    const int number = control().ControlCount();
    HWND threadWindow = threadWindowOf(c.window());
    HWND view = control().ControlWindow(number);
    ASSERT_NE(view, nullptr);
    control().ClearLog();
    PostMessageW(view, WM_KEYDOWN, 'A', 0);
    PostMessageW(view, WM_KEYUP, 'A', 0);
    PostMessageW(view, WM_CHAR, 'a', 0);  // what a translated key would have made
    HWND messages = messageWindowOf(hostOf(c));
    PostMessageA(messages, RegisterWindowMessageA("ID_PAINT_NATIVE_MESSAGE"), 0,
                 reinterpret_cast<LPARAM>(HWND(reinterpret_cast<HWND>(0x7FF0))));
    save(c);  // served after both: the host has seen them
    EXPECT_TRUE(callsTo(L"key 65", number).empty());
    EXPECT_TRUE(traced("CANNOT LOAD, because I have no Window handle"));
    EXPECT_EQ(GetParent(threadWindow), c.frame());  // the save parked it; nothing else moved it
    finalize(c);
}

TEST_F(MendTest, AHandOverMovesTheWindowsOnlyIntoAKnownCanvasOfThisProcess) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    HWND threadWindow = threadWindowOf(c.window());
    HWND messages = messageWindowOf(hostOf(c));
    // a window of this process the library never attached, and one of another process
    HWND stranger = CreateWindowExW(0, L"STATIC", L"stranger", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(stranger, nullptr);
    std::vector<HWND> windows = {stranger};
    DWORD desktopProcess = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktopProcess);
    if (desktopProcess != GetCurrentProcessId()) windows.push_back(GetDesktopWindow());
    for (HWND w : windows) {
        clearTraces();
        PostMessageA(messages, RegisterWindowMessageA("ID_PAINT_NATIVE_MESSAGE"), 0, reinterpret_cast<LPARAM>(w));
        save(c);  // served after it
        EXPECT_TRUE(traced("CANNOT LOAD, because I have no CWnd")) << ::testing::PrintToString(traces());
        EXPECT_EQ(GetParent(threadWindow), c.frame());  // parked by the save, never moved into w
    }
    DestroyWindow(stranger);
    finalize(c);
}
