// What a native costs under Wine, each figure beside a bare cross-thread SendMessage round
// trip measured in the same run: a waited native (post, host work, completion), a posted
// one, and the library-wide call lock with eight Java threads contending for it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "harness.h"

using namespace sptest;

namespace {

using Clock = std::chrono::steady_clock;

double microsSince(Clock::time_point t0, int calls) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / calls;
}

// A thread with a window that answers at once: the floor a request to another thread costs.
double bareRoundTrip(int calls) {
    std::atomic<HWND> window{nullptr};
    std::atomic<DWORD> serverId{0};
    std::thread server([&] {
        serverId = GetCurrentThreadId();
        HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        window = w;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyWindow(w);
    });
    while (!window.load()) Sleep(1);
    for (int i = 0; i < 20; ++i) SendMessageW(window, WM_NULL, 0, 0);
    const auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i) SendMessageW(window, WM_NULL, 0, 0);
    const double us = microsSince(t0, calls);
    PostThreadMessageW(serverId.load(), WM_QUIT, 0, 0);
    server.join();
    return us;
}

class Benchmark : public CanvasTest {};

}  // namespace

TEST_F(Benchmark, WaitedAndPostedNativesBesideABareRoundTrip) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    jobject local = browserOf(c);
    jobject browser = vm().env()->NewGlobalRef(local);
    vm().env()->DeleteLocalRef(local);
    constexpr int kCalls = 2000;
    for (int i = 0; i < 50; ++i) testjvm::callNative(vm(), SPB(getUiMode), browser);

    const double bare = bareRoundTrip(kCalls);
    auto t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) testjvm::callNative(vm(), SPB(getUiMode), browser);
    const double waited = microsSince(t0, kCalls);
    t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) testjvm::callNative(vm(), SPB(setBoolean), browser, jint{6}, jboolean(i & 1));
    testjvm::callNative(vm(), SPB(getUiMode), browser);  // every setter served
    const double posted = microsSince(t0, kCalls);
    t0 = Clock::now();
    for (int i = 0; i < kCalls; ++i) save(c);
    const double canvasWaited = microsSince(t0, kCalls);

    // the call lock: the same natives from one thread, then from eight at once
    constexpr int kThreads = 8, kPerThread = 250;
    t0 = Clock::now();
    for (int i = 0; i < kThreads * kPerThread; ++i) testjvm::callNative(vm(), SPB(getUiMode), browser);
    const double single = microsSince(t0, kThreads * kPerThread);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            vm().env();  // attached before the clock starts
            ++ready;
            while (!go.load()) Sleep(0);
            for (int i = 0; i < kPerThread; ++i) testjvm::callNative(vm(), SPB(getUiMode), browser);
        });
    }
    while (ready.load() < kThreads) Sleep(1);
    t0 = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    const double contended = microsSince(t0, kThreads * kPerThread);

    std::printf("bare cross-thread SendMessage round trip: %.1f us\n", bare);
    std::printf("waited getter (Browser.getUiMode): %.1f us = %.0f/s, %.2fx the round trip\n", waited, 1e6 / waited,
                waited / bare);
    std::printf("posted setter (Browser.setBoolean): %.1f us = %.0f/s\n", posted, 1e6 / posted);
    std::printf("waited canvas native (saveNativeObject, parked): %.1f us, %.2fx the round trip\n", canvasWaited,
                canvasWaited / bare);
    std::printf("call lock: %.1f us per native from 1 thread, %.1f us from %d contending threads (%.2fx)\n", single,
                contended, kThreads, contended / single);
    EXPECT_LT(waited, 1.5 * bare);
    EXPECT_LT(contended, 2.0 * single);
    vm().env()->DeleteGlobalRef(browser);
    finalize(c);
}
