#pragma once
// The members of the device's project group, as XDravikService keeps them: for each member's
// device ID its last known IP text and an online countdown. A member joins offline (countdown
// -1, no address); each of its heartbeats sets the countdown to the offline tolerance and
// records its address; each turn of the service thread counts every online member down by one,
// and a member whose countdown passes 0 is offline again.
//
// Every operation takes the table's lock for its whole work; the lock is recursive, so an
// owner may hold it (XgetLock) across several calls.
#include <juce_core/juce_core.h>

#include <cstdint>

class XDeviceGroupTable
{
public:
    XDeviceGroupTable() = default;

    /** Adds an offline member. False for ownID and for a member already present. */
    bool XaddDevice(uint64_t deviceID, uint64_t ownID);
    /** Removes a member; false when it was none. */
    bool XremoveDevice(uint64_t deviceID);
    void XclearAllDevices();

    /** A heartbeat of the device: a member's countdown restarts at tolerance and its address
        is updated. Devices that are no member change nothing. */
    void XupdateOnlineStatus(uint64_t deviceID, const juce::String& ipAddress, int tolerance);
    /** One turn: every countdown of 0 or more goes down by one. */
    void XcountDown();

    /** The member's address while it is online; "" otherwise. */
    juce::String XgetDeviceIP(uint64_t deviceID) const;
    bool XisMember(uint64_t deviceID) const;
    /** The member's countdown; -1 for offline members and for devices that are no member. */
    int XgetCountdown(uint64_t deviceID) const;
    int XgetNumberOfDevices() const;

    struct Member
    {
        uint64_t deviceID;
        juce::String ipAddress;
    };
    /** The online members with their addresses, in table order. */
    juce::Array<Member> XgetOnlineMembers() const;

    const juce::CriticalSection& XgetLock() const { return m_lock; }

private:
    // Keyed by the signed form of the 64-bit ID; the hash map has no unsigned 64-bit key.
    static juce::int64 xkey(uint64_t deviceID) { return static_cast<juce::int64>(deviceID); }

    juce::CriticalSection m_lock;
    juce::HashMap<juce::int64, juce::String> m_addresses { 101 };
    juce::HashMap<juce::int64, int> m_countdowns { 101 };
};
