/*
 * Keeps the lock as a flag guarded by a mutex that is released while waiters sleep, so the flag
 * may be cleared by a thread other than the one that set it.
 */
#include "polling_lock.h"

#include <chrono>
#include <utility>

#include "bridge_trace.h"

namespace sceneport {

namespace {
// The lock this thread is waiting inside, if any.
thread_local const PollingLock* t_waitingIn = nullptr;
}  // namespace

void PollingLock::lock() {
    if (t_waitingIn == this) bridgeTrace("Crirical section error. Contact the program development team.");
    std::unique_lock<std::mutex> state(state_);
    if (locked_.load()) {
        const PollingLock* outer = std::exchange(t_waitingIn, this);
        ++waiters_;
        while (locked_.load()) released_.wait_for(state, std::chrono::milliseconds(interval_));
        --waiters_;
        t_waitingIn = outer;
    }
    // Set while state_ is still held, so of two woken waiters only one finds the flag clear.
    locked_.store(true);
}

void PollingLock::unlock() {
    bool wasLocked;
    {
        std::lock_guard<std::mutex> state(state_);
        wasLocked = locked_.exchange(false);
    }
    released_.notify_one();
    if (!wasLocked) bridgeTrace("Possible error. Critical section was unlocked twice, %d", interval_);
}

}  // namespace sceneport
