/*
 * Mirrors the logic and voltage channels of peer devices over TCP and offers this device's own
 * channels to them. Local values are packed into ready-made upload frames, which go to every
 * connection of the server when a value changes and again in each worker round. On the client
 * side, the configured sources yield a list of distinct peers; each round keeps a connection open
 * to every peer whose address is known, and uploads arriving there are sorted into the received
 * tables. Tables, peer lists, connections and the server and client pointers have a lock each, and
 * no two of these four are held at once.
 */
#include "Services/NetworkGpio.h"

#include "foundation/XLogger.h"
#include "foundation/XThreadName.h"
#include "foundation/XUtility.h"
#include "identity/XDeviceID.h"
#include "image/XDSPDravikNetlist.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <cstring>

namespace
{
// Everything this service logs goes through here at error level, including the periodic peer list,
// which is only information.
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

const char* const C_logicTarget = "/Dev/GPIO/Logic";
const char* const C_voltageTarget = "/Dev/GPIO/Voltage";

// Copies the message's buffer, so the frame outlives the message object it was built in. A message
// without a buffer gives an empty block, which the senders below take as nothing to send.
juce::MemoryBlock frameBytes(const XDravikMessage& message)
{
    uint32_t length = 0;
    const char* frame = message.XgetOutgoingMessageBuffer(length);
    return frame != nullptr ? juce::MemoryBlock(frame, length) : juce::MemoryBlock();
}

// A download segment without data asks the peer for the table named by the target. The peer's
// XtcpMessageHandler answers it with its current upload frame.
juce::MemoryBlock requestFrame(OrvaneSystemTargetID target)
{
    XDravikBinaryMessage request;
    request.XinitializeMessage(DravikCommand_Download);
    request.XaddBinarySystemSegment(DravikCommand_Download, target, nullptr, 0);
    return frameBytes(request);
}

// The length is compared first because the target is a counted run of bytes, not a terminated
// string. "/Dev/GPIO/Logic" matches only with a length of 15; a longer target that merely begins
// with it does not.
bool sameTarget(const char* target, uint32_t length, const char* expected)
{
    return length == std::strlen(expected) && std::memcmp(target, expected, length) == 0;
}
} // namespace

// ---- Construction and the process's instance ---------------------------------------------------

XNetworkGPIOService::Environment XNetworkGPIOService::daemon_environment()
{
    // Both addresses are looked up anew at each call, not captured here. The rounds depend on that
    // to notice that a peer or this device has moved.
    Environment environment;
    environment.peer_address = [](uint64_t deviceID) { return XDravikService::XgetInstance()->XgetGroupDeviceIP(deviceID); };
    environment.own_address = [] {
        XSystemSetting::SystemDeviceAccess own = XSystemSetting::XgetInstance()->XaccessSystemDevice();
        return own ? own->XgetDeviceIPString() : juce::String();
    };
    return environment;
}

std::atomic<XNetworkGPIOService*> XNetworkGPIOService::C_Singleton{nullptr};

// The first load takes no lock, and its acquire pairs with the release store below, so a caller
// that sees the pointer also sees the finished object. Threads that find it null queue on the
// mutex and look again, so that only one of them creates the instance.
XNetworkGPIOService* XNetworkGPIOService::XgetInstance()
{
    if (XNetworkGPIOService* service = C_Singleton.load(std::memory_order_acquire))
        return service;
    static std::mutex creation;
    std::lock_guard<std::mutex> lock(creation);
    if (C_Singleton.load(std::memory_order_relaxed) == nullptr)
        C_Singleton.store(new XNetworkGPIOService(), std::memory_order_release);
    return C_Singleton.load(std::memory_order_relaxed);
}

void XNetworkGPIOService::XclearInstance()
{
    // The pointer is taken out before the object is deleted, so a later XgetInstance creates a new
    // service instead of returning the dying one. Pointers handed out earlier dangle afterwards.
    // Without an instance this does nothing.
    delete C_Singleton.exchange(nullptr, std::memory_order_acq_rel);
}

XNetworkGPIOService::XNetworkGPIOService(Environment environment)
    : juce::Thread("Network GPIO Service"), m_environment(std::move(environment))
{
    // The tables must be zeroed before the frames are built from them at the end of the
    // constructor. From then on both upload frames hold a full set of zero values, so a peer that
    // asks before the first local update still gets an answer.
    xtcpClientInitializeLogicTable();
    xtcpClientInitializeVoltageTable();

    XDravikNumericMessage keepAlive;
    keepAlive.XinitializeMessage(DravikCommand_KeepAlive);
    // The keep-alive and the two requests never change, so they are built once. The client borrows
    // the keep-alive's bytes instead of copying them, so this member must not be reassigned while
    // a client runs.
    m_keepAliveFrame = frameBytes(keepAlive);
    m_logicRequest = requestFrame(DravikTarget_Dev_GPIO_Logic);
    m_voltageRequest = requestFrame(DravikTarget_Dev_GPIO_Voltage);
    xupdateLogicMessage();
    xupdateVoltageMessage();
}

XNetworkGPIOService::~XNetworkGPIOService()
{
    // Server and client go first, so that no callback reaches a half-destroyed object.
    // XstopService also wakes the worker, so the wait for the thread normally covers just the rest
    // of a round; its limit is two rounds, but at least 2000 ms.
    XstopService();
    stopThread(2 * std::max(m_environment.round_ms, 1000));
}

// Clears values, sources and peers, but not the upload frame: xupdateLogicMessage has to follow
// before the zeros are sent. The table lock is released before the peer list is emptied, which
// keeps the two locks from nesting.
void XNetworkGPIOService::xtcpClientInitializeLogicTable()
{
    {
        const juce::ScopedLock lock(m_tableLock);
        std::memset(m_localLogic, 0, sizeof m_localLogic);
        std::memset(m_receivedLogic, 0, sizeof m_receivedLogic);
        for (Source& source : m_logicSources)
            source = Source();
    }
    xtcpClientInitializeLogicRegTable();
}

void XNetworkGPIOService::xtcpClientInitializeVoltageTable()
{
    {
        const juce::ScopedLock lock(m_tableLock);
        std::memset(m_localVoltage, 0, sizeof m_localVoltage);
        std::memset(m_receivedVoltage, 0, sizeof m_receivedVoltage);
        for (Source& source : m_voltageSources)
            source = Source();
    }
    xtcpClientInitializeVoltageRegTable();
}

void XNetworkGPIOService::xtcpClientInitializeLogicRegTable()
{
    xreplacePeers(m_logicPeers, {});
}

void XNetworkGPIOService::xtcpClientInitializeVoltageRegTable()
{
    xreplacePeers(m_voltagePeers, {});
}

// Every replacement of either list raises the one shared generation. A round that is working on a
// copy of a list sees by it that its copy is out of date and does not write it back over the new
// list.
void XNetworkGPIOService::xreplacePeers(std::vector<Peer>& list, std::vector<Peer> peers)
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    list = std::move(peers);
    ++m_peerGeneration;
}

// ---- Lifecycle ---------------------------------------------------------------------------------

std::shared_ptr<XTCPServer> XNetworkGPIOService::xserver() const
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    return m_server;
}

std::shared_ptr<XTCPDravikClient> XNetworkGPIOService::xclient() const
{
    std::lock_guard<std::mutex> lock(m_linkLock);
    return m_client;
}

// Returns false when the constructor reports failure through ok, and then no server is set,
// because the previous one was deleted first.
bool XNetworkGPIOService::xcreateServer()
{
    xdeleteServer();
    bool ok = false;
    auto server = std::make_shared<XTCPServer>(m_environment.server_port, NetworkProtocol_ExternalControl, ok);
    if (!ok)
        return false;
    // The timeout and the listener are set before the thread starts, so that the first connection
    // already has both. The server is published in m_server before that too, since a handler
    // answering an early request looks it up there.
    server->XoverrideProcessorIdleTimeoutValue(C_ConnectionIdleTimeoutMs);
    server->XaddServerListener(this);
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        m_server = server;
    }
    server->startThread();
    return true;
}

void XNetworkGPIOService::xdeleteServer()
{
    // The pointer is swapped out under the lock, but the stop runs without it. Stopping waits for
    // connection threads, and one of them may be in xtcpSendSingleMessage calling xserver(), which
    // needs the same lock; holding it here would make the two wait for each other.
    std::shared_ptr<XTCPServer> server;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        server.swap(m_server);
    }
    if (server == nullptr)
        return;
    server->XstopServer();
    server->stopThread(C_ServerStopTimeoutMs);
    server->XremoveServerListener(this);
    // The stopped server tells nobody about its connections: forget them, so that a new
    // processor at a reused address is not taken for a duplicate.
    const juce::ScopedLock lock(m_connectionLock);
    m_connections.clear();
    m_connectionIDs.Xcleanup();
}

void XNetworkGPIOService::xdeleteClient()
{
    std::shared_ptr<XTCPDravikClient> client;
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        client.swap(m_client);
    }
    if (client == nullptr)
        return;
    // The listener is removed before the stop, so uploads still arriving while the client shuts
    // down no longer reach the tables.
    client->XremoveDravikMessageListener(this);
    client->XstopClient();
}

bool XNetworkGPIOService::XstartService(juce::Array<int>& failedPorts)
{
    // The client goes first: the keep-alive it borrows must outlive it.
    xdeleteClient();

    // Frames, sources and peers are brought up to date before the server opens, so the first
    // request is answered with current values.
    xupdateLogicMessage();
    xupdateVoltageMessage();
    XreloadNetworkLogicConfig();
    XreloadNetworkVoltageConfig();

    failedPorts.clear();
    const bool listening = xcreateServer();
    // A port that cannot be opened is reported, but the client is started all the same: the device
    // can then still receive from its peers. The result speaks of the server alone. The worker is
    // not started here; rounds begin once the thread itself is started.
    if (!listening)
        failedPorts.add(m_environment.server_port);

    auto client = std::make_shared<XTCPDravikClient>();
    client->XaddDravikMessageListener(this);
    client->XstartClient(true, m_keepAliveFrame.getData(), static_cast<uint32_t>(m_keepAliveFrame.getSize()));
    {
        std::lock_guard<std::mutex> lock(m_linkLock);
        m_client = client;
    }
    return listening;
}

bool XNetworkGPIOService::XstopService()
{
    xdeleteServer();
    xdeleteClient();
    // The flag is set before notify(), so that the woken worker finds it and leaves its loop
    // instead of starting another round.
    m_stop = true;
    notify();
    return true;
}

bool XNetworkGPIOService::XsuspendService()
{
    // Only the server side stops. The client, its connections to the peers and the worker go on,
    // so remote values keep arriving while the local ones are no longer offered.
    xdeleteServer();
    return true;
}

bool XNetworkGPIOService::XresumeService()
{
    // Clearing the flag does not revive a worker whose run() has already returned; after
    // XstopService the thread has to be started again. The client is not recreated here either,
    // that is left to XstartService.
    m_stop = false;
    xcreateServer();
    return true;
}

void XNetworkGPIOService::XresetAllConnection()
{
    // The server is deleted outside the connection lock: its stop waits for connection
    // threads that may be inside a handler taking that lock.
    XsuspendService();
    {
        const juce::ScopedLock lock(m_connectionLock);
        m_connections.clear();
        m_connectionIDs.Xcleanup();
    }
    XresumeService();
}

// ---- Configuration -----------------------------------------------------------------------------

void XNetworkGPIOService::XreloadNetworkLogicConfig()
{
    xreloadConfig(true);
}

void XNetworkGPIOService::XreloadNetworkVoltageConfig()
{
    xreloadConfig(false);
}

void XNetworkGPIOService::xreloadConfig(bool logic)
{
    XDSPDravikNetlist netlist;
    unsigned int size = 0;
    const unsigned char* table = nullptr;
    if (logic)
    {
        netlist.XreloadNetworkLogicConfigFile();
        table = netlist.XgetNetworkLogicBuffer(size);
    }
    else
    {
        netlist.XreloadNetworkVoltageConfigFile();
        table = netlist.XgetNetworkVoltageBuffer(size);
    }
    // The table may hold fewer entries than there are channels, or more. The division drops an
    // incomplete last entry, and the minimum ignores entries beyond the last channel.
    const int records = std::min<int>(C_Channels, static_cast<int>(size / XDSPDravikNetlist::C_networkConfigEntrySize));

    {
        const juce::ScopedLock lock(m_tableLock);
        Source* sources = logic ? m_logicSources : m_voltageSources;
        for (int i = 0; i < C_Channels; ++i)
        {
            // Starts from an empty source for every channel, so channels past the end of the new
            // table lose their old mapping. The whole array changes under one lock, and an upload
            // arriving meanwhile is sorted by either the old mapping or the new one, never by a
            // mixture.
            Source source;
            if (i < records)
            {
                unsigned long long deviceID = 0;
                int point = 0;
                XDSPDravikNetlist::XgetHostOrderNetworkEntry(table, i, deviceID, point);
                source.deviceID = deviceID;
                source.channel = point;
            }
            sources[i] = source;
        }
    }
    // The peers are derived from the sources just stored, so this has to come after them. It also
    // raises the peer generation, and the new peers are connected in the worker's next round.
    if (logic)
        xtcpClientUpdateLogicRegIDTable();
    else
        xtcpClientUpdateVoltageRegIDTable();
}

void XNetworkGPIOService::xtcpClientUpdateLogicRegIDTable()
{
    // xpeersOf runs to its end, table lock included, before xreplacePeers takes the peer lock.
    xreplacePeers(m_logicPeers, xpeersOf(m_logicSources));
}

void XNetworkGPIOService::xtcpClientUpdateVoltageRegIDTable()
{
    xreplacePeers(m_voltagePeers, xpeersOf(m_voltageSources));
}

std::vector<XNetworkGPIOService::Peer> XNetworkGPIOService::xpeersOf(const Source* sources) const
{
    // Every distinct device of the sources, in the order it first appears, its address not
    // known yet.
    std::vector<Peer> peers;
    const juce::ScopedLock lock(m_tableLock);
    for (int i = 0; i < C_Channels; ++i)
    {
        const uint64_t device = sources[i].deviceID;
        // Device 0 stands for a channel without a source. Sources with devices 5, 0, 7, 5 give the
        // peers 5 and 7, so several channels fed by one device share one entry.
        if (device != 0 && std::none_of(peers.begin(), peers.end(), [&](const Peer& p) { return p.deviceID == device; }))
            peers.push_back(Peer{device, juce::String()});
    }
    return peers;
}

// ---- Local values ------------------------------------------------------------------------------

void XNetworkGPIOService::xupdateLogicMessage()
{
    // The table lock is re-entrant, so the update methods can call this while they hold it. Values
    // and frame then change as one step, and a sender copying the frame never gets one that lags
    // behind the table.
    const juce::ScopedLock lock(m_tableLock);
    XDravikBinaryMessage message;
    message.XinitializeMessage(DravikCommand_Upload);
    message.XaddBinarySystemSegment(DravikCommand_Upload, DravikTarget_Dev_GPIO_Logic, m_localLogic, C_Channels);
    m_logicFrame = frameBytes(message);
}

void XNetworkGPIOService::xupdateVoltageMessage()
{
    const juce::ScopedLock lock(m_tableLock);
    uint8_t bytes[2 * C_Channels];
    for (int i = 0; i < C_Channels; ++i)
    {
        // Each value goes out as two bytes, high byte first, whatever the byte order of the
        // processor: 0x1234 in channel 3 becomes 0x12 in byte 6 and 0x34 in byte 7.
        // XdravikMessageHandler reads it back the same way.
        bytes[2 * i] = static_cast<uint8_t>(m_localVoltage[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(m_localVoltage[i]);
    }
    XDravikBinaryMessage message;
    message.XinitializeMessage(DravikCommand_Upload);
    message.XaddBinarySystemSegment(DravikCommand_Upload, DravikTarget_Dev_GPIO_Voltage, bytes, sizeof bytes);
    m_voltageFrame = frameBytes(message);
}

void XNetworkGPIOService::XupdateNetworkGPIOLogic(const uint8_t* bytes)
{
    if (bytes == nullptr)
        return;
    bool changed = false;
    {
        const juce::ScopedLock lock(m_tableLock);
        for (int n = 0; n < C_LocalLogicBytes; ++n)
            for (int k = 0; k < 8; ++k)
            {
                // Channels are packed eight to a byte with the lowest channel in the highest bit.
                // A byte 1 of 0x20 therefore sets channel 10: k is 2, and 0x20 >> 5 is 1. The
                // table itself spends a whole byte on each channel, as the upload frame does.
                const uint8_t state = static_cast<uint8_t>(bytes[n] >> (7 - k) & 1);
                if (m_localLogic[8 * n + k] != state)
                {
                    m_localLogic[8 * n + k] = state;
                    changed = true;
                }
            }
        if (changed)
            xupdateLogicMessage();
    }
    // Sent only after the table lock is released, since a slow connection would otherwise hold up
    // every reader of the tables. Without a change nothing is sent here; the worker's rounds
    // repeat the values anyway.
    if (changed)
        xtcpBroadcastLogicToAllClient();
}

void XNetworkGPIOService::XupdateNetworkGPIOVoltage(const uint16_t* values)
{
    if (values == nullptr)
        return;
    bool changed = false;
    {
        const juce::ScopedLock lock(m_tableLock);
        // The caller's array must hold C_Channels values in the processor's own byte order.
        for (int i = 0; i < C_Channels; ++i)
            if (m_localVoltage[i] != values[i])
            {
                m_localVoltage[i] = values[i];
                changed = true;
            }
        if (changed)
            xupdateVoltageMessage();
    }
    if (changed)
        xtcpBroadcastVoltageToAllClient();
}

void XNetworkGPIOService::XreadNetworkGPIOLogic(uint8_t* bytes)
{
    if (bytes == nullptr)
        return;
    // Four channels share a byte, two bits each, channel 0 in the top pair: 11 is steadily high,
    // 00 steadily low, 01 went high and 10 went low since the last read. Reading uses the change
    // marks up, so a second reader would miss the changes the first one saw.
    const juce::ScopedLock lock(m_tableLock);
    std::memcpy(bytes, m_receivedLogic, C_ReceivedLogicBytes);
    // Each pair's upper bit follows its lower bit again: a change is reported once.
    for (uint8_t& pairs : m_receivedLogic)
        pairs = static_cast<uint8_t>((pairs & 0x55) | (pairs & 0x55) << 1);
}

void XNetworkGPIOService::XreadNetworkGPIOVoltage(uint16_t* values)
{
    if (values == nullptr)
        return;
    // Voltages carry no change marks, so reading alters nothing and any number of readers may call
    // this.
    const juce::ScopedLock lock(m_tableLock);
    std::memcpy(values, m_receivedVoltage, sizeof m_receivedVoltage);
}

void XNetworkGPIOService::XcopyLocalLogic(uint8_t* channels) const
{
    const juce::ScopedLock lock(m_tableLock);
    std::memcpy(channels, m_localLogic, sizeof m_localLogic);
}

void XNetworkGPIOService::XcopyLocalVoltage(uint16_t* values) const
{
    const juce::ScopedLock lock(m_tableLock);
    std::memcpy(values, m_localVoltage, sizeof m_localVoltage);
}

// ---- Sending to the server's connections -------------------------------------------------------

bool XNetworkGPIOService::xtcpSendSingleMessage(int connectionID, const juce::MemoryBlock& frame)
{
    {
        // The lock covers only the look-up. The connection may go before the write, which is why
        // the server is given the ID and not the stored processor pointer.
        const juce::ScopedLock lock(m_connectionLock);
        if (!m_connections.contains(connectionID))
            return false;
    }
    // Sent through the server, which keeps the connection alive while it writes.
    const std::shared_ptr<XTCPServer> server = xserver();
    return server != nullptr &&
           server->XsendMessageToConnection(connectionID, frame.getData(), static_cast<uint32_t>(frame.getSize()));
}

bool XNetworkGPIOService::xtcpSendAllMessage(const juce::MemoryBlock& frame)
{
    if (frame.getSize() == 0 || xclient() == nullptr)
    {
        logError("XNetworkGPIOService::xtcpSendAllMessage: Error writing TCP message to remote");
        return false;
    }
    // The IDs are copied so that the connection lock is free during the writes and connections can
    // come and go meanwhile. Sorting makes the sending order ascending by ID instead of depending
    // on the hash map.
    std::vector<int> ids;
    {
        const juce::ScopedLock lock(m_connectionLock);
        for (juce::HashMap<int, XTCPProcessor*>::Iterator it(m_connections); it.next();)
            ids.push_back(it.getKey());
    }
    std::sort(ids.begin(), ids.end());
    for (int id : ids)
        if (!xtcpSendSingleMessage(id, frame))
            return false;
    return true;
}

bool XNetworkGPIOService::xtcpBroadcastLogicToAllClient()
{
    juce::MemoryBlock frame;
    {
        // Copies the frame under the lock, because an update may replace it while the copy is
        // being written to the connections.
        const juce::ScopedLock lock(m_tableLock);
        frame = m_logicFrame;
    }
    xtcpSendAllMessage(frame);
    return true;
}

bool XNetworkGPIOService::xtcpBroadcastVoltageToAllClient()
{
    juce::MemoryBlock frame;
    {
        const juce::ScopedLock lock(m_tableLock);
        frame = m_voltageFrame;
    }
    xtcpSendAllMessage(frame);
    return true;
}

bool XNetworkGPIOService::xtcpBroadcastAllValueToAllClient()
{
    xtcpBroadcastLogicToAllClient();
    xtcpBroadcastVoltageToAllClient();
    return true;
}

// ---- Server events -----------------------------------------------------------------------------

void XNetworkGPIOService::XtcpConnectionCreatedHandler(XTCPProcessor* processor, int)
{
    // The map does not own the processors. A connection refused here gets no entry, so broadcasts
    // pass it by and requests arriving on it under an unregistered ID get no answer.
    const juce::ScopedLock lock(m_connectionLock);
    if (m_connections.containsValue(processor))
    {
        logError("XNetworkGPIOService::XtcpConnectionCreatedHandler: duplicate TCP connection detected. ignore this new one!");
        return;
    }
    const unsigned int id = m_connectionIDs.XnextID(processor);
    if (id == 0 || m_connections.contains(static_cast<int>(id)))
    {
        logError("XNetworkGPIOService::XtcpConnectionCreatedHandler: Cannot obtain next unique ID. ignore this connection");
        return;
    }
    // The ID is stored in the processor as well, because XtcpConnectionRemovedHandler finds the
    // map entry through it.
    processor->XsetConnectionID(static_cast<int>(id));
    m_connections.set(static_cast<int>(id), processor);
}

void XNetworkGPIOService::XtcpConnectionRemovedHandler(XTCPProcessor* processor, int)
{
    const juce::ScopedLock lock(m_connectionLock);
    const int id = processor->XgetConnectionID();
    // The pointer is compared as well as the ID: a processor that was never registered could carry
    // an ID that belongs to another connection, and must not remove that one's entry.
    if (!m_connections.contains(id) || m_connections[id] != processor)
    {
        logError("XNetworkGPIOService::XtcpConnectionRemovedHandler: Cannot location connection to remote. Ignore!");
        return;
    }
    m_connectionIDs.XreleaseID(static_cast<unsigned int>(id));
    m_connections.remove(id);
}

void XNetworkGPIOService::XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                             juce::MemoryBlock&, uint32_t* replyLength, uint8_t*)
{
    // The reply length stays zero in every case; the answer to a request is sent separately
    // through xtcpSendSingleMessage.
    if (replyLength != nullptr)
        *replyLength = 0;
    // The stated length is cut to the bytes really present, so parsing cannot run past the block.
    length = std::min<uint32_t>(length, static_cast<uint32_t>(message.getSize()));
    const OrvaneDravikCommandID command = XDravikMessage::XobtainValidateCommandID(message.getData(), length);
    if (command == DravikCommand_Any)
    {
        logError("XNetworkGPIOService->XtcpMessageHandler: Invalid command. Skipping message");
        return;
    }
    if (command != DravikCommand_Download)
        return;

    XDravikBinaryMessage request;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    if (!request.XinterpretMessageBuffer(message.getData(), length) ||
        !request.XinterpretNextSegment(target, targetLength, data, dataLength))
        return;

    // Only the first segment of a request is looked at. An unknown target leaves the frame empty,
    // and then nothing is sent.
    juce::MemoryBlock frame;
    {
        const juce::ScopedLock lock(m_tableLock);
        if (sameTarget(target, targetLength, C_logicTarget))
            frame = m_logicFrame;
        else if (sameTarget(target, targetLength, C_voltageTarget))
            frame = m_voltageFrame;
    }
    if (frame.getSize() > 0)
        xtcpSendSingleMessage(connectionID, frame);
}

void XNetworkGPIOService::XudpMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*) {}

// ---- Client side -------------------------------------------------------------------------------

void XNetworkGPIOService::XdravikMessageHandler(uint64_t deviceID, const juce::String&, int,
                                                const juce::MemoryBlock& frame, uint32_t length)
{
    length = std::min<uint32_t>(length, static_cast<uint32_t>(frame.getSize()));
    const OrvaneDravikCommandID command = XDravikMessage::XobtainValidateCommandID(frame.getData(), length);
    if (command == DravikCommand_Any)
    {
        logError("XNetworkGPIOService->XdravikMessageHandler: Invalid command. Skipping message");
        return;
    }
    {
        // An upload counts only if its sender is in one of the two peer lists. The lock ends with
        // this block, before the table lock is taken further down.
        std::lock_guard<std::mutex> lock(m_peerLock);
        auto named = [deviceID](const std::vector<Peer>& peers) {
            return std::any_of(peers.begin(), peers.end(), [deviceID](const Peer& p) { return p.deviceID == deviceID; });
        };
        if (!named(m_logicPeers) && !named(m_voltagePeers))
            return;
    }
    if (command != DravikCommand_Upload)
        return;

    XDravikBinaryMessage upload;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    if (!upload.XinterpretMessageBuffer(frame.getData(), length) ||
        !upload.XinterpretNextSegment(target, targetLength, data, dataLength))
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);

    const juce::ScopedLock lock(m_tableLock);
    if (sameTarget(target, targetLength, C_logicTarget))
    {
        for (int i = 0; i < C_Channels; ++i)
        {
            // One upload can feed several channels, as each channel names its own device and the
            // channel there. A source channel outside the range or beyond the received data is
            // skipped, and the local channel keeps its last value.
            const Source& source = m_logicSources[i];
            if (source.deviceID != deviceID || source.channel < 0 || source.channel >= C_Channels ||
                static_cast<uint32_t>(source.channel) >= dataLength)
                continue;
            const bool high = bytes[source.channel] != 0;
            // Channel 5 lies in byte 1 with a shift of 2, so its pair is 0x30 and its state bit
            // 0x10. Going high clears the pair and sets 0x10; going low sets 0x20.
            const int shift = 2 * (i % 4);
            uint8_t& pairs = m_receivedLogic[i / 4];
            const bool lower = (pairs & (0x40 >> shift)) != 0;
            // An unchanged state leaves the pair alone. Uploads repeat every round, and rewriting
            // the pair would turn a steady channel into a fresh change.
            if (high == lower)
                continue;
            pairs = static_cast<uint8_t>(pairs & ~(0xC0 >> shift));
            // 01: went high since the last read; 10: went low.
            pairs = static_cast<uint8_t>(pairs | (high ? 0x40 >> shift : 0x80 >> shift));
        }
    }
    else if (sameTarget(target, targetLength, C_voltageTarget))
    {
        for (int i = 0; i < C_Channels; ++i)
        {
            const Source& source = m_voltageSources[i];
            // Both bytes of the value must be present: channel 3 uses bytes 6 and 7 and needs at
            // least 8 bytes of data.
            if (source.deviceID != deviceID || source.channel < 0 || source.channel >= C_Channels ||
                2 * static_cast<uint32_t>(source.channel) + 1 >= dataLength)
                continue;
            m_receivedVoltage[i] = static_cast<uint16_t>(bytes[2 * source.channel] << 8 | bytes[2 * source.channel + 1]);
        }
    }
}

void XNetworkGPIOService::xcheckAndCreateConnection(uint64_t deviceID, const juce::MemoryBlock& request,
                                                    const char* logPrefix)
{
    const juce::String address = m_environment.peer_address ? m_environment.peer_address(deviceID) : juce::String();
    // A peer without a known address is passed over quietly, as it may just not have been found
    // yet; the next round asks again.
    if (address.isEmpty())
        return;
    const std::shared_ptr<XTCPDravikClient> client = xclient();
    if (client == nullptr || deviceID == 0)
    {
        logError(juce::String(logPrefix) + ": Error writing TCP async message to remote, null connection or ID");
        return;
    }
    const int port = m_environment.peer_port;
    // Opening the connection with the request is all it takes: the peer pushes its tables on
    // it from then on.
    if (!client->XcheckTCPConnectionExists(deviceID, address, port))
        client->XsendMessage(deviceID, address, port, false, request.getData(), static_cast<uint32_t>(request.getSize()));
}

void XNetworkGPIOService::xcheckAndCreateLogicTCPConnection(uint64_t deviceID)
{
    xcheckAndCreateConnection(deviceID, m_logicRequest, "XNetworkGPIOService::xcheckAndCreateLogicTCPConnection");
}

void XNetworkGPIOService::xcheckAndCreateVoltageTCPConnection(uint64_t deviceID)
{
    xcheckAndCreateConnection(deviceID, m_voltageRequest, "XNetworkGPIOService::xcheckAndCreateVoltageTCPConnection");
}

// ---- Worker ------------------------------------------------------------------------------------

void XNetworkGPIOService::run()
{
    XThreadName::XnameCurrentThread(getThreadName());
    m_stop = false;
    m_logCountdownMs = C_PeerLogEveryMs;
    while (!threadShouldExit() && !m_stop)
    {
        // Waiting comes first, so the first round runs one period after the start. XstopService
        // cuts the wait short, hence the second check before any work is done.
        wait(m_environment.round_ms);
        if (threadShouldExit() || m_stop)
            break;
        try
        {
            xrunRound();
        }
        catch (...)
        {
            logError("XNetworkGPIOService->run: Exception detected! Skipping...");
            break;
        }
    }
}

void XNetworkGPIOService::xreconnectPeers(bool logic)
{
    // Works on a copy, because connecting and releasing can take time and the message handler
    // needs the peer lock for every upload.
    std::vector<Peer> peers;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_peerLock);
        peers = logic ? m_logicPeers : m_voltagePeers;
        generation = m_peerGeneration;
    }
    const std::shared_ptr<XTCPDravikClient> client = xclient();
    for (Peer& peer : peers)
    {
        const juce::String current = m_environment.peer_address ? m_environment.peer_address(peer.deviceID) : juce::String();
        // An empty stored address means there is no known earlier connection to release. If a
        // peer's address disappears, the old connection is released once and the empty address is
        // stored; when the peer returns, it is simply connected.
        if (current != peer.address && peer.address.isNotEmpty())
        {
            // The peer moved: its connection to the old address goes, a new one is made.
            if (client != nullptr)
                client->XreleaseConnection(peer.deviceID, peer.address, m_environment.peer_port);
        }
        peer.address = current;
        if (logic)
            xcheckAndCreateLogicTCPConnection(peer.deviceID);
        else
            xcheckAndCreateVoltageTCPConnection(peer.deviceID);
    }
    std::lock_guard<std::mutex> lock(m_peerLock);
    // The addresses are kept only if neither list was replaced meanwhile. Otherwise they are
    // dropped, and the next round works from the new list.
    if (generation == m_peerGeneration)
        (logic ? m_logicPeers : m_voltagePeers) = std::move(peers);
}

void XNetworkGPIOService::xrunRound()
{
    const juce::String own = m_environment.own_address ? m_environment.own_address() : juce::String();
    // In the first round there is no earlier address to compare with, so nothing is released.
    // Losing the address counts as a move; gaining one after that does not, as the connections
    // were already released.
    if (own != m_lastOwnAddress && m_lastOwnAddress.isNotEmpty())
    {
        // This device moved: every connection to the peers is made anew.
        if (const std::shared_ptr<XTCPDravikClient> client = xclient())
            client->XreleaseAllConnections();
        // With the stored addresses emptied, xreconnectPeers does not release the same connections
        // a second time and goes straight to making new ones.
        std::lock_guard<std::mutex> lock(m_peerLock);
        for (Peer& peer : m_logicPeers)
            peer.address = juce::String();
        for (Peer& peer : m_voltagePeers)
            peer.address = juce::String();
    }
    m_lastOwnAddress = own;

    xreconnectPeers(true);
    xreconnectPeers(false);

    m_logCountdownMs -= m_environment.round_ms;
    // Logs only when the countdown falls below zero: with a period of 5000 ms and rounds of 1000
    // ms, the fifth round reaches 0 and the sixth logs.
    if (m_logCountdownMs < 0)
    {
        xlogPeers();
        m_logCountdownMs = C_PeerLogEveryMs;
    }

    // Sent even when nothing changed, so a peer that connected since the last round gets both
    // tables, including the one it did not ask for.
    xtcpBroadcastAllValueToAllClient();
}

void XNetworkGPIOService::xlogPeers()
{
    std::vector<Peer> logicPeers;
    std::vector<Peer> voltagePeers;
    {
        std::lock_guard<std::mutex> lock(m_peerLock);
        logicPeers = m_logicPeers;
        voltagePeers = m_voltagePeers;
    }
    auto line = [](const char* head, const Peer& peer) {
        unsigned char mac[6] = {};
        XUtility::XconvertIDToMacAddress(static_cast<long long>(peer.deviceID), mac);
        logError(juce::String(head) + XUtility::XconvertMacAddressToString(mac) + "  ---> IP : " + peer.address);
    };
    for (const Peer& peer : logicPeers)
        line("NetworkGPIO : Logic connection to device : ", peer);
    for (const Peer& peer : voltagePeers)
        line("NetworkGPIO : Voltage connection to device : ", peer);
}

// ---- Diagnostics -------------------------------------------------------------------------------

std::vector<uint64_t> XNetworkGPIOService::XgetLogicPeers() const
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    std::vector<uint64_t> ids;
    for (const Peer& peer : m_logicPeers)
        ids.push_back(peer.deviceID);
    return ids;
}

std::vector<uint64_t> XNetworkGPIOService::XgetVoltagePeers() const
{
    std::lock_guard<std::mutex> lock(m_peerLock);
    std::vector<uint64_t> ids;
    for (const Peer& peer : m_voltagePeers)
        ids.push_back(peer.deviceID);
    return ids;
}

int XNetworkGPIOService::XgetNumberOfServerConnections() const
{
    const juce::ScopedLock lock(m_connectionLock);
    return m_connections.size();
}

int XNetworkGPIOService::XgetNumberOfClientConnections() const
{
    const std::shared_ptr<XTCPDravikClient> client = xclient();
    return client != nullptr ? client->XgetNumberOfConnections() : 0;
}

bool XNetworkGPIOService::XisServerRunning() const
{
    return xserver() != nullptr;
}
