/*
 * Runs one set of expectations against the 16, 32 and 64 bit ID allocators, with the limits of
 * each width supplied by a traits template. The tests follow an ID through its life: issued by
 * counting or added by hand, held by an owner, released, and offered again ahead of new ones. They
 * also fix what happens at the edges, where zero means both a reserved ID and the answer when
 * nothing is left.
 */
#include "identity/XUniqueID.h"
#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <set>

using dravik::test::capturedLog;
using dravik::test::errorLine;
using dravik::test::LoggedLine;

namespace
{
// Owners are told apart by address alone; the two ints exist to have distinct addresses and their
// values are not read.
int ownerA = 0;
int ownerB = 0;
const void* const A = &ownerA;
const void* const B = &ownerB;

// Left without a body, so adding an allocator to the type list without a specialization fails to
// compile.
template <typename Allocator>
struct Width;

template <>
struct Width<XUnique16BitID>
{
    using Id = unsigned short;
    static constexpr const char* name = "XUnique16BitID";
    // The largest value of the type. It ends the count and is not issued, so 65534 is the last 16
    // bit ID.
    static constexpr Id mark = 0xFFFF;
    static constexpr Id highBit = 0x8000;
};

template <>
struct Width<XUnique32BitID>
{
    using Id = unsigned int;
    static constexpr const char* name = "XUnique32BitID";
    static constexpr Id mark = 0xFFFFFFFFu;
    static constexpr Id highBit = 0x80000000u;
};

template <>
struct Width<XUnique64BitID>
{
    using Id = unsigned long long;
    static constexpr const char* name = "XUnique64BitID";
    static constexpr Id mark = ~0ULL;
    static constexpr Id highBit = 0x8000000000000000ULL;
};
} // namespace

// GoogleTest builds a new fixture for each test, so every test starts with an empty allocator.
template <typename Allocator>
class UniqueID : public dravik::test::LogCaptureTest
{
protected:
    using W = Width<Allocator>;
    using Id = typename W::Id;
    Allocator ids;
};

using AllWidths = testing::Types<XUnique16BitID, XUnique32BitID, XUnique64BitID>;
TYPED_TEST_SUITE(UniqueID, AllWidths);

TYPED_TEST(UniqueID, CountsUpAndHandsOutReleasedIDsFirst)
{
    // The base class depends on the template parameter, so the member is only found through
    // this->.
    auto& ids = this->ids;
    EXPECT_EQ(ids.XnextID(A), 1u);
    EXPECT_EQ(ids.XnextID(A), 2u);
    EXPECT_EQ(ids.XnextID(A), 3u);

    ids.XreleaseID(2);
    // The question is asked on behalf of an owner: 2 is free for B after the release, then used
    // for A once B holds it.
    EXPECT_FALSE(ids.XisIDUsed(2, B));
    EXPECT_EQ(ids.XnextID(B), 2u);
    EXPECT_TRUE(ids.XisIDUsed(2, A));
    EXPECT_EQ(ids.XnextID(A), 4u);

    // Every released ID comes back before a new one, whatever their order.
    ids.XreleaseID(3);
    ids.XreleaseID(1);
    // A set, because the order in which released IDs return is left open.
    std::set<unsigned long long> reused { ids.XnextID(A), ids.XnextID(A) };
    EXPECT_EQ(reused, (std::set<unsigned long long> { 1, 3 }));
    EXPECT_EQ(ids.XnextID(A), 5u);
}

TYPED_TEST(UniqueID, AddedIDRaisesTheCounterAndLowerIDsComeOnlyWhenReleased)
{
    auto& ids = this->ids;
    ids.XaddID(10, A);
    EXPECT_EQ(ids.XnextID(A), 11u);
    EXPECT_EQ(ids.XnextID(A), 12u);

    // Counting has passed 5 without issuing it, so only this release makes it available.
    ids.XreleaseID(5);
    EXPECT_EQ(ids.XnextID(A), 5u);
    EXPECT_EQ(ids.XnextID(A), 13u);

    // A lower ID added later does not pull the counter down.
    ids.XaddID(3, B);
    EXPECT_EQ(ids.XnextID(A), 14u);
}

TYPED_TEST(UniqueID, AddedIDIsNoLongerOfferedAsReleased)
{
    auto& ids = this->ids;
    ids.XreleaseID(7);
    ids.XaddID(7, A);
    // An answer of 7 here would mean the add had left it in the released pool, giving one ID to
    // two owners.
    EXPECT_EQ(ids.XnextID(B), 8u);
    EXPECT_TRUE(ids.XisIDUsed(7, B));
}

TYPED_TEST(UniqueID, DuplicateFromAnotherOwnerIsLoggedAndKeepsTheFirstOwner)
{
    auto& ids = this->ids;
    const std::string expected = std::string(TestFixture::W::name) + "::XaddID: Duplicate ID already exists ID=\"5\"";

    ids.XaddID(5, A);
    EXPECT_EQ(capturedLog([&] { ids.XaddID(5, B); }), std::vector<LoggedLine> { errorLine(expected) });
    // The rejected add must leave A as holder, which shows only when both owners ask.
    EXPECT_FALSE(ids.XisIDUsed(5, A));
    EXPECT_TRUE(ids.XisIDUsed(5, B));

    // Adding an ID again for the owner that already holds it is silent.
    EXPECT_TRUE(capturedLog([&] { ids.XaddID(5, A); }).empty());
    EXPECT_FALSE(ids.XisIDUsed(5, A));
}

TYPED_TEST(UniqueID, UsedMeansZeroOrHeldBySomeoneElse)
{
    auto& ids = this->ids;
    EXPECT_TRUE(ids.XisIDUsed(0, A));
    EXPECT_FALSE(ids.XisIDUsed(5, A));

    ids.XaddID(5, A);
    EXPECT_FALSE(ids.XisIDUsed(5, A));
    EXPECT_TRUE(ids.XisIDUsed(5, B));
    EXPECT_TRUE(ids.XisIDUsed(5, nullptr));

    const auto issued = ids.XnextID(B);
    EXPECT_FALSE(ids.XisIDUsed(issued, B));
    EXPECT_TRUE(ids.XisIDUsed(issued, A));
}

TYPED_TEST(UniqueID, IDsWithTheTopBitSetAreTrackedLikeAnyOther)
{
    auto& ids = this->ids;
    const auto high = TestFixture::W::highBit;
    ids.XaddID(high, A);
    EXPECT_TRUE(ids.XisIDUsed(high, B));
    EXPECT_FALSE(ids.XisIDUsed(1, B));

    ids.XreleaseID(high);
    EXPECT_FALSE(ids.XisIDUsed(high, B));
    EXPECT_EQ(ids.XnextID(B), high);
    EXPECT_TRUE(ids.XisIDUsed(high, A));
}

TYPED_TEST(UniqueID, AnswersZeroOnceTheCounterReachesTheMark)
{
    auto& ids = this->ids;
    const auto mark = TestFixture::W::mark;

    // For 16 bits the count starts at 65533, gives 65534, then answers 0. The subtraction is done
    // in int at that width, so the cast brings it back to the ID type.
    ids.XsetMinID(static_cast<typename TestFixture::Id>(mark - 2));
    EXPECT_EQ(ids.XnextID(A), static_cast<typename TestFixture::Id>(mark - 2));
    EXPECT_EQ(ids.XnextID(A), static_cast<typename TestFixture::Id>(mark - 1));
    // The mark itself is never issued.
    EXPECT_EQ(capturedLog([&] { EXPECT_EQ(ids.XnextID(A), 0u); }), std::vector<LoggedLine> {});
    EXPECT_EQ(ids.XnextID(A), 0u);

    // Exhaustion stops only the counting; a released ID is still handed out once, then the answer
    // is 0 again.
    ids.XreleaseID(mark - 1);
    EXPECT_EQ(ids.XnextID(B), static_cast<typename TestFixture::Id>(mark - 1));
    EXPECT_EQ(ids.XnextID(B), 0u);
}

TYPED_TEST(UniqueID, AddingTheMarkExhaustsTheScan)
{
    auto& ids = this->ids;
    // An added ID raises the counter past itself, so adding the mark leaves nothing to count,
    // although the lower IDs are unused.
    ids.XaddID(TestFixture::W::mark, A);
    EXPECT_EQ(ids.XnextID(A), 0u);

    ids.XreleaseID(3);
    EXPECT_EQ(ids.XnextID(A), 3u);
    EXPECT_EQ(ids.XnextID(A), 0u);
}

TYPED_TEST(UniqueID, ReleasingAnUnusedIDMakesItTheNextAnswer)
{
    auto& ids = this->ids;
    ids.XreleaseID(7);
    EXPECT_EQ(ids.XnextID(A), 7u);
    // 7 raised the counter; the scan goes on above it.
    EXPECT_EQ(ids.XnextID(A), 8u);
}

TYPED_TEST(UniqueID, ReleasedZeroIsPassedOverAndNeverHandedOut)
{
    auto& ids = this->ids;
    ids.XreleaseID(0);
    EXPECT_EQ(ids.XnextID(A), 1u);
    ids.XreleaseID(1);
    EXPECT_EQ(ids.XnextID(A), 1u);
    EXPECT_EQ(ids.XnextID(A), 2u);
    EXPECT_TRUE(ids.XisIDUsed(0, A));
}

TYPED_TEST(UniqueID, MinimumMovesTheScanBothWays)
{
    auto& ids = this->ids;
    ids.XsetMinID(100);
    EXPECT_EQ(ids.XnextID(A), 100u);
    EXPECT_EQ(ids.XnextID(A), 101u);

    // Lowering the minimum pulls the counter back from 102 to 3. Raising it to 100 again finds 100
    // and 101 still held, hence 102.
    ids.XsetMinID(3);
    EXPECT_EQ(ids.XnextID(A), 3u);

    // Used IDs are stepped over.
    ids.XsetMinID(100);
    EXPECT_EQ(ids.XnextID(A), 102u);
}

TYPED_TEST(UniqueID, MinimumOfZeroStillNeverHandsOutZero)
{
    auto& ids = this->ids;
    ids.XsetMinID(0);
    EXPECT_EQ(ids.XnextID(A), 1u);
    EXPECT_EQ(ids.XnextID(A), 2u);
}

TYPED_TEST(UniqueID, CleanupForgetsUsedAndReleasedIDsAndTheCounter)
{
    auto& ids = this->ids;
    ids.XaddID(40, A);
    ids.XreleaseID(9);
    ids.Xcleanup();

    EXPECT_FALSE(ids.XisIDUsed(40, B));
    // Neither 41 from the old counter nor the released 9 may come back.
    EXPECT_EQ(ids.XnextID(A), 1u);
    EXPECT_EQ(ids.XnextID(A), 2u);
}

TEST(UniqueID64, LowerBoundAboveTheMacRange)
{
    XUnique64BitID ids;
    // Bit 48 lies beyond 32 bits, so a value narrowed on the way would not compare equal.
    const unsigned long long bound = 1ULL << 48;
    ids.XsetMinID(bound);
    EXPECT_EQ(ids.XnextID(A), bound);
    EXPECT_EQ(ids.XnextID(A), bound + 1);
    EXPECT_TRUE(ids.XisIDUsed(bound, B));
}
