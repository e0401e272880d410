// The bridge's shared tables: request records and their list, the browser-thread table,
// the per-browser object tables, and the completion mark a waiting native sleeps on.
// Portable: every operation runs under the library's state lock, which callers hold.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include "owners/win.h"
#endif

namespace sceneport {

// Completion of one waited request: set once by the host thread (with a result for a
// request that has no record), waited for by the one native that made the request. The
// waiter also gives up when the host is gone.
class Completion {
public:
    Completion();
    void signal(int value = 0);
    bool done() const;
    int value() const;
    // Waits until signalled (true) or until `hostGone` answers true (false); `hostGone`
    // is asked every `pollMs` milliseconds, the signal wakes the waiter at once.
    bool wait(const std::function<bool()>& hostGone, int pollMs);

private:
    mutable std::mutex mutex_;
    bool done_ = false;
    int value_ = 0;
#ifdef _WIN32
    // Wine wakes a waiter on an event in about half the time a condition variable of the
    // threads library takes, which is most of a waited native's cost.
    owners::UniqueHandle wake_;
#else
    std::condition_variable changed_;
#endif
};

// One request from a native to a host thread. Which slots carry what is the
// operation's business; the record owns its arrays and strings.
struct MessageRecord {
    int id = 0;
    bool failed = false;
    bool disposable = false;
    std::u16string text, text2;
    int target = -1;
    int arg = -1;
    int count = -1;
    int width = -1, height = -1, components = -1;
    std::vector<float> floats;
    std::vector<std::int32_t> ints;
    std::vector<std::int32_t> nodeIds;
    std::vector<std::uint8_t> pixels;
    std::vector<std::u16string> strings;
    std::u16string bstrValue;
    int boolValue = 0;
    float floatValue = -1.0f;
    double timeValue = -1.0;
    void* javaObject = nullptr;
    // Set for a waited request: the host signals it when the result slots are written.
    std::shared_ptr<Completion> completion;
};

// The records in flight. A native that waits keeps its own reference to its record, so
// compaction never frees a record somebody still reads.
class MessageList {
public:
    // Gives the record the next id; compacts first when the list has grown past the
    // threshold, which then becomes the records left plus the growth step.
    int add(std::shared_ptr<MessageRecord> record);
    std::shared_ptr<MessageRecord> find(int id) const;
    int compact();  // deletes every disposable record, from the end; returns how many remain
    void clear();
    int size() const { return static_cast<int>(records_.size()); }
    int threshold() const { return threshold_; }
    int lastId() const { return lastId_; }

    static constexpr int kInitialThreshold = 10;
    static constexpr int kGrowthStep = 10;

private:
    std::vector<std::shared_ptr<MessageRecord>> records_;
    int lastId_ = 0;
    int threshold_ = kInitialThreshold;
};

// Browser id -> host thread. Ids start at 1 and are never reused.
template <typename Thread>
class BrowserThreadTable {
public:
    struct Entry {
        int id;
        Thread thread;
    };

    int nextId() const { return counter_ + 1; }
    int registerThread(Thread thread) {
        entries_.push_back({++counter_, std::move(thread)});
        return counter_;
    }
    Thread find(int id) const {
        for (const Entry& e : entries_)
            if (e.id == id) return e.thread;
        return Thread{};
    }
    bool remove(int id);
    // Removes and returns the first entry (library end empties the table from the front).
    bool takeFront(Entry& out) {
        if (entries_.empty()) return false;
        out = std::move(entries_.front());
        entries_.erase(entries_.begin());
        return true;
    }
    int size() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<Entry> entries_;
    int counter_ = 0;
};

void traceRemoveFailed(int id, int upperBound);

template <typename Thread>
bool BrowserThreadTable<Thread>::remove(int id) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->id == id) {
            entries_.erase(it);
            return true;
        }
    }
    traceRemoveFailed(id, size() - 1);
    return false;
}

// One of the four tables of a browser's objects (nodes, event-ins, event-outs,
// observers): ids count from 1 per table. Removing an entry drops what it owns.
template <typename Object>
class ObjectTable {
public:
    struct Entry {
        Object object;
        int id;
        int browser;
    };

    int add(Object object, int browser) {
        entries_.push_back({std::move(object), ++counter_, browser});
        return counter_;
    }
    Object* find(int id) {
        for (Entry& e : entries_)
            if (e.id == id) return &e.object;
        return nullptr;
    }
    // What an entry owns goes after the table is consistent again: letting go of it may
    // call out (an observer unadvises), and the call may come back to the table.
    bool remove(int id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->id == id) {
                Object gone = std::move(it->object);
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    void clear() {
        std::vector<Entry> gone;
        gone.swap(entries_);
    }
    int size() const { return static_cast<int>(entries_.size()); }

private:
    std::vector<Entry> entries_;
    int counter_ = 0;
};

// The Windows NT family is the one whose version value has its high bit clear.
constexpr bool isNtFamily(std::uint32_t version) { return (version & 0x80000000u) == 0; }

}  // namespace sceneport
