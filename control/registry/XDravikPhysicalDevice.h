#pragma once
// The physical devices of the own family: DSP processors, wall controllers, the wall
// amplifier and touch controllers. On the older family's maintenance surface they add the IO
// cards of the device, its runtime log and diagnostic archive, the recovery boot, the
// reconnection of devices reached over a WAN, and the family's firmware upgrade, network
// recovery and USB recovery checks.
#include "registry/XPellanorPhysicalDevice.h"

#include "proxies/XControlPanelDeviceProxy.h"
#include "proxies/XDravikDSPDeviceProxy.h"
#include "proxies/XDravikDeviceProxy.h"
#include "proxies/XDravikZVRIODeviceProxy.h"

class XDravikPhysicalDevice : public XPellanorPhysicalDevice
{
public:
    using XPellanorPhysicalDevice::XPellanorPhysicalDevice;

    bool XisIOCardConfigurable() const;
    bool XisDanteConfigurable() const;
    int XgetDeviceMaxIOSlots() const;
    int XgetCardID(unsigned int slot) const;
    int XgetCardDanteID() const;
    /** Whether the installed cards fit the expected ones: slots 0 to 23, an empty slot or a
        card of no known board fits anything, another card only when its board lists the
        expected one as affiliated; the Dante card the same way. */
    bool XcomparePhysicalCardID(juce::Array<int>& expectedCards, int expectedDanteCard) const;
    bool XhasLogfile() const;
    bool XcheckExistOfDiagnosticLogFile();
    bool XsendDiagnosticLogFileRequest();
    /** Command 43: a worker copies the device's runtime log into the file. */
    bool XreadLogfile(juce::String& localPath);
    /** Command 45: a worker copies the device's diagnostic archive into the file. */
    bool XreadDiagnosticZipFile(juce::String& localPath);
    bool XbootDeviceIntoRecoveryMode();

    /** A WAN device asks for its information again (command 39); true whatever the hand-over. */
    bool XreconnectWanDevice() override;
    bool XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType, juce::File& file,
                                       juce::String& errorText) override;
    bool XperformDeviceNetworkRecovery(OrvaneFirmwareType type, juce::File& file, juce::String& errorText) override;
    bool XperformDeviceUSBFirmwareRecovery(OrvaneDravikRecoveryType type, const juce::String& portName, juce::File& file,
                                           juce::String& errorText) override;

protected:
    XDravikDeviceProxy* xdravikProxy() const { return dynamic_cast<XDravikDeviceProxy*>(XgetDeviceProxy()); }
    XDravikDeviceID* xdravikIdentity() const { return dynamic_cast<XDravikDeviceID*>(XgetDeviceIDObj()); }
    /** Literal 210 when the proxy is offline. */
    bool xrefuseOffline(juce::String& errorText) const;
    /** The package rule of the wall amplifier and the IO boxes: a type-4 package that holds the
        entries of the model's boot ID, loaded and validated, handed to a worker. The proxy must
        be a P. */
    template <class P>
    bool xupgradeFromPackage(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType, juce::File& file,
                             juce::String& errorText);
};

class XDravikDSPPhysicalDevice : public XDravikPhysicalDevice
{
public:
    using XDravikPhysicalDevice::XDravikPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410008; }

    /** Command 14 with force, else 13, with seven arguments: netlist, schematic, presets,
        configuration, the touch-controller flag, the name and the project file. */
    bool XloadDeviceNetlistSchematic(XDSPOrvaneNetlist* netlist, XDSPOrvanePreset* presets, XDSPOrvaneSchematic* schematic,
                                     XDSPOrvane3rdPartyControlConfig* config, bool withLorrinConfig,
                                     const juce::String& deviceName, const juce::String& projectFile, bool force);
    bool XrecallDevicePreset(std::uint16_t preset);
    bool XreadDiagnosticResult(juce::String& localPath);
    bool XreadProjectBackupFile(juce::String& localPath);
    bool XreadDeviceResourceUsage();
    bool XsetDeviceSamplingRate(int rate);

    /** Type 4 only; the loader by the upgrade type (see the .cpp). */
    bool XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType, juce::File& file,
                                       juce::String& errorText) override;

    // ---- What the device reports of its design and usage (fallbacks without a DSP proxy) -------
    juce::String XgetPhysicalDeviceNetlistHash() const;
    juce::String XgetPhysicalDeviceSchematicHash() const;
    bool XgetPhysicalDeviceSchedulerEnabled() const;
    bool XgetPhysicalDeviceControllerEnabled() const;
    juce::String XgetPhysicalDeviceSchedulerHash() const;
    juce::String XgetPhysicalDeviceControllerHash() const;
    juce::String XgetPhysicalDeviceProjectFileHash() const;
    juce::String XgetPhysicalLorrinConfigFileHash() const;
    bool XhasDiagnosticResult() const;
    bool XhasProjectBackupFile() const;
    bool XhasLorrinConfigFile() const;
    int XgetPhysicalDeviceTemperature() const;
    int XgetPhysicalDeviceDSPWriteErrroCount() const;
    bool XhasDanteOptionCardInstalled() const;
    juce::String XgetPhysicalDevicePresetHash(std::uint16_t preset) const;
    juce::String XgetPhysicalDeviceSchematicFileName() const;
    const unsigned char* XgetPhysicalDeviceSchematicBuffer(unsigned int* size) const;
    void XgetPhysicalDeviceMemoryUsage(int& dm1, int& dm2, int& pm1, int& pm2, int& em1, int& em2) const;
    const juce::Array<OrvaneDSPSamplingRate>* XgetPhysicalDeviceSupportedSamplingRate() const;
    OrvaneDSPSamplingRate XgetPhysicalDeviceSamplingRate() const;
    bool XexportDeviceSchematicToFile(juce::File& file);
    /** The device's schematic with its present values and every stored preset, without IO-card
        modules, written to the file; the old file stays until the new one is whole. */
    bool XexportDeviceSchamaticAndPresetToFile(juce::File& file);

private:
    XDravikDSPDeviceProxy* xdspProxy() const { return dynamic_cast<XDravikDSPDeviceProxy*>(XgetDeviceProxy()); }
};

class XTevrinPhysicalDevice : public XDravikPhysicalDevice
{
public:
    using XDravikPhysicalDevice::XDravikPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410011; }
    /** Command 19: the panel, the Lua driver IDs separated by blanks, the name. */
    bool XloadDeviceWallPanelConfig(XPellanorPanelConfig* config, const juce::String& luaDriverIDs,
                                    const juce::String& deviceName);
};

class XZVROmeldaPhysicalDevice : public XTevrinPhysicalDevice
{
public:
    using XTevrinPhysicalDevice::XTevrinPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410011; }
    bool XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType, juce::File& file,
                                       juce::String& errorText) override;
};

class XLorrinPhysicalDevice : public XDravikPhysicalDevice
{
public:
    using XDravikPhysicalDevice::XDravikPhysicalDevice;
    int XgetNetworkViewGUIObjectID() const override { return 410009; }
    bool XloadDevicePanelConfig(XPellanorPanelConfig* config, const juce::String& luaDriverIDs, const juce::String& deviceName);
    /** Touch controllers take an application package (type 3) only. */
    bool XperformDeviceFirmwareUpgrade(OrvaneFirmwareType type, OrvaneDravikFWUpgradeType upgradeType, juce::File& file,
                                       juce::String& errorText) override;
};
