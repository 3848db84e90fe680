// The limits that hold hostile peers back, on their own clock.

#include "CAddressGuards.h"
#include "CAnnounceLimit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace
{
in_addr_t Address(int n) { return htonl(0x0A000000u + static_cast<in_addr_t>(n)); }

// How many of `count` announcements asked for at `stepMs` intervals from
// `startMs` were let out.
int Announced(CAnnounceLimit& limit, long long startMs, int count, int stepMs)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
        n += limit.Take(startMs + static_cast<long long>(i) * stepMs) ? 1 : 0;
    return n;
}

TEST(AnnounceLimitTest, BurstThenSteadyRate)
{
    CAnnounceLimit limit;
    // A thousand requests in the same millisecond get the burst only.
    EXPECT_EQ(Announced(limit, 1000, 1000, 0), CAnnounceLimit::kBurst);
    // Ten seconds of a request every millisecond get the rate.
    const int n = Announced(limit, 1001, 10000, 1);
    EXPECT_GE(n, 10 * CAnnounceLimit::kPerSecond - 1);
    EXPECT_LE(n, 10 * CAnnounceLimit::kPerSecond + 1);
}

TEST(AnnounceLimitTest, RefusedRequestIsOwedUntilThereIsRoom)
{
    CAnnounceLimit limit;
    Announced(limit, 5000, CAnnounceLimit::kBurst, 0);
    EXPECT_FALSE(limit.TakeOwed(5000));
    EXPECT_FALSE(limit.Take(5000));
    // Nothing to pay yet, and then the room of one.
    EXPECT_FALSE(limit.TakeOwed(5100));
    EXPECT_TRUE(limit.TakeOwed(5000 + 1000 / CAnnounceLimit::kPerSecond));
    // Paid once only.
    EXPECT_FALSE(limit.TakeOwed(60000));
    // A quiet agent answers at once again.
    EXPECT_TRUE(limit.Take(60000));
}

TEST(AddressGuardsTest, FailuresOfOneAddressAddUpAndOthersAreFree)
{
    CAddressGuards guards;
    const time_t now = 1000;
    for (int i = 0; i < CAddressGuards::kFreeFailures; ++i)
        EXPECT_EQ(guards.OnFailure(Address(1), now), 0) << i;
    EXPECT_EQ(guards.OnFailure(Address(1), now), CLogonGuard::kFirstPauseSeconds);
    EXPECT_TRUE(guards.IsPaused(Address(1), now + 1));
    EXPECT_FALSE(guards.IsPaused(Address(1), now + CLogonGuard::kFirstPauseSeconds));
    EXPECT_EQ(guards.OnFailure(Address(1), now + 2), 2 * CLogonGuard::kFirstPauseSeconds);
    EXPECT_FALSE(guards.IsPaused(Address(2), now + 1));
    EXPECT_EQ(guards.OnFailure(Address(2), now), 0);
    guards.OnSuccess(Address(1));
    EXPECT_FALSE(guards.IsPaused(Address(1), now + 3));
    EXPECT_EQ(guards.OnFailure(Address(1), now + 3), 0);
}

TEST(AddressGuardsTest, QuietAddressStartsAfresh)
{
    CAddressGuards guards;
    for (int i = 0; i <= CAddressGuards::kFreeFailures; ++i)
        guards.OnFailure(Address(1), 100);
    EXPECT_EQ(guards.GetFailures(Address(1)), CAddressGuards::kFreeFailures + 1);
    EXPECT_EQ(guards.OnFailure(Address(1), 100 + CAddressGuards::kForgetSeconds + 1), 0);
    EXPECT_EQ(guards.GetFailures(Address(1)), 1);
}

// A crowd of addresses takes the slots of those that failed longest ago,
// never more than the table holds.
TEST(AddressGuardsTest, FullTableGivesUpTheOldestAddress)
{
    CAddressGuards guards;
    for (int i = 0; i <= CAddressGuards::kFreeFailures; ++i)
        guards.OnFailure(Address(0), 10);
    for (int n = 1; n < CAddressGuards::kSlots; ++n)
        guards.OnFailure(Address(n), 20 + n);
    EXPECT_TRUE(guards.IsPaused(Address(0), 11));
    guards.OnFailure(Address(CAddressGuards::kSlots), 500);
    EXPECT_EQ(guards.GetFailures(Address(0)), 0);
    EXPECT_EQ(guards.GetFailures(Address(1)), 1);
    EXPECT_EQ(guards.GetFailures(Address(CAddressGuards::kSlots)), 1);
    guards.OnFailure(Address(CAddressGuards::kSlots + 1), 501);
    EXPECT_EQ(guards.GetFailures(Address(1)), 0);
    EXPECT_EQ(guards.GetFailures(Address(2)), 1);
}
} // namespace
