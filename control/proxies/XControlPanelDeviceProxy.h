#pragma once
// The proxies of the control devices that show a control panel designed in a project: the
// wall controller and the touch-screen controller of the own family (Dravik protocol), and the
// control panel reached through the Pellanor protocol. Each reacts to its device coming online
// and going offline and deploys a control-panel configuration with command 19; the two
// controllers also receive the panel's generic-protocol definition and the Lua device drivers
// it uses.
#include "proxies/XDravikDeviceProxy.h"

#include "foundation/XUtility.h"

#include <cstdint>

class XPellanorPanelConfig;

class XTevrinDeviceProxy : public XDravikDeviceProxy
{
public:
    /** The largest local Lua driver file sent to a device, which is read whole into memory:
        the driver cache is written by driver packages and the device's file transfers, so the
        file is a document a peer put there, and no larger one is read. */
    static constexpr std::int64_t C_maxLuaDriverFileSize = XUtility::C_maxDocumentSize;

    explicit XTevrinDeviceProxy(XDeviceID* identity);
    ~XTevrinDeviceProxy() override;

    using XDravikDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4) override;

    /** Finds out whether the device keeps a runtime log (asked only in proxy mode 0). */
    bool xcheckTevrinDeviceOnlineAction();
    /** The panel file, the generic-protocol definition (or its removal), the listed Lua
        drivers, the cache, the name and a netlist run. */
    bool xloadDevicePanelConfig(XPellanorPanelConfig* panel, const juce::String& luaDriverIDs,
                                const juce::String& name);
};

class XLorrinDeviceProxy : public XDravikDeviceProxy
{
public:
    explicit XLorrinDeviceProxy(XDeviceID* identity);
    ~XLorrinDeviceProxy() override;

    using XDravikDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4) override;

    bool xcheckDravikControlDeviceOnlineAction() { return true; }
    bool xloadDevicePanelConfig(XPellanorPanelConfig* panel, const juce::String& luaDriverIDs,
                                const juce::String& name);
};

class XDravikControlDeviceProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;
    ~XDravikControlDeviceProxy() override;

    using XPellanorDeviceProxy::XperformRemoteCommand;
    bool XperformRemoteCommand(XProxyCommandType command) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3) override;
    bool XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                               const juce::var& a3, const juce::var& a4) override;

    bool xcheckDravikControlDeviceOnlineAction() { return true; }
    /** The panel file as "ControlPanelConfig.xml", the cache, the name and a reset. */
    bool xloadDevicePanelConfig(XPellanorPanelConfig* panel, const juce::String& name);
};

// The second wall-panel model, a wall amplifier, with firmware paths of its own.
#include "proxies/XZVROmeldaDeviceProxy.h"
