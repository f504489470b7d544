// Reads of a Dravik device's state and stored images: one request and one "Ok" reply on the
// control connection each (two for Bluetooth, USB and amplifier), values taken from the
// reply's segments by target.
#include "foundation/XCheckedNumber.h"
#include "service/XDravikService.h"

#include "foundation/XLabelText.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "service/XDravikFrameSegment.h"

#include <cstring>
#include <vector>

namespace
{
constexpr int C_labelReadingCurrentValue = 256;
constexpr int C_labelReadingNetlist = 258;
constexpr int C_labelReadingSchematic = 260;
constexpr int C_labelReadingPreset = 262;
constexpr int C_labelReading3rdPartyConfig = 488;
constexpr int C_labelLoadingFirmware = 623;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

juce::String sendFailureText(const char* operation)
{
    return "XDravikService->" + juce::String(operation)
           + ": Error writing TCP message to remote. Checking whether need to retry...";
}

bool flagValue(const juce::String& value)
{
    return value == "1";
}

/** Signed decimal; an empty value is 0. */
int numberValue(const juce::String& value)
{
    return XCheckedNumber::XreadInt(value);
}

uint32_t sizeValue(const juce::String& value)
{
    return static_cast<uint32_t>(XCheckedNumber::XreadInt64(value));
}

/** Text of at most limit bytes of UTF-8, ending early at a NUL; empty when the bytes are no
    valid UTF-8. */
juce::String recordText(const uint8_t* bytes, size_t limit)
{
    size_t length = 0;
    while (length < limit && bytes[length] != 0)
        ++length;
    juce::String text;
    XUtility::XconvertUTF8ToString(bytes, length, text);
    return text;
}

juce::StringArray emptyValues(int count)
{
    juce::StringArray values;
    for (int i = 0; i < count; ++i)
        values.add({});
    return values;
}

uint32_t bigEndian32(const uint8_t* bytes)
{
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
}

const char* const C_configInfoTargets[] = { "/Dev/ProjectID", "/Dev/Netlist/Hash", "/Dev/Netlist/Size",
                                            "/Dev/Schematic/Hash", "/Dev/Schematic/Size" };
const char* const C_resourceTargets[] = { "/CPU/PMDA/Used/1",   "/CPU/PMDA/Used/2",   "/CPU/DMDA/Used/1",
                                          "/CPU/DMDA/Used/2",   "/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2",
                                          "/CPU/Temperature",   "/CPU/DspErr/Write" };
const char* const C_bluetoothNumberTargets[] = { "/CPU/BT/Enable",           "/CPU/BT/Pairing",
                                                 "/CPU/BT/LED",              "/CPU/BT/ConnectionMode",
                                                 "/CPU/BT/SupportedProfile", "/CPU/BT/PIN" };
const char* const C_bluetoothTextTargets[] = { "/CPU/BT/BroadcastName", "/CPU/BT/PinCode" };
const char* const C_usbNumberTargets[] = { "/CPU/USB/Enable", "/CPU/USB/ID" };
const char* const C_usbTextTargets[] = { "/CPU/USB/Name" };
const char* const C_clockTargets[] = { "/Sys/Clock" };
} // namespace

const char* const XDravikService::C_ampInfoNumberTargets[27] = {
    "/CPU/VESSA-AMP/InStatus",     "/CPU/VESSA-AMP/Out1Status",   "/CPU/VESSA-AMP/Out2Status",
    "/CPU/VESSA-AMP/Out3Status",   "/CPU/VESSA-AMP/Out4Status",   "/CPU/VESSA-AMP/Out1Config",
    "/CPU/VESSA-AMP/Out2Config",   "/CPU/VESSA-AMP/Out3Config",   "/CPU/VESSA-AMP/Out4Config",
    "/CPU/VESSA-AMP/Ch1Test",      "/CPU/VESSA-AMP/Ch2Test",      "/CPU/VESSA-AMP/Ch3Test",
    "/CPU/VESSA-AMP/Ch4Test",      "/CPU/VESSA-AMP/TestTone",     "/CPU/VESSA-AMP/TestVol",
    "/CPU/VESSA-AMP/StartTest",    "/CPU/VESSA-AMP/InPower",      "/CPU/VESSA-AMP/Standby",
    "/CPU/VESSA-AMP/Ch1Impedance", "/CPU/VESSA-AMP/Ch2Impedance", "/CPU/VESSA-AMP/Ch3Impedance",
    "/CPU/VESSA-AMP/Ch4Impedance", "/CPU/VESSA-AMP/MasterMute",   "/CPU/VESSA-AMP/Ch1Mute",
    "/CPU/VESSA-AMP/Ch2Mute",      "/CPU/VESSA-AMP/Ch3Mute",      "/CPU/VESSA-AMP/Ch4Mute"
};

const char* const XDravikService::C_ampInfoNameTargets[5] = { "/CPU/VESSA-AMP/MicName", "/CPU/VESSA-AMP/Ch1Name",
                                                              "/CPU/VESSA-AMP/Ch2Name", "/CPU/VESSA-AMP/Ch3Name",
                                                              "/CPU/VESSA-AMP/Ch4Name" };

// ---- Shared by the reads ---------------------------------------------------------------------

XDravikDeviceID* XDravikService::xrequireDravikDevice(XDeviceID* device, const char* operation)
{
    auto* dravik = dynamic_cast<XDravikDeviceID*>(device);
    if (dravik == nullptr)
        logError("XDravikService::" + juce::String(operation) + ": Null device to send to! Operation aborted!");
    return dravik;
}

bool XDravikService::xsendAndReceiveOk(XDravikDeviceID& device, const XDravikMessage& message,
                                       juce::MemoryBlock& reply, uint32_t& replyLength,
                                       const juce::String& failureText)
{
    uint32_t frameLength = 0;
    const char* frame = message.XgetOutgoingMessageBuffer(frameLength);
    int received = -1;
    if (frame != nullptr && frameLength != 0)
    {
        // Held for the whole request, so that the client side cannot be taken down under it.
        const juce::ScopedReadLock lock(m_clientLock);
        if (m_clients.control != nullptr)
        {
            uint32_t length = 0;
            received = m_clients.control->XsendMessageAndGetReply(device.XgetDeviceID(), device.XgetDeviceIPString(),
                                                                  static_cast<int>(device.XgetControlPort()), false,
                                                                  frame, frameLength, reply, length);
        }
    }

    if (received > 0 && static_cast<size_t>(received) <= reply.getSize()
        && XDravikMessage::XobtainValidateCommandID(reply.getData(), static_cast<uint32_t>(received)) == DravikCommand_Ok)
    {
        replyLength = static_cast<uint32_t>(received);
        return true;
    }
    logError(failureText);
    return false;
}

bool XDravikService::xreadInformation(XDravikDeviceID& device, const char* operation, OrvaneDravikCommandID command,
                                      const char* const* targets, int count, juce::StringArray& values,
                                      bool firstValueOnly)
{
    std::unique_ptr<XDravikMessage> request;
    std::unique_ptr<XDravikMessage> parsed;
    if (command == DravikCommand_Get)
    {
        auto numeric = std::make_unique<XDravikNumericMessage>();
        bool built = numeric->XinitializeMessage(command);
        for (int i = 0; built && i < count; ++i)
            built = numeric->XaddNumericSegment(command, juce::String(targets[i]), "0") != 0;
        if (!built)
            return false;
        request = std::move(numeric);
        parsed = std::make_unique<XDravikNumericMessage>();
    }
    else
    {
        auto text = std::make_unique<XDravikStringMessage>();
        bool built = text->XinitializeMessage(command);
        for (int i = 0; built && i < count; ++i)
            built = text->XaddStringSegment(command, juce::String(targets[i]), "0") != 0;
        if (!built)
            return false;
        request = std::move(text);
        parsed = std::make_unique<XDravikStringMessage>();
    }

    juce::MemoryBlock reply(C_replyBlockSize);
    uint32_t replyLength = 0;
    if (!xsendAndReceiveOk(device, *request, reply, replyLength, sendFailureText(operation)))
        return false;

    // An "Ok" that cannot be read carries no values: reporting it as a successful read would
    // hand the caller its reset values as if the device had sent them.
    if (!parsed->XinterpretMessageBuffer(reply.getData(), replyLength))
    {
        logError("XDravikService->" + juce::String(operation) + ": Error interpreting reply message");
        return false;
    }

    // Segments are taken by their system target, whatever their order.
    std::vector<OrvaneSystemTargetID> wanted(static_cast<size_t>(juce::jmax(0, count)));
    for (int i = 0; i < count; ++i)
        wanted[static_cast<size_t>(i)] =
            XDravikMessage::XdetermineTargetID(targets[i], static_cast<uint32_t>(std::strlen(targets[i])));

    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    while (parsed->XinterpretNextSegment(target, targetLength, data, dataLength))
    {
        const OrvaneSystemTargetID id = XDravikMessage::XdetermineTargetID(target, targetLength);
        if (id == DravikTarget_NotFound)
            continue;
        for (int i = 0; i < count; ++i)
        {
            if (wanted[static_cast<size_t>(i)] != id)
                continue;
            // Every segment of a requested target is taken, in the order of the reply (a later
            // one replaces an earlier one), unless only its first value is wanted.
            if (!firstValueOnly || values[i].isEmpty())
                values.set(i, data != nullptr ? juce::String::fromUTF8(data, static_cast<int>(dataLength))
                                              : juce::String());
            break;
        }
    }
    return true;
}

// ---- Information reads -----------------------------------------------------------------------

bool XDravikService::XreadDeviceConfigInfo(XDeviceID* device, juce::String& projectID, juce::String& netlistHash,
                                           uint32_t& netlistSize, juce::String& schematicHash,
                                           uint32_t& schematicSize)
{
    projectID.clear();
    netlistHash.clear();
    schematicHash.clear();
    netlistSize = schematicSize = 0;

    auto* dravik = xrequireDravikDevice(device, "XreadDeviceConfigInfo");
    if (dravik == nullptr)
        return false;

    juce::StringArray values = emptyValues(5);
    if (!xreadInformation(*dravik, "XreadDeviceConfigInfo", DravikCommand_GetStr, C_configInfoTargets, 5, values))
        return false;

    projectID = values[0];
    netlistHash = values[1];
    netlistSize = sizeValue(values[2]);
    schematicHash = values[3];
    schematicSize = sizeValue(values[4]);
    return true;
}

bool XDravikService::XreadDeviceResourceInfo(XDeviceID* device, int& temperature, int& pmdaUsed1, int& dmdaUsed1,
                                             int& extMemUsed1, int& pmdaUsed2, int& dmdaUsed2, int& extMemUsed2,
                                             int& dspWriteErrors)
{
    temperature = pmdaUsed1 = dmdaUsed1 = extMemUsed1 = pmdaUsed2 = dmdaUsed2 = extMemUsed2 = dspWriteErrors = 0;

    auto* dravik = xrequireDravikDevice(device, "XreadDeviceResourceInfo");
    if (dravik == nullptr)
        return false;

    juce::StringArray values = emptyValues(8);
    if (!xreadInformation(*dravik, "XreadDeviceResourceInfo", DravikCommand_Get, C_resourceTargets, 8, values))
        return false;

    pmdaUsed1 = numberValue(values[0]);
    pmdaUsed2 = numberValue(values[1]);
    dmdaUsed1 = numberValue(values[2]);
    dmdaUsed2 = numberValue(values[3]);
    extMemUsed1 = numberValue(values[4]);
    extMemUsed2 = numberValue(values[5]);
    temperature = numberValue(values[6]);
    dspWriteErrors = numberValue(values[7]);
    return true;
}

bool XDravikService::XreadDeviceBluetoothInfo(XDeviceID* device, bool& enabled, juce::String& broadcastName,
                                              bool& pairing, bool& led, OrvaneBluetoothConnectMode& connectMode,
                                              OrvaneBluetoothProfile& profile, bool& pinEnabled,
                                              juce::String& pinCode)
{
    enabled = pairing = led = pinEnabled = false;
    broadcastName.clear();
    pinCode.clear();
    connectMode = static_cast<OrvaneBluetoothConnectMode>(0);
    profile = static_cast<OrvaneBluetoothProfile>(0);

    auto* dravik = xrequireDravikDevice(device, "XreadDeviceBluetoothInfo");
    if (dravik == nullptr)
        return false;

    juce::StringArray numbers = emptyValues(6);
    if (!xreadInformation(*dravik, "XreadDeviceBluetoothInfo", DravikCommand_Get, C_bluetoothNumberTargets, 6,
                          numbers))
        return false;
    enabled = flagValue(numbers[0]);
    pairing = flagValue(numbers[1]);
    led = flagValue(numbers[2]);
    connectMode = static_cast<OrvaneBluetoothConnectMode>(numberValue(numbers[3]));
    profile = static_cast<OrvaneBluetoothProfile>(numberValue(numbers[4]));
    pinEnabled = flagValue(numbers[5]);

    juce::StringArray texts = emptyValues(2);
    if (!xreadInformation(*dravik, "XreadDeviceBluetoothInfo", DravikCommand_GetStr, C_bluetoothTextTargets, 2, texts))
        return false;
    broadcastName = texts[0];
    pinCode = texts[1];
    return true;
}

bool XDravikService::XreadDeviceUSBInfo(XDeviceID* device, bool& enabled, juce::String& name,
                                        OrvaneUSBConnectionType& type)
{
    enabled = false;
    name.clear();
    type = static_cast<OrvaneUSBConnectionType>(0);

    auto* dravik = xrequireDravikDevice(device, "XreadDeviceUSBInfo");
    if (dravik == nullptr)
        return false;

    juce::StringArray numbers = emptyValues(2);
    if (!xreadInformation(*dravik, "XreadDeviceUSBInfo", DravikCommand_Get, C_usbNumberTargets, 2, numbers))
        return false;
    enabled = flagValue(numbers[0]);
    type = static_cast<OrvaneUSBConnectionType>(numberValue(numbers[1]));

    juce::StringArray texts = emptyValues(1);
    if (!xreadInformation(*dravik, "XreadDeviceUSBInfo", DravikCommand_GetStr, C_usbTextTargets, 1, texts))
        return false;
    name = texts[0];
    return true;
}

bool XDravikService::XreadDeviceAmpInfo(XDeviceID* device, juce::StringArray& names, juce::Array<int>& values)
{
    names = emptyValues(5);
    values.clearQuick();
    values.insertMultiple(0, 0, 27);

    auto* dravik = xrequireDravikDevice(device, "XreadDeviceAmpInfo");
    if (dravik == nullptr)
        return false;

    juce::StringArray numbers = emptyValues(27);
    if (!xreadInformation(*dravik, "XreadDeviceAmpInfo", DravikCommand_Get, C_ampInfoNumberTargets, 27, numbers))
        return false;
    for (int i = 0; i < 27; ++i)
        values.set(i, numberValue(numbers[i]));

    juce::StringArray texts = emptyValues(5);
    if (!xreadInformation(*dravik, "XreadDeviceAmpInfo", DravikCommand_GetStr, C_ampInfoNameTargets, 5, texts))
        return false;
    names = texts;
    return true;
}

bool XDravikService::XreadDeviceRTClock(XDeviceID* device, juce::String& clock)
{
    auto* dravik = xrequireDravikDevice(device, "XreadDeviceRTClock");
    if (dravik == nullptr)
        return false;

    // The first "/Sys/Clock" segment with a value counts.
    juce::StringArray values = emptyValues(1);
    if (!xreadInformation(*dravik, "XreadDeviceRTClock", DravikCommand_GetStr, C_clockTargets, 1, values, true))
        return false;
    if (values[0].isEmpty())
        return false;
    clock = values[0];
    return true;
}

bool XDravikService::xreadFeatureWithFileHash(XDeviceID* device, const char* operation, const char* target,
                                              const juce::String& fileName, bool& enabled, juce::String& hash)
{
    enabled = false;
    hash.clear();

    auto* dravik = xrequireDravikDevice(device, operation);
    if (dravik == nullptr)
        return false;

    juce::StringArray values = emptyValues(1);
    if (!xreadInformation(*dravik, operation, DravikCommand_Get, &target, 1, values))
        return false;
    enabled = flagValue(values[0]);
    if (!enabled)
        return true;

    uint32_t size = 0;
    if (!XreadDeviceFileInfo(device, fileName, size, hash))
    {
        logError("XDravikService->" + juce::String(operation) + ": Error reading file hash");
        return false;
    }
    return true;
}

bool XDravikService::XreadDeviceSchedulerInfo(XDeviceID* device, const juce::String& fileName, bool& enabled,
                                              juce::String& hash)
{
    return xreadFeatureWithFileHash(device, "XreadDeviceSchedulerInfo", "/Dev/Scheduler/Enable", fileName, enabled,
                                    hash);
}

bool XDravikService::XreadDeviceControllerInfo(XDeviceID* device, const juce::String& fileName, bool& enabled,
                                               juce::String& hash)
{
    return xreadFeatureWithFileHash(device, "XreadDeviceControllerInfo", "/Dev/Controller/Enable", fileName, enabled,
                                    hash);
}

// ---- Image reads -----------------------------------------------------------------------------

bool XDravikService::xreadImage(XDeviceID* device, const char* operation, const juce::String& target, int label,
                                const char* readBackText, void* buffer, uint32_t& length, bool currentValue)
{
    XDravikBinaryMessage request;
    const bool built = request.XinitializeMessage(DravikCommand_Download)
                       && request.XaddBinarySegment(DravikCommand_Download, target, nullptr, 0) != 0;

    auto* dravik = xrequireDravikDevice(device, operation);
    if (dravik == nullptr || !built)
        return false;

    const uint64_t deviceID = dravik->XgetDeviceID();
    const juce::String text = label >= 0 ? XLabelText::XgetLabel(static_cast<XLabelTextID>(label)) : juce::String();
    if (label >= 0)
        xreportProgress(deviceID, true, false, text, 0.0);

    const uint32_t capacity = length;
    juce::MemoryBlock reply(C_replyBlockSize);
    if (!currentValue && capacity > reply.getSize())
        reply.setSize(capacity);

    uint32_t replyLength = 0;
    if (!xsendAndReceiveOk(*dravik, request, reply, replyLength, sendFailureText(operation)))
        return false;

    // The image must be the one asked for and fit the caller's buffer; an "Ok" that cannot be
    // read is no image either, so it is refused rather than reported as a read that copied
    // nothing.
    XDravikBinaryMessage parsed;
    XDravikFrameSegment segment;
    const juce::String replyTarget =
        segment.XreadFirst(parsed, reply.getData(), replyLength) ? segment.XgetTargetText() : juce::String();
    const char* data = segment.data;
    const uint32_t dataLength = segment.dataLength;
    if (replyTarget != target || data == nullptr || dataLength == 0 || dataLength > capacity || buffer == nullptr)
    {
        logError(readBackText);
        if (currentValue)
            length = 0;
        return false;
    }

    std::memcpy(buffer, data, dataLength);
    if (currentValue)
        length = dataLength;
    if (label >= 0)
        xreportProgress(deviceID, false, true, text, 1.0);
    return true;
}

bool XDravikService::XreadDeviceNetlist(XDeviceID* device, void* buffer, uint32_t bufferLength)
{
    return xreadImage(device, "XreadDeviceNetlist", "/Dev/Netlist", C_labelReadingNetlist,
                      "XDravikService->XreadDeviceNetlist: Error reading back Netlist data", buffer, bufferLength,
                      false);
}

bool XDravikService::XreadDeviceSchematic(XDeviceID* device, void* buffer, uint32_t bufferLength)
{
    return xreadImage(device, "XreadDeviceSchematic", "/Dev/Schematic", C_labelReadingSchematic,
                      "XDravikService->XreadDeviceSchematic: Error reading back Schematic data", buffer, bufferLength,
                      false);
}

bool XDravikService::XreadDevicePresetData(XDeviceID* device, unsigned int presetNumber, void* buffer,
                                           uint32_t bufferLength)
{
    if (presetNumber >= C_presetCount)
    {
        logError("XDravikService->XreadDevicePresetData: Error invalid preset number " + juce::String(presetNumber));
        return false;
    }
    return xreadImage(device, "XreadDevicePresetData", xpresetTarget(presetNumber), C_labelReadingPreset,
                      "XDravikService->XreadDevicePresetData: Error reading back preset data", buffer, bufferLength,
                      false);
}

bool XDravikService::XreadDevice3rdPartyConfig(XDeviceID* device, void* buffer, uint32_t bufferLength)
{
    return xreadImage(device, "XreadDevice3rdPartyConfig", "/Dev/3rdPartyConfig", C_labelReading3rdPartyConfig,
                      "XDravikService->XreadDevice3rdPartyConfig: Error reading back 3rd party config data", buffer,
                      bufferLength, false);
}

bool XDravikService::XreadDeviceFirmware(XDeviceID* device, void* buffer, uint32_t bufferLength)
{
    return xreadImage(device, "XreadDeviceFirmware", "/Dev/Firmware", C_labelLoadingFirmware,
                      "XDravikService->XreadDeviceFirmware: Error reading back firmware data", buffer, bufferLength,
                      false);
}

bool XDravikService::XreadDeviceCurrentDSPValue(XDeviceID* device, void* buffer, uint32_t& length)
{
    return xreadImage(device, "XreadDeviceCurrentDSPValue", "/Dev/CurrentValue", C_labelReadingCurrentValue,
                      "XDravikService->XreadDeviceCurrentDSPValue: Error reading back current value data", buffer,
                      length, true);
}

bool XDravikService::XreadDevicePresetInfo(XDeviceID* device, uint8_t* status, uint32_t* sizes, juce::String* names,
                                           juce::String* hashes, int count)
{
    if (status == nullptr || sizes == nullptr || names == nullptr || hashes == nullptr)
    {
        logError("XDravikService->XreadDevicePresetInfo: No table to fill! Operation aborted!");
        return false;
    }

    for (int i = 0; i < juce::jmin(count, static_cast<int>(C_presetCount)); ++i)
    {
        status[i] = 255;
        sizes[i] = 0;
        names[i].clear();
        hashes[i].clear();
    }

    XDravikBinaryMessage request;
    const juce::String target("/Dev/PresetInfo");
    const bool built = request.XinitializeMessage(DravikCommand_Download)
                       && request.XaddBinarySegment(DravikCommand_Download, target, nullptr, 0) != 0;

    auto* dravik = xrequireDravikDevice(device, "XreadDevicePresetInfo");
    if (dravik == nullptr || !built)
        return false;

    juce::MemoryBlock reply(C_replyBlockSize);
    uint32_t replyLength = 0;
    if (!xsendAndReceiveOk(*dravik, request, reply, replyLength, sendFailureText("XreadDevicePresetInfo")))
        return false;

    // The table is read as far as it came: a reply cut short gives the whole records that
    // decoded, wherever the cut falls (the entries it lost keep their reset).
    XDravikBinaryMessage parsed;
    const char* segmentTarget = nullptr;
    const char* segmentData = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    if (!parsed.XinterpretMessageBuffer(reply.getData(), replyLength)
        || !parsed.XinterpretNextSegment(segmentTarget, targetLength, segmentData, dataLength)
        || XDravikFrameSegment::XgetText(segmentTarget, targetLength) != target || segmentData == nullptr)
        return true;

    const auto* bytes = reinterpret_cast<const uint8_t*>(segmentData);
    for (uint32_t offset = 0; dataLength - offset >= C_presetInfoRecordSize; offset += C_presetInfoRecordSize)
    {
        const uint8_t* record = bytes + offset;
        const int number = (record[0] << 8) | record[1];
        const uint32_t size = bigEndian32(record + 2);
        // Only entries the caller's table has: it holds count of them.
        if (number >= count || size == 0)
            continue;
        status[number] = 0;
        sizes[number] = size;
        names[number] = recordText(record + 7, 32);
        hashes[number] = recordText(record + 39, 32);
    }
    return true;
}
