// The owner template's rules: each value closed exactly once, whatever the owner does.
#include "owners/unique.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Collects each closed pointer in call order, so the tests can check both how often and in which
// order values were closed.
std::vector<int*> g_closed;
void closeInt(int* p) noexcept { g_closed.push_back(p); }

using Owner = owners::Unique<int*, &closeInt>;
using TwoEmpties = owners::Unique<int*, &closeInt, -1, 0>;

// Only their addresses serve as values; closeInt frees nothing, so globals will do.
int a, b;

class UniqueTest : public ::testing::Test {
protected:
    // The list is global, so closes recorded by an earlier test would otherwise count in the next
    // one.
    void SetUp() override { g_closed.clear(); }
};

TEST_F(UniqueTest, ClosesOnceThroughMovesResetsAndRelease) {
    {
        Owner first(&a);
        Owner second(std::move(first));
        EXPECT_FALSE(first);
        Owner third;
        third = std::move(second);
        third = std::move(third);  // moving onto itself keeps the value
        EXPECT_EQ(third.get(), &a);
        third.reset(&a);  // the value already held is not closed
        EXPECT_TRUE(g_closed.empty());
        third.reset(&b);
        EXPECT_EQ(g_closed, std::vector<int*>{&a});
        Owner given(&a);
        int* taken = given.release();
        EXPECT_EQ(taken, &a);
        EXPECT_FALSE(given);
    }
    // &a came from reset(&b) and &b from the destructor of third; given adds nothing, because
    // release() emptied it without closing.
    EXPECT_EQ(g_closed, (std::vector<int*>{&a, &b}));
}

TEST_F(UniqueTest, PutClosesTheOldValueAndReceivesTheNew) {
    Owner owner(&a);
    *owner.put() = &b;
    EXPECT_EQ(g_closed, std::vector<int*>{&a});
    EXPECT_EQ(owner.get(), &b);
}

TEST_F(UniqueTest, EitherEmptyValueMeansNothingHeld) {
    int* const invalid = reinterpret_cast<int*>(-1);
    {
        TwoEmpties none;
        EXPECT_EQ(none.get(), invalid);
        TwoEmpties null(nullptr);
        TwoEmpties minusOne(invalid);
        EXPECT_FALSE(none);
        EXPECT_FALSE(null);
        EXPECT_FALSE(minusOne);
        TwoEmpties held(&a);
        EXPECT_TRUE(held);
    }
    // Four destructors ran, but only held had a value to close.
    EXPECT_EQ(g_closed, std::vector<int*>{&a});
}

long g_live = 0;
long& live() { return g_live; }
using CountedOwner = owners::Counted<Owner, &live>;

TEST_F(UniqueTest, CountedFollowsWhatIsHeld) {
    g_live = 0;
    {
        CountedOwner first(&a);
        CountedOwner none;
        CountedOwner second(std::move(first));
        // The moved-from first no longer counts, so the move leaves the total at 1.
        EXPECT_EQ(g_live, 1);
        none = std::move(second);
        none = std::move(none);
        none.reset(&a);  // the value already held is neither closed nor counted again
        EXPECT_EQ(g_live, 1);
        EXPECT_TRUE(g_closed.empty());
        none.reset(&b);
        EXPECT_EQ(g_live, 1);
        CountedOwner given(&a);
        EXPECT_EQ(g_live, 2);
        EXPECT_EQ(given.release(), &a);
        EXPECT_EQ(g_live, 1);
        CountedOwner overwritten(&a);
        overwritten = CountedOwner(nullptr);
        EXPECT_EQ(g_live, 1);
    }
    EXPECT_EQ(g_live, 0);
    // The first &a was closed by none.reset(&b), the second by assigning an empty owner to
    // overwritten, and &b by the destructor of none at the end of the scope.
    EXPECT_EQ(g_closed, (std::vector<int*>{&a, &a, &b}));
}

}  // namespace
