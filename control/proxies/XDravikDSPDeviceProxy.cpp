#include "proxies/XDravikDSPDeviceProxy.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XCheckedNumber.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XDravikFirmware.h"
#include "proxies/XDravikDeviceProxyManager.h"
#include "proxies/XProxyClock.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <memory>
#include <thread>

std::atomic<OrvaneDSPDeviceProxyBehaviour> XDravikDSPDeviceProxy::C_proxyBehaviour { OrvaneDSPDeviceProxyBehaviour_ReadAll };
std::mutex XDravikDSPDeviceProxy::C_deviceLoadingLock;
int XDravikDSPDeviceProxy::C_concurrentProcessing = 0;
const juce::Array<OrvaneDSPSamplingRate> XDravikDSPDeviceProxy::C_emptySamplingRateList;

namespace
{
XDravikService* service()
{
    return XDravikService::XgetInstance();
}

const juce::String C_deploy = "XDravikDSPDeviceProxy->xloadDeviceNetlistPresetSchematic: ";
const juce::String C_online = "XDravikDSPDeviceProxy->xcheckDSPDeviceOnlineAction: ";
const juce::String C_firmware = "XDravikDSPDeviceProxy::xloadDeviceFirmware: ";
const juce::String C_command = "XDravikDSPDeviceProxy->XperformRemoteCommand: ";

bool fail(const juce::String& line)
{
    XLogger::Xlog(XLOG_ERROR, line);
    return false;
}

juce::File settingsFile(const juce::String& name)
{
    return juce::File(XSystemSetting::XgetInstance()->XgetSettingsFilePath(name));
}

/** The first position at which two equal-sized buffers differ, or -1. */
long long firstDifference(const unsigned char* a, const unsigned char* b, unsigned int size)
{
    for (unsigned int i = 0; i < size; ++i)
        if (a[i] != b[i])
            return i;
    return -1;
}
} // namespace

XDravikDSPDeviceProxy::XDravikDSPDeviceProxy(XDeviceID* identity) : XDravikDeviceProxy(identity)
{
    m_periodicReadCounter = XProxyClock::XperiodicReadPhase(XSystemSetting::XgetInstance()->m_dspPeriodicRead);
}

XDravikDSPDeviceProxy::~XDravikDSPDeviceProxy()
{
    xdeReferenceAllDSPProxyObject();
}

// ---- Identity accessors -------------------------------------------------------------------------

juce::String XDravikDSPDeviceProxy::XgetDeviceNetlistHash() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetDeviceNetlistHash() : juce::String();
}

juce::String XDravikDSPDeviceProxy::XgetDeviceSchematicHash() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetDeviceSchematicHash() : juce::String();
}

juce::String XDravikDSPDeviceProxy::XgetDevicePresetHash(unsigned short n) const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetDevicePresetHash(n) : juce::String();
}

bool XDravikDSPDeviceProxy::XgetDeviceSchedulerEnabled() const
{
    const auto* id = xid();
    return id != nullptr && id->XgetSchedulerEnable();
}

bool XDravikDSPDeviceProxy::XgetDeviceControllerEnabled() const
{
    const auto* id = xid();
    return id != nullptr && id->XgetControllerEnable();
}

juce::String XDravikDSPDeviceProxy::XgetDeviceSchedulerHash() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetSchedulerHash() : juce::String();
}

juce::String XDravikDSPDeviceProxy::XgetDeviceControllerHash() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetControllerHash() : juce::String();
}

juce::String XDravikDSPDeviceProxy::XgetDeviceProjectFileHash() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetProjectFileHash() : juce::String();
}

juce::String XDravikDSPDeviceProxy::XgetDeviceLorrinConfigFileHash() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetLorrinConfigHash() : juce::String();
}

juce::String XDravikDSPDeviceProxy::XgetDeviceSchematicFileName()
{
    return m_schematic.XgetSchematicFileName();
}

unsigned char* XDravikDSPDeviceProxy::XgetDeviceSchematicBuffer(unsigned int* size)
{
    std::uint32_t length = 0;
    unsigned char* bytes = m_schematic.XgetSchematicBuffer(length);
    if (size != nullptr)
        *size = length;
    return bytes;
}

bool XDravikDSPDeviceProxy::XexportDeviceSchematicToFile(juce::File& file)
{
    return m_schematic.XwriteToFile(file);
}

void XDravikDSPDeviceProxy::XobtainDeviceSchematicAndPresetData(XDSPDravikNetlist*& netlist, XDSPOrvaneSchematic*& schematic,
                                                                XDSPDravikPreset*& preset)
{
    netlist = &m_netlist;
    schematic = &m_schematic;
    preset = &m_preset;
}

// ---- Usage ----------------------------------------------------------------------------------------

int XDravikDSPDeviceProxy::XgetDeviceTemperature() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetDeviceTemperature() : 0;
}

int XDravikDSPDeviceProxy::XgetDeviceDSPWriteErrorCount() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetDeviceDSPWriteErrorCount() : 0;
}

void XDravikDSPDeviceProxy::XgetDeviceMemoryUsage(int& dm1, int& dm2, int& pm1, int& pm2, int& em1, int& em2) const
{
    const auto* id = xid();
    if (id == nullptr)
        return;
    dm1 = id->XgetDeviceUsedDM1();
    dm2 = id->XgetDeviceUsedDM2();
    pm1 = id->XgetDeviceUsedPM1();
    pm2 = id->XgetDeviceUsedPM2();
    em1 = id->XgetDeviceUsedEM1();
    em2 = id->XgetDeviceUsedEM2();
}

OrvaneDSPSamplingRate XDravikDSPDeviceProxy::XgetDeviceSamplingRate() const
{
    const auto* id = xid();
    return id != nullptr ? id->XgetDeviceSamplingRate() : DSP_SAMPLING_RATE_48K;
}

bool XDravikDSPDeviceProxy::XhasDanteOptionCardInstalled() const
{
    const auto* id = xid();
    return id != nullptr && id->XgetCardDanteID() != 0;
}

const juce::Array<OrvaneDSPSamplingRate>& XDravikDSPDeviceProxy::XgetDeviceSupportedSamplingRate() const
{
    const auto* definition = XgetDeviceDefinitionCache();
    return definition != nullptr ? definition->XgetSupportedSamplingRate() : C_emptySamplingRateList;
}

bool XDravikDSPDeviceProxy::xreadDeviceUsageInfo()
{
    auto* id = xid();
    if (id == nullptr)
        return false;
    int temperature = 0, pm1 = 0, dm1 = 0, em1 = 0, pm2 = 0, dm2 = 0, em2 = 0, writeErrors = 0;
    if (!service()->XreadDeviceResourceInfo(id, temperature, pm1, dm1, em1, pm2, dm2, em2, writeErrors))
        return false;
    id->XsetDeviceMemoryUsage(dm1, dm2, pm1, pm2, em1, em2);
    id->XsetDeviceTemperature(temperature);
    id->XsetDeviceDSPWriteErrorCount(writeErrors);
    XsendActionMessage(XProxyAction_DeviceStatus);
    return true;
}

bool XDravikDSPDeviceProxy::xsetDeviceSamplingRate(OrvaneDSPSamplingRate rate)
{
    if (!xperformClearAllUserData())
        return false;
    // The device restarts its cores after clearing; the rate is only taken once it has.
    XProxyClock::XsleepMs(3000);
    return service()->XsendDeviceSamplingRateSetRequest(xid(), rate);
}

bool XDravikDSPDeviceProxy::xperformClearAllUserData()
{
    if (!XDravikDeviceProxy::xperformClearAllUserData())
        return false;
    m_preset.XclearAllPreset();
    return true;
}

void XDravikDSPDeviceProxy::XupdateDeviceFirmwareStatus()
{
    XDravikDeviceProxy::XupdateDeviceFirmwareStatus();
    const auto* definition = XgetDeviceDefinitionCache();
    const auto* id = xid();
    if (definition == nullptr || id == nullptr)
        return;
    const bool current = XUtility::XcheckDeviceVersion(definition->XgetMinimumMainBoardFWVersion(),
                                                       id->XextractMainBoardVersionFromVersionString());
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_MAIN_BOARD_FW_OUTDATED, !current);
}

// ---- Loading state --------------------------------------------------------------------------------

std::uint64_t XDravikDSPDeviceProxy::xbeginLoading(int steps)
{
    return xbeginLoad(steps);
}

void XDravikDSPDeviceProxy::xendLoading(std::uint64_t load)
{
    xendLoad(load, true);
}

// ---- Firmware -------------------------------------------------------------------------------------

bool XDravikDSPDeviceProxy::xloadDeviceFirmware(XOrvaneFirmware* firmware)
{
    auto* dravik = dynamic_cast<XDravikFirmware*>(firmware);
    if (dravik == nullptr || firmware->XgetFirmwareType() != OrvaneFirmwareType_Dravik)
        return XDravikDeviceProxy::xloadDeviceFirmware(firmware);

    auto* id = xid();
    const auto* definition = XgetDeviceDefinitionCache();
    if (id == nullptr || definition == nullptr || definition->XgetBootID() == 0)
        return fail(C_firmware + "Invalid Device ID object");

    const bool newCommand = XDravikFirmware::XsupportNewNetworkUpgradeCommand(id->XgetDeviceVersion());
    const juce::String mainVersion = id->XextractMainBoardVersionFromVersionString();
    const bool mainUpgradable = XDravikFirmware::XsupportNetworkMainBoardUpgrade(definition->XgetBootID(), mainVersion);
    const auto type = dravik->XgetDravikFirmwareUpgradeType();

    struct Part
    {
        const char* deviceFile;
        const unsigned char* image;
        unsigned int size;
        const char* validationPrefix;
    };
    std::vector<Part> parts;
    bool cpu = false, main = false, xfw = false, allIO = false;
    unsigned int size = 0;
    if (type == OrvaneDravikFWUpgradeType_CPU || type == OrvaneDravikFWUpgradeType_CPUAndMainBoard)
    {
        const unsigned char* image = dravik->XgetFirmwareBuffer(size);
        if (image == nullptr || size == 0)
            return fail(C_firmware + "Invalid CPU firmware buffer size!");
        parts.push_back({ C_cpuFirmwareFileName, image, size, "CPU FW Validation error at positoin :" });
        cpu = true;
    }
    if (mainUpgradable && (type == OrvaneDravikFWUpgradeType_MainBoard || type == OrvaneDravikFWUpgradeType_CPUAndMainBoard)
        && mainVersion != dravik->XgetMainFirmwareVersion())
    {
        const unsigned char* image = dravik->XgetMainFirmwareBuffer(size);
        if (image == nullptr || size == 0)
            return fail(C_firmware + "Invalid main board firmware buffer size!");
        parts.push_back({ C_mainBoardFirmwareFileName, image, size, "Main board Validation error at positoin :" });
        main = true;
    }
    if (type == OrvaneDravikFWUpgradeType_FrontPanelOrIOCard)
    {
        const unsigned char* image = dravik->XgetXfwFirmwareBuffer(size);
        if (image == nullptr || size == 0)
            return fail(C_firmware + "Invalid Front Panel or IO card firmware buffer size!");
        parts.push_back({ C_xfwFirmwareFileName, image, size, "Front Panel or IO card Validation error at positoin :" });
        xfw = true;
    }
    if (type == OrvaneDravikFWUpgradeType_AllIOCards)
    {
        const unsigned char* image = dravik->XgetFirmwareBuffer(size);
        if (image == nullptr || size == 0)
            return fail(C_firmware + "Invalid All IO card firmware buffer size!");
        parts.push_back({ C_allIOCardFirmwareFileName, image, size, "All IO card Validation error at positoin :" });
        allIO = true;
    }

    const std::uint64_t load = xbeginLoading(2 * static_cast<int>(parts.size()));
    {
        std::vector<juce::HeapBlock<unsigned char>> readBacks(parts.size());
        for (size_t i = 0; i < parts.size(); ++i)
        {
            readBacks[i].malloc(parts[i].size);
            if (!service()->XloadDeviceFile(id, parts[i].deviceFile, parts[i].image, parts[i].size)
                || !service()->XreadDeviceFile(id, parts[i].deviceFile, readBacks[i].get(), parts[i].size))
            {
                xendLoading(load);
                return fail(C_firmware + "error loading device firmware!");
            }
        }
        for (size_t i = 0; i < parts.size(); ++i)
        {
            const long long at = firstDifference(parts[i].image, readBacks[i].get(), parts[i].size);
            if (at >= 0)
            {
                xendLoading(load);
                return fail(C_firmware + parts[i].validationPrefix + juce::String(at) + " value:"
                            + juce::String(static_cast<int>(parts[i].image[at])) + " device value:"
                            + juce::String(static_cast<int>(readBacks[i][at])));
            }
        }
    } // the read-back buffers go before the upgrade is requested

    int announced = static_cast<int>(type);
    if (cpu && main)
        announced = OrvaneDravikFWUpgradeType_CPUAndMainBoard;
    else if (cpu)
        announced = OrvaneDravikFWUpgradeType_CPU;
    else if (xfw)
        announced = OrvaneDravikFWUpgradeType_FrontPanelOrIOCard;
    else if (allIO)
        announced = OrvaneDravikFWUpgradeType_AllIOCards;

    if (newCommand)
    {
        if (!service()->XsendDeviceFirmwareUpgradeSetRequest(id, announced))
        {
            xendLoading(load);
            return fail(C_firmware + "error sending upgrade SETSTR command!");
        }
    }
    else if (cpu && !service()->XsendDeviceFirmwareUpgradeRunRequest(id))
    {
        xendLoading(load);
        return fail(C_firmware + "error sending upgrade Upgrade Run command!");
    }
    // The device now restarts into the upgrade: the loading flag shows it until it is back.
    return true;
}

// ---- Commands -------------------------------------------------------------------------------------

bool XDravikDSPDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
    case XProxyCommand_DeviceOnline:
        return xcameOnline();
    case XProxyCommand_DeviceOffline:
        return xwentOffline();
    case XProxyCommand_ReadAllDSPValues:
        return XupdateAllDSPValueFromNetwork();
    case XProxyCommand_ReadUsage:
        if (!xreadDeviceUsageInfo())
            return fail(C_command + "Error reading device usage info");
        return true;
    default:
        return XDravikDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XDravikDSPDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    switch (command)
    {
    case XProxyCommand_RecallPreset:
        return xid() != nullptr && service()->XsendDevicePresetRecall(xid(), static_cast<unsigned int>(static_cast<int>(a1)));
    case XProxyCommand_FetchDiagnosticFile:
        return xreadDeviceFileToLocalFile(C_diagnosticFileName, a1.toString(), false);
    case XProxyCommand_SetSamplingRate:
        return xsetDeviceSamplingRate(static_cast<OrvaneDSPSamplingRate>(static_cast<int>(a1)));
    case XProxyCommand_FetchProjectBackup:
        return xreadDeviceFileToLocalFile(C_projectBackupFileName, a1.toString(), true);
    case XProxyCommand_FetchTouchPanelConfig:
        return xreadDeviceFileToLocalFile(C_lorrinConfigFileName, a1.toString(), false);
    default:
        return XDravikDeviceProxy::XperformRemoteCommand(command, a1);
    }
}

bool XDravikDSPDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                                  const juce::var& a3, const juce::var& a4, const juce::var& a5,
                                                  const juce::var& a6, const juce::var& a7)
{
    if (command == XProxyCommand_LoadNetlistPresetSchematic || command == XProxyCommand_ForceLoadNetlistPresetSchematic)
    {
        const juce::var arguments[] = { a1, a2, a3, a4, a5, a6, a7 };
        return xdeploy(arguments, command == XProxyCommand_ForceLoadNetlistPresetSchematic);
    }
    return XDravikDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4, a5, a6, a7);
}

// ---- Load limiter -----------------------------------------------------------------------------------

void XDravikDSPDeviceProxy::XstartConcurrentProcessing()
{
    for (;;)
    {
        bool counted = false;
        {
            const std::lock_guard<std::mutex> guard(C_deviceLoadingLock);
            if (C_concurrentProcessing < C_maxConcurrentDeployments)
            {
                ++C_concurrentProcessing;
                counted = true;
            }
        }
        XProxyClock::XsleepMs(20);
        if (counted)
            return;
    }
}

void XDravikDSPDeviceProxy::XreleaseConcurrentProcessing()
{
    const std::lock_guard<std::mutex> guard(C_deviceLoadingLock);
    if (C_concurrentProcessing > 0)
        --C_concurrentProcessing;
}

int XDravikDSPDeviceProxy::XgetConcurrentProcessingCount()
{
    const std::lock_guard<std::mutex> guard(C_deviceLoadingLock);
    return C_concurrentProcessing;
}

// ---- Deployment -------------------------------------------------------------------------------------

bool XDravikDSPDeviceProxy::xdeploy(const juce::var* arguments, bool force)
{
    auto* netlist = dynamic_cast<XDSPOrvaneNetlist*>(arguments[0].getObject());
    auto* schematic = dynamic_cast<XDSPOrvaneSchematic*>(arguments[1].getObject());
    auto* preset = dynamic_cast<XDSPOrvanePreset*>(arguments[2].getObject());
    auto* config = dynamic_cast<XDSPOrvane3rdPartyControlConfig*>(arguments[3].getObject());
    if (netlist == nullptr || schematic == nullptr || preset == nullptr || config == nullptr)
        return false;

    // Counted out however the deployment ends.
    struct Admission
    {
        Admission() { XstartConcurrentProcessing(); }
        ~Admission() { XreleaseConcurrentProcessing(); }
    };
    bool deployed = false;
    {
        const Admission admitted;
        deployed = xloadDeviceNetlistPresetSchematic(netlist, preset, schematic, config, static_cast<bool>(arguments[4]),
                                                     arguments[5].toString(), arguments[6].toString(), force);
    }
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_LOAD_ERROR, !deployed);
    return deployed;
}

void XDravikDSPDeviceProxy::XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition)
{
    XDravikDeviceProxy::XsetDeviceDefinitionCache(definition);
    auto* id = xid();
    if (id == nullptr || definition == nullptr)
        return;
    const juce::String device = id->XgetDeviceName();

    m_netlist.XinitializeNetlistHeader(id->XgetDeviceID(), static_cast<unsigned int>(definition->XgetDeviceNumberOfDSPCore()));
    if (!m_netlist.XloadFromCacheFile() || m_netlist.XgenerateHash() != id->XgetDeviceNetlistHash())
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy::XsetDeviceDefinitionCache: netlist local cache and hash mismatch. Device : " + device);
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy::XsetDeviceDefinitionCache: clearing device ID netlist hash value");
        id->XsetDeviceNetlistHash({});
    }

    m_schematic.XsetDeviceID(id->XgetDeviceID(), {}, XDSPOrvaneSchematic::C_defaultPowerOnPreset);
    if (!m_schematic.XloadFromCacheFile() || m_schematic.XgenerateHash() != id->XgetDeviceSchematicHash()
        || static_cast<std::uint32_t>(m_schematic.XgetSchematicSize()) != id->XgetDeviceSchematicSize())
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy::XsetDeviceDefinitionCache: schematic local cache and hash mismatch. Device : " + device);
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy::XsetDeviceDefinitionCache: clearing device ID schematic hash value");
        id->XsetDeviceSchematicHash({});
    }

    m_preset.XsetDeviceID(id->XgetDeviceID());
    if (!m_preset.XloadFromCacheFile())
        XLogger::Xlog(XLOG_ERROR, "XDravikDSPDeviceProxy::XsetDeviceDefinitionCache: Error loading preset local cache");
    m_preset.XgenerateAllHash();

    m_3rdPartyConfig.XsetDeviceID(id->XgetDeviceID());
}

bool XDravikDSPDeviceProxy::xsendLocalFile(XDravikDeviceID* id, const juce::File& local, const juce::String& deviceFile,
                                           bool& sent)
{
    sent = false;
    juce::MemoryBlock data;
    if (!local.existsAsFile() || !local.loadFileAsData(data))
        return true;
    sent = true;
    return service()->XloadDeviceFile(id, deviceFile, data.getData(), static_cast<std::uint32_t>(data.getSize()));
}

bool XDravikDSPDeviceProxy::xloadDeviceNetlistPresetSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* preset,
                                                              XDSPOrvaneSchematic* schematic,
                                                              XDSPOrvane3rdPartyControlConfig* config, bool lorrinConfig,
                                                              const juce::String& name, const juce::String& projectFileName,
                                                              bool force)
{
    if (netlist == nullptr || preset == nullptr || schematic == nullptr || config == nullptr)
        return fail(C_deploy + "Null netlist, preset, schematic or config passed in!");
    auto* id = xid();
    if (id == nullptr)
        return fail(C_deploy + "Invalid Device ID object");

    unsigned int netlistSize = 0;
    unsigned char* netlistBytes = netlist->XgetFilledNetlistBuffer(netlistSize);
    std::uint32_t schematicSize = 0;
    unsigned char* schematicBytes = schematic->XgetSchematicBuffer(schematicSize);
    const juce::String netlistHash = netlist->XgenerateHash();
    const juce::String schematicHash = schematic->XgenerateHash();

    bool loadNetlist = true;
    if (!force)
    {
        juce::String projectID, deviceNetlistHash, deviceSchematicHash;
        std::uint32_t deviceNetlistSize = 0, deviceSchematicSize = 0;
        if (!service()->XreadDeviceConfigInfo(id, projectID, deviceNetlistHash, deviceNetlistSize, deviceSchematicHash,
                                              deviceSchematicSize))
            return fail(C_deploy + "error reading Netlist or Schematic info!");
        if (netlistHash == deviceNetlistHash && schematicSize == deviceSchematicSize && schematicHash == deviceSchematicHash)
        {
            XLogger::Xlog(XLOG_INFO, C_deploy + "No need to load same netlist to device. Return.");
            loadNetlist = false;
        }
    }

    // Presets: what the mirror holds is what the device holds.
    juce::StringArray mirrored;
    for (unsigned short n = 0; n < XDSPOrvanePreset::C_maxSystemPreset; ++n)
        mirrored.add(m_preset.XgetHash(n));
    preset->XgenerateAllHash();
    juce::Array<std::uint16_t> changed, removed;
    for (unsigned short n = 0; n < XDSPOrvanePreset::C_maxSystemPreset; ++n)
    {
        if (preset->XhasPreset(n))
        {
            if (preset->XgetHash(n) != mirrored[n])
                changed.add(n);
        }
        else if (mirrored[n].isNotEmpty())
        {
            removed.add(n);
        }
    }
    const bool presetsChanged = !changed.isEmpty() || !removed.isEmpty();

    std::uint32_t configSize = 2;
    const unsigned char noConfig[2] = { 0, 0 };
    const unsigned char* configBytes = noConfig;
    if (config->XgetNumOfConfig() != 0)
        configBytes = config->XgetConfigBuffer(configSize);

    // The loading flag and the progress are cleared however the deployment ends: a flag left
    // set would show the device as loading for ever.
    struct LoadingEnd
    {
        XDravikDSPDeviceProxy& proxy;
        std::uint64_t load;
        ~LoadingEnd() { proxy.xendLoading(load); }
    };
    const LoadingEnd loadingEnd { *this, xbeginLoading((loadNetlist ? 5 : 1) + (presetsChanged ? 2 * changed.size() : 0) + 2) };

    if (loadNetlist)
    {
        const juce::String blank = juce::String::repeatedString(" ", 32);
        if (!service()->XsendDeviceNetlistInitRequest(id) || !service()->XsetDeviceConfigInfo(id, {}, blank, 0, blank, 0)
            || !service()->XloadDeviceNetlist(id, netlistBytes, netlistSize)
            || !service()->XloadDeviceSchematic(id, schematicBytes, schematicSize)
            || !service()->XsetDeviceConfigInfo(id, schematic->XgetProjectID(), netlistHash, netlistSize, schematicHash,
                                                schematicSize))
            return fail(C_deploy + "error updating device Netlist/Schematic!");
        if (auto* dravik = dynamic_cast<XDSPDravikNetlist*>(netlist))
        {
            unsigned int cards = 0;
            const int* cardBytes = dravik->XgetCardConfigBuffer(cards);
            if (cardBytes != nullptr && cards != 0 && !service()->XloadDeviceCardConfigInfo(id, cardBytes, cards))
                return fail(C_deploy + "error loading card config to device");
        }
    }

    if (presetsChanged)
    {
        for (const auto n : changed)
        {
            unsigned int length = 0;
            const unsigned char* bytes = preset->XgetFilledPresetBuffer(n, length);
            if (bytes == nullptr || length == 0 || !service()->XloadDevicePresetData(id, n, bytes, length))
                return fail(C_deploy + "error loading preset data for Preset ID:" + juce::String(n));
        }
        if (!removed.isEmpty() && !service()->XremoveDevicePreset(id, removed))
            return fail(C_deploy + "error deleting old preset data");
    }

    if (!service()->XloadDevice3rdPartyConfig(id, configBytes, configSize))
        return fail(C_deploy + "error updating device 3rd Party Config!");

    if (auto* dravik = dynamic_cast<XDSPDravikNetlist*>(netlist))
    {
        unsigned int size = 0;
        const unsigned char* logic = dravik->XgetNetworkLogicBuffer(size);
        if (logic != nullptr && size != 0 && !service()->XloadDeviceFile(id, C_networkLogicFileName, logic, size))
            XLogger::Xlog(XLOG_ERROR, C_deploy + "error uploading Logic network config buffer");
        const unsigned char* voltage = dravik->XgetNetworkVoltageBuffer(size);
        if (voltage != nullptr && size != 0 && !service()->XloadDeviceFile(id, C_networkVoltageFileName, voltage, size))
            XLogger::Xlog(XLOG_ERROR, C_deploy + "error uploading Voltage network config buffer");
    }

    const auto& groups = schematic->XgetProjectGroupIDList();
    if (groups.isEmpty())
        return fail(C_deploy + "error updating empty device group ID!");
    {
        const int count = juce::jmin(groups.size(), C_maxGroupIDs);
        juce::MemoryBlock groupBytes(static_cast<size_t>(8 * count));
        auto* out = static_cast<unsigned char*>(groupBytes.getData());
        for (int i = 0; i < count; ++i)
        {
            const auto value = static_cast<std::uint64_t>(groups[i]);
            for (int b = 0; b < 8; ++b)
                out[8 * i + b] = static_cast<unsigned char>(value >> (56 - 8 * b));
        }
        if (!service()->XloadDeviceGroupID(id, groupBytes.getData(), static_cast<std::uint32_t>(groupBytes.getSize())))
            return fail(C_deploy + "error updating device group ID!");
    }

    if (!xdeployFiles(id, netlist, lorrinConfig, projectFileName))
        return false;

    if (!xverifyDeployment(netlistHash, schematicHash, preset, config, loadNetlist))
        return false;

    if (!m_netlist.XwriteToCacheFile() || !m_schematic.XwriteToCacheFile() || !m_preset.XwriteToCacheFile()
        || !m_3rdPartyConfig.XwriteToCacheFile())
        return fail(C_deploy + "error saving netlist, schematic, preset or 3rd party config to cache file!");

    id->XsetDeviceNetlistHash(m_netlist.XgetHash());
    id->XsetDeviceNetlistSize(netlistSize);
    id->XsetDeviceSchematicHash(m_schematic.XgetHash());
    id->XsetDeviceSchematicSize(static_cast<std::uint32_t>(m_schematic.XgetSchematicSize()));
    XsendActionMessage(XProxyAction_DSPConfiguration);

    if (!service()->XsendDevicePowerOnPresetRequest(id, schematic->XgetProjectPowerOnPreset()))
        return fail(C_deploy + "error setting device power on preset!");
    if (!service()->XsendDeviceNameChangeRequest(id, name))
        return fail(C_deploy + "error setting device name!");
    if (loadNetlist && !service()->XsendDeviceNetlistRunRequest(id))
        return fail(C_deploy + "error issuing netlist run command to device!");
    if (id->XgetDeviceWanBased())
    {
        service()->XdisconnectRemoteDevice(id, false, true);
        service()->XreconnectRemoteDeviceUpdateConnection(id);
    }
    if (!XupdateAllDSPValueFromNetwork())
        return fail(C_deploy + "error reading back current value from device!");
    XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    return true;
}

bool XDravikDSPDeviceProxy::xdeployFiles(XDravikDeviceID* id, XDSPOrvaneNetlist* netlist, bool lorrinConfig,
                                         const juce::String& projectFileName)
{
    bool sent = false;
    const bool scheduler = netlist->XisSchedulerEnabled();
    const bool controller = netlist->XisControllerEnabled();
    if (scheduler && !xsendLocalFile(id, settingsFile("systemScheduler.conf"), C_schedulerFileName, sent))
        return fail(C_deploy + "error loading scheduler config file");

    if (controller)
    {
        if (!xsendLocalFile(id, settingsFile("ProjectControlSchematic.xml"), C_controlSchematicFileName, sent))
            return fail(C_deploy + "error loading controller config file");
        auto* dravik = dynamic_cast<XDSPDravikNetlist*>(netlist);
        unsigned int size = 0;
        const unsigned char* protocol = dravik != nullptr ? dravik->XgetGenericProtocolBuffer(size) : nullptr;
        if (protocol != nullptr && size != 0)
        {
            if (!service()->XloadDeviceFile(id, C_genericProtocolFileName, protocol, size))
                return fail("XDravikDSPDeviceProxy::xloadDeviceNetlistPresetSchematic error updating device generic protocol definition!");
        }
        else if (!service()->XdeleteDeviceFile(id, C_genericProtocolFileName))
        {
            return fail(C_deploy + "error deleting device generic protocol definition!");
        }
        const juce::String drivers = dravik != nullptr ? dravik->XgetLuaDriverList() : juce::String();
        for (const auto& token : juce::StringArray::fromTokens(drivers, false))
        {
            if (token.isEmpty())
                continue;
            const auto driver = static_cast<unsigned int>(XCheckedNumber::XreadInt(token));
            unsigned char* bytes = nullptr;
            unsigned int length = 0;
            // The engine keeps its driver cache under the device root, as the control panel
            // deployment reads it.
            if (!XUtility::XloadDataFromFile(XgetDevicePath(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(driver)), bytes,
                                             length))
                continue;
            const std::unique_ptr<unsigned char[]> owned(bytes);
            if (!service()->XloadDeviceFile(id, juce::String(C_luaDriverFolder) + "/" + XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileName(driver),
                                            owned.get(), length))
                XLogger::Xlog(XLOG_ERROR, C_deploy + "error updating Lua device driver definition!");
        }
    }

    if (!service()->XsendDeviceSchedulerEnableRequest(id, scheduler) || !service()->XsendDeviceControllerEnableRequest(id, controller))
        return fail(C_deploy + "Device option setup error");

    const juce::File backup = settingsFile("TempProjectXML.zip");
    if (scheduler && projectFileName.isNotEmpty() && backup.existsAsFile())
    {
        if (id->XgetProjectFileHash() != XUtility::XgenerateFileHashCode(backup)
            && !xsendLocalFile(id, backup, C_projectBackupFileName, sent))
            return fail(C_deploy + "error loading project backup file");
    }
    else if (m_hasProjectBackup)
    {
        service()->XdeleteDeviceFile(id, C_projectBackupFileName);
    }

    if (lorrinConfig)
    {
        const juce::File local = settingsFile(juce::String(id->XgetDeviceID()) + "temp_" + "LorrinConfig.xml");
        if (local.existsAsFile() && id->XgetLorrinConfigHash() != XUtility::XgenerateFileHashCode(local)
            && !xsendLocalFile(id, local, C_lorrinConfigFileName, sent))
            return fail(C_deploy + "error loading touch panel config file");
    }
    else if (m_hasLorrinConfig)
    {
        service()->XdeleteDeviceFile(id, C_lorrinConfigFileName);
    }
    return true;
}

bool XDravikDSPDeviceProxy::xverifyDeployment(const juce::String& netlistHash, const juce::String& schematicHash,
                                              XDSPOrvanePreset* preset, XDSPOrvane3rdPartyControlConfig* config,
                                              bool loadNetlist)
{
    if (!xcheckDSPDeviceOnlineAction(loadNetlist, false, false) || m_netlist.XgetHash() != netlistHash
        || m_schematic.XgetHash() != schematicHash)
        return fail(C_deploy + "Netlist verification error");

    m_preset.XgenerateAllHash();
    for (unsigned short n = 0; n < XDSPOrvanePreset::C_maxSystemPreset; ++n)
        if (preset->XhasPreset(n) && preset->XgetHash(n) != m_preset.XgetHash(n))
            return fail(C_deploy + "Preset:" + juce::String(n) + " verification error!");

    if (!xreadBack3rdPartyConfig(config))
        return fail(C_deploy + "3rd party config verification error!");
    return true;
}

bool XDravikDSPDeviceProxy::xreadBack3rdPartyConfig(XDSPOrvane3rdPartyControlConfig* config)
{
    std::uint32_t size = 0;
    auto* buffer = const_cast<unsigned char*>(m_3rdPartyConfig.XgetConfigBuffer(size));
    return service()->XreadDevice3rdPartyConfig(xid(), buffer, size) && config->XgetNumOfConfig() == m_3rdPartyConfig.XgetNumOfConfig()
           && (config->XgetNumOfConfig() == 0 || config->XgenerateHash() == m_3rdPartyConfig.XgenerateHash());
}
