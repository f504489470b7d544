/*
 * Keeps the devices that are driven by described protocols reachable over TCP and UDP: it builds
 * their messages, sends them and turns the frames that come back into parameter updates for the
 * listeners. Registering a device fills maps keyed by address and port with message lists;
 * parameter sends, incoming frames and the thread's rounds look those maps up. A list is used
 * outside the registration lock only while it is marked in use, and a retired list is deleted
 * later, by the clean-up. Where both locks are needed, m_udpServerLock is taken before
 * m_registrationLock.
 */
#include "generic/XGenericDSPService.h"

#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "generic/XGenericMessage.h"
#include "generic/XGenericProtocolDescription.h"
#include "parameter/XDSPGenericParameterID.h"
#include "parameter/XDeviceGenericParameterID.h"

#include <chrono>
#include <limits>

namespace
{
// Rows of the message table shown to the user when a registration fails.
constexpr auto C_literalOtherProtocol = static_cast<XLiteralID>(236);
// The text of a failed start-up is this row, then address and port, then the row below it.
constexpr auto C_literalCannotConnect = static_cast<XLiteralID>(237);
constexpr auto C_literalConnectionHeld = static_cast<XLiteralID>(238);
constexpr auto C_literalNoUDPServer = static_cast<XLiteralID>(239);

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** Builds and generates a message once; null (logged by the codec) when it cannot be built. */
std::unique_ptr<XGenericMessage> xbuild(XGenericMessageDescription* description, const XDSPGenericParameterID* key,
                                        const juce::Array<juce::var*>* dynamicValues, const juce::var& value,
                                        const juce::var& dynamicUDPPort, int& sequence)
{
    if (description == nullptr || key == nullptr)
        return nullptr;
    // The sequence goes in by reference, so whatever the codec leaves in it is back with the
    // caller, who decides whether to store it. On a failed load or generation the half-built
    // message is deleted here, and the caller must then not store the sequence.
    auto message = std::make_unique<XGenericMessage>(description);
    unsigned int length = 0;
    if (! message->XloadMessageParamID(key, dynamicValues, value, dynamicUDPPort, sequence)
        || message->XgenerateMessageBuffer(length) == nullptr)
        return nullptr;
    return message;
}
} // namespace

// One static object serves the whole program, so its destructor runs at program exit. Constructing
// it starts neither the thread nor the clients.
XGenericDSPService XGenericDSPService::C_Singleton;

XGenericDSPService* XGenericDSPService::XgetInstance()
{
    return &C_Singleton;
}

XGenericDSPService::XGenericDSPService() : juce::Thread("Generic Control Network Service") {}

XGenericDSPService::~XGenericDSPService()
{
    // The thread ends first, because it works on lists that the later steps retire and delete.
    // With rounds of 200 ms stopThread waits up to 4 * 200 + 1000 = 1800 ms. The clean-up comes
    // last, when the thread has given its waiting lists back.
    m_stop = true;
    stopThread(4 * C_roundMs + 1000);
    XclearAllGenericProtocolProcessing();
    XstopClient();
    xcheckAndCleanupProcessingList();
}

juce::String XGenericDSPService::XmakeTargetKey(const juce::String& ipAddress, int port)
{
    return ipAddress + ":" + juce::String(port);
}

bool XGenericDSPService::XstartClient()
{
    // Earlier clients are stopped first, so calling this twice leaves one pair. The new ones are
    // set up and started before the lock is taken: other threads find either no client or one that
    // is already started.
    XstopClient();
    auto tcp = std::make_unique<XTCPGenericClient>();
    tcp->XoverrideConnectionIdleTimeoutValue(C_tcpIdleTimeoutMs);
    // The service listens before the client starts, so that no frame arrives without a receiver.
    tcp->XaddGenericMessageListener(this);
    tcp->XstartClient();
    auto udp = std::make_unique<XUDPClient>();
    udp->XstartClient();
    const juce::ScopedLock lock(m_registrationLock);
    m_tcpClient = std::move(tcp);
    m_udpClient = std::move(udp);
    return true;
}

bool XGenericDSPService::XstopClient()
{
    std::unique_ptr<XTCPGenericClient> tcp;
    std::unique_ptr<XUDPClient> udp;
    {
        // Once the members are moved out they are null, so a send that takes the lock from here on
        // finds no client and gives up by itself.
        const juce::ScopedLock lock(m_registrationLock);
        tcp = std::move(m_tcpClient);
        udp = std::move(m_udpClient);
    }
    // Stopped outside the lock: a connection's reader may be handing a message to this service,
    // which takes the registration lock.
    if (tcp != nullptr)
    {
        tcp->XstopClient();
        tcp->XremoveGenericMessageListener(this);
    }
    if (udp != nullptr)
        udp->XstopClient();
    return true;
}

bool XGenericDSPService::XstartService()
{
    // Begins with no registrations, whatever was there before, and lowers the stop flag. Neither
    // the thread nor the clients are started here.
    XstopService();
    m_stop = false;
    return true;
}

void XGenericDSPService::XstopService()
{
    // The flag ends the thread's loop at its next check and also the search through the incoming
    // messages in XgenericMessageHandler.
    m_stop = true;
    XclearAllGenericProtocolProcessing();
}

void XGenericDSPService::XresumeServie()
{
    // Only the clients are made anew. The registrations are not touched, so those still in the
    // maps go on with the new clients.
    m_stop = false;
    XstartClient();
}

void XGenericDSPService::XclearOpenedConnections()
{
    // Closes connections only: protocols, lists and sequence numbers stay registered.
    const juce::ScopedLock lock(m_registrationLock);
    if (m_tcpClient != nullptr)
        m_tcpClient->XreleaseAllConnections();
}

void XGenericDSPService::XaddDSPServiceListener(XGenericDSPServiceListener* listener)
{
    // A null listener is ignored and one added twice is kept once, so it hears of each update
    // once.
    const juce::ScopedLock lock(m_listenerLock);
    if (listener != nullptr)
        m_listeners.addIfNotAlreadyThere(listener);
}

void XGenericDSPService::XremoveDSPServiceListener(XGenericDSPServiceListener* listener)
{
    const juce::ScopedLock lock(m_listenerLock);
    m_listeners.removeAllInstancesOf(listener);
}

void XGenericDSPService::xnotify(XDSPGenericParameterID* parameterID, const juce::var& value, bool createProxy)
{
    // The listeners are called from a copy, without the listener lock, so that a listener may add
    // or remove listeners from within its callback.
    juce::Array<XGenericDSPServiceListener*> copy;
    {
        const juce::ScopedLock lock(m_listenerLock);
        copy = m_listeners;
    }
    for (auto* listener : copy)
        listener->XDSPGenericDataUpdated(parameterID, value, createProxy);
}

// ---- Registration --------------------------------------------------------------------------

XGenericMessageProcessingList* XGenericDSPService::xmakeList(const juce::String& ipAddress, int port, int localPort,
                                                             const XGenericProtocolDescription* description,
                                                             const XDeviceGenericParameterID* deviceAttributes)
{
    // Call with the registration lock held, since m_allLists is changed. That array owns the list;
    // the maps only point to it, which is why taking a key out of a map never deletes anything.
    auto* list = new XGenericMessageProcessingList(description, ipAddress, port, localPort);
    auto* key = new XDSPGenericParameterID();
    // The order decides which value wins: the protocol's defaults first, the device's own
    // attributes over them, and the address last, so that it holds even when the attributes bring
    // another one.
    description->XinitializeParameterIDData(key);
    if (deviceAttributes != nullptr)
        key->XcopyFromDeviceIDObject(deviceAttributes);
    key->XsetDeviceIPAddress(ipAddress);
    list->XsetProcessingParameterIDObject(key);
    m_allLists.add(list);
    return list;
}

void XGenericDSPService::xregisterProcessingMessage(ListMap& map, const juce::String& key, const juce::String& ipAddress,
                                                    int port, const XGenericProtocolDescription* description,
                                                    const XDeviceGenericParameterID* deviceAttributes)
{
    // A key that is already there keeps its list and its messages; nothing is built for it a
    // second time.
    if (map.contains(key))
        return;
    // These messages are patterns to decode frames with and are never sent from this list, so they
    // have local port 0 and sequence 0, and -1 stands for period, start offset and send gap.
    auto* list = xmakeList(ipAddress, port, 0, description, deviceAttributes);
    for (auto* messageDescription : description->XgetProcessingMessages())
    {
        int sequence = 0;
        // The list owns a message once it has accepted it, so the pointer is released only then. A
        // refused message is still held here and is deleted at the end of the pass.
        auto message = xbuild(messageDescription, list->XgetParamID(), nullptr, juce::var(), juce::var(), sequence);
        // The same message named twice in the incoming list is tried once.
        if (message != nullptr && list->XaddProcessingMessage(message.get(), -1, -1, -1))
            message.release();
    }
    map.set(key, list);
}

bool XGenericDSPService::xregisterTCPStartupMessage(const juce::String& key, const juce::String& ipAddress,
                                                    const XGenericProtocolDescription* description,
                                                    const XDeviceGenericParameterID* deviceAttributes)
{
    if (m_tcpStartup.contains(key))
        return false;
    auto* list = xmakeList(ipAddress, description->XgetRemotePort(), 0, description, deviceAttributes);
    // One sequence runs through all start-up messages in the order of the description, and the
    // number left over is stored below, so that the first parameter send counts on from it. The
    // messages are built once and keep their bytes for every later start-up.
    int sequence = m_tcpSequence.contains(key) ? m_tcpSequence[key] : 0;
    for (auto* entry : description->XgetTCPStartupMessages())
    {
        auto message = xbuild(entry->XgetMessageDescription(), list->XgetParamID(), nullptr, juce::var(), juce::var(),
                              sequence);
        // A start-up message has a gap and an offset but no period, hence the -1.
        if (message != nullptr && list->XaddProcessingMessage(message.get(), -1, entry->XgetStartOffset(),
                                                              entry->XgetSendGap()))
            message.release();
    }
    m_tcpSequence.set(key, sequence);
    m_tcpStartup.set(key, list);
    return true;
}

void XGenericDSPService::xregisterPeriodicMessage(ListMap& map, const juce::String& key, const juce::String& ipAddress,
                                                  int port, int dynamicUDPPort,
                                                  const XGenericProtocolDescription* description,
                                                  const juce::OwnedArray<XGenericOutgoingMessageDescription>& outgoing,
                                                  const XDeviceGenericParameterID* deviceAttributes)
{
    if (map.contains(key))
        return;
    // The port serves twice: as the list's local port, by which xworkList finds the server to send
    // through, and as a value the messages themselves can carry. It is 0 for a device without a
    // UDP server.
    auto* list = xmakeList(ipAddress, port, dynamicUDPPort, description, deviceAttributes);
    for (auto* entry : outgoing)
    {
        // Every periodic message carries the sequence number 0.
        int sequence = 0;
        auto message = xbuild(entry->XgetMessageDescription(), list->XgetParamID(), nullptr, juce::var(),
                              juce::var(dynamicUDPPort), sequence);
        if (message != nullptr && list->XaddProcessingMessage(message.get(), entry->XgetPeriodicTime(),
                                                              entry->XgetStartOffset(), entry->XgetSendGap()))
            message.release();
    }
    map.set(key, list);
}

bool XGenericDSPService::xstartUDPServer(const juce::String& ipAddress, const XGenericProtocolDescription* description,
                                         const juce::String& key, int& boundPort)
{
    // Set before any check, so the caller reads 0 after every refusal. Call with the registration
    // lock held.
    boundPort = 0;
    // A key has one server at most. Another device may still use the same port number, since its
    // address makes a different key.
    if (m_boundPorts.contains(key) || m_udpServers.contains(key))
    {
        logError("XGenericDSPService::xstartUDPServer: *** UDP port already used"
                 + juce::String(description->XgetUDPServerPort()));
        return false;
    }
    bool ok = false;
    // The constructor reports through ok whether the server can be used; if not, it is deleted on
    // return and no map has been changed.
    auto server = std::make_unique<XUDPGenericServer>(ipAddress, description->XgetUDPServerPort(), description, ok);
    if (! ok)
        return false;
    boundPort = server->XgetLocalServerPort();
    server->XaddGenericMessageListener(this);
    server->startThread();
    // From here the pointer is a plain one in m_udpServers, and xstopUDPServer is what deletes it.
    auto* started = server.release();
    m_udpServers.set(key, started);
    m_boundPorts.set(key, boundPort);
    // Where several devices share a port, the first server sends for all of them; xdetachUDPServer
    // passes the role on when that server leaves.
    if (! m_serversByPort.contains(boundPort))
        m_serversByPort.set(boundPort, started);
    return true;
}

bool XGenericDSPService::XregisterGenericProtocolProcessing(const juce::String& ipAddress,
                                                            const XGenericProtocolDescription* description,
                                                            const XDeviceGenericParameterID* deviceAttributes,
                                                            juce::String& error)
{
    // A null description is refused with error left as it was.
    if (description == nullptr)
        return false;

    const bool tcp = description->XgetTransport() == XGenericProtocolDescription::X_TRANSPORT_TCP;
    const auto udpKey = XmakeTargetKey(ipAddress, description->XgetUDPServerPort());
    const auto tcpKey = XmakeTargetKey(ipAddress, description->XgetRemotePort());
    XGenericMessageProcessingList* startup = nullptr;
    XTCPGenericClient* client = nullptr;
    {
        const juce::ScopedLock lock(m_registrationLock);
        // Refused before anything is opened: a refused registration leaves nothing behind, so
        // that trying again meets the same answer rather than a UDP server of its own.
        if (tcp && m_tcpProtocols.contains(tcpKey) && m_tcpProtocols[tcpKey] != description)
        {
            logError("XGenericDSPService::XregisterGenericProtocolProcessing: *** multiple TCP protocol "
                     "registered to same IP address:"
                     + tcpKey);
            error = XLiteral::XgetString(C_literalOtherProtocol) + ipAddress;
            return false;
        }

        int dynamicUDPPort = 0;
        if (description->XisNeedUDPServer())
        {
            // A device that is already registered with a UDP server is refused here, as its key is
            // taken. Nothing has been entered in a map before this point, so there is nothing to
            // undo.
            if (! xstartUDPServer(ipAddress, description, udpKey, dynamicUDPPort))
            {
                error = XLiteral::XgetString(C_literalNoUDPServer) + ipAddress + ":"
                        + juce::String(description->XgetUDPServerPort());
                return false;
            }
            m_udpProtocols.set(udpKey, description);
            m_udpSequence.set(udpKey, 0);
            xregisterProcessingMessage(m_udpIncoming, udpKey, ipAddress, description->XgetUDPServerPort(), description,
                                       deviceAttributes);
        }

        if (description->XgetTransport() == XGenericProtocolDescription::X_TRANSPORT_UDP)
        {
            xregisterPeriodicMessage(m_udpPeriodic, udpKey, ipAddress, description->XgetRemotePort(), dynamicUDPPort,
                                     description, description->XgetUDPPeriodicMessages(), deviceAttributes);
        }
        else if (tcp && ! m_tcpProtocols.contains(tcpKey))
        {
            // The sequence must be set to 0 before the start-up messages are built, because they
            // take their numbers from it and store the next one.
            m_tcpProtocols.set(tcpKey, description);
            m_tcpSequence.set(tcpKey, 0);
            xregisterProcessingMessage(m_tcpIncoming, tcpKey, ipAddress, description->XgetRemotePort(), description,
                                       deviceAttributes);
            const bool made = xregisterTCPStartupMessage(tcpKey, ipAddress, description, deviceAttributes);
            // Its periodic messages name the UDP server's port, as a UDP protocol's do.
            xregisterPeriodicMessage(m_tcpPeriodic, tcpKey, ipAddress, description->XgetRemotePort(), dynamicUDPPort,
                                     description, description->XgetTCPPeriodicMessages(), deviceAttributes);
            // Taken in use at once (no one else knows the new list yet). Until the start-up
            // is out the rounds leave the device's periodic messages alone, as they would if
            // the registration held its lock throughout.
            if (made && m_tcpClient != nullptr && m_tcpStartup[tcpKey]->XsetInUse(true))
            {
                // Both pointers are used after the lock is gone. The in-use mark keeps the
                // clean-up from deleting the list meanwhile, even if the device is unregistered
                // during the send.
                startup = m_tcpStartup[tcpKey];
                client = m_tcpClient.get();
                m_registeringStartup.add(tcpKey);
            }
        }
        // With the same description again (a TCP key already registered to it) nothing changes.

        if (startup == nullptr)
        {
            // Reached for UDP protocols, for a repeated TCP registration and when there is no TCP
            // client yet. The flag belongs to the whole service: until one registration has set
            // it, xsendPeriodic does nothing for any device.
            m_registered = true;
            return true;
        }
    }

    // The start-up messages go out without the registration lock: their gaps would hold every
    // other registration, send and incoming frame meanwhile. The registration counts only once
    // they are out.
    const bool sent = client->XsendStartupMessage(ipAddress, description->XgetRemotePort(), description,
                                                  ! description->XisKeepTCPConnection(),
                                                  startup->XgetMessageBufferList(), startup->XgetMessageSizeList(),
                                                  startup->XgetMessageSendGapList());
    {
        // The key leaves m_registeringStartup whether or not the send worked; otherwise the
        // device's periodic messages would be left out of every round from now on. The start-up
        // list is given back for parameter sends in the same step.
        const juce::ScopedLock lock(m_registrationLock);
        m_registeringStartup.removeString(tcpKey);
        startup->XsetInUse(false);
        if (sent)
        {
            m_registered = true;
            return true;
        }
    }

    // The lists stay registered: the schematic registers its devices only when it starts, and a
    // device switched on later is reached by the next parameter send, which opens the
    // connection and sends the start-up messages on it first.
    logError("XGenericDSPService->XregisterGenericProtocolProcessing: Error sending TCP Startup message! Skipping");
    error = XLiteral::XgetString(C_literalCannotConnect) + ipAddress + ":" + juce::String(description->XgetRemotePort())
            + XLiteral::XgetString(C_literalConnectionHeld);
    client->XreleaseConnection(ipAddress, description->XgetRemotePort(), description);
    return false;
}

void XGenericDSPService::xretireAll(ListMap& map)
{
    // The lists are only marked, not deleted, because a round, a send or a frame may be using one
    // at this moment. xcheckAndCleanupProcessingList deletes them when they are free.
    for (ListMap::Iterator i(map); i.next();)
        i.getValue()->XsetReadyToCleanup();
    map.clear();
}

XUDPGenericServer* XGenericDSPService::xdetachUDPServer(const juce::String& key)
{
    // Call with both locks held. The server is only taken out of the maps; the caller gets the
    // pointer and has to pass it to xstopUDPServer after letting the locks go.
    if (! m_udpServers.contains(key))
        return nullptr;
    auto* server = m_udpServers[key];
    const int port = m_boundPorts.contains(key) ? m_boundPorts[key] : 0;
    m_udpServers.remove(key);
    m_boundPorts.remove(key);
    // Only the server that sends for its port needs a successor. If this one merely shared the
    // port, the entry names another server and stays.
    if (m_serversByPort.contains(port) && m_serversByPort[port] == server)
    {
        m_serversByPort.remove(port);
        // Another device's server on the same port takes over its sends: without one, they
        // would leave through a client socket bound to that port, which the system would then
        // hand the port's datagrams to instead of the servers.
        for (decltype(m_boundPorts)::Iterator i(m_boundPorts); i.next();)
            if (i.getValue() == port && m_udpServers.contains(i.getKey()))
            {
                m_serversByPort.set(port, m_udpServers[i.getKey()]);
                break;
            }
    }
    return server;
}

void XGenericDSPService::xstopUDPServer(XUDPGenericServer* server)
{
    if (server == nullptr)
        return;
    // The order matters: first no more frames for this service, then the server is stopped, then
    // its thread is waited for, and only then is the object deleted that the thread runs in.
    server->XremoveGenericMessageListener(this);
    server->XstopServer();
    server->stopThread(C_serverStopWaitMs);
    delete server;
}

void XGenericDSPService::xretire(std::initializer_list<ListMap*> maps, const juce::String& key)
{
    // A key missing from one of the maps is passed over, so the caller can name all maps a device
    // might be in.
    for (auto* map : maps)
        if (map->contains(key))
        {
            (*map)[key]->XsetReadyToCleanup();
            map->remove(key);
        }
}

bool XGenericDSPService::XunregisterGenericProtocolProcessing(const juce::String& ipAddress,
                                                              const XGenericProtocolDescription* description)
{
    if (description == nullptr)
        return false;

    // Both are collected under the locks and dealt with after them.
    XTCPGenericClient* client = nullptr;
    XUDPGenericServer* server = nullptr;
    {
        // The UDP server lock first, then the registration lock, as on every other path: a
        // round or a UDP send that uses the device's server finishes before it leaves.
        const juce::ScopedLock serverLock(m_udpServerLock);
        const juce::ScopedLock lock(m_registrationLock);
        if (description->XgetTransport() == XGenericProtocolDescription::X_TRANSPORT_TCP)
        {
            const auto key = XmakeTargetKey(ipAddress, description->XgetRemotePort());
            // An unknown TCP key is logged but answered with true, and nothing is changed.
            if (! m_tcpProtocols.contains(key))
            {
                logError("XGenericDSPService::XunregisterGenericProtocolProcessing: *** protocol not registered to TCP "
                         "IP address:"
                         + key);
                return true;
            }
            // The three lists go together with protocol and sequence. With the protocol gone,
            // later parameter sends are refused and frames from this address and port are dropped.
            xretire({ &m_tcpIncoming, &m_tcpStartup, &m_tcpPeriodic }, key);
            m_tcpProtocols.remove(key);
            m_tcpSequence.remove(key);
            client = m_tcpClient.get();
        }

        // The UDP side goes with its server, and a UDP device without a server takes its
        // periodic messages along: the device is no longer ours to poll.
        const auto key = XmakeTargetKey(ipAddress, description->XgetUDPServerPort());
        if (description->XisNeedUDPServer())
        {
            server = xdetachUDPServer(key);
            xretire({ &m_udpIncoming, &m_udpPeriodic }, key);
            m_udpProtocols.remove(key);
            m_udpSequence.remove(key);
        }
        else if (description->XgetTransport() == XGenericProtocolDescription::X_TRANSPORT_UDP)
            xretire({ &m_udpPeriodic }, key);
    }

    // Follows the removal from the maps, so that a send starting now is refused instead of opening
    // the connection again.
    if (client != nullptr)
        client->XreleaseConnection(ipAddress, description->XgetRemotePort(), description);
    // Without a lock: the server's thread may be handing a frame to a listener that sends
    // through this service meanwhile.
    xstopUDPServer(server);
    return true;
}

bool XGenericDSPService::XclearAllGenericProtocolProcessing()
{
    XTCPGenericClient* client = nullptr;
    {
        const juce::ScopedLock lock(m_registrationLock);
        // The flag falls before the connections are closed, so a round that starts from here on
        // returns at once and does not open them again.
        m_registered = false;
        client = m_tcpClient.get();
    }
    if (client != nullptr)
        client->XreleaseAllConnections();

    // The servers are remembered here because the maps, which hold the only other pointers to
    // them, are emptied under the locks.
    juce::Array<XUDPGenericServer*> servers;
    {
        const juce::ScopedLock serverLock(m_udpServerLock);
        const juce::ScopedLock lock(m_registrationLock);
        for (decltype(m_udpServers)::Iterator i(m_udpServers); i.next();)
            servers.add(i.getValue());
        m_udpServers.clear();
        m_boundPorts.clear();
        m_serversByPort.clear();
        xretireAll(m_tcpIncoming);
        xretireAll(m_tcpStartup);
        xretireAll(m_tcpPeriodic);
        m_tcpProtocols.clear();
        m_tcpSequence.clear();
        xretireAll(m_udpIncoming);
        xretireAll(m_udpPeriodic);
        m_udpProtocols.clear();
        m_udpSequence.clear();
    }
    // Stopped without a lock, as on unregistering.
    for (auto* server : servers)
        xstopUDPServer(server);
    // Deletes the lists that nobody is using. One still in use stays in m_allLists, marked, until
    // a later clean-up finds it free.
    xcheckAndCleanupProcessingList();
    return true;
}

void XGenericDSPService::xcheckAndCleanupProcessingList()
{
    const juce::ScopedLock lock(m_registrationLock);
    // Counted downwards, because removing an entry moves those behind it: going upwards, the entry
    // after a removed one would be skipped. XokayToCleanup has to say no for a list in use, since
    // its user holds a bare pointer to it.
    for (int i = m_allLists.size(); --i >= 0;)
        if (m_allLists.getUnchecked(i)->XokayToCleanup())
            m_allLists.remove(i);
}

int XGenericDSPService::XgetNumberOfProcessingLists() const
{
    // Retired lists that wait for their clean-up are counted as well.
    const juce::ScopedLock lock(m_registrationLock);
    return m_allLists.size();
}

int XGenericDSPService::XgetNumberOfUDPServers() const
{
    const juce::ScopedLock lock(m_registrationLock);
    return m_udpServers.size();
}

int XGenericDSPService::XgetBoundUDPPort(const juce::String& ipAddress,
                                         const XGenericProtocolDescription* description) const
{
    if (description == nullptr)
        return 0;
    const auto key = XmakeTargetKey(ipAddress, description->XgetUDPServerPort());
    const juce::ScopedLock lock(m_registrationLock);
    // Answers the port in real use, which differs from the described one when that is 0. Without a
    // running server the answer is 0.
    return m_boundPorts.contains(key) ? m_boundPorts[key] : 0;
}

// ---- Parameter writes and reads ------------------------------------------------------------

bool XGenericDSPService::XsendDSPTCPCommand(const XGenericProtocolDescription* description,
                                            XGenericMessageDescription* outMessage,
                                            XGenericMessageDescription* replyMessage,
                                            const XDSPGenericParameterID* parameterID,
                                            const juce::Array<juce::var*>* dynamicValues, const juce::var& value)
{
    if (parameterID == nullptr)
    {
        logError("XGenericDSPService->XsendDSPTCPCommand: Error sending DSP command. Null param ID Send Aborted!");
        return false;
    }
    if (description == nullptr)
        return false;
    // The device is addressed by the parameter's own address, which must be the one it was
    // registered with, or the key is not found.
    const juce::String ip = parameterID->XgetDeviceIPAddress();
    const int port = description->XgetRemotePort();
    const auto key = XmakeTargetKey(ip, port);
    const bool closeOnIdle = ! description->XisKeepTCPConnection();

    XTCPGenericClient* client = nullptr;
    XGenericMessageProcessingList* startup = nullptr;
    std::unique_ptr<XGenericMessage> message;
    {
        // Reading the sequence, building the message and storing the next number happen under one
        // lock, so two sends to the same device cannot take the same number.
        const juce::ScopedLock lock(m_registrationLock);
        client = m_tcpClient.get();
        if (client == nullptr)
        {
            logError("XGenericDSPService->XsendDSPTCPCommand: TCP Client not started yet!");
            return false;
        }
        if (! m_tcpProtocols.contains(key))
        {
            logError("XGenericDSPService->XsendDSPTCPCommand: Protocol not registered yet, skipping TCP out message!");
            return false;
        }
        // A null outMessage is allowed: the call then deals with the start-up alone and ends
        // before the send below.
        if (outMessage != nullptr)
        {
            int sequence = m_tcpSequence.contains(key) ? m_tcpSequence[key] : 0;
            message = xbuild(outMessage, parameterID, dynamicValues, value, juce::var(), sequence);
            if (message == nullptr)
            {
                logError("XGenericDSPService->XsendDSPTCPCommand: Error preparing out Message. Aborted!");
                return false;
            }
            // Stored only after a successful build; a message that could not be built uses up no
            // number.
            m_tcpSequence.set(key, sequence);
        }
        // Another send that holds the start-up list is sending it right now; this one goes on.
        if (m_tcpStartup.contains(key) && m_tcpStartup[key]->XsetInUse(true))
            startup = m_tcpStartup[key];
    }

    if (startup != nullptr)
    {
        // A failed start-up is logged and the parameter's own message is still tried. No lock is
        // held here, as the gaps between the messages may be long.
        if (! client->XsendStartupMessage(ip, port, description, closeOnIdle, startup->XgetMessageBufferList(),
                                          startup->XgetMessageSizeList(), startup->XgetMessageSendGapList()))
            logError("XGenericDSPService->XsendDSPReadCommand: Error sending TCP Startup message! Skipping");
        // Given back after success and failure alike; a list left in use would be refused to every
        // later send.
        startup->XsetInUse(false);
    }
    if (message == nullptr)
        return true;

    unsigned int length = 0;
    // Fetches the bytes that xbuild generated, without building them again. The message has to
    // live until the send below is done.
    const unsigned char* bytes = message->XgetExistingMessageBuffer(length);
    if (replyMessage != nullptr)
    {
        unsigned char reply[C_replyCapacity];
        const int received = client->XsendMessageAndGetReply(ip, port, description, closeOnIdle, bytes, length, reply,
                                                             sizeof(reply));
        XGenericMessage decoded(replyMessage);
        // The length is tested before it is cast: a negative result would turn into a huge
        // unsigned length. No reply and a reply that does not fit the description end the same
        // way.
        if (received <= 0 || ! decoded.XinterpretMessageBuffer(reply, static_cast<unsigned int>(received)))
        {
            logError("XGenericDSPService->XsendDSPTCPCommand: Error reading back message. Aborted!");
            return false;
        }
        // Decoding writes into the key, and the caller's is const, so the work is done on a copy.
        // The copy is shared by all parameters of the reply: what one of them sets stays for the
        // next unless that one overwrites it.
        XDSPGenericParameterID copy;
        copy.XcopyFromIDObject(parameterID);
        for (int i = 0; i < replyMessage->XgetNumOfProxyParams(); ++i)
        {
            juce::var read;
            if (decoded.XreadMessageProxyParam(replyMessage->XgetProxyParamDesc(static_cast<unsigned int>(i)), &copy,
                                               read))
            {
                // The key text must be rebuilt after the read has changed attributes and before
                // the listeners see it. A parameter that cannot be read is skipped and the rest
                // still go out. A reply never asks for a new proxy, hence false.
                copy.XregenerateProxyKey();
                xnotify(&copy, read, false);
            }
        }
        return true;
    }
    if (! client->XsendMessage(ip, port, description, closeOnIdle, bytes, length))
    {
        logError("XGenericDSPService->XsendDSPReadCommand: Error sending DSP outGoing TCP command. Send Aborted!");
        return false;
    }
    return true;
}

bool XGenericDSPService::XsendDSPUDPCommand(const XGenericProtocolDescription* description,
                                            XGenericMessageDescription* outMessage,
                                            const XDSPGenericParameterID* parameterID,
                                            const juce::Array<juce::var*>* dynamicValues, const juce::var& value)
{
    if (parameterID == nullptr)
    {
        logError("XGenericDSPService->XsendDSPUDPCommand: Error sending DSP command. Null param ID Send Aborted!");
        return false;
    }
    // Every way a UDP send can fail here, apart from a null parameter and an unbuildable message,
    // ends in this one log line.
    const auto failSend = [] {
        logError("XGenericDSPService->XsendDSPUDPCommand: Error sending DSP outGoing UDP command. Send Aborted!");
        return false;
    };
    if (description == nullptr || outMessage == nullptr)
        return failSend();

    const juce::String ip = parameterID->XgetDeviceIPAddress();
    // The UDP maps go by the server port, whereas XsendDSPTCPCommand builds its key from the
    // remote port.
    const auto key = XmakeTargetKey(ip, description->XgetUDPServerPort());
    int localPort = description->XgetLocalUDPPort();
    std::unique_ptr<XGenericMessage> message;

    // Held until the function returns. Unregistering needs the same lock before it detaches a
    // server, so the server chosen below cannot be deleted during the send.
    const juce::ScopedLock serverLock(m_udpServerLock);
    XUDPGenericServer* server = nullptr;
    XUDPClient* client = nullptr;
    {
        const juce::ScopedLock lock(m_registrationLock);
        // When the description names neither a server port nor a local port, the port the system
        // gave the server is used. If that is 51234, localPort becomes 51234 and the lookup below
        // finds the device's server. Without a bound server it stays 0 and the plain client sends.
        if (description->XisNeedUDPServer() && description->XgetUDPServerPort() == 0 && localPort == 0)
            localPort = m_boundPorts.contains(key) ? m_boundPorts[key] : 0;
        const int taken = m_udpSequence.contains(key) ? m_udpSequence[key] : 0;
        int sequence = taken;
        message = xbuild(outMessage, parameterID, dynamicValues, value, juce::var(description->XgetLocalUDPPort()),
                         sequence);
        if (message == nullptr)
        {
            logError("XGenericDSPService->XsendDSPUDPCommand: Error preparing out Message. Aborted!");
            return false;
        }
        // Also for a device without a UDP server of ours: its writes count on from here.
        if (sequence != taken)
            m_udpSequence.set(key, sequence);
        // If a server is bound to the local port, the message leaves through it, so the device
        // sees the port it is to answer to and no second socket is bound there.
        if (localPort > 0 && m_serversByPort.contains(localPort))
            server = m_serversByPort[localPort];
        client = m_udpClient.get();
    }

    unsigned int length = 0;
    const unsigned char* bytes = message->XgetExistingMessageBuffer(length);
    bool sent = false;
    // The server comes first, then the client with a fixed local port, then the client with any
    // port. With neither a server nor a client, sent stays false and the failure is logged.
    if (server != nullptr)
        sent = server->XsendMessage(ip, description->XgetRemotePort(), bytes, length);
    else if (client != nullptr)
        sent = localPort > 0 ? client->XsendMessage(ip, description->XgetRemotePort(), localPort, bytes, length)
                             : client->XsendMessage(ip, description->XgetRemotePort(), bytes, length);
    return sent ? true : failSend();
}

// ---- Incoming frames -----------------------------------------------------------------------

void XGenericDSPService::XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress,
                                                int port, const uint8_t* data, uint32_t length)
{
    // For TCP the port has to be the protocol's remote port and for UDP its described server port,
    // since registration built the keys from those.
    const auto key = XmakeTargetKey(ipAddress, port);
    const XGenericProtocolDescription* description = nullptr;
    XGenericMessageProcessingList* list = nullptr;
    {
        const juce::ScopedLock lock(m_registrationLock);
        auto& protocols = transport == ControlTransport_TCP ? m_tcpProtocols : m_udpProtocols;
        auto& incoming = transport == ControlTransport_TCP ? m_tcpIncoming : m_udpIncoming;
        // Frames from a device that is not registered are dropped without a log line, as they can
        // still come in after it was unregistered.
        if (! protocols.contains(key) || ! incoming.contains(key))
            return;
        description = protocols[key];
        list = incoming[key];
        // The list has one key object and its messages hold decoded values, so it serves one frame
        // at a time; a frame that finds it in use is dropped. The mark also keeps the list alive
        // once the lock is gone.
        if (list->XgetParamID() == nullptr || ! list->XsetInUse(true))
            return;
    }

    // Nothing may leave this block by exception: the list would stay in use, and neither a later
    // frame nor the clean-up could have it.
    try
    {
        auto* parameterID = list->XgetParamID();
        // The key is shared by all frames of the device, so it is put back to the protocol's
        // defaults first. Otherwise attributes read from the frame before would show up in this
        // one.
        description->XinitializeParameterIDData(parameterID);
        parameterID->XsetDevicePhysicalID(static_cast<juce::uint64>(XUtility::XconvertStringToIPAddress(ipAddress)));
        if (description->XisSpecialHandling())
            xprocessOrvaneQVMessage(list, data, length);
        else
        {
            // XgetNextMessage moves the position on, and a position below 0 after a mismatch means
            // there is nothing further to try.
            int position = 0;
            while (! m_stop)
            {
                XGenericMessage* message = list->XgetNextMessage(position);
                if (message == nullptr)
                    break;
                if (! message->XinterpretMessageBuffer(data, length))
                {
                    if (position < 0)
                        break;
                    continue;
                }
                auto* messageDescription = message->XgetMessageDescription();
                for (int i = 0; i < messageDescription->XgetNumOfProxyParams(); ++i)
                {
                    auto* proxy = messageDescription->XgetProxyParamDesc(static_cast<unsigned int>(i));
                    juce::var value;
                    if (message->XreadMessageProxyParam(proxy, parameterID, value))
                    {
                        // As in the reply to a send, the key text is rebuilt before the listeners
                        // are told. Here the description of the parameter decides whether a
                        // missing proxy may be created.
                        parameterID->XregenerateProxyKey();
                        xnotify(parameterID, value, proxy->XisCreateProxyIfNeeded());
                    }
                }
                // The first message that fits takes the frame, so the order in the protocol's
                // incoming list decides between descriptions that both match.
                break;
            }
        }
    }
    catch (...)
    {
        logError("XGenericDSPService->XgenericMessageHandler: Exception detected! Skipping message...");
    }
    // Reached after an exception too. No return may be added between taking the list and this
    // line.
    list->XsetInUse(false);
}

void XGenericDSPService::xprocessOrvaneQVMessage(XGenericMessageProcessingList* list, const uint8_t* data,
                                                 uint32_t length)
{
    auto* key = list != nullptr ? list->XgetParamID() : nullptr;
    // Only a frame that starts with 0x01 is read. Reading begins at offset 3, so the two bytes
    // after the first are passed over, and a frame of three bytes or fewer reports nothing.
    if (key == nullptr || data == nullptr || length == 0 || data[0] != 0x01)
        return;
    // Key and value live on through the whole frame: a later 0x1F reports whatever was last set,
    // so one frame can change a single attribute and report again.
    juce::var value;
    uint32_t i = 3;
    while (i < length)
    {
        // A code that no branch below knows is skipped as one byte. Where an operand would run
        // past the end, reading stops; updates already reported stand and the unfinished one is
        // not sent.
        const uint8_t code = data[i++];
        if (code == 0x02)
            break;
        if (code >= 0x03 && code <= 0x07)
        {
            // The code gives the number of bytes that follow: 0x03 has 4 and 0x07 has 8. They
            // replace attribute 0 as a block.
            const uint32_t count = code + 1u;
            if (i + count > length)
                break;
            key->XreplaceKeyAttr(0, data + i, count);
            i += count;
        }
        else if (code == 0x08)
            ++i;
        else if (code >= 0x09 && code <= 0x0C)
        {
            if (i >= length)
                break;
            // Codes 0x09, 0x0A, 0x0B and 0x0C set attributes 3, 4, 1 and 2. The data byte is
            // carried with 32 added: 0x0A followed by 0x25 (37) sets attribute 4 to 5.
            static const unsigned int C_attribute[] = { 3, 4, 1, 2 };
            key->XreplaceKeyAttr(C_attribute[code - 0x09], static_cast<unsigned char>(data[i++] - 32));
        }
        else if (code == 0x10)
        {
            if (i >= length)
                break;
            // One byte with 32 added: 0x84 (132) reads as 100.
            value = static_cast<int>(data[i++]) - 32;
        }
        else if (code >= 0x11 && code <= 0x18)
        {
            // Two digits for 0x11 up to nine for 0x18, the highest first, in base 96 and each with
            // 32 added. For 0x12 the bytes 0x21 0x22 0x23 are the digits 1, 2 and 3: 1 * 9216 + 2
            // * 96 + 3 = 9411. Nine digits still fit in 64 bits, even with byte values up to 255.
            const uint32_t digits = code - 0x0Fu;
            if (i + digits > length)
                break;
            juce::int64 number = 0;
            for (uint32_t d = 0; d < digits; ++d)
                number = number * 96 + (static_cast<int>(data[i + d]) - 32);
            i += digits;
            value = number;
        }
        else if (code == 0x1F)
        {
            // This code sends out what has been gathered so far. It clears nothing, and reading
            // goes on after it.
            key->XregenerateProxyKey();
            xnotify(key, value, false);
        }
    }
}

// ---- The 200 ms rounds ---------------------------------------------------------------------

void XGenericDSPService::xsendPeriodic(bool tcp)
{
    // The lists are taken under the lock and worked without it, so that sending does not hold up
    // registrations and incoming frames.
    juce::Array<XGenericMessageProcessingList*> taken;
    {
        const juce::ScopedLock lock(m_registrationLock);
        // Nothing is polled before a registration has counted, nor on a transport whose client is
        // not there.
        if (! m_registered || (tcp ? m_tcpClient == nullptr : m_udpClient == nullptr))
            return;
        for (ListMap::Iterator i(tcp ? m_tcpPeriodic : m_udpPeriodic); i.next();)
        {
            // A device whose registration is sending its start-up messages gets nothing else
            // in between them: its periodic messages wait for a round after the start-up. A
            // parameter send's start-up (on a connection it opened anew) holds no round.
            if (tcp && m_registeringStartup.contains(i.getKey()))
                continue;
            // A list waiting out a send gap is taken already: it misses the round.
            if (i.getValue()->XsetInUse(true))
                taken.add(i.getValue());
        }
    }

    // Counts the lists that xworkList has finished with. If the second of three throws, worked is
    // 1 and the lists at 1 and 2 are given back below; the first has already been released or
    // stands in m_waitingLists, which the caller clears.
    int worked = 0;
    try
    {
        for (auto* list : taken)
        {
            xworkList(*list, tcp, 0);
            ++worked;
        }
    }
    catch (...)
    {
        // A list left taken would never be sent again, nor ever cleaned up.
        for (int i = worked; i < taken.size(); ++i)
            taken.getUnchecked(i)->XsetInUse(false);
        // Passed on so that XrunRound logs it, gives up the waiting lists and ends the sending.
        throw;
    }
}

void XGenericDSPService::xworkList(XGenericMessageProcessingList& list, bool tcp, int from)
{
    // The clients and the server of the moment: a list that waited out a gap may find them
    // gone or replaced.
    std::unique_ptr<juce::ScopedLock> serverLock;
    // Made on the heap because only UDP needs it and it has to last until the function returns. It
    // is taken before the registration lock, and while it is held the server found below cannot be
    // detached.
    if (! tcp)
        serverLock = std::make_unique<juce::ScopedLock>(m_udpServerLock);
    XTCPGenericClient* tcpClient = nullptr;
    XUDPClient* udpClient = nullptr;
    XUDPGenericServer* server = nullptr;
    {
        const juce::ScopedLock lock(m_registrationLock);
        tcpClient = m_tcpClient.get();
        udpClient = m_udpClient.get();
        if (! tcp && list.XgetLocalPort() > 0 && m_serversByPort.contains(list.XgetLocalPort()))
            server = m_serversByPort[list.XgetLocalPort()];
    }
    // The list arrives marked in use, so this way out has to release it as well. In the next round
    // xsendPeriodic decides anew whether there is a client.
    if (tcp ? tcpClient == nullptr : udpClient == nullptr)
    {
        list.XsetInUse(false);
        return;
    }

    const int count = list.XgetNumOfMessages();
    for (int i = from; i < count; ++i)
    {
        // A message that is not due is passed over together with its gap, so only messages really
        // sent delay the ones behind them.
        if (! list.XisTimeout(i, C_roundMs))
            continue;
        xsendPeriodicMessage(list, i, tcp ? tcpClient : nullptr, server, tcp ? nullptr : udpClient);
        // A gap after the last message would hold nothing back and is ignored. Otherwise, with a
        // gap of 50 sent at clock 1000, the list is due again at 1051 and goes on with the message
        // after this one.
        const int gap = list.XgetSendGap(i);
        if (gap >= 1 && i + 1 < count)
        {
            // The gap comes from the protocol file and may be of any length: the list waits
            // for it on its own, holding no lock and keeping no other device's messages back.
            // One millisecond more: the clock is read in whole milliseconds, so the gap would
            // otherwise end up to one of them early.
            m_waitingLists.add({ &list, tcp, i + 1, xnowMs() + gap + 1 });
            // The list is deliberately still in use: its entry in m_waitingLists now stands for
            // the mark, and whoever removes that entry must work the list or release it.
            // m_waitingLists has no lock of its own, so it belongs to the thread that runs the
            // rounds.
            return;
        }
    }
    list.XsetInUse(false);
}

bool XGenericDSPService::XcontinueAfterGaps(int& nextInMs)
{
    // Stays -1 when no list is waiting, which run takes to mean that only the next round is to be
    // waited for.
    nextInMs = -1;
    XGenericMessageProcessingList* working = nullptr;
    try
    {
        // Unregistered or cleared meanwhile: the device is no longer polled, and its list
        // goes with the next clean-up however long its gap had still to run.
        for (int i = m_waitingLists.size(); --i >= 0;)
            if (m_waitingLists.getReference(i).list->XisReadyToCleanup())
                m_waitingLists.removeAndReturn(i).list->XsetInUse(false);
        for (;;)
        {
            // The entries are in no order, so the earliest is searched each time; of two due at
            // the same moment the one nearer the front goes first.
            int earliest = -1;
            for (int i = 0; i < m_waitingLists.size(); ++i)
                if (earliest < 0 || m_waitingLists.getReference(i).dueMs < m_waitingLists.getReference(earliest).dueMs)
                    earliest = i;
            if (earliest < 0)
                return true;
            // An entry due at 1051 when the clock says 1020 gives 31 ms to wait. The cap is needed
            // because a gap from the protocol file plus the clock is counted in 64 bits, while the
            // wait takes an int.
            const juce::int64 left = m_waitingLists.getReference(earliest).dueMs - xnowMs();
            if (left > 0)
            {
                nextInMs = static_cast<int>(juce::jmin<juce::int64>(left, std::numeric_limits<int>::max()));
                return true;
            }
            // Copied and removed before the work, since xworkList may add a fresh entry for the
            // same list when it meets another gap.
            const WaitingList waiting = m_waitingLists.removeAndReturn(earliest);
            working = waiting.list;
            // Asked again although the loop above did so: the device may have been unregistered
            // while other lists were being worked.
            if (waiting.list->XisReadyToCleanup())
                waiting.list->XsetInUse(false);
            else
                xworkList(*waiting.list, waiting.tcp, waiting.next);
            working = nullptr;
        }
    }
    catch (...)
    {
        logError("XGenericDSPService->run: Exception detected! Skipping...");
        // The list being worked is no longer in m_waitingLists, so it has to be released by hand;
        // xgiveUpWaitingLists releases the others.
        if (working != nullptr)
            working->XsetInUse(false);
        xgiveUpWaitingLists();
        return false;
    }
}

void XGenericDSPService::xgiveUpWaitingLists()
{
    // The marks must be lifted before the entries are dropped, because nothing else remembers
    // which lists were waiting.
    for (const auto& waiting : m_waitingLists)
        waiting.list->XsetInUse(false);
    m_waitingLists.clearQuick();
}

juce::int64 XGenericDSPService::xnowMs()
{
    // The steady clock never goes back and does not follow changes of the system time, so setting
    // the clock neither stretches a gap nor skips a round.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void XGenericDSPService::xsendPeriodicMessage(XGenericMessageProcessingList& list, int index,
                                              XTCPGenericClient* tcpClient, XUDPGenericServer* server,
                                              XUDPClient* udpClient)
{
    // The bytes were generated at registration and are the same in every period; the two arrays
    // run parallel by message index.
    const auto* bytes = list.XgetMessageBufferList()[index];
    const auto length = list.XgetMessageSizeList()[index];
    // The caller passes a TCP client only for TCP lists, so this test settles the transport. The
    // server goes before the UDP client for the reason it does in XsendDSPUDPCommand. The results
    // are not looked at: a lost message is simply followed by the next one of its period.
    if (tcpClient != nullptr)
        tcpClient->XsendMessage(list.XgetTargetIPAddress(), list.XgetTargetPort(), list.XgetProtocolDesc(), false,
                                bytes, length);
    else if (server != nullptr)
        server->XsendMessage(list.XgetTargetIPAddress(), list.XgetTargetPort(), bytes, length);
    else if (udpClient == nullptr)
        return;
    else if (list.XgetLocalPort() > 0)
        udpClient->XsendMessage(list.XgetTargetIPAddress(), list.XgetTargetPort(), list.XgetLocalPort(), bytes, length);
    else
        udpClient->XsendMessage(list.XgetTargetIPAddress(), list.XgetTargetPort(), bytes, length);
}

bool XGenericDSPService::XrunRound()
{
    try
    {
        xsendPeriodic(true);
        xsendPeriodic(false);
    }
    catch (...)
    {
        logError("XGenericDSPService->run: Exception detected! Skipping...");
        // The lists of this round have been released by xsendPeriodic; those waiting out a gap are
        // released here. False ends the thread's loop.
        xgiveUpWaitingLists();
        return false;
    }
    // Adds up rounds, not measured time, so long rounds put the clean-up off. The limit has to be
    // exceeded: a sum equal to it waits for one more round.
    m_sinceCleanupMs += C_roundMs;
    if (m_sinceCleanupMs > C_cleanupEveryMs)
    {
        m_sinceCleanupMs = 0;
        xcheckAndCleanupProcessingList();
    }
    return true;
}

void XGenericDSPService::run()
{
    // Lowered here, so a thread started after XstopService runs even without XstartService. The
    // first round comes one round length after the start.
    m_stop = false;
    juce::int64 roundDue = xnowMs() + C_roundMs;
    // The thread wakes for the next round or the end of the next send gap, whichever comes
    // first; a round or a list that throws ends the periodic sending, after its line.
    while (! threadShouldExit() && ! m_stop)
    {
        int nextGapMs = -1;
        if (! XcontinueAfterGaps(nextGapMs))
            break;
        const juce::int64 untilRound = roundDue - xnowMs();
        if (untilRound <= 0)
        {
            if (! XrunRound())
                break;
            // Counted from the end of the round, so a round that took too long is not followed by
            // several in a row to catch up.
            roundDue = xnowMs() + C_roundMs;
            continue;
        }
        // With 31 ms left of a gap and 120 ms to the round it sleeps 31 ms; with no gap (-1) it
        // sleeps the 120 ms. stopThread wakes it early, and the loop's condition then ends it.
        wait(static_cast<int>(nextGapMs >= 0 ? juce::jmin<juce::int64>(nextGapMs, untilRound) : untilRound));
    }
    // However the loop ended, lists still waiting are released; left in use, they could never be
    // cleaned up.
    xgiveUpWaitingLists();
}
