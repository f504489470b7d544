/*
 * Lets a test drive a real service over sockets and see what it tells its listeners. Frame
 * builders turn a command and its target and data pairs into wire bytes, a test sends these over
 * TCP or as a broadcast, and readers take the received frames apart again. The recorders are
 * called on the service's threads and keep their lists under a mutex, so a test waits for a
 * condition and then reads a copy. The fixture ties this together: SetUp provides the identity
 * that startDevice needs, and TearDown stops the started services before the recorders they call
 * are destroyed.
 */
#pragma once
// Shared pieces of the Dravik service tests: the own identity in the settings, recording
// listeners of the three listener interfaces, a datagram receiver on the service's UDP port,
// and frame builders. Every case runs in a network namespace of its own, so the fixed ports
// are free and broadcasts stay on loopback.
#include "NetTestSupport.h"
#include "SystemSettingFixture.h"

#include "foundation/XUtility.h"
#include "identity/XDravikDeviceID.h"
#include "network/XBroadcastAddress.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace dravik::test
{
inline const char* const C_deviceMac = "02-00-00-00-00-0A";
inline const char* const C_clientMac = "02-00-00-00-00-0B";
inline const char* const C_otherMac = "02-00-00-00-00-0C";
// Each ID is the matching MAC read as one number: 02-00-00-00-00-0A is 0x02000000000A. The pairs
// must be changed together, since a heartbeat names its sender by MAC while the tests ask by ID.
inline constexpr uint64_t C_deviceID = 0x02000000000AULL;
inline constexpr uint64_t C_clientID = 0x02000000000BULL;
inline constexpr uint64_t C_otherID = 0x02000000000CULL;

inline std::string bytesOf(const XDravikMessage& message)
{
    // The bytes are copied by length, so embedded NUL bytes survive and the result outlives the
    // message. A message without a buffer gives an empty string.
    uint32_t length = 0;
    const char* data = message.XgetOutgoingMessageBuffer(length);
    return data != nullptr ? std::string(data, length) : std::string();
}

/** A string frame of the command with the segments in order. */
inline std::string stringFrame(OrvaneDravikCommandID command,
                               const std::vector<std::pair<std::string, std::string>>& segments)
{
    XDravikStringMessage message;
    EXPECT_TRUE(message.XinitializeMessage(command));
    for (const auto& [target, data] : segments)
        EXPECT_NE(0, message.XaddStringSegment(command, juce::String(target), juce::String(data)));
    // The checks above only record a failure; a frame is returned even when a segment was refused,
    // and the test goes on with it.
    return bytesOf(message);
}

inline std::string numericFrame(OrvaneDravikCommandID command,
                                const std::vector<std::pair<std::string, std::string>>& segments)
{
    // Differs from stringFrame in the message class and the way segments are added; the numbers
    // are still passed as text, such as "4".
    XDravikNumericMessage message;
    EXPECT_TRUE(message.XinitializeMessage(command));
    for (const auto& [target, data] : segments)
        EXPECT_NE(0, message.XaddNumericSegment(command, juce::String(target), juce::String(data)));
    return bytesOf(message);
}

inline std::string binaryFrame(OrvaneDravikCommandID command, const std::string& target, const std::string& data)
{
    XDravikBinaryMessage message;
    EXPECT_TRUE(message.XinitializeMessage(command));
    // The data goes in as pointer and length, so it may hold any byte, NUL included, as the ID
    // lists of group frames do.
    EXPECT_NE(0, message.XaddBinarySegment(command, juce::String(target), data.data(), uint32_t(data.size())));
    return bytesOf(message);
}

/** The segments of a received frame, read with the frame's own form. */
inline std::vector<std::pair<std::string, std::string>> segmentsOf(const std::string& frame)
{
    // Stays empty when the frame cannot be read, which a caller cannot tell from a frame without
    // segments.
    std::vector<std::pair<std::string, std::string>> out;
    const auto command = XDravikMessage::XobtainValidateCommandID(frame.data(), uint32_t(frame.size()));
    std::unique_ptr<XDravikMessage> message;
    // "Ok" fits every form: a reply holding NUL bytes is one of texts.
    const auto form = command == DravikCommand_Ok && frame.find('\0') != std::string::npos
                          ? uint8_t(DravikMessageType_String)
                          : XDravikMessage::C_protocolCommandMsgType[command];
    // Any form other than string or binary is read as numeric.
    switch (form)
    {
        case DravikMessageType_String: message = std::make_unique<XDravikStringMessage>(); break;
        case DravikMessageType_Binary: message = std::make_unique<XDravikBinaryMessage>(); break;
        default: message = std::make_unique<XDravikNumericMessage>(); break;
    }
    if (!message->XinterpretMessageBuffer(frame.data(), uint32_t(frame.size())))
        return out;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0, dataLength = 0;
    // Target and data come as pointer and length, so both are copied by length. A segment without
    // data gives an empty string, because a string must not be built from a null pointer.
    while (message->XinterpretNextSegment(target, targetLength, data, dataLength))
        out.emplace_back(std::string(target, targetLength), data != nullptr ? std::string(data, dataLength) : "");
    return out;
}

inline std::string commandOf(const std::string& frame)
{
    // Gives the protocol's name for the command, such as "KeepAlive", so that a failed comparison
    // prints readable text.
    const auto command = XDravikMessage::XobtainValidateCommandID(frame.data(), uint32_t(frame.size()));
    return XDravikMessage::C_protocolCommand[command];
}

/** The "Error" reply with its code, as the service writes it. */
inline std::string errorReply(int code)
{
    // Unlike a bare error reply, this one carries a segment, so comparing whole frames tells the
    // two apart.
    return numericFrame(DravikCommand_Error, { { "/Int/Error", std::to_string(code) } });
}

/** The lines of the service among those logged: servers and pools log from their own threads
    at the same time. */
inline std::vector<std::string> dravikServiceLines(const std::vector<LoggedLine>& lines)
{
    // The prefix is the bare class name, so lines written with "::" and with "->" after it both
    // match. Their order is kept.
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.message.rfind("XDravikService", 0) == 0)
            out.push_back(line.message);
    return out;
}

/** The frames a TCP peer receives until the (scaled) time runs out or the count is reached. */
inline std::vector<std::string> receiveFrames(TcpPeer& peer, size_t count, std::chrono::milliseconds limit = C_WaitLimit)
{
    std::vector<std::string> frames;
    // Holds the start of a frame whose end has not arrived yet; the next read is appended to it.
    std::string pending;
    const auto end = std::chrono::steady_clock::now() + scaled(limit);
    while (frames.size() < count && std::chrono::steady_clock::now() < end)
    {
        pending += peer.receive(1, 50ms);
        // A frame ends with its carriage return. Each complete one is taken out, so the result can
        // exceed the count: with a count of 1, two frames arriving in one read are both returned.
        for (size_t cr; (cr = pending.find('\r')) != std::string::npos;)
        {
            frames.push_back(pending.substr(0, cr + 1));
            pending.erase(0, cr + 1);
        }
    }
    return frames;
}

/** Sends the frame and returns the one reply frame (empty when none came). */
inline std::string request(TcpPeer& peer, const std::string& frame, std::chrono::milliseconds limit = C_WaitLimit)
{
    if (!peer.send(frame))
        return {};
    const auto frames = receiveFrames(peer, 1, limit);
    // Further frames that came along in the same read are dropped, so a test expecting several
    // must use receiveFrames.
    return frames.empty() ? std::string() : frames.front();
}

/** A datagram socket bound to 0.0.0.0 on the port with address reuse, as the service's UDP
    server is: it hears every broadcast to that port inside the namespace. */
class BroadcastListener
{
public:
    explicit BroadcastListener(int port = XDravikService::C_udpPort)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        // Both options must be on before they are needed: address reuse before the bind, as the
        // service holds the same port, and broadcast before sending, as the system refuses a
        // broadcast from a socket without it.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        // The constructor does not throw; isBound tells whether the port was obtained.
        bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~BroadcastListener() { ::close(fd); }
    // A copy would close the same descriptor a second time.
    BroadcastListener(const BroadcastListener&) = delete;
    BroadcastListener& operator=(const BroadcastListener&) = delete;

    bool isBound() const { return bound; }

    std::vector<std::string> receiveFor(std::chrono::milliseconds quiet)
    {
        // The time is a span of silence that starts anew with each datagram, not a total. With 200
        // ms and datagrams at 0, 150 and 300 ms it returns all three at about 500 ms.
        std::vector<std::string> out;
        for (;;)
        {
            pollfd pfd { fd, POLLIN, 0 };
            // Zero means the silence lasted and a negative value means an error; both end the
            // collecting with what has come so far.
            if (::poll(&pfd, 1, static_cast<int>(scaled(quiet).count())) <= 0)
                return out;
            // One recv takes one datagram; what exceeds 4096 bytes is cut off.
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            if (n < 0)
                return out;
            // A datagram of length zero is kept as an empty string, as only a negative result
            // counts as failure.
            out.emplace_back(buffer, static_cast<size_t>(n));
        }
    }

    /** Datagrams until count came or the (scaled) time ran out. */
    std::vector<std::string> receive(size_t count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::vector<std::string> out;
        const auto end = std::chrono::steady_clock::now() + scaled(limit);
        while (out.size() < count)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // Besides ending the wait, this keeps a negative time from reaching poll, which would
            // take it as waiting without limit.
            if (left.count() <= 0)
                break;
            // Short slices let the count be checked in between. A slice is appended whole, so more
            // datagrams than asked for may be returned.
            auto got = receiveFor(std::min(left, 50ms));
            out.insert(out.end(), got.begin(), got.end());
        }
        return out;
    }

    /** Sends a datagram to the loopback broadcast on the port. */
    bool broadcast(const std::string& bytes, int port = XDravikService::C_udpPort)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, XBroadcastAddress::C_loopbackBroadcast, &address.sin_addr);
        // True only if the whole datagram was taken. On its own port this socket hears its own
        // broadcast too, so a request and its answer make two datagrams.
        return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof(address))
               == static_cast<ssize_t>(bytes.size());
    }

private:
    int fd = -1;
    bool bound = false;
};

/** Records what the control-command listener is told; answers each request segment with
    answer (default: result 0 and no segment). */
class RecordingControlListener : public XDravikControlCommandListener
{
public:
    // One shape for all callbacks; fields a callback has no value for keep a filler. connectionID
    // is -1 for requests that carry a reply, the connection's ID for connection events and update
    // targets, and the number of IDs for updateGroup.
    struct Call
    {
        std::string operation;
        int command = 0;
        std::string target;
        std::string data;
        int connectionID = 0;
        std::vector<uint32_t> numbers;
    };

    // Runs on the calling thread without the mutex, so it may itself use calls(). For the same
    // reason a test must replace it before requests can arrive.
    std::function<void(const Call&, XDravikMessage*)> answer = [](const Call&, XDravikMessage* reply) {
        reply->XsetMessageResultCode(0);
    };

    void XProcessTCPCommandTarget(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                  const char* data, uint32_t dataLength, XDravikMessage* reply) override
    {
        Call call { "target", int(command), std::string(target, targetLength), text(data, dataLength), -1, {} };
        // Answering comes before recording, here and in the other request callbacks: whoever sees
        // the call in the list knows that its answer has been written.
        answer(call, reply);
        record(call);
    }
    void XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) override
    {
        Call call { "fileInfo", 0, std::string(target, targetLength), {}, -1, {} };
        answer(call, reply);
        record(call);
    }
    void XProcessFileUploadRequest(const char* target, uint32_t nameLength, const char* data, uint32_t dataLength,
                                   const juce::Array<uint32_t>& numbers, XDravikMessage* reply) override
    {
        Call call { "upload", 0, std::string(target, nameLength), text(data, dataLength), -1,
                    std::vector<uint32_t>(numbers.begin(), numbers.end()) };
        // The numbers were copied from the juce array above, so answer can look at them through
        // the call.
        answer(call, reply);
        record(call);
    }
    void XProcessFileDownloadRequest(const char* target, uint32_t nameLength, const char* data, uint32_t dataLength,
                                     const juce::Array<uint32_t>& numbers, XDravikMessage* reply) override
    {
        Call call { "download", 0, std::string(target, nameLength), text(data, dataLength), -1,
                    std::vector<uint32_t>(numbers.begin(), numbers.end()) };
        answer(call, reply);
        record(call);
    }
    void XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) override
    {
        Call call { "delete", 0, std::string(target, targetLength), {}, -1, {} };
        answer(call, reply);
        record(call);
    }
    void XProcessDeviceReset() override
    {
        {
            // The inner block gives the mutex back before record takes it again; a std::mutex
            // locked twice by one thread would hang. The time goes in first, so a test that has
            // seen "reset" also finds its time.
            std::lock_guard<std::mutex> guard(mutex);
            resetTimes.push_back(std::chrono::steady_clock::now());
        }
        record({ "reset", 0, {}, {}, 0, {} });
    }
    void XProcessDeviceEthernetSetup(const uint8_t* ip, const uint8_t* gateway, const uint8_t* subnet, bool dhcp,
                                     const uint8_t* dns) override
    {
        auto dotted = [](const uint8_t* b) { return XUtility::XconvertIpAddressToString(b).toStdString(); };
        // The text lists address, gateway, subnet mask and DNS in this order, although the DHCP
        // flag stands before the DNS in the parameters. The flag becomes "dhcp" or "static" in
        // data.
        record({ "ethernet", 0, dotted(ip) + " " + dotted(gateway) + " " + dotted(subnet) + " " + dotted(dns),
                 dhcp ? "dhcp" : "static", 0, {} });
    }
    void XUpdateTCPConnectionDetected(int id) override { record({ "connected", 0, {}, {}, id, {} }); }
    void XUpdateTCPConnectionDisconnected(int id) override { record({ "disconnected", 0, {}, {}, id, {} }); }
    void XClearAllGroupDeviceRequest() override { record({ "clearGroup", 0, {}, {}, 0, {} }); }
    void XUpdateGroupDeviceRequest(const uint64_t* ids, int count) override
    {
        std::string list;
        // Each ID is followed by a space, the last one too, so an expected list must end with one:
        // "200000000a1 ".
        for (int i = 0; i < count; ++i)
            list += juce::String::toHexString(static_cast<juce::int64>(ids[i])).toStdString() + " ";
        record({ "updateGroup", 0, list, {}, count, {} });
    }
    void XProcessUpdateTCPCommandTarget(int id, OrvaneDravikCommandID command, const char* target,
                                        uint32_t targetLength, const char* data, uint32_t dataLength) override
    {
        // There is no reply in this callback, so answer is not asked.
        record({ "updateTarget", int(command), std::string(target, targetLength), text(data, dataLength), id, {} });
    }

    std::vector<Call> calls()
    {
        // Returns a copy made under the lock, so a test can walk through it while further calls
        // come in.
        std::lock_guard<std::mutex> guard(mutex);
        return recorded;
    }
    /** The calls of one operation only (a client's keep-alives open update connections too). */
    std::vector<Call> calls(const std::string& operation)
    {
        std::vector<Call> out;
        // Works on the copy from calls(), which has released the mutex by then; taking the lock
        // here as well would hang.
        for (const auto& call : calls())
            if (call.operation == operation)
                out.push_back(call);
        return out;
    }
    std::vector<std::string> operations()
    {
        std::vector<std::string> out;
        for (const auto& call : calls())
            out.push_back(call.operation);
        return out;
    }
    bool waitFor(const std::function<bool(const std::vector<Call>&)>& predicate,
                 std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        // The predicate runs with the mutex held and gets the list itself. It must use its
        // argument and not calls() or count(), which would lock again.
        return eventually(changed, guard, [&] { return predicate(recorded); }, limit);
    }
    size_t count(const std::string& operation)
    {
        size_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& call : calls())
            n += call.operation == operation;
        return n;
    }

    // Public and read without a lock, so read it only after waiting for the matching "reset" call.
    std::vector<std::chrono::steady_clock::time_point> resetTimes;

private:
    static std::string text(const char* data, uint32_t length) { return data != nullptr ? std::string(data, length) : ""; }
    void record(const Call& call)
    {
        // Growing the list and waking the waiters happen under one lock, so a waiter cannot miss a
        // call between its check and its sleep.
        std::lock_guard<std::mutex> guard(mutex);
        recorded.push_back(call);
        changed.notify_all();
    }

    // Guards recorded and resetTimes, but not answer.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Call> recorded;
};

/** Records what the device-service listener is told; answers heartbeats with the three
    flags given. */
class RecordingDeviceListener : public XDravikDeviceServiceListener
{
public:
    // These three are plain flags read in callbacks, so they are to be set before heartbeats can
    // arrive; followed is atomic and may change while the service runs.
    bool drop = false;
    bool newDevice = false;
    bool query = false;
    /** The answer to whether the listener follows a device. */
    std::atomic<bool> followed { true };

    struct DeviceInfo
    {
        // The fields hold copies, so a test can compare them without touching the identity the
        // service passed.
        uint64_t deviceID = 0;
        std::string name, model, ip, version, password, serial, timeZone;
        uint32_t controlPort = 0, updatePort = 0;
        bool dhcp = false, wan = false;
        int card3Type = 0;
        std::string card3Version;
    };

    void XDeviceHeartBeatReceived(uint64_t id, bool& d, bool& n, bool& q) override
    {
        // The flags are only ever raised: what was already true on entry stays true.
        d = d || drop;
        n = n || newDevice;
        q = q || query;
        record("heartbeat " + hex(id));
    }
    void XNewDeviceHeartBeatReceived(uint64_t id, const juce::String& model, const juce::String& ip,
                                     const juce::String& gateway, const juce::String& subnet, bool dhcp) override
    {
        // Events are plain text compared as a whole, so the order of the parts and the single
        // spaces matter to the tests.
        record("new " + hex(id) + " " + model.toStdString() + " " + ip.toStdString() + " " + gateway.toStdString() + " "
               + subnet.toStdString() + (dhcp ? " dhcp" : " static"));
    }
    void XUpdateDeviceIPConfigAfterFailed(uint64_t id, const juce::String& ip, const juce::String&, const juce::String&,
                                          bool) override
    {
        // Only ID and address go into the event; gateway, mask and DHCP flag are passed over.
        record("failed " + hex(id) + " " + ip.toStdString());
    }
    void XupdateDeviceOnlineCount(uint64_t id, unsigned int status) override
    {
        record("online " + hex(id) + " " + std::to_string(status));
    }
    void XDeviceLocalProgressUpdate(uint64_t, bool, bool, const juce::String&, double) override {}
    void XDeviceInfoReceived(uint64_t id, XDeviceID* identity, bool, bool wan) override
    {
        // The identity is expected to be an XDravikDeviceID, whose getters fill the entry.
        auto* d = dynamic_cast<XDravikDeviceID*>(identity);
        {
            std::lock_guard<std::mutex> guard(mutex);
            // The values follow the order in which DeviceInfo declares its members; a field added
            // there needs its value at the same place here. Index 2 fills the card3 fields.
            infos.push_back({ id, d->XgetDeviceName().toStdString(), d->XgetDeviceModelName().toStdString(),
                              d->XgetDeviceIPString().toStdString(), d->XgetDeviceVersion().toStdString(),
                              d->XgetDevicePassword().toStdString(), d->XgetDeviceSerialNumber().toStdString(),
                              d->XgetDeviceTimeZone().toStdString(), d->XgetControlPort(), d->XgetUpdatePort(),
                              d->XgetDeviceDHCPEnabled(), wan, int(d->XgetCardType(2)),
                              d->XgetCardVersion(2).toStdString() });
        }
        // Recorded after the entry is stored and the mutex released, so a test that has waited for
        // this event finds the details in deviceInfos().
        record("info " + hex(id));
    }
    // The question leaves no event, like the callbacks with empty bodies, so lists of events stay
    // free of it.
    bool XisDeviceFollowed(uint64_t) override { return followed; }
    void XDevicePresetRecalled(uint64_t) override {}
    void XDeviceNetlistRenewed(uint64_t) override {}
    void XConfigReLoadReceived() override {}
    void XAndroidFirmwareLoadReceived() override {}
    void XDeviceFlashActionReceived(bool) override {}
    void XDeviceUDPTestResultReceived(uint64_t id) override { record("udpTest " + hex(id)); }
    void XDeviceCheckDSPAllowUpdate(uint64_t id) override { record("allowUpdate " + hex(id)); }

    // Lower case without leading zeros: C_clientID gives 2000000000b. Expected event texts must be
    // written the same way.
    static std::string hex(uint64_t id) { return juce::String::toHexString(static_cast<juce::int64>(id)).toStdString(); }

    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return recorded;
    }
    std::vector<DeviceInfo> deviceInfos()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return infos;
    }
    bool waitFor(const std::string& event, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        // Searches everything since the start of the case, so an event that came before the call
        // counts too. To wait for a repetition, compare count() instead.
        return eventually(
            changed, guard, [&] { return std::find(recorded.begin(), recorded.end(), event) != recorded.end(); }, limit);
    }
    size_t count(const std::string& event)
    {
        const auto all = events();
        // Counts exact texts: "online" events of one device with different states are different
        // events.
        return size_t(std::count(all.begin(), all.end(), event));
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
    std::vector<DeviceInfo> infos;
};

/** Hands out a start-up subscription list and records pushed values. */
class RecordingDSPListener : public XDravikDSPServiceListener
{
public:
    // The service receives pointers to these strings, so the list must be filled before the
    // service asks and left unchanged while the pointers are in use.
    std::vector<juce::String> startupTargets;

    void XDSPDravikDataUpdated(uint64_t id, juce::int64 hash, const juce::String& value) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        updates.push_back({ id, hash, value.toStdString() });
        changed.notify_all();
    }
    void XObtainStartupSubscriptionList(uint64_t, juce::Array<const juce::String*>& targets) override
    {
        // The reference matters: with a copy as loop variable, the addresses handed out would
        // point at strings that are gone after each turn.
        for (const auto& target : startupTargets)
            targets.add(&target);
    }

    struct Update
    {
        uint64_t deviceID;
        juce::int64 hash;
        std::string value;
    };
    std::vector<Update> received()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return updates;
    }
    bool waitForCount(size_t count, std::chrono::milliseconds limit = C_WaitLimit)
    {
        std::unique_lock<std::mutex> guard(mutex);
        // Satisfied by at least that many, so received() may hold more than the count waited for.
        return eventually(changed, guard, [&] { return updates.size() >= count; }, limit);
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Update> updates;
};

/** The settings hold the device's own identity (127.0.0.1/8 on loopback); the program-wide
    service is the device under test. The settings go back to their first-use values after the
    case (its identity, status bits, offline tolerance). */
class DravikServiceTest : private FreshSettingsAfterwards, public SteppedTickTest
{
protected:
    void SetUp() override
    {
        SteppedTickTest::SetUp();
        // Set before a test can start a service, so that broadcasts go to loopback from the first
        // heartbeat on.
        XBroadcastAddress::XsetBroadcastOverride(XBroadcastAddress::C_loopbackBroadcast);
        settings = XSystemSetting::XgetInstance();
        auto* identity = new XDravikDeviceID();
        // The identity is handed to the settings; the fixture keeps a plain pointer to it and does
        // not delete it.
        settings->XinitializeSystemDevice(identity, C_deviceMac, "127.0.0.1", juce::StringArray("127.0.0.1"));
        const unsigned char mask[4] = { 255, 0, 0, 0 };
        const unsigned char gateway[4] = { 127, 0, 0, 254 };
        identity->XsetDeviceSubnetMask(mask);
        identity->XsetDeviceGateway(gateway);
        identity->XsetDeviceDHCPEnabled(false);
        identity->XsetDeviceModelName("DVK-CP8");
        identity->XsetDeviceName("Hall");
        own = identity;
    }

    void TearDown() override
    {
        for (auto* service : startedServices)
        {
            // The stop tells the thread to end and the next call waits up to 3000 ms for it. The
            // clients go last, so a turn still in progress finds them.
            service->XstopService();
            service->stopThread(3000);
            service->XstopClient();
        }
        // Only after the loop, as startedServices holds a plain pointer to this object.
        client.reset();
        // The program-wide service lives as long as the process: what a case gave it is taken
        // back, so that the next case finds it as the first one did.
        XDravikService& programWide = *XDravikService::XgetInstance();
        // The recorders are members of the fixture and end with the case, while the service stays;
        // it must not keep pointers to them.
        programWide.XremoveControlCommandListener(&control);
        programWide.XremoveDeviceServiceListener(&devices);
        programWide.XremoveDSPServiceListener(&dsp);
        programWide.XclearInterestedDevicesList();
        programWide.XclearAllGroupDevices();
        programWide.XconstructNewProxyObjectMode(false);
        XBroadcastAddress::XsetBroadcastOverride({});
        SteppedTickTest::TearDown();
    }

    /** Starts the program-wide service as a device (servers, heartbeat) with its thread. */
    XDravikService& startDevice(bool withThread = true)
    {
        auto& service = *XDravikService::XgetInstance();
        // Added before the start, so that no call is missed. The client side is started ahead of
        // the servers, as in startClient.
        service.XaddControlCommandListener(&control);
        service.XstartClient();
        juce::Array<int> failed;
        // The first flag picks the role: true opens the TCP servers, while startClient passes
        // false.
        EXPECT_TRUE(service.XstartService(own, true, false, true, true, failed));
        EXPECT_TRUE(failed.isEmpty());
        // Without the thread nothing counts down or reaps on its own, and a test can make each
        // turn itself and check the state in between.
        if (withThread)
            service.startThread();
        // Reached even if an expectation above failed, so TearDown stops whatever was opened.
        startedServices.push_back(&service);
        return service;
    }

    /** Starts a second service as a client (UDP only, device-information queries on) with an
        identity of its own; it lives until the end of the case. */
    XDravikService& startClient(bool filter = false)
    {
        unsigned char mac[6] = {};
        XUtility::XconvertStringToMacAddress(C_clientMac, mac);
        clientIdentity.XsetDeviceMac(mac);
        // ID and MAC are set separately and must match, as the constants do.
        clientIdentity.XsetDeviceID(C_clientID);
        // Meant for one call per case: a second would destroy the first client while
        // startedServices still points at it.
        client = std::make_unique<XDravikService>();
        client->XaddDeviceServiceListener(&devices);
        client->XaddDSPServiceListener(&dsp);
        client->XstartClient();
        juce::Array<int> failed;
        EXPECT_TRUE(client->XstartService(&clientIdentity, false, true, false, filter, failed));
        // A client gets its thread in every case, so its turns run on their own.
        client->startThread();
        startedServices.push_back(client.get());
        return *client;
    }

    XSystemSetting* settings = nullptr;
    XDravikDeviceID* own = nullptr;
    RecordingControlListener control;
    RecordingDeviceListener devices;
    RecordingDSPListener dsp;
    XDravikDeviceID clientIdentity;
    // Declared after the recorders and the identity it uses, so it would also be destroyed before
    // them.
    std::unique_ptr<XDravikService> client;
    std::vector<XDravikService*> startedServices;
};
} // namespace dravik::test
