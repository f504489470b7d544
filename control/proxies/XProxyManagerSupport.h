#pragma once
// What the family proxy managers share: telling listeners under the message-thread lock, every
// proxy of the two maps once, and the identity a family builds from a new device's heartbeat.
#include "model/XBaseObject.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XMessageThreadLock.h"
#include "identity/XDeviceID.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace XProxyManagerSupport
{
/** The most devices one family's manager holds. Every heartbeat or information reply with an
    ID the manager does not know makes a proxy (and a physical device, and a line of the device
    list), and IDs are whatever a datagram says: past the bound a new ID gets nothing. No real
    site comes near it. */
constexpr int C_maxDevicesPerFamily = 1024;

/** The bound on the devices of one manager, checked under the manager's lock before a proxy is
    made for an ID it does not hold. A refusal is logged once each time the bound is reached,
    not once per datagram of a flood. */
class XDeviceBound
{
public:
    explicit XDeviceBound(int bound = C_maxDevicesPerFamily) : m_bound(bound) {}

    /** Under the manager's lock: whether a new device may join the held ones; false (the first
        time since the count was last below the bound, with one line naming the manager and
        the ID) when the manager holds the bound already. */
    bool XadmitLocked(int held, const char* manager, long long id)
    {
        if (held < m_bound)
        {
            m_refusing = false;
            return true;
        }
        if (!m_refusing)
            XLogger::Xlog(XLOG_ERROR, juce::String(manager) + ": " + juce::String(m_bound)
                                          + " devices are held; device ID " + juce::String(id)
                                          + " and further new devices get no proxy until one is removed");
        m_refusing = true;
        return false;
    }
    /** For tests: a smaller bound. Under the manager's lock. */
    void XsetBound(int bound) { m_bound = bound; }
    int XgetBound() const { return m_bound; }

private:
    int m_bound;
    bool m_refusing = false;
};

/** Runs fn holding the message-thread lock; false (fn not run) when it cannot be gained: no
    message loop, or the calling thread is being stopped. The caller holds no lock of its own
    (the message thread may be waiting for it). */
template <class Fn>
bool XunderMessageLock(Fn&& fn)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return false;
    const XMessageThreadLock lock(juce::Thread::getCurrentThread());
    if (!lock.XlockWasGained())
        return false;
    fn();
    return true;
}

/** The message-thread lock for a thread whose owner may have to release it from its wait:
    one that runs for an owner that lives on the message thread, such as a listener of the
    network tick, which its owner takes off the tick from there and so waits for. XabortWaits
    ends a wait under way and every later one until XallowWaits; a stop of the calling
    juce::Thread ends its wait too. */
class XAbortableMessageLock : private juce::Thread::Listener
{
public:
    enum class Outcome
    {
        Ran,      // fn ran holding the lock
        NoLoop,   // there is no message loop: fn did not run
        Stopping, // the calling thread is being stopped: fn did not run
        Aborted   // XabortWaits: fn did not run
    };

    template <class Fn>
    Outcome XrunLocked(Fn&& fn)
    {
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return Outcome::NoLoop;
        juce::Thread* thread = juce::Thread::getCurrentThread();
        if (thread != nullptr)
            thread->addListener(this);
        bool gained = false;
        // A wait may end without the lock for an abort that no longer holds: it is asked again.
        while (!m_aborted.load() && (thread == nullptr || !thread->threadShouldExit()))
            if ((gained = m_lease.XgetLock().tryEnter()))
                break;
        if (thread != nullptr)
            thread->removeListener(this);
        if (!gained)
            return m_aborted.load() ? Outcome::Aborted : Outcome::Stopping;
        fn();
        m_lease.XgetLock().exit();
        return Outcome::Ran;
    }

    void XabortWaits()
    {
        m_aborted = true;
        m_lease.XgetLock().abort();
    }
    void XallowWaits() { m_aborted = false; }

private:
    void exitSignalSent() override { m_lease.XgetLock().abort(); }

    /** Kept in the pool, not destroyed with this object: the message thread may still be
        signalling it for the last use (XMessageThreadLock.h). */
    XMessageLockLease m_lease;
    std::atomic<bool> m_aborted { false };
};

/** Deletes an object that the message thread reaches (a proxy whose letters it delivers, a
    physical device it relays them to) holding the message-thread lock, as the registry deletes
    its devices, so that it never goes in the middle of a delivery; plainly where the lock
    cannot be gained (no message loop). For owners outside the registry. */
template <class T>
void XdeleteUnderMessageLock(T* object)
{
    if (object != nullptr && !XunderMessageLock([object] { delete object; }))
        delete object;
}

/** Every proxy of the two maps once. */
template <class Proxy, class Map1, class Map2>
std::vector<Proxy*> XuniqueProxies(const Map1& byID, const Map2& byName)
{
    std::vector<Proxy*> all;
    for (auto it = byID.begin(); it != byID.end(); ++it)
        all.push_back(it.getValue());
    for (auto it = byName.begin(); it != byName.end(); ++it)
        if (std::find(all.begin(), all.end(), it.getValue()) == all.end())
            all.push_back(it.getValue());
    return all;
}

/** Builds the proxy the model's definition names, on a copy of the received identity (of the
    family's identity class, which prepare(identity, definition) may complete), and gives it
    the definition. Null, logged with the manager's name, when the model has no device
    definition or names no proxy of the family. */
template <class Proxy, class Identity, class Prepare>
Proxy* XcreateFamilyProxy(const char* manager, XDeviceID* received, const juce::String& modelName, Prepare prepare)
{
    const juce::String prefix = juce::String(manager) + "::XDeviceInfoReceived: ";
    auto* definition = dynamic_cast<XDravikDeviceDefinition*>(XDefinitionLibraryManager::XgetInstance()->XgetDefinition(modelName));
    if (definition == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, prefix + "Unknown device model proxy object NOT created! Device Name=\""
                                      + received->XgetDeviceName() + "\" device Model \"" + modelName + "\"");
        return nullptr;
    }

    auto* identity = new Identity();
    identity->XcopyFromIDObject(received, false);
    prepare(identity, definition);

    const auto objectID = definition->XgetDeviceProxyObjectID();
    std::unique_ptr<XBaseObject> object(XBaseObject::XcreateObject(objectID, nullptr, identity));
    if (object == nullptr)
        delete identity; // nothing took it over
    auto* proxy = dynamic_cast<Proxy*>(object.get());
    if (proxy == nullptr)
    {
        // The object (if any) deletes the identity with itself.
        XLogger::Xlog(XLOG_ERROR, prefix + "Model \"" + modelName + "\" names proxy object " + juce::String(objectID)
                                      + ", not a proxy of the family; proxy object NOT created!");
        return nullptr;
    }
    object.release();
    proxy->XsetDeviceDefinitionCache(definition);
    return proxy;
}

/** Fills the identity of a device known only from its heartbeat: ID, model, the MAC the ID
    is made of, the addresses that parse and the DHCP flag. */
void XfillHeartbeatIdentity(XDeviceID& identity, std::uint64_t id, const juce::String& model, const juce::String& ip,
                            const juce::String& gateway, const juce::String& mask, bool dhcp);
} // namespace XProxyManagerSupport
