// The cost of one waited native under Wine (post, host work, completion) against the
// polling interval the natives once slept between looks at a shared flag.
#include <chrono>
#include <cstdio>

#include "harness.h"

using namespace sptest;

class Benchmark : public CanvasTest {};

TEST_F(Benchmark, AWaitedNativeIsWokenWhenItsRequestCompletes) {
    Canvas c = newCanvas();
    ASSERT_TRUE(init(c));
    setVisible(c, true);
    save(c);  // parked: every further save is served at once by the host
    constexpr int kCalls = 200;
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    for (int i = 0; i < kCalls; ++i) save(c);
    const double waited = std::chrono::duration<double, std::micro>(clock::now() - t0).count() / kCalls;
    t0 = clock::now();
    for (int i = 0; i < kCalls; ++i) setVisible(c, false);
    const double posted = std::chrono::duration<double, std::micro>(clock::now() - t0).count() / kCalls;
    std::printf("waited native (saveNativeObject, parked): %.0f us per call; posted native "
                "(setNativeVisible): %.0f us per call; the save once polled every 30000 us\n",
                waited, posted);
    // woken by the completion, not by a poll
    EXPECT_LT(waited, 30000.0 / 2);
    finalize(c);
}
