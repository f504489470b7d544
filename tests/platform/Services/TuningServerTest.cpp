/*
 * Runs the echo canceller tuning servers on their real loopback ports, with a recording link in
 * place of the DSP. What a client sends arrives at the link as word-padded packets, queued replies
 * travel back to the client, and the start and end of sessions show up as resets. The server and
 * the test share the link's lists under its lock, and waitFor() tells a case that a step has
 * happened. The link must be set before a server starts, and the server joined before the link is
 * destroyed.
 */
#include "Services/DspTuning.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
/** The DSP side of a tuning server: records what reaches the echo canceller and hands out
    prepared replies. */
class RecordingAecLink : public DspAecTuningLink
{
public:
    // One chunk as the server handed it over: data is already padded, value is the length before
    // padding.
    struct Packet
    {
        int core;
        std::vector<uint8_t> data;
        uint32_t value;
    };

    // Records the chunk before giving the verdict, so a refused one is in the list as well and a
    // case can wait for it.
    bool adi_aec_test_tx(int core, bool, const std::vector<uint8_t>& data, uint32_t value) override
    {
        std::lock_guard<std::mutex> guard(lock);
        packets.push_back(Packet{core, data, value});
        changed.notify_all();
        return accept;
    }

    // Hands out the oldest queued reply, or 0 for none. The returned count is the queued one,
    // independent of how much data is copied, so a case can claim more bytes than there are.
    int adi_aec_test_rx(int core, uint32_t* packet) override
    {
        std::unique_lock<std::mutex> guard(lock);
        rxCores.push_back(core);
        if (replies.empty())
        {
            // The handler polls three times 100 ms apart; a shorter pause keeps the test quick.
            guard.unlock();
            // The lock is released before the pause; otherwise transmits, resets and waiting cases
            // would be held up by each empty poll.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 0;
        }
        const auto reply = replies.front();
        replies.pop_front();
        // Clears the whole packet first, so a count larger than the data yields zeros and not
        // leftovers of an earlier reply.
        std::memset(packet, 0, DravikAdiTuningServer::C_ReplyBufferBytes);
        std::memcpy(reinterpret_cast<uint8_t*>(packet) + DravikAdiTuningServer::C_ReplyDataOffset, reply.second.data(),
                    std::min(reply.second.size(), DravikAdiTuningServer::C_MaxReplyData));
        return reply.first;
    }

    void adi_aec_reset_tune(int core) override
    {
        std::lock_guard<std::mutex> guard(lock);
        resetCores.push_back(core);
        changed.notify_all();
    }

    // The condition runs with the lock held: it may read the lists directly but must not lock
    // again. Transmits and resets wake it; a change to rxCores or replies does not.
    bool waitFor(const std::function<bool()>& condition)
    {
        std::unique_lock<std::mutex> guard(lock);
        return dravik::test::eventually(changed, guard, condition);
    }

    // Queue replies before starting the server if its first poll is to find them.
    void queueReply(int count, std::vector<uint8_t> data)
    {
        std::lock_guard<std::mutex> guard(lock);
        replies.emplace_back(count, std::move(data));
    }

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Packet> packets;
    std::vector<int> resetCores;
    std::vector<int> rxCores;
    std::deque<std::pair<int, std::vector<uint8_t>>> replies;
    // What a transmit reports back. Set it before the server starts.
    bool accept = true;
};

// Returns a connected socket that the caller must close, or -1.
int connectTo(uint16_t port)
{
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The server may not be listening yet when a case gets here, so the connect is repeated until
    // it succeeds or the time is up.
    if (dravik::test::eventually([&] { return ::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0; }))
        return sock;
    ::close(sock);
    return -1;
}

// Returns fewer bytes than asked for on a timeout, an error or a closed connection; callers notice
// by comparing the result.
std::string receiveExactly(int sock, size_t count)
{
    const auto wait = dravik::test::scaled(std::chrono::seconds(5));
    // Splits milliseconds into seconds and microseconds: 7500 becomes 7 s and 500000 us. The limit
    // holds for each recv, not for the whole transfer.
    timeval limit{static_cast<time_t>(wait.count() / 1000), static_cast<suseconds_t>(wait.count() % 1000 * 1000)};
    ::setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string data;
    char buffer[65536];
    while (data.size() < count)
    {
        // Never asks for more than is still wanted, so surplus bytes stay in the socket where a
        // later recv can find them.
        const ssize_t n = ::recv(sock, buffer, std::min(sizeof buffer, count - data.size()), 0);
        if (n <= 0)
            break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

class TuningServerTest : public ::testing::Test
{
protected:
    void start(DravikAdiTuningServer* tuning)
    {
        server = tuning;
        server->set_aec_link(&link);
        server->start(nullptr);
    }
    // Runs before the link member is destroyed, so the server cannot call a link that is gone.
    void TearDown() override
    {
        if (server != nullptr)
        {
            server->stop_server();
            server->join();
        }
    }

    RecordingAecLink link;
    // Not owned: it comes from GetInstance(). Null means there is nothing to stop, so a case that
    // stops the server itself sets it back.
    DravikAdiTuningServer* server = nullptr;
};
} // namespace

TEST_F(TuningServerTest, ChunksArePaddedToWholeWordsAndCarryTheirLength)
{
    start(DravikAdiTuning::GetInstance());
    const int client = connectTo(54321);
    ASSERT_GE(client, 0);

    ASSERT_EQ(::send(client, "\x01\x02\x03\x04\x05", 5, 0), 5);
    // Waits before sending again, since TCP could otherwise deliver both sends as one chunk of 13
    // bytes.
    ASSERT_TRUE(link.waitFor([this]() { return link.packets.size() == 1; }));
    ASSERT_EQ(::send(client, "ABCDEFGH", 8, 0), 8);
    ASSERT_TRUE(link.waitFor([this]() { return link.packets.size() == 2; }));
    ::close(client);

    // The server still runs until TearDown(), so the lists are read under the lock.
    std::lock_guard<std::mutex> guard(link.lock);
    EXPECT_EQ(link.packets[0].core, 0);
    EXPECT_EQ(link.packets[0].data, (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 0, 0}));
    EXPECT_EQ(link.packets[0].value, 5u);
    EXPECT_EQ(link.packets[1].data, (std::vector<uint8_t>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
    EXPECT_EQ(link.packets[1].value, 8u);
}

TEST_F(TuningServerTest, RepliesOfTheCoreGoBackToTheClient)
{
    // The count is 6 for 5 bytes of data, so the client also gets one zero from the cleared
    // packet. With "xyz" that makes the 9 bytes expected below.
    link.queueReply(6, {'r', 'e', 'p', 'l', 'y'});
    link.queueReply(3, {'x', 'y', 'z'});
    start(DravikAdiTuning2::GetInstance());
    const int client = connectTo(12345);
    ASSERT_GE(client, 0);
    EXPECT_EQ(receiveExactly(client, 9), std::string("reply\0xyz", 9));
    ::close(client);

    std::lock_guard<std::mutex> guard(link.lock);
    ASSERT_FALSE(link.rxCores.empty());
    EXPECT_EQ(link.rxCores.front(), 1); // the second server serves core 2
}

TEST_F(TuningServerTest, AReplyCountBeyondThePacketIsCutToThePacket)
{
    // The count comes from the DSP: 200000 bytes would read far past the 128 KiB packet.
    link.queueReply(200000, std::vector<uint8_t>(DravikAdiTuningServer::C_MaxReplyData, 0x5A));
    start(DravikAdiTuning::GetInstance());
    const int client = connectTo(54321);
    ASSERT_GE(client, 0);
    const std::string data = receiveExactly(client, DravikAdiTuningServer::C_MaxReplyData);
    EXPECT_EQ(data, std::string(DravikAdiTuningServer::C_MaxReplyData, '\x5A'));
    // Nothing beyond the packet follows.
    timeval shortWait{0, 300000};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &shortWait, sizeof shortWait);
    char extra[64];
    // -1 is the timeout after 300 ms. A closed connection would give 0, so this also shows that
    // the session is still open.
    EXPECT_EQ(::recv(client, extra, sizeof extra, 0), -1);
    ::close(client);
}

// Follows the resets through two clients: 1 before the first accept, 3 after the first client has
// left, 5 after the second.
TEST_F(TuningServerTest, AClientThatLeavesResetsTheTuningAndTheServerWaitsForTheNext)
{
    testing::internal::CaptureStdout();
    start(DravikAdiTuning::GetInstance());
    ASSERT_TRUE(link.waitFor([this]() { return link.resetCores.size() == 1; })); // before the first accept

    const int client = connectTo(54321);
    ASSERT_GE(client, 0);
    ::close(client);
    // One reset as the session ends, one before the next accept.
    ASSERT_TRUE(link.waitFor([this]() { return link.resetCores.size() == 3; }));

    const int next = connectTo(54321);
    ASSERT_GE(next, 0);
    ASSERT_EQ(::send(next, "z", 1, 0), 1);
    EXPECT_TRUE(link.waitFor([this]() { return link.packets.size() == 1; }));
    ::close(next);
    ASSERT_TRUE(link.waitFor([this]() { return link.resetCores.size() == 5; }));
    // Stopped and joined before the output is collected, so that nothing is still being printed.
    server->stop_server();
    server->join();
    server = nullptr;
    const std::string output = testing::internal::GetCapturedStdout();
    // The text counts cores from 1, the link from 0; hence the zeros in the reset list below.
    EXPECT_NE(output.find("AdiTuning TCP Server running for core 1 ... - Test 6\r\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Client connected at IP: 127.0.0.1 and port: "), std::string::npos) << output;
    EXPECT_NE(output.find("   rx_buf size = 1024                    tx_buf size = 131072\n"), std::string::npos);
    EXPECT_NE(output.find("End Session"), std::string::npos) << output;
    std::lock_guard<std::mutex> guard(link.lock);
    EXPECT_EQ(link.resetCores, (std::vector<int>{0, 0, 0, 0, 0}));
}

TEST_F(TuningServerTest, AChunkTheCoreRefusesIsReportedAndTheSessionGoesOn)
{
    // Set before the start, so the first chunk is already refused.
    link.accept = false;
    testing::internal::CaptureStdout();
    start(DravikAdiTuning::GetInstance());
    const int client = connectTo(54321);
    ASSERT_GE(client, 0);
    ASSERT_EQ(::send(client, "ab", 2, 0), 2);
    ASSERT_TRUE(link.waitFor([this]() { return link.packets.size() == 1; }));
    // The second chunk arrives only if the session outlived the refusal of the first.
    ASSERT_EQ(::send(client, "cd", 2, 0), 2);
    ASSERT_TRUE(link.waitFor([this]() { return link.packets.size() == 2; }));
    ::close(client);
    server->stop_server();
    server->join();
    server = nullptr;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("arm2dsp failed\r"), std::string::npos);
}

TEST_F(TuningServerTest, APortInUseEndsTheServerWithItsText)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(54321);
    // A bound socket occupies the port even without listening, so the server's own bind must fail.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    testing::internal::CaptureStdout();
    // Called directly on the test's thread, not through start(), to get the return value. The
    // server member stays null, so TearDown() has nothing to stop.
    EXPECT_EQ(DravikAdiTuning::GetInstance()->start_server(54321), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[DravikAdiTuning::start_server] bind to socket\r\n");
    ::close(holder);
}
