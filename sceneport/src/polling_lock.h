// A lock that is not re-entrant; any thread may unlock it. One thread at a time waits
// inside `lock` (the others queue on the guard); the release wakes it, and it also looks
// again every interval.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace sceneport {

class PollingLock {
public:
    explicit PollingLock(int intervalMs) : interval_(intervalMs) {}
    PollingLock(const PollingLock&) = delete;
    PollingLock& operator=(const PollingLock&) = delete;

    void lock();
    void unlock();
    // A thread waits inside lock() for the lock to come free.
    bool waiting() const { return entering_.load(); }
    bool locked() const { return locked_.load(); }
    int interval() const { return interval_; }

private:
    std::mutex guard_;
    std::mutex state_;
    std::condition_variable released_;
    std::atomic<bool> locked_{false};
    std::atomic<bool> entering_{false};
    const int interval_;
};

// Holds a PollingLock for a scope.
class PollingLockScope {
public:
    explicit PollingLockScope(PollingLock& lock) : lock_(lock) { lock_.lock(); }
    PollingLockScope(const PollingLockScope&) = delete;
    PollingLockScope& operator=(const PollingLockScope&) = delete;
    ~PollingLockScope() { lock_.unlock(); }

private:
    PollingLock& lock_;
};

}  // namespace sceneport
