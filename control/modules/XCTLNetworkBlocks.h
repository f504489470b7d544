#pragma once
// The blocks that join the schematic to raw byte streams on the network: a TCP server, a UDP
// server, a TCP client, a UDP client and a UDP server that also sends. A changed Tx input is
// sent; bytes from the network are queued on the thread that delivers them and put on the Rx
// output one message per pass, with an early pass asked for while messages wait. Byte streams
// are reported as lower-case hex.
//
// The receive queue is bounded by messages and by bytes: what arrives while it is full is
// dropped, counted on the block and logged once per congestion, so that a peer that sends
// faster than the passes take its messages cannot grow the engine without end.
#include "modules/XCTLBlockBase.h"
#include "modules/XCTLByteQueue.h"

#include "identity/XUniqueID.h"
#include "network/XServerListener.h"
#include "network/XTCPControllerClient.h"
#include "network/XTCPServer.h"
#include "network/XUDPClient.h"
#include "network/XUDPControllerServer.h"

#include <atomic>
#include <deque>
#include <map>
#include <memory>

/** What the byte-stream network blocks share: settings, the receive queue, Rx and Tx steps. */
class XCTLNetworkBlock : public XCTLBlockBase
{
public:
    static constexpr int C_maxQueuedMessages = XCTLByteQueue::C_maxMessages;
    static constexpr size_t C_maxQueuedBytes = XCTLByteQueue::C_maxBytes;

    ~XCTLNetworkBlock() override = default;

    /** Messages dropped because the receive queue was full, since the block was made. */
    juce::int64 XgetDroppedMessageCount() const;
    /** Messages waiting for a pass. */
    int XgetQueuedMessageCount() const;

    /** The block takes only its receive lock, around its queue: no network call is made with
        a lock held. */
    void XprocessControlModule(juce::var** values, bool* valid, bool* changed, int count,
                               juce::Array<juce::String*>& reportTargets, juce::StringArray& reportValues) override;

protected:
    /** A delivery from the network: queued (when not empty and there is room), then an early
        pass asked for. Any thread. */
    void xreceived(const void* data, size_t size);
    /** The oldest message to output 0, reported under the target; an early pass is asked for
        while more wait. */
    void xdeliver(XCTLPassBuffers& pass, juce::String* rxTarget);
    /** When input 0 was written in this pass: its bytes (a value without bytes is the empty
        stream), reported under the target; false otherwise. */
    bool xtakeTx(XCTLPassBuffers& pass, juce::String* txTarget, juce::MemoryBlock& bytes);
    void xclearQueue();
    int xsetting(unsigned char param) const { return xintOf(xstartValue(0, 255, param)); }
    juce::String xtextSetting(unsigned char param) const;

    juce::CriticalSection m_receiveLock;

private:
    XCTLByteQueue m_queue { "XCTLNetworkBlock::xreceived" };
};

/** A TCP server: sends Tx to every client or to the last one that sent. */
class XCTLBTCPIN_CComponent : public XCTLBlockComponent<800002, XCTLNetworkBlock>, public XServerListener
{
public:
    XCTLBTCPIN_CComponent();
    ~XCTLBTCPIN_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;
    void XupdateModuleParamFromNetwork(unsigned char channel, unsigned char aux, unsigned char param,
                                       juce::String& value) override;

    void XtcpConnectionCreatedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpConnectionRemovedHandler(XTCPProcessor* processor, int localPort) override;
    void XtcpMessageHandler(int connectionID, const juce::MemoryBlock& message, uint32_t length,
                            juce::MemoryBlock& reply, uint32_t* replyLength, uint8_t* flag) override;
    void XudpMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*) override {}

    /** The port listened on, 0 without a server or when it could not listen. */
    int XgetListeningPort() const;
    /** The connections the block knows by ID. */
    int XgetConnectionCount() const;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    static int xidleTimeoutFor(int selection, int current);

    juce::String* m_txTarget = nullptr;
    juce::String* m_rxTarget = nullptr;
    int m_port = 1024;
    std::atomic<bool> m_sendToAll { false };
    std::atomic<int> m_idleTimeout { 10000 };
    /** The connection that delivered the latest message; kept when that connection goes. */
    int m_lastConnection = -1;
    std::unique_ptr<XTCPServer> m_server;
    /** Whether the server listens: one that could not is kept all the same. */
    bool m_listening = false;
    XUnique32BitID m_connectionIDs;
    std::map<int, XTCPProcessor*> m_connections;
};

/** A UDP server: every datagram to the output. */
class XCTLBUDPIN_CComponent : public XCTLBlockComponent<800003, XCTLNetworkBlock>, public XServerListener
{
public:
    ~XCTLBUDPIN_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;

    void XtcpConnectionCreatedHandler(XTCPProcessor*, int) override {}
    void XtcpConnectionRemovedHandler(XTCPProcessor*, int) override {}
    void XtcpMessageHandler(int, const juce::MemoryBlock&, uint32_t, juce::MemoryBlock&, uint32_t*, uint8_t*) override {}
    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_rxTarget = nullptr;
    int m_port = 1024;
    std::unique_ptr<XUDPControllerServer> m_server;
};

/** A UDP server that also sends Tx from its own port. */
class XCTLBUDPIO_CComponent : public XCTLBlockComponent<800007, XCTLNetworkBlock>, public XServerListener
{
public:
    ~XCTLBUDPIO_CComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool* changed) override;

    void XtcpConnectionCreatedHandler(XTCPProcessor*, int) override {}
    void XtcpConnectionRemovedHandler(XTCPProcessor*, int) override {}
    void XtcpMessageHandler(int, const juce::MemoryBlock&, uint32_t, juce::MemoryBlock&, uint32_t*, uint8_t*) override {}
    void XudpMessageHandler(const juce::MemoryBlock& data, uint32_t length, uint8_t* flag) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_txTarget = nullptr;
    juce::String* m_rxTarget = nullptr;
    juce::String m_remoteAddress;
    int m_remotePort = 1024;
    int m_localPort = 0;
    std::unique_ptr<XUDPControllerServer> m_server;
};

/** A UDP client: Tx as one datagram. */
class XCTLBUDPOUTCComponent : public XCTLBlockComponent<800005, XCTLNetworkBlock>
{
public:
    ~XCTLBUDPOUTCComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    juce::String* m_txTarget = nullptr;
    juce::String m_address;
    int m_remotePort = 1024;
    int m_localPort = 0;
    std::unique_ptr<XUDPClient> m_client;
};

/** A TCP client: Tx on a pooled connection opened by the first send; Rx from it. */
class XCTLBTCPOUTCComponent : public XCTLBlockComponent<800004, XCTLNetworkBlock>, public XGenericProtocolListener
{
public:
    ~XCTLBTCPOUTCComponent() override;
    void XinitializeProcessControl() override;
    void XcleanupProcessControl() override;
    bool XneedToProcessModule(bool*) override { return true; }
    void XgenericMessageHandler(OrvaneControlTransportType transport, const juce::String& ipAddress, int port,
                                const uint8_t* data, uint32_t length) override;

protected:
    void xprocess(XCTLPassBuffers& pass) override;

private:
    void xsetState(XCTLPassBuffers& pass, int output, juce::String* target, bool& held, bool state);
    /** Whether the pooled connection to the address and port exists and is connected. */
    bool xisConnectionConnected() const;

    juce::String* m_targets[4] = {};
    bool m_connecting = false;
    bool m_connected = false;
    juce::String m_address;
    int m_port = 1024;
    bool m_keepConnected = true;
    std::unique_ptr<XTCPControllerClient> m_client;
};
