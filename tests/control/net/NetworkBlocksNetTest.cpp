// The network byte-stream blocks of a control schematic over loopback in the test's own
// network namespace: datagrams forwarded from the UDP server block to the UDP client block one
// per pass, the TCP server block sending to all clients or to the last sender (also after that
// sender went, to the connection given its ID next), the TCP client block's Connecting for exactly one pass, and the bounded queue.
#include "NetTestSupport.h"

#include "../modules/BlockTestKit.h"
#include "../../core/CapturedLog.h"

#include "modules/XCTLNetworkBlocks.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
constexpr int C_udpInPort = 20101;
constexpr int C_tcpInPort = 20102;

class NetworkBlocksTest : public SteppedTickTest
{
protected:
    ScopedTestRows testRows;
    ScopedControlEngineObjects objects;
    BlockTestKit kit;

    /** A setting of the block (mod type 0, channel 255). */
    static StartValue setting(int param, int valueType, const juce::String& value)
    {
        return { 0, 255, param, valueType, value };
    }

    /** Passes, with the network tick between them, until the condition holds (bounded). */
    bool passUntil(const std::function<bool(const std::vector<BlockTestKit::Report>&)>& condition)
    {
        return eventually([&] {
            tick();
            return condition(kit.pass());
        });
    }
};

TEST_F(NetworkBlocksTest, DatagramsAreForwardedFromTheUDPServerToTheUDPClientOnePerPass)
{
    UdpPeer peer;
    // BUDPIN_C (1) -> buffer 2 -> BUDPOUTC (2) -> the peer.
    ASSERT_TRUE(kit.load(blockElement(800003, 1, 0, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                                      pointElements({}, { 19 }) + currentValues({ setting(1, 2, juce::String(C_udpInPort)) }))
                             + blockElement(800005, 2, 1, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 0, 0),
                                            pointElements({ 19 }, {})
                                                + currentValues({ setting(1, 3, "127.0.0.1"),
                                                                  setting(2, 2, juce::String(peer.port())) })),
                         2));
    auto* in = kit.block<XCTLBUDPIN_CComponent>(1);
    ASSERT_NE(in, nullptr);
    kit.pass();

    // One after the other: the server's pool threads may hand over two datagrams of a burst in
    // either order.
    ASSERT_TRUE(peer.sendTo(C_udpInPort, std::string("A\r")));
    ASSERT_TRUE(eventually([&] { return in->XgetQueuedMessageCount() == 1; }));
    ASSERT_TRUE(peer.sendTo(C_udpInPort, std::string("B")));
    ASSERT_TRUE(eventually([&] { return in->XgetQueuedMessageCount() == 2; }));

    auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(1, 255, 0)), ElementsAre("410d"));
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(2, 255, 0)), ElementsAre("410d"));
    reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(1, 255, 0)), ElementsAre("42"));
    EXPECT_THAT(kit.pass(), IsEmpty());

    EXPECT_EQ(peer.receiveOne(C_WaitLimit), std::optional<std::string>("A\r"));
    EXPECT_EQ(peer.receiveOne(C_WaitLimit), std::optional<std::string>("B"));
}

/** Counts the early passes a block asks for. */
struct CountingListener : XCTLModuleListener
{
    void XrequestControllerProcessing() override { ++requests; }
    std::atomic<int> requests { 0 };
};

TEST_F(NetworkBlocksTest, EveryDeliveryAndEveryMessageLeftWaitingAsksForAnEarlyPass)
{
    UdpPeer peer;
    ASSERT_TRUE(kit.load(blockElement(800003, 1, 0, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                                      pointElements({}, { 19 }) + currentValues({ setting(1, 2, juce::String(C_udpInPort)) })),
                         2));
    auto* in = kit.block<XCTLBUDPIN_CComponent>(1);
    ASSERT_NE(in, nullptr);
    CountingListener listener;
    in->XaddModuleChangeRequestListener(&listener);
    in->XaddModuleChangeRequestListener(&listener); // registered once
    in->XaddModuleChangeRequestListener(nullptr);

    ASSERT_TRUE(peer.sendTo(C_udpInPort, std::string("x")));
    ASSERT_TRUE(eventually([&] { return listener.requests == 1; }));
    kit.pass();
    EXPECT_EQ(in->XgetQueuedMessageCount(), 0);
    EXPECT_EQ(listener.requests, 1);

    ASSERT_TRUE(peer.sendTo(C_udpInPort, std::string("a")));
    ASSERT_TRUE(peer.sendTo(C_udpInPort, std::string("b")));
    // Each delivery asks once; its request may follow the message into the queue.
    ASSERT_TRUE(eventually([&] { return in->XgetQueuedMessageCount() == 2 && listener.requests == 3; }));
    const int before = listener.requests;
    kit.pass(); // one delivered, one waits: another early pass is asked for
    EXPECT_EQ(listener.requests, before + 1);
    kit.pass();
    EXPECT_EQ(listener.requests, before + 1);
    in->XremoveModuleChangeRequestListener(&listener);
}

TEST_F(NetworkBlocksTest, TheReceiveQueueIsBoundedAndCountsWhatItDrops)
{
    UdpPeer peer;
    ASSERT_TRUE(kit.load(blockElement(800003, 1, 0, "NUM_IN=\"1\"" + bufferAttributes(0, 0, 1, 2),
                                      pointElements({}, { 19 }) + currentValues({ setting(1, 2, juce::String(C_udpInPort)) })),
                         2));
    auto* in = kit.block<XCTLBUDPIN_CComponent>(1);
    ASSERT_NE(in, nullptr);
    const int sent = XCTLNetworkBlock::C_maxQueuedMessages + 20;
    for (int i = 0; i < sent; ++i)
    {
        // One at a time: the socket and the server's processors may not keep a burst whole.
        ASSERT_TRUE(peer.sendTo(C_udpInPort, "m" + std::to_string(i)));
        ASSERT_TRUE(eventually([&] { return in->XgetQueuedMessageCount() + in->XgetDroppedMessageCount() == i + 1; }));
    }
    EXPECT_EQ(in->XgetQueuedMessageCount(), XCTLNetworkBlock::C_maxQueuedMessages);
    EXPECT_EQ(in->XgetDroppedMessageCount(), 20);
}

TEST_F(NetworkBlocksTest, TheUDPServerThatSendsAnswersFromItsOwnPort)
{
    constexpr int localPort = 20103;
    UdpPeer peer;
    // BUDPIO_C (5): Tx on buffer 2, Rx on buffer 3.
    ASSERT_TRUE(kit.load(blockElement(800007, 5, 0, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 1, 3),
                                      pointElements({ 19 }, { 19 })
                                          + currentValues({ setting(2, 3, "127.0.0.1"), setting(3, 2, juce::String(peer.port())),
                                                            setting(4, 2, juce::String(localPort)) })),
                         3));
    auto* block = kit.block<XCTLBUDPIO_CComponent>(5);
    ASSERT_NE(block, nullptr);
    kit.pass();

    ASSERT_TRUE(peer.sendTo(localPort, std::string("hi")));
    ASSERT_TRUE(eventually([&] { return block->XgetQueuedMessageCount() == 1; }));
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), kit.target(5, 255, 1)), ElementsAre("6869"));

    kit.write(2, juce::MemoryBlock("ok", 2));
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), kit.target(5, 255, 0)), ElementsAre("6f6b"));
    EXPECT_EQ(peer.receiveOne(C_WaitLimit), std::optional<std::string>("ok"));
}

// A server that cannot listen is kept without a socket: the block receives nothing, and each
// of its sends fails and is logged.
TEST_F(NetworkBlocksTest, TheUDPServerThatSendsOnAPortItCannotHaveLogsEverySendThatFails)
{
    UdpPeer occupant; // holds its port without port reuse, so no other socket can bind it
    UdpPeer peer;
    const auto started = capturedLog([&] {
        ASSERT_TRUE(kit.load(blockElement(800007, 5, 0, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 1, 3),
                                          pointElements({ 19 }, { 19 })
                                              + currentValues({ setting(2, 3, "127.0.0.1"), setting(3, 2, juce::String(peer.port())),
                                                                setting(4, 2, juce::String(occupant.port())) })),
                             3));
    });
    EXPECT_THAT(started, testing::Contains(errorLine("XCTLBUDPIO_CComponent::XinitializeProcessControl: Error setting up UDP Server Port : "
                                                     + std::to_string(occupant.port()))));
    auto* block = kit.block<XCTLBUDPIO_CComponent>(5);
    ASSERT_NE(block, nullptr);
    EXPECT_FALSE(block->XisProcessingNeeded());

    const struct
    {
        std::string bytes;
        const char* hex;
    } sends[] = { { "ok", "6f6b" }, { "again", "616761696e" } };
    for (const auto& send : sends)
    {
        kit.write(2, juce::MemoryBlock(send.bytes.data(), send.bytes.size()));
        std::vector<BlockTestKit::Report> reports;
        const auto lines = capturedLog([&] { reports = kit.pass(); });
        EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(5, 255, 0)), ElementsAre(send.hex));
        EXPECT_THAT(lines, testing::Contains(errorLine("XCTLBUDPIO_CComponent::XprocessControlModule: Error sending UDP message to remote "
                                                       "127.0.0.1:" + std::to_string(peer.port()))))
            << send.bytes;
    }
}

class TCPServerBlockTest : public NetworkBlocksTest
{
protected:
    /** BTCPIN_C (component 3): Tx on buffer 2, Rx on buffer 3. */
    XCTLBTCPIN_CComponent* load(int txDest)
    {
        const bool ok = kit.load(blockElement(800002, 3, 0, "NUM_IN=\"1\"" + bufferAttributes(1, 2, 1, 3),
                                              pointElements({ 19 }, { 19 })
                                                  + currentValues({ setting(2, 0, juce::String(C_tcpInPort)),
                                                                    setting(3, 0, juce::String(txDest)),
                                                                    setting(4, 0, "3") })),
                                 3);
        return ok ? kit.block<XCTLBTCPIN_CComponent>(3) : nullptr;
    }

    void send(const std::string& bytes)
    {
        kit.write(2, juce::MemoryBlock(bytes.data(), bytes.size()));
        kit.pass();
    }
};

TEST_F(TCPServerBlockTest, TxGoesToEveryClient)
{
    auto* server = load(0);
    ASSERT_NE(server, nullptr);
    TcpPeer a(C_tcpInPort), b(C_tcpInPort), c(C_tcpInPort);
    ASSERT_TRUE(eventually([&] { return server->XgetConnectionCount() == 3; }));
    send("hi");
    EXPECT_EQ(a.receive(2), "hi");
    EXPECT_EQ(b.receive(2), "hi");
    EXPECT_EQ(c.receive(2), "hi");
}

TEST_F(TCPServerBlockTest, TxGoesToTheLastSenderAndToTheNewcomerGivenItsIDOnceThatSenderWent)
{
    auto* server = load(1);
    ASSERT_NE(server, nullptr);
    TcpPeer a(C_tcpInPort);
    auto b = std::make_unique<TcpPeer>(C_tcpInPort);
    ASSERT_TRUE(eventually([&] { return server->XgetConnectionCount() == 2; }));

    // Nobody has sent yet: reported, sent nowhere.
    kit.write(2, juce::MemoryBlock("x", 1));
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), kit.target(3, 255, 0)), ElementsAre("78"));

    ASSERT_TRUE(b->send("q"));
    ASSERT_TRUE(passUntil([&](const auto&) { return kit.wasChanged(3); }));
    send("to b");
    EXPECT_EQ(b->receive(4), "to b");

    // b goes; a newcomer, given b's released ID, is the client the Tx goes to, a stays out.
    b.reset();
    ASSERT_TRUE(eventually([&] {
        tick();
        return server->XgetConnectionCount() == 1;
    }));
    TcpPeer newcomer(C_tcpInPort);
    ASSERT_TRUE(eventually([&] { return server->XgetConnectionCount() == 2; }));
    send("to new");
    EXPECT_EQ(newcomer.receive(6), "to new");
    EXPECT_EQ(a.receiveFor(std::chrono::milliseconds(200)), "");
}

TEST_F(TCPServerBlockTest, TheLastSendersIDOutlivesItsConnectionAndNamesTheConnectionGivenItNext)
{
    auto* server = load(1);
    ASSERT_NE(server, nullptr);
    const auto connections = [&](int count) {
        return eventually([&] {
            tick();
            return server->XgetConnectionCount() == count;
        });
    };
    auto a = std::make_unique<TcpPeer>(C_tcpInPort);
    ASSERT_TRUE(connections(1));
    auto b = std::make_unique<TcpPeer>(C_tcpInPort);
    ASSERT_TRUE(connections(2));
    // b (connection 2) is the last sender; then both go, b first.
    ASSERT_TRUE(b->send("q"));
    ASSERT_TRUE(passUntil([&](const auto&) { return kit.wasChanged(3); }));
    b.reset();
    ASSERT_TRUE(connections(1));
    a.reset();
    ASSERT_TRUE(connections(0));

    // The released IDs are handed out again, 1 before 2: the first newcomer is not the last
    // client, the one given the last sender's ID is.
    TcpPeer first(C_tcpInPort);
    ASSERT_TRUE(connections(1));
    TcpPeer second(C_tcpInPort);
    ASSERT_TRUE(connections(2));
    send("to 2");
    EXPECT_EQ(second.receive(4), "to 2");
    EXPECT_EQ(first.receiveFor(std::chrono::milliseconds(200)), "");
}

// A message is queued and the early pass asked for before its connection counts as the last
// sender: a pass that runs in between still sends to the sender before.
TEST_F(TCPServerBlockTest, AMessageMakesItsSenderTheLastOnceItsPassIsAskedFor)
{
    auto* server = load(1);
    ASSERT_NE(server, nullptr);
    TcpPeer a(C_tcpInPort), b(C_tcpInPort);
    ASSERT_TRUE(eventually([&] { return server->XgetConnectionCount() == 2; }));
    ASSERT_TRUE(a.send("q"));
    ASSERT_TRUE(passUntil([&](const auto&) { return kit.wasChanged(3); }));

    struct PassOnRequest : XCTLModuleListener
    {
        explicit PassOnRequest(std::function<void()> pass) : pass(std::move(pass)) {}
        void XrequestControllerProcessing() override
        {
            if (ran.exchange(true))
                return;
            pass();
            done = true;
        }
        std::function<void()> pass;
        std::atomic<bool> ran { false }, done { false };
    } early([this] { send("tx"); });
    server->XaddModuleChangeRequestListener(&early);
    ASSERT_TRUE(b.send("r"));
    ASSERT_TRUE(eventually([&] { return early.done.load(); }));
    server->XremoveModuleChangeRequestListener(&early);
    EXPECT_EQ(a.receive(2), "tx");
    EXPECT_EQ(b.receiveFor(std::chrono::milliseconds(200)), "");
}

TEST_F(NetworkBlocksTest, TheTCPClientIsConnectingForExactlyOnePass)
{
    // BTCPIN_C (3) as the far end; BTCPOUTC (4): Tx on 5; Rx 6, Connecting 7, Connected 8.
    ASSERT_TRUE(kit.load(blockElement(800002, 3, 0, "NUM_IN=\"1\"" + bufferAttributes(1, 0, 1, 3),
                                      pointElements({ 19 }, { 19 })
                                          + currentValues({ setting(2, 0, juce::String(C_tcpInPort)), setting(4, 0, "3") }))
                             + blockElement(800004, 4, 1, "NUM_IN=\"1\"" + bufferAttributes(1, 5, 3, 6),
                                            pointElements({ 19 }, { 19, 17, 17 })
                                                + currentValues({ setting(4, 3, "127.0.0.1"),
                                                                  setting(5, 2, juce::String(C_tcpInPort)),
                                                                  setting(6, 1, "1") })),
                         8));
    kit.pass();
    EXPECT_FALSE(kit.isValid(7));

    kit.write(5, juce::MemoryBlock("ping", 4));
    auto reports = kit.pass();
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 2)), ElementsAre("1"));
    EXPECT_TRUE(static_cast<bool>(kit.value(7)));
    const auto first = reports;
    reports = kit.pass();
    reports.insert(reports.begin(), first.begin(), first.end());
    EXPECT_THAT(BlockTestKit::reportedUnder(reports, kit.target(4, 255, 2)), ElementsAre("1", "0"));
    EXPECT_FALSE(static_cast<bool>(kit.value(7)));

    // The server block takes the bytes; the client reports itself connected.
    std::vector<std::string> received = BlockTestKit::reportedUnder(reports, kit.target(3, 255, 1));
    bool connected = ! BlockTestKit::reportedUnder(reports, kit.target(4, 255, 3)).empty();
    EXPECT_TRUE(passUntil([&](const std::vector<BlockTestKit::Report>& r) {
        for (const auto& text : BlockTestKit::reportedUnder(r, kit.target(3, 255, 1)))
            received.push_back(text);
        connected = connected || ! BlockTestKit::reportedUnder(r, kit.target(4, 255, 3)).empty();
        return ! received.empty() && connected;
    }));
    EXPECT_THAT(received, ElementsAre("70696e67"));

    // A second send on the open connection is not a new attempt.
    kit.write(5, juce::MemoryBlock("x", 1));
    EXPECT_THAT(BlockTestKit::reportedUnder(kit.pass(), kit.target(4, 255, 2)), IsEmpty());
}
} // namespace
