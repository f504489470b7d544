#pragma once
// What the outgoing connection pools (raw TCP, Dravik TCP, UDP) keep the same way: a
// connection counts the users that hold it, and a pool lists its connections by the whole key
// text of their destination, blocks destinations that could not be reached for a number of
// network ticks, drops idle connections on the tick and, when stopped, waits until none is
// in use before deleting them.
//
// The table's lock is the pool's lock: a pool guards its own settings with it too, so that a
// connection is always opened with the settings of one moment.
#include "foundation/XLogger.h"
#include "network/XNetworkTimerListener.h"
#include "network/XNetworkTimerManager.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <optional>

/** The users that hold a pooled connection; a pool never drops one that is held. */
class XPooledConnection
{
public:
    void XaddConnectionReference()
    {
        const juce::ScopedLock lock(m_referenceLock);
        ++m_referenceCount;
    }

    void XremoveConnectionReference()
    {
        const juce::ScopedLock lock(m_referenceLock);
        if (m_referenceCount > 0)
            --m_referenceCount;
    }

    int XgetReferenceCount() const
    {
        const juce::ScopedLock lock(m_referenceLock);
        return m_referenceCount;
    }

protected:
    XPooledConnection() = default;
    ~XPooledConnection() = default;

private:
    int m_referenceCount = 0;
    juce::CriticalSection m_referenceLock;

    JUCE_DECLARE_NON_COPYABLE(XPooledConnection)
};

/** A stream connection that its pool keeps open between uses and closes once it has been idle
    for the pool's time-out, unless its user asked to keep it open. Derived provides
    XcloseConnection(), which must clear m_active. */
template <typename Derived>
class XIdleClosingConnection : public XPooledConnection
{
public:
    /** The tick's question: true when the pool may drop the connection. A referenced one says
        no; an inactive one, or any with a time-out of -1, says yes; one kept open (close on
        idle cleared) says no and is not charged; otherwise it is charged elapsedMs and closed
        once its idle time exceeds timeoutMs. */
    bool XcheckAndCloseIdleClient(int elapsedMs, int timeoutMs)
    {
        if (XgetReferenceCount() > 0)
            return false;
        if (!m_active || timeoutMs == -1)
            return true;
        if (!m_closeOnIdle)
            return false;

        m_idleTime += elapsedMs;
        if (m_idleTime > timeoutMs)
        {
            static_cast<Derived&>(*this).XcloseConnection();
            return true;
        }
        return false;
    }

    /** Inactive only; the tick drops it once it is unreferenced. */
    void XmarkConnectionToBeClose() { m_active = false; }
    void XsetCloseOnIdle(bool closeOnIdle) { m_closeOnIdle = closeOnIdle; }
    bool XisActive() const { return m_active; }

protected:
    XIdleClosingConnection() = default;
    ~XIdleClosingConnection() = default;

    std::atomic<int> m_idleTime { 0 };
    std::atomic<bool> m_active { false };
    std::atomic<bool> m_closeOnIdle { true };
};

/** A pool's connections by key, its blocked keys, its idle time-out and its place on the
    network tick. Connection needs XisActive(), XaddConnectionReference(),
    XmarkConnectionToBeClose() and XcheckAndCloseIdleClient(elapsedMs, timeoutMs). */
template <typename Connection>
class XClientConnectionTable
{
public:
    static constexpr int C_defaultIdleTimeoutMs = 2000;
    static constexpr int C_tickElapsedMs = 1000;

    /** tickListener is the pool, registered with the network tick while it runs. */
    explicit XClientConnectionTable(XNetworkTimerListener& tickListener) : m_tickListener(tickListener) {}

    juce::CriticalSection& XgetLock() const { return m_lock; }

    /** Marks the pool running and registers it with the network tick unless it already is.
        prepare runs under the lock first, so that the pool's settings change with it. */
    template <typename Prepare>
    void XstartPool(Prepare&& prepare)
    {
        bool registerNow = false;
        {
            const juce::ScopedLock lock(m_lock);
            prepare();
            m_running = true;
            registerNow = !m_registeredWithTimer;
            m_registeredWithTimer = true;
        }
        // Outside the pool's lock: the tick takes the timer's lock first and then this one.
        if (registerNow)
            if (auto* timer = XNetworkTimerManager::XgetInstance())
                timer->XaddTimerListener(&m_tickListener);
    }

    void XstartPool()
    {
        XstartPool([] {});
    }

    /** Leaves the tick and hands out no more connections; then, once a second, runs settle
        outside the lock and asks every connection mayGo under it, until settle and every
        connection agree; then hands each connection to dispose and empties the table. Every
        connection is asked each time, since asking may close it. Blocked keys stay blocked. */
    template <typename Settle, typename MayGo, typename Dispose>
    void XstopPool(Settle&& settle, MayGo&& mayGo, Dispose&& dispose)
    {
        bool unregister = false;
        {
            const juce::ScopedLock lock(m_lock);
            m_running = false;
            unregister = m_registeredWithTimer;
            m_registeredWithTimer = false;
        }
        if (unregister)
            if (auto* timer = XNetworkTimerManager::XgetInstance())
                timer->XremoveTimerListener(&m_tickListener);

        for (;;)
        {
            bool done = settle();
            {
                const juce::ScopedLock lock(m_lock);
                for (typename Table::Iterator i(m_connections); i.next();)
                    if (!mayGo(*i.getValue()))
                        done = false;
                for (auto* connection : m_setAside)
                    if (!mayGo(*connection))
                        done = false;

                if (done)
                {
                    for (typename Table::Iterator i(m_connections); i.next();)
                        dispose(i.getValue());
                    m_connections.clear();
                    for (auto* connection : m_setAside)
                        dispose(connection);
                    m_setAside.clear();
                    return;
                }
            }
            juce::Thread::sleep(1000);
        }
    }

    /** As above for connections that need nothing outside the lock and are simply deleted. */
    template <typename MayGo>
    void XstopPool(MayGo&& mayGo)
    {
        XstopPool([] { return true; }, mayGo, [](Connection* connection) { delete connection; });
    }

    /** The key's connection with one reference added, or null: when the pool does not run
        (notRunningWarning is logged), when the listed connection is inactive, or when there
        is none and mayOpen is false, the key is blocked, or the one that open() makes is not
        active. Such a failed connection, with blockTicks, blocks the key for that many ticks
        and goes to discard; without (std::nullopt), it is listed as it is and refuses every
        use until the tick removes it. use(connection, fresh) then runs under the lock,
        fresh telling whether the connection was opened by this call. */
    template <typename Open, typename Discard, typename Use>
    Connection* XfindOrOpen(const juce::String& key, const char* notRunningWarning, bool mayOpen,
                            std::optional<int> blockTicks, Open&& open, Discard&& discard, Use&& use)
    {
        const juce::ScopedLock lock(m_lock);
        if (!m_running)
        {
            XLogger::Xlog(XLOG_WARNING, notRunningWarning);
            return nullptr;
        }

        bool fresh = false;
        Connection* connection = m_connections.contains(key) ? m_connections[key] : nullptr;
        if (connection == nullptr)
        {
            if (m_blocked.contains(key) || !mayOpen || !xhasRoomLocked())
                return nullptr;

            connection = open();
            if (blockTicks.has_value() && !connection->XisActive())
            {
                // A destination that cannot be reached is not tried again for a while, so
                // callers fail at once instead of waiting for the connect time-out every time.
                if (!m_blocked.contains(key))
                    m_blocked.set(key, *blockTicks);
                discard(connection);
                return nullptr;
            }
            m_connections.set(key, connection);
            fresh = true;
        }

        if (!connection->XisActive())
            return nullptr;

        connection->XaddConnectionReference();
        use(*connection, fresh);
        return connection;
    }

    /** One network tick: takes out every unused connection idle past the time-out (and every
        inactive one) and hands it to dispose, as it does with every connection set aside that
        nobody holds any more; counts the blocked keys down. */
    template <typename Dispose>
    void XsweepIdle(Dispose&& dispose)
    {
        const juce::ScopedLock lock(m_lock);

        for (int i = m_setAside.size(); --i >= 0;)
            if (m_setAside.getUnchecked(i)->XcheckAndCloseIdleClient(C_tickElapsedMs, m_idleTimeoutMs))
                dispose(m_setAside.removeAndReturn(i));

        juce::StringArray removed;
        for (typename Table::Iterator i(m_connections); i.next();)
            if (i.getValue()->XcheckAndCloseIdleClient(C_tickElapsedMs, m_idleTimeoutMs))
                removed.add(i.getKey());
        for (const auto& key : removed)
        {
            Connection* connection = m_connections[key];
            m_connections.remove(key);
            dispose(connection);
        }

        juce::StringArray keys;
        for (juce::HashMap<juce::String, int>::Iterator i(m_blocked); i.next();)
            keys.add(i.getKey());
        for (const auto& key : keys)
        {
            const int left = m_blocked[key] - 1;
            if (left <= 0)
                m_blocked.remove(key);
            else
                m_blocked.set(key, left);
        }
    }

    /** Takes the connection out of the table and deletes it; null is ignored. */
    void XremoveConnection(Connection* connection)
    {
        if (connection == nullptr)
            return;
        const juce::ScopedLock lock(m_lock);
        juce::StringArray keys;
        for (typename Table::Iterator i(m_connections); i.next();)
            if (i.getValue() == connection)
                keys.add(i.getKey());
        for (const auto& key : keys)
            m_connections.remove(key);
        delete connection;
    }

    /** Takes the key's connection out of the list at once when it was marked to be dropped,
        so that the key's next use opens a new one instead of being refused by it; true when
        one went. Nobody holding it, it goes to dispose, as the next tick would hand it; one
        still held is set aside until its holders have let go of it, and the first tick after
        that hands it to dispose. */
    template <typename Dispose>
    bool XtakeOutReleased(const juce::String& key, Dispose&& dispose)
    {
        const juce::ScopedLock lock(m_lock);
        Connection* connection = m_connections.contains(key) ? m_connections[key] : nullptr;
        if (connection == nullptr || connection->XisActive())
            return false;
        m_connections.remove(key);
        if (connection->XgetReferenceCount() > 0)
            m_setAside.add(connection);
        else
            dispose(connection);
        return true;
    }

    /** Marks the key's connection, if any, to be dropped on the next tick. */
    void XmarkToBeClosed(const juce::String& key)
    {
        const juce::ScopedLock lock(m_lock);
        if (m_connections.contains(key))
            m_connections[key]->XmarkConnectionToBeClose();
    }

    void XmarkAllToBeClosed()
    {
        const juce::ScopedLock lock(m_lock);
        for (typename Table::Iterator i(m_connections); i.next();)
            i.getValue()->XmarkConnectionToBeClose();
    }

    /** The connections listed now. */
    juce::Array<Connection*> XgetConnections() const
    {
        const juce::ScopedLock lock(m_lock);
        juce::Array<Connection*> connections;
        for (typename Table::Iterator i(m_connections); i.next();)
            connections.add(i.getValue());
        return connections;
    }

    /** Every connection the pool owns now: those listed and those set aside. */
    juce::Array<Connection*> XgetOwnedConnections() const
    {
        const juce::ScopedLock lock(m_lock);
        juce::Array<Connection*> connections = XgetConnections();
        connections.addArray(m_setAside);
        return connections;
    }

    /** The most connections open at once (those listed and active), or -1 for no bound (the
        default): beyond it a connection to a key without one is refused, and refusal is logged
        once each time the bound is reached, not once per request. */
    void XsetMaxConnections(int count, const juce::String& refusal)
    {
        const juce::ScopedLock lock(m_lock);
        m_maxConnections = count < 0 ? -1 : juce::jmax(1, count);
        m_refusal = refusal;
    }

    int XgetMaxConnections() const
    {
        const juce::ScopedLock lock(m_lock);
        return m_maxConnections;
    }

    void XsetIdleTimeout(int timeoutMs)
    {
        const juce::ScopedLock lock(m_lock);
        m_idleTimeoutMs = timeoutMs;
    }

    bool XisRunning() const
    {
        const juce::ScopedLock lock(m_lock);
        return m_running;
    }

    /** True when the pool runs and lists a connection for the key. */
    bool XisListedWhileRunning(const juce::String& key) const
    {
        const juce::ScopedLock lock(m_lock);
        return m_running && m_connections.contains(key);
    }

    int XgetNumberOfConnections() const
    {
        const juce::ScopedLock lock(m_lock);
        return m_connections.size();
    }

    bool XisBlocked(const juce::String& key) const
    {
        const juce::ScopedLock lock(m_lock);
        return m_blocked.contains(key);
    }

private:
    using Table = juce::HashMap<juce::String, Connection*>;

    /** Under the lock: whether the bound leaves room for one more connection. Those that ended
        and wait for the tick hold no thread any more and do not count. */
    bool xhasRoomLocked()
    {
        if (m_maxConnections < 0)
            return true;
        int open = 0;
        for (typename Table::Iterator i(m_connections); i.next();)
            if (i.getValue()->XisActive())
                ++open;
        if (open < m_maxConnections)
        {
            m_refusing = false;
            return true;
        }
        if (!m_refusing)
            XLogger::Xlog(XLOG_ERROR, m_refusal);
        m_refusing = true;
        return false;
    }

    XNetworkTimerListener& m_tickListener;
    mutable juce::CriticalSection m_lock;
    Table m_connections { 101 };
    /** Taken out of the list while still held (XtakeOutReleased): owned until the tick drops them. */
    juce::Array<Connection*> m_setAside;
    juce::HashMap<juce::String, int> m_blocked { 101 };
    int m_idleTimeoutMs = C_defaultIdleTimeoutMs;
    int m_maxConnections = -1;
    juce::String m_refusal;
    bool m_refusing = false;
    bool m_running = false;
    bool m_registeredWithTimer = false;

    JUCE_DECLARE_NON_COPYABLE(XClientConnectionTable)
};
