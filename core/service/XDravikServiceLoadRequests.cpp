// Whole images loaded into a Dravik device, each in one binary frame, with progress reported
// to the device listeners.
#include "service/XDravikService.h"

#include "foundation/XLabelText.h"
#include "foundation/XLogger.h"

namespace
{
constexpr int C_labelLoadingNetlist = 257;
constexpr int C_labelLoadingSchematic = 259;
constexpr int C_labelLoadingPreset = 261;
constexpr int C_labelLoading3rdPartyConfig = 489;
constexpr int C_labelLoadingFirmware = 623;
constexpr int C_labelLoadingGroupList = 697;
constexpr int C_labelLoadingCardConfig = 832;
} // namespace

juce::String XDravikService::xpresetTarget(unsigned int presetNumber)
{
    return "/Dev/Preset/" + juce::String(presetNumber + 1);
}

bool XDravikService::xloadImage(XDeviceID* device, OrvaneDravikCommandID command, const juce::String& target,
                                int label, const void* bytes, uint32_t length)
{
    if (device == nullptr)
        return false;

    const uint64_t deviceID = device->XgetDeviceID();
    const juce::String& text = XLabelText::XgetLabel(static_cast<XLabelTextID>(label));
    xreportProgress(deviceID, true, false, text, 0.0);

    // A failed load leaves the progress started: the caller reports the failure its own way.
    if (!XsendTCPBinaryCommand(device, command, target, bytes, length))
        return false;

    xreportProgress(deviceID, false, true, text, 1.0);
    return true;
}

bool XDravikService::XloadDeviceNetlist(XDeviceID* device, const void* bytes, uint32_t length)
{
    return xloadImage(device, DravikCommand_Upload, "/Dev/Netlist", C_labelLoadingNetlist, bytes, length);
}

bool XDravikService::XloadDeviceSchematic(XDeviceID* device, const void* bytes, uint32_t length)
{
    return xloadImage(device, DravikCommand_Upload, "/Dev/Schematic", C_labelLoadingSchematic, bytes, length);
}

bool XDravikService::XloadDeviceGroupID(XDeviceID* device, const void* bytes, uint32_t length)
{
    return xloadImage(device, DravikCommand_ProjectGroup, "/Dev/GroupID", C_labelLoadingGroupList, bytes, length);
}

bool XDravikService::XloadDevice3rdPartyConfig(XDeviceID* device, const void* bytes, uint32_t length)
{
    return xloadImage(device, DravikCommand_Upload, "/Dev/3rdPartyConfig", C_labelLoading3rdPartyConfig, bytes,
                      length);
}

bool XDravikService::XloadDeviceCardConfigInfo(XDeviceID* device, const void* bytes, uint32_t length)
{
    return xloadImage(device, DravikCommand_Upload, "/Dev/SlotInfo", C_labelLoadingCardConfig, bytes, length);
}

bool XDravikService::XloadDevicePresetData(XDeviceID* device, unsigned int presetNumber, const void* bytes,
                                           uint32_t length)
{
    // A number past the table would name a target the device does not have (and one of
    // 0xFFFFFFFF would wrap to "/Dev/Preset/0").
    if (presetNumber >= C_presetCount)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikService->XloadDevicePresetData: Error invalid preset number "
                                      + juce::String(presetNumber));
        return false;
    }
    return xloadImage(device, DravikCommand_Upload, xpresetTarget(presetNumber), C_labelLoadingPreset, bytes, length);
}

bool XDravikService::XloadDeviceFirmware(XDeviceID* device, const void* bytes, uint32_t length)
{
    return xloadImage(device, DravikCommand_Upload, "/Dev/Firmware", C_labelLoadingFirmware, bytes, length);
}

bool XDravikService::XloadDeviceVessaAmpTAS5822Command(XDeviceID* device, const void* bytes, uint32_t length)
{
    if (device == nullptr)
        return false;
    return XsendTCPBinaryCommand(device, DravikCommand_Upload, "/CPU/VESSA-AMP/PowerTest", bytes, length);
}
