// The platform DSP device's compile into its four images and the control devices'
// configuration file, the comparison with what the physical device reports, and the push.
#include "design/XDravikDSPDevice.h"

#include "design/XDeviceHosts.h"
#include "design/XDravikControlDevice.h"
#include "design/XSchematicDeviceLists.h"
#include "design/XTransferFileWrite.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "modules/XControlSchematicContainer.h"
#include "registry/XDravikPhysicalDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int C_presetCount = 200;
constexpr int C_controlParameterLimit = 100;
constexpr int C_controlMeterLimit = 100;

const juce::String& literal(int id)
{
    return XLiteral::XgetString(static_cast<XLiteralID>(id));
}

/** A message line: the literal, the device name and a line feed. */
juce::String line(int id, const juce::String& name)
{
    return literal(id) + name + "\n";
}

juce::String notMapped(const juce::String& name)
{
    return literal(12) + name + literal(15) + "\n";
}

} // namespace

void XDravikDSPDevice::xclearCompiledImages()
{
    m_netlist = nullptr;
    m_preset = nullptr;
    m_schematic = nullptr;
    m_3rdPartyConfig = nullptr;
}

// ---- Compile -------------------------------------------------------------------------------------

bool XDravikDSPDevice::XcompileDevice(XDeviceIDMap&, XDeviceIDMap& dspDeviceIDs, XDeviceGenericParameterMap&, XDeviceDSPTypeMap&,
                                      bool& push, juce::String& targetName, bool& targetOnline,
                                      OrvaneDSPNetlistModifiedType& netlistChange, juce::String& message,
                                      OrvaneResultStatus& status)
{
    const juce::String name = XgetComponentName();
    auto* physical = dynamic_cast<XDravikDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
    if (XgetMappedDeviceID() == 0 || physical == nullptr)
    {
        push = false;
        status = OrvaneResultStatus_Warning;
        return true;
    }

    push = true;
    targetName = physical->XgetDeviceName();

    XDeviceProject* project = XgetDeviceProject();
    const auto* definition = xdravikDefinition();
    const XDeviceProject::PresetNamePointers* names =
        project != nullptr && project->XgetProjectPresetContainer() != nullptr ? project->XgetProjectPresetNamePointers() : nullptr;
    if (names == nullptr || definition == nullptr)
    {
        status = OrvaneResultStatus_Error;
        return false;
    }

    // The project's DSP devices by component ID: a fixed order, whatever the map's buckets.
    std::vector<std::pair<short, long long>> devices;
    for (XDeviceIDMap::Iterator i(dspDeviceIDs); i.next();)
        devices.emplace_back(i.getKey(), i.getValue());
    std::sort(devices.begin(), devices.end());
    juce::Array<juce::int64> groupIDs;
    for (const auto& entry : devices)
        groupIDs.add(entry.second);

    const long long id = XgetMappedDeviceID();
    const auto deviceID = static_cast<unsigned long long>(id);
    // The images of an earlier compile that nothing else holds (no push took them) are filled
    // again rather than made anew: the preset image alone is 200 segments of 1 MiB. An image
    // a proxy still transfers is left to it.
    if (m_netlist == nullptr || m_netlist->getReferenceCount() > 1)
        m_netlist = new XDSPDravikNetlist();
    else
        m_netlist->XclearNetlist();
    m_netlist->XinitializeNetlistHeader(deviceID, static_cast<unsigned int>(definition->XgetDeviceNumberOfDSPCore()));
    // Every preset is enabled afresh or cleared below: the image is given its device ID only
    // (refilling 200 MiB of a reused one first would be the most of the compile).
    if (m_preset == nullptr || m_preset->getReferenceCount() > 1)
        m_preset = new XDSPDravikPreset();
    m_preset->XsetDeviceID(deviceID);
    m_schematic = new XDSPOrvaneSchematic();
    m_schematic->XsetDeviceID(static_cast<juce::uint64>(id), project->XgetProjectID(), project->XgetProjectPowerOnPreset());
    m_schematic->XsetProjectGroupID(groupIDs);
    if (m_3rdPartyConfig == nullptr || m_3rdPartyConfig->getReferenceCount() > 1)
        m_3rdPartyConfig = new XDSPDravik3rdPartyControlConfig();
    m_3rdPartyConfig->XinitializeBuffer();
    m_3rdPartyConfig->XsetDeviceID(static_cast<juce::uint64>(id));

    for (int preset = 0; preset < C_presetCount; ++preset)
    {
        juce::String presetName;
        bool mute = false;
        const auto number = static_cast<std::uint16_t>(preset);
        if (project->XgetNamedProjectPreset(*names, number, presetName, mute))
            m_preset->XenablePreset(number, presetName, mute);
        else
            m_preset->XclearPreset(number);
    }

    // The own control device's elements address the device this compile is for.
    xretargetDefaultControlDevice(id);

    if (m_controllerOption)
        if (auto* control = dynamic_cast<XControlSchematicContainer*>(project->XgetProjectControlSchematicContainer()))
        {
            unsigned int parameters = 0, meters = 0;
            if (! control->XgenerateNetlistParam(parameters, meters, C_controlParameterLimit, C_controlMeterLimit, m_netlist.get(),
                                                 status, message))
            {
                xclearCompiledImages();
                return false;
            }
        }

    if (! XgenericCompileDSPDevice(this, XgetAllChildrenArray(), name, physical, m_netlist.get(), m_preset.get(), m_schematic.get(),
                                   m_3rdPartyConfig.get(), m_associatedDevices, m_lorrinConfigHash, status, message))
    {
        xclearCompiledImages();
        return false;
    }

    m_netlist->XenableDravikDSPOptions(m_webOption, m_scheduleOption, m_controllerOption);
    xgenerateDeviceCardConfigInfo(m_netlist.get());

    if (! physical->XisDeviceOnline())
        return true;

    targetOnline = true;
    if (XgetSchematicSamplingRate() != physical->XgetPhysicalDeviceSamplingRate())
    {
        netlistChange = OrvaneDSPNetlistModifiedType_SamplingRate;
        return true;
    }
    if (m_netlist->XgetHash() != physical->XgetPhysicalDeviceNetlistHash()
        || m_schematic->XgetHash() != physical->XgetPhysicalDeviceSchematicHash()
        || m_lorrinConfigHash != physical->XgetPhysicalLorrinConfigFileHash())
    {
        netlistChange = OrvaneDSPNetlistModifiedType_Modified;
        return true;
    }
    m_preset->XgenerateAllHash();
    netlistChange = OrvaneDSPNetlistModifiedType_Same;
    for (int preset = 0; preset < C_presetCount; ++preset)
        if (m_preset->XgetHash(static_cast<std::uint16_t>(preset))
            != physical->XgetPhysicalDevicePresetHash(static_cast<std::uint16_t>(preset)))
        {
            netlistChange = OrvaneDSPNetlistModifiedType_Modified;
            break;
        }
    return true;
}

bool XDravikDSPDevice::XgenericCompileDSPDevice(XBaseDevice* device, const juce::Array<XBaseObject*>& children,
                                                const juce::String& deviceName, XPhysicalDevice* physicalDevice,
                                                XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                                XDSPOrvaneSchematic* schematic, XDSPOrvane3rdPartyControlConfig* config,
                                                const juce::Array<XBaseDevice*>& associatedControlDevices,
                                                juce::String& lorrinHash, OrvaneResultStatus& status, juce::String& message)
{
    auto* physical = dynamic_cast<XDravikDSPPhysicalDevice*>(physicalDevice);
    if (physical == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }

    XSchematicContainer* design = nullptr;
    for (auto* child : children)
        if ((design = dynamic_cast<XSchematicContainer*>(child)) != nullptr)
            break;
    if (design == nullptr)
    {
        message += line(69, deviceName);
        status = OrvaneResultStatus_Error;
        return false;
    }
    if (! design->XvalidateDSPModules(device, physicalDevice, message))
    {
        message = literal(125) + "\"" + deviceName + "\"\n\n" + message + literal(126);
        return false;
    }
    if (! design->XcompileSchematic(device, netlist, preset, config, status, message))
        return false;

    const auto id = static_cast<long long>(physical->XgetDeviceID());
    if (! schematic_lists::XstoreSchematicImage(design, XgetDeviceTransferFile(id, C_schematicFileName), schematic, deviceName,
                                                "XDravikDSPDevice::XgenericCompileDSPDevice", C_internalErrorCode, status, message))
        return false;

    lorrinHash.clear();
    if (associatedControlDevices.isEmpty())
        return true;

    const juce::File lorrin = XgetDeviceTransferFile(id, C_lorrinConfigFileName);
    bool footerWritten = false;
    const bool written = XwriteTransferFileWhole(lorrin, [&](juce::FileOutputStream& stream) {
        if (! XXMLUtility::XwriteXMLHeader(&stream, static_cast<OrvaneXMLType>(4)))
        {
            XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XgenericCompileDSPDevice: Error writing header");
            return false;
        }
        for (auto* associated : associatedControlDevices)
            if (auto* control = dynamic_cast<XDravikControlDevice*>(associated))
                control->XupdateXML(&stream, true, false, false);
        if (! XXMLUtility::XwriteXMLFooter(&stream))
        {
            XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XgenericCompileDSPDevice: Error writing footer");
            return false;
        }
        return footerWritten = true;
    });
    if (! written)
    {
        // The footer reached the stream but not the disk whole (the disk took only a part of
        // the buffered bytes): a configuration cut short would be uploaded as the device's
        // own, so it fails like a footer that could not be written.
        if (footerWritten)
            XLogger::Xlog(XLOG_ERROR, "XDravikDSPDevice::XgenericCompileDSPDevice: Error writing footer");
        return false;
    }
    lorrinHash = XUtility::XgenerateFileHashCode(lorrin);
    return true;
}

bool XDravikDSPDevice::xgenerateDeviceCardConfigInfo(XDSPOrvaneNetlist* netlist)
{
    auto* dravik = dynamic_cast<XDSPDravikNetlist*>(netlist);
    const auto* definition = xdravikDefinition();
    if (dravik == nullptr || definition == nullptr || ! (definition->XisIOCardConfigurable() || definition->XisHardcodeCardConfig()))
        return true;

    dravik->XclearCardConfig();
    if (definition->XisHardcodeCardConfig())
    {
        const auto& cards = definition->XgetHardcodeCardConfig();
        dravik->XsetHardcodeCardConfig(static_cast<unsigned int>(cards.size()), cards);
        return true;
    }
    const int slots = juce::jmin(definition->XgetDeviceMaxIOSlots(), static_cast<int>(XDSPDravikNetlist::C_maxCards));
    for (int slot = 0; slot < slots; ++slot)
        dravik->XaddCardIDToList(static_cast<int>(XgetOptionCardID(slot)));
    return true;
}

bool XDravikDSPDevice::XcheckSchedulerConfigChanged(const juce::String& hash) const
{
    const auto* physical = dynamic_cast<const XDravikDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
    if (physical == nullptr)
        return false;
    return m_scheduleOption != physical->XgetPhysicalDeviceSchedulerEnabled()
           || (m_scheduleOption && hash != physical->XgetPhysicalDeviceSchedulerHash());
}

bool XDravikDSPDevice::XcheckControllerConfigChanged(const juce::String& hash) const
{
    const auto* physical = dynamic_cast<const XDravikDSPPhysicalDevice*>(XgetMappedPhysicalDevice());
    if (physical == nullptr)
        return false;
    return m_controllerOption != physical->XgetPhysicalDeviceControllerEnabled()
           || (m_controllerOption && hash != physical->XgetPhysicalDeviceControllerHash());
}

// ---- Push ------------------------------------------------------------------------------------------

void XDravikDSPDevice::xfillNetworkRoutes(XDSPDravikNetlist& netlist)
{
    constexpr int routes = static_cast<int>(XDSPDravikNetlist::C_networkConfigEntries);
    unsigned int size = 0;
    if (netlist.XgetNetworkLogicBuffer(size) == nullptr || netlist.XgetNetworkVoltageBuffer(size) == nullptr)
        return;

    // Each port names its own source, as the system wiring knows it.
    int logic = 0, voltage = 0;
    for (int i = 0; i < XgetNumberOfInputConnection(); ++i)
    {
        const XIO* port = XgetInputPoint(i);
        const auto* gpio = dynamic_cast<const XDeviceNetworkGPIOPoint*>(port);
        if (gpio == nullptr)
            continue;
        unsigned long long source = 0;
        int point = 0;
        if (port->XgetPointType() == C_networkLogicPointType)
        {
            if (logic >= routes)
                continue;
            gpio->XgetConnectedNetworkGPIOInfo(source, point);
            netlist.XsetNetworkLogicConfig(logic++, source, point);
        }
        else if (port->XgetPointType() == C_networkControlPointType)
        {
            if (voltage >= routes)
                continue;
            gpio->XgetConnectedNetworkGPIOInfo(source, point);
            netlist.XsetNetworkVoltageConfig(voltage++, source, point);
        }
    }
    for (; logic < routes; ++logic)
        netlist.XsetNetworkLogicConfig(logic, 0, 0);
    for (; voltage < routes; ++voltage)
        netlist.XsetNetworkVoltageConfig(voltage, 0, 0);
}

void XDravikDSPDevice::xaddControllerFiles(XDSPDravikNetlist& netlist, XBaseObject* controlSchematic)
{
    auto* control = dynamic_cast<XControlSchematicContainer*>(controlSchematic);
    if (control == nullptr)
        return;

    juce::Array<OrvaneObjectID> protocols;
    control->XdetermineGenericProtocol(protocols);
    netlist.XclearGenericProtocol();
    if (! protocols.isEmpty())
    {
        const juce::File file = XgetDeviceTransferFile(XgetMappedDeviceID(), C_genericProtocolFileName);
        const auto* library = XDefinitionLibraryManager::XgetInstance();
        const bool written = XwriteTransferFileWhole(file, [&](juce::FileOutputStream& stream) {
            if (! library->XexportGenericProtocolXMLHeader(&stream))
                return false;
            // A protocol the library no longer holds writes nothing; a write that breaks off
            // shows when the file is flushed.
            for (auto protocol : protocols)
                library->XexportGenericProtocolXML(&stream, static_cast<unsigned int>(protocol));
            return library->XexportGenericProtocolXMLFooter(&stream);
        });
        juce::MemoryBlock bytes;
        // A file cut short is not taken: the controller gets no description rather than a part
        // of one, and the push goes on, its other blocks working as designed.
        if (written && file.loadFileAsData(bytes))
        {
            if (unsigned char* buffer = netlist.XcreateGenericProtocolBuffer(static_cast<unsigned int>(bytes.getSize())))
                std::memcpy(buffer, bytes.getData(), bytes.getSize());
        }
        else
        {
            XLogger::Xlog(XLOG_WARNING, "XDravikDSPDevice::XpushProjectToPhysicalDevice: Cannot export the generic protocols of device "
                                            + XgetComponentName() + " into " + file.getFullPathName() + ", pushed without them");
        }
    }

    juce::Array<unsigned int> drivers;
    control->XgetListOfLocallyInstalledLuaDriverID(drivers);
    if (! drivers.isEmpty())
    {
        juce::StringArray ids;
        for (auto driver : drivers)
            ids.add(juce::String(driver));
        netlist.XsetLuaDriverList(ids.joinIntoString(" "));
    }
}

bool XDravikDSPDevice::XpushProjectToPhysicalDevice(juce::Array<XPhysicalDevice*>& pushed, bool force, bool skipDante,
                                                    juce::String& message)
{
    const juce::String name = XgetComponentName();
    if (XgetMappedDeviceID() == 0 || XgetMappedPhysicalDevice() == nullptr)
    {
        xclearCompiledImages();
        message += notMapped(name);
        return false;
    }

    if (m_netlist != nullptr)
        xfillNetworkRoutes(*m_netlist);

    XgetDeviceTransferFile(XgetMappedDeviceID(), C_genericProtocolFileName).deleteFile();
    XDeviceProject* project = XgetDeviceProject();
    if (m_controllerOption && m_netlist != nullptr && project != nullptr && project->XgetProjectControlSchematicContainer() != nullptr)
        xaddControllerFiles(*m_netlist, project->XgetProjectControlSchematicContainer());

    const juce::String projectFile = project != nullptr ? project->XgetProjectFileName() : juce::String();
    const bool loaded = XgenericPushProjectToPhysicalDevice(name, projectFile, XgetAllChildrenArray(), XgetMappedDeviceID(),
                                                            XgetMappedPhysicalDevice(), m_netlist.get(), m_preset.get(),
                                                            m_schematic.get(), m_3rdPartyConfig.get(), ! m_associatedDevices.isEmpty(),
                                                            pushed, force, message);
    // The proxy holds its own references for the transfer.
    xclearCompiledImages();
    return loaded && XDravikDevice::XpushProjectToPhysicalDevice(pushed, force, skipDante, message);
}

bool XDravikDSPDevice::XgenericPushProjectToPhysicalDevice(const juce::String& deviceName, const juce::String& projectFileName,
                                                           const juce::Array<XBaseObject*>& children, long long,
                                                           XPhysicalDevice* physicalDevice, XDSPOrvaneNetlist* netlist,
                                                           XDSPOrvanePreset* preset, XDSPOrvaneSchematic* schematic,
                                                           XDSPOrvane3rdPartyControlConfig* config, bool hasAssociatedControlDevices,
                                                           juce::Array<XPhysicalDevice*>& pushed, bool force, juce::String& message)
{
    auto* physical = dynamic_cast<XDravikDSPPhysicalDevice*>(physicalDevice);
    if (physical == nullptr)
    {
        message += notMapped(deviceName);
        return false;
    }
    if (netlist == nullptr || preset == nullptr || schematic == nullptr || config == nullptr)
    {
        message += line(68, deviceName);
        return false;
    }
    if (std::none_of(children.begin(), children.end(), [](XBaseObject* child) { return dynamic_cast<XSchematicContainer*>(child) != nullptr; }))
    {
        message += line(69, deviceName);
        return false;
    }
    pushed.add(physicalDevice);
    if (! physical->XloadDeviceNetlistSchematic(netlist, preset, schematic, config, hasAssociatedControlDevices, deviceName,
                                                projectFileName, force))
    {
        message += line(67, deviceName);
        return false;
    }
    return true;
}
