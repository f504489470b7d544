#pragma once
// A TCP server on one port: accepts connections on its own thread and serves each with a
// processor thread made by the factory registered for the server's protocol kind. On the
// network tick it drops processors that ended or stayed idle too long; its owner can send to
// one connection or to all.
//
// The processors of this folder (Pellanor frames for kinds 0, 2 and 3, Dravik frames,
// controller frames, external-control lines) are registered from the start; a value that names
// no kind is served as kind 0. A layer may register another factory for a kind (a static
// initialiser would not do: the linker drops an object file of a static library that nothing
// refers to). A server of a kind whose factory was taken away refuses every connection and
// logs why.
//
// Owner's order: construct and check ok; add listeners; startThread(). To stop: XstopServer,
// stop the server's thread, delete the server.
#include "network/XConcurrentListenerList.h"
#include "network/XNetworkProtocol.h"
#include "network/XNetworkTimerListener.h"
#include "network/XServerListener.h"
#include "network/XTCPProcessor.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

class XTCPServer : public juce::Thread, public XServerProcessListener, public XNetworkTimerListener
{
public:
    /** Makes the processor of one protocol kind for an accepted socket (the processor owns
        it) reporting to the server; null when it cannot, and the server closes the socket. */
    using XProcessorFactory = XTCPProcessor* (*)(juce::StreamingSocket* socket, XServerProcessListener* server);

    /** Registers the factory for the kind, replacing an earlier one (null removes it);
        servers that exist already use it from their next connection. Safe from any thread. */
    static void XregisterProcessorFactory(XNetworkProtocol protocol, XProcessorFactory factory);
    /** The factory registered for the kind; null when there is none. */
    static XProcessorFactory XgetProcessorFactory(XNetworkProtocol protocol);

    /** Listens on the port on all local addresses (port 0: a port the system chooses), with
        up to three attempts 1000 ms apart; ok tells whether it listens. */
    XTCPServer(int port, XNetworkProtocol protocol, bool& ok);
    ~XTCPServer() override;

    /** The accept loop. */
    void run() override;
    /** Drops processors that ended or stayed idle past the idle time-out. */
    void XtimerCallback() override;
    /** Passes a connection's message to every server listener. */
    void XincomingTCPMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                    juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;
    /** A TCP server has no datagrams: logged only. */
    void XincomingUDPMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;

    void XaddServerListener(XServerListener* listener);
    void XremoveServerListener(XServerListener* listener);

    /** Idle time-out in milliseconds; 0 or less closes no connection for idleness. */
    void XoverrideProcessorIdleTimeoutValue(int timeoutMs);
    /** The most connections served at once (at least 1; ended ones the tick has not dropped yet
        do not count); one more is closed as soon as it is accepted, with one line each time the
        bound is reached. */
    void XsetMaxConnections(int count);
    int XgetMaxConnections() const { return m_maxConnections; }

    /** Writes the bytes to every connection; true when all took them. */
    bool XsendMessageToAllConnections(const void* data, uint32_t length);
    /** Writes the bytes to the first connection with that ID; false when there is none. */
    bool XsendMessageToConnection(int connectionID, const void* data, uint32_t length);

    /** Stops every processor and the accept loop. */
    void XstopServer();

    /** The port listened on (the chosen one for port 0). */
    int XgetPort() const { return m_port; }
    XNetworkProtocol XgetProtocol() const { return m_protocol; }
    int XgetNumberOfConnections() const;

    static constexpr int C_defaultIdleTimeoutMs = 10000;
    /** Connections served at once unless the owner says otherwise: each is a thread, and a peer
        could otherwise open them until the process has none left. No client set of a real site
        comes near it. */
    static constexpr int C_defaultMaxConnections = 128;
    /** How long XstopServer waits for each processor's thread. */
    static constexpr int C_processorStopTimeoutMs = 120000;

protected:
    /** Builds the processor for the protocol, lists it and announces it to the listeners;
        null (logged) when no factory is registered for the protocol or it made none. */
    virtual XTCPProcessor* xcreateProcessor(juce::StreamingSocket* socket);
    /** Unlists the processor, tells the listeners and hands it to the thread clean-up; nothing
        when it is no longer listed (a stop took it). Called without the server's lock. */
    virtual void xremoveProcessor(XTCPProcessor* processor);

    juce::CriticalSection m_lock;
    juce::Array<XTCPProcessor*> m_processors;
    XConcurrentListenerList<XServerListener> m_serverListeners;

private:
    int m_port;
    std::unique_ptr<juce::StreamingSocket> m_listeningSocket;
    const XNetworkProtocol m_protocol;
    /** Set once by a stop (or the destructor); a stop asked before the thread runs holds. */
    std::atomic<bool> m_stop { false };
    /** Held by the accept loop from the check of the stop flag until a new processor's thread
        has started, and by a stop while it takes the processors: a stop can never delete a
        processor that is created but not yet started. */
    juce::CriticalSection m_acceptLock;
    std::atomic<int> m_idleTimeoutMs { C_defaultIdleTimeoutMs };
    std::atomic<int> m_maxConnections { C_defaultMaxConnections };
    /** Accept thread only: set while connections are refused, so that a flood logs one line. */
    bool m_refusing = false;

    /** Whether another connection may be served; logs the first refusal of each time the
        bound is reached. Accept thread. */
    bool xhasRoomForConnection();

    JUCE_DECLARE_NON_COPYABLE(XTCPServer)
};
