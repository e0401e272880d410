// A lock that is not re-entrant; any thread may unlock it. Waiters sleep until a release
// wakes one of them (and look again every interval); re-entering `lock` from a thread that
// is waiting inside it is reported.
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
    bool waiting() const { return waiters_.load() > 0; }
    bool locked() const { return locked_.load(); }
    int interval() const { return interval_; }

private:
    std::mutex state_;
    std::condition_variable released_;
    std::atomic<bool> locked_{false};
    std::atomic<int> waiters_{0};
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
