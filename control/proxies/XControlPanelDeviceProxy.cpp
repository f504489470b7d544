#include "proxies/XControlPanelDeviceProxy.h"

#include "proxies/XPanelProxySupport.h"

#include "definitions/XLuaDeviceDriverDefinition.h"
#include "foundation/XDevicePath.h"
#include "foundation/XLogger.h"
#include "identity/XPellanorDeviceID.h"
#include "image/XImageCacheFile.h"
#include "image/XPellanorPanelConfig.h"
#include "service/XDravikService.h"
#include "service/XPellanorService.h"

#include <climits>
#include <memory>
#include <vector>

using XPanelProxySupport::XdeploymentDone;
using XPanelProxySupport::XobjectOf;

namespace
{
const char* const C_panelFileName = "ControlPanelConfig.xml";
const char* const C_genericProtocolFileName = "CustomGenericProtocolConf.xml";

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** Where a controller keeps what command 19 gives it. */
struct ControllerNames
{
    const char* className;
    juce::String panelFile;
    juce::String genericProtocolFile;
    /** The driver file of ID n is this, n and ".xml". */
    juce::String luaDriverPrefix;
};

ControllerNames tevrinNames()
{
    return { "XTevrinDeviceProxy", juce::String("/./") + C_panelFileName,
             juce::String("/root/data/") + C_genericProtocolFileName, "/root/data/LuaDriverCache/Lua_" };
}

ControllerNames lorrinNames()
{
    return { "XLorrinDeviceProxy", juce::String("/./") + C_panelFileName,
             juce::String("/./ConfigXML/") + C_genericProtocolFileName, "/./LuaDriverCache/Lua_" };
}

/** The driver IDs of the text: pieces between white-space characters (two separators in a
    row, or one at either end, give an empty piece), each read as its leading decimal digits
    (0 without any). */
std::vector<unsigned int> luaDriverIDs(const juce::String& text)
{
    std::vector<unsigned int> ids;
    if (text.isEmpty())
        return ids;
    unsigned int value = 0;
    bool inDigits = true;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const juce::juce_wchar c = *p;
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            ids.push_back(value);
            value = 0;
            inDigits = true;
        }
        else if (inDigits && c >= '0' && c <= '9')
        {
            const unsigned int digit = static_cast<unsigned int>(c - '0');
            value = value > (UINT_MAX - digit) / 10 ? UINT_MAX : value * 10 + digit;
        }
        else
        {
            inDigits = false;
        }
    }
    ids.push_back(value);
    return ids;
}

/** The wall and touch-screen controllers' deployment. */
bool loadControllerPanel(XDravikDeviceID* id, const ControllerNames& names, XPellanorPanelConfig* panel,
                         const juce::String& driverIDs, const juce::String& name)
{
    const juce::String method = juce::String(names.className) + "::xloadDevicePanelConfig: ";
    if (panel == nullptr)
    {
        logError(method + "Null panel config  passed in!");
        return false;
    }
    if (id == nullptr)
    {
        logError(method + "Invalid Device ID object");
        return false;
    }
    auto* service = XDravikService::XgetInstance();

    unsigned int size = 0;
    const unsigned char* bytes = panel->XgetPanelConfigBuffer(&size);
    if (!service->XloadDeviceFile(id, names.panelFile, bytes, size))
    {
        logError(method + "error updating device Panel Config!");
        return false;
    }

    unsigned int genericSize = 0;
    const unsigned char* generic = panel->XgetPanelGenericProtocolBuffer(&genericSize);
    if (generic != nullptr && genericSize > 0)
    {
        if (!service->XloadDeviceFile(id, names.genericProtocolFile, generic, genericSize))
        {
            logError(method + "error updating device generic protocol definition!");
            return false;
        }
    }
    else if (!service->XdeleteDeviceFile(id, names.genericProtocolFile))
    {
        logError(method + "error deleting device generic protocol definition!");
        return false;
    }

    for (const unsigned int driverID : luaDriverIDs(driverIDs))
    {
        const juce::File local(XgetDevicePath(XLuaDeviceDriverDefinition::XgetLuaDriverCachedFileFullName(driverID)));
        std::unique_ptr<unsigned char[]> driver;
        juce::int64 length = 0;
        const auto read = XImageCacheFile::XreadWholeFile(local, XTevrinDeviceProxy::C_maxLuaDriverFileSize, driver, length);
        if (read == XImageCacheFile::XReadTooLarge)
            logError(method + "Lua device driver file " + local.getFullPathName() + " is larger than "
                     + juce::String(XTevrinDeviceProxy::C_maxLuaDriverFileSize) + " bytes, not sent!");
        if (read != XImageCacheFile::XReadOk || length == 0)
            continue;
        if (!service->XloadDeviceFile(id, names.luaDriverPrefix + juce::String(driverID) + ".xml", driver.get(),
                                      static_cast<uint32_t>(length)))
            logError(method + "error updating Lua device driver definition!");
    }

    if (!panel->XwriteToCacheFile())
    {
        logError(juce::String(names.className) + "->xloadDevicePanelConfig: error writing Schematic to cache file!");
        return false;
    }
    if (!service->XsendDeviceNameChangeRequest(id, name))
    {
        logError(method + "error setting device name!");
        return false;
    }
    if (!service->XsendDeviceNetlistRunRequest(id))
    {
        logError(method + "error sending netwlist run command to device!");
        return false;
    }
    return true;
}
} // namespace

// ==== Wall controller ===============================================================================

XTevrinDeviceProxy::XTevrinDeviceProxy(XDeviceID* identity) : XDravikDeviceProxy(identity)
{
    m_firmwareUploadPath = "/root/tmp/Firmware.zip";
}

XTevrinDeviceProxy::~XTevrinDeviceProxy() = default;

bool XTevrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
        case XProxyCommand_DeviceOnline:
            xcheckTevrinDeviceOnlineAction();
            XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
            return true;
        case XProxyCommand_DeviceOffline: m_hasLogFile = false; return true;
        default: return XDravikDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XTevrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    return XDravikDeviceProxy::XperformRemoteCommand(command, a1);
}

bool XTevrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2)
{
    return XDravikDeviceProxy::XperformRemoteCommand(command, a1, a2);
}

bool XTevrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                               const juce::var& a3)
{
    if (command != XProxyCommand_LoadControlPanelConfig)
        return XDravikDeviceProxy::XperformRemoteCommand(command, a1, a2, a3);
    auto* panel = XobjectOf<XPellanorPanelConfig>(a1);
    if (panel == nullptr)
        return false;
    return XdeploymentDone(*this, xloadDevicePanelConfig(panel, a2.toString(), a3.toString()));
}

bool XTevrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                               const juce::var& a3, const juce::var& a4)
{
    return XDravikDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4);
}

bool XTevrinDeviceProxy::xcheckTevrinDeviceOnlineAction()
{
    auto* id = xdravikID();
    if (id == nullptr)
        return true;
    bool hasLog = false;
    if (C_dravikDeviceProxyMode.load() == OrvaneDravikDeviceProxyMode_All)
    {
        std::uint32_t size = 0;
        juce::String hash;
        hasLog = XDravikService::XgetInstance()->XreadDeviceFileInfo(id, C_logfileFileName, size, hash) && size != 0;
    }
    m_hasLogFile = hasLog;
    return true;
}

bool XTevrinDeviceProxy::xloadDevicePanelConfig(XPellanorPanelConfig* panel, const juce::String& luaDriverIDs,
                                                const juce::String& name)
{
    return loadControllerPanel(xdravikID(), tevrinNames(), panel, luaDriverIDs, name);
}

// ==== Touch-screen controller =======================================================================

XLorrinDeviceProxy::XLorrinDeviceProxy(XDeviceID* identity) : XDravikDeviceProxy(identity)
{
    m_firmwareUploadPath = "/./Firmware.zip";
}

XLorrinDeviceProxy::~XLorrinDeviceProxy() = default;

bool XLorrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
        case XProxyCommand_DeviceOnline:
            xcheckDravikControlDeviceOnlineAction();
            XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
            return true;
        case XProxyCommand_DeviceOffline: return true;
        default: return XDravikDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XLorrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    return XDravikDeviceProxy::XperformRemoteCommand(command, a1);
}

bool XLorrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2)
{
    return XDravikDeviceProxy::XperformRemoteCommand(command, a1, a2);
}

bool XLorrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                               const juce::var& a3)
{
    if (command != XProxyCommand_LoadControlPanelConfig)
        return XDravikDeviceProxy::XperformRemoteCommand(command, a1, a2, a3);
    auto* panel = XobjectOf<XPellanorPanelConfig>(a1);
    if (panel == nullptr)
        return false;
    return XdeploymentDone(*this, xloadDevicePanelConfig(panel, a2.toString(), a3.toString()));
}

bool XLorrinDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,
                                               const juce::var& a3, const juce::var& a4)
{
    return XDravikDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4);
}

bool XLorrinDeviceProxy::xloadDevicePanelConfig(XPellanorPanelConfig* panel, const juce::String& luaDriverIDs,
                                                const juce::String& name)
{
    return loadControllerPanel(xdravikID(), lorrinNames(), panel, luaDriverIDs, name);
}

// ==== Control panel =================================================================================

XDravikControlDeviceProxy::~XDravikControlDeviceProxy() = default;

bool XDravikControlDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
        case XProxyCommand_DeviceOnline:
            xcheckDravikControlDeviceOnlineAction();
            XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
            return true;
        case XProxyCommand_DeviceOffline: return true;
        default: return XPellanorDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XDravikControlDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1);
}

bool XDravikControlDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                      const juce::var& a2)
{
    if (command != XProxyCommand_LoadControlPanelConfig)
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2);
    auto* panel = XobjectOf<XPellanorPanelConfig>(a1);
    if (panel == nullptr)
        return false;
    return XdeploymentDone(*this, xloadDevicePanelConfig(panel, a2.toString()));
}

bool XDravikControlDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                      const juce::var& a2, const juce::var& a3)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3);
}

bool XDravikControlDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                      const juce::var& a2, const juce::var& a3, const juce::var& a4)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4);
}

bool XDravikControlDeviceProxy::xloadDevicePanelConfig(XPellanorPanelConfig* panel, const juce::String& name)
{
    const juce::String method = "XDravikControlDeviceProxy::xloadDevicePanelConfig: ";
    if (panel == nullptr)
    {
        logError(method + "Null panel config  passed in!");
        return false;
    }
    auto* id = xpellanorID();
    if (id == nullptr)
    {
        logError(method + "Invalid Device ID object");
        return false;
    }
    auto* service = XPellanorService::XgetInstance();
    unsigned int size = 0;
    const unsigned char* bytes = panel->XgetPanelConfigBuffer(&size);
    if (!service->XloadPCPanelConfigToDevice(id, C_panelFileName, bytes, size))
    {
        logError(method + "error updating device Panel Config!");
        return false;
    }
    if (!panel->XwriteToCacheFile())
    {
        logError("XDravikControlDeviceProxy->xloadDevicePanelConfig: error writing panel config to cache file!");
        return false;
    }
    if (!service->XsendDeviceNameChangeRequest(id, name))
    {
        logError(method + "error setting device name!");
        return false;
    }
    if (!service->XsendRemoteResetRequest(id, true, false))
    {
        logError(method + "error remote reset device!");
        return false;
    }
    return true;
}
