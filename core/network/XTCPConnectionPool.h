#pragma once
// What the pooled outgoing TCP clients (raw, controller, described protocols) share over their
// XClientConnectionTable: connections found by the whole "host:port" text, started and stopped
// with the pool, placed on the network tick that drops idle ones, destinations blocked for 30
// ticks after a refused connection, and the connect time-out of new connections.
//
// A client says how its connections go: xsettleConnections runs before a stop deletes them
// (clients whose connections read on threads of their own stop those threads there), and
// xdeleteConnection and xretireConnection dispose of one at the stop and on the tick. A
// client's destructor calls XstopClient itself, so that its own way of disposing is used.
#include "network/XClientConnectionPool.h"
#include "network/XNetworkTimerListener.h"
#include "network/XTCPClientSocketIO.h"

#include <juce_core/juce_core.h>

template <typename Connection>
class XTCPConnectionPool : public XNetworkTimerListener
{
public:
    ~XTCPConnectionPool() override = default;

    /** Registers with the network tick and starts handing out connections. */
    void XstartClient() { m_table.XstartPool(); }

    /** Leaves the tick, hands out no more connections, settles them, waits until none is in
        use and disposes of them. Blocked destinations stay blocked. */
    void XstopClient()
    {
        m_table.XstopPool([this] { return xsettleConnections(); },
                          [](Connection& connection) { return connection.XcheckAndCloseIdleClient(C_tickElapsedMs, -1); },
                          [this](Connection* connection) { xdeleteConnection(connection); });
    }

    /** Marks every connection inactive; each is removed on the next tick once unused. */
    void XreleaseAllConnections() { m_table.XmarkAllToBeClosed(); }

    /** Idle time-out in milliseconds, 2000 at construction; -1 removes every unused
        connection at the next tick. */
    void XoverrideConnectionIdleTimeoutValue(int timeoutMs) { m_table.XsetIdleTimeout(timeoutMs); }

    /** Removes unused, idle and inactive connections and counts blocked destinations down. */
    void XtimerCallback() override
    {
        m_table.XsweepIdle([this](Connection* connection) { xretireConnection(connection); });
    }

    bool XisRunning() const { return m_table.XisRunning(); }
    int XgetNumberOfConnections() const { return m_table.XgetNumberOfConnections(); }
    bool XisBlocked(const juce::String& host, int port) const
    {
        return m_table.XisBlocked(XmakeConnectionKey(host, port));
    }

    /** The text a connection is found by: host, ":", port. */
    static juce::String XmakeConnectionKey(const juce::String& host, int port)
    {
        return host + ":" + juce::String(port);
    }

    static constexpr int C_defaultIdleTimeoutMs = XClientConnectionTable<Connection>::C_defaultIdleTimeoutMs;
    static constexpr int C_tickElapsedMs = XClientConnectionTable<Connection>::C_tickElapsedMs;
    static constexpr int C_blockTicks = 30;

protected:
    XTCPConnectionPool() = default;

    /** Connect time-out of new connections (the connection's own by default); read under the
        table's lock. */
    void XoverrideConnectTimeoutValue(int timeoutMs)
    {
        const juce::ScopedLock lock(m_table.XgetLock());
        m_connectTimeoutMs = timeoutMs;
    }

    /** Connects a fresh socket within the connect time-out and closes it; the pool is not used. */
    bool XtestTCPConnection(const juce::String& host, int port) const
    {
        int timeoutMs = 0;
        {
            const juce::ScopedLock lock(m_table.XgetLock());
            timeoutMs = m_connectTimeoutMs;
        }
        auto socket = XTCPClientSocketIO::Xconnect(host, port, timeoutMs);
        if (socket == nullptr)
            return false;
        socket->close();
        return true;
    }

    /** Gives back a reference the pool handed out; null is ignored. */
    void xreleaseConnection(Connection* connection)
    {
        if (connection != nullptr)
            connection->XremoveConnectionReference();
    }

    /** Runs outside the table's lock before a stop asks the connections whether they may go;
        true when they are settled. */
    virtual bool xsettleConnections() { return true; }
    /** Disposes of a connection at the stop. */
    virtual void xdeleteConnection(Connection* connection) { delete connection; }
    /** Disposes of a connection that the tick removed. */
    virtual void xretireConnection(Connection* connection) { delete connection; }

    /** For connections that read on threads of their own: stops every reader, each within
        waitMs; true when all stopped. */
    bool xstopReaderThreads(int waitMs)
    {
        bool stopped = true;
        for (auto* connection : m_table.XgetConnections())
            stopped = connection->stopThread(waitMs) && stopped;
        return stopped;
    }

    /** Its lock also guards the connect time-out. */
    XClientConnectionTable<Connection> m_table { *this };
    int m_connectTimeoutMs = Connection::C_connectTimeoutMs;

private:
    JUCE_DECLARE_NON_COPYABLE(XTCPConnectionPool)
};
