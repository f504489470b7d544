/*
 * Tests the UDP client's pool of sockets over real loopback traffic, and the choice of broadcast
 * address against a table of cases. A DatagramReceiver plays the remote end and records each
 * datagram's source port, which together with the pool's connection count shows whether two sends
 * shared a socket. Pool starts the client before the first send and stops it when the test body
 * ends. Socket ageing is driven by explicit tick() calls, so those tests count ticks instead of
 * waiting.
 */
#include "NetTestSupport.h"

#include "foundation/XLogger.h"
#include "network/XBroadcastAddress.h"
#include "network/XUDPClient.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <set>

using namespace dravik::test;

namespace
{
/** Two loopback hosts whose key texts have the same 32-bit string hash, whatever follows. */
const juce::String C_collidingHostA = "127.14.100.100";
// JUCE's string hash multiplies the running value by a constant and adds the next character, so
// two prefixes that hash alike still do so after the same text is appended to both.
const juce::String C_collidingHostB = "127.15.8.92";

/** A datagram socket that sees where each datagram came from. */
class DatagramReceiver
{
public:
    struct Datagram
    {
        std::string bytes;
        std::string from;
        int fromPort;
    };

    /** Bound to all addresses (so broadcasts reach it) on a port of its own or the given (shared) one. */
    explicit DatagramReceiver(int port = 0)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Only a fixed port is shared: a port of its own is chosen by the kernel, which, were
        // the socket shared, may hand out a port another shared socket of the test holds.
        const int on = 1;
        if (port != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // The result is kept because a constructor cannot use ASSERT; a test that asks for a fixed
        // port checks isBound() before relying on it.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        // With port 0 the kernel picks the number during bind, so it has to be read back here
        // before port() can report it.
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
    }
    ~DatagramReceiver() { ::close(fd); }
    // A copy would close the same descriptor a second time.
    DatagramReceiver(const DatagramReceiver&) = delete;
    DatagramReceiver& operator=(const DatagramReceiver&) = delete;

    int port() const { return boundPort; }
    bool isBound() const { return bound; }

    // Collects datagrams until none has come for the quiet period. The wait starts afresh after
    // each arrival, so the call always lasts at least one such period unless polling or reading
    // fails.
    std::vector<Datagram> receiveFor(std::chrono::milliseconds quiet = 200ms)
    {
        std::vector<Datagram> out;
        for (;;)
        {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, static_cast<int>(scaled(quiet).count())) <= 0)
                return out;
            // Twice the 2048 bytes of the longest datagram sent here; recvfrom would drop whatever
            // does not fit.
            char buffer[4096];
            sockaddr_in from {};
            socklen_t length = sizeof(from);
            const ssize_t n = ::recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n < 0)
                return out;
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof(text));
            // The explicit length keeps zero bytes in the payload, and a datagram without payload
            // is recorded as an empty string.
            out.push_back({ std::string(buffer, static_cast<size_t>(n)), text, ntohs(from.sin_port) });
        }
    }

private:
    int fd = -1;
    int boundPort = 0;
    bool bound = false;
};

// For logs where other lines may stand beside the wanted one; the tests that use ElementsAre
// demand the exact list.
bool containsLine(const std::vector<LoggedLine>& lines, const LoggedLine& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

/** A started pool, stopped at the end of the test body. */
struct Pool
{
    Pool() { client.XstartClient(); }
    explicit Pool(int localPort) : client(localPort) { client.XstartClient(); }
    // Also runs after a test that has already stopped the client itself, so a second stop has to
    // be harmless.
    ~Pool() { client.XstopClient(); }

    bool send(const juce::String& host, int port, const std::string& bytes)
    {
        return client.XsendMessage(host, port, bytes.data(), static_cast<unsigned int>(bytes.size()));
    }

    XUDPClient client;
};

class UDPClientPool : public SteppedTickTest
{
};
} // namespace

TEST_F(UDPClientPool, DatagramsToOneDestinationShareASocketAndAnyOtherKeyGetsItsOwn)
{
    DatagramReceiver first;
    DatagramReceiver second;
    Pool pool;

    ASSERT_TRUE(pool.send("127.0.0.1", first.port(), "one"));
    ASSERT_TRUE(pool.send("127.0.0.1", first.port(), "two"));
    // A local port given as 0 makes the same key as leaving it out, so this datagram joins the
    // first two on their socket.
    ASSERT_TRUE(pool.client.XsendMessage("127.0.0.1", first.port(), 0, "three", 5));
    auto received = first.receiveFor();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0].bytes, "one");
    EXPECT_EQ(received[2].bytes, "three");
    EXPECT_EQ(received[0].fromPort, received[1].fromPort);
    EXPECT_EQ(received[0].fromPort, received[2].fromPort);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);

    // Another destination port, host, interface or local port: another socket each.
    ASSERT_TRUE(pool.send("127.0.0.1", second.port(), "port"));
    ASSERT_TRUE(pool.send("127.0.0.2", first.port(), "host"));
    ASSERT_TRUE(pool.client.XsendMessageToInterface("127.0.0.1", "127.0.0.1", first.port(), "iface", 5));
    int freeLocalPort = 0;
    {
        // Borrows a port from the kernel and gives it back at the closing brace, so that the pool
        // can bind to it.
        DatagramReceiver probe;
        freeLocalPort = probe.port();
    }
    ASSERT_TRUE(pool.client.XsendMessage("127.0.0.1", first.port(), freeLocalPort, "local", 5));

    // One socket from the first three sends, plus one each for the changed port, host, interface
    // and local port.
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 5);
    received = first.receiveFor();
    ASSERT_EQ(received.size(), 3u);
    std::set<int> sources { received[0].fromPort, received[1].fromPort, received[2].fromPort };
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_EQ(received[2].bytes, "local");
    EXPECT_EQ(received[2].fromPort, freeLocalPort);
    ASSERT_EQ(second.receiveFor().size(), 1u);
}

TEST_F(UDPClientPool, APoolWithALocalPortSendsEveryDatagramFromIt)
{
    DatagramReceiver first;
    DatagramReceiver second;
    // The three sends below differ in destination port or interface, yet each has to leave from
    // 1500.
    Pool pool(1500);

    ASSERT_TRUE(pool.send("127.0.0.1", first.port(), "a"));
    ASSERT_TRUE(pool.send("127.0.0.1", second.port(), "b"));
    ASSERT_TRUE(pool.client.XsendMessageToInterface("127.0.0.1", "127.0.0.1", first.port(), "c", 1));

    const auto atFirst = first.receiveFor();
    const auto atSecond = second.receiveFor();
    ASSERT_EQ(atFirst.size(), 2u);
    ASSERT_EQ(atSecond.size(), 1u);
    EXPECT_EQ(atFirst[0].fromPort, 1500);
    EXPECT_EQ(atFirst[1].fromPort, 1500);
    EXPECT_EQ(atSecond[0].fromPort, 1500);
}

TEST_F(UDPClientPool, ABroadcastStaysOnLoopbackOnTheSimulatedBoard)
{
    ScopedEnv board("DRAVIK_BOARD", "sim");
    DatagramReceiver listener;
    Pool pool;

    ASSERT_TRUE(pool.send(XUDPClientConnection::C_broadcastIP, listener.port(), "hello all"));
    ASSERT_TRUE(pool.client.XsendMessageToInterface(XUDPClientConnection::C_broadcastIP, "127.0.0.1", listener.port(),
                                                    "hello from lo", 13));

    const auto received = listener.receiveFor();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].bytes, "hello all");
    EXPECT_EQ(received[1].bytes, "hello from lo");
    EXPECT_EQ(received[1].from, "127.0.0.1");
}

struct BroadcastCase
{
    const char* name;
    const char* board;          // DRAVIK_BOARD
    const char* steered;        // override, empty for none
    const char* address;
    const char* netmask;
    const char* global;
    const char* subnet;
};

// GoogleTest finds this by its name and argument type, so it must stay in the namespace of
// BroadcastCase; failures then show the case's name instead of its raw bytes.
void PrintTo(const BroadcastCase& c, std::ostream* os)
{
    *os << c.name;
}

class BroadcastAddressChoice : public testing::TestWithParam<BroadcastCase>
{
};

const BroadcastCase C_broadcastCases[] = {
    { "BoardUsesTheSubnetAndTheGlobalBroadcast", "hw", "", "192.168.1.20", "255.255.255.0", "255.255.255.255", "192.168.1.255" },
    { "BoardWithAWideSubnet", "hw", "", "10.20.30.40", "255.0.0.0", "255.255.255.255", "10.255.255.255" },
    { "SimulatedBoardStaysOnLoopback", "sim", "", "192.168.1.20", "255.255.255.0", "127.255.255.255", "127.255.255.255" },
    { "AnyOtherBoardNameCountsAsSimulated", "bench", "", "192.168.1.20", "255.255.255.0", "127.255.255.255", "127.255.255.255" },
    { "SteeredOnTheBoard", "hw", "127.255.255.255", "192.168.1.20", "255.255.255.0", "127.255.255.255", "127.255.255.255" },
    { "NoSubnetOfAnInvalidAddress", "hw", "", "192.168.1", "255.255.255.0", "255.255.255.255", "" },
    { "NoSubnetOfAnInvalidMask", "sim", "", "192.168.1.20", "255.255.256.0", "127.255.255.255", "" },
};

TEST_P(BroadcastAddressChoice, OnePlaceDecidesWhereBroadcastsGo)
{
    const BroadcastCase& c = GetParam();
    ScopedEnv board("DRAVIK_BOARD", c.board);
    XBroadcastAddress::XsetBroadcastOverride(c.steered);

    EXPECT_EQ(XBroadcastAddress::XgetGlobalBroadcastAddress(), juce::String(c.global));
    EXPECT_EQ(XBroadcastAddress::XgetSubnetBroadcastAddress(c.address, c.netmask), juce::String(c.subnet));
    EXPECT_EQ(XBroadcastAddress::XresolveDestination("255.255.255.255"), juce::String(c.global));
    // Only broadcasts are redirected; a unicast destination passes unchanged, on the simulated
    // board too.
    EXPECT_EQ(XBroadcastAddress::XresolveDestination("192.168.1.7"), juce::String("192.168.1.7"));

    // The override is static and outlives the test. The checks above are EXPECTs, which do not
    // return early, so this reset is reached even when one fails.
    XBroadcastAddress::XsetBroadcastOverride({});
}

INSTANTIATE_TEST_SUITE_P(Cases, BroadcastAddressChoice, testing::ValuesIn(C_broadcastCases),
                         [](const testing::TestParamInfo<BroadcastCase>& info) { return std::string(info.param.name); });

// Two ticks after "a" the socket is still open, and "b" sets the count back to zero. Two more
// ticks leave it open and the third closes it; without the restart it would have gone one tick
// after "b".
TEST_F(UDPClientPool, AnIdleSocketIsClosedOnTheThirdTickAndEverySendRestartsTheCount)
{
    DatagramReceiver receiver;
    Pool pool;

    ASSERT_TRUE(pool.send("127.0.0.1", receiver.port(), "a"));
    tick(2);
    ASSERT_TRUE(pool.send("127.0.0.1", receiver.port(), "b"));
    tick(2);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);
    tick();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);

    // The next send opens a fresh socket.
    ASSERT_TRUE(pool.send("127.0.0.1", receiver.port(), "c"));
    const auto received = receiver.receiveFor();
    ASSERT_EQ(received.size(), 3u);
    // The port of "c" is not compared, since the kernel is free to give the new socket the old
    // number again.
    EXPECT_EQ(received[0].fromPort, received[1].fromPort);
}

TEST_F(UDPClientPool, AnOversizedDatagramIsRefusedAndTheSocketStaysUsable)
{
    DatagramReceiver receiver;
    Pool pool;
    const std::string tooLong(2049, 'x');
    const std::string longest(2048, 'y');

    // Starts as true so that the false checked below can only come from the call.
    bool sent = true;
    const auto lines = capturedLog([&] { sent = pool.send("127.0.0.1", receiver.port(), tooLong); });
    EXPECT_FALSE(sent);
    EXPECT_THAT(lines, testing::ElementsAre(errorLine(
                           "XUDPClientConnection->XsendMessage: Message size \"2049\" exceed system maximum of \"2048\"")));

    ASSERT_TRUE(pool.send("127.0.0.1", receiver.port(), longest));
    const auto received = receiver.receiveFor();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].bytes, longest);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);
}

TEST_F(UDPClientPool, DestinationsWhoseKeysHashAlikeGetSocketsOfTheirOwn)
{
    const juce::String keyA = XUDPClient::XmakeConnectionKey(C_collidingHostA, "", 19153, 0);
    const juce::String keyB = XUDPClient::XmakeConnectionKey(C_collidingHostB, "", 19153, 0);
    ASSERT_NE(keyA, keyB);
    ASSERT_EQ(keyA.hashCode(), keyB.hashCode());

    DatagramReceiver receiver(19153);
    ASSERT_TRUE(receiver.isBound());
    Pool pool;
    ASSERT_TRUE(pool.send(C_collidingHostA, 19153, "to A"));
    ASSERT_TRUE(pool.send(C_collidingHostB, 19153, "to B"));

    // A pool that told connections apart by hash alone would find A's socket for B and count one
    // connection.
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
    const auto received = receiver.receiveFor();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_NE(received[0].fromPort, received[1].fromPort);
}

TEST_F(UDPClientPool, ASocketThatCannotBindFailsItsSendsUntilTheTickRemovesIt)
{
    DatagramReceiver receiver;
    Pool pool;

    bool sent = true;
    // No interface of this host has the address.
    const auto lines = capturedLog([&] {
        sent = pool.client.XsendMessageToInterface("127.0.0.1", "192.0.2.1", receiver.port(), "x", 1);
    });
    EXPECT_FALSE(sent);
    EXPECT_TRUE(containsLine(lines, errorLine("XUDPClientConnection::XUDPClientConnection: Error binding to local port : 0")));
    EXPECT_TRUE(containsLine(lines, errorLine("XUDPClient->XsendMessageToInterface: Failed to get connection! Aborted!")));
    // The failed connection stays in the pool and is counted, but a single tick removes it, where
    // an idle working socket lasts three.
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);

    tick();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);
    EXPECT_TRUE(receiver.receiveFor(100ms).empty());
}

TEST_F(UDPClientPool, StopWaitsForAConnectionInUseAndThenRefusesSends)
{
    DatagramReceiver receiver;
    Pool pool;
    // Taking the connection directly marks it as in use until xreleaseConnection, which is what
    // the stop below has to wait for.
    XUDPClientConnection* inUse = pool.client.xgetConnection("127.0.0.1", "", receiver.port(), 0);
    ASSERT_NE(inUse, nullptr);

    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        pool.client.XstopClient();
        stopped = true;
    });
    std::this_thread::sleep_for(300ms);
    // An EXPECT on purpose: returning from here would destroy a thread that is still joinable,
    // which terminates the process.
    EXPECT_FALSE(stopped.load());
    // The waiting stop must leave this socket open, so the holder can still send.
    EXPECT_TRUE(inUse->XsendMessage("still", 5));

    // From here the stopping thread may remove the connection, so inUse must not be touched again.
    pool.client.xreleaseConnection(inUse);
    EXPECT_TRUE(eventually([&] { return stopped.load(); }, 3000ms));
    stopper.join();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);
    ASSERT_EQ(receiver.receiveFor().size(), 1u);

    // The refusal is logged as a warning, which the level has to let through; it is set back to
    // XLOG_ERROR right after the capture because it is shared by all tests.
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    bool sent = true;
    const auto lines = capturedLog([&] { sent = pool.send("127.0.0.1", receiver.port(), "late"); });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    EXPECT_FALSE(sent);
    EXPECT_THAT(lines, testing::ElementsAre(LoggedLine { "WARNING", "XUDPClient->xgetConnection: UDP client service NOT running or exiting!" },
                                            errorLine("XUDPClient->XsendMessage: Failed to get connection! Aborted!")));
}
