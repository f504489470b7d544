// Incoming Pellanor frames: the filter of port 10006, the dispatch by payload type, the
// handlers of CPU, DSP, multi-DSP and PC-configuration frames and the receiving side of bulk
// loads.
//
// On UDP (10002, 10006, 10003) devices send heartbeats, device information, notifications,
// test answers and DSP values; they go to the listeners. With the server flag a design tool
// talks to TCP 10001: each request is answered with its command | 0x8000 and the handler's
// status as result code (an unexpected command gets no answer), and images are loaded into
// the receive files of the settings folder.
//
// Frames come from anyone on the network, so nothing here trusts what a frame announces:
// every frame is read through the frame classes bound to exactly the bytes it holds (the full
// 32-bit length of an extended frame counts), a received file name is reduced to its last
// path component so that nothing is written outside the settings folder, and a bulk load
// belongs to the connection that began it: another connection can neither write into it nor
// end it, and a connection that closes or is dropped idle frees the loads it left unfinished
// (what they received stays in the receive file until the next begin of the kind).
#include "service/XPellanorService.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "pellanor/XPellanorDSPMessage.h"
#include "setting/XSystemSetting.h"

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

juce::String hex4(unsigned int value)
{
    return juce::String::formatted("0x%4x", value);
}

constexpr int C_receiveStreamBufferSize = 32768;

/** The commands of one kind of load into this side, indexed by XPellanorBulkLoadType. */
struct BulkLoadCommands
{
    XPellanorCPUCommand begin;
    XPellanorCPUCommand segment;
    XPellanorCPUCommand end;
};

// A firmware load into this side ends with 0x0026. The firmware loads this service sends to
// devices end with 0x0025, as the devices expect; 0x0025 is no end here.
constexpr BulkLoadCommands C_bulkLoadCommands[PellanorBulkLoad_Count] = {
    { 0x0014, 0x0016, 0x0018 }, // netlist
    { 0x001C, 0x001E, 0x0020 }, // schematic
    { 0x0022, 0x0024, 0x0026 }, // firmware
    { 0x002C, 0x002E, 0x0030 }, // preset
    { 0x003D, 0x003F, 0x0041 }, // file
    { 0x0039, 0x0033, 0x003B }, // mini panel
};

/** The kind and step of a bulk-load command; false for any other command. */
bool findBulkLoad(XPellanorCPUCommand command, XPellanorBulkLoadType& type, XPellanorBulkLoadAction& action)
{
    for (int kind = 0; kind < PellanorBulkLoad_Count; ++kind)
    {
        const BulkLoadCommands& codes = C_bulkLoadCommands[kind];
        type = static_cast<XPellanorBulkLoadType>(kind);
        if (command == codes.begin)
            action = PellanorBulkLoad_Begin;
        else if (command == codes.segment)
            action = PellanorBulkLoad_Segment;
        else if (command == codes.end)
            action = PellanorBulkLoad_End;
        else
            continue;
        return true;
    }
    return false;
}

/** The bytes of a received frame for the frame classes. Binding writes 0 into the frame's
    result code and the kind's payload type into its byte: the dispatch reads both from the raw
    bytes before any binding (and binds only the kind that payload type names), and the service
    is the only reader of the frames of its servers, so nothing reads them after. */
uint8_t* frameBuffer(const uint8_t* frame)
{
    return const_cast<uint8_t*>(frame);
}

/** The frame's L from its header: the 32-bit one of an extended frame. 0 when the bytes do
    not hold the field. */
uint32_t lengthOfFrame(const uint8_t* frame, uint32_t held)
{
    if (held < 3)
        return 0;
    uint32_t length = XPellanorBytes::XgetU16(frame + 1);
    if (length == XPellanorMessage::C_extendedLengthMark)
        length = held >= 25 ? XPellanorBytes::XgetU32(frame + 21) : 0;
    // Never more than the bytes that came: L + 2 of them make the frame.
    return juce::jmin(length, held - 2);
}

/** Binds a received frame to a frame object; false when its bytes cannot hold the kind's
    fixed fields. */
bool bindReceived(XPellanorMessage& message, const uint8_t* frame, uint32_t size)
{
    uint16_t offset = 0;
    return message.XinitializeMessage(offset, frameBuffer(frame), size);
}

/** A received name as a file of the settings folder: its last path component, whichever
    separator the sender used. Empty when no usable name remains. */
juce::String plainFileName(const juce::String& received)
{
    const juce::String name = received.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
    return name == "." || name == ".." ? juce::String() : name;
}

/** A file in the program's settings folder. */
juce::File settingsFile(const juce::String& name)
{
    auto* settings = XSystemSetting::XgetInstance();
    return juce::File(settings != nullptr ? settings->XgetSettingsFilePath(name) : juce::String());
}

/** Completes a reply frame built over the reply block: addressed to the request's sender,
    port type TCP, length and checksum. The reply's size in bytes, 0 when it did not fit. */
uint32_t finishReply(XPellanorMessage& reply, const uint8_t* request, uint8_t result)
{
    reply.XupdateSourceDestMacAddress(request + 5);
    reply.XupdatePortType(PellanorPortType_TCP);
    reply.XupdateResultCode(result);
    const uint16_t length = reply.XupdateMessageLengthAndCRC();
    return length != 0 ? static_cast<uint32_t>(length) + 2 : 0;
}

/** Binds a reply frame of the kind over the reply block, enlarged to its largest frame. */
bool bindReply(XPellanorMessage& message, juce::MemoryBlock& reply)
{
    const uint32_t needed = message.XcalculateMaxMessageLength();
    if (reply.getSize() < needed)
        reply.setSize(needed, true);
    uint16_t offset = 0;
    return message.XinitializeMessage(offset, static_cast<uint8_t*>(reply.getData()),
                                      static_cast<uint32_t>(reply.getSize()));
}

/** Answers a CPU request with a header-only frame: the reply command, the request's preset
    and sequence numbers and the status as result code. */
void cpuReply(const uint8_t* request, XPellanorCPUCommand command, uint16_t preset, uint16_t sequence, uint8_t status,
              juce::MemoryBlock& reply, uint32_t* replyLength)
{
    XPellanorCPUCommandMessage message;
    if (!bindReply(message, reply))
    {
        *replyLength = 0;
        return;
    }
    message.XloadCommand(command, preset, sequence);
    *replyLength = finishReply(message, request, status);
}

/** Answers a DSP frame with a DSP read frame carrying the parameter and result 0. */
void dspReply(const uint8_t* request, const XDSPOrvaneParameterID& parameter, juce::MemoryBlock& reply,
              uint32_t* replyLength)
{
    XPellanorDSPReadMessage message;
    if (!bindReply(message, reply))
    {
        *replyLength = 0;
        return;
    }
    message.XloadDSPParameter(&parameter);
    *replyLength = finishReply(message, request, PellanorStatus_Done);
}
} // namespace

// ---- Connections -------------------------------------------------------------------------------

void XPellanorService::XtcpConnectionCreatedHandler(XTCPProcessor* processor, int)
{
    if (processor == nullptr)
        return;
    // Every connection gets an ID of its own: the loads it begins are known by it.
    int id = m_nextConnectionID.fetch_add(1);
    if (id <= C_allConnections)
    {
        m_nextConnectionID = 2;
        id = 1;
    }
    processor->XsetConnectionID(id);
}

void XPellanorService::XtcpConnectionRemovedHandler(XTCPProcessor* processor, int)
{
    if (processor == nullptr)
        return;
    const int id = processor->XgetConnectionID();
    if (id > C_allConnections)
        xabandonBulkLoads(id);
}

// ---- Dispatch ----------------------------------------------------------------------------------

void XPellanorService::XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                          juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* status)
{
    if (replyLength == nullptr)
        return;
    *replyLength = 0;

    // The connection hands over L (the 32-bit one of an extended frame); the frame is its
    // L + 2 bytes, of which the block holds at least as many (it may hold the next frame's
    // first bytes behind them).
    const auto* frame = static_cast<const uint8_t*>(message.getData());
    const uint64_t frameSize = static_cast<uint64_t>(length) + 2;
    const auto size = static_cast<uint32_t>(juce::jmin<uint64_t>(frameSize, message.getSize()));

    uint8_t result = PellanorStatus_Done;
    const uint8_t payloadType = XPellanorMessage::XgetPayloadType(frame, size);
    switch (payloadType)
    {
        case PellanorPayloadType_DSP: result = xhandleTCPDSPMessage(frame, size, reply, replyLength); break;
        case PellanorPayloadType_CPU: result = xhandleTCPCPUMessage(connectionID, frame, size, reply, replyLength); break;
        case PellanorPayloadType_MultiDSP: result = xhandleTCPMultiDSPMessage(frame, size, reply, replyLength); break;
        case PellanorPayloadType_PCData: result = xhandleTCPPCConfigMessage(frame, size, reply, replyLength); break;
        default:
            logError("XPellanorService->XtcpMessageHandler: Unexpected Payload :" + juce::String(payloadType));
            result = PellanorStatus_UnexpectedPayload;
            *replyLength = 0;
            break;
    }
    if (status != nullptr)
        *status = result;
}

void XPellanorService::XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* status)
{
    // The UDP servers hand over the frame's bytes (L + 2) in a block that may be longer.
    const auto* frame = static_cast<const uint8_t*>(data.getData());
    const auto size = static_cast<uint32_t>(juce::jmin<uint64_t>(length, data.getSize()));

    // The service's own broadcasts come back to its own ports.
    if (XPellanorMessage::XisSelfBroadcastMessage(frame, size))
        return;

    uint8_t result = PellanorStatus_Done;
    switch (XPellanorMessage::XgetPayloadType(frame, size))
    {
        case PellanorPayloadType_DSP: result = xhandleUDPDSPMessage(frame, size); break;
        case PellanorPayloadType_CPU: result = xhandleUDPCPUMessage(frame, size); break;
        case PellanorPayloadType_MultiDSP: result = xhandleUDPMultiDSPMessage(frame, size); break;
        case PellanorPayloadType_PCData: result = xhandleUDPPCConfigMessage(frame, size); break;
        default: result = PellanorStatus_UnexpectedPayload; break;
    }
    if (status != nullptr)
        *status = result;
}

void XPellanorService::XcheckMessageFilter(XNetworkProtocol protocol, const uint8_t* data, uint32_t length, bool* reject)
{
    if (reject == nullptr)
        return;
    if (protocol != NetworkProtocol_Pellanor)
    {
        *reject = true;
        return;
    }
    const juce::ScopedLock lock(m_interestLock);
    const uint64_t deviceID = XPellanorMessage::XgetDeviceID(data, length);
    *reject = !m_interestSet.contains(deviceID);
}

// ---- UDP ---------------------------------------------------------------------------------------

uint8_t XPellanorService::xhandleUDPCPUMessage(const uint8_t* frame, uint32_t length)
{
    if (XPellanorMessage::XgetResultCode(frame, length) != 0)
        return PellanorStatus_UDPResultIgnored;

    const uint32_t L = lengthOfFrame(frame, length);
    const XPellanorCPUCommand command = XPellanorCPUMessage::XgetCPUCommand(frame, L);
    const uint64_t sender = XPellanorMessage::XgetDeviceID(frame, length);

    switch (command)
    {
        case PellanorCPU_DeviceInfoRequest:
            if (m_heartbeat)
                xsendSystemDeviceInfo();
            return PellanorStatus_Done;

        case PellanorCPU_IgnoredUDP:
        case PellanorCPU_ResetReply:
        case PellanorCPU_IgnoredUDPReply:
            return PellanorStatus_Done;

        case PellanorCPU_UDPTest:
            XsendDeviceUDPTestResponse(nullptr);
            return PellanorStatus_Done;

        case PellanorCPU_Heartbeat:
        {
            const uint16_t statusWord = XPellanorCPUMessage::XgetCPUPayloadSequence(frame, L);
            m_deviceListeners.call([&](XPellanorDeviceServiceListener& l) { l.XDeviceHeartBeatReceived(sender, statusWord); });
            return PellanorStatus_Done;
        }

        case PellanorCPU_PresetRecalledNotice:
            m_deviceListeners.call([&](XPellanorDeviceServiceListener& l) { l.XDevicePresetRecalled(sender); });
            return PellanorStatus_Done;

        case PellanorCPU_DeviceInfo:
        {
            // A frame too short for the information binds nothing and so describes no device.
            XPellanorCPUDeviceInfoMessage info;
            XPellanorDeviceID identity;
            const bool complete = bindReceived(info, frame, length);
            if (complete)
                info.XreadDeviceInfo(&identity);
            if (!complete || identity.XgetDeviceID() != sender)
            {
                logError("XPellanorService->xhandleUDPCPUMessage: Received invalid Device Info Message : id="
                         + juce::String(static_cast<juce::uint64>(sender))
                         + " Not match with Device Info Data! Skipping Device Info");
                return PellanorStatus_DeviceInfoMismatch;
            }
            m_deviceListeners.call([&](XPellanorDeviceServiceListener& l) { l.XDeviceInfoReceived(sender, &identity, true); });
            return PellanorStatus_Done;
        }

        case PellanorCPU_NetlistRenewedNotice:
            m_deviceListeners.call([&](XPellanorDeviceServiceListener& l) { l.XDeviceNetlistRenewed(sender); });
            return PellanorStatus_Done;

        case PellanorCPU_UDPTestReply:
            m_deviceListeners.call([&](XPellanorDeviceServiceListener& l) { l.XDeviceUDPTestResultReceived(sender); });
            return PellanorStatus_Done;

        default:
            logError("XPellanorService->xhandleUDPCPUMessage: Unexpected CPU command received :" + hex4(command));
            return PellanorStatus_UnexpectedCommand;
    }
}

uint8_t XPellanorService::xhandleUDPDSPMessage(const uint8_t* frame, uint32_t length)
{
    XPellanorDSPWriteMessage message;
    if (!bindReceived(message, frame, length))
        return PellanorStatus_UnexpectedPayload;

    const uint64_t sender = XPellanorMessage::XgetDeviceID(frame, length);
    XDSPOrvaneParameterID parameter;
    int32_t value = 0;
    message.XreadDSPParameter(&parameter, value);
    m_dspListeners.call([&](XPellanorDSPServiceListener& l) { l.XDSPPellanorDataUpdated(sender, &parameter, value); });
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleUDPMultiDSPMessage(const uint8_t* frame, uint32_t length)
{
    XPellanorDSPMultiWriteMessage message;
    if (!bindReceived(message, frame, length))
        return PellanorStatus_UnexpectedPayload;

    const uint64_t sender = XPellanorMessage::XgetDeviceID(frame, length);
    bool interested = false;
    m_dspListeners.call([&](XPellanorDSPServiceListener& l) { l.XDSPQueryInterestedInDevice(sender, interested); });
    if (!interested)
        return PellanorStatus_Done;

    // The count the frame announces, cut to the records its bytes hold.
    const uint16_t count = message.XreadNumberOfParameters();
    XDSPOrvaneParameterID parameter;
    for (uint16_t i = 0; i < count; ++i)
    {
        int32_t value = 0;
        message.XreadDSPParameter(i, &parameter, value);
        m_dspListeners.call([&](XPellanorDSPServiceListener& l) { l.XDSPPellanorDataUpdated(sender, &parameter, value); });
    }
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleUDPPCConfigMessage(const uint8_t* frame, uint32_t length)
{
    // Configurations are taken over TCP only; a datagram of them is read and left.
    (void) XPellanorCPUMessage::XgetCPUCommand(frame, lengthOfFrame(frame, length));
    (void) XPellanorMessage::XgetDeviceID(frame, length);
    return PellanorStatus_Done;
}

// ---- TCP ---------------------------------------------------------------------------------------

uint8_t XPellanorService::xhandleTCPCPUMessage(int connectionID, const uint8_t* frame, uint32_t length,
                                               juce::MemoryBlock& reply, uint32_t* replyLength)
{
    *replyLength = 0;
    const uint32_t L = lengthOfFrame(frame, length);
    const XPellanorCPUCommand command = XPellanorCPUMessage::XgetCPUCommand(frame, L);
    const uint16_t preset = XPellanorCPUMessage::XgetCPUPresetNumber(frame, L);
    const uint16_t sequence = XPellanorCPUMessage::XgetCPUPayloadSequence(frame, L);

    uint8_t status = PellanorStatus_Done;
    XPellanorBulkLoadType type = PellanorBulkLoad_Netlist;
    XPellanorBulkLoadAction action = PellanorBulkLoad_Begin;

    switch (command)
    {
        case PellanorCPU_RemoteReset:
        case PellanorCPU_TCPTest:
            break;

        case PellanorCPU_SetDeviceName:
        {
            XPellanorCPUDeviceNameMessage request;
            if (!bindReceived(request, frame, length))
            {
                status = PellanorStatus_UnexpectedPayload;
                break;
            }
            juce::String name;
            request.XreadDeviceName(name);
            status = xrenameOwnDevice(name) ? PellanorStatus_Done : PellanorStatus_ReceiveFileError;
            break;
        }

        case PellanorCPU_FrontPanelFlash:
        {
            XPellanorCPUActionMessage request;
            if (!bindReceived(request, frame, length))
            {
                status = PellanorStatus_UnexpectedPayload;
                break;
            }
            uint8_t flash = 0;
            request.XreadAction(flash);
            m_deviceListeners.call([&](XPellanorDeviceServiceListener& l) { l.XDeviceFlashActionReceived(flash == 1); });
            break;
        }

        default:
            if (!findBulkLoad(command, type, action))
            {
                logError("XPellanorService->xhandleTCPCPUMessage: Unexpected CPU command received :" + hex4(command));
                return PellanorStatus_UnexpectedCommand;
            }
            if (action == PellanorBulkLoad_Segment)
            {
                XPellanorCPUFileLoadMessage segment;
                if (!bindReceived(segment, frame, length))
                    status = PellanorStatus_BulkSequenceError;
                else
                    status = xhandleBulkDataLoadMessage(connectionID, type, action, &segment);
            }
            else
            {
                status = xhandleBulkDataLoadMessage(connectionID, type, action, nullptr);
            }
            break;
    }

    cpuReply(frame, XPellanorCPUMessage::XgetReplyCommand(static_cast<XPellanorCPUCommand>(command)), preset, sequence,
             status, reply, replyLength);
    return status;
}

uint8_t XPellanorService::xhandleTCPDSPMessage(const uint8_t* frame, uint32_t length, juce::MemoryBlock& reply,
                                               uint32_t* replyLength)
{
    *replyLength = 0;
    XPellanorDSPWriteMessage message;
    if (!bindReceived(message, frame, length))
        return PellanorStatus_UnexpectedPayload;

    const uint64_t sender = XPellanorMessage::XgetDeviceID(frame, length);
    XDSPOrvaneParameterID parameter;
    int32_t value = 0;
    message.XreadDSPParameter(&parameter, value);
    m_dspListeners.call([&](XPellanorDSPServiceListener& l) { l.XDSPPellanorDataUpdated(sender, &parameter, value); });
    dspReply(frame, parameter, reply, replyLength);
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleTCPMultiDSPMessage(const uint8_t* frame, uint32_t length, juce::MemoryBlock& reply,
                                                    uint32_t* replyLength)
{
    *replyLength = 0;
    XPellanorDSPMultiWriteMessage message;
    if (!bindReceived(message, frame, length))
        return PellanorStatus_UnexpectedPayload;

    const uint64_t sender = XPellanorMessage::XgetDeviceID(frame, length);
    bool interested = false;
    m_dspListeners.call([&](XPellanorDSPServiceListener& l) { l.XDSPQueryInterestedInDevice(sender, interested); });

    XDSPOrvaneParameterID parameter;
    if (interested)
    {
        const uint16_t count = message.XreadNumberOfParameters();
        for (uint16_t i = 0; i < count; ++i)
        {
            int32_t value = 0;
            message.XreadDSPParameter(i, &parameter, value);
            m_dspListeners.call([&](XPellanorDSPServiceListener& l) { l.XDSPPellanorDataUpdated(sender, &parameter, value); });
        }
    }
    dspReply(frame, parameter, reply, replyLength);
    return PellanorStatus_Done;
}

uint8_t XPellanorService::xhandleTCPPCConfigMessage(const uint8_t* frame, uint32_t length, juce::MemoryBlock& reply,
                                                    uint32_t* replyLength)
{
    *replyLength = 0;
    const XPellanorCPUCommand command = XPellanorCPUMessage::XgetCPUCommand(frame, lengthOfFrame(frame, length));

    const char* what = nullptr;
    juce::String fixedName;
    bool firmware = false;
    switch (command)
    {
        case PellanorCPU_PCConfigLoad: what = "config"; fixedName = "ControlPanelConfig.xml"; break;
        case PellanorCPU_PCImageLoad: what = "iamge"; break;
        case PellanorCPU_ControlFirmwareLoad: what = "firmware"; fixedName = "DravikControlFW.zip"; firmware = true; break;
        default:
            logError("XPellanorService->xhandleTCPPCConfigMessage: Unexpected CPU command received :" + hex4(command));
            return PellanorStatus_UnexpectedCommand;
    }

    uint8_t status = PellanorStatus_Done;
    XPellanorCPUPCDataLoadMessage request;
    juce::String receivedName;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (bindReceived(request, frame, length))
        request.XgetDataSizeAndBufferFromMessage(receivedName, data, size);

    const juce::String name = fixedName.isNotEmpty() ? fixedName : plainFileName(receivedName);
    if (data == nullptr)
    {
        // Cut short: the data the frame announces is not all there.
        status = PellanorStatus_ReceiveFileError;
    }
    else if (name.isEmpty())
    {
        logError("XPellanorService::xhandleTCPPCConfigMessage: no file name in \"" + receivedName + "\"");
        status = PellanorStatus_PCConfigFileError;
    }
    else
    {
        const juce::File target = settingsFile(name);
        if (target.exists() && !target.deleteFile())
        {
            logError(juce::String("XPellanorService::xhandleTCPPCConfigMessage: error removing old ") + what
                     + " File:" + target.getFileName());
            status = PellanorStatus_PCConfigFileError;
        }
        else
        {
            (void) target.create();
            bool written = false;
            {
                juce::FileOutputStream stream(target, C_receiveStreamBufferSize);
                if (stream.openedOk())
                {
                    written = stream.write(data, size);
                    stream.flush();
                    written = written && stream.getStatus().wasOk();
                }
            }
            if (!written)
            {
                // Whatever was written is no configuration: nobody is told to load it.
                logError("XPellanorService::xhandleTCPPCConfigMessage: error writing file:" + target.getFullPathName());
                (void) target.deleteFile();
                status = PellanorStatus_ReceiveFileError;
            }
        }
    }

    if (status == PellanorStatus_Done)
    {
        if (firmware)
            m_deviceListeners.call([](XPellanorDeviceServiceListener& l) { l.XAndroidFirmwareLoadReceived(); });
        else
            m_deviceListeners.call([](XPellanorDeviceServiceListener& l) { l.XConfigReLoadReceived(); });
    }

    cpuReply(frame, static_cast<XPellanorCPUCommand>(command + 1), 0, 0, status, reply, replyLength);
    return status;
}

// ---- Bulk loads into this side -----------------------------------------------------------------

uint8_t XPellanorService::xhandleBulkDataLoadMessage(int connectionID, XPellanorBulkLoadType type,
                                                     XPellanorBulkLoadAction action, XPellanorCPUDataLoadMessage* segment)
{
    if (type >= PellanorBulkLoad_Count)
    {
        logError("XPellanorService->xhandleBulkDataLoadMessage: Unexpected Action :" + juce::String(action));
        return PellanorStatus_UnexpectedCommand;
    }

    const juce::ScopedLock lock(m_bulkLoadLock);
    XBulkLoadSlot& slot = m_bulkLoad[type];
    const bool ownLoad = slot.inProgress != 0 && slot.owner == connectionID;

    switch (action)
    {
        case PellanorBulkLoad_Begin:
        {
            if (slot.inProgress != 0)
                return PellanorStatus_BulkInProgress;

            const juce::File file = settingsFile(C_receivingBulkLoadFileName[type]);
            if (file.exists() && !file.deleteFile())
            {
                logError("XPellanorService->xhandleBulkDataLoadMessage: Error deleting old temp file :"
                         + file.getFullPathName());
                return PellanorStatus_ReceiveFileError;
            }
            (void) file.create();
            auto stream = std::make_unique<juce::FileOutputStream>(file, C_receiveStreamBufferSize);
            if (!stream->openedOk())
            {
                logError("XPellanorService->xhandleBulkDataLoadMessage: Error opening temp file :" + file.getFullPathName());
                stream.reset();
                (void) file.deleteFile();
                return PellanorStatus_ReceiveFileError;
            }
            slot.inProgress = 1;
            slot.stream = std::move(stream);
            slot.expectedSegment = 0;
            slot.owner = connectionID;
            slot.file = file;
            return PellanorStatus_Done;
        }

        case PellanorBulkLoad_Segment:
        {
            // Another connection's load is none of this one's.
            if (!ownLoad)
                return PellanorStatus_BulkNotInProgress;
            if (slot.stream == nullptr)
            {
                logError("XPellanorService->xhandleBulkDataLoadMessage: Error deleting old temp file :");
                xabandonBulkLoadSlot(slot);
                return PellanorStatus_ReceiveFileError;
            }

            uint16_t number = 0;
            uint8_t* data = nullptr;
            uint16_t size = 0;
            if (segment == nullptr || !segment->XgetDataSegmentSizeAndBufferFromMessage(number, data, size))
                data = nullptr;
            if (data == nullptr || size == 0 || number != slot.expectedSegment)
            {
                logError("XPellanorService->xhandleBulkDataLoadMessage: Invalid sequence with size:" + juce::String(size)
                         + " Expecting sequence:" + juce::String(slot.expectedSegment)
                         + " Got sequence:" + juce::String(number));
                return PellanorStatus_BulkSequenceError;
            }
            if (!slot.stream->write(data, size))
            {
                logError("XPellanorService->xhandleBulkDataLoadMessage: Error writing temp file :"
                         + slot.file.getFullPathName());
                xabandonBulkLoadSlot(slot);
                return PellanorStatus_ReceiveFileError;
            }
            ++slot.expectedSegment;
            return PellanorStatus_Done;
        }

        case PellanorBulkLoad_End:
        {
            if (!ownLoad)
                return PellanorStatus_BulkNotInProgress;
            // A full disk takes a part of the buffered tail without the stream's status telling:
            // the file is whole only when it holds every byte written.
            const bool written = slot.stream != nullptr && XUtility::XflushStreamWhole(*slot.stream);
            if (!written)
            {
                logError("XPellanorService->xhandleBulkDataLoadMessage: Error writing temp file :"
                         + slot.file.getFullPathName());
                xabandonBulkLoadSlot(slot);
                return PellanorStatus_ReceiveFileError;
            }
            slot.stream.reset();
            slot.inProgress = 0;
            slot.expectedSegment = 0;
            slot.owner = C_allConnections;
            slot.file = juce::File();
            return PellanorStatus_Done;
        }

        default:
            logError("XPellanorService->xhandleBulkDataLoadMessage: Unexpected Action :" + juce::String(action));
            return PellanorStatus_UnexpectedCommand;
    }
}

void XPellanorService::xabandonBulkLoads(int connectionID)
{
    const juce::ScopedLock lock(m_bulkLoadLock);
    for (auto& slot : m_bulkLoad)
        if (slot.inProgress != 0 && (connectionID == C_allConnections || slot.owner == connectionID))
            xabandonBulkLoadSlot(slot);
}

void XPellanorService::xabandonBulkLoadSlot(XBulkLoadSlot& slot)
{
    // Only the slot is freed: what was received stays in the receive file until the next begin
    // of the kind replaces it.
    slot.stream.reset();
    slot.inProgress = 0;
    slot.expectedSegment = 0;
    slot.owner = C_allConnections;
    slot.file = juce::File();
}

// ---- The own identity --------------------------------------------------------------------------

bool XPellanorService::xrenameOwnDevice(const juce::String& name)
{
    XDeviceID* own = m_ownIdentity;
    // A service started without an identity has no device to take the name.
    if (own == nullptr)
    {
        logError("XPellanorService->xhandleTCPCPUMessage: No own device to take the name");
        return false;
    }
    auto* settings = XSystemSetting::XgetInstance();
    {
        // The settings' own identity is shared with other threads and guarded by its lock.
        const auto access = settings->XaccessSystemDevice();
        own->XsetDeviceName(name);
    }
    // What the settings save is their own identity, whichever one the service was given.
    if (!settings->XsaveSystemDeviceXML())
    {
        logError("XPellanorService->xhandleTCPCPUMessage: Error saving the device name");
        return false;
    }
    return true;
}
