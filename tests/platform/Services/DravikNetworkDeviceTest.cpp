// The device-protocol front end end to end on the host board: the board logic with a netlist
// on the simulated cores, the four handler threads, the "Meters" task, and the front end
// started as the daemon starts it, with the protocol service on its real ports. A client
// speaks the protocol over TCP as the design software does: writes reach the cores and read
// back, subscriptions deliver changes to every connection, a preset asked for by a write is
// recalled before the answer, and whatever a client sends is answered without harm. Each case
// runs in a network namespace of its own, so the fixed ports are free.
#include "support/IOTaskTestBoard.h"
#include "support/NetlistTestBoard.h"
#include "support/ProcessTick.h"

#include "Commands/NetlistRunCommand.h"
#include "Dispatch/TimerEventManager.h"
#include "Models/ModelSelect.h"
#include "Services/CurrentValue.h"
#include "Services/DravikNetwork.h"
#include "Services/NetworkGpio.h"
#include "Startup/DaemonLinks.h"
#include "identity/XDravikDeviceID.h"
#include "network/XBroadcastAddress.h"
#include "network/XTCPProcessor.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace dravik::test;

namespace
{
const std::string C_Gain1 = "/DSP/Gain_0/12/0/3/0/9"; // core 1, dynamic module 5
const std::string C_Gain2 = "/DSP/Gain_0/12/0/4/0/9";
const std::string C_Meter = "/DSP/Meter_0/30/1/0/0/2"; // core 2, dynamic module 7, read back
const std::string C_Text = "/D_B/Text_0/40/2/0/0/1";
const std::string C_Recalled = "/DSP/DVKCPU_0/1/7/255/0/0";
const std::string C_Level = "/DSP/Level_0/12/9/5/0/1"; // read back without subscription

using Segments = std::map<std::string, std::string>;

struct Frame
{
    OrvaneDravikCommandID command = DravikCommand_Any;
    Segments segments;
};

std::unique_ptr<XDravikMessage> message_of_kind(OrvaneDravikCommandID command)
{
    switch (XDravikMessage::C_protocolCommandMsgType[command])
    {
        case DravikMessageType_String: return std::unique_ptr<XDravikMessage>(new XDravikStringMessage());
        case DravikMessageType_Binary: return std::unique_ptr<XDravikMessage>(new XDravikBinaryMessage());
        default: return std::unique_ptr<XDravikMessage>(new XDravikNumericMessage());
    }
}

/** A frame of one command with one segment per pair. */
std::string frame_with(OrvaneDravikCommandID command, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::unique_ptr<XDravikMessage> message = message_of_kind(command);
    message->XinitializeMessage(command);
    for (const auto& pair : pairs)
        message->XaddSegment(command, pair.first.data(), static_cast<uint32_t>(pair.first.size()), pair.second.data(),
                             static_cast<uint32_t>(pair.second.size()));
    return frame_of(*message);
}

/** A client connection to one of the device's ports, plain sockets. */
class Peer
{
public:
    explicit Peer(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    ~Peer() { close(); }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool write(const std::string& bytes)
    {
        return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    /** The next frame (its bytes up to and with its CR), "" when none comes within the
        (scaled) limit. */
    std::string next_bytes(std::chrono::milliseconds limit = C_WaitLimit)
    {
        return bytes_until(std::chrono::steady_clock::now() + scaled(limit));
    }

    /** The next frame; an "Ok" is read in the form of the request it answers. */
    Frame next(std::chrono::milliseconds limit = C_WaitLimit, OrvaneDravikCommandID request = DravikCommand_Set)
    {
        return frame_until(std::chrono::steady_clock::now() + scaled(limit), request);
    }

    /** The next frame that carries the key (other pushes are passed over). */
    Frame next_with(const std::string& key, std::chrono::milliseconds limit = C_WaitLimit)
    {
        const auto end = std::chrono::steady_clock::now() + scaled(limit);
        for (;;)
        {
            Frame frame = frame_until(end);
            if (frame.command == DravikCommand_Any || frame.segments.count(key) != 0)
                return frame;
        }
    }

    Frame ask(OrvaneDravikCommandID command, const std::string& key, const std::string& value = "0")
    {
        write(frame_with(command, {{key, value}}));
        return next(C_WaitLimit, command);
    }

    bool connected = false;

private:
    using Deadline = std::chrono::steady_clock::time_point;

    std::string bytes_until(Deadline end)
    {
        for (;;)
        {
            const size_t cr = buffer.find('\r');
            if (cr != std::string::npos)
            {
                std::string frame = buffer.substr(0, cr + 1);
                buffer.erase(0, cr + 1);
                return frame;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::string();
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return std::string();
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    Frame frame_until(Deadline end, OrvaneDravikCommandID request = DravikCommand_Set)
    {
        const std::string bytes = bytes_until(end);
        Frame frame;
        frame.command = XDravikMessage::XobtainValidateCommandID(bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (frame.command == DravikCommand_Any)
            return frame;
        std::unique_ptr<XDravikMessage> reader = message_of_kind(frame.command == DravikCommand_Ok ? request : frame.command);
        frame.segments = segments_of(*reader, bytes);
        return frame;
    }

    int fd = -1;
    std::string buffer;
};

Frame error_frame(int code)
{
    Frame frame;
    frame.command = DravikCommand_Error;
    frame.segments["/Int/Error"] = std::to_string(code);
    return frame;
}

Frame ok_frame(Segments segments = Segments())
{
    Frame frame;
    frame.command = DravikCommand_Ok;
    frame.segments = std::move(segments);
    return frame;
}

bool operator==(const Frame& a, const Frame& b)
{
    return a.command == b.command && a.segments == b.segments;
}

std::ostream& operator<<(std::ostream& out, const Frame& frame)
{
    out << "command " << frame.command << " {";
    for (const auto& segment : frame.segments)
        out << " " << segment.first << ":" << segment.second;
    return out << " }";
}

/** The front end, noting the front-panel status whenever a preset recall closes it. */
class WatchedFrontEnd : public DravikNetwork
{
public:
    void accept_new_messages(bool accept) override
    {
        if (!accept && micro)
        {
            std::lock_guard<std::mutex> guard(lock);
            closed_with_status.push_back(micro->frontPanelStatus());
        }
        DravikNetwork::accept_new_messages(accept);
    }
    std::vector<int> statuses()
    {
        std::lock_guard<std::mutex> guard(lock);
        return closed_with_status;
    }
    std::shared_ptr<dravik::host::SimulatedMicro> micro;

private:
    std::mutex lock;
    std::vector<int> closed_with_status;
};

class DravikNetworkDeviceTest : public DeviceBoardTest
{
protected:
    void SetUp() override
    {
        DeviceBoardTest::SetUp();
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        NetlistFile netlist;
        netlist.records = C_Gain1 + ":0;" + C_Gain2 + ":0;" + C_Meter + ":0;" +
                          C_Text + ":none" + std::string(1, '\0') + C_Recalled + ":0;" + C_Level + ":0;";
        ASSERT_TRUE(loadNetlist(netlist)) << console;
        configureController();
        startHandlers();
        dsp->enable_subscription();
        // Twelve stored bytes: one whole group member and a short tail.
        ASSERT_TRUE(writeText(root.child("root/data/dravik_group"),
                              std::string("\x00\x00\x02\x00\x00\x00\x00\x2A\x01\x02\x03\x04", 12)));
    }

    void TearDown() override
    {
        if (started)
        {
            TimerEventManager::ClearInstance();
            front.stop();
        }
        DeviceBoardTest::TearDown();
    }

    /** Starts the front end as the board's post-initialisation does. */
    void startFrontEnd()
    {
        front.micro = micro;
        TimerEventManager::GetInstance()->start(nullptr);
        daemon_links::plug_front_end(&front);
        quietly([this] {
            front.start();
            front.init_static_subscription();
        });
        started = true;
    }

    /** An update connection the front end has an entry for. */
    std::unique_ptr<Peer> updateConnection()
    {
        const size_t before = front.subscription_count();
        std::unique_ptr<Peer> peer(new Peer(19151));
        EXPECT_TRUE(peer->connected);
        EXPECT_TRUE(eventually([&] { return front.subscription_count() == before + 1; }));
        return peer;
    }

    /** Whether the core takes the value for the parameter (the ring is worked off on the
        core's own thread, after the answer). */
    static bool coreHolds(int placement, int channel, int aux, int parameter, uint32_t value)
    {
        return eventually([&] { return coreValue(placement, channel, aux, parameter) == std::optional<uint32_t>(value); });
    }

    static uint64_t meterCommand() { return sharc::packCommand(7, 0, 0, 2); }

    WatchedFrontEnd front;
    bool started = false;
};
} // namespace

TEST_F(DravikNetworkDeviceTest, ASetReachesTheCoreAndReadsBackAndABadOneChangesNothing)
{
    startFrontEnd();
    Peer designer(19150);
    ASSERT_TRUE(designer.connected);

    EXPECT_EQ(ok_frame(), designer.ask(DravikCommand_Set, C_Gain1, "123"));
    EXPECT_TRUE(coreHolds(0x005, 3, 0, 9, 123));
    EXPECT_EQ(ok_frame({{C_Gain1, "123"}}), designer.ask(DravikCommand_Get, C_Gain1));

    // Two segments in one request: both written, one "Ok".
    designer.write(frame_with(DravikCommand_Set, {{C_Gain1, "-45"}, {C_Gain2, "6"}}));
    EXPECT_EQ(ok_frame(), designer.next());
    EXPECT_TRUE(coreHolds(0x005, 3, 0, 9, static_cast<uint32_t>(-45)));
    EXPECT_TRUE(coreHolds(0x005, 4, 0, 9, 6));

    // Data that is no number reaches the DSP handler without a value: it stores nothing, sends
    // the value it holds again and answers that it refused the write.
    EXPECT_EQ(error_frame(14), designer.ask(DravikCommand_Set, C_Gain1, "loud"));
    EXPECT_EQ(error_frame(3), designer.ask(DravikCommand_Get, "/DSP/Nothing_0/99/0/0/0/1"));
    EXPECT_EQ(ok_frame({{C_Gain1, "-45"}}), designer.ask(DravikCommand_Get, C_Gain1)) << "the bad write left it";
    EXPECT_EQ(-45, data->get_data_to_int(C_Gain1));
    EXPECT_TRUE(coreHolds(0x005, 3, 0, 9, static_cast<uint32_t>(-45)));
}

TEST_F(DravikNetworkDeviceTest, WhatEverAClientSendsIsAnsweredOrDroppedAndTheDeviceGoesOn)
{
    startFrontEnd();
    Peer designer(19150);
    ASSERT_TRUE(designer.connected);
    ASSERT_EQ(ok_frame(), designer.ask(DravikCommand_Set, C_Gain1, "10"));

    struct Case
    {
        const char* what;
        std::string bytes;
        Frame reply;
    };
    const std::vector<Case> cases = {
        {"no segment", frame_with(DravikCommand_Set, {}), error_frame(1)},
        {"number beyond 32 bits", frame_with(DravikCommand_Set, {{C_Gain1, "99999999999"}}), error_frame(14)},
        {"empty value", frame_with(DravikCommand_Set, {{C_Gain1, ""}}), error_frame(14)},
        // The handler's text write stores nothing of it and answers as for any text write.
        {"text for a number in a string frame", frame_with(DravikCommand_SetStr, {{C_Gain1, "abc"}}), ok_frame()},
        {"a message ID without its end", std::string("\x1BSet <12/DSP/x:1\r"), error_frame(1)},
        {"a target that never ends", std::string("\x1BGet /DSP/Gain_0/12/0/3/0/9\r"), error_frame(1)},
        {"update on the control port", frame_with(DravikCommand_Update, {{C_Gain1, "77"}}), error_frame(1)},
        {"text read of a key nobody made", frame_with(DravikCommand_GetStr, {{"/Dev/Nothing", "x"}}), error_frame(3)},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(designer.write(c.bytes)) << c.what;
        EXPECT_EQ(c.reply, designer.next()) << c.what;
    }
    // Bytes that are no frame at all are not answered; the connection still serves.
    ASSERT_TRUE(designer.write(std::string(300, 'A') + "\r" + std::string("\x1B\xFF\xFE\r", 4)));
    EXPECT_EQ(ok_frame({{C_Gain1, "10"}}), designer.ask(DravikCommand_Get, C_Gain1));
    EXPECT_TRUE(coreHolds(0x005, 3, 0, 9, 10));
}

TEST_F(DravikNetworkDeviceTest, ASubscriptionSendsTheValueAtOnceThenEveryChangeToEveryConnection)
{
    // A closed connection is swept away on the network tick, which the front end's task steps.
    if (!withTheProcessTick(TickMode::external))
        return;
    startFrontEnd();
    std::unique_ptr<Peer> first = updateConnection();
    std::unique_ptr<Peer> second = updateConnection();
    const size_t polledBefore = dsp->master_map_size();

    first->write(frame_with(DravikCommand_Subscribe, {{C_Meter, "0"}}));
    EXPECT_EQ((Segments{{C_Meter, "0"}}), first->next_with(C_Meter).segments) << "the value at once";
    second->write(frame_with(DravikCommand_Subscribe, {{C_Meter, "0"}}));
    EXPECT_EQ((Segments{{C_Meter, "0"}}), second->next_with(C_Meter).segments);
    EXPECT_EQ(polledBefore + 1, dsp->master_map_size()) << "the DSP handler polls the key once";

    core(1).setParameter(sharc::word0Of(meterCommand()), sharc::word1Of(meterCommand()), 4321);
    for (Peer* peer : {first.get(), second.get()})
    {
        Frame update = peer->next_with(C_Meter);
        EXPECT_EQ(DravikCommand_Update, update.command);
        EXPECT_EQ("4321", update.segments[C_Meter]);
    }

    // One of two subscribers leaving keeps the poll: the other still gets the changes.
    first->write(frame_with(DravikCommand_Unsubscribe, {{C_Meter, "0"}}));
    ASSERT_TRUE(eventually([&] { return front.subscriber_count(C_Meter) == 1; }));
    EXPECT_EQ(polledBefore + 1, dsp->master_map_size());
    core(1).setParameter(sharc::word0Of(meterCommand()), sharc::word1Of(meterCommand()), 17);
    EXPECT_EQ("17", second->next_with(C_Meter).segments[C_Meter]);
    EXPECT_EQ(DravikCommand_Any, first->next_with(C_Meter, std::chrono::milliseconds(300)).command) << "nothing after its unsubscribe";

    // The last subscriber's connection closing ends the poll and its entry.
    second->close();
    EXPECT_TRUE(eventually([&] { return front.subscription_count() == 1; }));
    EXPECT_TRUE(eventually([&] { return dsp->master_map_size() == polledBefore; }));
}

// A key the device does not hold can never change: a "Subscribe" of it makes no entry in the
// connection's keys and no poll, so a client cannot grow them without end.
TEST_F(DravikNetworkDeviceTest, ASubscribeOfAKeyTheDeviceDoesNotHoldIsIgnored)
{
    startFrontEnd();
    std::unique_ptr<Peer> watcher = updateConnection();
    const size_t polledBefore = dsp->master_map_size();
    const std::string unknown = "/DSP/Nothing_0/99/0/0/0/1";
    watcher->write(frame_with(DravikCommand_Subscribe, {{unknown, "0"}}));
    watcher->write(frame_with(DravikCommand_Subscribe, {{C_Meter, "0"}}));
    // The connection's requests are handled in their order: once the second is, so was the first.
    EXPECT_EQ((Segments{{C_Meter, "0"}}), watcher->next_with(C_Meter).segments);
    ASSERT_TRUE(eventually([&] { return front.subscriber_count(C_Meter) == 1; }));
    EXPECT_EQ(0u, front.subscriber_count(unknown));
    EXPECT_EQ(polledBefore + 1, dsp->master_map_size()) << "only the key the device holds is polled";
}

TEST_F(DravikNetworkDeviceTest, AWriteToADspKeyIsPushedToEveryUpdateConnectionAtOnce)
{
    startFrontEnd();
    std::unique_ptr<Peer> watcher = updateConnection();
    Peer designer(19150);
    ASSERT_EQ(ok_frame(), designer.ask(DravikCommand_Set, C_Gain2, "-12"));
    Frame push = watcher->next_with(C_Gain2);
    EXPECT_EQ(DravikCommand_Update, push.command);
    EXPECT_EQ("-12", push.segments[C_Gain2]);
}

TEST_F(DravikNetworkDeviceTest, APresetAskedForByASetIsRecalledBeforeTheAnswerWithPanelStatusFour)
{
    writePreset(5, preset_bytes(5, "Show", 0x00, C_Gain1 + ":33;" + C_Gain2 + ":-7;"));
    startFrontEnd();
    Peer designer(19150);
    ASSERT_TRUE(designer.connected);

    EXPECT_EQ(ok_frame(), designer.ask(DravikCommand_Set, C_Recalled, "5"));
    // The answer came after the recall: the values are in place already.
    EXPECT_EQ(33, data->get_data_to_int(C_Gain1));
    EXPECT_TRUE(coreHolds(0x005, 3, 0, 9, 33));
    EXPECT_TRUE(coreHolds(0x005, 4, 0, 9, static_cast<uint32_t>(-7)));
    EXPECT_EQ(ok_frame({{C_Gain2, "-7"}}), designer.ask(DravikCommand_Get, C_Gain2));
    const std::vector<int> statuses = front.statuses();
    ASSERT_FALSE(statuses.empty());
    EXPECT_EQ(4, statuses.front());
    EXPECT_EQ(0, micro->frontPanelStatus()) << "the status goes back when the recall is done";

    // A preset number beyond the presets is only forgotten.
    ASSERT_EQ(ok_frame(), designer.ask(DravikCommand_Set, C_Gain1, "1"));
    EXPECT_EQ(ok_frame(), designer.ask(DravikCommand_Set, C_Recalled, "200"));
    EXPECT_EQ(1, data->get_data_to_int(C_Gain1));
    EXPECT_EQ(1u, front.statuses().size());
}

// The current preset's command answers a "Get" with the stored number and leaves a text read
// as it came: blank, which the client gets as an error.
TEST_F(DravikNetworkDeviceTest, TheCurrentPresetAnswersItsGetAndATextReadOfItIsAnError)
{
    startFrontEnd();
    Peer designer(19150);
    ASSERT_TRUE(designer.connected);
    data->set_data(SET_DATA_SILENT, C_Recalled, 3);
    EXPECT_EQ(ok_frame({{C_Recalled, "3"}}), designer.ask(DravikCommand_Get, C_Recalled));
    EXPECT_EQ(error_frame(7), designer.ask(DravikCommand_GetStr, C_Recalled));
    EXPECT_EQ(3, data->get_data_to_int(C_Recalled));
    EXPECT_TRUE(front.statuses().empty()) << "no read recalls a preset";
}

TEST_F(DravikNetworkDeviceTest, StartAnnouncesTheDeviceAndRestoresItsGroup)
{
    startFrontEnd();
    XDravikService* service = XDravikService::XgetInstance();
    EXPECT_EQ(1, service->XgetGroupTable().XgetNumberOfDevices()) << "only the whole 8 bytes make a member";
    EXPECT_TRUE(service->XgetGroupTable().XisMember(0x000002000000002AULL));
    EXPECT_EQ(&front, service_links::front_end());

    auto device = XSystemSetting::XgetInstance()->XaccessSystemDevice();
    auto* identity = dynamic_cast<XDravikDeviceID*>(device.get());
    ASSERT_NE(nullptr, identity);
    EXPECT_EQ(juce::String("4.10.0"), identity->XgetDeviceVersion());
    EXPECT_EQ(juce::String(logic->get_model_info().model_name), identity->XgetDeviceModelName());

    // The own identity answers a device-information request on the control port.
    Peer designer(19150);
    designer.write(frame_with(DravikCommand_DevInfo, {{"/Int/SrcMac", "02-00-00-00-00-09"}}));
    const std::string info = designer.next_bytes();
    EXPECT_EQ(DravikCommand_Ok, XDravikMessage::XobtainValidateCommandID(info.data(), static_cast<uint32_t>(info.size())));
    EXPECT_NE(std::string::npos, info.find("4.10.0"));
    EXPECT_NE(std::string::npos, info.find(logic->get_model_info().model_name));
}

TEST_F(DravikNetworkDeviceTest, AStoredGroupListTakesNoMoreMembersThanTheControlPortCanSend)
{
    // A peer can write the file whole, up to the document cap: the restore takes as many
    // members as a group list on the control port can carry, and says so.
    const size_t members = DravikNetwork::C_MaxRestoredGroupMembers + 1000;
    std::string bytes;
    bytes.reserve(members * 8);
    for (size_t i = 0; i < members; ++i)
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<char>(((0x0300000000000000ULL + i) >> shift) & 0xFF));
    ASSERT_TRUE(writeText(root.child("root/data/dravik_group"), bytes));
    startFrontEnd();
    const std::string out = console;
    XDravikService* service = XDravikService::XgetInstance();
    EXPECT_EQ(static_cast<int>(DravikNetwork::C_MaxRestoredGroupMembers), service->XgetGroupTable().XgetNumberOfDevices());
    EXPECT_TRUE(service->XgetGroupTable().XisMember(0x0300000000000000ULL));
    EXPECT_FALSE(service->XgetGroupTable().XisMember(0x0300000000000000ULL + DravikNetwork::C_MaxRestoredGroupMembers));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] DravikNetwork: the stored group list holds " + std::to_string(members)
                                          + " members; the first 262144 are taken\n"))
        << out.substr(0, 2000);
}

TEST_F(DravikNetworkDeviceTest, AProjectGroupMessageMakesTheNetworkGpioServiceRereadItsSources)
{
    XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
    startFrontEnd();
    ASSERT_TRUE(writeText(root.child("root/data/NetworkLogicConfig.xml"), gpioConfig({{3, {0x0000020000000077ULL, 5}}})));
    ASSERT_TRUE(writeText(root.child("root/data/NetworkVoltageConfig.xml"), gpioConfig({{1, {0x0000020000000078ULL, 2}}})));
    ASSERT_TRUE(gpio->XgetLogicPeers().empty());
    // The listener's call that comes with the message does nothing by itself: the service
    // has the configuration reread once it has taken the whole message.
    front.XClearAllGroupDeviceRequest();
    EXPECT_TRUE(gpio->XgetLogicPeers().empty());
    EXPECT_TRUE(gpio->XgetVoltagePeers().empty());

    Peer designer(19150);
    const std::string member("\x00\x00\x02\x00\x00\x00\x00\x2B", 8);
    designer.write(frame_with(DravikCommand_ProjectGroup, {{"/Dev/GroupID", member}}));
    EXPECT_EQ(DravikCommand_Ok, designer.next(C_WaitLimit, DravikCommand_ProjectGroup).command);
    EXPECT_EQ(std::vector<uint64_t>{0x0000020000000077ULL}, gpio->XgetLogicPeers());
    EXPECT_EQ(std::vector<uint64_t>{0x0000020000000078ULL}, gpio->XgetVoltagePeers());

    // Also a message whose list the service takes no ID from.
    ASSERT_TRUE(writeText(root.child("root/data/NetworkLogicConfig.xml"), gpioConfig({})));
    designer.write(frame_with(DravikCommand_ProjectGroup, {{"/Dev/GroupID", std::string("\x01\x02", 2)}}));
    EXPECT_EQ(DravikCommand_Ok, designer.next(C_WaitLimit, DravikCommand_ProjectGroup).command);
    EXPECT_TRUE(gpio->XgetLogicPeers().empty());
}

// The hardware handler drops a request for a serial queue without changing the queue: the
// requester gets "Error" with code 10 at once instead of waiting for an answer.
TEST_F(DravikNetworkDeviceTest, ARequestForASerialOutputQueueIsAnsweredWithAnErrorAndLeavesItAsItWas)
{
    const std::string queue = "/CPU/Serial/Output/2";
    ASSERT_EQ(DATA_BYTE_QUEUE, data->get_data_type(queue));
    ASSERT_TRUE(data->append_data(SET_DATA_SILENT, queue, {'a', 'b'}));
    startFrontEnd();
    Peer designer(19150);
    for (OrvaneDravikCommandID command : {DravikCommand_Set, DravikCommand_SetStr, DravikCommand_Get, DravikCommand_GetStr})
        EXPECT_EQ(error_frame(10), designer.ask(command, queue, "cd")) << command;
    std::string held;
    for (auto one = DataModelContainer::variant_to_vector(data->get_data(queue)); !one.empty();
         one = DataModelContainer::variant_to_vector(data->get_data(queue)))
        held.append(one.begin(), one.end());
    EXPECT_EQ("ab", held);
}

// An update client that keeps its connection open and never reads: once its window is full, a
// write to it waits for the write limit. Every value write pushes to the update connections from
// the thread that changed the value, under the data model's lock; none of that may wait for this
// client. A client that reads gets every push in order, and the one that never reads is closed
// once more waits for it than the bound allows.
TEST_F(DravikNetworkDeviceTest, AnUpdateClientThatNeverReadsHoldsUpNoWriteAndIsClosedOnceTooMuchWaits)
{
    // The closed connection is swept away on the network tick, which the front end's task steps.
    if (!withTheProcessTick(TickMode::external))
        return;
    startFrontEnd();
    std::unique_ptr<Peer> reader = updateConnection();
    const size_t withReader = front.subscription_count();

    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 1024;
    ::setsockopt(silent, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(19151);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ASSERT_TRUE(eventually([&] { return front.subscription_count() == withReader + 1; }));

    // The reader checks that every push comes, in order: the n-th carries n % 1000 + 1.
    std::atomic<int> received{0};
    std::atomic<int> outOfOrder{0};
    std::atomic<bool> stopReading{false};
    std::thread reading([&] {
        while (!stopReading)
        {
            Frame frame = reader->next_with(C_Gain2, std::chrono::milliseconds(100));
            if (frame.command != DravikCommand_Update)
                continue;
            if (frame.segments[C_Gain2] != std::to_string(received % 1000 + 1))
                ++outOfOrder;
            ++received;
        }
    });

    // Far below the write limit that a push waiting for the silent client would take.
    const auto limit = std::chrono::milliseconds(XTCPProcessor::C_writeTimeoutMs * 2 / 3);
    std::chrono::steady_clock::duration worst{};
    int pushes = 0;
    // One push every 50 µs, or as fast as the writes go when they are slower: the
    // backlog of the client that never reads must pass its bound well within the time a blocked
    // send takes to give up (a slower pace on a loaded machine or an instrumented build let the
    // send's time-out close it first, without the line).
    const auto pace = std::chrono::microseconds(50);
    const auto started = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    for (; pushes < 60000 && front.subscription_count() > withReader && worst < limit; ++pushes)
    {
        const auto begun = std::chrono::steady_clock::now();
        data->set_data(SET_DATA_NOTIFY, C_Gain2, pushes % 1000 + 1);
        const auto done = std::chrono::steady_clock::now();
        worst = std::max(worst, done - begun);
        if (done < started + pace * (pushes + 1))
            std::this_thread::sleep_until(started + pace * (pushes + 1));
    }
    const bool closed = eventually([&] { return front.subscription_count() == withReader; });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_LT(worst, limit) << "a value write waited for the client that never reads";
    EXPECT_TRUE(closed) << "the client that never reads is still served after " << pushes << " pushes";
    EXPECT_NE(std::string::npos, out.find("does not keep up with its updates, closing it"));

    // The reading client got every push, in order, and requests are answered as ever.
    EXPECT_TRUE(eventually([&] { return received.load() >= pushes; }));
    stopReading = true;
    reading.join();
    EXPECT_EQ(pushes, received.load());
    EXPECT_EQ(0, outOfOrder.load());
    Peer designer(19150);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(ok_frame({{C_Gain2, std::to_string((pushes - 1) % 1000 + 1)}}), designer.ask(DravikCommand_Get, C_Gain2));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, limit);
    ::close(silent);
}

TEST_F(DravikNetworkDeviceTest, RandomFramesOnBothPortsNeitherStopTheDeviceNorChangeItsValues)
{
    startFrontEnd();
    Peer designer(19150);
    ASSERT_EQ(ok_frame(), designer.ask(DravikCommand_Set, C_Gain1, "321"));
    std::unique_ptr<Peer> watcher = updateConnection();

    std::mt19937 random(20240611);
    const std::vector<std::string> words = {"Get", "GetStr", "Set", "SetStr", "Subscribe", "Unsubscribe", "Upload",
                                            "Download", "Run", "Lock", "UploadFile", "GetFileInfo", "Zap"};
    auto noise = [&](size_t length) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i)
            bytes.push_back(static_cast<char>(random() % 256));
        return bytes;
    };
    for (int i = 0; i < 300; ++i)
    {
        std::string frame = "\x1B" + words[random() % words.size()] + " " + (random() % 2 ? "/" : "") +
                            noise(random() % 40);
        std::replace(frame.begin() + 1, frame.end(), '\r', '.');
        frame.push_back('\r');
        ASSERT_TRUE(designer.write(frame));
        ASSERT_TRUE(watcher->write(frame));
    }
    // Whatever was answered, the next request is answered with the value stored before.
    Frame answer;
    designer.write(frame_with(DravikCommand_Get, {{C_Gain1, "0"}}));
    eventually(
        [&] {
            answer = designer.next(std::chrono::milliseconds(2000), DravikCommand_Get);
            return answer.segments.count(C_Gain1) != 0 || answer.command == DravikCommand_Any;
        },
        std::chrono::seconds(20));
    EXPECT_EQ(ok_frame({{C_Gain1, "321"}}), answer);
    EXPECT_EQ(321, data->get_data_to_int(C_Gain1));
    EXPECT_TRUE(coreHolds(0x005, 3, 0, 9, 321));
    EXPECT_EQ(1u, front.subscription_count());
    EXPECT_EQ(0u, front.subscriber_count(C_Gain1));
    std::lock_guard<std::mutex> guard(front.subscription_mutex());
    std::vector<IMeterSubscription*> entries;
    front.collect_subscriptions(entries);
    ASSERT_EQ(1u, entries.size());
    EXPECT_TRUE(entries[0]->subscribed_keys().empty()) << "keys the device does not have are not kept";
}

TEST_F(DravikNetworkDeviceTest, TheStaticSubscriptionIsFilledAtStartAndAgainWhenANetlistRuns)
{
    startFrontEnd();
    std::unique_ptr<Peer> watcher = updateConnection();
    auto static_keys = [this] {
        std::lock_guard<std::mutex> guard(front.subscription_mutex());
        return front.static_subscription()->subscribed_keys();
    };
    EXPECT_EQ(1u, static_keys().count(C_Level));

    // A netlist load empties the table and the static subscription...
    {
        std::lock_guard<std::mutex> guard(front.subscription_mutex());
        front.clear_subscriptions();
    }
    EXPECT_TRUE(static_keys().empty());
    EXPECT_EQ(0u, front.subscription_count());
    // ...and the netlist-run command brings the static subscription back.
    NetlistServices::current().reload_static_subscription();
    EXPECT_EQ(1u, static_keys().count(C_Level));
}
