#include "proxies/XDeviceProxy.h"

#include "foundation/XLogger.h"
#include "identity/XDravikDeviceID.h"
#include "network/XNetworkTimerManager.h"
#include "setting/XSystemSetting.h"

#include <algorithm>
#include <string>

const juce::String XDeviceProxy::C_defaultDeviceImageName = "device_default_png";

XDeviceProxy::XDeviceProxy(XDeviceID* identity) : m_identity(identity) {}

XDeviceProxy::~XDeviceProxy()
{
    // A safety net only: whoever deletes a proxy has taken it off the tick already
    // (XleaveTickForRemoval), before the derived parts went. Only a proxy that joined the tick
    // asks for it: asking would make the process's tick.
    if (m_timerRegistered)
        if (auto* timer = XNetworkTimerManager::XgetInstance())
            timer->XremoveTimerListener(this);
}

void XDeviceProxy::XobjectInitialize()
{
    m_onlineCountdown = -1;
    m_readyStatus = OrvaneDeviceReadyStatus_NotReady;
    XBaseProxy::XobjectInitialize();
}

// ---- Identity -----------------------------------------------------------------------------------

bool XDeviceProxy::XcheckAndUpdateDeviceID(XDeviceID* incoming)
{
    if (incoming == nullptr || m_identity == nullptr || m_identity->XisTheSameID(incoming))
        return false;

    const bool sameNumber = m_identity->XisTheSameDeviceIDNumber(incoming);
    const bool sameName = m_identity->XisTheSameName(incoming);
    XupdateDeviceID(incoming);

    if (!sameNumber)
        XsendActionMessage(XProxyAction_IdentityUpdated);
    if (!sameName)
        XsendActionMessage(XProxyAction_DeviceName);
    return true;
}

void XDeviceProxy::XupdateDeviceID(XDeviceID* incoming)
{
    if (incoming != nullptr && m_identity != nullptr)
        m_identity->XcopyFromIDObject(incoming, true);
}

void XDeviceProxy::XsetDeviceID(long long id)
{
    if (m_identity == nullptr)
        return;
    const auto newID = static_cast<std::uint64_t>(id);
    const auto oldID = m_identity->XgetDeviceID();
    if (oldID != 0 && oldID != newID)
        XLogger::Xlog(XLOG_WARNING, "XDeviceProxy->XsetDeviceID: Overriding Deivce ID Old " + juce::String(oldID)
                                        + ", New " + juce::String(newID) + " for device \"" + XgetDeviceName() + "\"");
    m_identity->XsetDeviceID(newID);
}

void XDeviceProxy::XsetDeviceName(const juce::String& name)
{
    if (m_identity != nullptr)
        m_identity->XsetDeviceName(name);
    XsendActionMessage(XProxyAction_DeviceName);
}

bool XDeviceProxy::XcheckDeviceModelValid(XDeviceID* other) const
{
    return other != nullptr && m_identity != nullptr && m_identity->XisTheSameDeviceModelName(other);
}

bool XDeviceProxy::XisSameDevicePassword(const juce::String& typed, const juce::String& reported)
{
    const std::string a = typed.toStdString();
    const std::string b = reported.toStdString();
    const size_t longest = std::max(a.size(), b.size());

    // Every byte of the longer text is looked at, whatever the first difference.
    unsigned int difference = a.size() == b.size() ? 0u : 1u;
    for (size_t i = 0; i < longest; ++i)
    {
        const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
        const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
        difference |= static_cast<unsigned int>(x ^ y);
    }
    return difference == 0;
}

juce::String XDeviceProxy::XgetDeviceName() const
{
    return m_identity != nullptr ? m_identity->XgetDeviceName() : juce::String();
}

juce::String XDeviceProxy::XgetDeviceModelDescription() const
{
    return XgetDeviceModelName();
}

juce::String XDeviceProxy::XgetDeviceSerialNumber() const
{
    if (const auto* dravik = dynamic_cast<const XDravikDeviceID*>(m_identity.get()))
        return dravik->XgetDeviceSerialNumber();
    return {};
}

juce::String XDeviceProxy::XgetDeviceVersionString() const
{
    return m_identity != nullptr ? m_identity->XgetDeviceVersion() : juce::String();
}

juce::String XDeviceProxy::XgetDeviceFullVersionString() const
{
    return XgetDeviceVersionString();
}

// ---- Online state -------------------------------------------------------------------------------

int XDeviceProxy::xfullOnlineCountdown() const
{
    return XSystemSetting::XgetInstance()->m_offlineTolerance + m_specialOnlineDetectionDelay.load();
}

void XDeviceProxy::xreloadOnlineCountdown()
{
    const int full = xfullOnlineCountdown();
    const std::lock_guard<std::mutex> guard(m_countdownLock);
    m_onlineCountdown = full;
    ++m_countdownRestarts;
}

namespace
{
/** The tick's offline step under way on this thread: the proxy whose countdown ran out and the
    number of restarts its countdown had then. Set only for the length of the step. */
struct ExpiredCountdown
{
    const XDeviceProxy* proxy = nullptr;
    std::uint64_t restarts = 0;
};
thread_local ExpiredCountdown t_expiredCountdown;

struct ExpiredCountdownScope
{
    ExpiredCountdownScope(const XDeviceProxy* proxy, std::uint64_t restarts)
        : saved(t_expiredCountdown)
    {
        t_expiredCountdown = { proxy, restarts };
    }
    ~ExpiredCountdownScope() { t_expiredCountdown = saved; }
    ExpiredCountdownScope(const ExpiredCountdownScope&) = delete;
    ExpiredCountdownScope& operator=(const ExpiredCountdownScope&) = delete;
    const ExpiredCountdown saved;
};
} // namespace

// The tick decides on a countdown it found run out, and changes the flag a while later, through
// the family's own steps. A heartbeat accepted in between restarts the countdown and finds the
// flag still on, so it changes nothing itself: were the tick's change to go through, a device
// heard a moment ago would be reported offline, and come online again (with its came-online
// work) at its next heartbeat. So the tick's own change to offline is made under the
// countdown's lock, and only while no restart came since the tick found the countdown run out;
// every other change of the flag is made as asked.
bool XDeviceProxy::xchangeOnlineFlag(bool online)
{
    if (online || t_expiredCountdown.proxy != this)
        return XBaseProxy::XsetProxyOnlineStatus(online);
    const std::uint64_t restarts = t_expiredCountdown.restarts;
    t_expiredCountdown.proxy = nullptr; // the step's one change; any other of its calls is as asked
    const std::lock_guard<std::mutex> guard(m_countdownLock);
    if (m_countdownRestarts != restarts)
        return false;
    return XBaseProxy::XsetProxyOnlineStatus(false);
}

// A heartbeat and an offline step (the tick's, or a manager's) may change the flag on two
// threads at once, each settling the countdown after its change: the heartbeat restarts it,
// the offline step stops it. Each settles it only as the flag stands under the countdown's
// lock, so that the last change of the flag decides: an offline step that finds the proxy back
// online leaves the countdown of the heartbeat that did it, and that heartbeat, settling after
// its change, restarts what the step stopped before. The lock guards nothing but these words.
void XDeviceProxy::xsettleOnlineCountdown(bool online)
{
    const int full = online ? xfullOnlineCountdown() : -1;
    const std::lock_guard<std::mutex> guard(m_countdownLock);
    if (XgetProxyOnlineStatus() == online)
        m_onlineCountdown = full;
}

// The proxy takes no lock of its own around joining or leaving the tick: leaving waits for a
// call of the proxy's tick under way on another thread, and that call itself changes the online
// flag and joins or leaves (a heartbeat thread holding such a lock would wait for the tick, and
// the tick for it). Instead the registration is brought in line with the online flag after
// every change and checked again: whichever thread changed the flag last leaves the
// registration as that flag says, whatever order the two calls took. A proxy being deleted
// joins no more, whatever its flag says.
void XDeviceProxy::xsyncTimerRegistration()
{
    auto* timer = XNetworkTimerManager::XgetInstance();
    if (timer == nullptr)
        return; // shut down: nothing to join or leave

    const auto wanted = [this] { return XgetProxyOnlineStatus() && !XisBeingRemoved(); };
    for (;;)
    {
        const bool online = wanted();
        if (online)
        {
            m_timerRegistered = true;
            timer->XaddTimerListener(this);
        }
        else
        {
            timer->XremoveTimerListener(this);
        }
        if (wanted() == online)
            return;
    }
}

bool XDeviceProxy::XsetProxyOnlineStatus(bool online)
{
    if (!xchangeOnlineFlag(online))
        return false;
    xsyncTimerRegistration();
    return true;
}

void XDeviceProxy::XleaveTickForRemoval()
{
    // Offline as the managers have it (the family's announcement, the countdown stopped),
    // without the family's went-offline work: nobody needs it any more.
    XDeviceProxy::XsetDeviceOnlineStatus(false);
    // The flag may have been off already while the tick's call, which set it off, still runs:
    // leaving the tick waits for that call, so that whatever it starts on the proxy has been
    // counted before the deleter's last wait for the commands.
    if (m_timerRegistered)
        if (auto* timer = XNetworkTimerManager::XgetInstance())
            timer->XremoveTimerListener(this);
}

bool XDeviceProxy::xsetDeviceOnlineStatusQueueingWork(bool online)
{
    const bool before = XgetProxyOnlineStatus();
    const bool result = XDeviceProxy::XsetDeviceOnlineStatus(online);
    if (XgetProxyOnlineStatus() != before)
        return XprocessRemoteCommand(XProxyProcessingMode_Async, online ? XProxyCommand_DeviceOnline : XProxyCommand_DeviceOffline);
    return result;
}

bool XDeviceProxy::XsetDeviceOnlineStatus(bool online)
{
    // Every accepted heartbeat restarts the countdown, before the change joins the tick: a
    // tick that came between the two would find the countdown of the offline proxy run out
    // and take it offline again at once.
    if (online)
        xreloadOnlineCountdown();
    const bool changed = XsetProxyOnlineStatus(online);
    const juce::String device = "XDeviceProxy->XsetDeviceOnlineStatus: Device "
                                + juce::String(m_identity != nullptr ? m_identity->XgetDeviceID() : 0);

    if (changed && online)
        XLogger::Xlog(XLOG_DEBUG, device + " Go ONLINE");
    if (changed && !online)
        XLogger::Xlog(XLOG_DEBUG, device + " Go OFFLINE");
    // A change to offline stops the countdown, one to online restarts it once more: an offline
    // step may have stopped it between the restart above and the change.
    if (changed)
        xsettleOnlineCountdown(online);
    // The change joined or left the tick already (XsetProxyOnlineStatus).
    return changed;
}

void XDeviceProxy::XsetDeviceSpecialOnlineDetectionDelay(int ticks)
{
    m_specialOnlineDetectionDelay = ticks;
    xreloadOnlineCountdown();
}

void XDeviceProxy::XtimerCallback()
{
    // The decrement and the note of the restarts are one step against a heartbeat's restart:
    // the offline step then knows whether a heartbeat came after the countdown ran out.
    std::uint64_t restarts = 0;
    {
        const std::lock_guard<std::mutex> guard(m_countdownLock);
        if (m_onlineCountdown.fetch_sub(1) > 0)
            return;
        restarts = m_countdownRestarts;
    }
    const ExpiredCountdownScope step(this, restarts);
    XsetDeviceOnlineStatus(false);
}

// ---- Ready state --------------------------------------------------------------------------------

void XDeviceProxy::XsetDeviceReadyStatus(OrvaneDeviceReadyStatus status)
{
    if (m_readyStatus.exchange(status) != status)
        XsendActionMessage(XProxyAction_ReadyStatus);
}

// ---- Status bits --------------------------------------------------------------------------------

bool XDeviceProxy::XisDeviceRTCError(bool& ahead) const
{
    ahead = false;
    return m_identity != nullptr && m_identity->XisDeviceRTCError(ahead);
}

std::uint32_t XDeviceProxy::XgetDeviceStatusFlag() const
{
    return m_identity != nullptr ? m_identity->XgetDeviceStatusFlag() : 0;
}

std::uint32_t XDeviceProxy::XgetDeviceLocalStatusFlag() const
{
    return m_identity != nullptr ? m_identity->XgetDeviceLocalStatusFlag() : 0;
}

bool XDeviceProxy::XsetDeviceIDStatusFlag(unsigned int flags)
{
    if (m_identity == nullptr || m_identity->XgetDeviceStatusFlag() == flags)
        return false;
    m_identity->XsetDeviceStatusFlag(flags);
    XsendActionMessage(XProxyAction_DeviceStatus);
    return true;
}

bool XDeviceProxy::XupdateDeviceIDStatusFlag(OrvaneDeviceStatusFlag bit, bool on)
{
    if (m_identity == nullptr)
        return false;
    m_identity->XupdateDeviceStatus(bit, on);
    XsendActionMessage(XProxyAction_DeviceStatus);
    return true;
}

bool XDeviceProxy::XsetDeviceIDLocalStatusFlag(unsigned int flags)
{
    if (m_identity == nullptr || m_identity->XgetDeviceLocalStatusFlag() == flags)
        return false;
    m_identity->XsetDeviceLocalStatusFlag(flags);
    XsendActionMessage(XProxyAction_LocalStatus);
    return true;
}

bool XDeviceProxy::XupdateDeviceIDLocalStatusFlag(OrvaneDeviceLocalStatusFlag bit, bool on)
{
    if (m_identity == nullptr)
        return false;
    m_identity->XupdateDeviceLocalStatus(bit, on);
    XsendActionMessage(XProxyAction_LocalStatus);
    return true;
}

void XDeviceProxy::XupdateDeviceIDLocalProgress(bool, bool lastSegment, const juce::String& text, double fraction)
{
    if (m_identity == nullptr)
        return;

    {
        // Published with the counts it was worked out from: an end of the load in between
        // would otherwise be followed by the progress of the counts it cleared.
        const std::lock_guard<std::mutex> guard(m_progressLock);
        const int total = m_progressStepTotal;
        if (lastSegment)
        {
            if (total > 0)
                ++m_progressStepDone;
            if (total > 0 && m_progressStepDone < total)
                m_identity->XupdateDeviceCurrentProgress(static_cast<double>(m_progressStepDone) / total, text);
            else
                m_identity->XclearDeviceCurrentProgress();
        }
        else
        {
            m_identity->XupdateDeviceCurrentProgress(total > 0 ? (m_progressStepDone + fraction) / total : fraction, text);
        }
    }
    XsendActionMessage(XProxyAction_LocalStatus);
}

// ---- Load plan ----------------------------------------------------------------------------------

std::uint64_t XDeviceProxy::xbeginLoad(int steps)
{
    const std::lock_guard<std::mutex> guard(m_progressLock);
    m_progressStepTotal = steps;
    m_progressStepDone = 0;
    m_loadingInProgress = true;
    m_progressPlanOpen = true;
    return ++m_progressPlan;
}

std::uint64_t XDeviceProxy::xbeginReadStep(bool endsRunningLoad)
{
    const std::lock_guard<std::mutex> guard(m_progressLock);
    if (m_loadingInProgress)
        return endsRunningLoad ? m_progressPlan : 0;
    m_progressStepTotal = 1;
    m_progressStepDone = 0;
    m_progressPlanOpen = true;
    return ++m_progressPlan;
}

std::uint64_t XDeviceProxy::xbeginReadStepOf(std::uint64_t load)
{
    const std::lock_guard<std::mutex> guard(m_progressLock);
    if (m_loadingInProgress)
        return load != 0 && load == m_progressPlan ? load : 0;
    m_progressStepTotal = 1;
    m_progressStepDone = 0;
    m_progressPlanOpen = true;
    return ++m_progressPlan;
}

bool XDeviceProxy::xendLoad(std::uint64_t load, bool clearShown)
{
    bool cleared = false;
    {
        const std::lock_guard<std::mutex> guard(m_progressLock);
        if (load == 0 || load != m_progressPlan || !m_progressPlanOpen)
            return false;
        m_progressPlanOpen = false;
        m_loadingInProgress = false;
        m_progressStepTotal = 0;
        m_progressStepDone = 0;
        if (clearShown && m_identity != nullptr && m_identity->XisDeviceActionInProgress())
        {
            m_identity->XclearDeviceCurrentProgress();
            cleared = true;
        }
    }
    // A cleared progress is told as every change of the progress is.
    if (cleared)
        XsendActionMessage(XProxyAction_LocalStatus);
    return true;
}

void XDeviceProxy::xaddLoadStepsDone(int steps)
{
    const std::lock_guard<std::mutex> guard(m_progressLock);
    m_progressStepDone += steps;
}

int XDeviceProxy::xplannedLoadSteps() const
{
    const std::lock_guard<std::mutex> guard(m_progressLock);
    return m_progressStepTotal;
}

// ---- Came-online guard --------------------------------------------------------------------------

bool XDeviceProxy::xstartOnlineCheckProcess()
{
    const juce::ScopedLock lock(m_onlineCheckLock);
    if (m_onlineCheckInProgress)
    {
        XLogger::Xlog(XLOG_WARNING, "XDeviceProxy->xstartOnlineCheckProcess: --- Online checking already in progress! Skip this one.");
        return false;
    }
    m_onlineCheckInProgress = true;
    return true;
}

void XDeviceProxy::xfinishOnlineCheckProcess()
{
    const juce::ScopedLock lock(m_onlineCheckLock);
    m_onlineCheckInProgress = false;
}
