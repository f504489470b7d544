// The network GPIO service: received logic with its change pairs, received voltages, the
// frames that concern no input, the peer lists from the configuration files, the local tables;
// then on loopback: two devices exchanging their tables over TCP 10009, pushes to connected
// peers, requests answered on the connection, one client connection per peer device, the
// connections made anew when the device's own address changes, and a port that is taken.
#include "Services/NetworkGpio.h"

#include "support/IOTaskTestBoard.h"
#include "support/ProcessTick.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace dravik::test;

namespace
{
// Two made-up senders. Configuration entries and frames name a device by such an ID, and device()
// maps it to an address.
constexpr uint64_t C_DeviceA = 0x00001DC1000000AAull;
constexpr uint64_t C_DeviceB = 0x00001DC1000000BBull;
// A second port, so that two services, or a service and a raw server, can run side by side on one
// loopback address.
constexpr int C_OtherPort = 10019;

// One segment that carries the table as it stands. The length may be wrong for the target on
// purpose, which is how the tests send tables that are too short or too long.
std::string uploadFrame(OrvaneSystemTargetID target, const Bytes& table)
{
    XDravikBinaryMessage upload;
    upload.XinitializeMessage(DravikCommand_Upload);
    upload.XaddBinarySystemSegment(DravikCommand_Upload, target, table.data(), static_cast<uint32_t>(table.size()));
    return frameOf(upload);
}

// A request is the Download command with a target and no data; the answer comes back as an Upload
// for the same target.
std::string requestFrame(OrvaneSystemTargetID target)
{
    XDravikBinaryMessage request;
    request.XinitializeMessage(DravikCommand_Download);
    request.XaddBinarySystemSegment(DravikCommand_Download, target, nullptr, 0);
    return frameOf(request);
}

/** Command, target and data of a binary frame. */
struct Decoded
{
    OrvaneDravikCommandID command = DravikCommand_Any;
    std::string target;
    Bytes data;
};

// The command is read from the frame on its own, before the segment. A frame whose segment can't
// be read therefore gives an empty target and empty data, and the comparisons in the tests fail on
// those.
Decoded decode(const std::string& frame)
{
    Decoded out;
    out.command = XDravikMessage::XobtainValidateCommandID(frame.data(), static_cast<uint32_t>(frame.size()));
    XDravikBinaryMessage reader;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    if (reader.XinterpretMessageBuffer(frame.data(), static_cast<uint32_t>(frame.size())) &&
        reader.XinterpretNextSegment(target, targetLength, data, dataLength))
    {
        // Target and data come as pointer and length, so both are copied by length while the
        // reader and the frame still exist.
        out.target.assign(target, targetLength);
        out.data.assign(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + dataLength);
    }
    return out;
}

// Calls the service's message handler directly on the test's thread, without a socket, so the
// tables can be tested without starting the service.
void deliver(XNetworkGPIOService& service, uint64_t sender, const std::string& frame)
{
    service.XdravikMessageHandler(sender, "127.0.0.1", XNetworkGPIOService::C_Port, juce::MemoryBlock(frame.data(), frame.size()),
                                  static_cast<uint32_t>(frame.size()));
}

// An uploaded logic table has one byte per channel, not one bit: logicTable({5}) is 64 bytes with
// a 1 at index 5. Channels must lie in 0 to 63, as the index is not checked.
Bytes logicTable(std::initializer_list<int> high)
{
    Bytes table(64, 0);
    for (int channel : high)
        table[static_cast<size_t>(channel)] = 1;
    return table;
}

/** The pair of input i in received logic: upper bit, lower bit. */
int pairOf(const std::uint8_t* received, int input)
{
    // Four inputs share a byte, the first in the top two bits. Input 7 is in byte 1 with shift 6 -
    // 2 * 3 = 0; input 0 is in byte 0 with shift 6. The shift binds tighter than the mask, so the
    // pair is moved down first and then cut out.
    return received[input / 4] >> (6 - 2 * (input % 4)) & 3;
}

/** A stream socket end of the test: reads CR-ended frames. */
class RawConnection
{
public:
    // Takes over the socket and closes it in the destructor. Objects are held through unique_ptr,
    // since a copy would close the same descriptor twice.
    explicit RawConnection(int socket) : fd(socket) {}
    ~RawConnection()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Returns null when nobody accepts on the port, so callers check the pointer before they use
    // it.
    static std::unique_ptr<RawConnection> connectTo(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<RawConnection>(fd);
    }

    // MSG_NOSIGNAL turns a write to a closed peer into a plain error instead of a signal that
    // would end the test process. A partial write counts as failure too.
    bool send(const std::string& bytes) { return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size()); }

    /** Takes what arrived within the wait; false once the peer has closed. */
    bool pump(int waitMs)
    {
        // A timeout is not an end: with nothing to read the result stays true until a close has
        // been seen.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0)
            return !closed;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        // Zero is an orderly close by the peer and a negative value an error; both mark the
        // connection closed.
        if (n <= 0)
        {
            closed = true;
            return false;
        }
        pending.append(chunk, static_cast<size_t>(n));
        // TCP keeps no frame borders, so one read may bring several frames or a part of one. From
        // "ab\rcd" the loop files "ab\r", CR included, and leaves "cd" pending for the next read.
        for (size_t end; (end = pending.find('\r')) != std::string::npos;)
        {
            frames.push_back(pending.substr(0, end + 1));
            pending.erase(0, end + 1);
        }
        return true;
    }

    /** The next frame within the (scaled) limit, or an empty text. */
    std::string nextFrame(std::chrono::milliseconds limit = C_WaitLimit)
    {
        // A close ends the wait early, because no further frame can come. An empty result
        // therefore means either that the limit passed or that the peer closed.
        eventually(
            [&] {
                if (taken < frames.size() || closed)
                    return true;
                pump(20);
                return taken < frames.size();
            },
            limit);
        // Frames are handed out in order by moving an index; they stay in the list, so a later
        // look at the whole history is still possible.
        return taken < frames.size() ? frames[taken++] : std::string();
    }

    int fd;
    bool closed = false;
    // Bytes after the last CR, the beginning of a frame not yet complete.
    std::string pending;
    std::vector<std::string> frames;
    size_t taken = 0;
};

/** Another device's server, listening on 127.0.0.1 and keeping every connection it accepts. */
class RawPeerServer
{
public:
    // Failure to bind or listen is not thrown but left in the listening flag, which tests check
    // before they rely on the port.
    explicit RawPeerServer(int port)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Address reuse lets the next test bind the port while closed connections of an earlier
        // one still linger. It does not let a second socket share a port that another one is
        // listening on.
        const int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listening = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener, 8) == 0;
        // Started last, when the listener and its flag are set, as the loop uses the listener at
        // once.
        worker = std::thread([this] { loop(); });
    }
    ~RawPeerServer()
    {
        // The order matters: the loop sees the flag after at most one short poll, and the listener
        // is closed only after the join, so the loop can't poll a closed descriptor. The accepted
        // sockets close afterwards with their objects.
        stopping = true;
        worker.join();
        ::close(listener);
    }

    /** Connections accepted so far: for each, closed or not and the frames it brought. */
    std::vector<std::pair<bool, std::vector<std::string>>> connections()
    {
        // The worker changes the list and its frames at any moment, so the test gets a copy taken
        // under the lock, not references.
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<bool, std::vector<std::string>>> out;
        for (const auto& c : accepted)
            out.emplace_back(c->closed, c->frames);
        return out;
    }

    bool listening = false;

private:
    void loop()
    {
        while (!stopping)
        {
            // The wait for a new connection is done without the lock, so connections() is not held
            // up by it. It also bounds how long the destructor waits.
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0)
            {
                const int fd = ::accept(listener, nullptr, nullptr);
                if (fd >= 0)
                {
                    // This lock ends with the inner block. The mutex is not recursive, so it must
                    // be released before the loop takes it again below.
                    std::lock_guard<std::mutex> lock(mutex);
                    accepted.push_back(std::make_unique<RawConnection>(fd));
                }
            }
            std::lock_guard<std::mutex> lock(mutex);
            // Reads with no wait, as the lock is held. A closed connection stays in the list with
            // its frames, so a test can tell an old connection from its replacement.
            for (auto& c : accepted)
                if (!c->closed)
                    c->pump(0);
        }
    }

    int listener = -1;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::unique_ptr<RawConnection>> accepted;
    std::thread worker;
};

// Writes the configuration files and builds services with short rounds. The table tests feed
// frames in with deliver(); the loopback tests start the service and use real sockets.
class NetworkGpioTest : public HostShellFixture
{
protected:
    // Each map goes from input number to the source device and its channel. Call it before the
    // service loads its tables. A failed assertion here leaves this helper but does not by itself
    // stop the test.
    void configure(const std::map<int, std::pair<uint64_t, int>>& logic, const std::map<int, std::pair<uint64_t, int>>& voltage)
    {
        ASSERT_TRUE(writeDevice("/root/data/NetworkLogicConfig.xml", gpioConfig(logic)));
        ASSERT_TRUE(writeDevice("/root/data/NetworkVoltageConfig.xml", gpioConfig(voltage)));
    }

    /** A service that knows the listed peers on loopback, serves serverPort and reaches its
        peers on peerPort, with rounds every 100 ms. */
    static std::unique_ptr<XNetworkGPIOService> device(std::map<uint64_t, std::string> peers, int serverPort, int peerPort,
                                                       std::function<juce::String()> own = [] { return juce::String("127.0.0.1"); })
    {
        XNetworkGPIOService::Environment environment;
        // The peer map is captured by value, since the service calls this long after device() has
        // returned. An ID that is not in the map gives an empty address, which is how a test makes
        // a device unreachable.
        environment.peer_address = [peers](uint64_t id) {
            const auto it = peers.find(id);
            return it != peers.end() ? juce::String(it->second) : juce::String();
        };
        environment.own_address = std::move(own);
        environment.server_port = serverPort;
        environment.peer_port = peerPort;
        environment.round_ms = 100;
        return std::make_unique<XNetworkGPIOService>(environment);
    }

    static std::vector<std::uint8_t> readLogic(XNetworkGPIOService& service)
    {
        // 64 inputs at two bits each make 16 bytes. Reading uses up the reported changes, so a
        // test that checks several inputs after one event must keep a single result and not read
        // again for each.
        std::vector<std::uint8_t> received(16);
        service.XreadNetworkGPIOLogic(received.data());
        return received;
    }
};

// ---- Tables --------------------------------------------------------------------------------------

TEST_F(NetworkGpioTest, EveryChangeOfAnInputIsReportedByExactlyOneRead)
{
    // Input 0 follows channel 5 and input 7 follows channel 0, so a mix-up of input and channel
    // numbers would show.
    configure({{0, {C_DeviceA, 5}}, {7, {C_DeviceA, 0}}}, {});
    XNetworkGPIOService service;
    service.XreloadNetworkLogicConfig();
    EXPECT_EQ(pairOf(readLogic(service).data(), 0), 0);

    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Logic, logicTable({5})));
    std::vector<std::uint8_t> received = readLogic(service);
    // The lower bit is the level now, the upper bit the level before the change: 01 has risen, 11
    // stays high, 10 has fallen, 00 stays low. The next read without a new frame reports 11.
    EXPECT_EQ(pairOf(received.data(), 0), 0b01);
    EXPECT_EQ(pairOf(received.data(), 7), 0);
    EXPECT_EQ(pairOf(readLogic(service).data(), 0), 0b11);

    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Logic, logicTable({0, 5})));
    received = readLogic(service);
    EXPECT_EQ(pairOf(received.data(), 7), 0b01);
    EXPECT_EQ(pairOf(received.data(), 0), 0b11);
    // Both inputs fall in one frame, and one read reports both; the read after it finds nothing
    // new.
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Logic, logicTable({})));
    received = readLogic(service);
    EXPECT_EQ(pairOf(received.data(), 7), 0b10);
    EXPECT_EQ(pairOf(received.data(), 0), 0b10);
    EXPECT_EQ(pairOf(readLogic(service).data(), 7), 0b00);

    // High, then low again before anyone read: the read sees it went low, the next one nothing.
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Logic, logicTable({5})));
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Logic, logicTable({})));
    EXPECT_EQ(pairOf(readLogic(service).data(), 0), 0b10);
    EXPECT_EQ(pairOf(readLogic(service).data(), 0), 0b00);
}

TEST_F(NetworkGpioTest, FramesThatConcernNoInputChangeNothing)
{
    // Input 0 is the one that may change. Input 1 names channel 64, one past the last, and input 2
    // names channel 40, which the short table further down does not reach.
    configure({{0, {C_DeviceA, 1}}, {1, {C_DeviceA, 64}}, {2, {C_DeviceA, 40}}}, {{0, {C_DeviceA, 64}}});
    XNetworkGPIOService service;
    service.XreloadNetworkLogicConfig();
    service.XreloadNetworkVoltageConfig();

    // Ones in all 64 places would raise input 2. It stays 0 at the end, which shows that the wrong
    // sender, the wrong command and the wrong target were each ignored.
    Bytes all(64, 1);
    deliver(service, C_DeviceB, uploadFrame(DravikTarget_Dev_GPIO_Logic, all));
    XDravikBinaryMessage other;
    other.XinitializeMessage(DravikCommand_Download);
    other.XaddBinarySystemSegment(DravikCommand_Download, DravikTarget_Dev_GPIO_Logic, all.data(), 64);
    deliver(service, C_DeviceA, frameOf(other));
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_Name, all));
    deliver(service, C_DeviceA, "not a frame\r");
    // Ten bytes reach channel 1 but not channel 40; channel 64 is beyond every table.
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Logic, Bytes(10, 1)));
    // 130 bytes do hold a place for channel 64, at bytes 128 and 129, yet the input stays 0: the
    // channel number itself is refused, not just a missing byte.
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Voltage, Bytes(130, 0x11)));

    const std::vector<std::uint8_t> received = readLogic(service);
    EXPECT_EQ(pairOf(received.data(), 0), 0b01);
    EXPECT_EQ(pairOf(received.data(), 1), 0);
    EXPECT_EQ(pairOf(received.data(), 2), 0);
    std::uint16_t voltages[64];
    service.XreadNetworkGPIOVoltage(voltages);
    EXPECT_EQ(voltages[0], 0);
}

TEST_F(NetworkGpioTest, VoltageInputTakesItsChannelsTwoBytesMostSignificantFirst)
{
    // Channel c lies at bytes 2 * c and 2 * c + 1, so channel 63 is at 126 and 127. Input 2 has
    // the same channel as input 1 but another device, and must stay 0.
    configure({}, {{0, {C_DeviceA, 63}}, {1, {C_DeviceA, 0}}, {2, {C_DeviceB, 0}}});
    XNetworkGPIOService service;
    service.XreloadNetworkVoltageConfig();
    Bytes table(128, 0);
    table[0] = 0x12;
    table[1] = 0x34;
    table[126] = 0xBE;
    table[127] = 0xEF;
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Voltage, table));
    std::uint16_t voltages[64];
    service.XreadNetworkGPIOVoltage(voltages);
    EXPECT_EQ(voltages[0], 0xBEEF);
    EXPECT_EQ(voltages[1], 0x1234);
    EXPECT_EQ(voltages[2], 0);

    // A table too short for channel 63 leaves that input as it was.
    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Voltage, Bytes(100, 0)));
    service.XreadNetworkGPIOVoltage(voltages);
    EXPECT_EQ(voltages[0], 0xBEEF);
    // The short table still counts for the channels it holds: 100 bytes cover channels 0 to 49, so
    // input 1 falls to 0 while input 0 keeps its value.
    EXPECT_EQ(voltages[1], 0);
}

TEST_F(NetworkGpioTest, PeersAreTheDistinctDevicesOfEachTableAndReloadKeepsWhatArrived)
{
    // Peers come in the order of the inputs that first name them: B from input 0, A from input 1,
    // and B's second entry adds nothing. The voltage table keeps its own list.
    configure({{0, {C_DeviceB, 0}}, {1, {C_DeviceA, 3}}, {2, {C_DeviceB, 4}}}, {{5, {C_DeviceA, 1}}});
    XNetworkGPIOService service;
    service.XreloadNetworkLogicConfig();
    service.XreloadNetworkVoltageConfig();
    EXPECT_EQ(service.XgetLogicPeers(), (std::vector<uint64_t>{C_DeviceB, C_DeviceA}));
    EXPECT_EQ(service.XgetVoltagePeers(), std::vector<uint64_t>{C_DeviceA});

    deliver(service, C_DeviceA, uploadFrame(DravikTarget_Dev_GPIO_Logic, logicTable({3})));
    configure({}, {});
    service.XreloadNetworkLogicConfig();
    service.XreloadNetworkVoltageConfig();
    EXPECT_TRUE(service.XgetLogicPeers().empty());
    EXPECT_TRUE(service.XgetVoltagePeers().empty());
    // The change arrived before the reload and was not read yet. It is still reported, although
    // the entry of input 1 is gone.
    EXPECT_EQ(pairOf(readLogic(service).data(), 1), 0b01);
}

TEST_F(NetworkGpioTest, LocalLogicTakesBitSevenAsTheFirstChannelOfEachByte)
{
    XNetworkGPIOService service;
    // Channel number is 8 * byte plus the place counted from the top bit. 0x80 in byte 0 gives
    // channel 0, 0x01 in byte 1 gives 15, and 0x41 in byte 7 gives 57 and 63.
    const std::uint8_t outputs[8] = {0x80, 0x01, 0, 0, 0, 0, 0, 0x41};
    service.XupdateNetworkGPIOLogic(outputs);
    std::uint8_t channels[64];
    service.XcopyLocalLogic(channels);
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(channels[c], (c == 0 || c == 15 || c == 57 || c == 63) ? 1 : 0) << c;
}

// ---- On loopback ---------------------------------------------------------------------------------

TEST_F(NetworkGpioTest, TwoDevicesExchangeTheirTables)
{
    // One configuration for both: each device's entries name the other.
    configure({{0, {C_DeviceB, 3}}, {1, {C_DeviceA, 7}}}, {{0, {C_DeviceA, 63}}, {1, {C_DeviceB, 2}}});
    // The ports are crossed: what one device serves is what the other calls. Each knows an address
    // for the other but none for itself.
    auto a = device({{C_DeviceB, "127.0.0.1"}}, XNetworkGPIOService::C_Port, C_OtherPort);
    auto b = device({{C_DeviceA, "127.0.0.1"}}, C_OtherPort, XNetworkGPIOService::C_Port);
    juce::Array<int> failed;
    ASSERT_TRUE(a->XstartService(failed));
    EXPECT_TRUE(failed.isEmpty());
    // Both servers listen before either worker starts, so the first round already finds its peer.
    ASSERT_TRUE(b->XstartService(failed));
    a->startThread();
    b->startThread();

    std::uint8_t logicA[8] = {0x01, 0, 0, 0, 0, 0, 0, 0}; // channel 7
    a->XupdateNetworkGPIOLogic(logicA);
    std::uint16_t voltageA[64] = {};
    voltageA[63] = 0xBEEF;
    a->XupdateNetworkGPIOVoltage(voltageA);
    std::uint8_t logicB[8] = {0x10, 0, 0, 0, 0, 0, 0, 0}; // channel 3
    b->XupdateNetworkGPIOLogic(logicB);
    std::uint16_t voltageB[64] = {};
    voltageB[2] = 42;
    b->XupdateNetworkGPIOVoltage(voltageB);

    // Only the lower bit, the level, is checked, because every try is itself a read and uses up
    // the change it reports.
    EXPECT_TRUE(eventually([&] { return (pairOf(readLogic(*b).data(), 1) & 1) == 1; }));
    EXPECT_TRUE(eventually([&] { return (pairOf(readLogic(*a).data(), 0) & 1) == 1; }));
    EXPECT_TRUE(eventually([&] {
        std::uint16_t v[64];
        b->XreadNetworkGPIOVoltage(v);
        return v[0] == 0xBEEF;
    }));
    EXPECT_TRUE(eventually([&] {
        std::uint16_t v[64];
        a->XreadNetworkGPIOVoltage(v);
        return v[1] == 42;
    }));
    // Each device's own entries name no reachable device, so they never change.
    EXPECT_EQ(pairOf(readLogic(*a).data(), 1), 0);
    // Two tables, but one connection to the peer: logic and voltage share it.
    EXPECT_EQ(a->XgetNumberOfClientConnections(), 1);
    EXPECT_EQ(b->XgetNumberOfClientConnections(), 1);
}

TEST_F(NetworkGpioTest, ConnectedPeersGetTheirTableOnRequestAndEveryChangeAtOnce)
{
    // No worker: every frame the peer gets is a reply or a push of a change.
    auto device_ = device({}, XNetworkGPIOService::C_Port, C_OtherPort);
    XNetworkGPIOService& service = *device_;
    juce::Array<int> failed;
    ASSERT_TRUE(service.XstartService(failed));
    auto peer = RawConnection::connectTo(XNetworkGPIOService::C_Port);
    ASSERT_NE(peer, nullptr);
    // A connect succeeds as soon as the system has queued it. The test waits until the service
    // counts the connection, so that it is among those a push goes to.
    ASSERT_TRUE(eventually([&] { return service.XgetNumberOfServerConnections() == 1; }));

    ASSERT_TRUE(peer->send(requestFrame(DravikTarget_Dev_GPIO_Voltage)));
    Decoded voltage = decode(peer->nextFrame());
    EXPECT_EQ(voltage.command, DravikCommand_Upload);
    EXPECT_EQ(voltage.target, "/Dev/GPIO/Voltage");
    // Before any update the voltage table is zeros, 64 channels of two bytes.
    EXPECT_EQ(voltage.data, Bytes(128, 0));

    // No change, no frame; a change goes out at once, once.
    const std::uint8_t zeros[8] = {};
    // Equal to the table the service starts with, so nothing may be sent. A frame sent in error
    // would come first and fail the check for channel 8 below.
    service.XupdateNetworkGPIOLogic(zeros);
    const std::uint8_t some[8] = {0, 0x80, 0, 0, 0, 0, 0, 0};
    service.XupdateNetworkGPIOLogic(some);
    service.XupdateNetworkGPIOLogic(some);
    Decoded pushed = decode(peer->nextFrame());
    EXPECT_EQ(pushed.target, "/Dev/GPIO/Logic");
    EXPECT_EQ(pushed.data, logicTable({8}));
    // The second call with the same outputs must stay silent, so an empty text after 300 ms is the
    // expected result here.
    EXPECT_EQ(peer->nextFrame(std::chrono::milliseconds(300)), "");

    std::uint16_t levels[64] = {};
    levels[63] = 0x0102;
    service.XupdateNetworkGPIOVoltage(levels);
    voltage = decode(peer->nextFrame());
    EXPECT_EQ(voltage.data[126], 0x01);
    EXPECT_EQ(voltage.data[127], 0x02);

    // The request is answered from the current table, which still holds the change pushed earlier.
    ASSERT_TRUE(peer->send(requestFrame(DravikTarget_Dev_GPIO_Logic)));
    EXPECT_EQ(decode(peer->nextFrame()).data, logicTable({8}));
}

TEST_F(NetworkGpioTest, OneConnectionPerPeerDeviceOpenedWithTheLogicRequest)
{
    RawPeerServer other(C_OtherPort);
    ASSERT_TRUE(other.listening);
    // Three entries in two tables name the same device, which must still lead to a single
    // connection.
    configure({{0, {C_DeviceB, 1}}, {1, {C_DeviceB, 2}}}, {{0, {C_DeviceB, 3}}});
    auto service = device({{C_DeviceB, "127.0.0.1"}}, XNetworkGPIOService::C_Port, C_OtherPort);
    juce::Array<int> failed;
    ASSERT_TRUE(service->XstartService(failed));
    EXPECT_EQ(service->XgetLogicPeers(), std::vector<uint64_t>{C_DeviceB});
    service->startThread();

    ASSERT_TRUE(eventually([&] {
        const auto c = other.connections();
        return c.size() == 1 && !c[0].second.empty();
    }));
    // About six rounds of 100 ms. A service that connected again in each round, or once per entry,
    // would have shown more than one connection by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const auto connections = other.connections();
    ASSERT_EQ(connections.size(), 1u);
    EXPECT_FALSE(connections[0].first);
    const Decoded request = decode(connections[0].second.front());
    EXPECT_EQ(request.command, DravikCommand_Download);
    EXPECT_EQ(request.target, "/Dev/GPIO/Logic");
}

TEST_F(NetworkGpioTest, ConnectionsAreMadeAnewWhenTheOwnAddressChanges)
{
    // The connections let go are closed on the network tick, which nobody steps here.
    if (!withTheProcessTick(TickMode::ownThread))
        return;
    RawPeerServer other(C_OtherPort);
    ASSERT_TRUE(other.listening);
    configure({{0, {C_DeviceB, 1}}}, {});
    // Shared, because the service's callback holds it too, and atomic, because the test changes it
    // while the worker is running.
    auto own = std::make_shared<std::atomic<int>>(1);
    auto service = device({{C_DeviceB, "127.0.0.1"}}, XNetworkGPIOService::C_Port, C_OtherPort,
                          [own] { return juce::String("10.0.0.") + juce::String(own->load()); });
    juce::Array<int> failed;
    ASSERT_TRUE(service->XstartService(failed));
    service->startThread();
    // The first connection must exist before the address changes, or there would be nothing to
    // replace.
    ASSERT_TRUE(eventually([&] { return other.connections().size() == 1; }));

    own->store(2);
    ASSERT_TRUE(eventually([&] {
        const auto c = other.connections();
        // The old connection is closed, and the new one is open and has brought a frame. Waiting
        // for that frame makes the front() below valid.
        return c.size() == 2 && c[0].first && !c[1].first && !c[1].second.empty();
    }));
    EXPECT_EQ(decode(other.connections()[1].second.front()).target, "/Dev/GPIO/Logic");
}

TEST_F(NetworkGpioTest, PortThatIsTakenIsReportedAndTheClientStillWorks)
{
    // Created first, so it already listens on the port when the service tries to take it.
    RawPeerServer squatter(XNetworkGPIOService::C_Port);
    RawPeerServer other(C_OtherPort);
    ASSERT_TRUE(squatter.listening);
    configure({{0, {C_DeviceB, 1}}}, {});
    auto service = device({{C_DeviceB, "127.0.0.1"}}, XNetworkGPIOService::C_Port, C_OtherPort);
    juce::Array<int> failed;
    // The start reports failure and lists the port, but the object stays usable: the worker
    // started below still connects to its peer.
    EXPECT_FALSE(service->XstartService(failed));
    EXPECT_EQ(failed, juce::Array<int>{XNetworkGPIOService::C_Port});
    EXPECT_FALSE(service->XisServerRunning());
    service->startThread();
    EXPECT_TRUE(eventually([&] { return other.connections().size() == 1; }));
}
TEST_F(NetworkGpioTest, ABroadcastNeedsTheClientSideNotTheServer)
{
    configure({}, {});
    auto service = device({}, XNetworkGPIOService::C_Port, C_OtherPort);
    juce::Array<int> failed;
    ASSERT_TRUE(service->XstartService(failed));
    // Searched for as exact text in the output, so a change of the service's message must be made
    // here too.
    const std::string refusal = "XNetworkGPIOService::xtcpSendAllMessage: Error writing TCP message to remote";

    // Without its server the service has no connection to send to: nothing is refused.
    service->XsuspendService();
    const uint8_t on[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};
    // Capturing starts after the server has been suspended, so what that prints is not searched.
    // One capture must be fetched before the next may begin.
    testing::internal::CaptureStdout();
    service->XupdateNetworkGPIOLogic(on);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string::npos, out.find(refusal)) << out;

    // Without its client side too, a broadcast is refused and said so.
    service->XstopService();
    // Differs from the outputs sent before. The same table again would be no change, no broadcast
    // would be tried and no refusal printed.
    const uint8_t off[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    service->XupdateNetworkGPIOLogic(off);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find(refusal)) << out;
}
} // namespace
