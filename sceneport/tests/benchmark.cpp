// What a native costs under Wine, each figure beside a bare cross-thread SendMessage round
// trip measured in the same run: a waited native (post, host work, completion), a posted
// one, and the library-wide call lock with eight Java threads contending for it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// A thread with a window that answers at once: the floor a request to another thread
// costs. Measured in rounds beside the natives, so both see the same load.
class BareServer {
public:
    BareServer()
        : thread_([this] {
              id_ = GetCurrentThreadId();
              HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
              window_ = w;
              MSG msg;
              while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
              DestroyWindow(w);
          }) {
        while (!window_.load()) Sleep(1);
    }
    ~BareServer() {
        PostThreadMessageW(id_.load(), WM_QUIT, 0, 0);
        thread_.join();
    }
    void roundTrip() { SendMessageW(window_.load(), WM_NULL, 0, 0); }

private:
    std::atomic<HWND> window_{nullptr};
    std::atomic<DWORD> id_{0};
    std::thread thread_;
};

// The cost per call of `calls` calls, as the least of `rounds` rounds: the machine's other
// work only ever adds to a round.
struct Best {
    double us = 1e300;
    template <class F>
    void round(int calls, F f) {
        const auto t0 = Clock::now();
        for (int i = 0; i < calls; ++i) f(i);
        us = std::min(us, microsSince(t0, calls));
    }
};

class Benchmark : public CanvasTest {};

}  // namespace

TEST_F(Benchmark, WaitedAndPostedNativesBesideABareRoundTrip) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    jobject local = browserOf(c);
    jobject browser = vm().env()->NewGlobalRef(local);
    vm().env()->DeleteLocalRef(local);
    for (int i = 0; i < 50; ++i) testjvm::callNative(vm(), SPB(getUiMode), browser);

    // rounds of each kind, one after the other
    constexpr int kRounds = 12, kCalls = 200;
    BareServer server;
    Best bare, waited, posted, canvasWaited;
    for (int r = 0; r < kRounds; ++r) {
        bare.round(kCalls, [&](int) { server.roundTrip(); });
        waited.round(kCalls, [&](int) { testjvm::callNative(vm(), SPB(getUiMode), browser); });
        posted.round(kCalls, [&](int i) {
            testjvm::callNative(vm(), SPB(setBoolean), browser, jint{6}, jboolean(i & 1));
            if (i == kCalls - 1) testjvm::callNative(vm(), SPB(getUiMode), browser);  // every setter served
        });
        canvasWaited.round(kCalls, [&](int) { save(c); });
    }

    // the call lock: the same natives from one thread, then from eight at once; the eight
    // sleep between their rounds, so they cost the single thread nothing
    constexpr int kThreads = 8, kPerThread = 50;
    Best single, contended;
    std::mutex mu;
    std::condition_variable changed;
    int round = -1, finished = 0, ready = 0;
    bool stop = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            vm().env();  // attached before any clock starts
            std::unique_lock<std::mutex> lock(mu);
            ++ready;
            changed.notify_all();
            for (int seen = -1;;) {
                changed.wait(lock, [&] { return round != seen || stop; });
                if (stop) break;
                seen = round;
                lock.unlock();
                for (int i = 0; i < kPerThread; ++i) testjvm::callNative(vm(), SPB(getUiMode), browser);
                lock.lock();
                ++finished;
                changed.notify_all();
            }
        });
    }
    {
        std::unique_lock<std::mutex> lock(mu);
        changed.wait(lock, [&] { return ready == kThreads; });
    }
    for (int r = 0; r < kRounds / 2; ++r) {
        single.round(kThreads * kPerThread, [&](int) { testjvm::callNative(vm(), SPB(getUiMode), browser); });
        std::unique_lock<std::mutex> lock(mu);
        const auto t0 = Clock::now();
        finished = 0;
        round = r;
        changed.notify_all();
        changed.wait(lock, [&] { return finished == kThreads; });
        contended.us = std::min(contended.us, microsSince(t0, kThreads * kPerThread));
    }
    {
        std::lock_guard<std::mutex> lock(mu);
        stop = true;
    }
    changed.notify_all();
    for (auto& t : threads) t.join();

    std::printf("bare cross-thread SendMessage round trip: %.1f us\n", bare.us);
    std::printf("waited getter (Browser.getUiMode): %.1f us = %.0f/s, %.2fx the round trip\n", waited.us,
                1e6 / waited.us, waited.us / bare.us);
    std::printf("posted setter (Browser.setBoolean): %.1f us = %.0f/s\n", posted.us, 1e6 / posted.us);
    std::printf("waited canvas native (saveNativeObject, parked): %.1f us, %.2fx the round trip\n", canvasWaited.us,
                canvasWaited.us / bare.us);
    std::printf("call lock: %.1f us per native from 1 thread, %.1f us from %d contending threads (%.2fx)\n", single.us,
                contended.us, kThreads, contended.us / single.us);
    // the goals (a waited native within 1.5x the round trip, contention within 2x) are
    // reported; what is checked is what no load can excuse: a wait that sleeps out a
    // polling interval (10 ms for the getter, 50 ms for the old call lock)
    std::printf("goals: waited native %s 1.5x the round trip; 8 contending threads %s 2x one thread\n",
                waited.us <= 1.5 * bare.us ? "within" : "NOT within", contended.us <= 2.0 * single.us ? "within" : "NOT within");
    EXPECT_LT(waited.us, 10000.0);
    EXPECT_LT(contended.us, 50000.0);
    vm().env()->DeleteGlobalRef(browser);
    finalize(c);
}
