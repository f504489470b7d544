#include "proxies/XDSPProxy.h"

#include "proxies/XProxyClock.h"
#include "proxies/XProxyProcessorPool.h"

#include "foundation/XLogger.h"
#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XPellanorDeviceID.h"

std::atomic<bool> XDSPProxy::C_needDSPProxyCleanup { false };

namespace
{
bool refuseCommand()
{
    XLogger::Xlog(XLOG_ERROR, "XDSPProxy->XprocessRemoteCommand: DSPProxy does not support this calling method!");
    return false;
}

template <class Family>
std::unique_ptr<XDeviceID> copyAs(const XDeviceID* identity)
{
    if (dynamic_cast<const Family*>(identity) == nullptr)
        return nullptr;
    auto copy = std::make_unique<Family>();
    copy->XcopyFromIDObject(identity, false);
    return copy;
}
} // namespace

XDSPProxy::~XDSPProxy() = default;

void XDSPProxy::xlogError(const char* line)
{
    XLogger::Xlog(XLOG_ERROR, line);
}

void XDSPProxy::XobjectInitialize()
{
    {
        const juce::ScopedLock lock(m_lock);
        m_networkState = OrvaneDSPProxyNetworkState_Idle;
        m_value = juce::var();
        m_deviceValue = juce::var();
    }
    m_validated = false;
    m_parameter.reset();
    {
        const juce::ScopedLock lock(m_identityLock);
        m_deviceIdentity = nullptr;
    }
    XBaseProxy::XobjectInitialize();
}

void XDSPProxy::XinitializeDSPProxyObject(XDSPParameterID*)
{
    m_referenceCount = 0;
}

std::unique_ptr<XDeviceID> XDSPProxy::XcopyDeviceIdentity(const XDeviceID* identity)
{
    if (identity == nullptr)
        return nullptr;
    if (auto copy = copyAs<XDravikDeviceID>(identity))
        return copy;
    if (auto copy = copyAs<XPellanorDeviceID>(identity))
        return copy;
    if (auto copy = copyAs<XCantorelleDeviceID>(identity))
        return copy;
    if (auto copy = copyAs<XDanteDeviceID>(identity))
        return copy;
    if (auto copy = copyAs<XIP232DeviceID>(identity))
        return copy;
    auto copy = std::make_unique<XDeviceID>();
    copy->XcopyFromIDObject(identity, false);
    return copy;
}

std::unique_ptr<XDeviceID> XDSPProxy::XcopyDeviceIDCache()
{
    const juce::ScopedLock lock(m_identityLock);
    return XcopyDeviceIdentity(XgetDeviceIDCache());
}

// ---- References and flags -----------------------------------------------------------------------

void XDSPProxy::XaddReference()
{
    m_handedOut = false;
    ++m_referenceCount;
}

void XDSPProxy::XremoveReference()
{
    // One step: of two threads letting go at once exactly one sees the count reach zero, and
    // a count that would go below zero stays at zero.
    int count = m_referenceCount.load();
    for (;;)
    {
        const int next = count > 1 ? count - 1 : 0;
        if (m_referenceCount.compare_exchange_weak(count, next))
            break;
    }
    if (count <= 1)
        C_needDSPProxyCleanup = true;
}

void XDSPProxy::XsetProxyValueValidated()
{
    if (!m_validated.exchange(true))
        XsendChangedMesssage();
}

bool XDSPProxy::XsetProxyOnlineStatus(bool online)
{
    if (!XBaseProxy::XsetProxyOnlineStatus(online))
        return false;
    if (!online)
        m_validated = false;
    XsendChangedMesssage();
    return true;
}

juce::var XDSPProxy::XgetProxyDSPValue() const
{
    const juce::ScopedLock lock(m_lock);
    return m_value;
}

OrvaneDSPProxyNetworkState XDSPProxy::XgetProxyNetworkState() const
{
    const juce::ScopedLock lock(m_lock);
    return static_cast<OrvaneDSPProxyNetworkState>(m_networkState);
}

// ---- Local changes and device values ------------------------------------------------------------

bool XDSPProxy::XupdateNetwork(juce::var& value, bool force, int interval)
{
    m_writeInterval = (interval < C_minWriteIntervalMs || interval > C_maxWriteIntervalMs) ? -1 : interval;
    return XupdateNetwork(value, force);
}

bool XDSPProxy::XupdateNetwork(juce::var& value, bool force)
{
    {
        const juce::ScopedLock lock(m_lock);
        if (!force && value.equalsWithSameType(m_value))
            return true;
        switch (m_networkState)
        {
            case OrvaneDSPProxyNetworkState_Idle:
            case OrvaneDSPProxyNetworkState_Sending:
                m_value = value;
                m_networkState = OrvaneDSPProxyNetworkState_WritePending;
                break;
            case OrvaneDSPProxyNetworkState_WritePending:
                m_value = value; // the worker already started sends it
                return true;
            default:
                return true; // a device value is being broadcast: the local change is dropped
        }
    }

    if (xstartWorker(XProxyCommand_WriteDSPValue))
        return true;
    XLogger::Xlog(XLOG_ERROR, "XDSPProxy->XupdateNetwork: Cannot get processor.");
    // Nobody will send it: a proxy left pending would swallow every later write and device
    // value.
    xabandonWrite(OrvaneDSPProxyNetworkState_WritePending, false);
    return false;
}

bool XDSPProxy::XupdateUIObject(juce::var& value)
{
    bool broadcast = false;
    {
        const juce::ScopedLock lock(m_lock);
        if (value.equalsWithSameType(m_value))
            return true;
        switch (m_networkState)
        {
            case OrvaneDSPProxyNetworkState_Idle:
                m_value = value;
                m_deviceValue = value;
                m_networkState = OrvaneDSPProxyNetworkState_DeviceValue;
                broadcast = true;
                break;
            case OrvaneDSPProxyNetworkState_DeviceValue:
                m_value = value; // the broadcast in progress covers it
                m_deviceValue = value;
                break;
            default:
                break; // a local write is pending or being sent, and wins
        }
    }
    if (broadcast)
    {
        XsendChangedMesssage();
        const juce::ScopedLock lock(m_lock);
        m_networkState = OrvaneDSPProxyNetworkState_Idle;
    }
    return true;
}

bool XDSPProxy::xprocessPendingNetworkCommand(juce::var& out)
{
    const juce::ScopedLock lock(m_lock);
    if (m_networkState != OrvaneDSPProxyNetworkState_WritePending)
        return false;
    out = m_value;
    m_networkState = OrvaneDSPProxyNetworkState_Sending;
    return true;
}

bool XDSPProxy::xprocessPandingUIUpdate()
{
    const juce::ScopedLock lock(m_lock);
    if (m_networkState != OrvaneDSPProxyNetworkState_Sending && m_networkState != OrvaneDSPProxyNetworkState_Idle)
        return false;
    m_networkState = OrvaneDSPProxyNetworkState_Idle;
    return true;
}

void XDSPProxy::xabandonWrite(OrvaneDSPProxyNetworkState from, bool failedSend)
{
    {
        const juce::ScopedLock lock(m_lock);
        if (m_networkState != static_cast<std::uint32_t>(from))
            return; // a newer local change is pending: its worker sends it
        m_value = m_deviceValue;
        m_networkState = OrvaneDSPProxyNetworkState_Idle;
    }
    // What the device holds is not known after a failed send.
    if (failedSend)
        m_validated = false;
    XsendChangedMesssage();
}

// ---- Workers ------------------------------------------------------------------------------------

bool XDSPProxy::xstartWorker(XProxyCommandType command)
{
    XProxyProcessor* worker = XProxyProcessorPool::XgetInstance()->XgetProcessor();
    if (worker == nullptr)
        return false;
    // Counted before the thread starts: the manager's clean-up deletes no proxy on which a
    // command runs or is about to.
    XremoteCommandStarted();
    worker->XsetProcessorParam(this, command, nullptr, 0);
    if (worker->startThread())
        return true;
    worker->XsetProcessorParam(nullptr, command, nullptr, 0);
    worker->XclearRunning();
    XremoteCommandEnded();
    return false;
}

bool XDSPProxy::XreadProxyDSPValueFromNetwork()
{
    if (xstartWorker(XProxyCommand_ReadDSPValue))
        return true;
    XLogger::Xlog(XLOG_ERROR, "XDSPProxy->XreadProxyDSPValueFromNetwork: Cannot get processor.");
    return false;
}

bool XDSPProxy::XperformRemoteCommand(XProxyCommandType command)
{
    switch (command)
    {
        case XProxyCommand_ReadDSPValue: xDSPRead(); return true;
        case XProxyCommand_WriteDSPValue: xDSPWrite(); return true;
        default:
            XLogger::Xlog(XLOG_ERROR, "XDSPProxy->XperformRemoteCommand: DSPProxy does not support this calling method!");
            return false;
    }
}

// ---- The write and read skeletons ---------------------------------------------------------------

bool XDSPProxy::xpacedWrite(const std::function<SendResult(const juce::var& value)>& send)
{
    const std::int64_t now = XProxyClock::XnowMs();
    const int interval = m_writeInterval.load();
    const std::int64_t last = m_lastWriteTime.load();
    // All or nothing: the remaining part of the interval is not worked out.
    if (interval <= C_minWriteIntervalMs)
    {
        if (now < last + C_minWriteIntervalMs)
            XProxyClock::XsleepMs(C_minWriteIntervalMs);
    }
    else if (now < last + interval)
    {
        XProxyClock::XsleepMs(interval);
    }
    m_lastWriteTime = XProxyClock::XnowMs();

    juce::var value;
    if (!xprocessPendingNetworkCommand(value))
        return true; // a concurrent worker already sent it

    switch (send(value))
    {
        case SendResult::NotSent:
            xabandonWrite(OrvaneDSPProxyNetworkState_Sending, false);
            return false;
        case SendResult::Failed:
            xabandonWrite(OrvaneDSPProxyNetworkState_Sending, true);
            return false;
        case SendResult::Sent:
            break;
    }

    {
        const juce::ScopedLock lock(m_lock);
        m_deviceValue = value;
    }
    XProxyClock::XsleepMs(C_postSendHoldMs);
    if (xprocessPandingUIUpdate())
        XsendChangedMesssage();
    return true;
}

void XDSPProxy::xfinishRead(juce::var& value, bool setOnline)
{
    XupdateUIObject(value);
    if (setOnline)
        XsetProxyOnlineStatus(true);
    XsetProxyValueValidated();
    if (xprocessPandingUIUpdate())
        XsendChangedMesssage();
}

void XDSPProxy::XobtainDSPWriteCommandString(juce::var, juce::String& out)
{
    XLogger::Xlog(XLOG_ERROR, "XDSPProxy::XobtainDSPWriteCommandString: obtain string method not defined yet!");
    out = juce::String();
}

void XDSPProxy::XobtainDSPReadCommandString(juce::String& out)
{
    XLogger::Xlog(XLOG_ERROR, "XDSPProxy::XobtainDSPReadCommandString: obtain string method not defined yet!");
    out = juce::String();
}

// ---- Refused command forms ----------------------------------------------------------------------

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&, const juce::var&)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&, const juce::var&,
                                      const juce::var&)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&, const juce::var&,
                                      const juce::var&, const juce::var&)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&, const juce::var&,
                                      const juce::var&, const juce::var&, const juce::var&)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&, const juce::var&,
                                      const juce::var&, const juce::var&, const juce::var&, const juce::var&)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&, const juce::var&,
                                      const juce::var&, const juce::var&, const juce::var&, const juce::var&,
                                      const juce::var&)
{
    return refuseCommand();
}

bool XDSPProxy::XprocessRemoteCommand(XProxyProcessingMode, XProxyCommandType, const juce::var&, const juce::var&,
                                      const juce::var&, const juce::var&, const juce::var&, const juce::var&,
                                      const juce::var&, const juce::var&)
{
    return refuseCommand();
}
