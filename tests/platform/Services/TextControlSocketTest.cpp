// The text control protocol end to end on the host board: a room controller speaks to TCP
// port 10007 of the running service, its writes reach the simulated DSP cores through the DSP
// handler, values the DSP changes come back as pushes over TCP and as UDP broadcasts on port
// 10008. Each case runs in a network namespace of its own, so the fixed ports are free and
// the broadcasts stay on its loopback.
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "identity/XDravikDeviceID.h"
#include "network/XBroadcastAddress.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "setting/XSystemSetting.h"
#include "support/SharcTestBoard.h"
#include "support/ProcessTick.h"
#include "support/TextControlTestSupport.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dravik::test;
using namespace textcontrol;
using namespace sharc;

namespace
{
/** A control system's connection: plain POSIX sockets, lines ended by CR. */
class RoomController
{
public:
    RoomController()
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(10007);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RoomController() { close(); }

    void close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool write(const std::string& bytes) { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }

    /** The next line with its CR, or "" when none comes within the (scaled) limit. */
    std::string line(std::chrono::milliseconds limit = C_WaitLimit)
    {
        const auto end = std::chrono::steady_clock::now() + scaled(limit);
        for (;;)
        {
            const size_t cr = buffer.find('\r');
            if (cr != std::string::npos)
            {
                std::string result = buffer.substr(0, cr + 1);
                buffer.erase(0, cr + 1);
                return result;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return std::string();
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return std::string();
            char chunk[2048];
            const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0)
                return std::string();
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    /** Sends a line and returns the first line of the answer. */
    std::string ask(const std::string& text)
    {
        write(text + "\r");
        return line();
    }

    bool connected = false;

private:
    int fd = -1;
    std::string buffer;
};

/** Receives the broadcasts of port 10008. */
class BroadcastListener
{
public:
    BroadcastListener()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(10008);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~BroadcastListener() { ::close(fd); }

    /** The next push datagram. */
    std::string next_push(std::chrono::milliseconds limit = C_WaitLimit) { return next(limit); }

    std::string next(std::chrono::milliseconds limit = C_WaitLimit)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(scaled(limit).count())) <= 0)
            return std::string();
        char datagram[2048];
        const ssize_t n = ::recv(fd, datagram, sizeof(datagram), 0);
        return n > 0 ? std::string(datagram, static_cast<size_t>(n)) : std::string();
    }

    bool bound = false;

private:
    int fd = -1;
};

/** One DSP parameter of the test netlist with its control object. */
struct Param
{
    std::string key;
    int kind;
    int core;
    int module, channel, aux, parameter;
    uint64_t packed() const { return packCommand(module, channel, aux, parameter); }
};

const Param C_DspGain{"/DSP/Gain_0/12/5/3/0/9", 5, 0, 12, 3, 0, 9};
const Param C_DspGain2{"/DSP/Gain_0/16/5/4/0/9", 5, 0, 16, 4, 0, 9};
const Param C_DspMute{"/DSP/Mute_0/13/5/3/0/2", 5, 0, 13, 3, 0, 2};
const Param C_DspMeter{"/DSP/Meter_0/30/1/0/0/2", 1, 1, 30, 0, 0, 2};

class TextControlSocketTest : public SharcBoardTest
{
protected:
    void SetUp() override
    {
        SharcBoardTest::SetUp();
        // The sessions are stepped on the process's tick. Without a tick to step the case runs
        // in a new process, before this one takes the service's ports.
        if (!withTheProcessTick(TickMode::external))
        {
            ranElsewhere = true;
            return;
        }
        ASSERT_TRUE(XNetworkTimerManager::XuseExternalTimeOut());
        ASSERT_TRUE(root.child("root/tmp").createDirectory());
        ASSERT_TRUE(root.child("root/data").createDirectory());

        // The device's own identity: 127.0.0.1/8, broadcasts kept on loopback.
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        auto* identity = new XDravikDeviceID();
        XSystemSetting::XgetInstance()->XinitializeSystemDevice(identity, "02-00-00-00-00-07", "127.0.0.1",
                                                                juce::StringArray("127.0.0.1"));
        const unsigned char mask[4] = {255, 0, 0, 0};
        identity->XsetDeviceSubnetMask(mask);

        // The DSP handler with a netlist of four parameters on the simulated cores.
        MsgDispatcher::set_handler_source(HANDLER_DSP, [] { return static_cast<MsgHandler*>(DspMsgHandler::GetInstance()); });
        powerUp();
        dsp = DspMsgHandler::GetInstance();
        data = DataModelContainer::GetInstance();
        for (const char* key : {"/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2", "/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2",
                                "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2"})
            data->create(key, DataModelULong(0), DataModelULong(0xFFFFFFFFu), DataModelULong(0), DATA_NUMBER, false,
                         CREATION_MODEL_TABLE, HANDLER_SYS);
        // The core takes one word more than the length counts: the buffers hold it.
        const std::vector<uint8_t> image1{1, 2, 3, 4, 0, 0, 0, 0};
        const std::vector<uint8_t> image2{5, 6, 7, 8, 0, 0, 0, 0};
        dsp->init_netlist(image1.data(), 4, image2.data(), 4);
        for (const Param& p : {C_DspGain, C_DspGain2, C_DspMute, C_DspMeter})
        {
            ASSERT_TRUE(dsp->add_to_map(p.key, p.kind, p.core << 12 | p.module, p.channel, p.aux, p.parameter));
            data->create(p.key, -1000, 1000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        }
        data->create("/Dev/Password", std::string(), std::string(), std::string(), DATA_STRING, true,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create("/Sys/Ip", std::string(), std::string(), std::string("127.0.0.1"), DATA_IPV4, true,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create("/Sys/Dhcp", 0, 1, 0, DATA_BOOL, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create("/Dev/Name", std::string(), std::string(), std::string("Room 12"), DATA_STRING, true,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        data->enable_listeners();
        testing::internal::CaptureStdout();
        ASSERT_TRUE(dsp->verify_netlist());
        testing::internal::GetCapturedStdout();
        dsp->start(nullptr);
        dspStarted = true;
        dsp->enable_subscription();

        write_config({
            {"Gain", flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -1000, 100, C_DspGain.key},
            {"Gain2", flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -1000, 100, C_DspGain2.key},
            {"Mute", flags_of(THIRDPARTY_FORM_BOOLEAN, true, false), 0, 0, 1, 0, 1, C_DspMute.key},
            {"Meter", flags_of(THIRDPARTY_FORM_SCALED, false, false), 0, 1, 10, -1000, 1000, C_DspMeter.key},
        });
        control.reset(new Dravik3rdPartyControl());
        const std::vector<int> failed = control->start_service();
        EXPECT_TRUE(failed.empty());
        ASSERT_EQ(1, control->init_config());
    }

    void TearDown() override
    {
        control.reset();
        if (dspStarted)
            dsp->stop_thread();
        // The tick stays for the next case; the clean-up manager is made again on use.
        XNetworkThreadCleanupManager::XclearInstance();
        SharcBoardTest::TearDown();
    }

    static void tick() { XNetworkTimerManager::XgetInstance()->XexternalTimeOut(); }

    /** What the core holds for the parameter once it has taken the commands sent so far
        (the ring is worked off on the core's own thread); 0xDEADBEEF when it holds nothing. */
    uint32_t coreValue(const Param& p, uint32_t expected)
    {
        uint32_t value = 0xDEADBEEFu;
        eventually([&] {
            const auto held = core(p.core).parameter(word0Of(p.packed()), word1Of(p.packed()));
            value = held ? *held : 0xDEADBEEFu;
            return value == expected;
        });
        return value;
    }

    DspMsgHandler* dsp = nullptr;
    DataModelContainer* data = nullptr;
    bool dspStarted = false;
    /** The case ran in a process of its own (withTheProcessTick): nothing is left to do here. */
    bool ranElsewhere = false;
    std::unique_ptr<Dravik3rdPartyControl> control;
};

TEST_F(TextControlSocketTest, RoomControllerSessionSetsGetsStepsTogglesGroupsAndReceivesPushes)
{
    if (ranElsewhere)
        return;
    data->set_data(SET_DATA_SILENT, "/Dev/Password", std::string("ROOM"));
    RoomController room;
    ASSERT_TRUE(room.connected);

    EXPECT_EQ("ERROR=109\r", room.ask("GET Gain"));
    EXPECT_EQ("OK\r", room.ask("LOGIN \"room\""));

    EXPECT_EQ("OK\r", room.ask("SET Gain -6.5"));
    EXPECT_EQ(static_cast<uint32_t>(-65), coreValue(C_DspGain, static_cast<uint32_t>(-65))) << "the write reached the DSP core";
    EXPECT_EQ("Gain=-6.5\r", room.ask("GET Gain"));
    EXPECT_EQ("OK\r", room.ask("INC Gain 1"));
    EXPECT_EQ("Gain=-5.5\r", room.ask("GET Gain"));
    EXPECT_EQ("Gain=-55\r", room.ask("GETRAW Gain"));
    EXPECT_EQ(static_cast<uint32_t>(-55), coreValue(C_DspGain, static_cast<uint32_t>(-55)));

    EXPECT_EQ("OK\r", room.ask("TOGGLE Mute"));
    EXPECT_EQ(1u, coreValue(C_DspMute, 1u));
    EXPECT_EQ("Mute=TRUE\r", room.ask("GET Mute"));

    EXPECT_EQ("OK\r", room.ask("CREATE zone"));
    EXPECT_EQ("OK\r", room.ask("JOIN $zone \"Gain\""));
    EXPECT_EQ("OK\r", room.ask("JOIN $zone \"Gain2\""));
    EXPECT_EQ("ERROR=116\r", room.ask("JOIN $zone \"Mute\""));
    EXPECT_EQ("OK\r", room.ask("SET $zone 2"));
    EXPECT_EQ(20u, coreValue(C_DspGain, 20u));
    EXPECT_EQ(20u, coreValue(C_DspGain2, 20u));
    EXPECT_EQ("Gain=2.0\r", room.ask("GET $zone"));
    EXPECT_EQ("Gain2=2.0\r", room.line());

    // A DSP read-back: subscribing makes the DSP handler poll it, and what the DSP does to it
    // comes back to the client at the push interval.
    EXPECT_EQ("#Meter=0.0\r", room.ask("SUBSCRIBE Meter"));
    EXPECT_EQ("OK\r", room.line());
    core(1).setParameter(word0Of(C_DspMeter.packed()), word1Of(C_DspMeter.packed()), 123);
    EXPECT_EQ("#Meter=12.3\r", room.line());

    // A write by another client is pushed too.
    EXPECT_EQ("#Gain=2.0\r", room.ask("SUBSCRIBE Gain"));
    EXPECT_EQ("OK\r", room.line());
    {
        RoomController other;
        EXPECT_EQ("OK\r", other.ask("LOGIN \"ROOM\""));
        EXPECT_EQ("OK\r", other.ask("SET Gain 7.5"));
    }
    EXPECT_EQ("#Gain=7.5\r", room.line());

    EXPECT_EQ("IP=\"127.0.0.1\"\r", room.ask("DEVINFO"));
    EXPECT_EQ("DHCP=\"0\"\r", room.line());
    EXPECT_EQ("DevName=\"Room 12\"\r", room.line());
    EXPECT_EQ("OK\r", room.ask("HEARTBEAT"));
}

TEST_F(TextControlSocketTest, UdpSubscriptionBroadcastsOnPort10008)
{
    if (ranElsewhere)
        return;
    BroadcastListener listener;
    ASSERT_TRUE(listener.bound);
    RoomController room;
    ASSERT_TRUE(room.connected);
    EXPECT_EQ("OK\r", room.ask("SUBSCRIBE Meter \"UDP\""));
    EXPECT_EQ("#Meter=0.0\r", listener.next_push()) << "the value at subscription";
    core(1).setParameter(word0Of(C_DspMeter.packed()), word1Of(C_DspMeter.packed()), static_cast<uint32_t>(-47));
    EXPECT_EQ("#Meter=-4.7\r", listener.next_push());
    EXPECT_EQ("", room.line(std::chrono::milliseconds(300))) << "nothing over TCP for a UDP subscription";
}

TEST_F(TextControlSocketTest, LinesInAnyChunkingAndMalformedLinesAreAllAnswered)
{
    if (ranElsewhere)
        return;
    RoomController room;
    ASSERT_TRUE(room.connected);
    // Several lines in one segment, CR LF endings, empty lines, a line split across writes.
    // The LF of each CR LF starts the next line; "\n\r" is an empty line of its own.
    ASSERT_TRUE(room.write("HEARTBEAT\r\nGET  Gain\r\n\r\rget Gain\r\nSET Gain loud\r"));
    EXPECT_EQ("OK\r", room.line());
    EXPECT_EQ("ERROR=102\r", room.line());
    EXPECT_EQ("ERROR=101\r", room.line());
    EXPECT_EQ("ERROR=101\r", room.line());
    EXPECT_EQ("ERROR=103\r", room.line());
    ASSERT_TRUE(room.write("\nSET Ga"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(room.write("in 1.5\r"));
    EXPECT_EQ("OK\r", room.line());
    EXPECT_EQ(15u, coreValue(C_DspGain, 15u));

    // Binary garbage and overlong lines neither crash the service nor change a value.
    std::string garbage;
    for (int i = 0; i < 600; ++i)
        garbage.push_back(static_cast<char>((i * 37 + 11) % 256 == '\r' ? 'x' : (i * 37 + 11) % 256));
    ASSERT_TRUE(room.write(garbage + "\r"));
    EXPECT_EQ("ERROR=101\r", room.line());
    ASSERT_TRUE(room.write("SET Gain " + std::string(5000, '9') + "\r"));
    EXPECT_EQ("ERROR=103\r", room.line());
    EXPECT_EQ("Gain=1.5\r", room.ask("GET Gain"));
}

TEST_F(TextControlSocketTest, ClosedConnectionReleasesItsDspPolling)
{
    if (ranElsewhere)
        return;
    {
        RoomController room;
        ASSERT_TRUE(room.connected);
        EXPECT_EQ("#Meter=0.0\r", room.ask("SUBSCRIBE Meter"));
        EXPECT_EQ("OK\r", room.line());
        EXPECT_EQ(1u, dsp->master_map_size());
    }
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(5));
    while (dsp->master_map_size() != 0 && std::chrono::steady_clock::now() < deadline)
    {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(0u, dsp->master_map_size());
}

TEST_F(TextControlSocketTest, PushesAndSessionEndsRunSideBySideWithoutBlocking)
{
    if (ranElsewhere)
        return;
    // Clients subscribe and leave while the push loop sends: the service reports a session
    // end under its own lock, which every send also takes.
    ASSERT_EQ("OK\r", RoomController().ask("INTERVAL 100"));
    std::atomic<bool> stop{false};
    std::thread dspSide([&] {
        uint32_t v = 0;
        while (!stop.load())
        {
            core(1).setParameter(word0Of(C_DspMeter.packed()), word1Of(C_DspMeter.packed()), ++v % 500);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The sessions run on a thread of their own, so that a blocked service fails the case
    // instead of hanging it.
    struct Progress
    {
        std::atomic<int> sessions{0};
        std::atomic<int> done{0};
        std::atomic<bool> failed{false};
        std::mutex mutex;
        std::string firstWrongAnswer;
    };
    auto progress = std::make_shared<Progress>();
    constexpr int C_Clients = 4;
    for (int client = 0; client < C_Clients; ++client)
        std::thread([progress] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < until)
            {
                RoomController room;
                const std::string answer = room.connected ? room.ask("SUBSCRIBE Meter") : std::string("(no connection)");
                if (answer.find("#Meter=") != 0)
                {
                    std::lock_guard<std::mutex> guard(progress->mutex);
                    if (!progress->failed.exchange(true))
                        progress->firstWrongAnswer = answer;
                }
                room.close();
                ++progress->sessions;
            }
            ++progress->done;
        }).detach();
    // The network tick runs beside the sessions: it reports the ended ones under the service's
    // lock and counts a whole second of idleness for every open connection. 61 ticks close a
    // connection that has not sent its line yet, so the ticks stay fewer than that: ticked
    // after every session (thousands a second), a connection the scheduler was slow to serve
    // was taken for an idle one and closed before its answer.
    constexpr int C_Ticks = 50;
    int ticks = 0;
    const auto deadline = std::chrono::steady_clock::now() + scaled(std::chrono::seconds(30));
    while (progress->done.load() < C_Clients && std::chrono::steady_clock::now() < deadline)
    {
        if (ticks < C_Ticks)
        {
            tick();
            ++ticks;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (progress->done.load() < C_Clients)
    {
        std::fprintf(stderr, "sessions blocked after %d sessions\n", progress->sessions.load());
        std::_Exit(1);
    }
    EXPECT_FALSE(progress->failed.load()) << "first wrong answer: '" << progress->firstWrongAnswer << "'";
    const int sessions = progress->sessions.load();
    EXPECT_GT(sessions, 10);
    stop.store(true);
    dspSide.join();
    RoomController last;
    EXPECT_EQ("OK\r", last.ask("HEARTBEAT")) << "the service still answers after " << sessions << " sessions";
}
} // namespace
