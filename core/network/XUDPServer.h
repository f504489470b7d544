#pragma once
// The base of the UDP servers: one bound datagram socket, a pool of processor threads that
// deliver received messages to the server's listeners, a message-filter switch with its
// listeners, and sending from the server's own socket (so answers come back to it).
//
// The base has no receive loop of its own: run() is each kind's. Every kind but the one of
// described protocols (XUDPGenericServer, which reads through its framing readers) runs the
// same loop, xrunReceiveLoop: it waits for a datagram, reads it (cut to the kind's buffer) and
// hands it to the kind's xhandleDatagram, which cuts messages and gives each to
// xassignProcessor; a free processor (or a new one, up to the pool's bound) delivers it on its
// own thread, so the receive thread never waits for a listener. Messages that find the pool
// full and busy are dropped with a log line: a flood must not turn into one thread per
// message. Idle processors retire on the network tick.
//
// Owner's order: construct and check ok; add listeners; startThread(). To stop: XstopServer,
// stop the server's thread, delete the server. Deleting waits for deliveries under way.
#include "network/XConcurrentListenerList.h"
#include "network/XNetworkProtocol.h"
#include "network/XNetworkTimerListener.h"
#include "network/XServerListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

/** Lets a server's processors call into the server only while it is open, and lets the
    server wait, as it goes, for calls under way (processors outlive their server on the
    thread clean-up). */
class XUDPDeliveryGate
{
public:
    /** False when the gate is closed; otherwise the caller must call XleaveDelivery. */
    bool XenterDelivery();
    void XleaveDelivery();
    /** No delivery starts after this. */
    void Xclose();
    /** Closes and waits until no delivery is under way. */
    void XcloseAndWait();

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    bool m_closed = false;
    int m_inFlight = 0;
};

class XUDPProcessor : public juce::Thread
{
public:
    /** Delivers to the listener (the server); through the gate when one is given. */
    explicit XUDPProcessor(XServerProcessListener* listener, std::shared_ptr<XUDPDeliveryGate> gate = {});
    ~XUDPProcessor() override;

    /** Takes a copy of one message when the processor is active and free; false otherwise. */
    bool XprocessBuffer(XNetworkProtocol protocol, const uint8_t* data, uint32_t length);
    void XstopProcessor();
    /** True when the processor is to be removed: it was retired already, or it stayed idle
        past the time-out (it is then retired). A busy one is not charged. */
    bool XcheckAndCloseIdleProcessor(int elapsedMs, int timeoutMs);

    void run() override;

    bool XisActive() const;
    bool XisBusy() const;

    static constexpr size_t C_initialDataSize = 2048;

private:
    bool m_active = true;
    bool m_stop = true;
    bool m_busy = false;
    int m_idleTime = 0;
    XNetworkProtocol m_protocol = NetworkProtocol_Pellanor;
    uint32_t m_length = 0;
    juce::MemoryBlock m_data { C_initialDataSize };
    juce::CriticalSection m_lock;
    XConcurrentListenerList<XServerProcessListener> m_listeners;
    std::shared_ptr<XUDPDeliveryGate> m_gate;

    JUCE_DECLARE_NON_COPYABLE(XUDPProcessor)
};

class XUDPServer : public juce::Thread, public XServerProcessListener, public XNetworkTimerListener
{
public:
    /** Opens a datagram socket (no broadcast, address reuse) bound to the port (0: one the
        system chooses); ok tells whether it is bound. Without a socket the server receives
        and sends nothing. */
    XUDPServer(int port, bool& ok);
    ~XUDPServer() override;

    /** The kind's receive loop. */
    void run() override = 0;

    /** Retires processors idle for more than ten seconds. */
    void XtimerCallback() override;
    /** A UDP server has no connections: logged only. */
    void XincomingTCPMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                                    juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;
    /** Passes a delivered message to every server listener. */
    void XincomingUDPMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;

    /** Hands the pool to the thread clean-up and sets the stop flag. */
    void XstopServer();

    void XaddServerListener(XServerListener* listener);
    void XremoveServerListener(XServerListener* listener);
    void XaddMessageFilterListener(XMessageFilterListener* listener);
    void XremoveMessageFilterListener(XMessageFilterListener* listener);
    void XsetMessageFilter(bool on);
    bool XisMessageFilterOn() const { return m_filterOn; }

    /** The port the socket is bound to, 0 without a socket. */
    int XgetLocalServerPort() const;

    /** Sends one datagram of at most 2048 bytes from the server's socket. */
    bool XsendMessage(const juce::String& host, int port, const void* data, uint32_t length);

    /** Upper bound of the processor pool (at least 1). */
    void XsetMaximumProcessorPoolSize(int maximum);
    int XgetMaximumProcessorPoolSize() const { return m_maxPoolSize; }
    int XgetProcessorPoolSize() const;

    static constexpr uint32_t C_maxDatagramSize = 2048;
    /** Well above the bursts the services see (a discovery answered by a few dozen devices),
        and far below what a peer that needs no login could otherwise make the program start:
        every frame of a datagram is a message of its own. */
    static constexpr int C_defaultMaxProcessorPoolSize = 64;
    static constexpr int C_processorIdleTimeoutMs = 10000;
    static constexpr int C_sendTimeoutMs = 3000;

    /** How a kind of server receives; given in this order, the rest left at its default. */
    struct XReceiveSettings
    {
        /** The class name its log lines begin with. */
        const char* logName = "XUDPServer";
        /** The kind the whole datagram goes to the processors as (the default handler). */
        XNetworkProtocol protocol = NetworkProtocol_Unused;
        /** How long one wait for a datagram lasts before the loop looks at its stop. */
        int waitMs = 20;
        /** A longer datagram is cut to this many bytes; its rest is lost. */
        int bufferSize = static_cast<int>(C_maxDatagramSize);
        /** Retires idle processors on the network tick while the loop runs. */
        bool onNetworkTick = true;
        /** Logs a failed wait or read as an error. */
        bool logSocketErrors = false;
    };

protected:
    /** As the public constructor, for a kind with its own receive settings. */
    XUDPServer(int port, bool& ok, const XReceiveSettings& settings);

    /** The receive loop of the kinds that read whole datagrams: until the server stops, waits
        up to the kind's wait time for a datagram, reads it and hands it to xhandleDatagram. A
        failing socket is waited on once more before the next try, so it cannot spin. Without a
        socket it logs and ends. */
    void xrunReceiveLoop();
    /** One datagram as the loop read it, with its sender. By default it goes whole to the
        processors as the settings' protocol. */
    virtual void xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort);
    /** Gives one message to the processors; a refusal, or an exception, is logged and the
        message skipped. */
    void xpassToProcessor(XNetworkProtocol protocol, const uint8_t* data, uint32_t length);
    /** For a subclass's destructor: the loop calls the subclass's handler, so it must have
        ended before the subclass goes. */
    void xendReceiveLoop();
    /** XsendMessage with its log lines naming the class given ("<class>->XsendMessage: ..."),
        the closing line of a failed send followed by failureTail. */
    bool xsendMessage(const juce::String& host, int port, const void* data, uint32_t length, const char* className,
                      const char* failureTail);

    /** Gives the message to a free processor, or to a new one while the pool has room. The
        bytes are copied. False, logged, when the pool is full or no thread could start. */
    bool xassignProcessor(XNetworkProtocol protocol, const uint8_t* data, uint32_t length);
    /** Retires the processor and hands it to the thread clean-up. */
    void xremoveProcessor(XUDPProcessor* processor);
    /** Asks the filter listeners while the filter is on; true when one drops the message. */
    bool xcheckMessageFilter(XNetworkProtocol protocol, const uint8_t* data, uint32_t length);

    bool xshouldStop() const { return m_stop || threadShouldExit(); }
    void xclearStopFlag() { m_stop = false; }
    void xregisterWithTimer();
    void xunregisterFromTimer();

    std::unique_ptr<juce::DatagramSocket> m_socket;
    const int m_port;

private:
    void xlogFromLoop(int level, const juce::String& text) const;

    const XReceiveSettings m_receive;
    std::atomic<bool> m_stop { true };
    std::atomic<bool> m_filterOn { false };
    XConcurrentListenerList<XMessageFilterListener> m_filterListeners;
    juce::CriticalSection m_poolLock;
    juce::Array<XUDPProcessor*> m_pool;
    XConcurrentListenerList<XServerListener> m_serverListeners;
    std::atomic<int> m_maxPoolSize { C_defaultMaxProcessorPoolSize };
    std::shared_ptr<XUDPDeliveryGate> m_gate;
    /** JUCE's datagram socket caches the last destination's address: sends from several
        threads must not share that cache at once. */
    juce::CriticalSection m_sendLock;
    bool m_registeredWithTimer = false;

    JUCE_DECLARE_NON_COPYABLE(XUDPServer)
};
