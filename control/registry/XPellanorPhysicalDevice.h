#pragma once
// The physical device of the older family, and the base of the own family's: the maintenance
// surface of a device (capabilities, password state and login, name, network set-up, DNS,
// time zone, clock, mute, front-panel flash, reset, user data, network tests, firmware and USB
// recovery). It keeps no device state: each operation takes the wrapped proxy as the class it
// expects and either reads it or hands it a numbered command for a pool worker, so that the
// caller never waits for the device. Images handed on stay alive in the two holders until the
// next operation of their kind.
#include "registry/XPhysicalDevice.h"

#include "foundation/XLiteral.h"
#include "image/OrvaneFirmwareTypes.h"

#include <functional>

class XSchematicContainer;
#include "image/XOrvaneFirmware.h"
#include "proxies/XPellanorDSPDeviceProxy.h"

class XDSPOrvaneNetlist;
class XDSPOrvanePreset;
class XDSPOrvaneSchematic;
class XDSPOrvane3rdPartyControlConfig;
class XDravikDeviceDefinition;
class XPellanorMiniPanelConfig;
class XPellanorPanelConfig;
class XPellanorPanelImageConfig;
class XPellanorWebFileListConfig;

class XPellanorPhysicalDevice : public XPhysicalDevice
{
public:
    static const juce::String C_deviceDefaultImageName; // "device_default_png"
    static const juce::String C_orvaneVendorName;       // "Orvane"
    static constexpr int C_networkViewGUIObjectID = 410001;

    explicit XPellanorPhysicalDevice(XDeviceProxy* proxy);

    /** "l", "m" and "n" (the USB status) go to the USB listeners; everything else to the base. */
    void actionListenerCallback(const juce::String& message) override;
    int XgetNetworkViewGUIObjectID() const override { return C_networkViewGUIObjectID; }
    juce::String XgetDeviceVendor() const override;
    juce::String XgetDeviceImageName() const override;
    /** With a Dante proxy attached its values; otherwise the device's own record of its Dante
        interfaces, interface 0 the first and 1 the second. */
    std::optional<XIPAddress> XgetDanteDeviceIp(int interface) const override;
    std::optional<XIPAddress> XgetDanteDeviceSubnetMask(int interface) const override;
    std::optional<XIPAddress> XgetDanteDeviceGateway(int interface) const override;
    bool XgetDanteDeviceDHCP(int interface) const override;

    virtual bool XreconnectWanDevice() { return false; }
    virtual bool XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType,
                                               juce::File& file, juce::String& errorText);
    /** Not supported by the older family: literal 327. */
    virtual bool XperformDeviceNetworkRecovery(OrvaneFirmwareType type, juce::File& file, juce::String& errorText);
    virtual bool XperformDeviceUSBFirmwareRecovery(OrvaneDravikRecoveryType type, const juce::String& portName,
                                                   juce::File& file, juce::String& errorText);

    // ---- Capabilities and state (false, 0 or empty without a Pellanor-family proxy) -------------
    bool XisSupportClearAllUserData() const { return xask(&XPellanorDeviceProxy::XisSupportClearAllUserData); }
    bool XisSupportImportDesign() const { return xask(&XPellanorDeviceProxy::XisSupportImportDesign); }
    bool XisSupportExportDesign() const { return xask(&XPellanorDeviceProxy::XisSupportExportDesign); }
    bool XisSupportFlash() const { return xask(&XPellanorDeviceProxy::XisSupportFlash); }
    bool XisSupportMute() const { return xask(&XPellanorDeviceProxy::XisSupportMute); }
    bool XisSupportFWUpgrade() const { return xask(&XPellanorDeviceProxy::XisSupportFWUpgrade); }
    bool XisSupportFPFWUpgrade() const { return xask(&XPellanorDeviceProxy::XisSupportFPFWUpgrade); }
    bool XisSupportIOFWUpgrade() const { return xask(&XPellanorDeviceProxy::XisSupportIOFWUpgrade); }
    bool XisSupportQuilletRecovery() const { return xask(&XPellanorDeviceProxy::XisSupportQuilletRecovery); }
    bool XisSupportSetNetwork() const { return xask(&XPellanorDeviceProxy::XisSupportSetNetwork); }
    bool XisSupportNetworkTest() const { return xask(&XPellanorDeviceProxy::XisSupportNetworkTest); }
    bool XisSupportSetName() const { return xask(&XPellanorDeviceProxy::XisSupportSetName); }
    bool XisSupportPassword() const { return xask(&XPellanorDeviceProxy::XisSupportPassword); }
    bool XisSupportOnlineCheckClock() const { return xask(&XPellanorDeviceProxy::XisSupportOnlineCheckClock); }
    bool XisSupportRemoteReset() const { return xask(&XPellanorDeviceProxy::XisSupportRemoteReset); }
    bool XisDeviceHasPassword() const { return xask(&XPellanorDeviceProxy::XisDeviceHasPassword); }
    bool XisDevicePasswordValid() const { return xask(&XPellanorDeviceProxy::XisDevicePasswordValid); }
    bool XisFirmwareUpgrading() const { return xask(&XPellanorDeviceProxy::XisFirmwareUpgrading); }
    bool XisDanteDefined() const { return xask(&XPellanorDeviceProxy::XisDanteDefined); }
    bool XisUSBFirmwareUpgradeInProgress() const { return xask(&XPellanorDeviceProxy::XisUSBFirmwareUpgradeInProgress); }
    /** The loop test's probes sent and answered; untouched without an older-family proxy. */
    void XgetUDPLoopTestStatistic(int& sent, int& received) const;
    OrvaneFirmwareType XgetDeviceFirmwareType() const;
    /** The boot ID of the model definition; 0 without one. */
    std::uint16_t XgetDeviceBootID() const;
    /** The model definition the proxy holds, whichever family's layer keeps it. */
    XDravikDeviceDefinition* XgetDeviceDefinitionCache() const;
    int XgetDeviceFirmwareStatus() const;
    int XgetDeviceTCPTestStatus() const;
    int XgetDeviceUDPTestStatus() const;
    XLiteralID XgetDeviceTCPTestStatusMessage() const;
    XLiteralID XgetDeviceUDPTestStatusMessage() const;
    juce::String XgetDeviceUSBUpgradeStatusMessage() const;
    double XgetDeviceUSBUpgradeProgress() const;
    bool XcancelDeviceUSBFirmwareRecovery();
    std::uint32_t XgetDeviceDNSIP() const;
    bool XgetDeviceNTPEnabled() const;
    juce::String XgetDeviceTimeZone() const;

    /** The proxy checks the password (the typed one is kept there, never here or in a log);
        the registry's device list is written again whatever the answer. */
    bool XloginToDevice(const juce::String& password, bool force);

    // ---- Commands: true when a worker took the command -----------------------------------------
    bool XremoteResetDevice();
    bool XsetDeviceName(const juce::String& name);
    bool XflashDeviceFrontPanel(bool on);
    bool XmuteDevice(bool mute);
    bool XsetDevicePassword(const juce::String& password);
    /** The main interface as given; the Dante interfaces keep the device's present addresses. */
    bool XsetDeviceEthernet(const unsigned char* ip, const unsigned char* mask, const unsigned char* gateway, bool dhcp,
                            const unsigned char* dns);
    /** The Dante interfaces as given; the main interface and the DNS server keep the device's
        present values. */
    bool XsetDeviceDanteEthernet(const unsigned char* ip1, const unsigned char* mask1, const unsigned char* gateway1,
                                 bool dhcp1, const unsigned char* ip2, const unsigned char* mask2,
                                 const unsigned char* gateway2, bool dhcp2);
    bool XperformTCPTest();
    bool XperformUDPTest();
    bool XperformUDPLoopTestStart(juce::String& interfaceName);
    bool XperformUDPLoopTestStop();
    bool XperformClearAllUserData();
    bool XsynchroniseDeviceClock();
    bool XsetDeviceDNS(const unsigned char* address);
    bool XsetTimeZone(bool ntp, const juce::String& zone);
    /** Takes the proxy offline at once. */
    bool XmarkDeviceOffline();

    /** The holders, for the families above and for tests. */
    XOrvaneNetworkConfig* XgetPendingNetworkConfig() const { return m_networkConfig.get(); }
    XOrvaneFirmware* XgetPendingFirmware() const { return m_firmware.get(); }


protected:
    XPellanorDeviceProxy* xpellanorProxy() const { return dynamic_cast<XPellanorDeviceProxy*>(XgetDeviceProxy()); }
    /** Hands the command with its arguments to a worker of the proxy of class P. */
    template <class P, class... Arguments>
    bool xcommand(XProxyCommandType command, const Arguments&... arguments)
    {
        auto* proxy = dynamic_cast<P*>(XgetDeviceProxy());
        return proxy != nullptr && proxy->XprocessRemoteCommand(XProxyProcessingMode_Async, command, juce::var(arguments)...);
    }
    /** A design or panel load: when a worker took it, the device's design counts as replaced
        (ready status 3) until the proxy's check moves it on. */
    bool xloaded(bool taken);
    static juce::var xshare(juce::ReferenceCountedObject* image) { return juce::var(image); }
    /** Puts a new image into the firmware holder; reset() empties it after a failure. */
    template <class F>
    F* xnewFirmware()
    {
        auto* firmware = new F();
        m_firmware = firmware;
        return firmware;
    }
    bool xfirmwareFailed()
    {
        m_firmware = nullptr;
        return false;
    }
    static const juce::String& xliteral(int id) { return XLiteral::XgetString(static_cast<XLiteralID>(id)); }
    /** The export both DSP families share: the device's schematic file loaded into a new
        schematic with the device's present values, the stored presets written in by
        writePresets, IO-card modules removed when asked, and the file replaced only once the
        new one is whole on the disk. hasImages tells whether the proxy holds the images the
        family needs; every line names the class. */
    static bool xexportSchematicWithPresets(const juce::String& className, XDeviceProxy* proxy, bool hasImages,
                                            unsigned char* schematic, unsigned int size,
                                            const std::function<void(XSchematicContainer&)>& writePresets,
                                            bool withoutCards, juce::File& file);

    XOrvaneNetworkConfig::Ptr m_networkConfig;
    XOrvaneFirmware::Ptr m_firmware;

private:
    bool xask(bool (XPellanorDeviceProxy::*question)() const) const
    {
        auto* proxy = xpellanorProxy();
        return proxy != nullptr && (proxy->*question)();
    }
    bool xsendNetworkConfig();
};

class XPellanorDSPPhysicalDevice : public XPellanorPhysicalDevice
{
public:
    using XPellanorPhysicalDevice::XPellanorPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410002; }

    /** Command 14 with force, else 13: netlist, schematic, presets, configuration, name. */
    bool XloadDeviceNetlistSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* presets, XDSPOrvaneSchematic* schematic,
                                     XDSPOrvane3rdPartyControlConfig* config, const juce::String& deviceName, bool force);
    bool XrecallDevicePreset(std::uint16_t preset);

    /** What the device reports of the design it holds (empty without a Pellanor DSP proxy). */
    juce::String XgetPhysicalDeviceNetlistHash() const;
    juce::String XgetPhysicalDeviceSchematicHash() const;
    juce::String XgetPhysicalDevicePresetHash(std::uint16_t preset) const;
    /** The schematic file the proxy keeps. */
    juce::String XgetPhysicalDeviceSchematicFileName() const;
    const unsigned char* XgetPhysicalDeviceSchematicBuffer(unsigned int* size) const;
    bool XexportDeviceSchematicToFile(juce::File& file);
    /** The device's schematic with its present values and its 70 stored presets, written to
        the file; the old file stays until the new one is whole. */
    bool XexportDeviceSchamaticAndPresetToFile(juce::File& file);

private:
    XPellanorDSPDeviceProxy* xdspProxy() const { return dynamic_cast<XPellanorDSPDeviceProxy*>(XgetDeviceProxy()); }
};

class XPellanorMiniPhysicalDevice : public XPellanorPhysicalDevice
{
public:
    using XPellanorPhysicalDevice::XPellanorPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410003; }
    bool XloadDeviceMiniPanelConfig(XPellanorMiniPanelConfig* config, XDSPOrvaneSchematic* schematic,
                                    const juce::String& deviceName, bool force);
};

class XPellanorTouchPhysicalDevice : public XPellanorPhysicalDevice
{
public:
    using XPellanorPhysicalDevice::XPellanorPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410004; }
    bool XloadDevicePanelConfig(XPellanorPanelConfig* config, XPellanorPanelImageConfig* images, const juce::String& deviceName);
};

class XPellanorPCPhysicalDevice : public XPellanorPhysicalDevice
{
public:
    using XPellanorPhysicalDevice::XPellanorPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410005; }
    bool XloadDevicePanelConfig(XPellanorPanelConfig* config, XPellanorPanelImageConfig* images, const juce::String& deviceName);
};

class XPellanorSMPhysicalDevice : public XPellanorPhysicalDevice
{
public:
    using XPellanorPhysicalDevice::XPellanorPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410006; }
    bool XloadDeviceWebConfig(XPellanorWebFileListConfig* files, XPellanorPanelImageConfig* images, const juce::String& deviceName);
};

class XDravikControlPhysicalDevice : public XPellanorPhysicalDevice
{
public:
    using XPellanorPhysicalDevice::XPellanorPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410009; }
    bool XloadDevicePanelConfig(XPellanorPanelConfig* config, const juce::String& deviceName);
};
