/*
 * Gives physical devices their maintenance surface: state, network settings, firmware and design
 * loads. Queries cast the device's proxy to the type they need and fall back to a fixed value when
 * that fails. Most changes leave as commands through xcommand, with larger objects wrapped by
 * xshare, while login, USB cancel and firmware loads call the proxy directly. Network changes go
 * through m_networkConfig, which is built anew for each request. The last part merges the
 * schematic, present values and presets of a DSP device into one file.
 */
#include "registry/XPellanorPhysicalDevice.h"

#include "compilable/XSchematicContainer.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XUtility.h"
#include "image/XDSPOrvane3rdPartyControlConfig.h"
#include "image/XDSPPellanorNetlist.h"
#include "image/XDSPPellanorPreset.h"
#include "parameter/XDSPOrvaneParameterID.h"
#include "image/XDSPOrvaneNetlist.h"
#include "image/XDSPOrvanePreset.h"
#include "image/XDSPOrvaneSchematic.h"
#include "image/XPellanorMiniPanelConfig.h"
#include "image/XPellanorPanelConfig.h"
#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XPellanorDSPDeviceProxy.h"
#include "proxies/XPellanorPanelDeviceProxy.h"
#include "registry/XPhysicalDeviceManager.h"

#include <cstring>

// The image of last resort, for a device with neither a proxy nor a definition. Both strings are
// built during static initialisation, so initialisers of statics in other source files must not
// rely on them.
const juce::String XPellanorPhysicalDevice::C_deviceDefaultImageName("device_default_png");
const juce::String XPellanorPhysicalDevice::C_orvaneVendorName("Orvane");

namespace
{
constexpr int C_literalNotOnline = 210;
constexpr int C_literalNotSupported = 327;
// Stands in for the message of the TCP and the UDP test alike when there is no proxy to ask.
constexpr XLiteralID C_literalTestNotAvailable = static_cast<XLiteralID>(59);

void copyAddress(unsigned char* to, const unsigned char* from)
{
    if (from != nullptr)
        std::memcpy(to, from, 4);
    else
        std::memset(to, 0, 4);
}

// Lets an address that may be absent go the same way: an empty optional becomes a null pointer and
// so four zero bytes. The pointer is used only during the call, so a temporary optional is fine as
// an argument.
void copyAddress(unsigned char* to, const std::optional<XIPAddress>& from)
{
    copyAddress(to, from ? from->data() : nullptr);
}
} // namespace

XPellanorPhysicalDevice::XPellanorPhysicalDevice(XDeviceProxy* proxy) : XPhysicalDevice(proxy)
{
    XsetComponentSize(250, 120);
}

// Picks the three USB status messages out of the proxy's action texts and turns each into two
// flags. Every other message, and any message while there is no Pellanor proxy, goes to the base
// class.
void XPellanorPhysicalDevice::actionListenerCallback(const juce::String& message)
{
    if (xpellanorProxy() != nullptr)
    {
        // Each row pairs an action with the flags the listeners get; the action value also indexes
        // C_actionText. The second-status message, for example, calls the handler with false and
        // true, the none message with false twice.
        const struct
        {
            XProxyActionType type;
            bool first, second;
        } usb[] = { { XProxyAction_USBStatusNone, false, false },
                    { XProxyAction_USBStatusFirst, true, false },
                    { XProxyAction_USBStatusSecond, false, true } };
        for (const auto& row : usb)
        {
            if (message == XBaseProxy::C_actionText[row.type])
            {
                // The status listeners are told before the data model callback runs.
                xcallStatusListeners([&](XPhysicalDeviceStatusListener& l) { l.XdeviceUSBStatusChangedHandler(this, row.first, row.second); });
                XinvokeDataModelUpdatedCallback();
                // A USB message ends here; without the return the base class would handle it as
                // well.
                return;
            }
        }
    }
    XPhysicalDevice::actionListenerCallback(message);
}

// ---- Identity ----------------------------------------------------------------------------------------

XDravikDeviceDefinition* XPellanorPhysicalDevice::XgetDeviceDefinitionCache() const
{
    // The own family's proxies keep the definition in a layer of their own.
    if (auto* dravik = dynamic_cast<XDravikDeviceProxy*>(XgetDeviceProxy()))
        return dravik->XgetDeviceDefinitionCache();
    // Asked second on purpose: a proxy that passes both casts has to be answered from the layer
    // above, not from this one.
    if (auto* pellanor = xpellanorProxy())
        return pellanor->XgetDeviceDefinitionCache();
    return nullptr;
}

// 0 stands for an unknown boot ID. The firmware methods below rely on that and refuse an image
// that must match the device when they get 0.
std::uint16_t XPellanorPhysicalDevice::XgetDeviceBootID() const
{
    const auto* definition = XgetDeviceDefinitionCache();
    return definition != nullptr ? definition->XgetBootID() : 0;
}

OrvaneFirmwareType XPellanorPhysicalDevice::XgetDeviceFirmwareType() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceFirmwareType() : OrvaneFirmwareType_None;
}

// Without a definition the family's own vendor name is given, so the result does not depend on a
// proxy being there.
juce::String XPellanorPhysicalDevice::XgetDeviceVendor() const
{
    const auto* definition = XgetDeviceDefinitionCache();
    return definition != nullptr ? definition->XgetManufacturer() : C_orvaneVendorName;
}

juce::String XPellanorPhysicalDevice::XgetDeviceImageName() const
{
    // Any proxy wins here, whatever its type. The object's own definition is asked only without
    // one, and the default image only when that definition is missing or of another kind.
    if (XgetDeviceProxy() != nullptr)
        return XgetDeviceProxy()->XgetDeviceImageName();
    if (auto* definition = dynamic_cast<XDravikDeviceDefinition*>(XgetObjectDefinitionCache()))
        return definition->XgetDefinitionImageFile();
    return C_deviceDefaultImageName;
}

// The device record keeps both Dante interfaces; the interface number picks one of them rather
// than always the first.
std::optional<XIPAddress> XPellanorPhysicalDevice::XgetDanteDeviceIp(int interface) const
{
    // A Dante proxy has precedence in all four of these queries; the addresses in the device
    // record serve only when there is none.
    if (XhasDanteProxy())
        return XPhysicalDevice::XgetDanteDeviceIp(interface);
    auto* proxy = xpellanorProxy();
    if (proxy == nullptr)
        return std::nullopt;
    // Only 1 selects the second interface. 0 and any other number give the first, so no number is
    // rejected here.
    return interface == 1 ? proxy->XgetDeviceDante2IPAddress() : proxy->XgetDeviceDante1IPAddress();
}

std::optional<XIPAddress> XPellanorPhysicalDevice::XgetDanteDeviceSubnetMask(int interface) const
{
    if (XhasDanteProxy())
        return XPhysicalDevice::XgetDanteDeviceSubnetMask(interface);
    auto* proxy = xpellanorProxy();
    // An empty result means that no proxy could be asked; copyAddress turns it into zeros when a
    // network request is built.
    if (proxy == nullptr)
        return std::nullopt;
    return interface == 1 ? proxy->XgetDeviceDante2SubnetMaskAddress() : proxy->XgetDeviceDante1SubnetMaskAddress();
}

std::optional<XIPAddress> XPellanorPhysicalDevice::XgetDanteDeviceGateway(int interface) const
{
    if (XhasDanteProxy())
        return XPhysicalDevice::XgetDanteDeviceGateway(interface);
    auto* proxy = xpellanorProxy();
    if (proxy == nullptr)
        return std::nullopt;
    return interface == 1 ? proxy->XgetDeviceDante2GatewayAddress() : proxy->XgetDeviceDante1GatewayAddress();
}

// False means either that DHCP is off or that no proxy could be asked; the caller cannot tell
// which.
bool XPellanorPhysicalDevice::XgetDanteDeviceDHCP(int interface) const
{
    if (XhasDanteProxy())
        return XPhysicalDevice::XgetDanteDeviceDHCP(interface);
    auto* proxy = xpellanorProxy();
    return proxy != nullptr
           && (interface == 1 ? proxy->XgetDeviceDante2DHCPEnableFlag() : proxy->XgetDeviceDante1DHCPEnableFlag());
}

// ---- State -----------------------------------------------------------------------------------------------

void XPellanorPhysicalDevice::XgetUDPLoopTestStatistic(int& sent, int& received) const
{
    // Received are the probes answered: sent less lost would also count the probe still out.
    if (auto* proxy = xpellanorProxy())
        proxy->XgetUDPLoopTestReplies(sent, received);
}

// The status queries here return 0 without a proxy, so 0 alone does not prove that the device
// reported it.
int XPellanorPhysicalDevice::XgetDeviceFirmwareStatus() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceFirmwareStatus() : 0;
}

int XPellanorPhysicalDevice::XgetDeviceTCPTestStatus() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceTCPTestStatus() : 0;
}

int XPellanorPhysicalDevice::XgetDeviceUDPTestStatus() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceUDPTestStatus() : 0;
}

XLiteralID XPellanorPhysicalDevice::XgetDeviceTCPTestStatusMessage() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceTCPTestStatusMessage() : C_literalTestNotAvailable;
}

XLiteralID XPellanorPhysicalDevice::XgetDeviceUDPTestStatusMessage() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceUDPTestStatusMessage() : C_literalTestNotAvailable;
}

juce::String XPellanorPhysicalDevice::XgetDeviceUSBUpgradeStatusMessage() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceUSBUpgradeStatusMessage() : juce::String();
}

double XPellanorPhysicalDevice::XgetDeviceUSBUpgradeProgress() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceUSBUpgradeProgress() : 0.0;
}

// Goes straight to the proxy instead of through a command, so the answer is the proxy's own and
// not that of a hand-over.
bool XPellanorPhysicalDevice::XcancelDeviceUSBFirmwareRecovery()
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr && proxy->XcancelUSBFirmwareRecovery();
}

std::uint32_t XPellanorPhysicalDevice::XgetDeviceDNSIP() const
{
    auto* proxy = xpellanorProxy();
    const auto address = proxy != nullptr ? proxy->XgetDeviceDNSIP() : std::nullopt;
    return address ? XUtility::XconvertIpAddressToInt(address->data()) : 0;
}

bool XPellanorPhysicalDevice::XgetDeviceNTPEnabled() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr && proxy->XgetDeviceNTPEnabled();
}

juce::String XPellanorPhysicalDevice::XgetDeviceTimeZone() const
{
    auto* proxy = xpellanorProxy();
    return proxy != nullptr ? proxy->XgetDeviceTimeZone() : juce::String();
}

// Runs the login on the calling thread, so the result is known on return, unlike the commands
// below.
bool XPellanorPhysicalDevice::XloginToDevice(const juce::String& password, bool force)
{
    auto* proxy = xpellanorProxy();
    const bool granted = proxy != nullptr && proxy->XloginToDevice(password, force);
    // The list is refreshed after a refused login too, and even without a proxy; only the return
    // value tells whether access was granted.
    XPhysicalDeviceManager::XgetInstance()->XupdateSystemDeviceList();
    return granted;
}

// ---- Commands ---------------------------------------------------------------------------------------------

bool XPellanorPhysicalDevice::XremoteResetDevice() { return xcommand<XPellanorDeviceProxy>(XProxyCommand_ResetDevice); }
// The template argument of these calls names the proxy type the command needs. Values after the
// command travel with it in the order written, so a change of order here has to be matched where
// the command is carried out.
bool XPellanorPhysicalDevice::XsetDeviceName(const juce::String& name) { return xcommand<XPellanorDeviceProxy>(XProxyCommand_SetDeviceName, name); }
bool XPellanorPhysicalDevice::XflashDeviceFrontPanel(bool on) { return xcommand<XPellanorDeviceProxy>(XProxyCommand_IdentifyDevice, on); }
bool XPellanorPhysicalDevice::XmuteDevice(bool mute) { return xcommand<XPellanorDeviceProxy>(XProxyCommand_MuteDevice, mute); }
bool XPellanorPhysicalDevice::XsetDevicePassword(const juce::String& password) { return xcommand<XPellanorDeviceProxy>(XProxyCommand_SetDevicePassword, password); }
bool XPellanorPhysicalDevice::XperformTCPTest() { return xcommand<XPellanorDeviceProxy>(XProxyCommand_TCPTest); }
bool XPellanorPhysicalDevice::XperformUDPTest() { return xcommand<XPellanorDeviceProxy>(XProxyCommand_UDPTest); }
bool XPellanorPhysicalDevice::XperformUDPLoopTestStart(juce::String& interfaceName) { return xcommand<XPellanorDeviceProxy>(XProxyCommand_UDPTestOnInterface, interfaceName); }
// A loop test is ended by the clear command, the counterpart of the start on an interface.
bool XPellanorPhysicalDevice::XperformUDPLoopTestStop() { return xcommand<XPellanorDeviceProxy>(XProxyCommand_ClearUDPTest); }
bool XPellanorPhysicalDevice::XperformClearAllUserData() { return xcommand<XPellanorDeviceProxy>(XProxyCommand_ClearAllUserData); }
bool XPellanorPhysicalDevice::XsynchroniseDeviceClock() { return xcommand<XPellanorDeviceProxy>(XProxyCommand_SyncRealTimeClock); }
// The NTP switch and the zone share one command, so a caller changing one has to pass the other as
// it should be.
bool XPellanorPhysicalDevice::XsetTimeZone(bool ntp, const juce::String& zone) { return xcommand<XPellanorDeviceProxy>(XProxyCommand_SetTimeZone, ntp, zone); }

bool XPellanorPhysicalDevice::XsetDeviceDNS(const unsigned char* address)
{
    // Null is refused here, whereas the network requests below read it as 0.0.0.0. To send a zero
    // address, pass four zero bytes.
    if (address == nullptr)
        return false;
    // The address is widened because a juce::var has no unsigned 32-bit type. A value such as
    // 0xC0A80101, 3232235777, is above the int limit of 2147483647 and would turn negative as an
    // int.
    return xcommand<XPellanorDeviceProxy>(XProxyCommand_SetDNSServer, static_cast<juce::int64>(XUtility::XconvertIpAddressToInt(address)));
}

// Changes the status in the proxy and sends no command from here. True says only that there was a
// proxy to mark.
bool XPellanorPhysicalDevice::XmarkDeviceOffline()
{
    auto* proxy = xpellanorProxy();
    if (proxy == nullptr)
        return false;
    proxy->XsetProxyOnlineStatus(false);
    return true;
}

// Shares the object itself with the command, so m_networkConfig must not be altered after this
// call; both callers build it completely first.
bool XPellanorPhysicalDevice::xsendNetworkConfig()
{
    return xcommand<XPellanorDeviceProxy>(XProxyCommand_SetEthernetConfig, xshare(m_networkConfig.get()));
}

bool XPellanorPhysicalDevice::XsetDeviceEthernet(const unsigned char* ip, const unsigned char* mask,
                                                 const unsigned char* gateway, bool dhcp, const unsigned char* dns)
{
    // A new object for each request, because a worker may still hold the one from an earlier
    // request. Rewriting that one would change a request already on its way.
    m_networkConfig = new XOrvaneNetworkConfig();
    auto& config = *m_networkConfig;
    copyAddress(config.ipAddress, ip);
    copyAddress(config.subnetMask, mask);
    copyAddress(config.gateway, gateway);
    config.dhcpEnabled = dhcp;
    copyAddress(config.dnsServer, dns);

    // The request carries the Dante interfaces too: they keep what the device has now rather
    // than being set to zero by a change of the main interface.
    const int interfaces = XhasDanteProxy() ? juce::jmin(XgetDanteNumOfInterface(), 2) : 2;
    // The request has room for two interfaces. A Dante proxy reporting 1 fills only entry 0, one
    // reporting 4 is cut to 2, and without a Dante proxy both entries come from the device record.
    for (int i = 0; i < interfaces; ++i)
    {
        copyAddress(config.interfaceIPAddress[i], XgetDanteDeviceIp(i));
        copyAddress(config.interfaceSubnetMask[i], XgetDanteDeviceSubnetMask(i));
        copyAddress(config.interfaceGateway[i], XgetDanteDeviceGateway(i));
        config.interfaceDHCPEnabled[i] = XgetDanteDeviceDHCP(i);
    }
    return xpellanorProxy() != nullptr && xsendNetworkConfig();
}

// The mirror image of XsetDeviceEthernet: the Dante interfaces come from the caller and the main
// interface keeps what the device has now. Null addresses become zeros here too, so a caller
// changing one Dante interface has to pass the present values of the other.
bool XPellanorPhysicalDevice::XsetDeviceDanteEthernet(const unsigned char* ip1, const unsigned char* mask1,
                                                      const unsigned char* gateway1, bool dhcp1, const unsigned char* ip2,
                                                      const unsigned char* mask2, const unsigned char* gateway2, bool dhcp2)
{
    // Checked before anything is built, since the DNS address further down is read from this
    // proxy.
    auto* proxy = xpellanorProxy();
    if (proxy == nullptr)
        return false;
    m_networkConfig = new XOrvaneNetworkConfig();
    auto& config = *m_networkConfig;
    copyAddress(config.ipAddress, XgetDeviceIp());
    copyAddress(config.subnetMask, XgetDeviceSubnetMask());
    copyAddress(config.gateway, XgetDeviceGateway());
    config.dhcpEnabled = XgetDeviceDHCPEnableFlag();
    // The device's DNS server stays as it is; a zero here would clear it.
    copyAddress(config.dnsServer, proxy->XgetDeviceDNSIP());
    // Entry 0 is the first Dante interface and entry 1 the second, the same numbering the Dante
    // queries above use.
    copyAddress(config.interfaceIPAddress[0], ip1);
    copyAddress(config.interfaceSubnetMask[0], mask1);
    copyAddress(config.interfaceGateway[0], gateway1);
    config.interfaceDHCPEnabled[0] = dhcp1;
    copyAddress(config.interfaceIPAddress[1], ip2);
    copyAddress(config.interfaceSubnetMask[1], mask2);
    copyAddress(config.interfaceGateway[1], gateway2);
    config.interfaceDHCPEnabled[1] = dhcp2;
    return xsendNetworkConfig();
}

// ---- Firmware ---------------------------------------------------------------------------------------------

bool XPellanorPhysicalDevice::XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType,
                                                            juce::File& file, juce::String& errorText)
{
    auto* proxy = xpellanorProxy();
    if (proxy == nullptr)
        return false;
    // Offline devices are turned away before the file is read, with a text for the user.
    if (! proxy->XgetProxyOnlineStatus())
    {
        errorText = xliteral(C_literalNotOnline);
        return false;
    }
    // From here on a failed load or check leaves through xfirmwareFailed; the earlier returns do
    // not need it because no firmware object exists yet.
    auto* firmware = xnewFirmware<XOrvaneFirmware>();
    if (! firmware->XloadFirmwareFile(type, file, errorText))
        return xfirmwareFailed();
    // Only this image type is compared with the device's boot ID. Other types go on with just the
    // checks made while loading the file.
    if (type == OrvaneFirmwareType_PellanorImage)
    {
        const auto bootID = XgetDeviceBootID();
        if (bootID == 0 || ! firmware->XvalidateFirmwareData(bootID, 0, errorText))
            return xfirmwareFailed();
    }
    return proxy->XloadFirmwareFile(firmware, errorText);
}

// The base answer is a refusal with a text, whatever the arguments. Families that can be recovered
// over the network, such as XDravikPhysicalDevice, override it.
bool XPellanorPhysicalDevice::XperformDeviceNetworkRecovery(OrvaneFirmwareType, juce::File&, juce::String& errorText)
{
    errorText = xliteral(C_literalNotSupported);
    return false;
}

bool XPellanorPhysicalDevice::XperformDeviceUSBFirmwareRecovery(OrvaneDravikRecoveryType type, const juce::String& portName,
                                                                juce::File& file, juce::String& errorText)
{
    // Only recovery types 0 and 1 are known here. Any other value stops before the proxy or the
    // file is touched.
    if (static_cast<int>(type) != 0 && static_cast<int>(type) != 1)
        return false;
    auto* proxy = xpellanorProxy();
    if (proxy == nullptr)
        return false;
    auto* firmware = xnewFirmware<XOrvaneFirmware>();
    const auto bootID = XgetDeviceBootID();
    // The boot ID is tested first, so the file is not opened for a device whose definition is
    // unknown. Both recovery types load the file as the same image type.
    if (bootID == 0 || ! firmware->XloadFirmwareFile(OrvaneFirmwareType_PellanorImage, file, errorText))
        return xfirmwareFailed();
    firmware->XsetSerialPortName(portName);
    if (static_cast<int>(type) == 0)
    {
        // Type 0 takes an image made for this very model, so it must carry the device's own boot
        // ID.
        if (! firmware->XvalidateFirmwareData(bootID, 0, errorText))
            return xfirmwareFailed();
    }
    else
    {
        // Recovery images carry the general boot ID; the device's own goes into the image.
        if (! firmware->XvalidateFirmwareData(0x4040, 0, errorText))
            return xfirmwareFailed();
        // Has to follow the validation, which looks for 0x4040. For a device with boot ID 0x1234,
        // say, a file carrying 0x4040 passes the check and only then gets 0x1234 in its place.
        firmware->XreplaceFirmwareBootID(bootID);
    }
    // The online state is not asked, unlike in the upgrade above: this path uses the serial port
    // set on the firmware object.
    return proxy->XloadUSBFirmwareFile(firmware, errorText);
}

// ---- Design and panel loads ------------------------------------------------------------------------------

bool XPellanorPhysicalDevice::xloaded(bool taken)
{
    // The ready status changes only when the load was accepted. It is set at the hand-over, so it
    // does not tell that the device has finished loading.
    if (taken)
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
    return taken;
}

bool XPellanorDSPPhysicalDevice::XloadDeviceNetlistSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* presets,
                                                             XDSPOrvaneSchematic* schematic,
                                                             XDSPOrvane3rdPartyControlConfig* config,
                                                             const juce::String& deviceName, bool force)
{
    // Force selects another command rather than adding an argument; the arguments are the same for
    // both.
    const auto command = force ? XProxyCommand_ForceLoadNetlistPresetSchematic : XProxyCommand_LoadNetlistPresetSchematic;
    // The schematic goes before the presets here, while the parameter list has them the other way
    // round. The receiver depends on this order: netlist, schematic, presets, configuration, name.
    return xloaded(xcommand<XPellanorDSPDeviceProxy>(command, xshare(netlist), xshare(schematic), xshare(presets),
                                                     xshare(config), deviceName));
}

bool XPellanorDSPPhysicalDevice::XrecallDevicePreset(std::uint16_t preset)
{
    // Not wrapped in xloaded: recalling a preset leaves the ready status alone.
    return xcommand<XPellanorDSPDeviceProxy>(XProxyCommand_RecallPreset, static_cast<int>(preset));
}

juce::String XPellanorDSPPhysicalDevice::XgetPhysicalDeviceNetlistHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceNetlistHash() : juce::String();
}

juce::String XPellanorDSPPhysicalDevice::XgetPhysicalDeviceSchematicHash() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchematicHash() : juce::String();
}

// The preset number is not checked here but passed to the proxy as it is.
juce::String XPellanorDSPPhysicalDevice::XgetPhysicalDevicePresetHash(std::uint16_t preset) const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDevicePresetHash(preset) : juce::String();
}

juce::String XPellanorDSPPhysicalDevice::XgetPhysicalDeviceSchematicFileName() const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchematicFileName() : juce::String();
}

// Without a proxy the size is not written, so a caller has to test the pointer before trusting the
// size.
const unsigned char* XPellanorDSPPhysicalDevice::XgetPhysicalDeviceSchematicBuffer(unsigned int* size) const
{
    auto* proxy = xdspProxy();
    return proxy != nullptr ? proxy->XgetDeviceSchematicBuffer(size) : nullptr;
}

bool XPellanorDSPPhysicalDevice::XexportDeviceSchematicToFile(juce::File& file)
{
    auto* proxy = xdspProxy();
    return proxy != nullptr && proxy->XexportDeviceSchematicToFile(file);
}

// Here force travels as the last argument of a single command, unlike the DSP load, where it
// chooses between two commands.
bool XPellanorMiniPhysicalDevice::XloadDeviceMiniPanelConfig(XPellanorMiniPanelConfig* config, XDSPOrvaneSchematic* schematic,
                                                             const juce::String& deviceName, bool force)
{
    return xloaded(xcommand<XPellanorMiniDeviceProxy>(XProxyCommand_LoadMiniPanelConfig, xshare(config), xshare(schematic),
                                                      deviceName, force));
}

bool XPellanorTouchPhysicalDevice::XloadDevicePanelConfig(XPellanorPanelConfig* config, XPellanorPanelImageConfig* images,
                                                          const juce::String& deviceName)
{
    return xloaded(xcommand<XPellanorTouchDeviceProxy>(XProxyCommand_LoadPanelConfig, xshare(config), xshare(images), deviceName));
}

bool XPellanorPCPhysicalDevice::XloadDevicePanelConfig(XPellanorPanelConfig* config, XPellanorPanelImageConfig* images,
                                                       const juce::String& deviceName)
{
    // The same command and arguments as for the touch device; only the required proxy type
    // differs, so neither class can load through the other's proxy type alone.
    return xloaded(xcommand<XPellanorPCDeviceProxy>(XProxyCommand_LoadPanelConfig, xshare(config), xshare(images), deviceName));
}

bool XPellanorSMPhysicalDevice::XloadDeviceWebConfig(XPellanorWebFileListConfig* files, XPellanorPanelImageConfig* images,
                                                     const juce::String& deviceName)
{
    return xloaded(xcommand<XPellanorSMDeviceProxy>(XProxyCommand_LoadSiteMasterConfig, xshare(files), xshare(images), deviceName));
}

bool XDravikControlPhysicalDevice::XloadDevicePanelConfig(XPellanorPanelConfig* config, const juce::String& deviceName)
{
    // This panel load carries no image set, just the configuration and the name.
    return xloaded(xcommand<XDravikControlDeviceProxy>(XProxyCommand_LoadControlPanelConfig, xshare(config), deviceName));
}

// ---- Export of a DSP device's design --------------------------------------------------------------

bool XPellanorPhysicalDevice::xexportSchematicWithPresets(const juce::String& className, XDeviceProxy* proxy, bool hasImages,
                                                          unsigned char* schematic, unsigned int size,
                                                          const std::function<void(XSchematicContainer&)>& writePresets,
                                                          bool withoutCards, juce::File& file)
{
    const juce::String prefix = className + "::XexportDeviceSchamaticAndPresetToFile: ";
    // Without a proxy no container is created, so a missing proxy and a failed creation end in the
    // same error below. The unique_ptr frees the container on every later return.
    std::unique_ptr<XSchematicContainer> container(
        proxy != nullptr ? dynamic_cast<XSchematicContainer*>(XBaseObject::XcreateObject(130005, nullptr, nullptr)) : nullptr);
    if (container == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "error creating schematic. Operation aborted!");
        return false;
    }
    // This check lets writePresets use the netlist and presets without testing them again.
    if (! hasImages || schematic == nullptr || size == 0)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "cannot obtain device schematic or preset data. operation aborted!");
        return false;
    }
    // The order matters: the design has to be loaded before present values can be put into it. The
    // || skips the second step when the first fails.
    if (! container->XloadContainerXMLFromDataBuffer(schematic, size)
        || ! container->XsetCurrentValueFromPhysicalDevice(static_cast<juce::uint64>(proxy->XgetDeviceID())))
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "Error updating schamatic with current value. operation aborted!");
        return false;
    }
    // Runs only after all checks have passed, so the callback never sees an empty or half-loaded
    // schematic.
    writePresets(*container);
    // Card modules are removed last, just before saving, so neither the values nor the presets
    // written above bring them into the file.
    if (withoutCards)
        container->XclearAllCardModuleFromSchematic();

    // Saved as every schematic is: through the settings folder's temporary file, replacing an
    // older export only once it is whole.
    if (! container->XsaveSchematicXML(file, true))
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "Error saving schematic to file. operation aborted!");
        return false;
    }
    return true;
}

bool XPellanorDSPPhysicalDevice::XexportDeviceSchamaticAndPresetToFile(juce::File& file)
{
    auto* proxy = xdspProxy();
    XDSPOrvaneNetlist* netlist = nullptr;
    XDSPOrvaneSchematic* schematic = nullptr;
    XDSPOrvanePreset* presets = nullptr;
    if (proxy != nullptr)
        proxy->XobtainDeviceSchematicAndPresetData(netlist, schematic, presets);
    // The casts give null for missing data and for images of another family. Either case makes
    // hasImages false below, and the export is refused.
    auto* pellanorNetlist = dynamic_cast<XDSPPellanorNetlist*>(netlist);
    auto* pellanorPresets = dynamic_cast<XDSPPellanorPreset*>(presets);
    unsigned int size = 0;
    unsigned char* buffer = nullptr;
    // Without a schematic the buffer stays null and the size 0, which the shared export also
    // refuses.
    if (schematic != nullptr)
    {
        std::uint32_t length = 0;
        buffer = schematic->XgetSchematicBuffer(length);
        size = length;
    }

    // Presets by the netlist's parameter slots: slot i of a preset holds the value of the
    // netlist's parameter i.
    constexpr unsigned int lastIndex = 4093;
    // Presets are numbered 0 to 69.
    constexpr std::uint16_t presetCount = 70;
    // The pointers are captured unchecked. That holds because xexportSchematicWithPresets calls
    // this only when both are set.
    auto writePresets = [pellanorNetlist, pellanorPresets](XSchematicContainer& container) {
        XDSPOrvaneParameterID parameter;
        for (unsigned int index = 0; index <= lastIndex; ++index)
        {
            // The lookup gets a copy, so it cannot move the loop counter, which is still needed as
            // the slot in the presets.
            unsigned int slot = index;
            // The first index without a parameter ends the whole loop, so parameters are expected
            // without gaps from 0. With 120 of them, 0 to 119 are written and the loop stops at
            // 120.
            if (! pellanorNetlist->XobtainParamIDFromIndex(slot, parameter))
                break;
            for (std::uint16_t preset = 0; preset < presetCount; ++preset)
            {
                int value = 0;
                // A preset that has no value for this slot is skipped, and nothing is written for
                // it. With a value at index 5 in preset 2 alone, only preset 2 gets an entry for
                // that parameter.
                if (pellanorPresets->XgetPresetDataValue(preset, index, value))
                    container.XsetDataValueToPreset(preset, parameter.XgetModulePermID(), parameter.XgetDSPModType(),
                                                    parameter.XgetDSPChannelID(), parameter.XgetDSPAuxID(),
                                                    parameter.XgetDSPParamID(), juce::var(value));
            }
        }
    };
    // A null proxy is passed on as it is, since the export refuses and logs it. The false keeps
    // the card modules in the file.
    return xexportSchematicWithPresets("XPellanorDSPPhysicalDevice", proxy, pellanorNetlist != nullptr && pellanorPresets != nullptr,
                                       buffer, size, writePresets, false, file);
}
