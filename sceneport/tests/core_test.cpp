// The bridge's portable units: message list compaction, browser-thread and object
// tables, completion marks, the polling lock, picture rows, the NT-family decision.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge_tables.h"
#include "bridge_trace.h"
#include "picture_rows.h"
#include "polling_lock.h"

using namespace sceneport;

namespace {

// The sink is handed over as a plain function address, so the texts go to a global, which SetUp
// empties to keep one test's traces out of the next.
std::vector<std::string> g_traced;
void collect(const std::string& text) { g_traced.push_back(text); }

class Traced : public ::testing::Test {
protected:
    void SetUp() override {
        g_traced.clear();
        setTraceSink(&collect);
    }
    // Without this, tests outside the fixture would go on writing to g_traced.
    void TearDown() override { setTraceSink(nullptr); }
};

std::shared_ptr<MessageRecord> record(bool disposable = false) {
    auto r = std::make_shared<MessageRecord>();
    r->disposable = disposable;
    return r;
}

}  // namespace

// Compaction runs before the new record goes in. With nothing disposable, the thirteenth add keeps
// 12, sets the threshold to 22 and ends at size 13, so the new record is not counted in the
// threshold.
TEST(MessageListTest, ThirteenthRecordCompactsFirstAndTheThresholdFollowsWhatIsLeft) {
    MessageList none;
    for (int i = 0; i < 12; ++i) none.add(record());
    EXPECT_EQ(none.threshold(), 10);
    EXPECT_EQ(none.add(record()), 13);
    EXPECT_EQ(none.threshold(), 22);  // nothing was disposable: 12 left + 10
    EXPECT_EQ(none.size(), 13);

    MessageList some;
    std::vector<std::shared_ptr<MessageRecord>> kept;
    for (int i = 0; i < 12; ++i) {
        // Ids are i + 1, so the disposable records are 1, 3, 5, 7, 9 and 11. The thirteenth add
        // drops those six, sets the threshold to 6 + 10 = 16 and then appends, which leaves 7
        // records.
        auto r = record(i % 2 == 0);  // six disposable
        kept.push_back(r);
        some.add(r);
    }
    EXPECT_EQ(some.add(record()), 13);
    EXPECT_EQ(some.threshold(), 16);
    EXPECT_EQ(some.size(), 7);
    EXPECT_EQ(some.find(1), nullptr);  // compacted away
    EXPECT_EQ(some.find(2), kept[1]);
    EXPECT_EQ(kept[0]->id, 1);  // the native that still holds its record can read it
}

TEST_F(Traced, MessageListFindsByIdAndTracesAMissingOne) {
    MessageList list;
    auto a = record(), b = record();
    EXPECT_EQ(list.add(a), 1);
    EXPECT_EQ(list.add(b), 2);
    EXPECT_EQ(list.find(2), b);
    EXPECT_EQ(list.find(7), nullptr);
    ASSERT_EQ(g_traced.size(), 1u);
    // The upper bound in the text is the last index, size - 1, not the highest id or the size.
    EXPECT_EQ(g_traced[0], "Getting Message FAILED, when given index = 7, where upper bound = 1");
    a->disposable = true;
    EXPECT_EQ(list.compact(), 1);
    EXPECT_EQ(list.add(record()), 3);  // ids go on counting
}

TEST_F(Traced, BrowserIdsStartAtOneAndAreNeverReused) {
    BrowserThreadTable<const char*> table;
    // nextId only looks ahead: asking for it does not use up the id, so the first registration
    // still gets 1.
    EXPECT_EQ(table.nextId(), 1);
    EXPECT_EQ(table.registerThread("a"), 1);
    EXPECT_EQ(table.registerThread("b"), 2);
    EXPECT_EQ(table.nextId(), 3);
    EXPECT_STREQ(table.find(2), "b");
    EXPECT_EQ(table.find(-1), nullptr);
    EXPECT_TRUE(table.remove(2));
    EXPECT_EQ(table.find(2), nullptr);
    EXPECT_EQ(table.registerThread("c"), 3);
    EXPECT_TRUE(g_traced.empty());
    EXPECT_FALSE(table.remove(2));
    ASSERT_EQ(g_traced.size(), 1u);
    // After 2 was removed and "c" was added, the table holds ids 1 and 3. A missing id is reported
    // at position -1, and upTo is the last index, 1.
    EXPECT_EQ(g_traced[0], "Removing BrowserThread at -1 FAILED, when given index 2. upTo = 1");
    BrowserThreadTable<const char*>::Entry front{};
    // takeFront copies the oldest entry out and removes it, so only id 3 is left.
    ASSERT_TRUE(table.takeFront(front));
    EXPECT_EQ(front.id, 1);
    EXPECT_EQ(table.size(), 1);
}

TEST(ObjectTableTest, IdsCountFromOnePerTableAndRemovingDropsTheObject) {
    ObjectTable<std::shared_ptr<int>> nodes, events;
    auto held = std::make_shared<int>(5);
    EXPECT_EQ(nodes.add(held, 1), 1);
    EXPECT_EQ(nodes.add(held, 1), 2);
    EXPECT_EQ(events.add(held, 1), 1);
    // One reference is the local one and three come from the adds: the table keeps a share per
    // entry, even when the same object is added twice.
    EXPECT_EQ(held.use_count(), 4);
    EXPECT_EQ(**nodes.find(2), 5);
    EXPECT_TRUE(nodes.remove(1));
    EXPECT_FALSE(nodes.remove(1));
    EXPECT_EQ(nodes.find(1), nullptr);
    // Removing id 1 does not free it for reuse; the count goes on to 3. The two clears then have
    // to drop all the shares still held, or the final use count would stay above 1.
    EXPECT_EQ(nodes.add(held, 1), 3);
    nodes.clear();
    events.clear();
    EXPECT_EQ(held.use_count(), 1);
}

TEST(CompletionTest, TheSignalWakesTheWaiterAndAGoneHostEndsTheWait) {
    Completion done;
    auto start = std::chrono::steady_clock::now();
    std::thread host([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done.signal();
    });
    // The signal comes after about 20 ms while the interval is 1000 ms. The limit of 500 ms below
    // therefore fails for a wait that merely polls and sleeps its interval out.
    EXPECT_TRUE(done.wait([] { return false; }, 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    host.join();

    Completion never;
    int asked = 0;
    // The wait asks the predicate again after each interval and gives up as soon as it answers
    // true, here at the third question. False tells the caller that the work was not completed.
    EXPECT_FALSE(never.wait([&] { return ++asked == 3; }, 1));
    EXPECT_EQ(asked, 3);
    // finished just before the host ended: still done
    Completion late;
    late.signal();
    // The predicate is true from the start, so this passes only if the signal is given precedence
    // over a host that has gone.
    EXPECT_TRUE(late.wait([] { return true; }, 1));
}

TEST_F(Traced, PollingLockExcludesAndReportsADoubleUnlock) {
    PollingLock lock(1);
    lock.lock();
    std::atomic<bool> got{false};
    std::thread other([&] {
        lock.lock();
        got = true;
        lock.unlock();
    });
    while (!lock.waiting()) std::this_thread::yield();
    // The other thread has been seen waiting, so got is false because the lock holds it back and
    // not because it has yet to start. Ten milliseconds span several of its 1 ms intervals.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(got);
    lock.unlock();
    other.join();
    EXPECT_TRUE(got);
    EXPECT_FALSE(lock.locked());
    EXPECT_TRUE(g_traced.empty());
    // The lock is already free here. The extra unlock is traced once, while the properly paired
    // ones above left no trace.
    lock.unlock();
    ASSERT_EQ(g_traced.size(), 1u);
    EXPECT_EQ(g_traced[0], "Possible error. Critical section was unlocked twice, 1");
}

TEST(PollingLockTest, AReleaseWakesTheWaiterBeforeItsIntervalIsOut) {
    // an interval far longer than the wait may take: only the release can end it in time
    PollingLock lock(2000);
    lock.lock();
    std::atomic<bool> got{false};
    std::chrono::steady_clock::time_point released;
    std::thread other([&] {
        lock.lock();
        got = true;
        lock.unlock();
    });
    while (!lock.waiting()) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Taken before the unlock, so the measured time covers the whole wake-up. It is read only
    // after the join.
    released = std::chrono::steady_clock::now();
    lock.unlock();  // from another thread than the one that will take it next
    other.join();
    EXPECT_TRUE(got);
    EXPECT_LT(std::chrono::steady_clock::now() - released, std::chrono::milliseconds(500));
}

TEST(PictureRowsTest, BottomUpBgrxBecomesTopDownRgbWith255) {
    // 2 x 2: bottom row first in the bitmap
    const std::uint8_t bits[] = {
        1, 2, 3, 0, 4, 5, 6, 0,    // bottom-left, bottom-right
        7, 8, 9, 0, 10, 11, 12, 0  // top-left, top-right
    };
    // The top-left pixel 7, 8, 9, 0 is stored last but one and comes out first, as 9, 8, 7, 255:
    // rows are flipped, blue and red change places, and the fourth byte is replaced.
    const std::vector<std::int32_t> expected = {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255};
    EXPECT_EQ(pictureFromBottomUpBgrx(bits, 2, 2), expected);
    // one row of three, one column of two
    const std::uint8_t row[] = {1, 0, 0, 9, 2, 0, 0, 9, 3, 0, 0, 9};
    // The fourth source byte is 9 here, which shows that 255 is written whatever the bitmap holds
    // there.
    EXPECT_EQ(pictureFromBottomUpBgrx(row, 3, 1),
              (std::vector<std::int32_t>{0, 0, 1, 255, 0, 0, 2, 255, 0, 0, 3, 255}));
    const std::uint8_t column[] = {0, 0, 1, 0, 0, 0, 2, 0};
    // Red is the third byte, so the bottom row's 1 must come after the top row's 2.
    EXPECT_EQ(pictureFromBottomUpBgrx(column, 1, 2), (std::vector<std::int32_t>{2, 0, 0, 255, 1, 0, 0, 255}));
}

TEST(PictureRowsTest, TheLengthIsCountedIn64BitsAndStopsAtWhatAJavaArrayHolds) {
    struct Case {
        int width, height;
        std::optional<std::int32_t> length;
    };
    // The length is width x height x 4, so 160 x 120 gives 76800. The most a Java array can hold
    // is 2^31 - 1 elements; a larger product, or a side that is zero or negative, gives no length
    // at all.
    const Case cases[] = {
        {160, 120, 76800},
        {23170, 23170, 2147395600},  // the largest square that fits
        {32768, 16384, std::nullopt},  // 2^31: one past
        {65536, 65536, std::nullopt},  // 2^34: wraps to 0 in 32 bits
        {46341, 46341, std::nullopt},  // wraps to a negative length in 32 bits
        {0, 10, std::nullopt},
        {10, -1, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pictureLength(c.width, c.height), c.length) << c.width << "x" << c.height;
}

TEST(NtFamilyTest, DecidedByTheHighBitOfTheVersionValue) {
    struct Case {
        std::uint32_t version;
        bool nt;
    };
    // The last two rows sit on either side of the boundary: with every lower bit set the answer is
    // still true, and with the high bit alone it is false.
    const Case cases[] = {
        {0x1DB10106u, true},   // Windows 7 (6.1, build 7601)
        {0x0A280105u, true},   // Windows XP (5.1)
        {0xC0000A04u, false},  // Windows 98 (4.10)
        {0xC3B60004u, false},  // Windows 95
        {0x80000000u, false},
        {0x7FFFFFFFu, true},
    };
    for (const Case& c : cases) EXPECT_EQ(isNtFamily(c.version), c.nt) << std::hex << c.version;
}
