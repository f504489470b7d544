// How a Dravik device announces itself and how a program finds it: the heartbeat, the
// keep-alive reply and the device-information frames, the MAC checks of addressed datagrams,
// the reading of heartbeats and device-information replies, and the UDP broadcast senders.
#include "foundation/XCheckedNumber.h"
#include "service/XDravikService.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "network/XBroadcastAddress.h"
#include "service/XDravikFrameSegment.h"
#include "setting/XSystemSetting.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

const char* const C_flagText[2] = { "0", "1" };

juce::String addressText(const unsigned char* bytes)
{
    return XUtility::XconvertIpAddressToString(bytes);
}

/** The MAC bytes of a text that begins with a MAC text (six hexadecimal pairs with
    separators); whatever follows them is not looked at. False for anything else. */
bool parseMacText(const juce::String& text, unsigned char* mac)
{
    return XUtility::XconvertStringToMacAddress(text, mac);
}
} // namespace

// ---- Own identity ------------------------------------------------------------------------------

unsigned int XDravikService::xgetOwnStatusWord() const
{
    auto* settings = XSystemSetting::XgetInstance();
    return settings != nullptr ? settings->XgetSystemDeviceStatusFlag() : 0u;
}

juce::String XDravikService::xgetOwnMacText() const
{
    const juce::ScopedLock lock(m_ownMacLock);
    return m_ownMacText;
}

uint64_t XDravikService::xgetOwnDeviceID() const
{
    auto* identity = m_ownIdentity.load();
    return identity != nullptr ? identity->XgetDeviceID() : 0;
}

// ---- Prebuilt frames ---------------------------------------------------------------------------

void XDravikService::xupdateSystemHeartBeatAndKeepAliveMessage()
{
    const unsigned int status = xgetOwnStatusWord();
    // The settings' identity lock first, then the frame lock: the daemon changes its identity
    // under the former and may rebuild frames while it holds it.
    auto access = XSystemSetting::XgetInstance()->XaccessSystemDevice();
    XDeviceID* identity = m_ownIdentity.load();
    if (identity == nullptr)
    {
        logError("XDravikService::xupdateSystemHeartBeatAndKeepAliveMessage: cannot create system heartbeat message");
        return;
    }

    const juce::ScopedLock lock(m_frameLock);
    if (static_cast<std::int64_t>(status) == m_statusCache)
        return;

    const juce::String statusText(static_cast<juce::uint32>(status));
    const auto hb = DravikCommand_HeartBeat;
    m_heartbeatFrame.XinitializeMessage(hb);
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Int_SrcMac, xgetOwnMacText());
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Int_DestMac, XDravikMessage::C_systemBroadcastMac);
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Sys_CtrlPort, juce::String(C_controlPort));
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Sys_Status, statusText);
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Sys_Ip, identity->XgetDeviceIPString());
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Dev_Model, identity->XgetDeviceModelName());
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Sys_Gateway, addressText(identity->XgetDeviceGateway().data()));
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Sys_Subnet, addressText(identity->XgetDeviceSubnetMask().data()));
    m_heartbeatFrame.XaddStringSystemSegment(hb, DravikTarget_Sys_Dhcp, C_flagText[identity->XgetDeviceDHCPEnabled()]);

    const auto ka = DravikCommand_KeepAlive;
    m_keepAliveReply.XinitializeMessage(ka);
    m_keepAliveReply.XaddNumericSystemSegment(ka, DravikTarget_Sys_UpdatePort, C_updatePort);
    m_keepAliveReply.XaddNumericSystemSegment(ka, DravikTarget_Sys_Status, statusText);

    m_statusCache = status;
}

void XDravikService::XupdateSystemDeviceInfoMessage()
{
    auto access = XSystemSetting::XgetInstance()->XaccessSystemDevice();
    XDeviceID* identity = m_ownIdentity.load();
    if (identity == nullptr)
    {
        logError("XDravikService::XupdateSystemDeviceInfoMessage: cannot create system device info message");
        return;
    }

    const juce::ScopedLock lock(m_frameLock);
    XDravikStringMessage& reply = m_deviceInfoReply;
    const auto ok = DravikCommand_Ok;
    auto add = [&](OrvaneSystemTargetID target, const juce::String& value) { reply.XaddStringSystemSegment(ok, target, value); };

    reply.XinitializeMessage(ok);
    const juce::String macText = xgetOwnMacText();
    add(DravikTarget_Int_SrcMac, macText);
    add(DravikTarget_Int_DestMac, XDravikMessage::C_systemBroadcastMac);
    add(DravikTarget_Sys_Ip, identity->XgetDeviceIPString());
    add(DravikTarget_Sys_Gateway, addressText(identity->XgetDeviceGateway().data()));
    add(DravikTarget_Sys_Subnet, addressText(identity->XgetDeviceSubnetMask().data()));
    add(DravikTarget_Sys_Dhcp, C_flagText[identity->XgetDeviceDHCPEnabled()]);
    add(DravikTarget_Sys_Mac, macText);
    add(DravikTarget_Dev_Model, identity->XgetDeviceModelName());
    add(DravikTarget_Dev_Name, identity->XgetDeviceName());
    add(DravikTarget_Sys_CtrlPort, juce::String(C_controlPort));
    add(DravikTarget_Sys_UpdatePort, juce::String(C_updatePort));
    add(DravikTarget_Sys_Version, identity->XgetDeviceVersion());

    auto* dravik = dynamic_cast<XDravikDeviceID*>(identity);
    if (dravik == nullptr)
        return;

    add(DravikTarget_Sys_DNSIp, addressText(dravik->XgetDeviceDNSIP().data()));
    add(DravikTarget_Sys_TimeZone, dravik->XgetDeviceTimeZone());
    add(DravikTarget_Sys_NTPEnable, C_flagText[dravik->XgetDeviceNTPEnabled()]);
    if (dravik->XgetDeviceSerialNumber().isNotEmpty())
        add(DravikTarget_Dev_SerialNumber, dravik->XgetDeviceSerialNumber());
    // Peers read the device password from here; the protocol has no other way to carry it.
    add(DravikTarget_Dev_Password, dravik->XgetDevicePassword());
    add(DravikTarget_Dev_MainBoardVersion, dravik->XgetDeviceMainBoardVersion());
    add(DravikTarget_Dev_CardID_Dante, juce::String(static_cast<int>(dravik->XgetCardDanteType())));
    for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
        if (dravik->XgetCardType(slot) != IO_BOARD_TYPE_NONE)
            add(static_cast<OrvaneSystemTargetID>(DravikTarget_Dev_CardID_1 + slot),
                juce::String(static_cast<int>(dravik->XgetCardType(slot))));
    add(DravikTarget_Sys_Dante1_Mac, XUtility::XconvertMacAddressToString(dravik->XgetDeviceDante1Mac().data()));
    for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
        if (dravik->XgetCardType(slot) != IO_BOARD_TYPE_NONE)
            add(static_cast<OrvaneSystemTargetID>(DravikTarget_Dev_CardVersion_1 + slot), dravik->XgetCardVersion(slot));
    add(DravikTarget_Dev_SamplingRate, juce::String(static_cast<int>(dravik->XgetDeviceSamplingRate())));
    if (dravik->XgetDeviceSupportQuilletRecovery())
        add(DravikTarget_Dev_QuilletRecovery, C_flagText[1]);
    if (dravik->XgetDeviceSupport3rdPartyControl())
        add(DravikTarget_Dev_3rdPartyCtl, C_flagText[1]);
}

// ---- Heartbeat ---------------------------------------------------------------------------------

void XDravikService::xstartStopDeviceHeartBeat(bool on)
{
    // Switching off tells the others at once with a last heartbeat; switching on waits for
    // the next turn of the service thread.
    if (!on && m_heartbeatOn)
        xsendSystemHeartBeat();
    m_heartbeatOn = on;
}

bool XDravikService::XSuspendHeartBeat()
{
    xstartStopDeviceHeartBeat(false);
    return true;
}

bool XDravikService::XResumeHeartBeat()
{
    xstartStopDeviceHeartBeat(true);
    return true;
}

bool XDravikService::XforceBraodcastDeviceHeartbeatAndStatusFlag()
{
    return xsendSystemHeartBeat();
}

bool XDravikService::xsendSystemHeartBeat()
{
    {
        const juce::ScopedReadLock lock(m_clientLock);
        if (m_clients.udp == nullptr)
        {
            logError("XDravikService->XsendSystemHeartBeat: UDP Client not available. Send Aborted!");
            return false;
        }
    }
    xupdateSystemHeartBeatAndKeepAliveMessage();

    juce::MemoryBlock bytes;
    {
        const juce::ScopedLock lock(m_frameLock);
        uint32_t length = 0;
        if (const char* frame = m_heartbeatFrame.XgetOutgoingMessageBuffer(length))
            bytes.append(frame, length);
    }
    if (!xsendBroadcastBytes(bytes, true))
        logError("XDravikService->XsendSystemHeartBeat: Error writing UDP message to remote");
    return true;
}

// ---- Broadcast senders -------------------------------------------------------------------------

bool XDravikService::xudpSendBroadcastCommand(XDravikMessage* frame, bool alsoToAll)
{
    juce::MemoryBlock bytes;
    uint32_t length = 0;
    if (frame != nullptr)
        if (const char* data = frame->XgetOutgoingMessageBuffer(length))
            bytes.append(data, length);
    return xsendBroadcastBytes(bytes, alsoToAll);
}

bool XDravikService::xsendBroadcastBytes(const juce::MemoryBlock& bytes, bool alsoToAll)
{
    // The settings' identity is read before the client lock is taken, never while it is held.
    juce::String ipText, maskText, subnetBroadcast;
    {
        auto access = XSystemSetting::XgetInstance()->XaccessSystemDevice();
        if (access)
        {
            ipText = access->XgetDeviceIPString();
            maskText = addressText(access->XgetDeviceSubnetMask().data());
            subnetBroadcast = access->XgetDeviceBroadcastIPString();
        }
    }

    const juce::ScopedReadLock lock(m_clientLock);
    if (bytes.isEmpty() || m_clients.udp == nullptr)
    {
        logError("XDravikService::xudpSendBroadcastCommand: Error writing UDP message to remote");
        return false;
    }
    // Where the subnet broadcast really goes is steered in one place (the loopback broadcast on
    // the simulated board).
    juce::String destination = XBroadcastAddress::XgetSubnetBroadcastAddress(ipText, maskText);
    if (destination.isEmpty())
        destination = XBroadcastAddress::XresolveDestination(subnetBroadcast);

    const auto size = static_cast<unsigned int>(bytes.getSize());
    if (!m_clients.udp->XsendMessage(destination, C_udpPort, bytes.getData(), size))
    {
        logError("XDravikService::xudpSendBroadcastCommand: Error writing UDP message to remote");
        return false;
    }
    if (alsoToAll && subnetBroadcast != XBroadcastAddress::C_globalBroadcast
        && !m_clients.udp->XsendMessage(XBroadcastAddress::C_globalBroadcast, C_udpPort, bytes.getData(), size))
    {
        logError("XDravikService::xudpSendBroadcastCommand: Error writing UDP message to 255.255.255.255");
        return false;
    }
    return true;
}

bool XDravikService::xudpSendBroadcastCommandtoUniverse(XDravikMessage* frame)
{
    const juce::ScopedReadLock lock(m_clientLock);
    uint32_t length = 0;
    const char* bytes = frame != nullptr ? frame->XgetOutgoingMessageBuffer(length) : nullptr;
    if (bytes == nullptr || length == 0 || m_clients.udp == nullptr
        || !m_clients.udp->XsendMessage(XBroadcastAddress::C_globalBroadcast, C_udpPort, bytes, length))
    {
        logError("XDravikService::xudpSendBroadcastCommandtoUniverse: Error writing UDP message to remote");
        return false;
    }
    return true;
}

bool XDravikService::xudpSendBroadcastCommandToAllInterfaces(XDravikMessage* frame)
{
    auto* settings = XSystemSetting::XgetInstance();
    juce::StringArray interfaces;
    if (settings != nullptr)
    {
        auto access = settings->XaccessSystemDevice();
        interfaces = settings->m_ownIPList;
    }

    const juce::ScopedReadLock lock(m_clientLock);
    uint32_t length = 0;
    const char* bytes = frame != nullptr ? frame->XgetOutgoingMessageBuffer(length) : nullptr;
    if (bytes == nullptr || length == 0 || settings == nullptr || m_clients.udp == nullptr)
    {
        logError("XDravikService::xudpSendBroadcastCommandToAllInterfaces: empty message. Abort!");
        return false;
    }

    if (interfaces.isEmpty())
    {
        // No interface known: one datagram to the broadcast of every network, through no
        // named interface. It is the only one, so its failure is the result.
        if (!m_clients.udp->XsendMessage(XBroadcastAddress::C_globalBroadcast, C_udpPort, bytes, length))
        {
            logError(
                "XDravikService::xudpSendBroadcastCommandToAllInterfaces: *** Error writing UDP message to generic interface");
            return false;
        }
        return true;
    }

    for (const auto& address : interfaces)
    {
        juce::String destination = XBroadcastAddress::XgetGlobalBroadcastAddress();
        if (!XBroadcastAddress::XisBroadcastKeptOnLoopback())
        {
            const auto broadcast = juce::IPAddress::getInterfaceBroadcastAddress(juce::IPAddress(address));
            if (!broadcast.isNull())
                destination = broadcast.toString();
        }
        if (!m_clients.udp->XsendMessageToInterface(destination, address, C_udpPort, bytes, length))
            logError("XDravikService::xudpSendBroadcastCommandToAllInterfaces: *** Error writing UDP message to "
                     "interface :"
                     + address);
    }
    return true;
}

bool XDravikService::xudpSendBroadcastCommandToSpecificInterfaces(XDeviceID*, const juce::String& interfaceAddress,
                                                                  XDravikMessage* frame)
{
    auto* settings = XSystemSetting::XgetInstance();
    bool listed = false;
    if (settings != nullptr)
    {
        auto access = settings->XaccessSystemDevice();
        listed = settings->m_ownIPList.contains(interfaceAddress);
    }

    const juce::ScopedReadLock lock(m_clientLock);
    uint32_t length = 0;
    const char* bytes = frame != nullptr ? frame->XgetOutgoingMessageBuffer(length) : nullptr;
    if (bytes == nullptr || length == 0 || settings == nullptr || m_clients.udp == nullptr)
    {
        logError("XDravikService::xudpSendBroadcastCommandToSpecificInterfaces: empty message. Abort!");
        return false;
    }
    if (!m_clients.udp->XsendMessageToInterface(XBroadcastAddress::C_globalBroadcast,
                                                listed ? interfaceAddress : juce::String(), C_udpPort, bytes, length))
    {
        logError("XDravikService::xudpSendBroadcastCommandToSpecificInterfaces: *** Error writing UDP message to "
                 "interface :"
                 + interfaceAddress);
        return false;
    }
    return true;
}

// ---- MAC checks --------------------------------------------------------------------------------

bool XDravikService::xcheckUDPSourceMac(const char* mac, uint32_t length, uint64_t& senderID) const
{
    const juce::String text = XDravikFrameSegment::XgetText(mac, length);
    // The own broadcast coming back is no other device.
    if (text.isEmpty() || text == xgetOwnMacText())
        return false;
    unsigned char bytes[6] = {};
    if (!parseMacText(text, bytes))
        return false;
    senderID = static_cast<uint64_t>(XUtility::XconvertMacAddressToID(bytes));
    return true;
}

bool XDravikService::xcheckUDPDestMac(const char* mac, uint32_t length) const
{
    const juce::String text = XDravikFrameSegment::XgetText(mac, length);
    if (text.isEmpty())
        return false;
    return text == xgetOwnMacText() || text == XDravikMessage::C_systemBroadcastMac;
}

XDravikService::OrvaneAddressingStep XDravikService::xreadAddressingSegment(const XDravikFrameSegment& segment,
                                                                            XUDPAddressing& addressing) const
{
    const auto id = segment.XgetID();
    if (id == DravikTarget_Int_SrcMac && !addressing.sourceSeen)
    {
        addressing.sourceSeen = true;
        if (!xcheckUDPSourceMac(segment.data, segment.dataLength, addressing.senderID))
            return OrvaneAddressingStep::Failed;
        addressing.sourceMac = segment.XgetText();
        return OrvaneAddressingStep::Taken;
    }
    if (id == DravikTarget_Int_DestMac && !addressing.destinationSeen)
    {
        addressing.destinationSeen = true;
        addressing.destinationPassed = xcheckUDPDestMac(segment.data, segment.dataLength);
        return addressing.destinationPassed ? OrvaneAddressingStep::Taken : OrvaneAddressingStep::Failed;
    }
    return OrvaneAddressingStep::Other;
}

void XDravikService::xreadAddressedDatagram(XDravikMessage& frame, XUDPAddressing& addressing,
                                            const std::function<bool(const XDravikFrameSegment&)>& read) const
{
    XDravikFrameSegment s;
    while (s.Xnext(frame))
    {
        if (!s.XhasData())
            continue;
        const auto step = xreadAddressingSegment(s, addressing);
        if (step == OrvaneAddressingStep::Failed || (step == OrvaneAddressingStep::Other && !read(s)))
            return;
    }
}

// ---- Reading heartbeats ------------------------------------------------------------------------

bool XDravikService::xhandleHeartBeatMessage(XDravikMessage* frame)
{
    if (frame == nullptr)
        return false;

    XDravikFrameSegment s;
    XUDPAddressing addressing;
    while (!addressing.destinationPassed && s.Xnext(*frame))
        if (s.XhasData() && xreadAddressingSegment(s, addressing) == OrvaneAddressingStep::Failed)
            break;
    const uint64_t senderID = addressing.senderID;
    const bool destinationPassed = addressing.destinationPassed;

    juce::String ipText;
    int controlPort = 0;
    unsigned int status = 0;
    if (destinationPassed)
    {
        bool ipSeen = false, portSeen = false, statusSeen = false;
        while (!(ipSeen && portSeen && statusSeen) && s.Xnext(*frame))
        {
            if (!s.XhasData())
                continue;
            switch (s.XgetID())
            {
                case DravikTarget_Sys_Ip:
                    ipText = s.XgetText();
                    ipSeen = true;
                    break;
                case DravikTarget_Sys_CtrlPort:
                    controlPort = s.XgetInteger();
                    portSeen = true;
                    break;
                case DravikTarget_Sys_Status:
                    status = static_cast<unsigned int>(XCheckedNumber::XreadInt64(s.XgetText()));
                    statusSeen = true;
                    break;
                default:
                    break;
            }
        }
    }

    // Not addressed to this program, or not enough to reach the sender: ignored, no error.
    if (!destinationPassed || senderID == 0 || ipText.isEmpty() || controlPort == 0)
        return true;

    // Group members' online state follows every heartbeat, whatever the filter says.
    xupdateGroupDeviceOnlineStatus(senderID, ipText);

    if (m_filter)
    {
        const juce::ScopedLock lock(m_interestedLock);
        if (!m_interestedDevices.contains(senderID))
            return true;
    }

    bool drop = false, newDevice = false, query = false;
    m_deviceListeners.call([&](XDravikDeviceServiceListener& l) { l.XDeviceHeartBeatReceived(senderID, drop, newDevice, query); });
    if (drop)
        return true;

    juce::String model, gateway, subnet;
    bool dhcp = false;
    if (newDevice || query)
    {
        while (s.Xnext(*frame))
        {
            if (!s.XhasData())
                continue;
            switch (s.XgetID())
            {
                case DravikTarget_Dev_Model: model = s.XgetText(); break;
                case DravikTarget_Sys_Gateway: gateway = s.XgetText(); break;
                case DravikTarget_Sys_Subnet: subnet = s.XgetText(); break;
                case DravikTarget_Sys_Dhcp: dhcp = s.XgetText() == C_flagText[1]; break;
                default: break;
            }
        }
    }

    if (newDevice)
        m_deviceListeners.call([&](XDravikDeviceServiceListener& l) {
            l.XNewDeviceHeartBeatReceived(senderID, model, ipText, gateway, subnet, dhcp);
        });

    if (query && m_deviceInfoQuery)
    {
        bool connected = true;
        {
            const juce::ScopedReadLock lock(m_clientLock);
            if (m_clients.control != nullptr)
                connected = m_clients.control->XcheckTCPConnectionExists(senderID, ipText, controlPort);
        }
        if (!connected)
        {
            juce::MemoryBlock reply(C_replyBlockSize);
            uint32_t replyLength = 0;
            XDravikStringMessage parsed;
            if (xqueryDeviceInfo(senderID, ipText, controlPort, reply, replyLength)
                && parsed.XinterpretMessageBuffer(reply.getData(), replyLength))
            {
                xhandleDeviceInfoReplyMessage(&parsed);
                // The query's connection stays only for a device that is followed now: one
                // kept for every device a heartbeat names (at every address it gives) would be
                // a thread each, for as many as a peer cares to announce.
                if (!xisDeviceFollowed(senderID))
                {
                    const juce::ScopedReadLock lock(m_clientLock);
                    if (m_clients.control != nullptr)
                        m_clients.control->XreleaseConnection(senderID, ipText, controlPort);
                }
            }
            else
            {
                logError("XDravikService::xhandleHeartBeatMessage: Error getting device info from device");
                m_deviceListeners.call([&](XDravikDeviceServiceListener& l) {
                    l.XUpdateDeviceIPConfigAfterFailed(senderID, ipText, gateway, subnet, dhcp);
                });
                m_deviceListeners.call([&](XDravikDeviceServiceListener& l) { l.XupdateDeviceOnlineCount(senderID, status); });
                return false;
            }
        }
    }

    m_deviceListeners.call([&](XDravikDeviceServiceListener& l) { l.XupdateDeviceOnlineCount(senderID, status); });
    return true;
}

// ---- Device information ------------------------------------------------------------------------

bool XDravikService::xisDeviceFollowed(uint64_t deviceID) const
{
    bool anyListener = false;
    bool followed = false;
    m_deviceListeners.call([&](XDravikDeviceServiceListener& l) {
        anyListener = true;
        followed = l.XisDeviceFollowed(deviceID) || followed;
    });
    return followed || !anyListener;
}

bool XDravikService::xqueryDeviceInfo(uint64_t deviceID, const juce::String& ipAddress, int port,
                                      juce::MemoryBlock& reply, uint32_t& replyLength)
{
    juce::MemoryBlock request;
    {
        const juce::ScopedLock lock(m_frameLock);
        uint32_t length = 0;
        if (const char* bytes = m_deviceInfoRequest.XgetOutgoingMessageBuffer(length))
            request.append(bytes, length);
    }
    if (request.isEmpty())
        return false;

    const juce::ScopedReadLock lock(m_clientLock);
    if (m_clients.control == nullptr)
        return false;
    replyLength = 0;
    const int received = m_clients.control->XsendMessageAndGetReply(deviceID, ipAddress, port, false, request.getData(),
                                                                    static_cast<uint32_t>(request.getSize()), reply,
                                                                    replyLength);
    if (received < 1 || reply.getSize() < static_cast<size_t>(received))
        return false;
    replyLength = static_cast<uint32_t>(received);
    return true;
}

bool XDravikService::xreadDeviceInfoSegments(XDravikMessage* frame, XDravikDeviceID& identity, bool wan,
                                             uint64_t expectedDeviceID, XUDPAddressing& addressing,
                                             juce::String& ipText)
{
    unsigned char bytes[6] = {};
    xreadAddressedDatagram(*frame, addressing, [&](const XDravikFrameSegment& s) {
        const auto id = s.XgetID();
        const juce::String text = s.XgetText();
        if (id >= DravikTarget_Dev_CardID_1 && id <= DravikTarget_Dev_CardID_24)
        {
            identity.XsetCardType(id - DravikTarget_Dev_CardID_1, static_cast<OrvaneDravikDeviceIOBoardType>(XCheckedNumber::XreadInt(text)));
            return true;
        }
        if (id >= DravikTarget_Dev_CardVersion_1 && id <= DravikTarget_Dev_CardVersion_24)
        {
            identity.XsetCardVersion(id - DravikTarget_Dev_CardVersion_1, text);
            return true;
        }

        switch (id)
        {
            case DravikTarget_Sys_Mac:
                if (parseMacText(text, bytes))
                {
                    identity.XsetDeviceMac(bytes);
                    if (wan)
                    {
                        identity.XsetDeviceID(expectedDeviceID);
                    }
                    else
                    {
                        identity.XsetDeviceID(static_cast<uint64_t>(XUtility::XconvertMacAddressToID(bytes)));
                        addressing.senderID = identity.XgetDeviceID();
                    }
                }
                break;
            case DravikTarget_Sys_Ip:
                ipText = text;
                if (XUtility::XconvertStringToIPAddress(text, bytes))
                    identity.XsetDeviceIP(bytes);
                break;
            case DravikTarget_Sys_Gateway:
                if (XUtility::XconvertStringToIPAddress(text, bytes))
                    identity.XsetDeviceGateway(bytes);
                break;
            case DravikTarget_Sys_Subnet:
                if (XUtility::XconvertStringToIPAddress(text, bytes))
                    identity.XsetDeviceSubnetMask(bytes);
                break;
            case DravikTarget_Sys_DNSIp:
                if (XUtility::XconvertStringToIPAddress(text, bytes))
                    identity.XsetDeviceDNSIP(bytes);
                break;
            case DravikTarget_Sys_Dhcp: identity.XsetDeviceDHCPEnabled(text == C_flagText[1]); break;
            case DravikTarget_Sys_NTPEnable: identity.XsetDeviceNTPEnabled(text == C_flagText[1]); break;
            case DravikTarget_Sys_TimeZone: identity.XsetDeviceTimeZone(text); break;
            case DravikTarget_Dev_Name: identity.XsetDeviceName(text); break;
            case DravikTarget_Dev_Model: identity.XsetDeviceModelName(text); break;
            case DravikTarget_Sys_CtrlPort:
                if (XCheckedNumber::XreadInt(text) != 0)
                    identity.XsetControlPort(static_cast<uint32_t>(XCheckedNumber::XreadInt(text)));
                break;
            case DravikTarget_Sys_UpdatePort:
                if (XCheckedNumber::XreadInt(text) != 0)
                    identity.XsetUpdatePort(static_cast<uint32_t>(XCheckedNumber::XreadInt(text)));
                break;
            case DravikTarget_Sys_Version: identity.XsetDeviceVersion(text); break;
            case DravikTarget_Sys_Dante1_Mac:
                if (parseMacText(text, bytes))
                    identity.XsetDeviceDante1Mac(bytes);
                break;
            case DravikTarget_Sys_Dante2_Mac:
                if (parseMacText(text, bytes))
                    identity.XsetDeviceDante2Mac(bytes);
                break;
            case DravikTarget_Dev_Password: identity.XsetDevicePassword(text); break;
            case DravikTarget_Dev_CardID_Dante:
                identity.XsetCardDanteType(static_cast<OrvaneDravikDeviceIOBoardType>(XCheckedNumber::XreadInt(text)));
                break;
            case DravikTarget_Dev_SerialNumber: identity.XsetDeviceSerialNumber(text); break;
            case DravikTarget_Dev_MainBoardVersion: identity.XsetDeviceMainBoardVersion(text); break;
            case DravikTarget_Dev_SamplingRate:
                identity.XsetDeviceSamplingRate(static_cast<OrvaneDSPSamplingRate>(XCheckedNumber::XreadInt(text)));
                break;
            case DravikTarget_Dev_QuilletRecovery: identity.XsetDeviceSupportQuilletRecovery(text == C_flagText[1]); break;
            case DravikTarget_Dev_3rdPartyCtl: identity.XsetDeviceSupport3rdPartyControl(text == C_flagText[1]); break;
            default: break;
        }
        return true;
    });
    return true;
}

bool XDravikService::xhandleDeviceInfoReplyMessage(XDravikMessage* frame)
{
    if (frame == nullptr)
        return true;
    XDravikDeviceID identity;
    XUDPAddressing addressing;
    juce::String ipText;
    xreadDeviceInfoSegments(frame, identity, false, 0, addressing, ipText);
    const uint64_t senderID = addressing.senderID;

    if (addressing.destinationPassed && senderID != 0 && ipText.isNotEmpty() && identity.XgetControlPort() != 0
        && identity.XgetUpdatePort() != 0)
    {
        m_deviceListeners.call([&](XDravikDeviceServiceListener& l) { l.XDeviceInfoReceived(senderID, &identity, true, false); });
        // No update connection (a thread) to a device nobody follows, whatever ID a reply names.
        if (xisDeviceFollowed(senderID))
            xcheckAndCreateUpdateTCPConnection(senderID, ipText, static_cast<int>(identity.XgetUpdatePort()));
    }
    return true;
}

bool XDravikService::xhandleWanDeviceInfoReplyMessage(XDravikMessage* frame, uint64_t expectedDeviceID,
                                                      XDravikDeviceID* identity)
{
    if (frame == nullptr || identity == nullptr)
        return true;
    XUDPAddressing addressing;
    juce::String ipText;
    xreadDeviceInfoSegments(frame, *identity, true, expectedDeviceID, addressing, ipText);
    const uint64_t senderID = addressing.senderID;

    if (addressing.destinationPassed && senderID != 0 && senderID == expectedDeviceID && ipText.isNotEmpty()
        && identity->XgetControlPort() != 0 && identity->XgetUpdatePort() != 0)
    {
        m_deviceListeners.call([&](XDravikDeviceServiceListener& l) { l.XDeviceInfoReceived(senderID, identity, true, true); });
        if (xisDeviceFollowed(senderID))
            xcheckAndCreateUpdateTCPConnection(senderID, ipText, static_cast<int>(identity->XgetUpdatePort()));
    }
    return true;
}

bool XDravikService::XsendDeviceInfoRequest(XDeviceID* identity)
{
    auto* dravik = dynamic_cast<XDravikDeviceID*>(identity);
    if (dravik == nullptr)
        return false;

    juce::MemoryBlock reply(C_replyBlockSize);
    uint32_t replyLength = 0;
    XDravikStringMessage parsed;
    if (xqueryDeviceInfo(dravik->XgetDeviceID(), dravik->XgetDeviceIPString(), static_cast<int>(dravik->XgetControlPort()),
                         reply, replyLength)
        && parsed.XinterpretMessageBuffer(reply.getData(), replyLength))
    {
        xhandleDeviceInfoReplyMessage(&parsed);
        return true;
    }
    logError("XDravikService::XsendDeviceInfoRequest: Error getting device info from device");
    return false;
}

bool XDravikService::XsendWanDeviceInfoQueryRequest(uint64_t deviceID, const juce::String& ipAddress, unsigned int port,
                                                    XDravikDeviceID* identity)
{
    juce::MemoryBlock reply(C_replyBlockSize);
    uint32_t replyLength = 0;
    XDravikStringMessage parsed;
    if (identity != nullptr && xqueryDeviceInfo(deviceID, ipAddress, static_cast<int>(port), reply, replyLength)
        && parsed.XinterpretMessageBuffer(reply.getData(), replyLength))
    {
        xhandleWanDeviceInfoReplyMessage(&parsed, deviceID, identity);
        return true;
    }
    logError("XDravikService::XsendWanDeviceInfoQueryRequest: Error getting device info from device");
    return false;
}
