#include "proxies/XCantorelleDeviceProxy.h"

#include "proxies/XDSPProxyManager.h"

#include "foundation/XLogger.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "service/XCantorelleService.h"

#include <cstring>
#include <vector>

XCantorelleDeviceProxy::XCantorelleDeviceProxy(XDeviceID* identity) : XDeviceProxy(identity) {}

bool XCantorelleDeviceProxy::XsetDeviceOnlineStatus(bool online)
{
    return xsetDeviceOnlineStatusQueueingWork(online);
}

bool XCantorelleDeviceProxy::XsetProxyOnlineStatus(bool online)
{
    if (!XDeviceProxy::XsetProxyOnlineStatus(online))
        return false;
    XsendActionMessage(XProxyAction_OnlineStatus);
    return true;
}

// ---- The DSP proxy ------------------------------------------------------------------------------

XCantorelleDSPDeviceProxy::XCantorelleDSPDeviceProxy(XDeviceID* identity) : XCantorelleDeviceProxy(identity) {}

XCantorelleDSPDeviceProxy::~XCantorelleDSPDeviceProxy()
{
    xdeReferenceAllDSPProxyObject();
}

bool XCantorelleDSPDeviceProxy::XperformRemoteCommand(XProxyCommandType command)
{
    const auto id = static_cast<juce::int64>(XgetDeviceID());
    if (command == XProxyCommand_DeviceOnline)
    {
        XDSPProxyManager::XgetInstance()->XupdateDSPProxyOnlineStatus(id, true);
        for (int attempt = 0; attempt < C_onlineAttempts; ++attempt)
        {
            if (xcheckDSPDeviceOnlineAction())
            {
                XsetDeviceReadyStatus(OrvaneDeviceReadyStatus_Ready);
                return true;
            }
            if (! xpauseBeforeRetry(C_onlineRetryPauseMs))
                return false; // being deleted: nobody waits for this device any more
        }
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDSPDeviceProxy->XperformRemoteCommand: Online Full Read action failed after all retry.");
        return false;
    }
    if (command == XProxyCommand_DeviceOffline)
    {
        XDSPProxyManager::XgetInstance()->XupdateDSPProxyOnlineStatus(id, false);
        return xperformDSPDeviceOfflineAction();
    }
    return XCantorelleDeviceProxy::XperformRemoteCommand(command);
}

bool XCantorelleDSPDeviceProxy::xcheckDSPDeviceOnlineAction()
{
    juce::String reply;
    juce::var controlList;
    if (!XCantorelleService::XgetInstance()->XgetDeviceControlList(XgetDeviceIDObj(), reply, controlList))
    {
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDSPDeviceProxy->xcheckDSPDeviceOnlineAction: error reading control list from device.!");
        return false;
    }
    XinterpretDSPControlList(controlList);

    xkeepSchematicImage(reply);

    if (!XupdateAllDSPValueFromNetwork())
    {
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDSPDeviceProxy->xcheckDSPDeviceOnlineAction: error reading or applying Current Value from Device!");
        return false;
    }
    return true;
}

void XCantorelleDSPDeviceProxy::xkeepSchematicImage(const juce::String& reply)
{
    // The reply's text in full, as its UTF-8 bytes.
    const size_t bytes = reply.getNumBytesAsUTF8();
    const juce::ScopedLock lock(m_schematicLock);
    m_schematic.XsetDeviceID(XgetDeviceID(), {}, XDSPOrvaneSchematic::C_defaultPowerOnPreset);
    if (auto* buffer = m_schematic.XcreateSchematicBuffer(static_cast<std::uint32_t>(bytes)); buffer != nullptr)
    {
        std::memcpy(buffer, reply.toRawUTF8(), bytes);
        m_schematic.XwriteToCacheFile(); // a cache that cannot be written is only not kept
    }
}

bool XCantorelleDSPDeviceProxy::XinterpretDSPControlList(const juce::var& controlList)
{
    const auto* modules = controlList.getArray();
    if (modules == nullptr)
        return true;

    auto* manager = XDSPProxyManager::XgetInstance();
    const auto deviceID = static_cast<juce::int64>(XgetDeviceID());
    XDSPCantorelleParameterID key;
    key.XsetDevicePhysicalID(XgetDeviceID());
    const juce::String method = "XCantorelleDSPDeviceProxy->XinterpretDSPControlList: ";
    juce::int64 named = 0;
    bool heldAll = false;
    // The controls skipped by each bound, told in one line for the list: a reply of many small
    // controls would otherwise write more log than it has bytes, again at every came-online.
    struct Skipped
    {
        int count = 0;
        juce::String first;
    } tooLarge, beyondList;
    for (const auto& module : *modules)
    {
        key.XsetAWModuleName(module.getProperty(XDSPOrvaneSchematic::C_modNameTag, juce::var()).toString());
        const auto* controls = module.getProperty(XDSPOrvaneSchematic::C_ctrlListTag, juce::var()).getArray();
        if (controls == nullptr)
            continue;
        for (const auto& control : *controls)
        {
            key.XsetAWHandle(control.getProperty(XDSPOrvaneSchematic::C_ctrlNameTag, juce::var()).toString());
            const juce::int64 count = control.getProperty(XDSPOrvaneSchematic::C_ctrlSizeTag, juce::var()).toString().getHexValue64();
            const auto which = [&key] { return "control \"" + key.XgetAWHandle() + "\" of module \"" + key.XgetAWModuleName() + "\""; };
            if (count < 0 || count > C_maxControlElements)
            {
                if (tooLarge.count++ == 0)
                    tooLarge.first = which() + ", " + juce::String(count) + " elements";
                continue;
            }
            if (named + count > C_maxListElements)
            {
                if (beyondList.count++ == 0)
                    beyondList.first = which();
                continue;
            }
            named += count;
            for (int offset = 0; offset < static_cast<int>(count); ++offset)
            {
                key.XsetAWOffset(offset);
                key.XregenerateProxyKey();
                if (manager->XhasDSPProxy(deviceID, &key))
                    continue; // made (and referenced) by its users, or by an earlier list
                if (XgetNumOfDSPProxy() >= C_maxListElements)
                {
                    if (! heldAll)
                        XLogger::Xlog(XLOG_ERROR, method + "the device's proxy holds " + juce::String(C_maxListElements)
                                                      + " parameter proxies; no more are made");
                    heldAll = true;
                    break;
                }
                if (auto* proxy = manager->XgetDSPProxyObject(deviceID, &key))
                {
                    const juce::ScopedLock lock(m_proxyListLock);
                    if (m_proxiesHeld.insert(proxy).second)
                    {
                        m_proxyList.add(proxy);
                        proxy->XaddReference();
                    }
                }
            }
        }
    }
    if (tooLarge.count + beyondList.count > 0)
    {
        const auto controls = [](int n) { return juce::String(n) + (n == 1 ? " control" : " controls"); };
        juce::StringArray reasons;
        if (tooLarge.count > 0)
            reasons.add(controls(tooLarge.count) + " naming fewer than 0 or more than " + juce::String(C_maxControlElements)
                        + " elements (the first: " + tooLarge.first + ")");
        if (beyondList.count > 0)
            reasons.add(controls(beyondList.count) + " that would take the list beyond " + juce::String(C_maxListElements)
                        + " elements (the first: " + beyondList.first + ")");
        XLogger::Xlog(XLOG_ERROR, method + "skipped " + reasons.joinIntoString(", "));
    }
    return true;
}

bool XCantorelleDSPDeviceProxy::XupdateAllDSPValueFromNetwork()
{
    auto* service = XCantorelleService::XgetInstance();
    auto* manager = XDSPProxyManager::XgetInstance();
    if (service == nullptr || manager == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XCantorelleDSPDeviceProxy->XupdateAllDSPValueFromNetwork: Cannot obtian DSP Proxy manager or Cantorelle Service");
        return false;
    }
    // One step: of two reads at once exactly one reads, the other answers at once.
    if (m_readBusy.exchange(true))
        return true;
    const juce::ScopedLock lock(m_readLock);

    // Copies of the keys: a key belongs to its proxy, which may go while a request runs.
    std::vector<XDSPCantorelleParameterID> keys =
        manager->XcopyAllDSPProxyParametersForDevice<XDSPCantorelleParameterID>(static_cast<juce::int64>(XgetDeviceID()));

    for (auto& key : keys)
    {
        juce::String value;
        if (service->XsendDSPRead(XgetDeviceIDObj(), key.XgetProtocolTargetString(), value))
            manager->XupdateDSPProxyValueFromNetwork(&key, value);
        else
            XLogger::Xlog(XLOG_ERROR, "XCantorelleDSPDeviceProxy->XupdateAllDSPValueFromNetwork: error reading or applying Target : "
                                          + key.XgetProtocolTargetString());
    }
    m_readBusy = false;
    return true;
}

void XCantorelleDSPDeviceProxy::xdeReferenceAllDSPProxyObject()
{
    const juce::ScopedLock lock(m_proxyListLock);
    for (auto* proxy : m_proxyList)
        proxy->XremoveReference();
    m_proxyList.clear();
    m_proxiesHeld.clear();
}

juce::String XCantorelleDSPDeviceProxy::XgetDeviceSchematicFileName()
{
    const juce::ScopedLock lock(m_schematicLock);
    return m_schematic.XgetSchematicFileName();
}

unsigned char* XCantorelleDSPDeviceProxy::XgetDeviceSchematicBuffer(std::uint32_t& size) const
{
    const juce::ScopedLock lock(m_schematicLock);
    return m_schematic.XgetSchematicBuffer(size);
}

int XCantorelleDSPDeviceProxy::XgetNumOfDSPProxy() const
{
    const juce::ScopedLock lock(m_proxyListLock);
    return m_proxyList.size();
}
