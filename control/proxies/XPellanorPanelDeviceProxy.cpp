#include "proxies/XPellanorPanelDeviceProxy.h"

#include "proxies/XPanelProxySupport.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/BinaryData.h"
#include "foundation/XSiteWebResources.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "identity/XPellanorDeviceID.h"
#include "image/XImageCacheFile.h"
#include "image/XPellanorPanelConfig.h"
#include "service/XPellanorService.h"

#include <functional>
#include <memory>
#include <optional>

namespace
{
using XPanelProxySupport::XobjectOf;
using XPanelProxySupport::XdeploymentDone;

XPellanorService* service()
{
    return XPellanorService::XgetInstance();
}

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** Ends an online check on every way out of it. */
class OnlineCheckEnd
{
public:
    explicit OnlineCheckEnd(std::function<void()> finish) : m_finish(std::move(finish)) {}
    ~OnlineCheckEnd() { m_finish(); }
    OnlineCheckEnd(const OnlineCheckEnd&) = delete;
    OnlineCheckEnd& operator=(const OnlineCheckEnd&) = delete;

private:
    std::function<void()> m_finish;
};

/** What the PC and touch panels differ in. */
struct PanelNames
{
    const char* className;
    const char* fileName;
    const char* cacheError;
};

const PanelNames C_pcNames { "XPellanorPCDeviceProxy", "PCPanel.xml", "error writing Schematic to cache file!" };
const PanelNames C_touchNames { "XPellanorTouchDeviceProxy", "TouchPanel.xml",
                                "error writing Panel Schematic to cache file!" };

bool onlineAction(XPellanorPCDeviceProxy& proxy)
{
    return proxy.xcheckPCDeviceOnlineAction();
}

bool onlineAction(XPellanorTouchDeviceProxy& proxy)
{
    return proxy.xcheckTouchDeviceOnlineAction();
}

/** The commands of the PC and touch panels: 6 and 7 without arguments, 17 with three. */
template <class Proxy>
bool panelCommand(Proxy& proxy, XProxyCommandType command, const juce::var* arguments, int count, bool& served)
{
    served = true;
    if (count == 0 && command == XProxyCommand_DeviceOnline)
    {
        const bool result = onlineAction(proxy);
        proxy.XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
        return result;
    }
    if (count == 0 && command == XProxyCommand_DeviceOffline)
        return true;
    if (count == 3 && command == XProxyCommand_LoadPanelConfig)
    {
        auto* panel = XobjectOf<XPellanorPanelConfig>(arguments[0]);
        auto* images = XobjectOf<XPellanorPanelImageConfig>(arguments[1]);
        if (panel == nullptr || images == nullptr)
            return false;
        return XdeploymentDone(proxy, proxy.xloadDevicePanelConfig(panel, images, arguments[2].toString()));
    }
    served = false;
    return false;
}

/** The PC and touch panels' deployment: the panel file, its cache, the images by their place
    in the list, then the name and a reset. The load frame is the caller's (an empty optional
    of the proxy's load scope), held from the panel file to the last image. */
template <class LoadFrame>
bool loadPanel(XPellanorDeviceProxy& proxy, XPellanorDeviceID* id, const PanelNames& names, XPellanorPanelConfig* panel,
               XPellanorPanelImageConfig* images, const juce::String& name, LoadFrame& load)
{
    const juce::String method = juce::String(names.className) + "::xloadDevicePanelConfig: ";
    const juce::String arrow = juce::String(names.className) + "->xloadDevicePanelConfig: ";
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
    const juce::Array<juce::MemoryBlock*> none;
    const auto& pictures = images != nullptr ? images->XgetMemoryBlockArray() : none;
    load.emplace(proxy, pictures.size() + 1);

    unsigned int size = 0;
    const unsigned char* bytes = panel->XgetPanelConfigBuffer(&size);
    if (!service()->XloadPCPanelConfigToDevice(id, names.fileName, bytes, size))
    {
        logError(method + "error updating device Panel Config!");
        return false;
    }
    if (!panel->XwriteToCacheFile())
    {
        logError(arrow + names.cacheError);
        return false;
    }
    for (int i = 0; i < pictures.size(); ++i)
    {
        const auto* picture = pictures[i];
        if (picture == nullptr)
            continue;
        // The name keeps the place in the list, also after a skipped entry.
        const juce::String imageName = juce::String(XPellanorPanelImageConfig::C_imageNamePrefix) + juce::String(i + 1);
        if (!service()->XloadPCImageFileToDevice(id, imageName, static_cast<const unsigned char*>(picture->getData()),
                                                 static_cast<unsigned int>(picture->getSize())))
        {
            logError(arrow + "error loading image to device!");
            return false;
        }
    }
    load.reset();

    if (!service()->XsendDeviceNameChangeRequest(id, name))
    {
        logError(method + "error setting device name!");
        return false;
    }
    if (!service()->XsendRemoteResetRequest(id, true, false))
    {
        logError(method + "error remote reset device!");
        return false;
    }
    return true;
}
} // namespace

// ==== Mini panel ===================================================================================

XPellanorMiniDeviceProxy::XPellanorMiniDeviceProxy(XDeviceID* identity) : XPellanorDeviceProxy(identity)
{
    auto* id = xpellanorID();
    if (id == nullptr)
        return;
    m_miniPanelImage.XsetDeviceID(id->XgetDeviceID());
    const bool loaded = m_miniPanelImage.XloadFromCacheFile();
    const juce::String cacheHash = m_miniPanelImage.XgenerateHash();
    if (!loaded || cacheHash != id->XgetDeviceNetlistHash())
    {
        logError("XPellanorMiniDeviceProxy::XPellanorMiniDeviceProxy: panel mini local cache and hash mismatch");
        logError("Cache File Hash:" + cacheHash);
        logError("DeviceID Hash:" + id->XgetDeviceNetlistHash());
    }
    m_schematicImage.XsetDeviceID(id->XgetDeviceID(), juce::String(), XDSPOrvaneSchematic::C_defaultPowerOnPreset);
}

XPellanorMiniDeviceProxy::~XPellanorMiniDeviceProxy() = default;

bool XPellanorMiniDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
        case XProxyCommand_DeviceOnline: XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready); return true;
        case XProxyCommand_DeviceOffline: return true;
        default: return XPellanorDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XPellanorMiniDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1);
}

bool XPellanorMiniDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2);
}

bool XPellanorMiniDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                     const juce::var& a2, const juce::var& a3)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3);
}

bool XPellanorMiniDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                     const juce::var& a2, const juce::var& a3, const juce::var& a4)
{
    if (command != XProxyCommand_LoadMiniPanelConfig)
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4);
    auto* config = XobjectOf<XPellanorMiniPanelConfig>(a1);
    auto* schematic = XobjectOf<XDSPOrvaneSchematic>(a2);
    if (config == nullptr || schematic == nullptr)
        return false;
    // The status follows the outcome as with the other panels' deployments: a device that has
    // just taken its configuration must not keep showing that it has none.
    return XdeploymentDone(*this, xloadDeviceMiniPanelConfig(config, schematic, a3.toString(), static_cast<bool>(a4)));
}

bool XPellanorMiniDeviceProxy::xcheckMiniDeviceOnlineAction(bool force, bool update)
{
    const juce::String method = "XPellanorMiniDeviceProxy::xcheckMiniDeviceOnlineAction: ";
    if (!xstartOnlineCheckProcess())
        return true;
    const OnlineCheckEnd end([this] { xfinishOnlineCheckProcess(); });

    auto* id = xpellanorID();
    if (id == nullptr)
    {
        logError(method + "Invalid Device ID object");
        return false;
    }

    unsigned int configSize = 0;
    unsigned int schematicSize = 0;
    juce::String configHash;
    juce::String schematicHash;
    if (!service()->XsendNetlistInfoRequest(id, &configSize, configHash)
        || !service()->XsendSchematicInfoRequest(id, &schematicSize, schematicHash))
    {
        logError(method + "error reading Config or Schematic info!");
        return false;
    }
    if (configSize == C_emptyImageSize || schematicSize == C_emptyImageSize)
    {
        XLogger::Xlog(XLOG_INFO, method + "Empty Config and Schematic");
        XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_3);
        return false;
    }

    bool changed = false;
    if (force || configHash != id->XgetDeviceNetlistHash() || configSize != id->XgetDeviceNetlistSize())
    {
        // The size is the device's word: the read goes into the image's fixed buffer.
        if (configSize > XPellanorMiniPanelConfig::C_bufferSize)
        {
            logError(method + "device reports a Config of " + juce::String(configSize) + " bytes, more than the "
                     + juce::String(XPellanorMiniPanelConfig::C_bufferSize) + " a mini panel holds!");
            return false;
        }
        if (!service()->XreadMiniPanelConfigFromDevice(id, m_miniPanelImage.XgetMiniPanelConfigWritableBuffer(),
                                                       configSize))
        {
            logError(method + "error reading Config Data from Device!");
            return false;
        }
        m_miniPanelImage.XupdateMiniPanelBufferSize(configSize);
        m_miniPanelImage.XgenerateHash();
        if (update)
        {
            id->XsetDeviceNetlistHash(m_miniPanelImage.XgetHash());
            id->XsetDeviceNetlistSize(configSize);
            changed = true;
            if (!m_miniPanelImage.XwriteToCacheFile())
                logError(method + "error writing Config to cache file!");
        }
    }

    if (force || schematicSize != id->XgetDeviceSchematicSize() || schematicHash != id->XgetDeviceSchematicHash())
    {
        if (schematicSize > C_maxSchematicSize)
        {
            logError(method + "device reports a Schematic of " + juce::String(schematicSize) + " bytes, more than the "
                     + juce::String(C_maxSchematicSize) + " read into memory!");
            return false;
        }
        unsigned char* buffer = m_schematicImage.XcreateSchematicBuffer(schematicSize);
        if ((buffer == nullptr && schematicSize != 0) || !service()->XreadSchematicFromDevice(id, buffer, schematicSize))
        {
            logError(method + "error reading Schematic Data from Device!");
            return false;
        }
        if (update && !m_schematicImage.XwriteToCacheFile())
        {
            logError(method + "error writing Schematic to cache file!");
            return false;
        }
        m_schematicImage.XgenerateHash();
        if (update)
        {
            id->XsetDeviceSchematicHash(m_schematicImage.XgetHash());
            id->XsetDeviceSchematicSize(schematicSize);
            changed = true;
            if (!m_schematicImage.XwriteToCacheFile())
            {
                logError(method + "error writing Schematic to cache file!");
                return false;
            }
        }
    }

    if (changed)
        XsendActionMessage(XProxyAction_DSPConfiguration);
    return true;
}

bool XPellanorMiniDeviceProxy::xloadDeviceMiniPanelConfig(XPellanorMiniPanelConfig* config,
                                                          XDSPOrvaneSchematic* schematic, const juce::String& name,
                                                          bool force)
{
    const juce::String method = "XPellanorMiniDeviceProxy::xloadDeviceMiniPanelConfig: ";
    if (config == nullptr || schematic == nullptr)
    {
        logError(method + "Null panel config passed in!");
        return false;
    }
    auto* id = xpellanorID();
    if (id == nullptr)
    {
        logError(method + "Invalid Device ID object");
        return false;
    }

    unsigned int configSize = 0;
    const unsigned char* configBytes = config->XgetMiniPanelConfigBuffer(&configSize);
    const juce::String configHash = config->XgenerateHash();
    std::uint32_t schematicSize = 0;
    const unsigned char* schematicBytes = schematic->XgetSchematicBuffer(schematicSize);
    const juce::String schematicHash = schematic->XgenerateHash();

    if (!force)
    {
        unsigned int deviceConfigSize = 0;
        unsigned int deviceSchematicSize = 0;
        juce::String deviceConfigHash;
        juce::String deviceSchematicHash;
        if (!service()->XsendNetlistInfoRequest(id, &deviceConfigSize, deviceConfigHash)
            || !service()->XsendSchematicInfoRequest(id, &deviceSchematicSize, deviceSchematicHash))
        {
            logError(method + "error reading Config or Schematic info!");
            return false;
        }
        if (deviceConfigSize == configSize && deviceConfigHash == configHash && deviceSchematicSize == schematicSize
            && deviceSchematicHash == schematicHash)
        {
            XLogger::Xlog(XLOG_INFO, method + "Same Config and Schematic on device, no need to load");
            return true;
        }
    }

    {
        const LoadScope load(*this, 4);
        const bool sent = service()->XloadNetlistInfoToDevice(id, 0, juce::String())
                          && service()->XloadSchematicInfoToDevice(id, 0, juce::String())
                          && service()->XloadMiniPanelConfigToDevice(id, configBytes, configSize)
                          && service()->XloadSchematicToDevice(id, schematicBytes, schematicSize)
                          && service()->XloadNetlistInfoToDevice(id, configSize, configHash)
                          && service()->XloadSchematicInfoToDevice(id, schematicSize, schematicHash);
        if (!sent)
        {
            logError(method + "error updating device Panel Config!");
            return false;
        }
        if (!xcheckMiniDeviceOnlineAction(true, false) || m_miniPanelImage.XgetHash() != configHash
            || m_schematicImage.XgetHash() != schematicHash)
        {
            logError(method + "error reading device Panel Config!");
            return false;
        }
    }

    if (!m_miniPanelImage.XwriteToCacheFile() || !m_schematicImage.XwriteToCacheFile())
    {
        logError("XPellanorMiniDeviceProxy->xloadDeviceMiniPanelConfig: error saving config to cache file!");
        return false;
    }
    id->XsetDeviceNetlistHash(configHash);
    id->XsetDeviceNetlistSize(configSize);
    id->XsetDeviceSchematicHash(m_schematicImage.XgetHash());
    id->XsetDeviceSchematicSize(static_cast<std::uint32_t>(m_schematicImage.XgetSchematicSize()));
    XsendActionMessage(XProxyAction_DSPConfiguration);

    if (!service()->XsendDeviceNameChangeRequest(id, name))
    {
        logError(method + "error setting device name!");
        return false;
    }
    if (!service()->XsendRemoteResetRequest(id, true, false))
    {
        logError(method + "error remote reset device!");
        return false;
    }
    return true;
}

// ==== PC and touch panels ===========================================================================

#define DRAVIK_PANEL_COMMANDS(Class)                                                                                   \
    Class::~Class() = default;                                                                                         \
    bool Class::XperformRemoteCommand(XProxyCommandType command)                                                       \
    {                                                                                                                  \
        bool served = false;                                                                                           \
        const bool result = panelCommand(*this, command, nullptr, 0, served);                                          \
        return served ? result : XPellanorDeviceProxy::XperformRemoteCommand(command);                                 \
    }                                                                                                                  \
    bool Class::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)                                  \
    {                                                                                                                  \
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1);                                               \
    }                                                                                                                  \
    bool Class::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2)             \
    {                                                                                                                  \
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2);                                           \
    }                                                                                                                  \
    bool Class::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,             \
                                      const juce::var& a3)                                                             \
    {                                                                                                                  \
        const juce::var arguments[] = { a1, a2, a3 };                                                                  \
        bool served = false;                                                                                           \
        const bool result = panelCommand(*this, command, arguments, 3, served);                                        \
        return served ? result : XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3);                     \
    }                                                                                                                  \
    bool Class::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2,             \
                                      const juce::var& a3, const juce::var& a4)                                        \
    {                                                                                                                  \
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4);                                   \
    }

DRAVIK_PANEL_COMMANDS(XPellanorPCDeviceProxy)
DRAVIK_PANEL_COMMANDS(XPellanorTouchDeviceProxy)

bool XPellanorPCDeviceProxy::xloadDevicePanelConfig(XPellanorPanelConfig* panel, XPellanorPanelImageConfig* images,
                                                    const juce::String& name)
{
    std::optional<LoadScope> load;
    return loadPanel(*this, xpellanorID(), C_pcNames, panel, images, name, load);
}

bool XPellanorTouchDeviceProxy::xloadDevicePanelConfig(XPellanorPanelConfig* panel, XPellanorPanelImageConfig* images,
                                                       const juce::String& name)
{
    std::optional<LoadScope> load;
    return loadPanel(*this, xpellanorID(), C_touchNames, panel, images, name, load);
}

// ==== Site master ===================================================================================

XPellanorSMDeviceProxy::~XPellanorSMDeviceProxy() = default;

bool XPellanorSMDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
        case XProxyCommand_DeviceOnline:
            xcheckSMDeviceOnlineAction();
            XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
            return true;
        case XProxyCommand_DeviceOffline: return true;
        default: return XPellanorDeviceProxy::XperformRemoteCommand(command);
    }
}

bool XPellanorSMDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1);
}

bool XPellanorSMDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1, const juce::var& a2)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2);
}

bool XPellanorSMDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                   const juce::var& a2, const juce::var& a3)
{
    if (command != XProxyCommand_LoadSiteMasterConfig)
        return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3);
    auto* files = XobjectOf<XPellanorWebFileListConfig>(a1);
    auto* images = XobjectOf<XPellanorPanelImageConfig>(a2);
    if (files == nullptr || images == nullptr)
        return false;
    return XdeploymentDone(*this, xloadDeviceSMConfig(files, images, a3.toString()));
}

bool XPellanorSMDeviceProxy::XperformRemoteCommand(XProxyCommandType command, const juce::var& a1,
                                                   const juce::var& a2, const juce::var& a3, const juce::var& a4)
{
    return XPellanorDeviceProxy::XperformRemoteCommand(command, a1, a2, a3, a4);
}

bool XPellanorSMDeviceProxy::xsendWhenDifferent(const juce::String& remoteName, const unsigned char* bytes,
                                                unsigned int size, const char* infoError, const char* loadError)
{
    auto* id = xpellanorID();
    const juce::String hash = XUtility::XgenerateArrayHashCode(bytes, static_cast<int>(size));
    juce::String deviceHash;
    unsigned int deviceSize = 0;
    if (!service()->XreadFileInfoFromDevice(id, remoteName, deviceHash, &deviceSize))
    {
        logError(juce::String("XPellanorSMDeviceProxy::xloadDeviceSMConfig: ") + infoError);
        return false;
    }
    if (deviceSize == size && deviceHash == hash)
        return true;
    if (!service()->XloadFileToDevice(id, remoteName, hash, bytes, size))
    {
        logError(juce::String("XPellanorSMDeviceProxy::xloadDeviceSMConfig: ") + loadError);
        return false;
    }
    return true;
}

bool XPellanorSMDeviceProxy::xloadDeviceSMConfig(XPellanorWebFileListConfig* files, XPellanorPanelImageConfig* images,
                                                 const juce::String& name)
{
    const juce::String method = "XPellanorSMDeviceProxy::xloadDeviceSMConfig: ";
    if (files == nullptr || images == nullptr)
    {
        logError(method + "Null config  passed in!");
        return false;
    }
    auto* id = xpellanorID();
    if (id == nullptr)
    {
        logError(method + "Invalid Device ID object");
        return false;
    }

    const int fileCount = files->XgetNumberOfFiles();
    const int resourceCount = files->XgetNumberOfResources();
    const auto& pictures = images->XgetMemoryBlockArray();
    const auto countStep = [this] { XupdateDeviceIDLocalProgress(false, true, juce::String(), 1.0); };
    {
        const LoadScope load(*this, fileCount + resourceCount + pictures.size());
        if (!service()->XsendDeviceSiteManagerClearConfigRequest(id))
        {
            logError(method + "error sending config clear command!");
            return false;
        }

        const auto& localFiles = files->XgetLocalFileNameList();
        const auto& remoteFiles = files->XgetRemoteFileNameList();
        for (int i = 0; i < fileCount && i < localFiles.size() && i < remoteFiles.size(); ++i)
        {
            juce::MemoryBlock bytes;
            const juce::File file(localFiles[i]);
            if (!file.existsAsFile() || !file.loadFileAsData(bytes))
                continue;
            if (!xsendWhenDifferent(remoteFiles[i], static_cast<const unsigned char*>(bytes.getData()),
                                    static_cast<unsigned int>(bytes.getSize()),
                                    "error reading file info from device!", "error loading files to device!"))
                return false;
            countStep();
        }

        const auto& localResources = files->XgetLocalResourceNameList();
        const auto& remoteResources = files->XgetRemoteResourceNameList();
        for (int i = 0; i < resourceCount && i < localResources.size() && i < remoteResources.size(); ++i)
        {
            // Among the program's embedded resources: its own table, then the site master's
            // web resources, which are embedded in a table of their own.
            int size = 0;
            const juce::String resourceName = XUtility::XconvertFileNameToResourceName(localResources[i]);
            const char* bytes = BinaryData::getNamedResource(resourceName.toRawUTF8(), size);
            if (bytes == nullptr)
                bytes = XSiteWebResources::getNamedResource(resourceName.toRawUTF8(), size);
            if (bytes == nullptr)
                size = 0;
            if (!xsendWhenDifferent(remoteResources[i], reinterpret_cast<const unsigned char*>(bytes),
                                    static_cast<unsigned int>(size), "error reading resources info from device!",
                                    "error loading resources to device!"))
                return false;
            countStep();
        }

        for (int i = 0; i < pictures.size(); ++i)
        {
            const auto* picture = pictures[i];
            if (picture != nullptr && picture->getSize() > 0)
            {
                const juce::String remote = juce::String("images") + "/" + XPellanorPanelImageConfig::C_imageNamePrefix
                                            + juce::String(i + 1);
                if (!xsendWhenDifferent(remote, static_cast<const unsigned char*>(picture->getData()),
                                        static_cast<unsigned int>(picture->getSize()),
                                        "error reading image file info from device!", "error loading image to device!"))
                    return false;
            }
            countStep();
        }
    }

    if (!service()->XsendDeviceNameChangeRequest(id, name))
    {
        logError(method + "error setting device name!");
        return false;
    }
    if (!service()->XsendDeviceSiteManagerConfigReloadRequest(id))
    {
        logError(method + "error sending config reload command!");
        return false;
    }
    XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
    return true;
}

bool XPellanorSMDeviceProxy::xcheckSMDeviceOnlineAction()
{
    auto* id = xpellanorID();
    const auto* definition = XgetDeviceDefinitionCache();
    if (id == nullptr || definition == nullptr || !definition->XisOnlineCheckClock())
        return true;
    juce::String clock;
    if (!service()->XreadDeviceRTClock(id, clock) || !xcheckDNSTimeZoneFromDevice())
        return true;
    bool ahead = false;
    const bool within = XUtility::XvalidateTimeWithSystemClock(clock, ahead);
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_ERROR, !within);
    XupdateDeviceIDLocalStatusFlag(LOCAL_STATUS_RTC_AHEAD, ahead);
    return true;
}
