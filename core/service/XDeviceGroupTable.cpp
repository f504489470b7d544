#include "service/XDeviceGroupTable.h"

bool XDeviceGroupTable::XaddDevice(uint64_t deviceID, uint64_t ownID)
{
    const juce::ScopedLock lock(m_lock);
    if (deviceID == ownID || m_addresses.contains(xkey(deviceID)))
        return false;
    m_addresses.set(xkey(deviceID), juce::String());
    m_countdowns.set(xkey(deviceID), -1);
    return true;
}

bool XDeviceGroupTable::XremoveDevice(uint64_t deviceID)
{
    const juce::ScopedLock lock(m_lock);
    const bool present = m_addresses.contains(xkey(deviceID)) || m_countdowns.contains(xkey(deviceID));
    m_addresses.remove(xkey(deviceID));
    m_countdowns.remove(xkey(deviceID));
    return present;
}

void XDeviceGroupTable::XclearAllDevices()
{
    const juce::ScopedLock lock(m_lock);
    m_addresses.clear();
    m_countdowns.clear();
}

void XDeviceGroupTable::XupdateOnlineStatus(uint64_t deviceID, const juce::String& ipAddress, int tolerance)
{
    const juce::ScopedLock lock(m_lock);
    if (m_countdowns.contains(xkey(deviceID)))
        m_countdowns.set(xkey(deviceID), tolerance);
    if (m_addresses.contains(xkey(deviceID)) && m_addresses[xkey(deviceID)] != ipAddress)
        m_addresses.set(xkey(deviceID), ipAddress);
}

void XDeviceGroupTable::XcountDown()
{
    const juce::ScopedLock lock(m_lock);
    // Keys first: the map is not changed while it is being walked.
    juce::Array<juce::int64> online;
    for (juce::HashMap<juce::int64, int>::Iterator it(m_countdowns); it.next();)
        if (it.getValue() >= 0)
            online.add(it.getKey());
    for (const auto key : online)
        m_countdowns.set(key, m_countdowns[key] - 1);
}

juce::String XDeviceGroupTable::XgetDeviceIP(uint64_t deviceID) const
{
    const juce::ScopedLock lock(m_lock);
    if (!m_countdowns.contains(xkey(deviceID)) || m_countdowns[xkey(deviceID)] < 0)
        return {};
    return m_addresses[xkey(deviceID)];
}

bool XDeviceGroupTable::XisMember(uint64_t deviceID) const
{
    const juce::ScopedLock lock(m_lock);
    return m_addresses.contains(xkey(deviceID));
}

int XDeviceGroupTable::XgetCountdown(uint64_t deviceID) const
{
    const juce::ScopedLock lock(m_lock);
    return m_countdowns.contains(xkey(deviceID)) ? m_countdowns[xkey(deviceID)] : -1;
}

int XDeviceGroupTable::XgetNumberOfDevices() const
{
    const juce::ScopedLock lock(m_lock);
    return m_addresses.size();
}

juce::Array<XDeviceGroupTable::Member> XDeviceGroupTable::XgetOnlineMembers() const
{
    const juce::ScopedLock lock(m_lock);
    juce::Array<Member> members;
    for (juce::HashMap<juce::int64, int>::Iterator it(m_countdowns); it.next();)
        if (it.getValue() >= 0)
            members.add({ static_cast<uint64_t>(it.getKey()), m_addresses[it.getKey()] });
    return members;
}
