#include "registry/XDravikPhysicalDevice.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XIOBoardDefinition.h"
#include "image/XDravikFirmware.h"
#include "image/XDravikRecoveryFirmware.h"
#include "image/XPellanorPanelConfig.h"
#include "parameter/XDSPOrvaneParameterID.h"

namespace
{
constexpr int C_literalNotOnline = 210;
constexpr int C_literalInvalidType = 213;
constexpr int C_literalLoadError = 214;
constexpr int C_literalBootIDNotSupported = 301;
constexpr int C_literalNoNetworkUpgrade = 441;
constexpr int C_literalUpgradeCPUFirst = 442;
constexpr int C_literalUpgradeMainBoardFirst = 443;
constexpr unsigned int C_comparedSlots = 24;

/** Whether an installed card fits the expected one. */
bool cardFits(int installed, int expected)
{
    if (installed == 0 || installed == expected)
        return true;
    auto* board = dynamic_cast<XIOBoardDefinition*>(
        XDefinitionLibraryManager::XgetInstance()->XgetDefinition(static_cast<unsigned int>(installed)));
    return board == nullptr || board->XisAffeliateCard(expected);
}
} // namespace

// ---- Cards, logs and recovery ------------------------------------------------------------------------

bool XDravikPhysicalDevice::XisIOCardConfigurable() const
{
    const auto* definition = XgetDeviceDefinitionCache();
    return xdravikProxy() != nullptr && definition != nullptr && definition->XisIOCardConfigurable();
}

bool XDravikPhysicalDevice::XisDanteConfigurable() const
{
    const auto* definition = XgetDeviceDefinitionCache();
    return xdravikProxy() != nullptr && definition != nullptr && definition->XisDanteOptionAvailable();
}

int XDravikPhysicalDevice::XgetDeviceMaxIOSlots() const
{
    const auto* definition = XgetDeviceDefinitionCache();
    return xdravikProxy() != nullptr && definition != nullptr ? definition->XgetDeviceMaxIOSlots() : 0;
}

int XDravikPhysicalDevice::XgetCardID(unsigned int slot) const
{
    auto* proxy = xdravikProxy();
    return proxy != nullptr ? proxy->XgetCardID(slot) : 0;
}

int XDravikPhysicalDevice::XgetCardDanteID() const
{
    auto* proxy = xdravikProxy();
    return proxy != nullptr ? proxy->XgetCardDanteID() : 0;
}

bool XDravikPhysicalDevice::XcomparePhysicalCardID(juce::Array<int>& expectedCards, int expectedDanteCard) const
{
    if (xdravikProxy() == nullptr)
        return false;
    for (unsigned int slot = 0; slot < C_comparedSlots && static_cast<int>(slot) < expectedCards.size(); ++slot)
        if (! cardFits(XgetCardID(slot), expectedCards[static_cast<int>(slot)]))
            return false;
    return cardFits(XgetCardDanteID(), expectedDanteCard);
}

bool XDravikPhysicalDevice::XhasLogfile() const
{
    auto* proxy = xdravikProxy();
    return proxy != nullptr && proxy->XhasLogfile();
}

bool XDravikPhysicalDevice::XcheckExistOfDiagnosticLogFile()
{
    auto* proxy = xdravikProxy();
    return proxy != nullptr && proxy->XcheckExistOfDiagnosticLogFile();
}

bool XDravikPhysicalDevice::XsendDiagnosticLogFileRequest()
{
    auto* proxy = xdravikProxy();
    return proxy != nullptr && proxy->XsendDiagnosticLogFileRequest();
}

bool XDravikPhysicalDevice::XreadLogfile(juce::String& localPath)
{
    return xcommand<XDravikDeviceProxy>(XProxyCommand_FetchLogFile, localPath);
}

bool XDravikPhysicalDevice::XreadDiagnosticZipFile(juce::String& localPath)
{
    return xcommand<XDravikDeviceProxy>(XProxyCommand_FetchDiagnosticArchive, localPath);
}

bool XDravikPhysicalDevice::XbootDeviceIntoRecoveryMode()
{
    auto* proxy = xdravikProxy();
    return proxy != nullptr && proxy->XbootDeviceIntoRecoveryMode();
}

bool XDravikPhysicalDevice::XreconnectWanDevice()
{
    auto* proxy = xdravikProxy();
    if (proxy == nullptr || ! proxy->XisWanBasedDevice())
        return false;
    xcommand<XDravikDeviceProxy>(XProxyCommand_QueryWANInfo);
    return true;
}

bool XDravikPhysicalDevice::xrefuseOffline(juce::String& errorText) const
{
    auto* proxy = XgetDeviceProxy();
    if (proxy != nullptr && proxy->XgetProxyOnlineStatus())
        return false;
    errorText = xliteral(C_literalNotOnline);
    return true;
}

// ---- Firmware ----------------------------------------------------------------------------------------------

bool XDravikPhysicalDevice::XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType,
                                                          juce::File& file, juce::String& errorText)
{
    auto* proxy = xdravikProxy();
    if (proxy == nullptr || xrefuseOffline(errorText))
        return false;
    auto* firmware = xnewFirmware<XDravikFirmware>();
    if (! firmware->XloadFirmwareFile(type, file, errorText))
        return xfirmwareFailed();
    if (type == OrvaneFirmwareType_Dravik)
    {
        const auto bootID = XgetDeviceBootID();
        if (bootID == 0 || ! firmware->XvalidateFirmwareData(bootID, 0, errorText))
            return xfirmwareFailed();
    }
    return proxy->XloadFirmwareFile(firmware, errorText);
}

template <class P>
bool XDravikPhysicalDevice::xupgradeFromPackage(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType,
                                                juce::File& file, juce::String& errorText)
{
    auto* proxy = dynamic_cast<P*>(XgetDeviceProxy());
    const auto bootID = XgetDeviceBootID();
    if (proxy == nullptr || bootID == 0 || xdravikIdentity() == nullptr || xrefuseOffline(errorText))
        return false;
    auto* firmware = xnewFirmware<XDravikFirmware>();
    if (type != OrvaneFirmwareType_Dravik || ! firmware->XisFirmwareIncludeCPUAndMain(bootID, file, errorText)
        || ! firmware->XloadFirmwareIncludeCPUAndMain(bootID, type, upgradeType, file)
        || ! firmware->XvalidateFirmwareData(bootID, 0, errorText))
        return xfirmwareFailed();
    return proxy->XloadFirmwareFile(firmware, errorText);
}

// The IO boxes follow the same rule with their own proxy.
template bool XDravikPhysicalDevice::xupgradeFromPackage<XDravikZVRIODeviceProxy>(OrvaneFirmwareType, OrvaneDravikFWUpgradeType,
                                                                                  juce::File&, juce::String&);

bool XZVROmeldaPhysicalDevice::XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType,
                                                             juce::File& file, juce::String& errorText)
{
    return xupgradeFromPackage<XZVROmeldaDeviceProxy>(type, upgradeType, file, errorText);
}

bool XDravikDSPPhysicalDevice::XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType,
                                                             juce::File& file, juce::String& errorText)
{
    if (type != OrvaneFirmwareType_Dravik)
        return false;
    auto* proxy = dynamic_cast<XDravikDSPDeviceProxy*>(XgetDeviceProxy());
    auto* identity = xdravikIdentity();
    const auto bootID = XgetDeviceBootID();
    if (proxy == nullptr || bootID == 0 || identity == nullptr || xrefuseOffline(errorText))
        return false;

    auto* firmware = xnewFirmware<XDravikFirmware>();
    const bool newCommand = XDravikFirmware::XsupportNewNetworkUpgradeCommand(identity->XgetDeviceVersion());
    const bool mainBoardOverNetwork =
        XDravikFirmware::XsupportNetworkMainBoardUpgrade(bootID, identity->XextractMainBoardVersionFromVersionString());
    switch (static_cast<int>(upgradeType))
    {
    case OrvaneDravikFWUpgradeType_CPUAndMainBoard:
    {
        const bool loaded = firmware->XisFirmwareIncludeCPUAndMain(bootID, file, errorText)
                                ? firmware->XloadFirmwareIncludeCPUAndMain(bootID, type, upgradeType, file)
                                : firmware->XloadFirmwareFile(type, file, errorText);
        if (! loaded || ! firmware->XvalidateFirmwareData(bootID, 0, errorText))
            return xfirmwareFailed();
        break;
    }
    case OrvaneDravikFWUpgradeType_CPU:
        if (! firmware->XloadFirmwareFile(type, file, errorText) || ! firmware->XvalidateFirmwareData(bootID, 0, errorText))
            return xfirmwareFailed();
        break;
    case OrvaneDravikFWUpgradeType_MainBoard:
    case OrvaneDravikFWUpgradeType_FrontPanelOrIOCard:
        if (! newCommand || ! mainBoardOverNetwork)
        {
            errorText = xliteral(C_literalNoNetworkUpgrade);
            if (! newCommand)
                errorText += xliteral(C_literalUpgradeCPUFirst);
            if (! mainBoardOverNetwork)
                errorText += xliteral(C_literalUpgradeMainBoardFirst);
            return false;
        }
        if (! firmware->XloadXFWFirmwareFile(upgradeType, file, errorText))
            return xfirmwareFailed();
        break;
    case OrvaneDravikFWUpgradeType_AllIOCards:
        if (! firmware->XloadDataFromPlainZipFirmwareFile(type, file, upgradeType, errorText))
            return xfirmwareFailed();
        break;
    default:
        // Nothing is loaded: the proxy's upload refuses the empty image.
        break;
    }
    return proxy->XloadFirmwareFile(firmware, errorText);
}

bool XLorrinPhysicalDevice::XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType,
                                                          juce::File& file, juce::String& errorText)
{
    auto* proxy = dynamic_cast<XLorrinDeviceProxy*>(XgetDeviceProxy());
    if (proxy == nullptr || xrefuseOffline(errorText))
        return false;
    auto* firmware = xnewFirmware<XOrvaneFirmware>();
    if (type != OrvaneFirmwareType_AndroidZip || ! firmware->XloadFirmwareFile(type, file, errorText))
        return xfirmwareFailed();
    return proxy->XloadFirmwareFile(firmware, errorText);
}

bool XDravikPhysicalDevice::XperformDeviceNetworkRecovery(OrvaneFirmwareType type, juce::File& file, juce::String& errorText)
{
    auto* proxy = xdravikProxy();
    if (proxy == nullptr || xrefuseOffline(errorText))
        return false;
    const auto bootID = XgetDeviceBootID();
    if ((type != OrvaneFirmwareType_Dravik && type != OrvaneFirmwareType_Quillet) || bootID == 0
        || XDravikRecoveryFirmware::XValidategetFWFileBootID(file) != bootID)
    {
        errorText = xliteral(C_literalBootIDNotSupported);
        return false;
    }
    auto* recovery = new XDravikRecoveryFirmware(OrvaneDravikRecoveryType_FullImage);
    m_firmware = recovery;
    const bool prepared = recovery->XloadDataFromFirmwareFile(type, file)
                          && (type == OrvaneFirmwareType_Dravik ? recovery->XprepareDravikNetworkRecoveryBuffer()
                                                                : recovery->XprepareQuilletNetworkRecoveryBuffer());
    if (! prepared)
    {
        errorText = xliteral(C_literalLoadError);
        return xfirmwareFailed();
    }
    return proxy->XloadFirmwareFile(recovery, errorText);
}

bool XDravikPhysicalDevice::XperformDeviceUSBFirmwareRecovery(OrvaneDravikRecoveryType type, const juce::String& portName,
                                                              juce::File& file, juce::String& errorText)
{
    auto* proxy = xdravikProxy();
    if (proxy == nullptr)
        return false;
    auto* recovery = new XDravikRecoveryFirmware(type);
    m_firmware = recovery;
    const auto bootID = XgetDeviceBootID();
    if (bootID == 0 || ! recovery->XloadDataFromFirmwareFile(OrvaneFirmwareType_Dravik, file))
    {
        errorText = xliteral(C_literalLoadError);
        return xfirmwareFailed();
    }
    // The IO boxes, the amplifier and the two general recovery types take any boot ID: the
    // proxy writes the right one into the image.
    const int kind = static_cast<int>(type);
    const bool anyBootID = kind == 4 || kind == 5 || (kind >= 9 && kind <= 13);
    if (! anyBootID && (recovery->XgetBootIDHi() != (bootID >> 8) || recovery->XgetBootIDLo() != (bootID & 0xFF)))
    {
        errorText = xliteral(C_literalInvalidType) + juce::String::toHexString(static_cast<int>(bootID)) + "->"
                    + juce::String::formatted("%2x%2x", recovery->XgetBootIDHi(), recovery->XgetBootIDLo());
        return xfirmwareFailed();
    }
    recovery->XsetSerialPortName(portName);
    return proxy->XloadUSBFirmwareFile(recovery, errorText);
}

// ---- What the device reports ------------------------------------------------------------------------------

juce::String XDravikDSPPhysicalDevice::XgetPhysicalDeviceNetlistHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceNetlistHash() : juce::String();
}

juce::String XDravikDSPPhysicalDevice::XgetPhysicalDeviceSchematicHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchematicHash() : juce::String();
}

bool XDravikDSPPhysicalDevice::XgetPhysicalDeviceSchedulerEnabled() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchedulerEnabled() : false;
}

bool XDravikDSPPhysicalDevice::XgetPhysicalDeviceControllerEnabled() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceControllerEnabled() : false;
}

juce::String XDravikDSPPhysicalDevice::XgetPhysicalDeviceSchedulerHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchedulerHash() : juce::String();
}

juce::String XDravikDSPPhysicalDevice::XgetPhysicalDeviceControllerHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceControllerHash() : juce::String();
}

juce::String XDravikDSPPhysicalDevice::XgetPhysicalDeviceProjectFileHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceProjectFileHash() : juce::String();
}

juce::String XDravikDSPPhysicalDevice::XgetPhysicalLorrinConfigFileHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceLorrinConfigFileHash() : juce::String();
}

bool XDravikDSPPhysicalDevice::XhasDiagnosticResult() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XhasDiagnosticResult() : false;
}

bool XDravikDSPPhysicalDevice::XhasProjectBackupFile() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XhasProjectBackupFile() : false;
}

bool XDravikDSPPhysicalDevice::XhasLorrinConfigFile() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XhasLorrinConfigFile() : false;
}

int XDravikDSPPhysicalDevice::XgetPhysicalDeviceTemperature() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceTemperature() : 0;
}

int XDravikDSPPhysicalDevice::XgetPhysicalDeviceDSPWriteErrroCount() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceDSPWriteErrorCount() : 0;
}

bool XDravikDSPPhysicalDevice::XhasDanteOptionCardInstalled() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XhasDanteOptionCardInstalled() : false;
}

juce::String XDravikDSPPhysicalDevice::XgetPhysicalDevicePresetHash(std::uint16_t preset) const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDevicePresetHash(preset) : juce::String();
}

juce::String XDravikDSPPhysicalDevice::XgetPhysicalDeviceSchematicFileName() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchematicFileName() : juce::String();
}

const unsigned char* XDravikDSPPhysicalDevice::XgetPhysicalDeviceSchematicBuffer(unsigned int* size) const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchematicBuffer(size) : nullptr;
}

void XDravikDSPPhysicalDevice::XgetPhysicalDeviceMemoryUsage(int& dm1, int& dm2, int& pm1, int& pm2, int& em1, int& em2) const
{
    if (auto* proxy = xdspProxy())
        proxy->XgetDeviceMemoryUsage(dm1, dm2, pm1, pm2, em1, em2);
}

const juce::Array<OrvaneDSPSamplingRate>* XDravikDSPPhysicalDevice::XgetPhysicalDeviceSupportedSamplingRate() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? &proxy->XgetDeviceSupportedSamplingRate() : &XDravikDSPDeviceProxy::C_emptySamplingRateList;
}

OrvaneDSPSamplingRate XDravikDSPPhysicalDevice::XgetPhysicalDeviceSamplingRate() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSamplingRate() : OrvaneDSPSamplingRate {};
}

bool XDravikDSPPhysicalDevice::XexportDeviceSchematicToFile(juce::File& file)
{
    auto* proxy = xdspProxy();
    return proxy != nullptr && proxy->XexportDeviceSchematicToFile(file);
}

bool XDravikDSPPhysicalDevice::XexportDeviceSchamaticAndPresetToFile(juce::File& file)
{
    auto* proxy = xdspProxy();
    XDSPDravikNetlist* netlist = nullptr;
    XDSPOrvaneSchematic* schematic = nullptr;
    XDSPDravikPreset* presets = nullptr;
    if (proxy != nullptr)
        proxy->XobtainDeviceSchematicAndPresetData(netlist, schematic, presets);
    std::uint32_t size = 0;
    unsigned char* buffer = schematic != nullptr ? schematic->XgetSchematicBuffer(size) : nullptr;

    auto writePresets = [presets](XSchematicContainer& container) {
        XDSPOrvaneParameterID parameter;
        parameter.XsetDSPDeviceType(OrvaneDSPType_Dravik);
        for (std::uint16_t preset = 0; preset < XDSPOrvanePreset::C_maxSystemPreset; ++preset)
        {
            if (! presets->XhasPreset(preset))
                continue;
            unsigned int position = 0;
            int value = 0;
            while (presets->XobtainParamIDAndDateFromBuffer(preset, position, parameter, value))
                container.XsetDataValueToPreset(preset, parameter.XgetModulePermID(), parameter.XgetDSPModType(),
                                                parameter.XgetDSPChannelID(), parameter.XgetDSPAuxID(),
                                                parameter.XgetDSPParamID(), juce::var(value));
        }
    };
    return xexportSchematicWithPresets("XDravikDSPPhysicalDevice", proxy, netlist != nullptr && presets != nullptr, buffer,
                                       size, writePresets, true, file);
}

// ---- Design and panel loads ------------------------------------------------------------------------------

bool XDravikDSPPhysicalDevice::XloadDeviceNetlistSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* presets,
                                                           XDSPOrvaneSchematic* schematic,
                                                           XDSPOrvane3rdPartyControlConfig* config, bool withLorrinConfig,
                                                           const juce::String& deviceName, const juce::String& projectFile,
                                                           bool force)
{
    const auto command = force ? XProxyCommand_ForceLoadNetlistPresetSchematic : XProxyCommand_LoadNetlistPresetSchematic;
    return xloaded(xcommand<XDravikDSPDeviceProxy>(command, xshare(netlist), xshare(schematic), xshare(presets),
                                                   xshare(config), withLorrinConfig, deviceName, projectFile));
}

bool XDravikDSPPhysicalDevice::XrecallDevicePreset(std::uint16_t preset)
{
    return xcommand<XDravikDSPDeviceProxy>(XProxyCommand_RecallPreset, static_cast<int>(preset));
}

bool XDravikDSPPhysicalDevice::XreadDiagnosticResult(juce::String& localPath)
{
    return xcommand<XDravikDSPDeviceProxy>(XProxyCommand_FetchDiagnosticFile, localPath);
}

bool XDravikDSPPhysicalDevice::XreadProjectBackupFile(juce::String& localPath)
{
    return xcommand<XDravikDSPDeviceProxy>(XProxyCommand_FetchProjectBackup, localPath);
}

bool XDravikDSPPhysicalDevice::XreadDeviceResourceUsage()
{
    return xcommand<XDravikDSPDeviceProxy>(XProxyCommand_ReadUsage);
}

bool XDravikDSPPhysicalDevice::XsetDeviceSamplingRate(int rate)
{
    return xcommand<XDravikDSPDeviceProxy>(XProxyCommand_SetSamplingRate, rate);
}

bool XTevrinPhysicalDevice::XloadDeviceWallPanelConfig(XPellanorPanelConfig* config, const juce::String& luaDriverIDs,
                                                       const juce::String& deviceName)
{
    return xloaded(xcommand<XTevrinDeviceProxy>(XProxyCommand_LoadControlPanelConfig, xshare(config), luaDriverIDs, deviceName));
}

bool XLorrinPhysicalDevice::XloadDevicePanelConfig(XPellanorPanelConfig* config, const juce::String& luaDriverIDs,
                                                   const juce::String& deviceName)
{
    return xloaded(xcommand<XLorrinDeviceProxy>(XProxyCommand_LoadControlPanelConfig, xshare(config), luaDriverIDs, deviceName));
}
