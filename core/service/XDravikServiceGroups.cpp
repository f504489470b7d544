// The device's project group: its members, their online state from their heartbeats, and the
// frames sent to every online member on port 19152.
#include "service/XDravikService.h"

#include "foundation/XLogger.h"
#include "setting/XSystemSetting.h"

void XDravikService::XcreateGroupDeviceList(const uint64_t* deviceIDs, int count)
{
    if (deviceIDs == nullptr)
        return;
    const juce::ScopedLock lock(m_group.XgetLock());
    for (int i = 0; i < count; ++i)
        xaddGroupDevice(deviceIDs[i]);
}

void XDravikService::XclearAllGroupDevices()
{
    m_group.XclearAllDevices();
}

juce::String XDravikService::XgetGroupDeviceIP(uint64_t deviceID) const
{
    return m_group.XgetDeviceIP(deviceID);
}

bool XDravikService::xaddGroupDevice(uint64_t deviceID)
{
    return m_group.XaddDevice(deviceID, xgetOwnDeviceID());
}

bool XDravikService::xremoveGroupDevice(uint64_t deviceID)
{
    return m_group.XremoveDevice(deviceID);
}

void XDravikService::xcheckGroupDeviceOnline()
{
    m_group.XcountDown();
}

void XDravikService::xupdateGroupDeviceOnlineStatus(uint64_t deviceID, const juce::String& ipAddress)
{
    auto* settings = XSystemSetting::XgetInstance();
    m_group.XupdateOnlineStatus(deviceID, ipAddress, settings != nullptr ? settings->m_offlineTolerance : 3);
}

bool XDravikService::XsendGroupTCPMessage(XDravikMessage* frame)
{
    const juce::ScopedLock groupLock(m_group.XgetLock());
    const juce::ScopedReadLock clientLock(m_clientLock);
    if (m_clients.group == nullptr || frame == nullptr)
        return true;

    uint32_t length = 0;
    const char* bytes = frame->XgetOutgoingMessageBuffer(length);
    if (bytes == nullptr || length == 0)
        return true;

    const auto members = m_group.XgetOnlineMembers();
    if (members.isEmpty())
        return true;
    const auto shared = std::make_shared<const juce::MemoryBlock>(bytes, length);

    // The members named by a peer's "ProjectGroup" and made online by its heartbeats may be
    // any number: they wait in line for a few senders instead of getting a thread each.
    // Listed and started under the list lock: the reaping of the service thread must not take
    // a sender for finished before it has been started.
    bool failed = false;
    const juce::ScopedLock listLock(m_processorListLock);
    const juce::ScopedLock sendLock(m_groupSendLock);
    for (const auto& member : members)
    {
        if (m_pendingGroupSends.size() >= C_maxPendingGroupSends)
        {
            XLogger::Xlog(XLOG_ERROR, "Cannot send group message to device IP :" + member.ipAddress);
            failed = true;
            continue;
        }
        m_pendingGroupSends.push_back({ member.deviceID, member.ipAddress, shared });
    }

    while (m_activeGroupSenders < C_maxGroupSenders
           && static_cast<size_t>(m_activeGroupSenders) < m_pendingGroupSends.size())
    {
        auto* sender = xcreateGroupProcessor();
        ++m_activeGroupSenders;
        if (!sender->startThread())
        {
            --m_activeGroupSenders;
            m_groupProcessors.removeFirstMatchingValue(sender);
            delete sender;
            break;
        }
    }
    if (m_activeGroupSenders == 0)
    {
        // Nobody would ever take them.
        for (const auto& send : m_pendingGroupSends)
            XLogger::Xlog(XLOG_ERROR, "Cannot send group message to device IP :" + send.ipAddress);
        m_pendingGroupSends.clear();
        failed = true;
    }
    return !failed;
}

namespace
{
/** A group message thread that, once its send is done, takes the next waiting one, until none
    is left: each send is still one frame to one member on a connection of its own. */
class XDravikGroupSender : public XTCPDravikGroupMessageProcessor
{
public:
    using NextSend = std::function<bool(XDravikGroupSend&, bool stopping)>;

    XDravikGroupSender(XTCPDravikClient* pool, int port, NextSend next)
        : m_pool(pool), m_port(port), m_next(std::move(next))
    {
    }

    ~XDravikGroupSender() override
    {
        signalThreadShouldExit();
        (void) waitForThreadToExit(-1);
    }

    void run() override
    {
        XDravikGroupSend send;
        while (m_next(send, threadShouldExit()))
        {
            XsetMessage(m_pool, send.deviceID, send.ipAddress, m_port, send.frame->getData(),
                        static_cast<uint32_t>(send.frame->getSize()));
            send = XDravikGroupSend();
            XTCPDravikGroupMessageProcessor::run();
        }
    }

private:
    XTCPDravikClient* const m_pool;
    const int m_port;
    const NextSend m_next;
};
} // namespace

bool XDravikService::xtakeNextGroupSend(XDravikGroupSend& next, bool stopping)
{
    const juce::ScopedLock lock(m_groupSendLock);
    if (!stopping && !m_pendingGroupSends.empty())
    {
        next = std::move(m_pendingGroupSends.front());
        m_pendingGroupSends.pop_front();
        return true;
    }
    --m_activeGroupSenders;
    return false;
}

XTCPDravikGroupMessageProcessor* XDravikService::xcreateGroupProcessor()
{
    XTCPDravikClient* pool = nullptr;
    {
        const juce::ScopedReadLock clientLock(m_clientLock);
        pool = m_clients.group;
    }
    auto* processor = new XDravikGroupSender(pool, C_groupPort, [this](XDravikGroupSend& next, bool stopping) {
        return xtakeNextGroupSend(next, stopping);
    });
    const juce::ScopedLock lock(m_processorListLock);
    m_groupProcessors.add(processor);
    return processor;
}

void XDravikService::xremoveGroupProcessors()
{
    const juce::ScopedLock lock(m_processorListLock);
    for (int i = m_groupProcessors.size(); --i >= 0;)
    {
        auto* processor = m_groupProcessors.getUnchecked(i);
        if (!processor->isThreadRunning())
        {
            m_groupProcessors.remove(i);
            delete processor;
        }
    }
}

int XDravikService::XgetNumberOfGroupProcessors() const
{
    const juce::ScopedLock lock(m_processorListLock);
    return m_groupProcessors.size();
}
