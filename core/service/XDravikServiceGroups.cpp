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

    bool failed = false;
    for (const auto& member : m_group.XgetOnlineMembers())
    {
        // Listed and started under the list lock: the reaping of the service thread must not
        // take a thread for finished before it has been started.
        const juce::ScopedLock listLock(m_processorListLock);
        auto* processor = xcreateGroupProcessor();
        processor->XsetMessage(m_clients.group, member.deviceID, member.ipAddress, C_groupPort, bytes, length);
        if (!processor->startThread())
        {
            XLogger::Xlog(XLOG_ERROR, "Cannot send group message to device IP :" + member.ipAddress);
            failed = true;
        }
    }
    return !failed;
}

XTCPDravikGroupMessageProcessor* XDravikService::xcreateGroupProcessor()
{
    auto* processor = new XTCPDravikGroupMessageProcessor();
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
