#pragma once
// The proxies of the older family's control panels: the hardware mini panel, the panel
// application on a PC, the touch panel and the site master that serves web pages. Each reacts
// to its device coming online and going offline and pushes a panel design to the device with
// one deployment command (17 PC and touch panels, 18 mini panels, 20 site masters); the
// design side builds the images and the physical device queues the command on a worker.
//
// The mini panel keeps its own copy of the panel configuration and control schematic the
// device holds, with cache files, and checks them against the device after each deployment.
#include "proxies/XPellanorDeviceProxy.h"

#include "image/XDSPOrvaneSchematic.h"
#include "image/XPellanorMiniPanelConfig.h"

#include <cstdint>

class XPellanorPanelConfig;
class XPellanorPanelImageConfig;
class XPellanorWebFileListConfig;

class XPellanorMiniDeviceProxy : public XPellanorDeviceProxy
{
public:
    /** The size a device reports as "nothing stored". */
    static constexpr std::uint32_t C_emptyImageSize = 0xFFFFFFFFu;
    /** The largest control schematic read back from a device into memory. */
    static constexpr std::uint32_t C_maxSchematicSize = 64u * 1024u * 1024u;

    /** Loads the configuration from its cache file (a mismatch with the record is only
        logged); the schematic's cache is not read. */
    explicit XPellanorMiniDeviceProxy(XDeviceID* identity);
    ~XPellanorMiniDeviceProxy() override;

    using XPellanorDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4) override;

    /** Reads the device's configuration and schematic back where they may differ from the
        record (always with force); with update the record and the cache files follow. */
    bool xcheckMiniDeviceOnlineAction(bool force, bool update);
    /** Sends the configuration and schematic unless (unforced) the device holds them already,
        verifies them by reading them back, caches them, names and resets the device. */
    bool xloadDeviceMiniPanelConfig(XPellanorMiniPanelConfig* config, XDSPOrvaneSchematic* schematic,
                                    const juce::String& name, bool force);

    const XPellanorMiniPanelConfig& XgetMiniPanelImage() const { return m_miniPanelImage; }
    const XDSPOrvaneSchematic& XgetSchematicImage() const { return m_schematicImage; }

private:
    XPellanorMiniPanelConfig m_miniPanelImage;
    XDSPOrvaneSchematic m_schematicImage;
};

class XPellanorPCDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
    ~XPellanorPCDeviceProxy() override;

    using XPellanorDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4) override;

    bool xcheckPCDeviceOnlineAction() { return true; }
    bool xloadDevicePanelConfig(XPellanorPanelConfig* panel, XPellanorPanelImageConfig* images,
                                const juce::String& name);
};

class XPellanorTouchDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
    ~XPellanorTouchDeviceProxy() override;

    using XPellanorDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4) override;

    bool xcheckTouchDeviceOnlineAction() { return true; }
    bool xloadDevicePanelConfig(XPellanorPanelConfig* panel, XPellanorPanelImageConfig* images,
                                const juce::String& name);
};

class XPellanorSMDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
    ~XPellanorSMDeviceProxy() override;

    using XPellanorDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4) override;

    /** Sends only the web files, resources and images whose size or hash differ from the
        device's copies, then has the device reload its configuration. */
    bool xloadDeviceSMConfig(XPellanorWebFileListConfig* files, XPellanorPanelImageConfig* images,
                             const juce::String& name);
    /** Checks the device's clock when the model asks for it; always true. */
    bool xcheckSMDeviceOnlineAction();

private:
    /** Sends one item under its remote name unless the device holds the same bytes; false
        (logged with the given lines) when a request failed. */
    bool xsendWhenDifferent(const juce::String& remoteName, const unsigned char* bytes, unsigned int size,
                            const char* infoError, const char* loadError);
};
