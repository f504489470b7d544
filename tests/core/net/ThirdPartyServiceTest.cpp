// The raw device-command transport against a device played by the test on loopback (a plain
// TCP listener, a UDP socket): reads up to the reply template's length or its terminator,
// writes that never wait, the command test's buffers, the connection test, the lifecycle of
// the clients and every failure line.
#include "ClientPoolTestSupport.h"

#include "parameter/XDSP3rdPartyParameterID.h"
#include "service/X3rdPartyService.h"

#include <gmock/gmock.h>

#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <future>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
const juce::String C_host = "127.0.0.1";

// The bytes are copied with their explicit size, so a zero byte inside the string neither ends nor
// shortens the block.
juce::MemoryBlock blockOf(const std::string& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

// Built from the block's size and not from a terminating zero, which a reply does not carry. The
// result is an own copy that stays valid after the block changes.
std::string textOf(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** A key of a device at 127.0.0.1: ASCII commands; a reply "VAL nnn" carries the value as three
    decimal digits from its fifth byte; with a terminator every message ends with it. */
std::unique_ptr<XDSP3rdPartyParameterID> makeKey(int port, Orvane3rdPartyTransport transport,
                                                 Orvane3rdPartyStringEnd end, const juce::String& replyText = "VAL 000")
{
    // Every setter reports through the same flag whether it changed something. No test looks at
    // it, so it is just passed along.
    auto key = std::make_unique<XDSP3rdPartyParameterID>();
    bool changed = false;
    key->m_deviceIP = C_host;
    key->m_port = static_cast<uint32_t>(port);
    key->m_transport = transport;
    key->XsetReadEnable(true, changed);
    key->XsetStringFormat(Orvane3rdPartyString_ASCII, changed);
    key->XsetEndByteType(end, changed);
    key->XsetWriteRawString("SET 000", changed);
    key->XsetReadRawString("GET", changed);
    key->XsetReadResultRawString(replyText, changed);
    key->XsetValueFormat(Orvane3rdPartyValue_Decimal, changed);
    // Positions count from 1: in "SET 000" the fifth byte is the first digit and the field is
    // three wide. Value 17 therefore becomes "SET 017", and 5 becomes "SET 005".
    key->XsetWriteValuePos(5, 3, changed);
    // An empty template has no bytes in which a value could stand, so no position is set for it.
    if (replyText.isNotEmpty())
        key->XsetReadResultValuePos(5, 3, changed);
    return key;
}

// Prepares the bytes anew on each call. A test can thus compare what the device received with a
// fresh command and not with the block it handed to the service.
juce::MemoryBlock readCommand(const XDSP3rdPartyParameterID& key)
{
    juce::MemoryBlock command;
    key.XprepareReadString(command);
    return command;
}

juce::MemoryBlock writeCommand(const XDSP3rdPartyParameterID& key, int value)
{
    juce::MemoryBlock command;
    key.XprepareWriteString(command, value);
    return command;
}

/** A device on loopback TCP. Each request is what one read brings; the script answers it with
    chunks written one after another. With the gate held, answers wait until it opens. Counts
    the connections it accepted and those the client closed. */
class TcpDevice
{
public:
    using Script = std::function<std::vector<std::string>(const std::string& request)>;

    // The thread starts in the body, not in the initializer list: the flag, the mutex and the gate
    // are declared after the thread member, and serve() must not run before they exist.
    explicit TcpDevice(Script script = {}) : script(std::move(script))
    {
        server = std::thread([this] { serve(); });
    }

    // The gate opens first, so that an answer still held back can leave its wait. Then the loop is
    // told to end, and the join makes sure that the thread no longer uses the members when they
    // are destroyed.
    ~TcpDevice()
    {
        release();
        stop = true;
        server.join();
    }

    int port() const { return listener.port(); }

    // A copy taken under the lock, because the device's thread may append a request at the same
    // moment. The entries are in order of arrival, one for each successful read from a connection.
    std::vector<std::string> requests()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return received;
    }
    int accepted()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return acceptedCount;
    }
    int closedByClient()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return closedCount;
    }
    // Counts finished answers, not requests: it rises once all chunks of an answer have been
    // written and waited for. A device without a script leaves it at 0.
    int answered()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return answeredCount;
    }

    // Has to be called before the request whose answer it shall hold back. Requests are still
    // accepted and recorded meanwhile up to that answer, so a test can see that the command
    // arrived while its reply is pending.
    void hold()
    {
        std::lock_guard<std::mutex> guard(mutex);
        held = true;
    }
    // The lock is given up before the notification, so that the woken thread can take the mutex at
    // once.
    void release()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            held = false;
        }
        gate.notify_all();
    }

private:
    void serve()
    {
        // Used by this thread alone, hence changed without the lock. The mutex guards what the
        // test's thread reads too.
        std::vector<int> open;
        while (!stop)
        {
            // Built anew in every round, since connections are added and removed between rounds.
            std::vector<pollfd> fds;
            for (int connection : open)
                fds.push_back({ connection, POLLIN, 0 });
            // The poll does not wait. If nothing is ready, or no connection is open yet, the round
            // goes on to accept, whose 20 ms limit paces the loop and bounds how late an idle
            // device notices the stop. New connections are taken in only in a round in which no
            // open one has something to read.
            if (::poll(fds.data(), fds.size(), 0) <= 0)
            {
                const int connection = listener.accept(20ms);
                if (connection >= 0)
                {
                    std::lock_guard<std::mutex> guard(mutex);
                    open.push_back(connection);
                    ++acceptedCount;
                }
                continue;
            }
            // Walks the polled list and not the open one, because a closed connection is erased
            // from the open list inside this loop.
            for (const auto& fd : fds)
            {
                // A hang-up or an error counts as readable as well: the read that follows then
                // returns 0 or less, and that is how the close gets counted.
                if ((fd.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(fd.fd, buffer, sizeof(buffer), 0);
                // 0 means that the client closed its side, a negative result that the connection
                // failed. Both take it off the list and count as closed by the client, and other
                // connections ready in this round are still served.
                if (n <= 0)
                {
                    open.erase(std::find(open.begin(), open.end(), fd.fd));
                    std::lock_guard<std::mutex> guard(mutex);
                    ++closedCount;
                    continue;
                }
                const std::string request(buffer, static_cast<size_t>(n));
                {
                    // Recorded before the answer is made. Tests that hold the gate rely on this
                    // order: they wait for the request to show up while the answer is still
                    // blocked. The lock ends here because answer() takes the same mutex itself.
                    std::lock_guard<std::mutex> guard(mutex);
                    received.push_back(request);
                }
                answer(fd.fd, request);
            }
        }
    }

    // Runs on the device's thread, so while it waits at the gate or between chunks no other
    // connection is accepted or read.
    void answer(int connection, const std::string& request)
    {
        if (!script)
            return;
        {
            // The wait has to give up the mutex while it sleeps, otherwise hold() and release()
            // could not get it. The stop is part of the condition so that a device being destroyed
            // is not kept here.
            std::unique_lock<std::mutex> lock(mutex);
            eventually(gate, lock, [&] { return !held || stop; });
        }
        // The script runs without the lock, after the gate: its result is a list of chunks, and an
        // empty list sends nothing but still counts as answered.
        for (const auto& chunk : script(request))
        {
            RawListener::write(connection, chunk);
            // The chunks arrive apart: the next one only once this one has been taken in.
            eventually([&] {
                // On a Linux TCP socket SIOCOUTQ gives the bytes in the send queue that the peer
                // has not acknowledged yet. At 0 the chunk has reached the client's side, so "VA",
                // "L 0" and "42" are not joined in the queue into one segment. A failing ioctl
                // leaves the condition false.
                int queued = 0;
                return ::ioctl(connection, SIOCOUTQ, &queued) == 0 && queued == 0;
            });
        }
        // Reached after the last chunk was acknowledged. A test that sees the count rise may take
        // it that the whole answer already lies at the client's socket.
        std::lock_guard<std::mutex> guard(mutex);
        ++answeredCount;
    }

    Script script;
    RawListener listener;
    std::thread server;
    // Atomic because the loop reads it without the mutex.
    std::atomic<bool> stop { false };
    // Guards the held flag, the recorded requests and the three counters, which the device's
    // thread and the test's thread share.
    std::mutex mutex;
    std::condition_variable gate;
    bool held = false;
    std::vector<std::string> received;
    int acceptedCount = 0;
    int closedCount = 0;
    int answeredCount = 0;
};

// Keeps each update with the key it came for. The key's address is stored for comparison and is
// not followed here. The lock is needed because a read started on another thread reports from
// there.
struct RecordingDataListener : X3rdPartyDSPServiceListener
{
    void XDSP3rdPartyDataUpdated(XDSP3rdPartyParameterID* parameterID, juce::MemoryBlock& reply) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        updates.emplace_back(parameterID, textOf(reply));
    }
    // Hands out a copy, so the checks work on a fixed state even if a further update arrives.
    std::vector<std::pair<XDSP3rdPartyParameterID*, std::string>> seen()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return updates;
    }
    std::mutex mutex;
    std::vector<std::pair<XDSP3rdPartyParameterID*, std::string>> updates;
};

/** The service's own lines of a log, in order. */
std::vector<std::string> serviceLines(const std::vector<LoggedLine>& lines)
{
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test. It takes lines beginning "X3rdPartyService->" as well as "X3rdPartyService::"
    // and drops those of other classes, such as "XTCPClientConnection->". The level of a line is
    // not kept.
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.message.rfind("X3rdPartyService", 0) == 0)
            out.push_back(line.message);
    return out;
}

/** A port on which nothing listens: one the system gave a listener that is gone. */
int closedPort()
{
    // The number is read before the listener is destroyed at the end of the function, and with the
    // listener the port is free again.
    RawListener listener;
    return listener.port();
}

/** Cases of a table print and name their tests by their name. */
template <typename Case>
auto operator<<(std::ostream& os, const Case& c) -> decltype(c.name, os)
{
    // The comma expression in the return type yields the stream's type, but it compiles only for a
    // type with a member called name. For other types the template drops out of overload
    // resolution and does not compete with their own output operators.
    return os << c.name;
}

// GoogleTest builds the test's name from this text, so within one table the names must differ and
// may hold no spaces or punctuation. The call operator is a template so that one functor serves
// every case table here.
struct CaseName
{
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

// Asks the future without waiting and without taking its result, so get() can still be called once
// afterwards. It needs a task started with std::launch::async: a deferred one would never report
// ready.
template <typename T>
bool finishes(std::future<T>& future)
{
    return eventually([&] { return future.wait_for(0s) == std::future_status::ready; });
}

/** Every case has its own service with started clients on a stepped network tick. */
class ThirdPartyService : public SteppedTickTest
{
protected:
    void SetUp() override
    {
        // The base comes first, so that the stepped tick is in place before the clients start. The
        // teardown goes the other way round and stops the clients while the base is still set up.
        SteppedTickTest::SetUp();
        service.XstartClient();
    }
    void TearDown() override
    {
        // Also runs after tests that have stopped or suspended the clients themselves, so stopping
        // twice has to be harmless.
        service.XstopClient();
        SteppedTickTest::TearDown();
    }

    X3rdPartyService service;
};
} // namespace

// ---- Reads -------------------------------------------------------------------------------------

namespace
{
// The template's text sets how many bytes a reply may have, the answer is what the device really
// sends, chunk by chunk. The reply is what the listener must be given, with the terminator where
// one was read.
struct ReadCase
{
    const char* name;
    Orvane3rdPartyStringEnd end;
    juce::String replyText;
    std::vector<std::string> answer;
    std::string reply;
    int value;
};
} // namespace

class ThirdPartyServiceRead : public ThirdPartyService, public testing::WithParamInterface<ReadCase>
{
};

// The device keeps the connection open and sends nothing more: a read that did not stop at
// the reply's length or at its terminator would still be waiting (55 s) when the check ends.
TEST_P(ThirdPartyServiceRead, TakesTheReplyUpToItsLengthOrItsTerminator)
{
    const ReadCase& c = GetParam();
    TcpDevice device([&](const std::string&) { return c.answer; });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, c.end, c.replyText);
    RecordingDataListener listener;
    service.XaddDSPServiceListener(&listener);

    auto command = readCommand(*key);
    // No case expects -1, so a read that leaves the value untouched is noticed.
    int value = -1;
    // The read runs on its own thread, so that one that hangs shows as a failed check of the
    // future and not as a silent stop at this call.
    auto read = std::async(std::launch::async, [&] { return service.XsendDSPReadCommand(key.get(), command, value); });
    ASSERT_TRUE(finishes(read));
    EXPECT_TRUE(read.get());
    EXPECT_EQ(value, c.value);
    // One element means one request: the command was sent once, whole and with its terminator if
    // the key has one.
    EXPECT_EQ(device.requests(), std::vector<std::string>{ textOf(readCommand(*key)) });
    const auto seen = listener.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, key.get());
    EXPECT_EQ(seen[0].second, c.reply);
    // The listener lives on the test's stack and ends before the service does, so it has to be
    // taken off the service first.
    service.XremoveDSPServiceListener(&listener);
}

// Without a terminator "VAL 000" asks for 7 bytes: 2 + 3 + 2 complete it, and of the 11 bytes "VAL
// 042MORE" the last 4 stay out. With CR, "VAL 7\r" ends after 6 bytes although the template has
// 10, and its single digit gives 7. "VAL 123\r" is the full 7 bytes plus the terminator, 8 in all.
INSTANTIATE_TEST_SUITE_P(
    Replies, ThirdPartyServiceRead,
    testing::Values(
        ReadCase { "WholeReplyInChunks", Orvane3rdPartyEnd_None, "VAL 000", { "VA", "L 0", "42" }, "VAL 042", 42 },
        ReadCase { "BytesPastTheLengthAreNotTaken", Orvane3rdPartyEnd_None, "VAL 000", { "VAL 042MORE" }, "VAL 042", 42 },
        ReadCase { "TerminatorBeforeTheLength", Orvane3rdPartyEnd_CR, "VAL 000000", { "VAL 7\r" }, "VAL 7\r", 7 },
        ReadCase { "FullLengthWithTerminator", Orvane3rdPartyEnd_CR, "VAL 000", { "VAL 1", "23\r" }, "VAL 123\r", 123 }),
    CaseName());

TEST_F(ThirdPartyService, AReplyCutShortByTheReadLimitGoesToTheKeyWhichRejectsWhatDoesNotMatch)
{
    // Without the override this read would last the full 55 s, since only 3 of the 7 expected
    // bytes ever arrive.
    service.XoverrideReplyTimeoutValue(200);
    TcpDevice device([](const std::string&) { return std::vector<std::string>{ "VAL" }; });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None);
    RecordingDataListener listener;
    service.XaddDSPServiceListener(&listener);
    auto command = readCommand(*key);

    int value = -1;
    // Starts as true, so the false checked below must come from the call.
    bool read = true;
    const auto lines = capturedLog([&] { read = service.XsendDSPReadCommand(key.get(), command, value); });
    EXPECT_FALSE(read);
    EXPECT_EQ(value, -1);
    EXPECT_THAT(listener.seen(), IsEmpty());
    // Both lines are demanded, in this order and with nothing beside them: the connection reports
    // the timeout first, then the service reports the failed command.
    EXPECT_THAT(lines, ElementsAre(errorLine("XTCPClientConnection->XsendMessageAndGetReply: Timeout on waiting for "
                                             "remote reply. Only 3 bytes read"),
                                   errorLine("X3rdPartyService->XsendDSPReadCommand: Error sending DSP read "
                                             "command. Send Aborted!")));

    // The test read keeps the partial reply, as it came (on a new connection: the cut one is
    // gone with the tick).
    tick();
    // The same three bytes that fail a plain read make a successful test read, because the test
    // read does not demand a match with the template.
    EXPECT_TRUE(service.XsendDSPTestReadCommand(key.get(), command, value));
    EXPECT_EQ(textOf(key->XgetReadTestBuffer()), "VAL");
    service.XremoveDSPServiceListener(&listener);
}

// With neither a template length nor a terminator there is no byte to wait for. The command goes
// out all the same, and the empty reply then fails.
TEST_F(ThirdPartyService, AReadWithoutReplyTemplateWaitsForNothingAndFails)
{
    TcpDevice device([](const std::string&) { return std::vector<std::string>{ "VAL 042" }; });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None, "");
    auto command = readCommand(*key);

    int value = -1;
    bool read = true;
    const auto lines = capturedLog([&] { read = service.XsendDSPReadCommand(key.get(), command, value); });
    EXPECT_FALSE(read);
    EXPECT_EQ(serviceLines(lines),
              std::vector<std::string>{ "X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!" });
    // The read returned without waiting for the device, so the request may not have been recorded
    // yet and has to be awaited.
    EXPECT_TRUE(eventually([&] { return device.requests().size() == 1; }));
}

TEST_F(ThirdPartyService, AReadOfAUdpKeySendsNothing)
{
    UdpPeer udpDevice;
    // TCP and UDP have separate port spaces, so both can be bound to one number. A read that
    // ignored the key's transport and connected over TCP would turn up here.
    RawListener tcpOnTheSamePort(8, false, udpDevice.port());
    auto key = makeKey(udpDevice.port(), Orvane3rdPartyTransport_UDP, Orvane3rdPartyEnd_CR);
    auto command = readCommand(*key);

    int value = -1;
    bool read = true;
    const auto lines = capturedLog([&] { read = service.XsendDSPReadCommand(key.get(), command, value); });
    EXPECT_FALSE(read);
    EXPECT_THAT(lines, ElementsAre(errorLine("X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. "
                                             "Does not support NON-TCP Read. Send Aborted!")));
    // Both checks let their 200 ms run out, because silence can only be shown by waiting. Neither
    // a datagram nor a connection may come.
    EXPECT_THAT(udpDevice.receiveFor(200ms), IsEmpty());
    EXPECT_LT(tcpOnTheSamePort.accept(200ms), 0);
}

// ---- Writes ------------------------------------------------------------------------------------

// The device holds its answer until the write has returned: a write that waited for one would
// never return. The answer, come late, does not spoil the next read on the kept connection.
TEST_F(ThirdPartyService, ATcpWriteSendsAndReadsNothingEvenWhenTheDeviceAnswers)
{
    TcpDevice device([](const std::string& request) {
        // The two answers differ so that a mix-up is visible: if the late "ERR 999\r" were taken
        // as the reply to the read, it would not match "VAL" and the value would not be 42.
        return std::vector<std::string>{ request.rfind("SET", 0) == 0 ? "ERR 999\r" : "VAL 042\r" };
    });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_CR);
    // Held before the write starts, otherwise the answer could be out before the write returns and
    // the test would prove nothing.
    device.hold();

    auto command = writeCommand(*key, 17);
    auto write = std::async(std::launch::async, [&] { return service.XsendDSPWriteCommand(key.get(), command, 17); });
    ASSERT_TRUE(finishes(write));
    EXPECT_TRUE(write.get());
    EXPECT_TRUE(eventually([&] { return device.requests() == std::vector<std::string>{ "SET 017\r" }; }));

    device.release();
    // Makes sure that the stale answer has arrived at the client before the read begins. Otherwise
    // the read could run ahead of it and the dangerous order would not be tried.
    ASSERT_TRUE(eventually([&] { return device.answered() == 1; }));
    auto read = readCommand(*key);
    int value = -1;
    EXPECT_TRUE(service.XsendDSPReadCommand(key.get(), read, value));
    EXPECT_EQ(value, 42);
    // The read used the connection of the write, so the stale bytes really lay in its way. No tick
    // came between the two that could have closed it.
    EXPECT_EQ(device.accepted(), 1);
}

TEST_F(ThirdPartyService, AUdpWriteIsOneDatagramToTheDevice)
{
    UdpPeer device;
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_UDP, Orvane3rdPartyEnd_CR);
    auto command = writeCommand(*key, 5);

    EXPECT_TRUE(service.XsendDSPWriteCommand(key.get(), command, 5));
    // Exactly one datagram with the whole command, its terminator included. A command split in two
    // or sent twice fails this check.
    EXPECT_THAT(device.receiveFor(500ms), ElementsAre("SET 005\r"));
}

// ---- Connections -------------------------------------------------------------------------------

TEST_F(ThirdPartyService, AConnectionWithoutKeepGoesAtTheNextTickAKeptOneWhenCleared)
{
    TcpDevice device([](const std::string&) { return std::vector<std::string>{ "VAL 001\r" }; });
    auto passing = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_CR);
    passing->m_keepConnection = false;
    auto command = readCommand(*passing);
    int value = 0;

    ASSERT_TRUE(service.XsendDSPReadCommand(passing.get(), command, value));
    // The connection outlives the call: it is the next tick, not the end of the read, that closes
    // it.
    EXPECT_EQ(device.closedByClient(), 0);
    tick();
    EXPECT_TRUE(eventually([&] { return device.closedByClient() == 1; }));

    auto kept = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_CR);
    kept->m_keepConnection = true;
    // The command prepared from the first key serves here too, as both keys are built with the
    // same strings. The count of 2 shows that the first connection was not reused.
    ASSERT_TRUE(service.XsendDSPReadCommand(kept.get(), command, value));
    ASSERT_EQ(device.accepted(), 2);
    // Three ticks pass, where one was enough to close the connection without the flag. The next
    // read must then find the kept connection still open, so the accepted count stays at 2.
    tick(3);
    ASSERT_TRUE(service.XsendDSPReadCommand(kept.get(), command, value));
    EXPECT_EQ(device.accepted(), 2);
    EXPECT_EQ(device.closedByClient(), 1);

    // Clearing is checked together with a tick: the device sees the second close after the next
    // one.
    EXPECT_TRUE(service.XclearOpenedConnections());
    tick();
    EXPECT_TRUE(eventually([&] { return device.closedByClient() == 2; }));
}

// ---- Command test ------------------------------------------------------------------------------

TEST_F(ThirdPartyService, TheTestReadFillsBothTestBuffersAndTellsNoListener)
{
    TcpDevice device([](const std::string&) { return std::vector<std::string>{ "VAL 3", "21\r" }; });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_CR);
    // Set on purpose, so that the close after the tick below can only mean that the test read
    // disregards it.
    key->m_keepConnection = true;
    RecordingDataListener listener;
    service.XaddDSPServiceListener(&listener);
    auto command = readCommand(*key);

    int value = -1;
    EXPECT_TRUE(service.XsendDSPTestReadCommand(key.get(), command, value));
    EXPECT_EQ(value, 321);
    // The write buffer holds the command as sent, terminator included, and the read buffer the raw
    // reply joined from its two chunks, not the extracted value.
    EXPECT_EQ(textOf(key->XgetWriteTestBuffer()), "GET\r");
    EXPECT_EQ(textOf(key->XgetReadTestBuffer()), "VAL 321\r");
    EXPECT_THAT(listener.seen(), IsEmpty());
    // A test leaves no connection behind, whatever the key's keep flag says.
    tick();
    EXPECT_TRUE(eventually([&] { return device.closedByClient() == 1; }));

    // A reply that does not match is kept all the same: the test shows what came.
    TcpDevice stranger([](const std::string&) { return std::vector<std::string>{ "NO\r" }; });
    // The key is pointed at the second device by its port alone, while the command bytes stay the
    // same. "NO\r" ends at its terminator, so the read does not have to run into its time limit.
    key->m_port = static_cast<uint32_t>(stranger.port());
    value = -1;
    EXPECT_TRUE(service.XsendDSPTestReadCommand(key.get(), command, value));
    // Success here says that a reply came, not that a value was found: the value keeps what the
    // caller put in.
    EXPECT_EQ(value, -1);
    EXPECT_EQ(textOf(key->XgetReadTestBuffer()), "NO\r");
    service.XremoveDSPServiceListener(&listener);
}

namespace
{
// The answer is what the TCP device would send, the expected text is what the read-test buffer
// must hold after the call. For UDP the expectation equals the earlier content.
struct TestWriteCase
{
    const char* name;
    Orvane3rdPartyTransport transport;
    Orvane3rdPartyStringEnd end;
    std::vector<std::string> answer;
    std::string readTest;
    /** What an earlier test left in the read-test buffer. */
    std::string before = std::string(150, 'x');
};
} // namespace

class ThirdPartyServiceTestWrite : public ThirdPartyService, public testing::WithParamInterface<TestWriteCase>
{
};

// The read-test buffer starts with what an earlier test left, so that an answer that is not
// awaited shows as an emptied buffer.
TEST_P(ThirdPartyServiceTestWrite, KeepsTheCommandAndWhatAnAwaitedAnswerBrings)
{
    const TestWriteCase& c = GetParam();
    // Both devices exist in each case, and the transport decides whose port the key gets.
    TcpDevice tcpDevice([&](const std::string&) { return c.answer; });
    UdpPeer udpDevice;
    const int port = c.transport == Orvane3rdPartyTransport_TCP ? tcpDevice.port() : udpDevice.port();
    auto key = makeKey(port, c.transport, c.end);
    // The getter gives a reference to the key's own buffer, so the assignment sets both its
    // content and its size. The size matters, because it bounds how much of an answer is taken.
    key->XgetReadTestBuffer() = blockOf(c.before);
    auto command = writeCommand(*key, 250);
    // Copied before the call, so the comparison does not depend on what the service does with the
    // block it is given.
    const std::string sent = textOf(command);

    EXPECT_TRUE(service.XsendDSPTestWriteCommand(key.get(), command, 250));
    EXPECT_EQ(textOf(key->XgetWriteTestBuffer()), sent);
    EXPECT_EQ(textOf(key->XgetReadTestBuffer()), c.readTest);
    if (c.transport == Orvane3rdPartyTransport_TCP)
        EXPECT_TRUE(eventually([&] { return tcpDevice.requests() == std::vector<std::string>{ sent }; }));
    else
        EXPECT_THAT(udpDevice.receiveFor(500ms), ElementsAre(sent));
}

// "O" and "K\r" leave 3 bytes of a 150 byte buffer. The runs of 'a' hold no CR, so the buffer's
// size alone ends the read: 10 bytes grow to 100 and take 100 of the 120, 150 bytes stay and take
// 150 of the 160. Without a terminator the buffer ends up empty although the device sends "OK",
// and UDP leaves all 150 'x' in place.
INSTANTIATE_TEST_SUITE_P(
    Transports, ThirdPartyServiceTestWrite,
    testing::Values(
        TestWriteCase { "TcpAnswerUpToTheTerminator", Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_CR, { "O", "K\r" },
                        "OK\r" },
        // The buffer grows to 100 bytes when it is smaller, and keeps a larger size.
        TestWriteCase { "TcpAnswerFillsABufferGrownTo100Bytes", Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_CR,
                        { std::string(120, 'a') }, std::string(100, 'a'), std::string(10, 'x') },
        TestWriteCase { "TcpAnswerFillsTheLargerBufferAnEarlierTestLeft", Orvane3rdPartyTransport_TCP,
                        Orvane3rdPartyEnd_CR, { std::string(160, 'a') }, std::string(150, 'a') },
        TestWriteCase { "TcpWithoutTerminatorAwaitsNoAnswer", Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None,
                        { "OK" }, "" },
        TestWriteCase { "UdpLeavesTheReadTestAlone", Orvane3rdPartyTransport_UDP, Orvane3rdPartyEnd_CR, {},
                        std::string(150, 'x') }),
    CaseName());

// ---- Connection test ---------------------------------------------------------------------------

TEST_F(ThirdPartyService, TheConnectionTestConnectsOnlyToAValidAddressAndPort)
{
    RawListener device;
    const int open = device.port();
    const int closed = closedPort();
    // The port is wider than 16 bits so that values past 65535 reach the key whole. With a
    // listener on 40000, for example, the wrapping case passes 105536, whose low 16 bits are 40000
    // again.
    struct Case
    {
        const char* name;
        juce::String ip;
        juce::int64 port;
        bool passes;
    };
    // 65536 more than the listening port would reach it if the port were cut to 16 bits.
    const Case cases[] = {
        { "listening port", C_host, open, true },
        { "closed port", C_host, closed, false },
        { "port 0", C_host, 0, false },
        { "port 65536", C_host, 65536, false },
        { "port wrapping to the listening one", C_host, 65536 + open, false },
        { "address part above 255", "300.1.1.1", open, false },
        { "not an address", "localhost", open, false },
        { "no address", "", open, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto key = makeKey(0, Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None);
        key->m_deviceIP = c.ip;
        key->m_port = static_cast<uint32_t>(c.port);
        // Starts as the opposite of the expected result, so a call that set nothing would fail the
        // case.
        bool passed = !c.passes;
        // The connection test reports by its result alone: not a single line may be logged,
        // whether it passes or fails.
        EXPECT_THAT(capturedLog([&] { passed = service.XtestTCPConnection(key.get()); }), IsEmpty());
        EXPECT_EQ(passed, c.passes);
        // The listener confirms the result from the other side. A connection that must come gets
        // the long limit, one that must not come costs 100 ms. Accepting it also empties the
        // queue, so the next case cannot mistake it for its own.
        EXPECT_EQ(device.accept(c.passes ? C_WaitLimit : 100ms) >= 0, c.passes);
    }
    EXPECT_FALSE(service.XtestTCPConnection(nullptr));

    // The valid address and port that passed above must fail once the clients are stopped, and
    // without reaching the listener.
    service.XstopClient();
    auto key = makeKey(open, Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None);
    EXPECT_FALSE(service.XtestTCPConnection(key.get()));
    EXPECT_LT(device.accept(100ms), 0);
}

// ---- Failures ----------------------------------------------------------------------------------

namespace
{
enum class Operation
{
    Read,
    Write,
    TestRead,
    TestWrite
};

enum class Device
{
    None,       // a null key
    Listening,  // a TCP device that answers nothing, or a UDP socket
    Closed      // nothing listens on the key's port
};

// One row picks the call, the state of the far end and whether the service has clients, and names
// the lines the service must log, in order.
struct FailureCase
{
    const char* name;
    Operation operation;
    Device device;
    // A plain integer and not the enum, so that a row can hold 7, a transport the service does not
    // know. In the rows 0 is TCP and 1 is UDP.
    int32_t transport;
    bool clients;
    std::vector<std::string> lines;
    size_t commandSize = 0; // 0: the key's own command
};
} // namespace

class ThirdPartyServiceFailure : public ThirdPartyService, public testing::WithParamInterface<FailureCase>
{
};

namespace
{
// The send step logs its own line and the command that called it adds another, so these texts
// stand first in the rows whose failure happened while sending. The last one also stands alone
// when a reply arrived but did not match.
const std::string C_tcpStep = "X3rdPartyService::xtcpSendCommandAndGetReply: Error writing TCP message to remote.";
const std::string C_udpStep = "X3rdPartyService::xudpSendCommand: Error writing UDP message to remote.";
const std::string C_readFailed = "X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!";
} // namespace

// Each failure returns false with exactly its lines of the service. Without clients nothing
// else is logged at all.
TEST_P(ThirdPartyServiceFailure, LogsItsLinesAndFails)
{
    const FailureCase& c = GetParam();
    if (!c.clients)
        service.XstopClient();
    // Has no script: it would accept and record a command but send nothing back.
    TcpDevice tcpDevice;
    UdpPeer udpDevice;
    // The closed port is chosen before the transport is looked at. An unknown transport falls to
    // the TCP device's port, so its failure cannot be blamed on a port where nothing listens.
    const int port = c.device == Device::Closed ? closedPort()
                     : c.transport == Orvane3rdPartyTransport_UDP ? udpDevice.port()
                                                                  : tcpDevice.port();
    auto key = makeKey(port, static_cast<Orvane3rdPartyTransport>(c.transport), Orvane3rdPartyEnd_None);
    XDSP3rdPartyParameterID* target = c.device == Device::None ? nullptr : key.get();
    // The command comes from the real key even when the call gets a null one, so the null key is
    // the only thing wrong in those rows. A given size replaces the command with that many 'c', as
    // in the two rows with 3000 bytes that the UDP step must refuse.
    auto command = c.commandSize > 0 ? blockOf(std::string(c.commandSize, 'c'))
                   : c.operation == Operation::Read || c.operation == Operation::TestRead ? readCommand(*key)
                                                                                          : writeCommand(*key, 1);
    int value = -1;
    bool result = true;
    const auto lines = capturedLog([&] {
        switch (c.operation)
        {
            case Operation::Read: result = service.XsendDSPReadCommand(target, command, value); break;
            case Operation::Write: result = service.XsendDSPWriteCommand(target, command, 1); break;
            case Operation::TestRead: result = service.XsendDSPTestReadCommand(target, command, value); break;
            case Operation::TestWrite: result = service.XsendDSPTestWriteCommand(target, command, 1); break;
        }
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(value, -1);
    // Filtered to the service, because with running clients the connection may log lines of its
    // own.
    EXPECT_EQ(serviceLines(lines), c.lines);
    if (!c.clients)
    {
        // The filter must have removed nothing: with the clients stopped there is no connection
        // that could log.
        EXPECT_EQ(serviceLines(lines).size(), lines.size());
    }
    // Holds for every row, the oversized commands included: nothing of them may go out, not even a
    // cut part.
    EXPECT_THAT(udpDevice.receiveFor(50ms), IsEmpty());
}

// Without clients the plain commands log the line of the send step and then their own, while the
// test commands log a single "null value" line. A closed port gives two lines in both kinds. Null
// keys, UDP reads and unknown transports give one line, without a send step.
INSTANTIATE_TEST_SUITE_P(
    Lines, ThirdPartyServiceFailure,
    testing::Values(
        FailureCase { "ReadNullKey", Operation::Read, Device::None, 0, true,
                      { "X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Null param ID Send Aborted!" } },
        FailureCase { "ReadOfUdp", Operation::Read, Device::Listening, 1, true,
                      { "X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Does not support NON-TCP Read. Send Aborted!" } },
        FailureCase { "ReadOfUnknownTransport", Operation::Read, Device::Listening, 7, true,
                      { "X3rdPartyService->XsendDSPReadCommand: Error sending DSP read command. Does not support NON-TCP Read. Send Aborted!" } },
        FailureCase { "ReadClosedPort", Operation::Read, Device::Closed, 0, true, { C_tcpStep, C_readFailed } },
        FailureCase { "ReadWithoutClients", Operation::Read, Device::Listening, 0, false, { C_tcpStep, C_readFailed } },
        FailureCase { "WriteNullKey", Operation::Write, Device::None, 0, true,
                      { "X3rdPartyService->XsendDSPWriteCommand: Error sending DSP write command. Send Aborted!" } },
        FailureCase { "WriteTcpClosedPort", Operation::Write, Device::Closed, 0, true,
                      { C_tcpStep, "X3rdPartyService->XsendDSPWriteCommand: Error sending TCP DSP write command. Send Aborted!" } },
        FailureCase { "WriteTcpWithoutClients", Operation::Write, Device::Listening, 0, false,
                      { C_tcpStep, "X3rdPartyService->XsendDSPWriteCommand: Error sending TCP DSP write command. Send Aborted!" } },
        FailureCase { "WriteUdpTooLong", Operation::Write, Device::Listening, 1, true,
                      { C_udpStep, "X3rdPartyService->XsendDSPWriteCommand: Error sending UDP DSP write command. Send Aborted!" },
                      3000 },
        FailureCase { "WriteUdpWithoutClients", Operation::Write, Device::Listening, 1, false,
                      { C_udpStep, "X3rdPartyService->XsendDSPWriteCommand: Error sending UDP DSP write command. Send Aborted!" } },
        FailureCase { "WriteUnknownTransport", Operation::Write, Device::Listening, 7, true,
                      { "X3rdPartyService->XsendDSPWriteCommand: Invalid transport type. Send Aborted!" } },
        FailureCase { "TestReadNullKey", Operation::TestRead, Device::None, 0, true,
                      { "X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP Test read command. Null param ID Send Aborted!" } },
        FailureCase { "TestReadOfUdp", Operation::TestRead, Device::Listening, 1, true,
                      { "X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP Test read command. Does not support NON-TCP Read. Send Aborted!" } },
        FailureCase { "TestReadWithoutClients", Operation::TestRead, Device::Listening, 0, false,
                      { "X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP read command. Null value. Send Aborted!" } },
        FailureCase { "TestReadClosedPort", Operation::TestRead, Device::Closed, 0, true,
                      { C_tcpStep, "X3rdPartyService->XsendDSPTestReadCommand: Error sending DSP Test read command. Send Aborted!" } },
        FailureCase { "TestWriteNullKey", Operation::TestWrite, Device::None, 0, true,
                      { "X3rdPartyService->XsendDSPTestWriteCommand: Error sending DSP Test write command. Send Aborted!" } },
        FailureCase { "TestWriteTcpWithoutClients", Operation::TestWrite, Device::Listening, 0, false,
                      { "X3rdPartyService->XsendDSPTestWriteCommand: Error sending TCP DSP Test write command. null value. Send Aborted!" } },
        FailureCase { "TestWriteTcpClosedPort", Operation::TestWrite, Device::Closed, 0, true,
                      { C_tcpStep, "X3rdPartyService->XsendDSPTestWriteCommand: Error sending TCP DSP Test write command. Send Aborted!" } },
        FailureCase { "TestWriteUdpWithoutClients", Operation::TestWrite, Device::Listening, 1, false,
                      { "X3rdPartyService->XsendDSPTestWriteCommand: Error sending UDP DSP Test write command. null value. Send Aborted!" } },
        FailureCase { "TestWriteUdpTooLong", Operation::TestWrite, Device::Listening, 1, true,
                      { C_udpStep, "X3rdPartyService->XsendDSPTestWriteCommand: Error sending UDP DSP Test write command. Send Aborted!" },
                      3000 },
        FailureCase { "TestWriteUnknownTransport", Operation::TestWrite, Device::Listening, 7, true,
                      { "X3rdPartyService->XsendDSPTestWriteCommand: Invalid transport type. Send Aborted!" } }),
    CaseName());

TEST_F(ThirdPartyService, AReplyThatDoesNotMatchFailsTheReadAndTellsNoListener)
{
    // As long as the template, 7 bytes, and with sound digits in the value field. Only the fixed
    // text differs, so neither a timeout nor an unreadable number can be the reason for the
    // failure.
    TcpDevice device([](const std::string&) { return std::vector<std::string>{ "ERR 042" }; });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None);
    RecordingDataListener listener;
    service.XaddDSPServiceListener(&listener);
    auto command = readCommand(*key);

    int value = -1;
    bool read = true;
    const auto lines = capturedLog([&] { read = service.XsendDSPReadCommand(key.get(), command, value); });
    EXPECT_FALSE(read);
    // The 42 in the rejected reply must not leak into the caller's value.
    EXPECT_EQ(value, -1);
    EXPECT_THAT(lines, ElementsAre(errorLine(C_readFailed)));
    EXPECT_THAT(listener.seen(), IsEmpty());
    service.XremoveDSPServiceListener(&listener);
}

// ---- Lifecycle ---------------------------------------------------------------------------------

TEST_F(ThirdPartyService, SuspendDropsTheClientsAndResumeBringsThemBack)
{
    TcpDevice device([](const std::string&) { return std::vector<std::string>{ "VAL 008" }; });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None);
    auto command = readCommand(*key);
    int value = -1;

    EXPECT_TRUE(service.XsuspendService());
    EXPECT_FALSE(service.XsendDSPReadCommand(key.get(), command, value));
    // The suspended service did not even connect, so the failure comes from the missing clients
    // and not from the device.
    EXPECT_EQ(device.accepted(), 0);

    EXPECT_TRUE(service.XresumeServie());
    EXPECT_TRUE(service.XsendDSPReadCommand(key.get(), command, value));
    // The digits are read as decimal with leading zeros allowed: "008" is 8.
    EXPECT_EQ(value, 8);
}

// A read under way keeps its client while another thread stops the clients: the stop waits
// for it, and the read gets its reply.
TEST_F(ThirdPartyService, StoppingTheClientsWaitsForAReadUnderWay)
{
    TcpDevice device([](const std::string&) { return std::vector<std::string>{ "VAL 099" }; });
    auto key = makeKey(device.port(), Orvane3rdPartyTransport_TCP, Orvane3rdPartyEnd_None);
    auto command = readCommand(*key);
    device.hold();

    int value = -1;
    auto read = std::async(std::launch::async, [&] { return service.XsendDSPReadCommand(key.get(), command, value); });
    // The request at the device proves that the read is inside the service and waiting for its
    // reply. Only then is the stop a stop during a read.
    ASSERT_TRUE(eventually([&] { return device.requests().size() == 1; }));
    auto stop = std::async(std::launch::async, [&] { return service.XsuspendService(); });
    // Still waiting after 50 ms, while the gate keeps the read from ending. A stop that did not
    // wait for the read would be ready by now.
    EXPECT_EQ(stop.wait_for(50ms), std::future_status::timeout);
    device.release();

    ASSERT_TRUE(finishes(read));
    EXPECT_TRUE(read.get());
    EXPECT_EQ(value, 99);
    ASSERT_TRUE(finishes(stop));
    // Once the stop has returned the clients are gone, so the same command now fails.
    EXPECT_FALSE(service.XsendDSPReadCommand(key.get(), command, value));
}

TEST_F(ThirdPartyService, TheThreadOnlyWaitsForItsStop)
{
    /** Tells when the thread has come to its loop and when it has left it. */
    class Watched : public X3rdPartyService
    {
    public:
        // The first flag is set before the base loop is entered, so it tells that the thread runs
        // but not yet that the loop has cleared an earlier stop. The second is set when the loop
        // has returned.
        void run() override
        {
            entered = true;
            X3rdPartyService::run();
            left = true;
        }
        // Atomic because the service's thread sets them while the test's thread polls them.
        std::atomic<bool> entered { false };
        std::atomic<bool> left { false };
    };

    Watched own;
    EXPECT_EQ(own.getThreadName(), "3rd Party Network Service");
    ASSERT_TRUE(own.startThread());
    // A stop that came before the thread cleared the flag would be lost: it is given again
    // until the thread ends.
    EXPECT_TRUE(eventually([&] { return own.XstopService() && !own.isThreadRunning(); }));

    // The thread clears the stop when it starts: a stop given before stays without effect.
    own.entered = false;
    // Both flags can be reset without a race, as the first thread has already ended.
    own.left = false;
    ASSERT_TRUE(own.startThread());
    EXPECT_TRUE(eventually([&] { return own.entered.load(); }));
    // Here the wait is meant to run out: for 1.5 s the thread must not leave its loop, although
    // the stops of the first round came before this start.
    EXPECT_FALSE(eventually([&] { return own.left.load(); }, std::chrono::milliseconds(1500)))
        << "ended by the stop given before it ran";

    // It starts no client.
    auto key = makeKey(closedPort(), Orvane3rdPartyTransport_UDP, Orvane3rdPartyEnd_None);
    auto command = writeCommand(*key, 1);
    // UDP is used because sending a datagram needs nobody listening at the port. The failure
    // therefore points to the missing client, not to the closed port.
    EXPECT_FALSE(own.XsendDSPWriteCommand(key.get(), command, 1));
    EXPECT_TRUE(own.isThreadRunning());
    // One stop is enough this time, since the thread has been in its loop for more than a second
    // and can no longer clear it.
    EXPECT_TRUE(own.XstopService());
    EXPECT_TRUE(eventually([&] { return !own.isThreadRunning(); }));
    EXPECT_TRUE(own.left.load());
}
