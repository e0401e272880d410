// Callback latency under Wine: from a setter's post to the start of the Java callback on
// its own thread, beside a bare cross-thread SendMessage round trip and the start of a bare
// thread (each callback has one of its own) in the same run.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "field_harness.h"

using namespace sptest;

namespace {

// The fixture adds nothing of its own; the name only groups the benchmark under its own test
// suite.
class BenchmarkFields : public FieldFixture {};

using Clock = std::chrono::steady_clock;

// Gives a mean, not a median: the whole run is timed once and divided by the rounds. The window
// belongs to the other thread, so each SendMessageW blocks until that thread has taken the
// message.
double bareSendMessageMicros(int rounds) {
    HWND window = nullptr;
    std::atomic<DWORD> id{0};
    std::atomic<bool> ready{false};
    std::thread other([&] {
        id = GetCurrentThreadId();
        window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        // Set last, so that once the waiting loop sees true, both id and the plain variable window
        // have been written.
        ready = true;
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
        DestroyWindow(window);
    });
    while (!ready) Sleep(1);
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) SendMessageW(window, WM_NULL, 0, 0);
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rounds;
    // WM_QUIT makes GetMessageW return 0, and the loop ends. The other thread then destroys the
    // window itself, because DestroyWindow works only on the thread that created it.
    PostThreadMessageW(id, WM_QUIT, 0, 0);
    other.join();
    return us;
}

// Not atomic: it is read only after the wait for the thread that wrote it has returned.
Clock::time_point g_bareThreadStarted;

DWORD WINAPI noteBareThreadStart(void*) {
    g_bareThreadStarted = Clock::now();
    return 0;
}

// Median time from CreateThread to the new thread running.
double bareThreadStartMicros(int rounds) {
    std::vector<double> micros;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        HANDLE thread = CreateThread(nullptr, 0, noteBareThreadStart, nullptr, 0, nullptr);
        if (!thread) continue;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        micros.push_back(std::chrono::duration<double, std::micro>(g_bareThreadStarted - t0).count());
    }
    std::sort(micros.begin(), micros.end());
    // Gives 0 if no thread could be created. With an even count this is the upper of the two
    // middle values.
    return micros.empty() ? 0 : micros[micros.size() / 2];
}

}  // namespace

TEST_F(BenchmarkFields, CallbackLatencyBesideABareRoundTrip) {
    jobject out = eventOut(L"sffloat_changed"), in = eventIn(L"set_sffloat");
    advise(out);
    constexpr int kRounds = 200;
    std::vector<double> latencies;
    for (int i = 0; i < kRounds; ++i) {
        // Sets callbacksStarted back to 0; otherwise the spin below would end at once on the
        // callback of the round before.
        clearCallbacks();
        const auto t0 = Clock::now();
        setFloat(in, 1, static_cast<float>(i));
        while (callbacksStarted.load() == 0) std::this_thread::yield();
        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        // The counter rises when a callback starts, the record comes later. Without this wait a
        // late record could land after the next round's clearing.
        ASSERT_TRUE(eventually([] { return callbacks().size() == 1; }));
    }
    std::sort(latencies.begin(), latencies.end());
    const double bare = bareSendMessageMicros(2000), threadStart = bareThreadStartMicros(kRounds);
    std::printf("callback latency (setFloat posted to callback running on its own attached thread): median %.0f us, "
                "90th percentile %.0f us; bare cross-thread SendMessage round trip: %.1f us; bare thread start: "
                "median %.0f us\n",
                latencies[kRounds / 2], latencies[kRounds * 9 / 10], bare, threadStart);
    EXPECT_LT(latencies[kRounds / 2], 50000.0);
}
