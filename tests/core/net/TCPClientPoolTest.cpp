#include "ClientPoolTestSupport.h"

#include "foundation/XLogger.h"
#include "network/XTCPClient.h"

#include <gmock/gmock.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <atomic>
#include <memory>
#include <set>

using namespace dravik::test;

namespace
{
/** Two loopback hosts whose key texts have the same 32-bit string hash, whatever follows. */
const juce::String C_collidingHostA = "127.14.100.100";
const juce::String C_collidingHostB = "127.15.8.92";

const juce::String C_host = "127.0.0.1";

/** A peer that serves each connection on a thread of its own: every message (bytes up to and
    including a CR) goes to the handler, and what the handler answers is written back. */
class ScriptedPeer
{
public:
    using Handler = std::function<std::string(const std::string& message)>;

    explicit ScriptedPeer(Handler handler, bool allAddresses = false, int port = 0)
        : handler(std::move(handler)), listener(8, allAddresses, port)
    {
        acceptor = std::thread([this] { acceptLoop(); });
    }

    ~ScriptedPeer()
    {
        stop = true;
        acceptor.join();
        for (auto& server : servers)
            server.join();
    }

    int port() const { return listener.port(); }
    bool isListening() const { return listener.isListening(); }

    size_t accepted()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return localAddresses.size();
    }

    /** The address each accepted connection was dialled on. */
    std::vector<std::string> dialled()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return localAddresses;
    }

    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return received;
    }

    /** Writes bytes on every open connection, unasked. */
    void push(const std::string& bytes)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (int connection : open)
            RawListener::write(connection, bytes);
    }

    /** Waits until the other side's stack holds every byte written so far on every open
        connection (nothing left unacknowledged in the send queues). */
    bool waitDelivered(std::chrono::milliseconds limit = C_WaitLimit)
    {
        return eventually(
            [&] {
                std::lock_guard<std::mutex> guard(mutex);
                for (int connection : open)
                {
                    int queued = 0;
                    if (::ioctl(connection, SIOCOUTQ, &queued) != 0 || queued > 0)
                        return false;
                }
                return true;
            },
            limit);
    }

    /** Closes every open connection from this side. */
    void closeConnections()
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (int connection : open)
            ::shutdown(connection, SHUT_RDWR);
        open.clear();
    }

private:
    void acceptLoop()
    {
        while (!stop)
        {
            const int connection = listener.accept(20ms);
            if (connection < 0)
                continue;
            sockaddr_in local {};
            socklen_t length = sizeof(local);
            ::getsockname(connection, reinterpret_cast<sockaddr*>(&local), &length);
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
            {
                std::lock_guard<std::mutex> guard(mutex);
                localAddresses.emplace_back(text);
                open.push_back(connection);
            }
            servers.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection)
    {
        std::string buffer;
        while (!stop)
        {
            pollfd pfd { connection, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::recv(connection, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return;
            buffer.append(chunk, static_cast<size_t>(n));
            for (size_t end = buffer.find('\r'); end != std::string::npos; end = buffer.find('\r'))
            {
                const std::string message = buffer.substr(0, end + 1);
                buffer.erase(0, end + 1);
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    received.push_back(message);
                }
                const std::string answer = handler ? handler(message) : std::string();
                if (!answer.empty())
                    RawListener::write(connection, answer);
            }
        }
    }

    Handler handler;
    RawListener listener;
    std::atomic<bool> stop { false };
    std::thread acceptor;
    std::vector<std::thread> servers;
    std::mutex mutex;
    std::vector<std::string> localAddresses;
    std::vector<std::string> received;
    std::vector<int> open;
};

/** A started pool, stopped at the end of the test body. */
struct Pool
{
    Pool() { client.XstartClient(); }
    ~Pool() { client.XstopClient(); }

    /** A request whose reply ends at CR, in a buffer of the given size. */
    int request(int port, const std::string& message, std::string& reply, bool closeOnIdle = true,
                const juce::String& host = C_host, unsigned int capacity = 64)
    {
        std::vector<char> buffer(capacity);
        const int result = client.XsendMessageAndGetReply(host, port, closeOnIdle, message.data(),
                                                          static_cast<unsigned int>(message.size()), buffer.data(),
                                                          capacity, false, true, '\r');
        reply.assign(buffer.data(), result > 0 ? static_cast<size_t>(result) : 0u);
        return result;
    }

    XTCPClient client;
};

std::string echo(const std::string& message)
{
    return "re:" + message;
}

bool containsLine(const std::vector<LoggedLine>& lines, const LoggedLine& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

class TCPClientPool : public SteppedTickTest
{
};
} // namespace

TEST_F(TCPClientPool, ASecondRequestReusesTheConnectionAndAnotherPortConnectsAnew)
{
    ScriptedPeer first(echo);
    ScriptedPeer second(echo);
    Pool pool;

    std::string reply;
    ASSERT_EQ(pool.request(first.port(), "one\r", reply), 7);
    EXPECT_EQ(reply, "re:one\r");
    ASSERT_GT(pool.request(first.port(), "two\r", reply), 0);
    EXPECT_EQ(reply, "re:two\r");
    ASSERT_GT(pool.request(second.port(), "three\r", reply), 0);
    EXPECT_EQ(reply, "re:three\r");

    EXPECT_EQ(first.accepted(), 1u);
    EXPECT_EQ(second.accepted(), 1u);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
}

struct ReplyCase
{
    const char* name;
    std::string answer;      // what the peer writes back
    unsigned int capacity;
    bool useEndByte;
    int expected;
    bool expectTimeout;      // the reply budget runs out (logged, connection closed)
};

void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class TCPReplyRead : public TCPClientPool, public testing::WithParamInterface<ReplyCase>
{
};

const ReplyCase C_replyCases[] = {
    { "FullBufferEndsTheRead", std::string(15, 'r'), 10, false, 10, false },
    { "FullBufferEndsTheReadBeforeTheEndByte", "0123456789abc\r", 10, true, 10, false },
    { "EndByteEndsTheRead", "abc\r", 10, true, 4, false },
    { "NoAnswerReturnsNothingAfterTheBudget", "", 10, true, 0, true },
    { "AShortAnswerReturnsWhatCameAfterTheBudget", "abc", 10, true, 3, true },
    { "WithoutEndByteAShortAnswerWaitsForTheBudget", "abc\r", 10, false, 4, true },
};

TEST_P(TCPReplyRead, TheReplyIsReadUntilFullEndByteOrBudget)
{
    const ReplyCase& c = GetParam();
    ScriptedPeer peer([&](const std::string&) { return c.answer; });
    Pool pool;
    // A read that should end early gets a long budget, so that running into it cannot pass for
    // an early end on a loaded machine.
    pool.client.XoverrideReplyTimeoutValue(c.expectTimeout ? 300 : 10000);

    std::vector<char> buffer(c.capacity);
    int result = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto lines = capturedLog([&] {
        result = pool.client.XsendMessageAndGetReply(C_host, peer.port(), true, "ask\r", 4, buffer.data(), c.capacity,
                                                     false, c.useEndByte, '\r');
    });
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(result, c.expected);
    if (result > 0)
    {
        EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(result)), c.answer.substr(0, static_cast<size_t>(result)));
    }
    const LoggedLine timeoutLine = errorLine("XTCPClientConnection->XsendMessageAndGetReply: Timeout on waiting for remote reply. Only "
                                            + std::to_string(c.expected) + " bytes read");
    EXPECT_EQ(containsLine(lines, timeoutLine), c.expectTimeout);
    if (c.expectTimeout)
    {
        EXPECT_GE(elapsed, 250ms);
        tick();
        EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0) << "a timed-out connection is closed";
    }
    else
    {
        EXPECT_LT(elapsed, 5000ms);
        EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TCPReplyRead, testing::ValuesIn(C_replyCases),
                         [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST_F(TCPClientPool, FlushingFirstDropsBytesThatCameUnasked)
{
    // Without the flush the unasked bytes are the reply. The peer then keeps its own answer
    // back: coming at once, it could be read in the same read as the unasked bytes.
    std::atomic<bool> answering { true };
    ScriptedPeer peer([&answering](const std::string& message) { return answering ? echo(message) : std::string(); });
    Pool pool;
    std::string reply;
    ASSERT_GT(pool.request(peer.port(), "hello\r", reply, false), 0);

    for (const bool flushFirst : { true, false })
    {
        answering = flushFirst;
        peer.push("stale bytes\r");
        // The unasked bytes wait on the client's side before the request is made.
        ASSERT_TRUE(peer.waitDelivered());
        char buffer[64] = {};
        const int result = pool.client.XsendMessageAndGetReply(C_host, peer.port(), false, "now\r", 4, buffer,
                                                               sizeof(buffer), flushFirst, true, '\r');
        ASSERT_GT(result, 0);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(result)), flushFirst ? "re:now\r" : "stale bytes\r")
            << "flush first " << flushFirst;
    }
}

TEST_F(TCPClientPool, ARefusedDestinationIsNotTriedAgainForThirtyTicks)
{
    int port = 0;
    {
        RawListener probe;
        port = probe.port();
    }
    Pool pool;

    std::string reply;
    auto lines = capturedLog([&] { EXPECT_EQ(pool.request(port, "x\r", reply), -1); });
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPClientConnection->XTCPClientConnection: Cannot form connection to remore host 127.0.0.1:"
                                              + std::to_string(port))));
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPClient->XsendMessageAndGetReply: Failed to get connection! Aborted!")));
    EXPECT_TRUE(pool.client.XisBlocked(C_host, port));

    ScriptedPeer peer(echo, false, port);
    ASSERT_TRUE(peer.isListening());
    tick(29);
    lines = capturedLog([&] { EXPECT_FALSE(pool.client.XsendMessage(C_host, port, true, "x\r", 2)); });
    EXPECT_THAT(lines, testing::ElementsAre(errorLine("XTCPClient->XsendMessage: Failed to get connection! Aborted!")));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(peer.accepted(), 0u);

    tick();
    EXPECT_FALSE(pool.client.XisBlocked(C_host, port));
    ASSERT_GT(pool.request(port, "x\r", reply), 0);
    EXPECT_EQ(reply, "re:x\r");
}

TEST_F(TCPClientPool, IdleConnectionsCloseOnTheThirdTickUnlessKeptOpen)
{
    ScriptedPeer peer(echo);
    ScriptedPeer kept(echo);
    Pool pool;
    std::string reply;
    ASSERT_GT(pool.request(peer.port(), "a\r", reply, true), 0);
    ASSERT_GT(pool.request(kept.port(), "b\r", reply, false), 0);

    tick(2);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
    tick();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);
    tick(20);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);

    // Still the same connection after the idle ticks.
    ASSERT_GT(pool.request(kept.port(), "c\r", reply, false), 0);
    EXPECT_EQ(kept.accepted(), 1u);

    pool.client.XreleaseAllConnections();
    tick();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);
}

TEST_F(TCPClientPool, DestinationsWhoseKeysHashAlikeGetConnectionsOfTheirOwn)
{
    const juce::String keyA = XTCPClient::XmakeConnectionKey(C_collidingHostA, 10001);
    const juce::String keyB = XTCPClient::XmakeConnectionKey(C_collidingHostB, 10001);
    ASSERT_NE(keyA, keyB);
    ASSERT_EQ(keyA.hashCode(), keyB.hashCode());

    ScriptedPeer peer(echo, true, 10001);
    ASSERT_TRUE(peer.isListening());
    Pool pool;
    std::string reply;
    ASSERT_GT(pool.request(10001, "a\r", reply, true, C_collidingHostA), 0);
    ASSERT_GT(pool.request(10001, "b\r", reply, true, C_collidingHostB), 0);

    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
    EXPECT_THAT(peer.dialled(), testing::ElementsAre(C_collidingHostA.toStdString(), C_collidingHostB.toStdString()));
}

TEST_F(TCPClientPool, RequestsOfTwoThreadsToOneDestinationNeverMixTheirBytes)
{
    ScriptedPeer peer([](const std::string& message) {
        std::this_thread::sleep_for(1ms);
        return echo(message);
    });
    Pool pool;

    std::atomic<int> mismatches { 0 };
    auto worker = [&](char name) {
        for (int i = 0; i < 25; ++i)
        {
            const std::string message = std::string(200, name) + std::to_string(i) + "\r";
            std::string reply;
            if (pool.request(peer.port(), message, reply, true, C_host, 512) <= 0 || reply != echo(message))
                ++mismatches;
        }
    };
    std::thread first(worker, 'a');
    std::thread second(worker, 'b');
    first.join();
    second.join();

    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(peer.accepted(), 1u);
}

TEST_F(TCPClientPool, AMessageForAPeerThatClosedGoesOutOnANewConnection)
{
    ScriptedPeer peer(nullptr);
    Pool pool;
    ASSERT_TRUE(pool.client.XsendMessage(C_host, peer.port(), false, "first\r", 6));
    ASSERT_TRUE(eventually([&] { return peer.messages().size() == 1; }));

    peer.closeConnections();
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(pool.client.XsendMessage(C_host, peer.port(), false, "second\r", 7));
    EXPECT_TRUE(eventually([&] { return peer.messages().size() == 2; }));
    EXPECT_THAT(peer.messages(), testing::ElementsAre("first\r", "second\r"));
    EXPECT_EQ(peer.accepted(), 2u);
}

// A peer that stops reading in the middle of a large message for longer than the write waits:
// the try after the one that gave up goes on where it stopped, so the peer gets the message
// once, whole.
TEST_F(TCPClientPool, AMessageWhoseWriteStallsMidwayReachesThePeerOnceWhole)
{
    RawListener peer;
    Pool pool;
    const std::string message = messageLargerThanTheSocketBuffers('m');

    LoggedLineWatch log;
    std::atomic<bool> returned { false };
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        sent = pool.client.XsendMessage(C_host, peer.port(), false, message.data(),
                                        static_cast<unsigned int>(message.size()));
        returned = true;
    });
    const int connection = peer.accept();
    const std::string stream = connection < 0 ? std::string() : receiveAcrossAStalledWrite(
        connection, log, "XTCPClientConnection->XsendMessage: Error writing TCP message to ", returned);
    sender.join();

    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), message.size());
    EXPECT_TRUE(stream == message);
}

// A peer that breaks the connection off in the middle of a large message: the try on the new
// connection carries the message from its first byte.
TEST_F(TCPClientPool, AMessageWhoseConnectionIsResetMidwayGoesOutWholeOnANewOne)
{
    RawListener peer;
    Pool pool;
    const std::string message = messageLargerThanTheSocketBuffers('m');
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        sent = pool.client.XsendMessage(C_host, peer.port(), false, message.data(),
                                        static_cast<unsigned int>(message.size()));
    });
    const std::string stream = receiveAfterAResetMidway(peer, message.size());
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), message.size());
    EXPECT_TRUE(stream == message);
}

TEST_F(TCPClientPool, WhenThePeerIsGoneForGoodEveryTryFailsAndTheConnectionIsInactivated)
{
    auto peer = std::make_unique<ScriptedPeer>(nullptr);
    const int port = peer->port();
    Pool pool;
    ASSERT_TRUE(pool.client.XsendMessage(C_host, port, false, "first\r", 6));
    ASSERT_TRUE(eventually([&] { return peer->messages().size() == 1; }));

    peer->closeConnections();
    peer.reset(); // nothing listens any more
    std::this_thread::sleep_for(100ms);

    bool sent = true;
    const auto lines = capturedLog([&] { sent = pool.client.XsendMessage(C_host, port, false, "second\r", 7); });
    EXPECT_FALSE(sent);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    EXPECT_THAT(lines, testing::ElementsAre(
                           errorLine("XTCPClientConnection->XsendMessage: Cannot form connection to remote host " + where + ". Abort message sent"),
                           errorLine("XTCPClientConnection->XsendMessage: Error writing TCP message to " + where + " : error =-1. Retry 2..."),
                           errorLine("XTCPClientConnection->XsendMessage: Error writing TCP message to " + where + " : error =-1. Retry 1..."),
                           errorLine("XTCPClientConnection->XsendMessage: Error writing TCP message to " + where + " : error =-1. Retry 0..."),
                           errorLine("XTCPClientConnection->XsendMessage: All retry failed writing TCP message to " + where
                                     + ". Inactivating the connection.")));

    // Inactive until the tick removes it; then a fresh connect is tried (and refused).
    const auto again = capturedLog([&] { EXPECT_FALSE(pool.client.XsendMessage(C_host, port, false, "third\r", 6)); });
    EXPECT_THAT(again, testing::ElementsAre(errorLine("XTCPClient->XsendMessage: Failed to get connection! Aborted!")));
    tick();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);
}

TEST_F(TCPClientPool, StopWaitsForAConnectionInUseAndThenRefusesRequests)
{
    ScriptedPeer peer(echo);
    Pool pool;
    XTCPClientConnection* inUse = pool.client.xgetConnection(C_host, peer.port(), true);
    ASSERT_NE(inUse, nullptr);

    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        pool.client.XstopClient();
        stopped = true;
    });
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(stopped.load());
    char buffer[32] = {};
    EXPECT_EQ(inUse->XsendMessageAndGetReply("still\r", 6, buffer, sizeof(buffer), false, true, '\r'), 9);

    pool.client.xreleaseConnection(inUse);
    EXPECT_TRUE(eventually([&] { return stopped.load(); }, 3000ms));
    stopper.join();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);

    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    std::string reply;
    int result = 0;
    const auto lines = capturedLog([&] { result = pool.request(peer.port(), "late\r", reply); });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    EXPECT_EQ(result, -1);
    EXPECT_THAT(lines, testing::ElementsAre(LoggedLine { "WARNING", "XTCPClient->xgetConnection: TCP client service NOT running or exiting!" },
                                            errorLine("XTCPClient->XsendMessageAndGetReply: Failed to get connection! Aborted!")));
}

TEST_F(TCPClientPool, TestingAConnectionDoesNotUseThePool)
{
    ScriptedPeer peer(echo);
    int refused = 0;
    {
        RawListener probe;
        refused = probe.port();
    }
    XTCPClient pool; // not even started

    EXPECT_TRUE(pool.XtestTCPConnection(C_host, peer.port()));
    EXPECT_FALSE(pool.XtestTCPConnection(C_host, refused));
    EXPECT_EQ(pool.XgetNumberOfConnections(), 0);
    EXPECT_TRUE(eventually([&] { return peer.accepted() == 1; }));
}
