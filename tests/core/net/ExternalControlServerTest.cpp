// The external-control server on TCP 10007: lines handed to the listener with their
// connection's ID and answered with what it wrote (within the 1024-byte rule), connection IDs
// given and taken back, pushes to one connection, resets and suspensions that leave nothing
// dangling, and the broadcasts on UDP 10008.
#include "DravikServiceTestSupport.h"

#include "foundation/XThreadName.h"
#include "network/XTCPDravikProcessor.h"
#include "service/XExternalControlServer.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>

using namespace dravik::test;

namespace
{
class RecordingTextListener : public XDravik3rdPartyControlCommandListener
{
public:
    /** The answer to a line (the default echoes it after "OK "), and a reported length that
        differs from the answer's (the answer itself is cut to fit; -1: the answer's). Set under
        the lock: the line that uses them comes through a socket, which orders nothing between
        the test's thread and the server's. */
    void setAnswer(std::function<std::string(int, const std::string&)> answering, int reported = -1)
    {
        std::lock_guard<std::mutex> guard(mutex);
        answer = std::move(answering);
        reportedLength = reported;
    }

    void XDravik3rdPartyConnectionDetected(int id) override { record("detected " + std::to_string(id)); }
    void XDravik3rdPartyConnectionDisconnected(int id) override { record("disconnected " + std::to_string(id)); }

    void XProcessDravik3rdPartyControlCommand(int id, const char* request, unsigned int length, char* reply,
                                              unsigned int size, unsigned int& replyLength) override
    {
        const std::string line(request, length);
        record("line " + std::to_string(id) + " " + line);
        std::function<std::string(int, const std::string&)> answering;
        int reported = -1;
        {
            std::lock_guard<std::mutex> guard(mutex);
            answering = answer;
            reported = reportedLength;
        }
        const std::string text = answering(id, line);
        std::memcpy(reply, text.data(), std::min<size_t>(text.size(), size));
        replyLength = reported >= 0 ? unsigned(reported) : unsigned(text.size());
    }

    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return recorded;
    }

    bool waitFor(const std::string& event, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        return eventually(
            changed, guard, [&] { return std::find(recorded.begin(), recorded.end(), event) != recorded.end(); }, limit);
    }

private:
    void record(const std::string& event)
    {
        std::lock_guard<std::mutex> guard(mutex);
        recorded.push_back(event);
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> recorded;
    std::function<std::string(int, const std::string&)> answer = [](int, const std::string& line) {
        return "OK " + line;
    };
    int reportedLength = -1;
};

/** The lines the service itself logged (the server's threads log beside it). */
std::vector<LoggedLine> serviceLines(const std::vector<LoggedLine>& log)
{
    std::vector<LoggedLine> out;
    for (const auto& line : log)
        if (line.message.rfind("XDravik3rdPartyControlService", 0) == 0)
            out.push_back(line);
    return out;
}

// The settings, which hold the case's own identity, go back to their first-use values after it.
class ExternalControlServerTest : private FreshSettingsAfterwards, public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        setOwnAddress({ 192, 168, 1, 10 }, { 255, 255, 255, 0 });
        service.XaddDravik3rdPartyControlCommandListener(&listener);
    }

    void TearDown() override
    {
        service.XstopService();
        service.stopThread(2000);
        service.XremoveDravik3rdPartyControlCommandListener(&listener);
        SteppedTickTest::TearDown();
    }

    static void setOwnAddress(std::array<unsigned char, 4> ip, std::array<unsigned char, 4> mask)
    {
        auto* identity = new XDravikDeviceID();
        XSystemSetting::XgetInstance()->XinitializeSystemDevice(identity, C_deviceMac, "", juce::StringArray());
        identity->XsetDeviceIP(ip.data());
        identity->XsetDeviceSubnetMask(mask.data());
    }

    void start()
    {
        juce::Array<int> failed;
        ASSERT_TRUE(service.XstartService(failed));
        ASSERT_TRUE(failed.isEmpty());
    }

    XDravik3rdPartyControlService service;
    RecordingTextListener listener;
};
} // namespace

TEST_F(ExternalControlServerTest, LinesGoToTheListenerWithTheirConnectionAndAreAnswered)
{
    start();
    TcpPeer peer(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(peer.isConnected());
    ASSERT_TRUE(listener.waitFor("detected 1"));

    // Empty lines are skipped; each line is handed on with its CR.
    ASSERT_TRUE(peer.send("\r\rGET vol\rSET mute 1\r"));
    const std::string expected = "OK GET vol\rOK SET mute 1\r";
    EXPECT_EQ(expected, peer.receive(expected.size()));
    const auto events = listener.events();
    EXPECT_EQ((std::vector<std::string> { "detected 1", "line 1 GET vol\r", "line 1 SET mute 1\r" }), events);

    // An empty answer sends nothing.
    listener.setAnswer([](int, const std::string&) { return std::string(); });
    ASSERT_TRUE(peer.send("QUIET\r"));
    EXPECT_TRUE(listener.waitFor("line 1 QUIET\r"));
    EXPECT_EQ("", peer.receiveFor(200ms));
}

TEST_F(ExternalControlServerTest, AnswersUpToTheBufferSizeAreSentAndLargerOnesAreNot)
{
    start();
    TcpPeer peer(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(peer.isConnected());

    const auto full = [](int, const std::string&) { return std::string(1024, 'a'); };
    listener.setAnswer(full);
    ASSERT_TRUE(peer.send("FULL\r"));
    EXPECT_EQ(std::string(1024, 'a'), peer.receive(1024));

    listener.setAnswer(full, 1025);
    const auto log = capturedLog([&] {
        ASSERT_TRUE(peer.send("OVER\r"));
        EXPECT_EQ("", peer.receiveFor(300ms));
    });
    EXPECT_NE(std::find(log.begin(), log.end(),
                        errorLine("XDravik3rdPartyControlService::XtcpMessageHandler: reply message larger than "
                                  "provided buffer")),
              log.end());

    // The connection stays usable.
    listener.setAnswer([](int, const std::string&) { return std::string("fine\r"); });
    ASSERT_TRUE(peer.send("AGAIN\r"));
    EXPECT_EQ("fine\r", peer.receive(5));
}

TEST_F(ExternalControlServerTest, ConnectionsAreNumberedAndCanBePushedTo)
{
    start();
    TcpPeer first(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 1"));
    TcpPeer second(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 2"));
    EXPECT_EQ(2, service.XgetNumberOfConnections());

    EXPECT_TRUE(service.XtcpSendMessage(2, "PUSH 2\r", 7));
    EXPECT_EQ("PUSH 2\r", second.receive(7));
    EXPECT_EQ("", first.receiveFor(100ms));
    EXPECT_FALSE(service.XtcpSendMessage(3, "x", 1));

    // A closed connection is removed on the tick; its ID is handed out again.
    first.close();
    ASSERT_TRUE(eventually([&] {
        tick();
        return service.XgetNumberOfConnections() == 1;
    }));
    EXPECT_TRUE(listener.waitFor("disconnected 1"));
    EXPECT_FALSE(service.XtcpSendMessage(1, "x", 1));
    TcpPeer third(XDravik3rdPartyControlService::C_tcpPort);
    EXPECT_TRUE(eventually([&] {
        const auto events = listener.events();
        return std::count(events.begin(), events.end(), "detected 1") == 2;
    }));
    EXPECT_TRUE(service.XtcpSendMessage(1, "PUSH 1\r", 7));
    EXPECT_EQ("PUSH 1\r", third.receive(7));
}

// A peer that takes none of its pushes ends its connection once a push has waited its time:
// what followed a frame that was cut would be read as its rest, and every later push would
// wait as long, under the lock every connection's pushes and the accepts share. The other
// connections are served on.
TEST_F(ExternalControlServerTest, APeerThatTakesNoPushesIsClosedAndTheOthersAreServedOn)
{
    start();
    TcpPeer stuck(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 1"));
    TcpPeer other(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 2"));

    std::string push(64 * 1024, 'P');
    push.back() = '\r';
    constexpr int C_pushesToFillAnyBuffer = 4096; // 256 MiB
    int pushed = 0;
    while (pushed < C_pushesToFillAnyBuffer
           && service.XtcpSendMessage(1, push.data(), static_cast<unsigned int>(push.size())))
        ++pushed;
    ASSERT_LT(pushed, C_pushesToFillAnyBuffer) << "the peer's buffers never filled";

    EXPECT_FALSE(service.XtcpSendMessage(1, "x", 1));
    ASSERT_TRUE(eventually([&] {
        tick();
        const auto events = listener.events();
        return std::find(events.begin(), events.end(), "disconnected 1") != events.end();
    }));
    EXPECT_TRUE(stuck.closedByServer());

    EXPECT_TRUE(service.XtcpSendMessage(2, "PUSH 2\r", 7));
    EXPECT_EQ("PUSH 2\r", other.receive(7));
    ASSERT_TRUE(other.send("HELLO\r"));
    EXPECT_EQ("OK HELLO\r", other.receive(9));
}

TEST_F(ExternalControlServerTest, ResetDropsEveryConnectionAndStartsTheNumbersAgain)
{
    start();
    TcpPeer first(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 1"));
    TcpPeer second(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 2"));

    EXPECT_TRUE(service.XresetAllConnections());
    EXPECT_TRUE(first.closedByServer());
    EXPECT_TRUE(second.closedByServer());
    EXPECT_EQ(0, service.XgetNumberOfConnections());
    EXPECT_FALSE(service.XtcpSendMessage(2, "x", 1));

    TcpPeer again(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(again.isConnected());
    EXPECT_TRUE(eventually([&] {
        const auto events = listener.events();
        return std::count(events.begin(), events.end(), "detected 1") == 2;
    }));
    ASSERT_TRUE(again.send("HELLO\r"));
    EXPECT_EQ("OK HELLO\r", again.receive(9));
}

TEST_F(ExternalControlServerTest, AfterASuspensionNoConnectionIsLeftToSendTo)
{
    start();
    TcpPeer peer(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 1"));

    // The processors are deleted with the server: a push must find nothing, not a freed one.
    EXPECT_TRUE(service.XsuspendService());
    EXPECT_FALSE(service.XisServerRunning());
    EXPECT_FALSE(service.XtcpSendMessage(1, "x", 1));
    EXPECT_EQ(0, service.XgetNumberOfConnections());
    EXPECT_TRUE(peer.closedByServer());

    EXPECT_TRUE(service.XresumeServie());
    TcpPeer again(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(again.isConnected());
    ASSERT_TRUE(eventually([&] { return service.XgetNumberOfConnections() == 1; }));
    EXPECT_TRUE(service.XtcpSendMessage(1, "back\r", 5));
    EXPECT_EQ("back\r", again.receive(5));
}

namespace
{
struct CloseCase
{
    const char* name;
    void (*close)(XDravik3rdPartyControlService& service);
};

void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

const CloseCase C_closeCases[] = {
    { "Stop", [](XDravik3rdPartyControlService& service) { EXPECT_TRUE(service.XstopService()); } },
    { "Suspend", [](XDravik3rdPartyControlService& service) { EXPECT_TRUE(service.XsuspendService()); } },
    { "Reset", [](XDravik3rdPartyControlService& service) { EXPECT_TRUE(service.XresetAllConnections()); } },
};

class ExternalControlClose : public ExternalControlServerTest, public testing::WithParamInterface<CloseCase>
{
};
} // namespace

// The server's accept loop is woken by a connection of the service's own as it closes (and a
// reset follows every netlist start): that connection is nobody's, is refused by nobody, and
// leaves no line but the TCP server's own about its loop.
TEST_P(ExternalControlClose, LogsNoErrorOfTheServiceAndTellsTheListenerOfNoConnection)
{
    start();
    TcpPeer peer(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(listener.waitFor("detected 1"));
    const std::string accepting =
        XThreadName::XkernelName("TCP Server Thread :" + std::to_string(XDravik3rdPartyControlService::C_tcpPort));
    ASSERT_TRUE(eventually([&] { return threadWaitsInAccept(accepting); }));

    const auto log = capturedLog([&] { GetParam().close(service); });
    EXPECT_EQ(std::vector<LoggedLine> {}, serviceLines(log));
    for (const auto& line : log)
        EXPECT_EQ(0u, line.message.rfind("XTCPServer->", 0)) << line;
    EXPECT_TRUE(peer.closedByServer());
    EXPECT_EQ((std::vector<std::string> { "detected 1" }), listener.events());
}

INSTANTIATE_TEST_SUITE_P(Closes, ExternalControlClose, testing::ValuesIn(C_closeCases),
                         [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(ExternalControlServerTest, AResetDoesNotWaitForALineThatPushesMeanwhile)
{
    // A line whose handling pushes to its connection while a reset drops that connection: the
    // reset must not hold the connection lock while it waits for the connection to end.
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    std::atomic<bool> entered { false };
    std::atomic<int> pushResult { -1 };
    listener.setAnswer([&](int id, const std::string& line) {
        if (line == "HOLD\r")
        {
            entered = true;
            std::unique_lock<std::mutex> guard(gateMutex);
            gate.wait(guard, [&] { return open; });
            pushResult = service.XtcpSendMessage(id, "late\r", 5) ? 1 : 0;
        }
        return std::string();
    });
    start();
    TcpPeer peer(XDravik3rdPartyControlService::C_tcpPort);
    ASSERT_TRUE(peer.send("HOLD\r"));
    ASSERT_TRUE(eventually([&] { return entered.load(); }));

    std::atomic<bool> resetDone { false };
    std::thread reset([&] {
        service.XresetAllConnections();
        resetDone = true;
    });
    std::this_thread::sleep_for(300ms);
    {
        std::lock_guard<std::mutex> guard(gateMutex);
        open = true;
    }
    gate.notify_all();

    EXPECT_TRUE(eventually([&] { return resetDone.load(); }, 5000ms));
    reset.join();
    EXPECT_EQ(0, pushResult.load());
    EXPECT_TRUE(service.XisServerRunning());
}

TEST_F(ExternalControlServerTest, OnlyAnIDAConnectionHoldsIsGivenBack)
{
    start();
    // Connections handed over directly, as the server does.
    XTCPDravik3rdPartyControlProcessor withoutID(nullptr, nullptr);
    XTCPDravik3rdPartyControlProcessor first(nullptr, nullptr);
    XTCPDravik3rdPartyControlProcessor second(nullptr, nullptr);

    const auto log = serviceLines(capturedLog([&] { service.XtcpConnectionRemovedHandler(&withoutID, 10007); }));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("ERROR  ", log.front().level);

    service.XtcpConnectionCreatedHandler(&first, 10007);
    EXPECT_EQ(1, first.XgetConnectionID());
    const auto duplicate = serviceLines(capturedLog([&] { service.XtcpConnectionCreatedHandler(&first, 10007); }));
    EXPECT_EQ(std::vector<LoggedLine> { errorLine("XDravik3rdPartyControlService::XtcpConnectionCreatedHandler: duplicate "
                                                  "TCP connection detected. ignore this new one!") },
              duplicate);

    // A removal of a connection the table does not hold frees nothing either.
    service.XtcpConnectionRemovedHandler(&withoutID, 10007);
    service.XtcpConnectionCreatedHandler(&second, 10007);
    EXPECT_EQ(2, second.XgetConnectionID());
    EXPECT_EQ((std::vector<std::string> { "detected 1", "detected 2" }), listener.events());

    service.XtcpConnectionRemovedHandler(&first, 10007);
    EXPECT_TRUE(listener.waitFor("disconnected 1"));
    EXPECT_EQ(1, service.XgetNumberOfConnections());
    service.XtcpConnectionRemovedHandler(&second, 10007);
}

TEST_F(ExternalControlServerTest, BroadcastsGoToTheOwnSubnetAndToEveryNetwork)
{
    BroadcastListener udp(XDravik3rdPartyControlService::C_udpPort);
    ASSERT_TRUE(udp.isBound());
    start();

    // Here both broadcasts are steered to the loopback broadcast: one copy reaches it, not two.
    EXPECT_TRUE(service.XudpSendBroadcastMessage("NOTIFY 1\r", 9));
    EXPECT_EQ((std::vector<std::string> { "NOTIFY 1\r" }), udp.receive(1));
    EXPECT_TRUE(udp.receiveFor(200ms).empty());

    // The own broadcast address is every network's: once is enough.
    setOwnAddress({ 10, 0, 0, 5 }, { 0, 0, 0, 0 });
    EXPECT_TRUE(service.XudpSendBroadcastMessage("NOTIFY 2\r", 9));
    EXPECT_EQ(std::vector<std::string> { "NOTIFY 2\r" }, udp.receive(1));
    EXPECT_TRUE(udp.receiveFor(200ms).empty());

    for (const char* bytes : { "", static_cast<const char*>(nullptr) })
    {
        const auto log = serviceLines(capturedLog([&] { EXPECT_FALSE(service.XudpSendBroadcastMessage(bytes, 0)); }));
        EXPECT_EQ(std::vector<LoggedLine> { errorLine("XDravik3rdPartyControlService::XudpSendBroadcastMessage: Error "
                                                      "writing UDP message to remote") },
                  log);
    }
    EXPECT_TRUE(udp.receiveFor(100ms).empty());
}

TEST_F(ExternalControlServerTest, ATakenPortIsReportedAndBroadcastsStillWork)
{
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    // Address reuse lets it take the port that a connection of an earlier case left in
    // TIME_WAIT; listening, it still keeps the service's server off the port.
    const int reuse = 1;
    ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(XDravik3rdPartyControlService::C_tcpPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(0, ::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, ::listen(holder, 1));
    BroadcastListener udp(XDravik3rdPartyControlService::C_udpPort);

    juce::Array<int> failed { 1, 2 };
    EXPECT_FALSE(service.XstartService(failed));
    EXPECT_EQ(juce::Array<int> { XDravik3rdPartyControlService::C_tcpPort }, failed);
    EXPECT_FALSE(service.XisServerRunning());
    EXPECT_TRUE(service.XudpSendBroadcastMessage("STILL\r", 6));
    EXPECT_EQ(std::vector<std::string> { "STILL\r" }, udp.receive(1));
    ::close(holder);
}

TEST_F(ExternalControlServerTest, TheServiceThreadEndsWhenTheServiceStops)
{
    start();
    service.startThread();
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(service.isThreadRunning());
    EXPECT_TRUE(service.XstopService());
    EXPECT_TRUE(service.waitForThreadToExit(1000));
    EXPECT_FALSE(service.XisServerRunning());
    // The UDP client went with it.
    const auto log = serviceLines(capturedLog([&] { EXPECT_FALSE(service.XudpSendBroadcastMessage("x\r", 2)); }));
    EXPECT_EQ(1u, log.size());
}
