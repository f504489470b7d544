// The catalogue of requests that the proxies of Pellanor devices make: DSP values, tests,
// information reads, image reads and loads, settings and device commands. Each builds its
// frames on the stack, sends them with a sender of the transport and reads the reply's payload.
#include "service/XPellanorService.h"

#include "foundation/XLogger.h"
#include "parameter/XDSPParameterID.h"
#include "pellanor/XPellanorCPUInfoMessages.h"
#include "pellanor/XPellanorDSPMessage.h"

#include <vector>

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** Binds the frame to a buffer of its own, of its kind's largest size. */
template <class Message>
Message& initialised(Message& message)
{
    uint16_t offset = 0;
    message.XinitializeMessage(offset, nullptr, 0);
    return message;
}

/** A header-only frame of the command with preset 0 and sequence 0. */
void loadHeader(XPellanorCPUMessage& message, XPellanorCPUCommand command, uint16_t preset = 0)
{
    initialised(message);
    message.XloadCommand(command, preset, 0);
}
} // namespace

// ---- Shared steps -------------------------------------------------------------------------------

bool XPellanorService::xsendRequest(XDeviceID* device, XPellanorMessage& request, XPellanorMessage& reply,
                                    const char* failureText)
{
    if (XisClientRunning() && xtcpSendCommandAndGetReply(device, &request, &reply))
        return true;
    logError(juce::String("XPellanorService->") + failureText);
    return false;
}

bool XPellanorService::xsendHeaderRequest(XDeviceID* device, XPellanorCPUCommand command, unsigned short preset,
                                          const char* failureText)
{
    XPellanorCPUCommandMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, command, preset);
    initialised(reply);
    return xsendRequest(device, request, reply, failureText);
}

bool XPellanorService::xloadPCData(XDeviceID* device, XPellanorCPUCommand command, const juce::String& name,
                                   const unsigned char* image, unsigned int length, const char* failureText)
{
    // The whole image travels in one extended frame over a buffer of its own size.
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + C_pcDataFrameSpare);
    XPellanorCPUPCDataLoadMessage request;
    XPellanorCPUCommandMessage reply;
    uint16_t offset = 0;
    bool built = request.XinitializeMessage(offset, buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (built)
    {
        request.XloadCommand(command, 0, 0);
        built = request.XloadData(name, image, length);
    }
    initialised(reply);
    if (built && XisClientRunning() && xtcpSendExtendedMessageCommandAndGetReply(device, &request, &reply))
        return true;
    logError(juce::String("XPellanorService->") + failureText);
    return false;
}

juce::String XPellanorService::xframeAsText(XDeviceID* device, XPellanorMessage& frame)
{
    if (device == nullptr)
        return {};
    frame.XupdateSourceDestMacAddress(device->XgetDeviceMac().data());
    frame.XupdatePortType(PellanorPortType_TCP);
    if (frame.XupdateMessageLengthAndCRC() == 0)
        return {};
    uint16_t size = 0;
    const uint8_t* bytes = frame.XgetMessageBufferAndMessageLength(size);
    juce::String text;
    for (uint16_t i = 0; i < size; ++i)
        text << juce::String::formatted("%02x ", static_cast<unsigned int>(bytes[i]));
    return text;
}

// ---- DSP values --------------------------------------------------------------------------------

bool XPellanorService::XsendDSPReadCommand(XDeviceID* device, XDSPOrvaneParameterID* parameter, int* value)
{
    XPellanorDSPReadMessage request;
    XPellanorDSPWriteMessage reply;
    initialised(request).XloadDSPParameter(parameter);
    initialised(reply);
    if (device == nullptr || parameter == nullptr || value == nullptr || !XisClientRunning()
        || !xtcpSendCommandAndGetReply(device, &request, &reply))
    {
        logError("XPellanorService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!");
        return false;
    }
    int32_t read = 0;
    reply.XreadDSPParameter(parameter, read);
    *value = read;
    const uint64_t deviceID = device->XgetDeviceID();
    m_dspListeners.call([&](XPellanorDSPServiceListener& listener) {
        listener.XDSPPellanorDataUpdated(deviceID, parameter, read);
    });
    return true;
}

bool XPellanorService::XsendDSPWriteCommand(XDeviceID* device, XDSPOrvaneParameterID* parameter, int value)
{
    XPellanorDSPWriteMessage request;
    // A device answers a DSP frame with the parameter echoed in a read frame (as this side's
    // own TCP handler does), or with a bare DSP frame; the reply frame holds either.
    XPellanorDSPReadMessage reply;
    initialised(request).XloadDSPParameter(parameter, value);
    initialised(reply);
    if (device == nullptr || parameter == nullptr || !XisClientRunning()
        || !xtcpSendCommandAndGetReply(device, &request, &reply))
    {
        logError("XPellanorService->XsendDSPWriteCommand: Error sending DSP write command. Send Aborted!");
        return false;
    }
    return true;
}

bool XPellanorService::XsendDeviceDSPMultiReadRequest(XDeviceID* device, const juce::Array<XDSPParameterID*>& parameters)
{
    if (parameters.isEmpty())
        return false;
    if (device == nullptr || !XisClientRunning())
    {
        logError("XPellanorService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!");
        return false;
    }

    const uint64_t deviceID = device->XgetDeviceID();
    int next = 0;
    do
    {
        XPellanorDSPMultiReadMessage request;
        initialised(request);
        uint16_t count = 0;
        // Only the own family's parameters travel; the others neither count nor take a place.
        for (; next < parameters.size() && count < C_multiReadBatchSize; ++next)
            if (auto* parameter = dynamic_cast<XDSPOrvaneParameterID*>(parameters.getUnchecked(next)))
                request.XloadDSPParameter(count++, parameter);
        request.XloadNumberOfParameters(count);

        // The reply is awaited at exactly the frame of count values.
        XPellanorDSPMultiWriteMessage reply;
        initialised(reply).XloadNumberOfParameters(count);
        reply.XregenerateMessageBufferFromMessageLength();

        if (!xtcpSendCommandAndGetReply(device, &request, &reply))
        {
            logError("XPellanorService->XsendDSPReadCommand: Error sending DSP read command. Send Aborted!");
            return false;
        }
        const uint16_t answered = reply.XreadNumberOfParameters();
        XDSPOrvaneParameterID working;
        for (uint16_t k = 0; k < answered; ++k)
        {
            int32_t value = 0;
            reply.XreadDSPParameter(k, &working, value);
            m_dspListeners.call([&](XPellanorDSPServiceListener& listener) {
                listener.XDSPPellanorDataUpdated(deviceID, &working, value);
            });
        }
    } while (next < parameters.size());
    return true;
}

void XPellanorService::XobtainDSPWriteCommandString(XDeviceID* device, XDSPOrvaneParameterID* parameter, int value,
                                                    juce::String& text)
{
    XPellanorDSPWriteMessage frame;
    initialised(frame).XloadDSPParameter(parameter, value);
    text = xframeAsText(device, frame);
}

void XPellanorService::XobtainDSPReadCommandString(XDeviceID* device, XDSPOrvaneParameterID* parameter,
                                                   juce::String& text)
{
    XPellanorDSPReadMessage frame;
    initialised(frame).XloadDSPParameter(parameter);
    text = xframeAsText(device, frame);
}

// ---- Tests and discovery -----------------------------------------------------------------------

bool XPellanorService::XperformTcpTest(XDeviceID* device)
{
    XPellanorCPUCommandMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_TCPTest);
    initialised(reply);
    return xtcpSendCommandAndGetReply(device, &request, &reply);
}

bool XPellanorService::XperformUdpTest(XDeviceID* device)
{
    if (!XisClientRunning())
    {
        logError("XPellanorService->XperformUdpTest: UDP Client not available. Send Aborted!");
        return false;
    }
    XPellanorCPUCommandMessage request;
    loadHeader(request, PellanorCPU_UDPTest);
    if (!xudpSendCommandToAllInterfaces(device, &request))
        logError("XPellanorService->XperformUdpTest: Error writing UDP message to remote");
    return true;
}

bool XPellanorService::XperformUdpTestOnInterface(XDeviceID* device, const juce::String& interfaceAddress)
{
    if (!XisClientRunning())
    {
        logError("XPellanorService->XperformUdpTest: UDP Client not available. Send Aborted!");
        return false;
    }
    XPellanorCPUCommandMessage request;
    loadHeader(request, PellanorCPU_UDPTest);
    if (!xudpSendCommandToSpecificInterfaces(device, interfaceAddress, &request))
        logError("XPellanorService->XperformUdpTest: Error writing UDP message to remote");
    return true;
}

bool XPellanorService::XsendDeviceUDPTestResponse(XDeviceID* device)
{
    if (!XisClientRunning())
    {
        logError("XPellanorService->XsendDeviceUDPTestResponse: UDP Client not available. Send Aborted!");
        return false;
    }
    XPellanorCPUCommandMessage response;
    loadHeader(response, PellanorCPU_UDPTestReply);
    if (!xudpSendCommand(device, &response))
        logError("XPellanorService->XsendDeviceUDPTestResponse: Error writing UDP message to remote");
    return true;
}

bool XPellanorService::XsendDeviceInfoRequest()
{
    if (!XisClientRunning())
    {
        logError("XPellanorService->XsendDeviceInfoRequest: UDP Client not available. Send Aborted!");
        return false;
    }
    XPellanorCPUCommandMessage request;
    loadHeader(request, PellanorCPU_DeviceInfoRequest);
    if (!xudpSendCommandToAllInterfaces(nullptr, &request))
        logError("XPellanorService->XsendDeviceInfoRequest: Error writing UDP message to remote");
    return true;
}

// ---- Information reads -------------------------------------------------------------------------

bool XPellanorService::XsendNetlistInfoRequest(XDeviceID* device, unsigned int* size, juce::String& hash)
{
    XPellanorCPUCommandMessage request;
    XPellanorCPUNetlistInfoMessage reply;
    loadHeader(request, PellanorCPU_NetlistInfoRequest);
    initialised(reply);
    if (!xsendRequest(device, request, reply, "XsendNetlistInfoRequest: Error sending Netlist Info Request to device!"))
        return false;
    uint32_t read = 0;
    reply.XreadNetlistInfo(read, hash);
    if (size != nullptr)
        *size = read;
    return true;
}

bool XPellanorService::XsendSchematicInfoRequest(XDeviceID* device, unsigned int* size, juce::String& hash)
{
    XPellanorCPUCommandMessage request;
    XPellanorCPUSchematicInfoMessage reply;
    loadHeader(request, PellanorCPU_SchematicInfoRequest);
    initialised(reply);
    if (!xsendRequest(device, request, reply,
                      "XsendSchematicInfoRequest: Error sending Schematic Info Request to device!"))
        return false;
    uint32_t read = 0;
    reply.XreadSchematicInfo(read, hash);
    if (size != nullptr)
        *size = read;
    return true;
}

bool XPellanorService::XsendPresetInfoRequest(XDeviceID* device, unsigned char* flags, juce::String* names,
                                              juce::String* hashes)
{
    for (uint16_t first = 0; first < C_presetCount; first += C_presetInfoBatch)
    {
        XPellanorCPUPresetInfoMultiRequestMessage request;
        XPellanorCPUPresetInfoMultiResponseMessage reply;
        initialised(request).XloadMultiCommand(PellanorCPU_PresetInfoRequest, first);
        initialised(reply);
        if (!xsendRequest(device, request, reply, "XsendPresetInfoRequest: Error sending Preset Info Request to device!"))
            return false;
        reply.XreadPresetInfo(first, flags, names, hashes);
    }
    return true;
}

bool XPellanorService::XreadFileInfoFromDevice(XDeviceID* device, const juce::String& fileName, juce::String& hash,
                                               unsigned int* size)
{
    XPellanorCPUFileInfoReadMessage request;
    XPellanorCPUFileInfoMessage reply;
    loadHeader(request, PellanorCPU_FileInfoRequest);
    request.XloadFilename(fileName);
    initialised(reply);
    if (!xsendRequest(device, request, reply, "XreadFileInfoFromDevice: Error sending File Info Request to device!"))
        return false;
    uint32_t read = 0;
    reply.XreadFileInfo(read, hash);
    if (size != nullptr)
        *size = read;
    return true;
}

bool XPellanorService::XreadDeviceRTClock(XDeviceID* device, juce::String& clock)
{
    XPellanorCPUCommandMessage request;
    XPellanorCPURTCMessage reply;
    loadHeader(request, PellanorCPU_ReadRTC);
    initialised(reply);
    if (!xsendRequest(device, request, reply, "XreadDeviceRTClock: Error sending read RTC Request to device!"))
        return false;
    reply.XreadRTCString(clock);
    return true;
}

bool XPellanorService::XreadDeviceHalvatInfo(XDeviceID* device, unsigned char* dnsAddress, juce::String& timeZone,
                                             bool* ntp, juce::String& email1, juce::String& email2,
                                             juce::String& email3, juce::String& email4, juce::String& email5,
                                             juce::String& email6)
{
    XPellanorCPUCommandMessage request;
    XPellanorCPUDeviceHalvatInfoMessage reply;
    loadHeader(request, PellanorCPU_HalvatInfoRequest);
    initialised(reply);
    if (!xsendRequest(device, request, reply, "XreadDeviceHalvatInfo: Error sending read Halvat Request to device!"))
        return false;
    reply.XreadDNSIp(dnsAddress);
    bool ntpEnabled = false;
    reply.XreadTimeZone(ntpEnabled, timeZone);
    if (ntp != nullptr)
        *ntp = ntpEnabled;
    XPellanorEmailSetting email;
    reply.XreadEmailSetting(email);
    juce::String* outputs[6] = { &email1, &email2, &email3, &email4, &email5, &email6 };
    for (int i = 0; i < 6; ++i)
        *outputs[i] = email.setting[i];
    return true;
}

// ---- Image reads -------------------------------------------------------------------------------

bool XPellanorService::XreadNetlistFromDevice(XDeviceID* device, unsigned char* image, unsigned int length)
{
    XPellanorCPUNetlistLoadMessage data;
    loadHeader(data, PellanorCPU_NetlistReadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_NetlistReadBegin,
                                              PellanorCPU_NetlistReadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUNetlistLoadPayload::C_segmentSize, &data, image, length,
                                              false, static_cast<XLabelTextID>(258));
}

bool XPellanorService::XreadSchematicFromDevice(XDeviceID* device, unsigned char* image, unsigned int length)
{
    XPellanorCPUSchematicLoadMessage data;
    loadHeader(data, PellanorCPU_SchematicReadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_SchematicReadBegin,
                                              PellanorCPU_SchematicReadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUSchematicLoadPayload::C_segmentSize, &data, image, length,
                                              false, static_cast<XLabelTextID>(260));
}

bool XPellanorService::Xread3rdPartyConfigFromDevice(XDeviceID* device, unsigned char* image, unsigned int length)
{
    XPellanorCPU3rdPartyConfigLoadMessage data;
    loadHeader(data, PellanorCPU_3rdPartyConfigReadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_3rdPartyConfigReadBegin,
                                              PellanorCPU_3rdPartyConfigReadEnd, PellanorDataLoad_Default,
                                              XPellanorCPU3rdPartyConfigLoadPayload::C_segmentSize, &data, image,
                                              length, false, static_cast<XLabelTextID>(488));
}

bool XPellanorService::XreadMiniPanelConfigFromDevice(XDeviceID* device, unsigned char* image, unsigned int length)
{
    XPellanorCPUPanelMiniLoadMessage data;
    loadHeader(data, PellanorCPU_PanelMiniReadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_PanelMiniReadBegin,
                                              PellanorCPU_PanelMiniReadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUPanelMiniLoadPayload::C_segmentSize, &data, image, length,
                                              false, static_cast<XLabelTextID>(280));
}

bool XPellanorService::XreadCurrentDSPValueFromDevice(XDeviceID* device, unsigned char* image, unsigned int length)
{
    XPellanorCPUPresetLoadMessage data;
    loadHeader(data, PellanorCPU_PresetReadData, C_currentValuePreset);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_PresetReadBegin,
                                              PellanorCPU_PresetReadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUPresetLoadPayload::C_segmentSize, &data, image, length,
                                              false, static_cast<XLabelTextID>(256));
}

bool XPellanorService::XreadPresetDataFromDevice(XDeviceID* device, unsigned short preset, unsigned char* image,
                                                 unsigned int length)
{
    XPellanorCPUPresetLoadMessage data;
    loadHeader(data, PellanorCPU_PresetReadData, preset);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_PresetReadBegin,
                                              PellanorCPU_PresetReadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUPresetLoadPayload::C_segmentSize, &data, image, length,
                                              false, static_cast<XLabelTextID>(262));
}

bool XPellanorService::XreadFirmwareFromDevice(XDeviceID* device, unsigned char* image, unsigned int length,
                                               unsigned int segmentSize)
{
    XPellanorCPUFirmwareLoadMessage data;
    loadHeader(data, PellanorCPU_FirmwareReadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_FirmwareReadBegin,
                                              PellanorCPU_FirmwareReadEnd, PellanorDataLoad_Default,
                                              static_cast<unsigned short>(juce::jmin(segmentSize, 0xFFFFu)), &data,
                                              image, length, false, static_cast<XLabelTextID>(623));
}

bool XPellanorService::XreadZipFirmwareFromDevice(XDeviceID* device, unsigned char* image, unsigned int length,
                                                  unsigned int segmentSize)
{
    XPellanorCPUZipFirmwareLoadMessage data;
    loadHeader(data, PellanorCPU_FirmwareReadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Read, PellanorCPU_FirmwareReadBegin,
                                              PellanorCPU_FirmwareReadEnd, PellanorDataLoad_Default,
                                              static_cast<unsigned short>(juce::jmin(segmentSize, 0xFFFFu)), &data,
                                              image, length, true, static_cast<XLabelTextID>(623));
}

// ---- Loads -------------------------------------------------------------------------------------

bool XPellanorService::XloadNetlistInfoToDevice(XDeviceID* device, unsigned int size, const juce::String& hash)
{
    XPellanorCPUNetlistInfoMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_LoadNetlistInfo);
    request.XloadNetlistInfo(size, hash);
    initialised(reply);
    return xsendRequest(device, request, reply,
                        "XloadNetlistInfoToDevice: Error sending Netlist Info Load Request to device!");
}

bool XPellanorService::XloadNetlistToDevice(XDeviceID* device, const unsigned char* image, unsigned int length)
{
    XPellanorCPUNetlistLoadMessage data;
    loadHeader(data, PellanorCPU_NetlistLoadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_NetlistLoadBegin,
                                              PellanorCPU_NetlistLoadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUNetlistLoadPayload::C_segmentSize, &data,
                                              const_cast<unsigned char*>(image), length, false,
                                              static_cast<XLabelTextID>(257));
}

bool XPellanorService::XloadSchematicInfoToDevice(XDeviceID* device, unsigned int size, const juce::String& hash)
{
    XPellanorCPUSchematicInfoMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_LoadSchematicInfo);
    request.XloadSchematicInfo(size, hash);
    initialised(reply);
    return xsendRequest(device, request, reply,
                        "XloadSchematicInfoToDevice: Error sending Schematic Info Load Request to device!");
}

bool XPellanorService::XloadSchematicToDevice(XDeviceID* device, const unsigned char* image, unsigned int length)
{
    XPellanorCPUSchematicLoadMessage data;
    loadHeader(data, PellanorCPU_SchematicLoadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_SchematicLoadBegin,
                                              PellanorCPU_SchematicLoadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUSchematicLoadPayload::C_segmentSize, &data,
                                              const_cast<unsigned char*>(image), length, false,
                                              static_cast<XLabelTextID>(259));
}

bool XPellanorService::Xload3rdPartyConfigToDevice(XDeviceID* device, const unsigned char* image, unsigned int length)
{
    XPellanorCPU3rdPartyConfigLoadMessage data;
    loadHeader(data, PellanorCPU_3rdPartyConfigLoadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_3rdPartyConfigLoadBegin,
                                              PellanorCPU_3rdPartyConfigLoadEnd, PellanorDataLoad_Default,
                                              XPellanorCPU3rdPartyConfigLoadPayload::C_segmentSize, &data,
                                              const_cast<unsigned char*>(image), length, false,
                                              static_cast<XLabelTextID>(489));
}

bool XPellanorService::XloadPCPanelConfigToDevice(XDeviceID* device, const juce::String& name,
                                                  const unsigned char* image, unsigned int length)
{
    return xloadPCData(device, PellanorCPU_PCConfigLoad, name, image, length,
                       "XloadPCPanelConfigToDevice: Error sending Panel Config Load Request to device!");
}

bool XPellanorService::XloadPresetMaskToDevice(XDeviceID* device, const unsigned char* mask)
{
    XPellanorCPUPresetEnableMaskMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_LoadPresetEnableMask);
    request.XloadPresetMask(mask);
    initialised(reply);
    return xsendRequest(device, request, reply, "XloadPresetMaskToDevice: Error writing Preset mask to device!");
}

bool XPellanorService::XloadPresetDataToDevice(XDeviceID* device, unsigned short preset, const unsigned char* image,
                                               unsigned int length)
{
    XPellanorCPUPresetLoadMessage data;
    loadHeader(data, PellanorCPU_PresetLoadData, preset);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_PresetLoadBegin,
                                              PellanorCPU_PresetLoadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUPresetLoadPayload::C_segmentSize, &data,
                                              const_cast<unsigned char*>(image), length, false,
                                              static_cast<XLabelTextID>(261));
}

bool XPellanorService::XloadPCImageFileToDevice(XDeviceID* device, const juce::String& name,
                                                const unsigned char* image, unsigned int length)
{
    return xloadPCData(device, PellanorCPU_PCImageLoad, name, image, length,
                       "XloadPCImageFileToDevice: Error sending Image Load Request to device!");
}

bool XPellanorService::XloadMiniPanelConfigToDevice(XDeviceID* device, const unsigned char* image, unsigned int length)
{
    XPellanorCPUPanelMiniLoadMessage data;
    loadHeader(data, PellanorCPU_PanelMiniLoadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_PanelMiniLoadBegin,
                                              PellanorCPU_PanelMiniLoadEnd, PellanorDataLoad_Default,
                                              XPellanorCPUPanelMiniLoadPayload::C_segmentSize, &data,
                                              const_cast<unsigned char*>(image), length, false,
                                              static_cast<XLabelTextID>(279));
}

bool XPellanorService::XloadFileToDevice(XDeviceID* device, const juce::String& remoteName, const juce::String& hash,
                                         const unsigned char* image, unsigned int length)
{
    XPellanorCPUFileLoadMessage data;
    loadHeader(data, PellanorCPU_FileLoadData);
    return xtcpSendFileLoadCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_FileLoadBegin,
                                                      PellanorCPU_FileLoadEnd, remoteName, hash,
                                                      XPellanorCPUFileLoadPayload::C_segmentSize, &data,
                                                      const_cast<unsigned char*>(image), length,
                                                      static_cast<XLabelTextID>(281));
}

bool XPellanorService::XloadFirmwareToDevice(XDeviceID* device, const unsigned char* image, unsigned int length,
                                             unsigned int segmentSize)
{
    // The devices take the end of a firmware load as the end of a firmware read (0x0025).
    XPellanorCPUFirmwareLoadMessage data;
    loadHeader(data, PellanorCPU_FirmwareLoadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_FirmwareLoadBegin,
                                              PellanorCPU_FirmwareReadEnd, PellanorDataLoad_Default,
                                              static_cast<unsigned short>(juce::jmin(segmentSize, 0xFFFFu)), &data,
                                              const_cast<unsigned char*>(image), length, false,
                                              static_cast<XLabelTextID>(623));
}

bool XPellanorService::XloadZipFirmwareToDevice(XDeviceID* device, const unsigned char* image, unsigned int length,
                                                unsigned int segmentSize)
{
    XPellanorCPUZipFirmwareLoadMessage data;
    loadHeader(data, PellanorCPU_FirmwareLoadData);
    return xtcpSendCommandSequenceAndGetReply(device, PellanorSequence_Load, PellanorCPU_FirmwareLoadBegin,
                                              PellanorCPU_FirmwareReadEnd, PellanorDataLoad_Default,
                                              static_cast<unsigned short>(juce::jmin(segmentSize, 0xFFFFu)), &data,
                                              const_cast<unsigned char*>(image), length, false,
                                              static_cast<XLabelTextID>(623));
}

bool XPellanorService::XloadAndroidFirmwareToDevice(XDeviceID* device, const juce::String& name,
                                                    const unsigned char* image, unsigned int length)
{
    return xloadPCData(device, PellanorCPU_ControlFirmwareLoad, name, image, length,
                       "XloadAndroidFirmwareToDevice: Error sending Android Firmware upgrade Request to device!");
}

bool XPellanorService::XloadRTClockToDevice(XDeviceID* device, const juce::String& clock)
{
    XPellanorCPURTCMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_SetRTC);
    request.XloadRTCString(clock);
    initialised(reply);
    return xsendRequest(device, request, reply, "XloadRTClockToDevice: Error sending Read Time Clock to device!");
}

bool XPellanorService::XloadDNSIPToDevice(XDeviceID* device, const unsigned char* address)
{
    XPellanorCPUDeviceDNSSetupMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_SetDNS);
    request.XloadDNSIp(address);
    initialised(reply);
    return xsendRequest(device, request, reply, "XloadDNSIPToDevice: Error sending DNS ip to device!");
}

bool XPellanorService::XloadTimeZoneToDevice(XDeviceID* device, const juce::String& timeZone, bool ntp)
{
    XPellanorCPUDeviceTimeZoneSetupMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_SetTimeZone);
    request.XloadTimeZone(ntp, timeZone);
    initialised(reply);
    return xsendRequest(device, request, reply, "XloadTimeZoneToDevice: Error sending timeZone to device!");
}

bool XPellanorService::XloadEmailConfigToDevice(XDeviceID* device, const juce::String& email1,
                                                const juce::String& email2, const juce::String& email3,
                                                const juce::String& email4, const juce::String& email5,
                                                const juce::String& email6)
{
    XPellanorCPUDeviceEmailSetupMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_SetEmail);
    XPellanorEmailSetting email;
    const juce::String* inputs[6] = { &email1, &email2, &email3, &email4, &email5, &email6 };
    for (int i = 0; i < 6; ++i)
        email.setting[i] = *inputs[i];
    request.XloadEmailSetting(email);
    initialised(reply);
    return xsendRequest(device, request, reply, "XloadEmailConfigToDevice: Error sending email config to device!");
}

// ---- Device commands ---------------------------------------------------------------------------

bool XPellanorService::XsendRemoteResetRequest(XDeviceID* device, bool byTCP, bool byUDP)
{
    bool result = true;
    XPellanorCPUCommandMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_RemoteReset);
    initialised(reply);
    if (byTCP && !(XisClientRunning() && xtcpSendCommandAndGetReply(device, &request, &reply)))
    {
        logError("XPellanorService->XsendRemoteResetRequest: Error sending TCP remote reset message to device!");
        result = false;
    }
    // Also after a failed TCP reset: a device whose addresses do not fit the network still
    // hears the datagram.
    if (byUDP && !(XisClientRunning() && xudpSendCommandToAllInterfaces(device, &request)))
    {
        logError("XPellanorService->XsendRemoteResetRequest: Error sending UDP remote reset message to device!");
        result = false;
    }
    return result;
}

bool XPellanorService::XsendDeviceSetConsoleAppRequest(XDeviceID* device, OrvaneConsoleAppFlag application)
{
    return xtcpSendSimpleCPUActionCommandMessage(device, PellanorCPU_SetConsoleApplication,
                                                 static_cast<unsigned char>(application));
}

bool XPellanorService::XsendDeviceNetlistRunRequest(XDeviceID* device)
{
    return xsendHeaderRequest(device, PellanorCPU_RunNetlist, 0,
                              "XsendDeviceNetlistRunRequest: Error sending netlist run command to device");
}

bool XPellanorService::XsendDeviceSiteManagerClearConfigRequest(XDeviceID* device)
{
    return xsendHeaderRequest(
        device, PellanorCPU_ClearSiteManagerConfig, 0,
        "XsendDeviceSiteManagerClearConfigRequest: Error sending Site Manager Config clear command to device");
}

bool XPellanorService::XsendDeviceSiteManagerConfigReloadRequest(XDeviceID* device)
{
    return xsendHeaderRequest(
        device, PellanorCPU_ReloadSiteManagerConfig, 0,
        "XsendDeviceSiteManagerConfigReloadRequest: Error sending Site Manager Config Reload command to device");
}

bool XPellanorService::XsendDeviceFirmwareUpgradeRunRequest(XDeviceID* device)
{
    XPellanorCPUCommandMessage request;
    loadHeader(request, PellanorCPU_RunFirmwareUpgrade);
    if (xtcpSendCommandWithNoReply(device, &request))
        return true;
    logError("XPellanorService->XsendDeviceFirmwareUpgradeRunRequest: Error sending firmware upgrade run command to "
             "device");
    return false;
}

bool XPellanorService::XsendDeviceInitializedRequest(XDeviceID* device)
{
    return xtcpSendSimpleCPUCommandMessage(device, PellanorCPU_MarkInitialized);
}

bool XPellanorService::XsendDeviceClearUserDataRequest(XDeviceID* device)
{
    return xtcpSendSimpleCPUCommandMessage(device, PellanorCPU_ClearUserData);
}

bool XPellanorService::XsendDeviceNameChangeRequest(XDeviceID* device, const juce::String& name)
{
    XPellanorCPUDeviceNameMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_SetDeviceName);
    request.XloadDeviceName(name);
    initialised(reply);
    return xsendRequest(device, request, reply,
                        "XsendDeviceNameChangeRequest: Error sending TCP name change message to device!");
}

bool XPellanorService::XsendDevicePasswordChangeRequest(XDeviceID* device, const juce::String& password)
{
    // In clear: the devices compare the eight characters as they come.
    XPellanorCPUPasswordMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_SetPassword);
    request.XloadDevicePassword(password);
    initialised(reply);
    return xsendRequest(device, request, reply,
                        "XsendDevicePasswordChangeRequest: Error sending TCP password change message to device!");
}

bool XPellanorService::XsendDeviceFrontPanelFlashRequest(XDeviceID* device, bool on)
{
    return xtcpSendSimpleCPUActionCommandMessage(device, PellanorCPU_FrontPanelFlash, on ? 1 : 0);
}

bool XPellanorService::XsendDeviceMuteRequest(XDeviceID* device, bool on)
{
    return xtcpSendSimpleCPUActionCommandMessage(device, PellanorCPU_Mute, on ? 1 : 0);
}

bool XPellanorService::XsendDevicePresetRecallRequest(XDeviceID* device, unsigned short preset)
{
    return xsendHeaderRequest(device, PellanorCPU_RecallPreset, preset,
                              "XsendDevicePresetRecallRequest: Error sending TCP preset recall message to device!");
}

bool XPellanorService::XsendDeviceEthernetSetupRequest(XDeviceID* device, const unsigned char* ip,
                                                       const unsigned char* gateway, const unsigned char* subnetMask,
                                                       unsigned char dhcp, const unsigned char* ip2,
                                                       const unsigned char* gateway2,
                                                       const unsigned char* subnetMask2, unsigned char dhcp2,
                                                       const unsigned char* ip3, const unsigned char* gateway3,
                                                       const unsigned char* subnetMask3, unsigned char dhcp3)
{
    XPellanorCPUEthernetInfoMessage request;
    XPellanorCPUCommandMessage reply;
    loadHeader(request, PellanorCPU_SetEthernetInfo);
    request.XloadDeviceIpSetup(ip, gateway, subnetMask, dhcp);
    request.XloadDante1IpSetup(ip2, gateway2, subnetMask2, dhcp2);
    request.XloadDante2IpSetup(ip3, gateway3, subnetMask3, dhcp3);
    initialised(reply);
    return xsendRequest(device, request, reply,
                        "XsendDeviceEthernetSetupRequest: Error sending IP setup message to device!");
}
