/*
 * Hands results from host threads to waiting natives and keeps the list of requests in flight.
 * Completion stores a flag and a value under its own mutex, then wakes the waiter through a
 * Windows event or a condition variable. MessageList numbers records and drops disposable ones
 * when an add finds it past its threshold.
 */
#include "bridge_tables.h"

#include <thread>

#include "bridge_trace.h"

namespace sceneport {

#ifdef _WIN32
// Manual reset, so the event stays set and a signal sent before the wait begins is still seen.
Completion::Completion() : wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
#else
Completion::Completion() = default;
#endif

void Completion::signal(int value) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
        value_ = value;
    }
#ifdef _WIN32
    if (wake_) SetEvent(wake_.get());
#else
    changed_.notify_all();
#endif
}

bool Completion::done() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return done_;
}

int Completion::value() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return value_;
}

bool Completion::wait(const std::function<bool()>& hostGone, int pollMs) {
    for (;;) {
#ifdef _WIN32
        if (done()) return true;
        // Without an event the waiter looks again every pollMs.
        if (wake_ ? WaitForSingleObject(wake_.get(), static_cast<DWORD>(pollMs)) == WAIT_OBJECT_0
                  : (Sleep(static_cast<DWORD>(pollMs)), done()))
            return true;
#else
        {
            std::unique_lock<std::mutex> guard(mutex_);
            if (changed_.wait_for(guard, std::chrono::milliseconds(pollMs), [this] { return done_; })) return true;
        }
#endif
        // the host may have finished the request just before it ended
        if (hostGone()) return done();
    }
}

int MessageList::add(std::shared_ptr<MessageRecord> record) {
    std::this_thread::yield();
    record->id = ++lastId_;
    // With the initial 10, the add that finds 12 records compacts; if 3 remain, the threshold
    // becomes 13. The new record is not in the list yet, so this pass cannot drop it.
    if (size() - 1 > threshold_) threshold_ = compact() + kGrowthStep;
    records_.push_back(std::move(record));
    return lastId_;
}

std::shared_ptr<MessageRecord> MessageList::find(int id) const {
    for (const auto& r : records_)
        if (r->id == id) return r;
    bridgeTrace("Getting Message FAILED, when given index = %d, where upper bound = %d", id, size() - 1);
    return nullptr;
}

int MessageList::compact() {
    // Going backwards, an erase shifts only records already checked.
    for (auto i = records_.size(); i-- > 0;)
        if (records_[i]->disposable) records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(i));
    return size();
}

void MessageList::clear() { records_.clear(); }

void traceRemoveFailed(int id, int upperBound) {
    bridgeTrace("Removing BrowserThread at %d FAILED, when given index %d. upTo = %d", -1, id, upperBound);
}

}  // namespace sceneport
