#include "polling_lock.h"

#include <chrono>
#include <thread>

#include "bridge_trace.h"

namespace sceneport {

void PollingLock::lock() {
    std::lock_guard<std::mutex> guard(guard_);
    if (entering_.load()) bridgeTrace("Crirical section error. Contact the program development team.");
    entering_.store(true);
    while (locked_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(interval_));
    entering_.store(false);
    locked_.store(true);
}

void PollingLock::unlock() {
    if (!locked_.load()) bridgeTrace("Possible error. Critical section was unlocked twice, %d", interval_);
    locked_.store(false);
}

}  // namespace sceneport
