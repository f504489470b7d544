// Writing a whole buffer to a stream socket: a write tries the socket at once and waits only
// while its buffer is full, so everything arrives in order however slowly the peer reads, and
// a peer that takes nothing or is gone makes the write fail rather than hang or kill. Reading
// a connection readied for it: one receive that waits a bounded time.
#include "network/XSocketIO.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace
{
struct SocketPair
{
    SocketPair() { EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds)); }
    ~SocketPair()
    {
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
    }
    void close(int which)
    {
        ::close(fds[which]);
        fds[which] = -1;
    }
    int fds[2] = {-1, -1};
};

std::vector<uint8_t> pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}
} // namespace

TEST(SocketIO, AWriteLargerThanTheSocketBuffersArrivesWholeWhileThePeerReadsSlowly)
{
    SocketPair pair;
    // Many times what the two socket buffers hold: the write must wait and go on again and again.
    const std::vector<uint8_t> sent = pattern(8 * 1024 * 1024);
    auto writing = std::async(std::launch::async,
                              [&] { return XSocketIO::XwriteAll(pair.fds[0], sent.data(), sent.size(), 10000); });
    std::vector<uint8_t> received;
    received.reserve(sent.size());
    uint8_t chunk[3000];
    while (received.size() < sent.size())
    {
        const ssize_t count = ::read(pair.fds[1], chunk, sizeof chunk);
        ASSERT_GT(count, 0);
        received.insert(received.end(), chunk, chunk + count);
        if (received.size() % (64 * 3000) < 3000)
            std::this_thread::yield();
    }
    EXPECT_TRUE(writing.get());
    EXPECT_EQ(sent, received);
}

TEST(SocketIO, AWriteToAPeerThatTakesNothingFailsOnceItsWaitRunsOut)
{
    SocketPair pair;
    const std::vector<uint8_t> sent = pattern(8 * 1024 * 1024);
    EXPECT_FALSE(XSocketIO::XwriteAll(pair.fds[0], sent.data(), sent.size(), 50));
}

TEST(SocketIO, AWriteToAPeerThatIsGoneFailsWithoutEndingTheProcess)
{
    SocketPair pair;
    pair.close(1);
    const std::vector<uint8_t> sent = pattern(100);
    // Without MSG_NOSIGNAL the process would end here by SIGPIPE.
    EXPECT_FALSE(XSocketIO::XwriteAll(pair.fds[0], sent.data(), sent.size(), 1000));
    EXPECT_FALSE(XSocketIO::XwriteAll(-1, sent.data(), sent.size(), 1000));
}

// A connection readied for waiting reads answers each read in one receive: bytes as they come,
// nothing once its wait has passed (never a wait for ever), and the peer's close as a close.
TEST(SocketIO, AReadiedConnectionReadsWhatCameAndEndsItsWaitWhenNothingComes)
{
    SocketPair pair;
    // Made non-blocking first, as a socket may come from its library: the wait must still be the
    // receive's own, not an answer at once.
    ::fcntl(pair.fds[1], F_SETFL, ::fcntl(pair.fds[1], F_GETFL) | O_NONBLOCK);
    ASSERT_TRUE(XSocketIO::XsetReadWait(pair.fds[1], 20));
    EXPECT_EQ(0, ::fcntl(pair.fds[1], F_GETFL) & O_NONBLOCK);

    uint8_t buffer[64] = {};
    auto quiet = std::async(std::launch::async, [&] { return XSocketIO::XreadWaiting(pair.fds[1], buffer, sizeof buffer); });
    ASSERT_EQ(std::future_status::ready, quiet.wait_for(dravik::test::scaled(std::chrono::milliseconds(10000))));
    EXPECT_EQ(0, quiet.get());

    const std::vector<uint8_t> sent = pattern(40);
    ASSERT_EQ(40, ::write(pair.fds[0], sent.data(), sent.size()));
    ASSERT_EQ(40, XSocketIO::XreadWaiting(pair.fds[1], buffer, sizeof buffer));
    EXPECT_EQ(sent, std::vector<uint8_t>(buffer, buffer + 40));

    pair.close(0);
    EXPECT_EQ(-1, XSocketIO::XreadWaiting(pair.fds[1], buffer, sizeof buffer));
    EXPECT_EQ(-1, XSocketIO::XreadWaiting(-1, buffer, sizeof buffer));
}

TEST(SocketIO, AReadWaitOfNoTimeIsRefusedAndLeavesTheSocketAsItWas)
{
    SocketPair pair;
    ::fcntl(pair.fds[1], F_SETFL, ::fcntl(pair.fds[1], F_GETFL) | O_NONBLOCK);
    // A receive time-out of 0 would make every read wait for ever.
    EXPECT_FALSE(XSocketIO::XsetReadWait(pair.fds[1], 0));
    EXPECT_FALSE(XSocketIO::XsetReadWait(pair.fds[1], -5));
    EXPECT_FALSE(XSocketIO::XsetReadWait(-1, 20));
    EXPECT_NE(0, ::fcntl(pair.fds[1], F_GETFL) & O_NONBLOCK);
    timeval wait {};
    socklen_t size = sizeof(wait);
    ASSERT_EQ(0, ::getsockopt(pair.fds[1], SOL_SOCKET, SO_RCVTIMEO, &wait, &size));
    EXPECT_EQ(0, wait.tv_sec);
    EXPECT_EQ(0, wait.tv_usec);
}
