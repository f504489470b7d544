// The upgrade tool's build of the pooled Dravik connections paces their periodic message by
// the wall clock: a clock set forward sends the next one at once, where the other programs
// wait for the period on the monotonic clock.
#include "net/ClientPoolTestSupport.h"
#include "net/WallClockShift.h"

#include "network/XTCPDravikClient.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace dravik::test;

namespace
{
class UpgradeDravikClient : public SteppedTickTest
{
};

size_t occurrences(const std::string& bytes, const std::string& text)
{
    size_t count = 0;
    for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + text.size()))
        ++count;
    return count;
}
} // namespace

TEST_F(UpgradeDravikClient, AWallClockSetForwardSendsThePeriodicMessageAtOnce)
{
    const WallClockShiftReset restore;
    const std::string keepAlive = frame("KeepAlive ");
    const std::string subscribe = frame("Subscribe /Dev/A:");
    RawListener device;
    ASSERT_TRUE(device.isListening());

    XTCPDravikClient client;
    XTCPDravikClientTiming timing;
    timing.periodicIntervalMs = 600000; // far beyond the test: only the clock brings the next one
    client.XoverrideTiming(timing);
    client.XstartClient(true, keepAlive.data(), static_cast<uint32_t>(keepAlive.size()));
    ASSERT_TRUE(client.XsendMessage(0x0011223344AAULL, "127.0.0.1", device.port(), false, subscribe.data(),
                                    static_cast<uint32_t>(subscribe.size())));
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    // The first periodic message goes out as the connection's thread starts.
    const std::string first = RawListener::read(connection, subscribe.size() + keepAlive.size());
    EXPECT_EQ(occurrences(first, keepAlive), 1u);
    EXPECT_EQ(occurrences(first, subscribe), 1u);

    for (const long long hours : { 1, 2 })
    {
        SCOPED_TRACE(hours);
        setWallClockShiftMs(hours * 3600 * 1000);
        EXPECT_EQ(RawListener::read(connection, keepAlive.size(), std::chrono::milliseconds(3000)), keepAlive);
    }
    client.XstopClient();
}
