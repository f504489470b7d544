#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XDravikDSPDeviceProxy.h"

#include <algorithm>


#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "definitions/XIOBoardDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"
#include "image/XDravikRecoveryFirmware.h"
#include "service/XDravikService.h"
#include "service/XPellanorService.h"

#include <memory>

const juce::String XDravikDeviceProxy::C_logfileFileName = "/root/tmp/orvane_runtime.log";
const juce::String XDravikDeviceProxy::C_diagnosticZipFileName = "/root/tmp/orvane_log.tar.gz";
std::atomic<OrvaneDravikDeviceProxyMode> XDravikDeviceProxy::C_dravikDeviceProxyMode { OrvaneDravikDeviceProxyMode_LorrinOnly };

namespace
{
constexpr int C_ioBoardGroup = 3;

XDravikService* service()
{
    return XDravikService::XgetInstance();
}

XDravikDeviceDefinition* dravikDefinition(const juce::String& modelName)
{
    return dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(modelName));
}

/** What a transfer over the USB serial link does here: there is no such link to a device. */
bool noSerialTransfer(const char* step, const juce::String& port, unsigned int size)
{
    XLogger::Xlog(XLOG_ERROR, juce::String("XDravikDeviceProxy::") + step + ": no serial transfer on this system, "
                                  + juce::String(size) + " bytes not sent to port \"" + port + "\"");
    return false;
}

/** The board object IDs the model's definition gives the card types. It only looks up (no lock,
    nothing allocated): it may run under the identity lock. */
XDravikDeviceID::BoardIDOfType boardIDsOf(const XDravikDeviceDefinition* definition)
{
    return [definition](OrvaneDravikDeviceIOBoardType type) { return definition->XgetBoardObjectIDFromType(type); };
}

/** The report with its cards as the take-over (XupdateDeviceID) leaves them in the record: a
    report names its cards by type only (the service leaves their IDs 0), the record by the
    boards the model gives the types, and compared as it came every report of a device with
    cards would look changed, and like a new card configuration. With a definition an own-family report is
    copied into mapped, in one step of it, its cards mapped; without one the take-over keeps
    the IDs as reported, and the report itself is answered (as is a report of another family,
    which has no cards to compare). The definition is looked up before the copy takes the
    identity lock. */
XDeviceID* cardsAsTakenOver(XDeviceID* incoming, XDravikDeviceID& mapped)
{
    const auto* report = dynamic_cast<const XDravikDeviceID*>(incoming);
    const auto* definition = report != nullptr ? dravikDefinition(report->XgetDeviceModelName()) : nullptr;
    if (definition == nullptr)
        return incoming;
    mapped.XcopyFromIDObjectMappingCards(report, false, boardIDsOf(definition));
    return &mapped;
}

const XIOBoardDefinition* ioBoard(int boardID)
{
    if (boardID <= 0)
        return nullptr;
    return dynamic_cast<const XIOBoardDefinition*>(
        XDefinitionLibraryManager::XgetInstance()->XgetDefinition(static_cast<unsigned int>(boardID)));
}

/** The length that the first entry of a zip archive held in memory claims, or -1. */
juce::int64 firstEntrySize(const juce::MemoryBlock& archive)
{
    juce::MemoryInputStream in(archive, false);
    juce::ZipFile zip(in);
    const auto* entry = zip.getEntry(0);
    return entry != nullptr ? entry->uncompressedSize : -1;
}
} // namespace

XDravikDeviceProxy::XDravikDeviceProxy(XDeviceID* identity) : XPellanorDeviceProxy(identity) {}

// ---- Commands -----------------------------------------------------------------------------------

bool XDravikDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    auto* id = xdravikID();
    switch (command)
    {
    case XProxyCommand_ResetDevice:
        return xremoteResetDevice();
    case XProxyCommand_DeviceOnline:
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
        return true;
    case XProxyCommand_ClearAllUserData:
        if (!xperformClearAllUserData())
            return false;
        XdisconnectRemoteDevice();
        return true;
    case XProxyCommand_SyncRealTimeClock:
        return xsyncDeviceRealTimeClock();
    case XProxyCommand_QueryWANInfo:
        return xqueryWanDeviceInfo();
    case XProxyCommand_ReadRealTimeClock:
    {
        if (id == nullptr)
            return false;
        juce::String clock;
        if (service()->XreadDeviceRTClock(id, clock))
        {
            id->XsetDeviceClock(clock);
            XsendActionMessage(XProxyAction_RealTimeClock);
        }
        return true;
    }
    default:
        return XPellanorDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XDravikDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    switch (command)
    {
    case XProxyCommand_SetDeviceName:
        return xsetDeviceName(a1.toString());
    case XProxyCommand_IdentifyDevice:
        return xflashDeviceFrontPanel(static_cast<bool>(a1));
    case XProxyCommand_MuteDevice:
        return xmuteDevice(static_cast<bool>(a1));
    case XProxyCommand_SetDevicePassword:
        return xsetDevicePassword(a1.toString());
    case XProxyCommand_SetEthernetConfig:
    {
        auto* config = dynamic_cast<XOrvaneNetworkConfig*>(a1.getObject());
        return config != nullptr && xsetDeviceEthernet(config);
    }
    case XProxyCommand_LoadMainFirmware:
    {
        auto* firmware = dynamic_cast<XOrvaneFirmware*>(a1.getObject());
        return firmware != nullptr && xloadDeviceFirmware(firmware);
    }
    case XProxyCommand_LoadUSBFirmware:
    {
        auto* firmware = dynamic_cast<XOrvaneFirmware*>(a1.getObject());
        if (firmware == nullptr || firmware->XgetFirmwareType() != OrvaneFirmwareType_Dravik)
            return true;
        return xloadDeviceUSBFirmware(firmware);
    }
    case XProxyCommand_FetchLogFile:
        return xreadDeviceFileToLocalFile(C_logfileFileName, a1.toString(), false);
    case XProxyCommand_FetchDiagnosticArchive:
        return xreadDeviceFileToLocalFile(C_diagnosticZipFileName, a1.toString(), false);
    default:
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1);
    }
}

bool XDravikDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2)
{
    if (command == XProxyCommand_BootRecovery)
        return xbootDeviceIntoRecoveryMode(a1.toString(), static_cast<OrvaneDravikRecoveryType>(static_cast<int>(a2)));
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2);
}

bool XDravikDeviceProxy::xbootDeviceIntoRecoveryMode(const juce::String& file, OrvaneDravikRecoveryType type)
{
    XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxy::xbootDeviceIntoRecoveryMode: Recovery boot from file \"" + file + "\" type "
                                  + juce::String(static_cast<int>(type)) + " is not supported on this system");
    return false;
}

// ---- State --------------------------------------------------------------------------------------

bool XDravikDeviceProxy::XsetProxyOnlineStatus(bool online)
{
    // The Pellanor layer records the state and announces a change (action 2) itself.
    return XPellanorDeviceProxy::XsetProxyOnlineStatus(online);
}

void XDravikDeviceProxy::xmapCardIDs(XDravikDeviceID* identity, const XDravikDeviceDefinition* definition)
{
    identity->XsetCardDanteID(definition->XgetBoardObjectIDFromType(identity->XgetCardDanteType()));
    for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
        identity->XsetCardID(slot, definition->XgetBoardObjectIDFromType(identity->XgetCardType(slot)));
}

bool XDravikDeviceProxy::XcheckAndUpdateDeviceID(XDeviceID* incoming)
{
    auto* own = xdravikID();
    // Both the card comparison and the Pellanor layer's (whether anything changed) see the
    // report as the take-over leaves it; the take-over of that copy maps the cards again, in
    // the copy's own step (XupdateDeviceID), to the same boards.
    XDravikDeviceID mapped;
    XDeviceID* report = own != nullptr ? cardsAsTakenOver(incoming, mapped) : incoming;
    const bool cardsDiffer = own != nullptr && !own->XisTheSameCardConfig(report);
    if (!XPellanorDeviceProxy::XcheckAndUpdateDeviceID(report))
        return false;

    XreconstructCachedIOPoints();
    if (cardsDiffer)
        XsendActionMessage(XProxyAction_DeviceSettings);
    return true;
}

void XDravikDeviceProxy::XupdateDeviceID(XDeviceID* incoming)
{
    auto* own = xdravikID();
    // The definition is looked up before the record's step: that step takes no other lock.
    const auto* definition = own != nullptr && incoming != nullptr ? dravikDefinition(incoming->XgetDeviceModelName()) : nullptr;
    if (definition == nullptr)
    {
        XPellanorDeviceProxy::XupdateDeviceID(incoming);
        return;
    }
    own->XcopyFromIDObjectMappingCards(incoming, true, boardIDsOf(definition));
}

bool XDravikDeviceProxy::XsetDeviceIDStatusFlag(unsigned int flags)
{
    StatusWork work;
    const bool changed = XsetDeviceIDStatusFlagDeferringWork(flags, work);
    XcarryOutStatusWork(work, XProxyLifetime::XreachHeld<XDravikDeviceProxy>(*this));
    return changed;
}

void XDravikDeviceProxy::XcarryOutStatusWork(StatusWork& work, const Reach& reach)
{
    if (work.infoQuery != nullptr)
        service()->XsendDeviceInfoRequest(work.infoQuery.get());
    if (work.netlistRenewed != nullptr)
        XDravikDSPDeviceProxy::XrereadAfterNetlistLoad(*work.netlistRenewed, reach);
    if (work.configurationUpdated != nullptr)
        service()->XdisconnectRemoteDevice(work.configurationUpdated.get(), true, true);
}

bool XDravikDeviceProxy::XsetDeviceIDStatusFlagDeferringWork(unsigned int flags, StatusWork& work)
{
    work = StatusWork();
    auto* id = xdravikID();
    const std::uint32_t before = XgetDeviceStatusFlag();
    if (!XPellanorDeviceProxy::XsetDeviceIDStatusFlag(flags))
        return false;
    if (id == nullptr)
        return true;

    const std::uint32_t changed = before ^ flags;
    if ((changed & DEVICE_STATUS_UPGRADING_FW) != 0)
    {
        id->XsetDeviceUpgrading((flags & DEVICE_STATUS_UPGRADING_FW) != 0);
        XsendChangedMesssage();
    }
    if ((before & DEVICE_STATUS_INFO_UPDATED) != 0 && (flags & DEVICE_STATUS_INFO_UPDATED) == 0)
    {
        // The query names the device by its address and port only: a copy serves.
        work.infoQuery = std::make_unique<XDravikDeviceID>();
        work.infoQuery->XcopyFromIDObject(id, false);
    }
    return true;
}

void XDravikDeviceProxy::XsetDeviceAsWanBased(bool wan)
{
    if (auto* id = xdravikID())
        id->XsetDeviceWanBased(wan);
    XsendChangedMesssage();
}

juce::String XDravikDeviceProxy::XgetDeviceFullVersionString() const
{
    const auto* id = xdravikID();
    if (id == nullptr)
        return {};
    return xkeepFullVersionString("CPU (" + id->XgetDeviceVersion() + ") Main Board (" + id->XgetDeviceMainBoardVersion()
                                  + ")");
}

int XDravikDeviceProxy::XgetNumIOPoints(OrvaneIOType type, OrvaneIOBehavior behavior) const
{
    if (type < 0 || type >= C_numIOTypes || behavior < 0 || behavior >= C_numIOBehaviors)
        return 0;
    const std::lock_guard<std::mutex> guard(m_ioPointsLock);
    return m_ioPoints[static_cast<size_t>(type)][static_cast<size_t>(behavior)];
}

XDravikDeviceProxy::IOPointTable XDravikDeviceProxy::XgetIOPointTable() const
{
    const std::lock_guard<std::mutex> guard(m_ioPointsLock);
    return m_ioPoints;
}

juce::String XDravikDeviceProxy::XgetDeviceClock() const
{
    const auto* id = xdravikID();
    return id != nullptr ? id->XgetDeviceClock() : juce::String();
}

int XDravikDeviceProxy::XgetCardID(unsigned int slot) const
{
    const auto* id = xdravikID();
    return id != nullptr ? id->XgetCardID(slot) : 0;
}

int XDravikDeviceProxy::XgetCardDanteID() const
{
    const auto* id = xdravikID();
    return id != nullptr ? id->XgetCardDanteID() : 0;
}

bool XDravikDeviceProxy::XisWanBasedDevice() const
{
    const auto* id = xdravikID();
    return id != nullptr && id->XgetDeviceWanBased();
}

bool XDravikDeviceProxy::XisFirmwareUpgrading() const
{
    const auto* id = xdravikID();
    return id != nullptr && id->XgetDeviceUpgrading();
}

juce::String XDravikDeviceProxy::XgetDeviceTimeZone() const
{
    const auto* id = xdravikID();
    return id != nullptr ? id->XgetDeviceTimeZone() : juce::String();
}

bool XDravikDeviceProxy::XgetDeviceNTPEnabled() const
{
    const auto* id = xdravikID();
    return id != nullptr && id->XgetDeviceNTPEnabled();
}

// ---- Passwords ----------------------------------------------------------------------------------

juce::String XDravikDeviceProxy::XgetDevicePassword() const
{
    const auto* id = xdravikID();
    return id != nullptr ? id->XgetDevicePassword() : juce::String();
}

juce::String XDravikDeviceProxy::XgetDeviceLocalPassword() const
{
    const auto* id = xdravikID();
    return id != nullptr ? id->XgetDeviceLocalPassword() : juce::String();
}

bool XDravikDeviceProxy::XisDeviceHasPassword() const
{
    const auto* id = xdravikID();
    return id != nullptr && id->XgetDevicePassword().isNotEmpty();
}

bool XDravikDeviceProxy::XisDevicePasswordValid() const
{
    const auto* id = xdravikID();
    if (id == nullptr)
        return false;
    return id->XgetDevicePassword().isEmpty() || XisSameDevicePassword(id->XgetDeviceLocalPassword(), id->XgetDevicePassword());
}

bool XDravikDeviceProxy::XloginToDevice(const juce::String& password, bool)
{
    auto* id = xdravikID();
    if (id == nullptr)
        return false;
    id->XsetDeviceLocalPassword(password);
    return id->XgetDevicePassword().isEmpty() || XisSameDevicePassword(password, id->XgetDevicePassword());
}

// ---- Network and files --------------------------------------------------------------------------

bool XDravikDeviceProxy::XcheckAndUpdateDeviceEthernetConfig(const juce::String& ip, const juce::String& gateway,
                                                             const juce::String& mask, bool dhcp)
{
    auto* id = xdravikID();
    if (id == nullptr || id->XisTheSameEthernetConfig(ip, gateway, mask, dhcp))
        return false;
    unsigned char bytes[4] = {};
    if (XUtility::XconvertStringToIPAddress(ip, bytes))
        id->XsetDeviceIP(bytes);
    if (XUtility::XconvertStringToIPAddress(gateway, bytes))
        id->XsetDeviceGateway(bytes);
    if (XUtility::XconvertStringToIPAddress(mask, bytes))
        id->XsetDeviceSubnetMask(bytes);
    id->XsetDeviceDHCPEnabled(dhcp);
    XsendActionMessage(XProxyAction_IdentityUpdated);
    return true;
}

void XDravikDeviceProxy::XdisconnectRemoteDevice()
{
    if (auto* id = xdravikID())
        service()->XdisconnectRemoteDevice(id, true, true);
    // Only the flag (announced with action 2, and off the tick with it): the connections are
    // already dropped, so no went-offline work (command 7) is queued; the device's next
    // heartbeat brings the proxy online again with its came-online work.
    XsetProxyOnlineStatus(false);
}

void XDravikDeviceProxy::XdisconnectRemoteDeviceUpdateConnection()
{
    if (auto* id = xdravikID())
        service()->XdisconnectRemoteDevice(id, false, true);
}

bool XDravikDeviceProxy::XcheckExistOfDiagnosticLogFile()
{
    auto* id = xdravikID();
    std::uint32_t size = 0;
    juce::String hash;
    return id != nullptr && service()->XreadDeviceFileInfo(id, C_diagnosticZipFileName, size, hash) && size != 0;
}

bool XDravikDeviceProxy::XsendDiagnosticLogFileRequest()
{
    auto* id = xdravikID();
    return id != nullptr && service()->XsendDeviceLogPrepareRequest(id);
}

bool XDravikDeviceProxy::XbootDeviceIntoRecoveryMode()
{
    auto* id = xdravikID();
    return id != nullptr && service()->XsendDeviceFirmwareUpgradeSetRequest(id, 8);
}

bool XDravikDeviceProxy::XbootDeviceIntoRecoveryMode(juce::String file, OrvaneDravikRecoveryType type)
{
    return XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_BootRecovery, file, static_cast<int>(type));
}

void XDravikDeviceProxy::XforceDravikOnlineCheck()
{
    XprocessRemoteCommand(XProxyProcessingMode_Async, XProxyCommand_DeviceOnline);
}

void XDravikDeviceProxy::XsetDeviceDefinitionCache(XDravikDeviceDefinition* definition)
{
    XPellanorDeviceProxy::XsetDeviceDefinitionCache(definition);
    XreconstructCachedIOPoints();
}

void XDravikDeviceProxy::XreconstructCachedIOPoints()
{
    const auto* definition = XgetDeviceDefinitionCache();
    const auto* id = xdravikID();
    if (definition == nullptr || id == nullptr || !definition->XisIOCardConfigurable())
        return;

    // Built from one state of the cards, outside the table's lock; then swapped in whole.
    const auto cards = id->XgetCardIDs();
    IOPointTable table {};
    auto add = [&table](const XIOBoardDefinition* board) {
        if (board == nullptr)
            return;
        for (int type = 0; type < C_numIOTypes; ++type)
            for (int behavior = 0; behavior < C_numIOBehaviors; ++behavior)
                table[static_cast<size_t>(type)][static_cast<size_t>(behavior)] += board->XgetDimension(C_ioBoardGroup, type, behavior);
    };
    for (const int card : cards.slots)
        add(ioBoard(card));
    add(ioBoard(cards.dante));
    const std::lock_guard<std::mutex> guard(m_ioPointsLock);
    m_ioPoints = table;
}

// ---- Maintenance --------------------------------------------------------------------------------

bool XDravikDeviceProxy::xremoteResetDevice()
{
    auto* id = xdravikID();
    return id != nullptr && service()->XsendDeviceRemoteResetRequest(id, true, true);
}

bool XDravikDeviceProxy::xperformClearAllUserData()
{
    auto* id = xdravikID();
    if (id == nullptr)
        return false;
    const bool cleared = service()->XsendDeviceClearUserDataRequest(id);
    XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
    return cleared;
}

bool XDravikDeviceProxy::xsetDeviceName(const juce::String& name)
{
    auto* id = xdravikID();
    return id != nullptr && service()->XsendDeviceNameChangeRequest(id, name) && service()->XsendDeviceInfoRequest(id);
}

bool XDravikDeviceProxy::xsetDevicePassword(const juce::String& password)
{
    auto* id = xdravikID();
    return id != nullptr && service()->XsendDevicePasswordChangeRequest(id, password);
}

bool XDravikDeviceProxy::xsetDeviceEthernet(XOrvaneNetworkConfig* c)
{
    auto* id = xdravikID();
    if (id == nullptr || c == nullptr)
        return false;
    return service()->XsendDeviceEthernetSetupRequest(
               id, c->ipAddress, c->gateway, c->subnetMask, c->dhcpEnabled ? 1 : 0, c->dnsServer,
               c->interfaceIPAddress[0], c->interfaceGateway[0], c->interfaceSubnetMask[0], c->interfaceDHCPEnabled[0] ? 1 : 0,
               c->interfaceIPAddress[1], c->interfaceGateway[1], c->interfaceSubnetMask[1], c->interfaceDHCPEnabled[1] ? 1 : 0)
           && service()->XsendDeviceInfoRequest(id);
}

bool XDravikDeviceProxy::xflashDeviceFrontPanel(bool on)
{
    auto* id = xdravikID();
    return id != nullptr && service()->XsendDeviceFrontPanelFlashRequest(id, on);
}

bool XDravikDeviceProxy::xmuteDevice(bool mute)
{
    auto* id = xdravikID();
    return id != nullptr && service()->XsendDeviceMuteRequest(id, mute);
}

bool XDravikDeviceProxy::xperformTCPTest()
{
    auto* id = xdravikID();
    if (id == nullptr)
        return false;
    const bool passed = xrunTCPTest([id] { return service()->XperformTcpTest(id); });
    XsendActionMessage(XProxyAction_TCPTestResult);
    return passed;
}

bool XDravikDeviceProxy::xperformUDPTest()
{
    auto* id = xdravikID();
    return id != nullptr && xsendUDPProbe([id] { return service()->XperformUdpTest(id); });
}

bool XDravikDeviceProxy::xperformUDPTestOnInterface(juce::String& interfaceName)
{
    auto* id = xdravikID();
    return id != nullptr
           && xsendUDPProbe([id, &interfaceName] { return service()->XperformUdpTestOnInterface(id, interfaceName); });
}

bool XDravikDeviceProxy::xsendUDPTestResponse()
{
    auto* id = xdravikID();
    return id != nullptr && XPellanorService::XgetInstance()->XsendDeviceUDPTestResponse(id);
}

bool XDravikDeviceProxy::xsyncDeviceRealTimeClock()
{
    auto* id = xdravikID();
    if (id == nullptr || !service()->XloadDeviceRTClock(id, XUtility::XgetSystemClock()))
        return false;
    juce::String clock;
    if (!service()->XreadDeviceRTClock(id, clock))
        return false;
    bool ahead = false;
    const bool valid = XUtility::XvalidateTimeWithSystemClock(clock, ahead);
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_ERROR, !valid);
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_AHEAD, ahead);
    return true;
}

bool XDravikDeviceProxy::xsetDNSIP(unsigned int ip)
{
    auto* id = xdravikID();
    unsigned char bytes[4] = {};
    XUtility::XconvertIpAddressToByteArray(ip, bytes);
    return id != nullptr && service()->XloadDeviceDNSIp(id, bytes);
}

bool XDravikDeviceProxy::xsetTimeZone(bool ntp, const juce::String& zone)
{
    auto* id = xdravikID();
    return id != nullptr && service()->XloadDeviceTimeZone(id, zone) && service()->XloadDeviceNTPEnable(id, ntp);
}

bool XDravikDeviceProxy::xuploadAndVerify(const juce::String& path, const unsigned char* bytes, unsigned int size,
                                          const juce::String& logPrefix, const juce::String& imageLabel)
{
    juce::HeapBlock<unsigned char> readBack(size);
    return xuploadAndReadBack(path, bytes, size, readBack.get(), logPrefix)
           && xcompareReadBack(bytes, readBack.get(), size, logPrefix, imageLabel);
}

bool XDravikDeviceProxy::xuploadAndReadBack(const juce::String& path, const unsigned char* bytes, unsigned int size,
                                            unsigned char* readBack, const juce::String& logPrefix)
{
    auto* id = xdravikID();
    if (!service()->XloadDeviceFile(id, path, bytes, size) || !service()->XreadDeviceFile(id, path, readBack, size))
    {
        XLogger::Xlog(XLOG_ERROR, logPrefix + ": error loading device firmware!");
        return false;
    }
    return true;
}

bool XDravikDeviceProxy::xcompareReadBack(const unsigned char* bytes, const unsigned char* readBack, unsigned int size,
                                          const juce::String& logPrefix, const juce::String& imageLabel)
{
    for (unsigned int i = 0; i < size; ++i)
        if (bytes[i] != readBack[i])
        {
            XLogger::Xlog(XLOG_ERROR, logPrefix + ": " + imageLabel + "Validation error at positoin :" + juce::String(i) + " value:"
                                          + juce::String(static_cast<int>(bytes[i])) + " device value:"
                                          + juce::String(static_cast<int>(readBack[i])));
            return false;
        }
    return true;
}

bool XDravikDeviceProxy::xloadDeviceFirmware(XOrvaneFirmware* firmware)
{
    const juce::String prefix = "XDravikDeviceProxy::xloadDeviceFirmware";
    if (firmware == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + ": Null firmware data passed in!");
        return false;
    }
    const auto type = firmware->XgetFirmwareType();
    if (type != OrvaneFirmwareType_Dravik && type != OrvaneFirmwareType_AndroidZip)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid firmware type.");
        return false;
    }
    auto* id = xdravikID();
    if (id == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid Device ID object");
        return false;
    }
    unsigned int size = 0;
    const unsigned char* bytes = firmware->XgetFirmwareBuffer(size);
    if (bytes == nullptr || size == 0)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid buffer size!");
        return false;
    }

    // The loading flag and the step plan are cleared on every way out; a failure also clears
    // the progress it showed, since a transfer that fails part way never reports its end.
    struct LoadEnd
    {
        XDravikDeviceProxy& proxy;
        std::uint64_t load;
        bool failed = true;
        ~LoadEnd() { proxy.xendLoad(load, failed); }
    } loadEnd { *this, xbeginLoad(2) };

    if (!xuploadAndVerify(m_firmwareUploadPath, bytes, size, prefix))
        return false;
    if (!service()->XsendDeviceFirmwareUpgradeRunRequest(id))
    {
        XLogger::Xlog(XLOG_ERROR, prefix + ": error sending upgrade run command!");
        return false;
    }
    loadEnd.failed = false;
    XsendActionMessage(XProxyAction_Firmware);
    return true;
}

bool XDravikDeviceProxy::xloadDeviceUSBFirmware(XOrvaneFirmware* firmware)
{
    const juce::String prefix = "XDravikDeviceProxy::xloadDeviceUSBFirmware";
    auto* recovery = dynamic_cast<XDravikRecoveryFirmware*>(firmware);
    if (recovery == nullptr || recovery->XgetSerialPortName().isEmpty())
    {
        XLogger::Xlog(XLOG_ERROR, prefix + ": Null firmware data or null serial port passed in!");
        return false;
    }
    // Taken at once, so that two loads started together cannot both pass the check.
    if (!xbeginUSBLoading())
    {
        XLogger::Xlog(XLOG_ERROR, prefix + ": Loading already in progress! Abort!");
        return false;
    }
    auto* id = xdravikID();
    if (id == nullptr)
    {
        xendUSBLoading();
        XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid Device ID object");
        return false;
    }

    unsigned int bootSize = 0, qspiSize = 0;
    const unsigned char* boot = recovery->XgetRecoveryBootBuffer(bootSize);
    const unsigned char* qspi = recovery->XgetQSPIBuffer(qspiSize);
    const auto type = recovery->XgetRecoveryType();
    const juce::String port = recovery->XgetSerialPortName();

    id->XsetDeviceUpgrading(true);
    XsendActionMessage(XProxyAction_Firmware);
    bool result = false;
    switch (static_cast<int>(type))
    {
    case OrvaneDravikRecoveryType_FullImage:
        result = xprocessDravikUSBDSPFirmwareUpgrade(port, boot, bootSize, qspi, qspiSize, recovery->XgetBootIDHi(),
                                                     recovery->XgetBootIDLo());
        break;
    case 2:
    case 4:
    case 5:
        result = xprocessDravikUSBMainIOFirmwareUpgrade(type, port, boot, bootSize, recovery->XgetBootIDHi(),
                                                        recovery->XgetBootIDLo());
        break;
    default:
        break;
    }
    id->XsetDeviceUpgrading(false);
    xendUSBLoading();
    return result;
}

bool XDravikDeviceProxy::xprocessDravikUSBDSPFirmwareUpgrade(const juce::String& port, const unsigned char*, unsigned int bootSize,
                                                             const unsigned char*, unsigned int qspiSize, std::uint8_t,
                                                             std::uint8_t)
{
    return noSerialTransfer("xprocessDravikUSBDSPFirmwareUpgrade", port, bootSize + qspiSize);
}

bool XDravikDeviceProxy::xprocessDravikUSBMainIOFirmwareUpgrade(OrvaneDravikRecoveryType, const juce::String& port,
                                                                const unsigned char*, unsigned int bootSize, std::uint8_t,
                                                                std::uint8_t)
{
    return noSerialTransfer("xprocessDravikUSBMainIOFirmwareUpgrade", port, bootSize);
}

bool XDravikDeviceProxy::xprocessOmeldaUSBFirmwareUpgrade(const juce::String& port, const unsigned char*, unsigned int size,
                                                          bool, bool)
{
    return noSerialTransfer("xprocessOmeldaUSBFirmwareUpgrade", port, size);
}

bool XDravikDeviceProxy::xreadDeviceFileToLocalFile(const juce::String& deviceFile, const juce::String& localFile, bool unzip)
{
    auto* id = xdravikID();
    if (id == nullptr || deviceFile.isEmpty() || localFile.isEmpty())
        return false;
    std::uint32_t size = 0;
    juce::String hash;
    if (!service()->XreadDeviceFileInfo(id, deviceFile, size, hash) || size == 0)
        return false;
    if (size > C_maxDeviceFileSize)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxy->xreadDeviceFileToLocalFile: device file " + deviceFile + " reports "
                                      + juce::String(size) + " bytes, more than the " + juce::String(C_maxDeviceFileSize)
                                      + " read into memory");
        return false;
    }
    juce::MemoryBlock data(size);
    if (!service()->XreadDeviceFile(id, deviceFile, data.getData(), size))
        return false;

    // The archive comes from the device, which any peer may have written: what it unpacks to
    // is read into memory only up to the size of a document, before the local file is touched.
    juce::MemoryBlock unzipped;
    const bool zipped = unzip && XUtility::XisZipData(data.getData(), size);
    const bool unpacked = zipped && XUtility::XunzipMemoryToMemory(data.getData(), size, unzipped, XUtility::C_maxDocumentSize);
    if (zipped && !unpacked)
    {
        const juce::int64 entrySize = firstEntrySize(data);
        if (entrySize > XUtility::C_maxDocumentSize)
        {
            XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxy->xreadDeviceFileToLocalFile: device file " + deviceFile + " unpacks to "
                                          + juce::String(entrySize) + " bytes, more than the "
                                          + juce::String(XUtility::C_maxDocumentSize) + " read into memory");
            return false;
        }
    }

    // The bytes go into a "temp_" sibling first and replace the local file only once all of
    // them are on it: a disk that cannot take them (full, a size limit) fails the fetch and
    // leaves the earlier copy as it was.
    const juce::File file(localFile);
    const juce::File temp = file.getSiblingFile("temp_" + file.getFileName());
    const juce::MemoryBlock& bytes = unpacked ? unzipped : data;
    temp.deleteFile();
    if (!temp.create())
    {
        // The folder takes no new file: the local file cannot be replaced either.
        if (file.exists())
            XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxy->xreadDeviceFileToLocalFile: error removing old File:" + localFile);
        return false;
    }
    bool written = false;
    {
        std::unique_ptr<juce::FileOutputStream> out(temp.createOutputStream(32768));
        if (out == nullptr || !out->openedOk())
        {
            out.reset();
            temp.deleteFile();
            return false;
        }
        written = out->write(bytes.getData(), bytes.getSize());
        out->flush();
        written = written && out->getStatus().wasOk();
    }
    if (!written || temp.getSize() != static_cast<juce::int64>(bytes.getSize()))
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxy->xreadDeviceFileToLocalFile: error writing File:" + localFile);
        temp.deleteFile();
        return false;
    }
    if (!XXMLUtility::XreplaceFile(temp, file))
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikDeviceProxy->xreadDeviceFileToLocalFile: error removing old File:" + localFile);
        temp.deleteFile();
        return false;
    }
    return true;
}

bool XDravikDeviceProxy::xqueryWanDeviceInfo()
{
    auto* id = xdravikID();
    if (id == nullptr)
        return false;
    // The reply is written into the proxy's own identity: compare it with what it was, so that
    // every query that changed it is announced (not only that of one special device).
    XDravikDeviceID before;
    before.XcopyFromIDObject(id, false);
    service()->XsendWanDeviceInfoQueryRequest(id->XgetDeviceID(), id->XgetDeviceIPString(), C_wanInfoPort, id);
    if (!before.XisTheSameID(id))
        XsendChangedMesssage();
    return true;
}
