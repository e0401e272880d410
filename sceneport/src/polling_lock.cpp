#include "polling_lock.h"

#include <chrono>

#include "bridge_trace.h"

namespace sceneport {

void PollingLock::lock() {
    std::lock_guard<std::mutex> guard(guard_);
    if (entering_.load()) bridgeTrace("Crirical section error. Contact the program development team.");
    entering_.store(true);
    std::unique_lock<std::mutex> state(state_);
    while (locked_.load()) released_.wait_for(state, std::chrono::milliseconds(interval_));
    entering_.store(false);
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
