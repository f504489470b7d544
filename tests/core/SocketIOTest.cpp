// Writing a whole buffer to a stream socket: a write tries the socket at once and waits only
// while its buffer is full, so everything arrives in order however slowly the peer reads, and
// a peer that takes nothing or is gone makes the write fail rather than hang or kill.
#include "network/XSocketIO.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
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
