// What the Dravik service does with the frames it receives: requests on its TCP servers
// (answered itself or handed to the control-command listener), the update connections and the
// values pushed on them, datagrams on UDP 19153, and frames arriving on the client pools.
//
// Requests come from anyone on the network: every frame is checked before anything is handed
// on, and whatever cannot be taken is answered with an error (or, where the protocol says so,
// not at all) without touching the listener.
#include "foundation/XCheckedNumber.h"
#include "service/XDravikService.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "service/XDravikFrameSegment.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

void logInfo(const juce::String& text)
{
    XLogger::Xlog(XLOG_INFO, text);
}

constexpr unsigned int C_deviceIDBytes = 8;
constexpr int C_resultOk = 0;
constexpr int C_errorNotParsed = 0;
constexpr int C_errorNotTaken = 1;
constexpr int C_errorWrongCommand = 2;
} // namespace

// ---- TCP frames --------------------------------------------------------------------------------

void XDravikService::XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                        juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t*)
{
    if (replyLength == nullptr)
        return;
    *replyLength = 0;
    if (length > message.getSize())
        length = static_cast<uint32_t>(message.getSize());

    const OrvaneDravikCommandID command = XDravikMessage::XobtainValidateCommandID(message.getData(), length);
    switch (command)
    {
        case DravikCommand_Any:
            logError("XDravikService->XtcpMessageHandler: Invalid command. Skipping message");
            return;

        case DravikCommand_KeepAlive:
            xupdateSystemHeartBeatAndKeepAliveMessage();
            xcopyPrebuiltFrame(m_keepAliveReply, reply, replyLength);
            return;

        case DravikCommand_DevInfo:
        {
            XDravikStringMessage request;
            if (request.XinterpretMessageBuffer(message.getData(), length))
            {
                xcopyPrebuiltFrame(m_deviceInfoReply, reply, replyLength);
            }
            else
            {
                logError("XDravikService->XtcpMessageHandler: Error processing device info request message");
                xwriteErrorReply(C_errorNotParsed, reply, replyLength);
            }
            return;
        }

        case DravikCommand_ProjectGroup:
            xhandleTCPProjectGroup(message, length, reply, replyLength);
            return;

        case DravikCommand_Get:
        case DravikCommand_GetStr:
        case DravikCommand_Set:
        case DravikCommand_SetStr:
        case DravikCommand_Subscribe:
        case DravikCommand_Unsubscribe:
        case DravikCommand_Update:
        case DravikCommand_UpdateStr:
        case DravikCommand_Upload:
        case DravikCommand_Download:
        case DravikCommand_Lock:
        case DravikCommand_Unlock:
        case DravikCommand_Run:
            xhandleTCPRequest(connectionID, command, message, length, reply, replyLength);
            return;

        case DravikCommand_GetFileInfo:
        case DravikCommand_UploadFile:
        case DravikCommand_DownloadFile:
        case DravikCommand_DeleteFile:
            xhandleTCPFileRequest(command, message, length, reply, replyLength);
            return;

        case DravikCommand_Reset:
        {
            xhandleTCPDeviceReset();
            XDravikStringMessage ok;
            ok.XinitializeMessage(DravikCommand_Ok);
            xwriteMessageReply(ok, reply, replyLength);
            return;
        }

        default:
            // "Ok", "Error", "HeartBeat", "SetEthernet": not taken over TCP.
            logError("XDravikService->XtcpMessageHandler: Unexpected Message Command for TCP:"
                     + juce::String(static_cast<int>(command)));
            xwriteErrorReply(C_errorWrongCommand, reply, replyLength);
            return;
    }
}

void XDravikService::xhandleTCPRequest(int connectionID, OrvaneDravikCommandID command, const juce::MemoryBlock& message,
                                       uint32_t length, juce::MemoryBlock& reply, uint32_t* replyLength)
{
    // Control and group connections carry ID -1; update connections their own positive ID.
    const bool answered = connectionID < 0;
    auto request = xcreateMessage(command);
    auto answer = xcreateMessage(command);

    if (!request->XinterpretMessageBuffer(message.getData(), length))
    {
        // A frame whose header cannot be read (a message ID without its end) reaches no
        // listener; the requester still gets an answer on a connection that answers.
        if (answered)
        {
            logError("XDravikService->XtcpMessageHandler: Error processing request message");
            xwriteErrorReply(C_errorNotTaken, reply, replyLength);
        }
        return;
    }

    answer->XinitializeMessage(DravikCommand_Ok);
    XDravikFrameSegment s;
    while (s.Xnext(*request))
    {
        if (XDravikMessage::XisInternalTarget(s.target, s.targetLength))
        {
            xhandleTCPInternalTarget(command, s.target, s.targetLength, s.data, s.dataLength, answer.get());
        }
        else if (answered)
        {
            m_controlListeners.call([&](XDravikControlCommandListener& l) {
                l.XProcessTCPCommandTarget(command, s.target, s.targetLength, s.data, s.dataLength, answer.get());
            });
        }
        else
        {
            m_controlListeners.call([&](XDravikControlCommandListener& l) {
                l.XProcessUpdateTCPCommandTarget(connectionID, command, s.target, s.targetLength, s.data, s.dataLength);
            });
        }
    }
    if (!answered)
        return;

    // Binary data that was cut short or damaged never reached a listener: the request as a
    // whole was not taken.
    if (request->XisLastSegmentTruncated())
        answer->XsetMessageResultCode(C_errorNotTaken);

    const int code = answer->XgetMessageResultCode();
    if (code == C_resultOk)
    {
        xwriteMessageReply(*answer, reply, replyLength);
        return;
    }
    logError("XDravikService->XtcpMessageHandler: Error processing request message");
    xwriteErrorReply(code, reply, replyLength);
}

void XDravikService::xhandleTCPFileRequest(OrvaneDravikCommandID command, const juce::MemoryBlock& message,
                                           uint32_t length, juce::MemoryBlock& reply, uint32_t* replyLength)
{
    auto request = xcreateMessage(command);
    XDravikFrameSegment s;
    bool taken = s.XreadFirst(*request, message.getData(), length);

    uint32_t nameLength = 0;
    juce::Array<uint32_t> numbers;
    const bool chunk = command == DravikCommand_UploadFile || command == DravikCommand_DownloadFile;
    if (taken && chunk)
        taken = XDravikMessage::XinterpretFileTargetInfo(s.target, s.targetLength, nameLength, numbers)
                && numbers.size() >= 3;
    // A chunk must carry exactly the bytes its target names: a shorter one would leave a gap
    // (or a short file) behind on the device.
    if (taken && command == DravikCommand_UploadFile)
        taken = s.dataLength == numbers[1] - numbers[0];

    if (!taken)
    {
        xwriteErrorReply(C_errorNotTaken, reply, replyLength);
        return;
    }

    auto answer = xcreateMessage(command);
    answer->XinitializeMessage(DravikCommand_Ok);
    XDravikMessage* out = answer.get();
    m_controlListeners.call([&](XDravikControlCommandListener& l) {
        switch (command)
        {
            case DravikCommand_GetFileInfo: l.XProcessFileInfoRequest(s.target, s.targetLength, out); break;
            case DravikCommand_DeleteFile: l.XProcessFileDeleteRequest(s.target, s.targetLength, out); break;
            case DravikCommand_UploadFile:
                l.XProcessFileUploadRequest(s.target, nameLength, s.data, s.dataLength, numbers, out);
                break;
            default: l.XProcessFileDownloadRequest(s.target, nameLength, s.data, s.dataLength, numbers, out); break;
        }
    });
    // A listener that found the request wanting (a path outside its folders, a chunk it
    // cannot write) says so with a code of its own: that is no "Ok". A reply no listener
    // touched keeps its start value and goes out as it stands.
    const int code = answer->XgetMessageResultCode();
    if (code != C_resultOk && code != C_errorNotTaken)
    {
        logError("XDravikService->XtcpMessageHandler: Error processing file request");
        xwriteErrorReply(code, reply, replyLength);
        return;
    }
    xwriteMessageReply(*answer, reply, replyLength);
}

void XDravikService::xhandleTCPProjectGroup(const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& reply,
                                            uint32_t* replyLength)
{
    XDravikNumericMessage error;
    error.XinitializeMessage(DravikCommand_Error);

    XDravikBinaryMessage request;
    XDravikFrameSegment s;
    if (!s.XreadFirst(request, message.getData(), length)
        || s.XgetID() == DravikTarget_NotFound || !s.XhasData())
    {
        logError("XDravikService->XtcpMessageHandler: Error processing project group setup message");
        xwriteMessageReply(error, reply, replyLength);
        return;
    }
    if (s.XgetID() != DravikTarget_Dev_GroupID)
    {
        xwriteMessageReply(error, reply, replyLength);
        return;
    }

    XclearAllGroupDevices();
    m_controlListeners.call([](XDravikControlCommandListener& l) { l.XClearAllGroupDeviceRequest(); });

    juce::Array<uint64_t> accepted;
    {
        const juce::ScopedLock lock(m_group.XgetLock());
        const auto* bytes = reinterpret_cast<const uint8_t*>(s.data);
        // Bytes beyond the last whole ID are ignored.
        for (uint32_t offset = 0; offset + C_deviceIDBytes <= s.dataLength; offset += C_deviceIDBytes)
        {
            uint64_t id = 0;
            for (unsigned int i = 0; i < C_deviceIDBytes; ++i)
                id = (id << 8) | bytes[offset + i];
            if (xaddGroupDevice(id))
                accepted.add(id);
        }
    }
    if (!accepted.isEmpty())
        m_controlListeners.call(
            [&](XDravikControlCommandListener& l) { l.XUpdateGroupDeviceRequest(accepted.getRawDataPointer(), accepted.size()); });
    if (m_projectGroupTaken)
        m_projectGroupTaken();

    XDravikBinaryMessage ok;
    ok.XinitializeMessage(DravikCommand_Ok);
    xwriteMessageReply(ok, reply, replyLength);
}

bool XDravikService::xhandleTCPInternalTarget(OrvaneDravikCommandID, const char* target, uint32_t targetLength,
                                              const char*, uint32_t, XDravikMessage* reply)
{
    if (reply != nullptr && XDravikMessage::XdetermineTargetID(target, targetLength) == DravikTarget_Int_TcpTest)
    {
        reply->XsetMessageResultCode(C_resultOk);
        return true;
    }
    return false;
}

bool XDravikService::xhandleTCPDeviceReset()
{
    bool expected = false;
    if (m_resetRequested.compare_exchange_strong(expected, true))
    {
        m_resetProcessor.XsetListener(&m_controlListeners);
        m_resetProcessor.startThread();
    }
    return m_resetRequested;
}

// ---- Update connections ------------------------------------------------------------------------

void XDravikService::XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort)
{
    auto* dravik = dynamic_cast<XTCPDravikProcessor*>(processor);
    if (dravik == nullptr)
    {
        logError("XDravikService::XtcpConnectionCreatedHandler: Invalid Protocol");
        return;
    }
    if (localPort != C_updatePort)
    {
        logInfo("******* TCP other connection type setup -> At Port:" + juce::String(localPort));
        return;
    }

    int id = 0;
    {
        const juce::ScopedWriteLock lock(m_connectionLock);
        if (!m_acceptUpdateConnections)
            return;
        for (juce::HashMap<int, XTCPDravikProcessor*>::Iterator it(m_connections); it.next();)
        {
            if (it.getValue() == dravik)
            {
                logError("XDravikService::XtcpConnectionCreatedHandler: duplicate update TCP connection detected. "
                         "ignore this new one!");
                return;
            }
        }
        id = static_cast<int>(m_connectionIDs.XnextID(dravik));
        if (id <= 0 || m_connections.contains(id))
        {
            logError("XDravikService::XtcpConnectionCreatedHandler: Cannot obtain next unique ID. ignore this connection");
            return;
        }
        dravik->XsetConnectionID(id);
        m_connections.set(id, dravik);
    }
    logInfo("******* TCP Update connection setup ID " + juce::String(id) + " -> " + "Port:" + juce::String(localPort));
    m_controlListeners.call([id](XDravikControlCommandListener& l) { l.XUpdateTCPConnectionDetected(id); });
}

void XDravikService::XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort)
{
    logInfo("*** Detected TCP connection removed : Port: " + juce::String(localPort));
    auto* dravik = dynamic_cast<XTCPDravikProcessor*>(processor);
    if (dravik == nullptr)
    {
        logError("XDravikService::XtcpConnectionRemovedHandler: Invalid Protocol");
        return;
    }
    if (localPort != C_updatePort)
        return;

    const int id = dravik->XgetConnectionID();
    logInfo("****** TCP connection removed ID " + juce::String(id) + " -> " + "Port:" + juce::String(localPort));
    bool listed = false;
    {
        const juce::ScopedWriteLock lock(m_connectionLock);
        if (id > 0)
            m_connectionIDs.XreleaseID(static_cast<unsigned int>(id));
        listed = m_connections.contains(id) && m_connections[id] == dravik;
    }
    if (!listed)
    {
        logError("XDravikService::XtcpConnectionRemovedHandler: Cannot location connection to remote. Ignore!");
        return;
    }
    m_controlListeners.call([id](XDravikControlCommandListener& l) { l.XUpdateTCPConnectionDisconnected(id); });
    const juce::ScopedWriteLock lock(m_connectionLock);
    if (m_connections.contains(id) && m_connections[id] == dravik)
        m_connections.remove(id);
}

bool XDravikService::XsendDSPTCPUpdateMessage(int connectionID, XDravikMessage* frame)
{
    // The read lock is held while the frame is written, so the connection cannot leave the
    // table, and be deleted, in the middle of the write.
    const juce::ScopedReadLock lock(m_connectionLock);
    if (frame == nullptr || !m_connections.contains(connectionID))
    {
        logError("XDravikService::XsendDSPTCPUpdateMessage: Cannot locate tcp connection! Operation aborted!");
        return false;
    }
    uint32_t length = 0;
    const char* bytes = frame->XgetOutgoingMessageBuffer(length);
    if (bytes == nullptr || length == 0)
    {
        logError("XDravikService::XsendDSPTCPUpdateMessage: Invalid message! Operation aborted!");
        return false;
    }
    return m_connections[connectionID]->XsendSimpleTCPMessage(bytes, length);
}

bool XDravikService::XcloseUpdateConnection(int connectionID)
{
    const juce::ScopedReadLock lock(m_connectionLock);
    if (!m_connections.contains(connectionID))
        return false;
    // The connection's loop ends and closes the socket, which also ends a write that waits on it.
    m_connections[connectionID]->XstopProcessor();
    return true;
}

int XDravikService::XgetNumberOfUpdateConnections() const
{
    auto& lock = const_cast<juce::ReadWriteLock&>(m_connectionLock);
    const juce::ScopedReadLock guard(lock);
    return m_connections.size();
}

// ---- UDP frames --------------------------------------------------------------------------------

void XDravikService::XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t*)
{
    if (length > data.getSize())
        length = static_cast<uint32_t>(data.getSize());
    const OrvaneDravikCommandID command = XDravikMessage::XobtainValidateCommandID(data.getData(), length);
    if (command == DravikCommand_Any)
    {
        logError("XDravikService->XudpMessageHandler: Invalid command. Skipping message");
        return;
    }

    auto frame = xcreateMessage(command);
    const bool parsed = frame->XinterpretMessageBuffer(data.getData(), length);
    switch (command)
    {
        case DravikCommand_HeartBeat:
            if (!parsed || !xhandleHeartBeatMessage(frame.get()))
                logError("XDravikService->XudpMessageHandler: Error processing heartbeat message");
            break;
        case DravikCommand_Run:
            if (!parsed || !xhandleUDPRunCommand(frame.get()))
                logError("XDravikService->XudpMessageHandler: Error processing UDP Run message");
            break;
        case DravikCommand_Reset:
            if (!parsed || !xhandleUDPDeviceReset(frame.get()))
                logError("XDravikService->XudpMessageHandler: Error processing UDP device reset message");
            break;
        case DravikCommand_SetEthernet:
            if (!parsed || !xhandleUDPDeviceEthernetSetup(frame.get()))
                logError("XDravikService->XudpMessageHandler: Error processing UDP device ethernet setup message");
            break;
        default:
            logError("XDravikService->XudpMessageHandler: Unexpected Message Command for UDP:"
                     + juce::String(static_cast<int>(command)));
            break;
    }
}

bool XDravikService::xhandleUDPRunCommand(XDravikMessage* frame)
{
    if (frame == nullptr)
        return false;
    XUDPAddressing addressing;
    bool testRequest = false, testResponse = false;
    xreadAddressedDatagram(*frame, addressing, [&](const XDravikFrameSegment& s) {
        const auto id = s.XgetID();
        if (id == DravikTarget_Int_UdpTest)
            testRequest = true;
        else if (id == DravikTarget_Int_UdpTestResp)
            testResponse = true;
        return true;
    });

    // The requester is answered at the source MAC it gave.
    if (testRequest)
        return xhandleUDPTestMessage(addressing.sourceMac);
    if (testResponse)
        return xhandleUDPTestResponseMessage(addressing.senderID);
    return true;
}

bool XDravikService::xhandleUDPTestMessage(const juce::String& requesterMac)
{
    if (requesterMac.isEmpty())
        return true;
    XDravikStringMessage response;
    response.XinitializeMessage(DravikCommand_Run);
    response.XaddStringSystemSegment(DravikCommand_Run, DravikTarget_Int_SrcMac, xgetOwnMacText());
    response.XaddStringSystemSegment(DravikCommand_Run, DravikTarget_Int_DestMac, requesterMac);
    response.XaddStringSystemSegment(DravikCommand_Run, DravikTarget_Int_UdpTestResp, "1");
    xudpSendBroadcastCommandToAllInterfaces(&response);
    return true;
}

bool XDravikService::xhandleUDPTestResponseMessage(uint64_t senderID)
{
    if (senderID != 0)
        m_deviceListeners.call([senderID](XDravikDeviceServiceListener& l) { l.XDeviceUDPTestResultReceived(senderID); });
    return true;
}

bool XDravikService::xhandleUDPDeviceReset(XDravikMessage* frame)
{
    if (frame == nullptr)
        return m_resetRequested;
    XUDPAddressing addressing;
    xreadAddressedDatagram(*frame, addressing, [](const XDravikFrameSegment&) { return true; });

    // The protocol carries no proof of who asks: a reset addressed to every device (the
    // broadcast MAC) is carried out like one addressed to this device.
    bool expected = false;
    if (addressing.sourceSeen && addressing.destinationSeen && addressing.destinationPassed
        && m_resetRequested.compare_exchange_strong(expected, true))
        m_controlListeners.call([](XDravikControlCommandListener& l) { l.XProcessDeviceReset(); });
    return m_resetRequested;
}

bool XDravikService::xhandleUDPDeviceEthernetSetup(XDravikMessage* frame)
{
    if (frame == nullptr)
        return false;
    XUDPAddressing addressing;
    bool badAddress = false;
    // An address the frame does not carry is handed on as 0.0.0.0.
    unsigned char ip[4] = {}, gateway[4] = {}, subnet[4] = {}, dns[4] = {};
    bool dhcp = true;
    xreadAddressedDatagram(*frame, addressing, [&](const XDravikFrameSegment& s) {
        const auto id = s.XgetID();
        unsigned char* address = id == DravikTarget_Sys_Ip        ? ip
                                 : id == DravikTarget_Sys_Gateway ? gateway
                                 : id == DravikTarget_Sys_Subnet  ? subnet
                                 : id == DravikTarget_Sys_DNSIp   ? dns
                                                                  : nullptr;
        if (address != nullptr)
        {
            if (!XUtility::XconvertStringToIPAddress(s.XgetText(), address))
            {
                badAddress = true;
                return false;
            }
        }
        else if (id == DravikTarget_Sys_Dhcp)
        {
            dhcp = s.XgetText() == "1";
        }
        return true;
    });

    if (badAddress || !addressing.sourceSeen || !addressing.destinationSeen || !addressing.destinationPassed)
        return false;
    m_controlListeners.call(
        [&](XDravikControlCommandListener& l) { l.XProcessDeviceEthernetSetup(ip, gateway, subnet, dhcp, dns); });
    return true;
}

// ---- Frames on the client pools ----------------------------------------------------------------

void XDravikService::XdravikMessageHandler(uint64_t deviceID, const juce::String& ipAddress, int port,
                                           const juce::MemoryBlock& frame, uint32_t length)
{
    if (length > frame.getSize())
        length = static_cast<uint32_t>(frame.getSize());
    const OrvaneDravikCommandID command = XDravikMessage::XobtainValidateCommandID(frame.getData(), length);
    if (command == DravikCommand_Any)
    {
        logError("XDravikService->XdravikMessageHandler: Invalid command. Skipping message");
        return;
    }

    if (command == DravikCommand_KeepAlive)
    {
        // Only the control connection's keep-alive replies report the device's state.
        XDravikNumericMessage reply;
        if (port != C_controlPort || !reply.XinterpretMessageBuffer(frame.getData(), length))
            return;
        XDravikFrameSegment s;
        int updatePort = 0;
        unsigned int status = 0;
        bool statusSeen = false;
        while (s.Xnext(reply))
        {
            const auto id = s.XgetID();
            if (id == DravikTarget_Sys_UpdatePort)
            {
                updatePort = s.XhasData() ? XCheckedNumber::XreadInt(s.XgetText()) : 0;
            }
            else if (id == DravikTarget_Sys_Status)
            {
                status = s.XhasData() ? static_cast<unsigned int>(XCheckedNumber::XreadInt64(s.XgetText())) : 0u;
                statusSeen = statusSeen || s.XhasData();
                // A device loading its netlist takes no subscriptions yet.
                if ((status & DEVICE_STATUS_LOADING_NETLIST) == 0 && deviceID != C_noUpdateConnectionDeviceID
                    && xisDeviceFollowed(deviceID))
                    xcheckAndCreateUpdateTCPConnection(deviceID, ipAddress, updatePort);
            }
        }
        if (statusSeen)
            m_deviceListeners.call([&](XDravikDeviceServiceListener& l) { l.XupdateDeviceOnlineCount(deviceID, status); });
        return;
    }

    if (command == DravikCommand_Update || command == DravikCommand_UpdateStr)
    {
        auto update = xcreateMessage(command);
        if (!update->XinterpretMessageBuffer(frame.getData(), length))
            return;
        m_deviceListeners.call([deviceID](XDravikDeviceServiceListener& l) { l.XDeviceCheckDSPAllowUpdate(deviceID); });
        XDravikFrameSegment s;
        while (s.Xnext(*update))
        {
            const juce::int64 hash = juce::String::fromUTF8(s.target, static_cast<int>(s.targetLength)).hashCode64();
            const juce::String value = s.XgetText();
            m_dspListeners.call([&](XDravikDSPServiceListener& l) { l.XDSPDravikDataUpdated(deviceID, hash, value); });
        }
        return;
    }

    logError("XDravikService->XdravikMessageHandler: Error Invalid message command detected. Command:"
             + juce::String(static_cast<int>(command)));
}
