/*
 * Runs pools of TCP client connections against peers on loopback and checks what reaches the
 * device, which reply a caller gets, and when connections are opened, reused, refused and dropped.
 * A Pool wraps the client with a recording listener; the far end is a DravikServer, whose owner
 * records messages and supplies replies, or a RawListener, where the test reads and writes the
 * bytes itself. Idle closing, the end of a block and the removal of released connections are
 * driven by tick(), so a test decides when they happen. Replies go back to the caller of a
 * request, while unasked frames and keep-alive replies go to the listener from other threads, so
 * shared results are locked or atomic.
 */
#include "ClientPoolTestSupport.h"
#include "WallClockShift.h"

#include "foundation/XLogger.h"
#include "network/XTCPDravikClient.h"
#include "network/XTCPServer.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

using namespace dravik::test;
using testing::HasSubstr;

namespace
{
/** Two device IDs whose key texts have the same 32-bit string hash, whatever host and port
    follow them (the hash of a common suffix is added to a multiple of each prefix's hash). */
constexpr uint64_t C_collidingIDA = 37606420072468ULL;
// The collision test first asserts that the two keys differ and their hashes agree, so a change of
// the key format fails there instead of quietly making the pair useless.
constexpr uint64_t C_collidingIDB = 37610006524216ULL;

// Tests add 1, 2 and so on to this ID to get further devices at the same host and port: the ID is
// part of the connection key, so one server can stand for several devices.
constexpr uint64_t C_deviceID = 0x0011223344AAULL;
const juce::String C_host = "127.0.0.1";

// A frame has one byte before and one after its text, which is why the reply functions below take
// the text out with substr(1, size - 2). The blank at the end belongs to the text.
const std::string C_keepAlive = frame("KeepAlive ");
const std::string C_ok = frame("Ok ");
// The one reply text that makes the pool repeat a request; C_busyCases holds near misses that must
// not.
const std::string C_busy = frame("Error /Int/Error:10");

/** A Dravik TCP server on loopback with a recording owner, stopped as its owner would. */
struct DravikServer
{
    // Port 0 asks for a free port, which port() then reports. The owner is registered before the
    // thread starts, so that no early connection or message goes unrecorded.
    explicit DravikServer(int port = 0)
    {
        bool ok = false;
        server = std::make_unique<XTCPServer>(port, NetworkProtocol_Dravik, ok);
        listening = ok;
        server->XaddServerListener(&owner);
        server->startThread();
    }

    // The owner is removed last, since the server's thread may still call it until it has ended;
    // the wait for that is limited to five seconds.
    ~DravikServer()
    {
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server->XremoveServerListener(&owner);
    }

    int port() const { return server->XgetPort(); }

    // Counts the connections ever made, closed ones included, so a reconnection shows as one more.
    size_t accepted()
    {
        std::lock_guard<std::mutex> guard(owner.mutex);
        return owner.created.size();
    }

    // Counts messages equal to the whole frame, its start and end bytes included; a request that
    // was repeated counts twice.
    size_t received(const std::string& message)
    {
        const auto all = owner.tcp();
        return static_cast<size_t>(std::count(all.begin(), all.end(), message));
    }

    RecordingServerListener owner;
    std::unique_ptr<XTCPServer> server;
    // False when the port could not be had, which matters to tests that ask for a particular one.
    bool listening = false;
};

/** Records the frames a pool hands to its listeners. */
class RecordingDravikListener : public XDravikProtocolListener
{
public:
    // Owns copies of the host and the bytes, so a recorded frame stays valid after the callback
    // has returned.
    struct Frame
    {
        uint64_t deviceID;
        std::string host;
        int port;
        std::string bytes;
    };

    // Runs on a thread of the pool while the test thread reads, hence the lock. The frame's size
    // is taken from length, not from the size of the block.
    void XdravikMessageHandler(uint64_t deviceID, const juce::String& ipAddress, int port,
                               const juce::MemoryBlock& frame, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        frames.push_back({ deviceID, ipAddress.toStdString(), port,
                           std::string(static_cast<const char*>(frame.getData()), length) });
        changed.notify_all();
    }

    // Returns as soon as enough frames have come, or false once the limit has passed. It accepts
    // more than count, so a test that needs an exact number checks all() afterwards.
    bool waitForCount(size_t count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(changed, guard, [&] { return frames.size() >= count; }, limit);
    }

    // Returns a copy, so the test can go through the frames while more arrive.
    std::vector<Frame> all()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return frames;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Frame> frames;
};

// A failed request gives -1 and becomes the empty text without a look at the block; a result of 12
// gives the first twelve bytes.
std::string asString(const juce::MemoryBlock& block, int length)
{
    return length > 0 ? std::string(static_cast<const char*>(block.getData()), static_cast<size_t>(length)) : std::string();
}

// Compares level and text as a whole; anyLineContains is for cases where only a part of the text
// matters, or where a line must be absent.
bool containsLine(const std::vector<LoggedLine>& lines, const LoggedLine& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

bool anyLineContains(const std::vector<LoggedLine>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(),
                       [&](const LoggedLine& line) { return line.message.find(text) != std::string::npos; });
}

// Short times for quick tests, but tied to bounds further down: the busy delay of 300 ms is the
// least elapsed time a retry must show, and the reply time-out of 3000 ms must stay above the 2500
// ms limits by which tests tell another cause from a reply time-out.
XTCPDravikClientTiming fastTiming()
{
    XTCPDravikClientTiming timing;
    timing.replyTimeoutMs = 3000;
    timing.busyRetryDelayMs = 300;
    timing.periodicIntervalMs = 200;
    timing.periodicReplyTimeoutMs = 1000;
    return timing;
}

/** A started pool, stopped at the end of the test body. */
struct Pool
{
    // Timing and listener are set before the start, so the first connection already works with
    // both. An empty periodic text is passed as a null pointer with length 0, which starts the
    // pool without periodic sends.
    explicit Pool(bool asynchronous, const std::string& periodic = {},
                  const XTCPDravikClientTiming& timing = fastTiming())
        : periodicMessage(periodic)
    {
        client.XoverrideTiming(timing);
        client.XaddDravikMessageListener(&listener);
        client.XstartClient(asynchronous, periodicMessage.empty() ? nullptr : periodicMessage.data(),
                            static_cast<uint32_t>(periodicMessage.size()));
    }
    // Stopping comes first, so no connection thread is left to call the listener while it is
    // removed.
    ~Pool()
    {
        client.XstopClient();
        client.XremoveDravikMessageListener(&listener);
    }

    // Sends one frame and waits for its reply. The result is the reply's length or negative on
    // failure, and the separate length must agree with it: 12 goes with 12, -1 with 0.
    int request(uint64_t deviceID, int port, const std::string& message, std::string& reply, bool closeOnIdle = true)
    {
        juce::MemoryBlock block;
        uint32_t length = 0;
        const int result = client.XsendMessageAndGetReply(deviceID, C_host, port, closeOnIdle, message.data(),
                                                          static_cast<uint32_t>(message.size()), block, length);
        reply = asString(block, result);
        EXPECT_EQ(result < 0 ? 0u : static_cast<uint32_t>(result), length);
        return result;
    }

    // Sends without reading a reply; the result says only whether the frame was sent.
    bool send(uint64_t deviceID, int port, const std::string& message, bool closeOnIdle = true)
    {
        return client.XsendMessage(deviceID, C_host, port, closeOnIdle, message.data(),
                                   static_cast<uint32_t>(message.size()));
    }

    // Declared before the client and so destroyed after it: the bytes handed to XstartClient stay
    // valid as long as the client exists.
    std::string periodicMessage;
    RecordingDravikListener listener;
    XTCPDravikClient client;
};

// Adds nothing to the stepped tick it inherits; the tests build their own devices and pools, so
// nothing but the tick is shared through the fixture.
class DravikClientPool : public SteppedTickTest
{
};
} // namespace

// The first request opens the connection and the second finds it by device ID, host and port. An
// ID one higher at the same address has none, which shows that the ID takes part in the lookup.
TEST_F(DravikClientPool, RequestsGetTheirRepliesOverOneReusedConnection)
{
    DravikServer device;
    // The reply repeats the request's text, so a reply given to the wrong request shows in the
    // comparison.
    device.owner.reply = [](const std::string& message) { return frame("Ok <" + message.substr(1, message.size() - 2) + ">"); };
    Pool pool(false);

    std::string reply;
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/Name:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok <Get /Dev/Name:>"));
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Sys/Ip:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok <Get /Sys/Ip:>"));

    EXPECT_EQ(device.accepted(), 1u);
    EXPECT_TRUE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()));
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_deviceID + 1, C_host, device.port()));
}

// A pool that took the first frame to arrive as its answer would return "Ok <Set /Dev/Mute:1>" to
// the request for the name.
TEST_F(DravikClientPool, RepliesNobodyWaitedForAreNeverTakenForTheNextRequest)
{
    DravikServer device;
    device.owner.reply = [](const std::string& message) {
        // The answer to a set comes a little late, as a device's does while it works.
        if (message.find("Set ") != std::string::npos)
            std::this_thread::sleep_for(50ms);
        return frame("Ok <" + message.substr(1, message.size() - 2) + ">");
    };
    Pool pool(false);

    // Two sets whose replies nobody reads, then a request that waits for its own.
    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Set /Dev/Mute:1")));
    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Set /Dev/SamplingRate:1")));
    std::string reply;
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/Name:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok <Get /Dev/Name:>"));
    // A second request checks that the first one left no old reply behind that would shift the
    // following answers by one.
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Sys/Ip:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok <Get /Sys/Ip:>"));
    // Every request reached the device.
    EXPECT_TRUE(device.owner.waitFor([&] { return device.owner.tcpMessages.size() == 4; }));
}

// The opposite of the late replies above: a pool that counted on one reply per frame sent would
// still wait for the missing one and let the name's reply go by.
TEST_F(DravikClientPool, ARequestAfterOneThatTheDeviceNeverAnswersStillGetsItsReply)
{
    DravikServer device;
    // A device answers nothing to a sampling-rate change (it restarts).
    device.owner.reply = [](const std::string& message) {
        // The empty text stands for a device that sends nothing back.
        return message.find("/Dev/SamplingRate") != std::string::npos ? std::string()
                                                                      : frame("Ok <" + message.substr(1, message.size() - 2) + ">");
    };
    Pool pool(false);
    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Set /Dev/SamplingRate:1")));
    std::string reply;
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/Name:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok <Get /Dev/Name:>"));
}

// Both threads share one connection, so a request has to keep the other thread out from its send
// until its reply is read. Otherwise thread A could pick up the frame meant for B.
TEST_F(DravikClientPool, RequestsOfTwoThreadsToOneDeviceEachGetTheFrameThatFollowsThem)
{
    DravikServer device;
    device.owner.reply = [](const std::string& message) {
        std::this_thread::sleep_for(1ms);
        return frame("Ok " + message.substr(1, message.size() - 2));
    };
    Pool pool(false);

    // Atomic because both workers raise it; it is read after the joins.
    std::atomic<int> mismatches { 0 };
    auto worker = [&](const std::string& name) {
        for (int i = 0; i < 25; ++i)
        {
            // Thread name and number make the 50 texts distinct: request 3 of thread A is "Get
            // /Dev/A3:" and only "Ok Get /Dev/A3:" matches it.
            const std::string body = "Get /Dev/" + name + juce::String(i).toStdString() + ":";
            std::string reply;
            if (pool.request(C_deviceID, device.port(), frame(body), reply) <= 0 || reply != frame("Ok " + body))
                ++mismatches;
        }
    };
    std::thread first(worker, "A");
    std::thread second(worker, "B");
    first.join();
    second.join();

    EXPECT_EQ(mismatches.load(), 0);
    // Rules out that the replies matched merely because the threads had separate connections.
    EXPECT_EQ(device.accepted(), 1u);
}

struct BusyCase
{
    const char* name;
    std::vector<std::string> answers; // the device's replies, in turn (the last one repeats)
    std::string expectedReply;
    size_t expectedRequests;
    // True where a retry is due. It selects the device's delay setting, the bound on the elapsed
    // time and whether the busy line must be in the log.
    bool expectDelay;
};

// GoogleTest finds this overload through the type's namespace and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const BusyCase& c, std::ostream* os)
{
    *os << c.name;
}

class DravikBusyRetry : public DravikClientPool, public testing::WithParamInterface<BusyCase>
{
};

// Two cases really are busy; the others each differ from the busy reply in one part, namely a
// shorter code, a longer code that starts with 10, another target, or "Ok" in place of "Error".
const BusyCase C_busyCases[] = {
    { "BusyThenOkGetsTheOk", { C_busy, C_ok }, C_ok, 2, true },
    { "BusyTwiceReturnsTheSecondBusy", { C_busy }, C_busy, 2, true },
    { "OtherErrorCodeReturnsAtOnce", { frame("Error /Int/Error:1") }, frame("Error /Int/Error:1"), 1, false },
    { "ErrorCodeStartingWithTenIsNoBusy", { frame("Error /Int/Error:100") }, frame("Error /Int/Error:100"), 1, false },
    { "BusyCodeOnAnotherTargetIsNoBusy", { frame("Error /Dev/Error:10") }, frame("Error /Dev/Error:10"), 1, false },
    { "OkCarryingTheBusyCodeIsNoBusy", { frame("Ok /Int/Error:10") }, frame("Ok /Int/Error:10"), 1, false },
};

// The caller makes one request; a repetition happens inside the pool and shows only in the
// device's count, the log and the elapsed time.
TEST_P(DravikBusyRetry, ABusyDeviceGetsTheRequestOnceMoreAfterTheDelay)
{
    const BusyCase& c = GetParam();
    DravikServer device;
    std::atomic<size_t> served { 0 };
    device.owner.reply = [&](const std::string&) {
        // served++ gives the number before this request, held to the last answer. With { busy, ok
        // } the requests get answers 0 and 1; with { busy } alone both get answer 0.
        const size_t index = std::min(served++, c.answers.size() - 1);
        return c.answers[index];
    };
    // Where no retry is expected, a retry would wait far longer than any loaded machine takes
    // to answer: the elapsed time then tells the two apart without a tight bound.
    XTCPDravikClientTiming timing = fastTiming();
    if (!c.expectDelay)
        timing.busyRetryDelayMs = 5000;
    Pool pool(false, {}, timing);
    const std::string request = frame("Set /Dev/Mute:1");

    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    std::vector<LoggedLine> lines;
    lines = capturedLog([&] { pool.request(C_deviceID, device.port(), request, reply); });
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(reply, c.expectedReply);
    EXPECT_EQ(device.received(request), c.expectedRequests);
    // The text follows the client's wording letter by letter, because containsLine compares the
    // whole message.
    const LoggedLine busyLine = errorLine(
        "XTCPDravikClient->XsendMessageAndGetReply: Detect device busy and temperory not accepting command. IP:127.0.0.1:"
        + std::to_string(device.port()));
    EXPECT_EQ(containsLine(lines, busyLine), c.expectDelay);
    // 300 ms is the delay from fastTiming. Without a retry the delay was set to 5000 ms, so
    // staying below that shows that the pool did not wait for one.
    if (c.expectDelay)
        EXPECT_GE(elapsed, 300ms);
    else
        EXPECT_LT(elapsed, 5000ms);
}

// The case names become part of the test names, so they must be unique and consist of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, DravikBusyRetry, testing::ValuesIn(C_busyCases),
                         [](const testing::TestParamInfo<BusyCase>& info) { return std::string(info.param.name); });

// The request times out, its connection is given up, and a new one is opened for the next request.
// The late reply belongs to the old connection and so cannot be read as the answer to "Get
// /Dev/C:".
TEST_F(DravikClientPool, AReplyThatDoesNotComeFailsTheRequestAndALateOneIsNeverTakenForTheNext)
{
    DravikServer device;
    std::atomic<int> served { 0 };
    device.owner.reply = [&](const std::string& message) {
        if (served++ == 0)
            std::this_thread::sleep_for(600ms); // answers after the caller gave up
        return frame("Ok " + message.substr(1, message.size() - 2));
    };
    XTCPDravikClientTiming timing = fastTiming();
    // Shorter than the device's first delay of 600 ms, so only the first request runs into it;
    // later ones are answered at once.
    timing.replyTimeoutMs = 200;
    Pool pool(false, {}, timing);

    std::string reply;
    int result = 0;
    const auto lines = capturedLog([&] { result = pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply); });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikClientConnection->XsendMessageAndGetReply: Timeout on Read. Abort Read!")));

    // The failed connection is inactive: requests fail until the tick drops it.
    EXPECT_EQ(pool.request(C_deviceID, device.port(), frame("Get /Dev/B:"), reply), -1);
    tick();
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()));

    // The caller gave up after about 200 ms and the reply is written at 600 ms, so a further 700
    // ms lies well past that moment.
    std::this_thread::sleep_for(700ms); // the late reply is written meanwhile
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/C:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok Get /Dev/C:"));
    // One connection for A and one for C; the request for B failed without opening another.
    EXPECT_EQ(device.accepted(), 2u);
}

// A refused connection puts the device on a block that is counted in ticks, not in time, so the
// test can stand just before its end and then step over it.
TEST_F(DravikClientPool, AHostThatRefusesIsNotTriedAgainForThirtyTicks)
{
    // The probe takes a free port and gives it back at the end of the block, which leaves a port
    // number where nobody listens.
    int port = 0;
    {
        DravikServer probe;
        port = probe.port();
    }
    Pool pool(false);

    std::string reply;
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_EQ(pool.request(C_deviceID, port, frame("Get /Dev/A:"), reply), -1); });
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikClientConnection->XTCPDravikClientConnection: Cannot form "
                                              "connection to remore host 127.0.0.1:" + std::to_string(port))));
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikClient->XsendMessageAndGetReply: Failed to get connection to IP :127.0.0.1:"
                                              + std::to_string(port))));
    EXPECT_TRUE(pool.client.XisBlocked(C_deviceID, C_host, port));

    // The device comes up, but the pool does not try before the block has run out.
    DravikServer device(port);
    // Another program could have taken the port in the meantime; the counts below would then say
    // nothing about the pool.
    ASSERT_TRUE(device.listening);
    device.owner.reply = [](const std::string&) { return C_ok; };
    // One tick short of the thirty: the block must still hold although the device now listens.
    tick(29);
    lines = capturedLog([&] { EXPECT_EQ(pool.request(C_deviceID, port, frame("Get /Dev/A:"), reply), -1); });
    // No line about a failed connection means that none was attempted; the request was turned down
    // by the block itself.
    EXPECT_FALSE(anyLineContains(lines, "Cannot form connection"));
    EXPECT_FALSE(pool.send(C_deviceID, port, frame("Set /Dev/Mute:1")));
    // Gives a connection time to reach the server, so that the count of zero means something.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(device.accepted(), 0u);

    // The thirtieth tick ends the block, and the next request connects as usual.
    tick();
    EXPECT_FALSE(pool.client.XisBlocked(C_deviceID, C_host, port));
    EXPECT_GT(pool.request(C_deviceID, port, frame("Get /Dev/A:"), reply), 0);
    EXPECT_EQ(reply, C_ok);
}

TEST_F(DravikClientPool, AConnectThatGetsNoAnswerGivesUpAtTheConnectTimeOut)
{
    // A listener whose queue is full drops further connection attempts without an answer.
    RawListener silent(0);
    // This peer takes the place in the queue and the test does not accept it, so the queue stays
    // full for the pool's attempt.
    TcpPeer fillsTheQueue(silent.port());
    ASSERT_TRUE(fillsTheQueue.isConnected());

    XTCPDravikClientTiming timing = fastTiming();
    // Far below the reply time-out of 3000 ms, so the elapsed time shows which of the two limits
    // ended the request.
    timing.connectTimeoutMs = 300;
    Pool pool(false, {}, timing);

    std::string reply;
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    (void) capturedLog([&] { result = pool.request(C_deviceID, silent.port(), frame("Get /Dev/A:"), reply); });
    const auto elapsed = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(result, -1);
    // The lower bound leaves 50 ms for timer rounding and still shows that the pool waited instead
    // of being refused at once.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 2500ms);
    // An attempt that runs out of time blocks the device just as a refusal does.
    EXPECT_TRUE(pool.client.XisBlocked(C_deviceID, C_host, silent.port()));
}

struct IdleCase
{
    const char* name;
    bool closeOnIdle;
    // Here -1 is no duration: it drops the connection at the next tick, even one that was asked to
    // stay open.
    int idleTimeoutMs;
    int ticksStillOpen; // ticks after which the connection is still there
    int closingTick;    // the tick that drops it; 0 for never within 12 ticks
};

void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

class DravikIdleClose : public DravikClientPool, public testing::WithParamInterface<IdleCase>
{
};

// The first two cases differ only in closeOnIdle, the last two show that -1 overrules it. Twelve
// ticks stand for never, four times what the first case needs to close.
const IdleCase C_idleCases[] = {
    { "ClosedAtTheThirdIdleTick", true, 2000, 2, 3 },
    { "KeptOpenWhenAskedTo", false, 2000, 12, 0 },
    { "DroppedAtTheNextTickWithTimeOutMinusOne", true, -1, 0, 1 },
    { "DroppedAtTheNextTickWithTimeOutMinusOneEvenWhenKept", false, -1, 0, 1 },
};

// Checks both sides of the limit: the connection is still there after ticksStillOpen ticks and
// gone at closingTick. For the first case that is two ticks and then one more.
TEST_P(DravikIdleClose, UnusedConnectionsAreClosedOnTheTick)
{
    const IdleCase& c = GetParam();
    DravikServer device;
    device.owner.reply = [](const std::string&) { return C_ok; };
    Pool pool(false);
    pool.client.XoverrideConnectionIdleTimeoutValue(c.idleTimeoutMs);

    std::string reply;
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply, c.closeOnIdle), 0);

    tick(c.ticksStillOpen);
    EXPECT_TRUE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()));
    // A connection that is kept has no closing tick to step to, and 0 - 12 would be no valid
    // number of ticks.
    if (c.closingTick == 0)
        return;

    tick(c.closingTick - c.ticksStillOpen);
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()));
    // The device sees the connection end (its server may remove it on the same tick).
    EXPECT_TRUE(eventually([&] { return device.owner.connectionEnded(0); }));
    // The server's thread also writes this list, hence the lock. The count stays at one: the pool
    // closed the connection and did not open another.
    std::lock_guard<std::mutex> guard(device.owner.mutex);
    EXPECT_EQ(device.owner.created.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, DravikIdleClose, testing::ValuesIn(C_idleCases),
                         [](const testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

// Both connections are opened with closeOnIdle false, so the release, not the idle limit, is what
// ends them.
TEST_F(DravikClientPool, ReleasedConnectionsAreDroppedAtTheNextTickAndOpenedAnewOnUse)
{
    DravikServer device;
    device.owner.reply = [](const std::string&) { return C_ok; };
    Pool pool(false);

    std::string reply;
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply, false), 0);
    ASSERT_GT(pool.request(C_deviceID + 1, device.port(), frame("Get /Dev/A:"), reply, false), 0);

    // The release itself only marks the connection; the tick removes it. The second device shares
    // host and port and must keep its connection.
    pool.client.XreleaseConnection(C_deviceID, C_host, device.port());
    tick();
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()));
    EXPECT_TRUE(pool.client.XcheckTCPConnectionExists(C_deviceID + 1, C_host, device.port()));

    pool.client.XreleaseAllConnections();
    tick();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);

    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply), 0);
    // Two connections at the start and one opened anew after the release of all.
    EXPECT_EQ(device.accepted(), 3u);
}

// Each connection is a thread, and the devices are whatever heartbeats and replies name: past
// the bound a connection to one more device is refused (one line each time the bound is
// reached), those open go on, and one that ends makes room again.
TEST_F(DravikClientPool, AConnectionToOneDeviceMoreThanTheBoundIsRefusedWithOneLineUntilOneEnds)
{
    // A client that nobody has configured reports the default of its class.
    EXPECT_EQ(XTCPDravikClient().XgetMaxConnections(), XTCPDravikClient::C_defaultMaxConnections);
    DravikServer device;
    device.owner.reply = [](const std::string&) { return C_ok; };
    Pool pool(false);
    pool.client.XsetMaxConnections(3);
    // The number in the text is the bound set just above, so the two must be changed together.
    const std::string refusal =
        "XTCPDravikClient->xgetConnection: 3 connections are open; connections to further devices are refused until one ends";

    std::string reply;
    const auto lines = capturedLog([&] {
        for (uint64_t id = C_deviceID; id < C_deviceID + 3; ++id)
            ASSERT_GT(pool.request(id, device.port(), frame("Get /Dev/A:"), reply, false), 0) << id;
        // Two more devices, twice each: refused, and the bound told once.
        for (int round = 0; round < 2; ++round)
        {
            // Two devices in two rounds make four refusals, by request and by send, while the log
            // may hold the line only once.
            EXPECT_LT(pool.request(C_deviceID + 3, device.port(), frame("Get /Dev/A:"), reply, false), 0);
            EXPECT_FALSE(pool.send(C_deviceID + 4, device.port(), frame("Get /Dev/A:"), false));
        }
        // The devices that have a connection keep it.
        EXPECT_GT(pool.request(C_deviceID + 1, device.port(), frame("Get /Dev/B:"), reply, false), 0);
    });
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const LoggedLine& line) { return line.message == refusal; }), 1);
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 3);
    // The refused attempts made no connection to the device at all.
    EXPECT_EQ(device.accepted(), 3u);
    // Refused for the bound, not for the device: it is not blocked.
    EXPECT_FALSE(pool.client.XisBlocked(C_deviceID + 3, C_host, device.port()));

    // One released makes room at once; the bound reached again is told again.
    pool.client.XreleaseConnection(C_deviceID, C_host, device.port());
    // The room is there before the next tick: the request takes the third place again, so the send
    // after it is refused and reported anew.
    const auto again = capturedLog([&] {
        EXPECT_GT(pool.request(C_deviceID + 3, device.port(), frame("Get /Dev/A:"), reply, false), 0);
        EXPECT_FALSE(pool.send(C_deviceID + 4, device.port(), frame("Get /Dev/A:"), false));
    });
    EXPECT_EQ(std::count_if(again.begin(), again.end(), [&](const LoggedLine& line) { return line.message == refusal; }), 1);
    // The tick removes the released connection; the one that took its place stays.
    tick();
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()));
    EXPECT_TRUE(pool.client.XcheckTCPConnectionExists(C_deviceID + 3, C_host, device.port()));
}

// A connection released while a request still holds it: dropping it for a reconnection takes it
// out of the pool's list at once, so that the next use opens a new connection instead of being
// refused by the old one; the old one stays until its holder has let go of it and goes at the
// tick after that.
TEST_F(DravikClientPool, AReleasedConnectionStillHeldIsDroppedForANewOneAndGoesOnceLetGo)
{
    DravikServer device;
    device.owner.reply = [](const std::string&) { return C_ok; };
    Pool pool(false);

    std::string reply;
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply, false), 0);
    // Keeps back the device's reply to the next request, so that the holder stays in the middle of
    // its request until release().
    device.owner.hold();
    std::atomic<int> held { 0 };
    std::thread holder([&] {
        std::string late;
        held = pool.request(C_deviceID, device.port(), frame("Get /Dev/B:"), late, false);
    });
    // Call 1 was the opening request and call 2 is the held one. Releasing before call 2 has
    // arrived could catch the connection unused and miss the case.
    ASSERT_TRUE(device.owner.waitFor([&] { return device.owner.calls == 2; })) << "the request did not reach the device";

    pool.client.XreleaseConnection(C_deviceID, C_host, device.port());
    pool.client.XdropReleasedConnection(C_deviceID, C_host, device.port());
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()))
        << "the released connection stays listed while it is held";
    tick(); // the holder still waits for its reply on the old connection
    device.owner.release();
    holder.join();
    // The holder still got its reply over the old connection, although that was released and no
    // longer listed.
    EXPECT_GT(held.load(), 0);

    EXPECT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/C:"), reply, false), 0)
        << "the next use found the old connection instead of opening one";
    EXPECT_EQ(device.accepted(), 2u);
    tick();
    // One tick after the holder let go, only the new connection is counted.
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 1);
    EXPECT_TRUE(pool.client.XcheckTCPConnectionExists(C_deviceID, C_host, device.port()));
}

// The message goes to a device once per connection: a second call finds the connection open, still
// returns true and sends nothing.
TEST_F(DravikClientPool, TheStartupMessageGoesOutOnlyWhenTheConnectionIsOpenedForIt)
{
    DravikServer device;
    Pool pool(false);
    const std::string startup = frame("Subscribe /Dev/Mute:");

    EXPECT_TRUE(pool.client.XsendStartupMessage(C_deviceID, C_host, device.port(), false, startup.data(),
                                                static_cast<uint32_t>(startup.size())));
    EXPECT_TRUE(pool.client.XsendStartupMessage(C_deviceID, C_host, device.port(), false, startup.data(),
                                                static_cast<uint32_t>(startup.size())));
    EXPECT_TRUE(device.owner.waitFor([&] { return !device.owner.tcpMessages.empty(); }));
    // The second call would have sent its message by now, so the count of one is more than an
    // early reading.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(device.received(startup), 1u);

    // Once the connection was dropped, the next one carries it again.
    pool.client.XreleaseAllConnections();
    tick();
    EXPECT_TRUE(pool.client.XsendStartupMessage(C_deviceID, C_host, device.port(), false, startup.data(),
                                                static_cast<uint32_t>(startup.size())));
    // Two messages in total, the one from the first connection and the one from the connection
    // opened after the tick.
    EXPECT_TRUE(device.owner.waitFor([&] { return device.owner.tcpMessages.size() == 2; }));
}

// Without a connection the call returns true but sends nothing and opens none; only a send or a
// request made before gives the frames a way out.
TEST_F(DravikClientPool, PeriodicFramesGoOnlyOverAnOpenConnection)
{
    DravikServer device;
    Pool pool(false);
    const std::string first = frame("Update /Dev/A:1");
    const std::string second = frame("Update /Dev/B:2");
    // The two arrays belong together by index. The pointers lead into first and second, which must
    // outlive the calls.
    const juce::Array<const void*> frames { first.data(), second.data() };
    const juce::Array<uint32_t> lengths { static_cast<uint32_t>(first.size()), static_cast<uint32_t>(second.size()) };

    EXPECT_TRUE(pool.client.XsendPeriodicMessage(C_deviceID, C_host, device.port(), true, frames, lengths));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(device.accepted(), 0u);

    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Get /Dev/A:")));
    EXPECT_TRUE(pool.client.XsendPeriodicMessage(C_deviceID, C_host, device.port(), true, frames, lengths));
    EXPECT_TRUE(device.owner.waitFor([&] { return device.owner.tcpMessages.size() == 3; }));
    // The opening frame comes first, then the periodic frames in the order of the array.
    EXPECT_THAT(device.owner.tcp(), testing::ElementsAre(frame("Get /Dev/A:"), first, second));
}

// An asynchronous pool reads by itself and hands whole frames to its listeners, together with the
// ID, host and port under which the connection was opened.
TEST_F(DravikClientPool, FramesTheDeviceSendsUnaskedReachTheListenersWithTheDevicesAddress)
{
    DravikServer device;
    Pool pool(true);
    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Subscribe /Dev/Mute:")));
    // The server can send to its connections only once it has this one, and the message's arrival
    // shows that it does.
    ASSERT_TRUE(device.owner.waitFor([&] { return device.owner.tcpMessages.size() == 1; }));

    // Bytes outside any frame, then a pause, are dropped.
    const std::string noise = "noise\r\n";
    ASSERT_TRUE(device.server->XsendMessageToAllConnections(noise.data(), static_cast<uint32_t>(noise.size())));
    // Keeps the noise apart from the update, which must not be lost or have the noise in front of
    // it.
    std::this_thread::sleep_for(100ms);
    const std::string update = frame("Update /Dev/Mute:1");
    ASSERT_TRUE(device.server->XsendMessageToAllConnections(update.data(), static_cast<uint32_t>(update.size())));
    // A frame that arrives in two parts with a pause longer than the reader's wait.
    const std::string split = frame("UpdateStr /Dev/Name:Hall");
    // Ten bytes are the start byte and the nine letters of "UpdateStr", so the cut falls inside
    // the frame and the reader has to keep the part over its pause.
    ASSERT_TRUE(device.server->XsendMessageToAllConnections(split.data(), 10));
    std::this_thread::sleep_for(150ms);
    ASSERT_TRUE(device.server->XsendMessageToAllConnections(split.data() + 10, static_cast<uint32_t>(split.size() - 10)));

    ASSERT_TRUE(pool.listener.waitForCount(2));
    // Leaves time for a surplus frame, such as the noise or half of the split one, before the
    // exact count is checked.
    std::this_thread::sleep_for(50ms);
    const auto frames = pool.listener.all();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, update);
    EXPECT_EQ(frames[1].bytes, split);
    for (const auto& received : frames)
    {
        EXPECT_EQ(received.deviceID, C_deviceID);
        EXPECT_EQ(received.host, "127.0.0.1");
        EXPECT_EQ(received.port, device.port());
    }
}

// The reader thread of such a connection takes the incoming frames, so a caller could not wait for
// one of its own; the pool refuses before it sends.
TEST_F(DravikClientPool, AnAsynchronousConnectionRefusesRequestAndReply)
{
    DravikServer device;
    Pool pool(true);
    std::string reply;
    int result = 0;
    const auto lines = capturedLog([&] { result = pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply); });

    EXPECT_EQ(result, -1);
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikClientConnection->XsendMessageAndGetReply: Trying to send message "
                                              "and get reply on an async connection. This operation is NOT supported. Abort send!")));
    // A message sent in spite of the refusal would have arrived within this time.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(device.owner.tcp().empty());
}

// On a synchronous pool the two kinds of reply share one connection: the request's goes to its
// caller, the keep-alive's to the listeners.
TEST_F(DravikClientPool, KeepAliveGoesOutAtOnceAndThenEveryPeriodWithItsReplyForTheListeners)
{
    DravikServer device;
    // The two answers differ, so a reply that went the wrong way can be told by its text.
    device.owner.reply = [](const std::string& message) { return message == C_keepAlive ? C_ok : frame("Ok /Dev/A:1"); };
    Pool pool(false, C_keepAlive);

    std::string reply;
    ASSERT_GT(pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok /Dev/A:1"));

    // The first right away, then every 200 ms; the replies go to the pool's listeners.
    EXPECT_TRUE(device.owner.waitFor([&] { return std::count(device.owner.tcpMessages.begin(), device.owner.tcpMessages.end(), C_keepAlive) >= 3; }, 2000ms));
    // The first comes at once and two more take about 400 ms.
    ASSERT_TRUE(pool.listener.waitForCount(3));
    // A request's reply "Ok /Dev/A:1" among these frames would mean that the listeners had been
    // given what belongs to the caller.
    for (const auto& received : pool.listener.all())
    {
        EXPECT_EQ(received.bytes, C_ok);
        EXPECT_EQ(received.deviceID, C_deviceID);
    }
}

TEST_F(DravikClientPool, PeriodicSendsKeepTheirPaceWhenTheWallClockIsSetBack)
{
    // Declared first and therefore destroyed last, after the pool and the device have ended.
    const WallClockShiftReset restore;

    DravikServer device;
    Pool pool(true, C_keepAlive);
    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Subscribe /Dev/A:"), false));
    ASSERT_TRUE(device.owner.waitFor([&] { return std::count(device.owner.tcpMessages.begin(), device.owner.tcpMessages.end(), C_keepAlive) >= 1; }));

    // One hour back. A schedule that compares wall clock times would then send nothing for an
    // hour, far beyond the two seconds allowed below.
    setWallClockShiftMs(-3600 * 1000LL);
    // Counted after the shift, so that only later keep-alives count towards the three; at 200 ms
    // apart they need about 600 ms.
    const size_t before = device.received(C_keepAlive);
    EXPECT_TRUE(device.owner.waitFor([&] {
        return static_cast<size_t>(std::count(device.owner.tcpMessages.begin(), device.owner.tcpMessages.end(), C_keepAlive)) >= before + 3;
    }, 2000ms));
}

// A pool that looked up connections by the hash alone would give device B the connection of device
// A. Existence, opening and dropping are all tested with the pair.
TEST_F(DravikClientPool, DevicesWhoseKeysHashAlikeGetConnectionsOfTheirOwn)
{
    const juce::String keyA = XTCPDravikClient::XmakeConnectionKey(C_collidingIDA, C_host, 19150);
    const juce::String keyB = XTCPDravikClient::XmakeConnectionKey(C_collidingIDB, C_host, 19150);
    // These two conditions make the test meaningful: different keys, same hash.
    ASSERT_NE(keyA, keyB);
    ASSERT_EQ(keyA.hashCode(), keyB.hashCode());

    DravikServer device(19150);
    ASSERT_TRUE(device.listening);
    device.owner.reply = [](const std::string& message) { return frame("Ok " + message.substr(1, message.size() - 2)); };
    Pool pool(false);

    std::string reply;
    ASSERT_GT(pool.request(C_collidingIDA, 19150, frame("Get /Dev/A:"), reply), 0);
    // Only A has a connection so far; finding one for B would be the mix-up of equal hashes.
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_collidingIDB, C_host, 19150));
    ASSERT_GT(pool.request(C_collidingIDB, 19150, frame("Get /Dev/B:"), reply), 0);
    EXPECT_EQ(reply, frame("Ok Get /Dev/B:"));
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 2);
    EXPECT_EQ(device.accepted(), 2u);

    // Dropping one leaves the other.
    pool.client.XreleaseConnection(C_collidingIDA, C_host, 19150);
    tick();
    EXPECT_FALSE(pool.client.XcheckTCPConnectionExists(C_collidingIDA, C_host, 19150));
    EXPECT_TRUE(pool.client.XcheckTCPConnectionExists(C_collidingIDB, C_host, 19150));
}

// Four sends from three threads share one connection, and a send has to keep the others out until
// its last partial write. The received stream is then cut up again frame by frame.
TEST_F(DravikClientPool, FramesOfTwoThreadsNeverInterleaveOnTheWire)
{
    RawListener device;
    Pool pool(false);
    // Large enough that each frame needs many partial writes while the device is slow to read.
    const size_t payload = 1500 * 1000;
    const std::string frameA = frame("Upload /Dev/A:" + std::string(payload, 'a'));
    const std::string frameB = frame("Upload /Dev/B:" + std::string(payload, 'b'));

    std::atomic<int> failures { 0 };
    // The first send opens the connection. The other threads start after it was accepted, so they
    // find it in the pool rather than open their own.
    std::thread connector([&] {
        if (!pool.send(C_deviceID, device.port(), frameA))
            ++failures;
    });
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    std::thread other([&] {
        for (int i = 0; i < 2; ++i)
            if (!pool.send(C_deviceID, device.port(), frameB))
                ++failures;
    });
    std::thread more([&] {
        if (!pool.send(C_deviceID, device.port(), frameA))
            ++failures;
    });

    // Nothing is read during this time, so the socket buffers fill up and the senders meet in the
    // middle of a write.
    std::this_thread::sleep_for(300ms);
    // Returns after the two A and two B frames, about 6 MB in all, or after ten seconds with what
    // has come by then.
    const std::string stream = RawListener::read(connection, 2 * frameA.size() + 2 * frameB.size(), 10000ms);
    connector.join();
    other.join();
    more.join();
    EXPECT_EQ(failures.load(), 0);

    // The stream must be whole frames one after the other.
    size_t position = 0;
    int framesA = 0;
    int framesB = 0;
    // At each position a complete A or B frame must begin, and the position moves on by its whole
    // length. Their order is open, since it depends on the threads.
    while (position < stream.size())
    {
        if (stream.compare(position, frameA.size(), frameA) == 0)
        {
            ++framesA;
            position += frameA.size();
        }
        else if (stream.compare(position, frameB.size(), frameB) == 0)
        {
            ++framesB;
            position += frameB.size();
        }
        else
        {
            ADD_FAILURE() << "torn frame at byte " << position;
            // The position has not moved, so going on would report the same byte for ever.
            break;
        }
    }
    EXPECT_EQ(framesA, 2);
    EXPECT_EQ(framesB, 2);
}

// The device starts a frame and does not end it. The reader gives up at a fixed size, the request
// fails and the connection is of no further use.
TEST_F(DravikClientPool, AStreamWithoutFrameEndIsCutOffAtTheBoundAndTheConnectionClosed)
{
    RawListener device;
    Pool pool(false);
    std::string reply;
    std::atomic<int> result { 0 };

    std::thread requester([&] { result = pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply); });
    const int connection = device.accept();
    ASSERT_GE(connection, 0);
    // Once the request has been read, the bytes written below count as its reply and not as
    // something that came before it.
    ASSERT_EQ(RawListener::read(connection, frame("Get /Dev/A:").size()), frame("Get /Dev/A:"));

    std::vector<LoggedLine> lines;
    const auto start = std::chrono::steady_clock::now();
    lines = capturedLog([&] {
        // 3 MB are 3145728 bytes, well over the bound of 2097152 in the expected line. The "O"
        // after the escape is no hex digit, so the start byte stays 0x1b.
        RawListener::write(connection, "\x1bOk /Dev/A:" + std::string(3 * 1024 * 1024, 'x'));
        requester.join();
    });

    EXPECT_EQ(result.load(), -1);
    // Cut off by the bound, not by the reply time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    EXPECT_TRUE(anyLineContains(lines, "XTCPDravikClientConnection->xreadNextMessage: No frame end within 2097152 bytes"));
    // The connection closed by the reader still has to be taken out of the pool, and this is done
    // by the tick.
    tick();
    EXPECT_EQ(pool.client.XgetNumberOfConnections(), 0);
}

// No tick comes between the two sends: the second one has to notice the dead connection itself and
// open another within the same call.
TEST_F(DravikClientPool, AFrameForADeviceThatClosedTheConnectionGoesOutOnANewOne)
{
    RawListener device;
    Pool pool(false);

    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Set /Dev/A:1"), false));
    const int first = device.accept();
    ASSERT_GE(first, 0);
    ASSERT_EQ(RawListener::read(first, frame("Set /Dev/A:1").size()), frame("Set /Dev/A:1"));
    ::shutdown(first, SHUT_RDWR);
    // Lets the end of the connection reach the client's socket before the next send.
    std::this_thread::sleep_for(100ms);

    ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Set /Dev/A:2"), false));
    const int second = device.accept();
    ASSERT_GE(second, 0);
    // The frame arrives whole on the new connection, with nothing of the first one before it.
    EXPECT_EQ(RawListener::read(second, frame("Set /Dev/A:2").size()), frame("Set /Dev/A:2"));
}

// A device that stops reading in the middle of a large frame for longer than the write waits
// (busy with the previous request, say): the attempt after the one that gave up goes on where
// it stopped, and the device gets the frame once, whole.
TEST_F(DravikClientPool, AFrameWhoseWriteStallsMidwayReachesTheDeviceOnceWhole)
{
    RawListener device;
    Pool pool(false);
    // Too large for the buffers on both sides, so the send cannot finish while the device is not
    // reading.
    const std::string chunk = messageLargerThanTheSocketBuffers('u');

    LoggedLineWatch log;
    // Tells the reading side when the send has come back, with or without success.
    std::atomic<bool> returned { false };
    std::atomic<bool> sent { false };
    std::thread sender([&] {
        sent = pool.send(C_deviceID, device.port(), chunk, false);
        returned = true;
    });
    const int connection = device.accept();
    // A failed accept gives an empty stream instead of leaving the test, because the sender must
    // be joined first: destroying a running std::thread ends the program. The size check below
    // then fails.
    const std::string stream = connection < 0 ? std::string() : receiveAcrossAStalledWrite(
        connection, log, "XTCPDravikClientConnection->XsendMessage: Error writing TCP message to ", returned);
    sender.join();
    // The attempt that gave up had written part of the frame: its line gives what the last
    // write took.
    EXPECT_GT(retryLineResult(log.text(), "XTCPDravikClientConnection->XsendMessage: Error writing TCP message to "), 0) << log.text().substr(0, 2000);

    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), chunk.size());
    // The filling has no start byte in it, so a second one would mean that the frame was begun
    // again on the same connection.
    EXPECT_EQ(std::count(stream.begin(), stream.end(), '\x1b'), 1) << "frame starts on the wire";
    // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(stream == chunk);
}

// A device that breaks the connection off in the middle of a large frame: the attempt on the
// new connection carries the frame from its first byte.
TEST_F(DravikClientPool, AFrameWhoseConnectionIsResetMidwayGoesOutWholeOnANewOne)
{
    RawListener device;
    Pool pool(false);
    const std::string chunk = messageLargerThanTheSocketBuffers('u');
    std::atomic<bool> sent { false };
    std::thread sender([&] { sent = pool.send(C_deviceID, device.port(), chunk, false); });
    // The stream returned here must hold the complete frame: the device lost the first part with
    // the old connection, so going on from where the write stopped would leave the frame without
    // its beginning.
    const std::string stream = receiveAfterAResetMidway(device, chunk.size());
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(stream.size(), chunk.size());
    EXPECT_TRUE(stream == chunk);
}

// Bytes before an ESC are no frame and go as they come; a read still gives up once a buffer's
// worth of them has come: a device that streams such bytes does not keep a request waiting,
// nor the reader of an asynchronous connection holding the connection against its sends.
TEST_F(DravikClientPool, ADeviceThatStreamsBytesOutsideAFrameHoldsNeitherARequestNorASend)
{
    {
        SCOPED_TRACE("a request's reply read");
        RawListener device;
        Pool pool(false);
        std::atomic<bool> returned { false };
        std::atomic<int> result { 0 };
        std::thread requester([&] {
            std::string reply;
            result = pool.request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply);
            returned = true;
        });
        const int connection = device.accept();
        ASSERT_GE(connection, 0);
        // The request is taken off the socket first, so the streamed bytes meet a pool that is
        // waiting for the reply.
        ASSERT_EQ(RawListener::read(connection, frame("Get /Dev/A:").size()), frame("Get /Dev/A:"));
        DeviceStream stream(connection, 'A');
        EXPECT_TRUE(eventually([&] { return returned.load(); })) << "the request waits as long as the device streams";
        // Stopped whether or not the request has returned, so that the join below can come to an
        // end even after a failure.
        stream.stop();
        requester.join();
        // The streamed bytes are no reply, so the request fails instead of returning them.
        EXPECT_EQ(result.load(), -1);
    }
    {
        SCOPED_TRACE("a send beside the reader of an asynchronous connection");
        RawListener device;
        Pool pool(true);
        ASSERT_TRUE(pool.send(C_deviceID, device.port(), frame("Subscribe /Dev/A:"), false));
        const int connection = device.accept();
        ASSERT_GE(connection, 0);
        ASSERT_EQ(RawListener::read(connection, frame("Subscribe /Dev/A:").size()), frame("Subscribe /Dev/A:"));
        DeviceStream stream(connection, 'A');
        // More than a hundred written shows that the stream is running, so the send below has to
        // compete with a busy reader.
        ASSERT_TRUE(eventually([&] { return stream.written() > 100; }));

        std::atomic<bool> returned { false };
        std::atomic<bool> sent { false };
        std::thread sender([&] {
            sent = pool.send(C_deviceID, device.port(), frame("Set /Dev/A:1"), false);
            returned = true;
        });
        EXPECT_TRUE(eventually([&] { return returned.load(); })) << "the send waits as long as the device streams";
        stream.stop();
        sender.join();
        EXPECT_TRUE(sent);
        // The frame did go out while the device was streaming, not merely into a queue.
        EXPECT_EQ(RawListener::read(connection, frame("Set /Dev/A:1").size()), frame("Set /Dev/A:1"));
    }
}

// Stopping has two stages: new requests are turned away at once, while XstopClient returns only
// after the request under way has its reply.
TEST_F(DravikClientPool, StopWaitsForARequestUnderWayAndThenRefusesNewOnes)
{
    DravikServer device;
    device.owner.reply = [](const std::string&) { return C_ok; };
    auto pool = std::make_unique<Pool>(false);

    std::string reply;
    ASSERT_GT(pool->request(C_deviceID, device.port(), frame("Get /Dev/A:"), reply), 0);

    device.owner.hold();
    std::atomic<int> result { 0 };
    std::thread requester([&] {
        std::string late;
        result = pool->request(C_deviceID, device.port(), frame("Get /Dev/B:"), late);
    });
    // The second request has reached the device and is held there, so the stop that follows is
    // sure to find it under way.
    ASSERT_TRUE(device.owner.waitFor([&] { return device.owner.calls == 2; }));

    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        pool->client.XstopClient();
        stopped = true;
    });
    // Long enough for a stop that did not wait to have returned. The pool already reports that it
    // is not running.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(stopped.load());
    EXPECT_FALSE(pool->client.XisRunning());

    // Must come before the joins: the requester waits for this reply and the stopper waits for the
    // requester.
    device.owner.release();
    requester.join();
    EXPECT_GT(result.load(), 0);
    EXPECT_TRUE(eventually([&] { return stopped.load(); }, 3000ms));
    stopper.join();
    EXPECT_EQ(pool->client.XgetNumberOfConnections(), 0);

    // The refusal is a warning, which the error level would leave out of the captured lines. The
    // level is put back right after the send.
    XLogger::C_CurrentLogLevel = XLOG_WARNING;
    bool sent = true;
    const auto lines = capturedLog([&] { sent = pool->send(C_deviceID, device.port(), frame("Get /Dev/C:")); });
    XLogger::C_CurrentLogLevel = XLOG_ERROR;
    EXPECT_FALSE(sent);
    EXPECT_TRUE(containsLine(lines, { "WARNING", "XTCPDravikClient->xgetConnection: TCP client service NOT running or exiting!" }));
    EXPECT_TRUE(containsLine(lines, errorLine("XTCPDravikClient->XsendMessage: Failed to get connection! Aborted!")));
}

// The processor is a thread that sends one message through the pool and ends; XwasSent gives the
// outcome.
TEST_F(DravikClientPool, AGroupProcessorSendsItsCopyOnce)
{
    DravikServer device;
    Pool pool(false);
    XTCPDravikGroupMessageProcessor processor;
    {
        std::string group = frame("ProjectGroup /Int/Group:x");
        processor.XsetMessage(&pool.client, C_deviceID, C_host, device.port(), group.data(), static_cast<uint32_t>(group.size()));
        // Overwrites the source at the same length before the thread starts, so a processor that
        // had kept only the pointer would send a row of z.
        group.assign(group.size(), 'z'); // the processor holds its own copy
    }
    processor.startThread();
    ASSERT_TRUE(processor.waitForThreadToExit(5000));
    EXPECT_TRUE(processor.XwasSent());
    EXPECT_TRUE(device.owner.waitFor([&] { return device.owner.tcpMessages.size() == 1; }));
    EXPECT_THAT(device.owner.tcp(), testing::ElementsAre(frame("ProjectGroup /Int/Group:x")));
}

namespace
{
/** A listener that takes its time over each frame, as an owner busy with its own locks. */
class SlowListener : public XDravikProtocolListener
{
public:
    // Runs on the connection's reader thread. It sets entered before the wait and finished after
    // it, so a test can tell a listener at work from one that came to its end.
    void XdravikMessageHandler(uint64_t, const juce::String&, int, const juce::MemoryBlock&, uint32_t) override
    {
        std::lock_guard<std::mutex> guard(busy);
        entered = true;
        std::this_thread::sleep_for(600ms);
        finished = true;
    }

    // Held throughout the callback. A thread killed inside would leave it locked, which is what
    // the test tries afterwards.
    std::mutex busy;
    std::atomic<bool> entered { false };
    std::atomic<bool> finished { false };
};
} // namespace

// stopWaitMs is shorter than the listener's 600 ms, so the stop passes its own limit while the
// thread is still in the callback, and must go on waiting.
TEST_F(DravikClientPool, StopWaitsForAConnectionThreadBusyInAListenerInsteadOfKillingIt)
{
    DravikServer device;
    SlowListener owner;
    XTCPDravikClientTiming timing = fastTiming();
    timing.stopWaitMs = 100; // much shorter than the listener's work
    XTCPDravikClient pool;
    pool.XoverrideTiming(timing);
    pool.XaddDravikMessageListener(&owner);
    pool.XstartClient(true, nullptr, 0);

    const std::string subscribe = frame("Subscribe /Dev/A:");
    ASSERT_TRUE(pool.XsendMessage(C_deviceID, C_host, device.port(), false, subscribe.data(),
                                  static_cast<uint32_t>(subscribe.size())));
    ASSERT_TRUE(device.owner.waitFor([&] { return device.owner.tcpMessages.size() == 1; }));
    const std::string update = frame("Update /Dev/A:1");
    ASSERT_TRUE(device.server->XsendMessageToAllConnections(update.data(), static_cast<uint32_t>(update.size())));
    // Stopping before the listener was entered would test only an idle reader.
    ASSERT_TRUE(eventually([&] { return owner.entered.load(); }));

    pool.XstopClient();
    EXPECT_TRUE(owner.finished.load()) << "the thread was ended in the middle of the listener";
    // Getting the lock shows that the callback left its scope in the normal way; it is given back
    // before the mutex is destroyed.
    EXPECT_TRUE(owner.busy.try_lock());
    owner.busy.unlock();
    EXPECT_EQ(pool.XgetNumberOfConnections(), 0);
    pool.XremoveDravikMessageListener(&owner);
}

namespace
{
/** A listener that holds each frame until the test lets it go. */
class HoldingListener : public XDravikProtocolListener
{
public:
    // Blocks the reader thread inside the callback, for as long as the test wants the frame to be
    // under way.
    void XdravikMessageHandler(uint64_t, const juce::String&, int, const juce::MemoryBlock&, uint32_t) override
    {
        hold.enterAndWait();
    }

    DeliveryHold hold;
};
} // namespace

// The reader of an asynchronous connection holds a reference while it hands a frame to the
// listeners: the tick does not drop the connection under it, and drops it at the first tick
// after, once it is no longer used.
TEST_F(DravikClientPool, AConnectionWhoseReaderIsHandingAFrameOverIsNotDroppedByTheTick)
{
    DravikServer device;
    HoldingListener owner;
    auto pool = std::make_unique<XTCPDravikClient>();
    pool->XoverrideTiming(fastTiming());
    pool->XaddDravikMessageListener(&owner);
    pool->XstartClient(true, nullptr, 0);

    const std::string subscribe = frame("Subscribe /Dev/A:");
    ASSERT_TRUE(pool->XsendMessage(C_deviceID, C_host, device.port(), false, subscribe.data(),
                                   static_cast<uint32_t>(subscribe.size())));
    ASSERT_TRUE(device.owner.waitFor([&] { return device.owner.tcpMessages.size() == 1; }));
    const std::string update = frame("Update /Dev/A:1");
    ASSERT_TRUE(device.server->XsendMessageToAllConnections(update.data(), static_cast<uint32_t>(update.size())));
    // From here on the reader is inside the listener and holds its reference to the connection.
    ASSERT_TRUE(owner.hold.waitEntered());

    // The release makes the connection due for removal at the next tick, so only the reader's
    // reference can keep it.
    pool->XreleaseAllConnections();
    tick();
    EXPECT_EQ(pool->XgetNumberOfConnections(), 1) << "dropped while its frame was with the listener";

    owner.hold.release();
    // The tick is repeated because the reader thread needs a moment to return from the listener
    // and let go; a single tick could come too early.
    EXPECT_TRUE(eventually([&] {
        tick();
        return pool->XgetNumberOfConnections() == 0;
    }));
    // Ends the pool here, while the listener it still knows and the device exist.
    pool.reset();
}
