#pragma once
// Receives the datagrams of one device whose protocol is described in XML and cuts them into
// messages by its own copy of the description's framing (XGenericFraming.h), taken when the
// server is made. Each message goes, on the server's
// own thread and in arrival order, to its generic listeners as a UDP message of the device it was
// created for, with the port given at construction. The processor pool and the server listeners
// of XUDPServer are not used, nor is the network tick.
//
// Only the device's datagrams count: one from any other sender is dropped (logged at the debug
// level), so that a stranger can neither inject messages in the device's name nor break a frame
// that the device is sending in parts. Bytes held for a message still arriving stay until more
// datagrams complete it, or until 1024 of them hold no message. A stop sequence of more than
// one byte ends the message at its first byte; the other stop bytes stay held.
#include "generic/XGenericFraming.h"
#include "network/XServerListener.h"
#include "network/XUDPServer.h"

#include <juce_core/juce_core.h>

class XGenericProtocolDescription;

class XUDPGenericServer : public XUDPServer
{
public:
    /** Binds the port (0: the system chooses one, read with XgetLocalServerPort); ok tells
        whether it is bound. */
    XUDPGenericServer(const juce::String& deviceAddress, int port, const XGenericProtocolDescription* description,
                      bool& ok);
    ~XUDPGenericServer() override;

    void XaddGenericMessageListener(XGenericProtocolListener* listener);
    void XremoveGenericMessageListener(XGenericProtocolListener* listener);

    const juce::String& XgetDeviceAddress() const { return m_deviceAddress; }

    static constexpr int C_waitMs = 20;

protected:
    /** Takes a datagram of the device (xtakeDatagram); drops one from any other sender. */
    void xhandleDatagram(const uint8_t* data, int length, const juce::String& sender, int senderPort) override;

private:
    /** Appends a datagram of the device and hands out every complete message. */
    void xtakeDatagram(const unsigned char* data, int length);
    void xdeliver(const unsigned char* data, int length);

    unsigned char m_held[C_genericReceiveBufferSize] {};
    int m_heldCount = 0;
    const juce::String m_deviceAddress;
    const XGenericFraming m_framing;
    juce::CriticalSection m_listenerLock;
    juce::Array<XGenericProtocolListener*> m_listeners;

    JUCE_DECLARE_NON_COPYABLE(XUDPGenericServer)
};
