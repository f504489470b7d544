// Request/reply round trips through the client pools and the TCP server on loopback: the road
// a proxy's request takes to another device (Dravik pool to a Dravik server), and a plain
// pool's request with a reply that ends at CR (to an external-control server).
#include "foundation/XLogger.h"
#include "network/XNetworkTimerManager.h"
#include "network/XTCPClient.h"
#include "network/XTCPDravikClient.h"
#include "network/XTCPServer.h"
#include "protocol/XDravikMessage.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
/** Confirms every message: a Dravik request with "Ok" and the request's segments, read and
    built with the codec as a device does; a text line with "OK" and CR. */
class ConfirmingOwner : public XServerListener
{
public:
    explicit ConfirmingOwner(bool dravik) : m_dravik(dravik) {}

    void XtcpConnectionCreatedHandler(XTCPProcessor*, int) override {}
    void XtcpConnectionRemovedHandler(XTCPProcessor*, int) override {}
    void XudpMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*) override {}

    void XtcpMessageHandler(int, const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& reply,
                            uint32_t* replyLength, uint8_t*) override
    {
        *replyLength = 0;
        if (!m_dravik)
        {
            static constexpr char C_ok[] = "OK\r";
            reply.copyFrom(C_ok, 0, sizeof(C_ok) - 1);
            *replyLength = sizeof(C_ok) - 1;
            return;
        }

        XDravikNumericMessage request;
        if (!request.XinterpretMessageBuffer(message.getData(), length))
            return;
        XDravikNumericMessage answer;
        answer.XinitializeMessage(DravikCommand_Ok, request.XgetMessageID());
        const char* target = nullptr;
        const char* data = nullptr;
        uint32_t targetLength = 0;
        uint32_t dataLength = 0;
        while (request.XinterpretNextSegment(target, targetLength, data, dataLength))
            answer.XaddSegment(DravikCommand_Ok, target, targetLength, data, dataLength);

        uint32_t size = 0;
        const char* bytes = answer.XgetOutgoingMessageBuffer(size);
        if (reply.getSize() < size)
            reply.setSize(size);
        reply.copyFrom(bytes, 0, size);
        *replyLength = size;
    }

private:
    const bool m_dravik;
};

/** A server on a loopback port the system chooses, for one benchmark. */
class Server
{
public:
    explicit Server(XNetworkProtocol protocol) : m_owner(protocol == NetworkProtocol_Dravik)
    {
        XLogger::C_CurrentLogLevel = XLOG_NONE;
        // No tick runs during a measurement: nothing is closed for idleness meanwhile.
        XNetworkTimerManager::XuseExternalTimeOut();
        bool ok = false;
        m_server = std::make_unique<XTCPServer>(0, protocol, ok);
        m_listening = ok;
        m_server->XaddServerListener(&m_owner);
        m_server->startThread();
    }

    ~Server()
    {
        m_server->XstopServer();
        m_server->signalThreadShouldExit();
        m_server->waitForThreadToExit(5000);
        m_server->XremoveServerListener(&m_owner);
    }

    bool XisListening() const { return m_listening; }
    int XgetPort() const { return m_server->XgetPort(); }

private:
    ConfirmingOwner m_owner;
    std::unique_ptr<XTCPServer> m_server;
    bool m_listening = false;
};

std::string setFrame()
{
    XDravikNumericMessage message;
    message.XinitializeMessage(DravikCommand_Set, 9);
    message.XaddNumericSegment(DravikCommand_Set, "/Dev/Mute", 1);
    message.XaddNumericSegment(DravikCommand_Set, "/Dev/CurrentPreset", 3);
    uint32_t length = 0;
    const char* bytes = message.XgetOutgoingMessageBuffer(length);
    return std::string(bytes, length);
}

/** A proxy's request: the "Set" frame through the synchronous Dravik pool, waiting for "Ok". */
void BM_DravikPoolRequestReply(benchmark::State& state)
{
    Server server(NetworkProtocol_Dravik);
    if (!server.XisListening())
    {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    XTCPDravikClient pool;
    pool.XstartClient(false, nullptr, 0);

    const std::string request = setFrame();
    const juce::String host("127.0.0.1");
    juce::MemoryBlock reply(1024);
    uint32_t replyLength = 0;

    for (auto _ : state)
    {
        if (pool.XsendMessageAndGetReply(0x0011223344AAULL, host, server.XgetPort(), false, request.data(),
                                         static_cast<uint32_t>(request.size()), reply, replyLength)
            <= 0)
        {
            state.SkipWithError("no reply");
            break;
        }
    }
    pool.XstopClient();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DravikPoolRequestReply)->UseRealTime()->MinTime(2.0);

/** A text command through the plain pool, its reply read up to the CR. */
void BM_PlainPoolRequestReply(benchmark::State& state)
{
    Server server(NetworkProtocol_ExternalControl);
    if (!server.XisListening())
    {
        state.SkipWithError("cannot listen on loopback");
        return;
    }
    XTCPClient pool;
    pool.XstartClient();

    static constexpr char C_request[] = "SET 1 MUTE 1\r";
    const juce::String host("127.0.0.1");
    char reply[64];

    for (auto _ : state)
    {
        if (pool.XsendMessageAndGetReply(host, server.XgetPort(), false, C_request, sizeof(C_request) - 1, reply,
                                         sizeof(reply), false, true, '\r')
            != 3)
        {
            state.SkipWithError("no reply");
            break;
        }
    }
    pool.XstopClient();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainPoolRequestReply)->UseRealTime()->MinTime(2.0);
} // namespace
