// Figures of the Dravik protocol layer: request/reply round trips through the TCP server on
// loopback, building and reading a typical "Set" frame, and the binary encoding.
#include "foundation/XLogger.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "network/XTCPServer.h"
#include "protocol/XDravikMessage.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
/** Answers every Dravik request with "Ok" and the request's segments, as a device confirms a
    "Set": the request is read with the codec and the reply built with it. */
class OkResponder : public XServerListener
{
public:
    void XtcpConnectionCreatedHandler(XTCPProcessor*, int) override {}
    void XtcpConnectionRemovedHandler(XTCPProcessor*, int) override {}
    void XudpMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*) override {}

    // Sets the reply length to zero first, so a request the codec refuses returns early with no
    // reply bytes reported. Otherwise each segment of the request is copied into the answer, and
    // the length is set last, once the bytes are in place.
    void XtcpMessageHandler(int, const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& reply,
                            uint32_t* replyLength, uint8_t*) override
    {
        *replyLength = 0;
        XDravikNumericMessage request;
        if (!request.XinterpretMessageBuffer(message.getData(), length))
            return;
        XDravikNumericMessage answer;
        // The answer carries the request's own message ID, so a frame built with ID 9 is answered
        // under 9.
        answer.XinitializeMessage(DravikCommand_Ok, request.XgetMessageID());
        const char* target = nullptr;
        const char* data = nullptr;
        uint32_t targetLength = 0;
        uint32_t dataLength = 0;
        while (request.XinterpretNextSegment(target, targetLength, data, dataLength))
            answer.XaddSegment(DravikCommand_Ok, target, targetLength, data, dataLength);

        uint32_t size = 0;
        const char* bytes = answer.XgetOutgoingMessageBuffer(size);
        // The block is only ever enlarged, because copyFrom clips whatever does not fit. It may
        // therefore be longer than the answer, and the length reported separately says how much of
        // it counts.
        if (reply.getSize() < size)
            reply.setSize(size);
        reply.copyFrom(bytes, 0, size);
        *replyLength = size;
    }
};

/** One server for the whole run, as the device keeps its control port open. */
struct LoopbackServer
{
    // The order matters: the timer mode is chosen before the server exists, and the listener is
    // registered before the thread starts, so no request can arrive without a responder.
    LoopbackServer()
    {
        XLogger::C_CurrentLogLevel = XLOG_NONE;
        XNetworkTimerManager::XuseExternalTimeOut();
        bool ok = false;
        // Port 0 is passed instead of a fixed number; the client side asks XgetPort for the port
        // to connect to.
        server = std::make_unique<XTCPServer>(0, NetworkProtocol_Dravik, ok);
        if (!ok)
            throw std::runtime_error("cannot listen on loopback");
        server->XaddServerListener(&responder);
        server->startThread();
    }

    // Takes things down in reverse: the server's thread is told to end and given up to 5 seconds,
    // then the listener is removed, and the shared network singletons go only after the server
    // itself.
    ~LoopbackServer()
    {
        server->XstopServer();
        server->signalThreadShouldExit();
        server->waitForThreadToExit(5000);
        server->XremoveServerListener(&responder);
        server.reset();
        XNetworkTimerManager::XclearInstance();
        XNetworkThreadCleanupManager::XclearInstance();
    }

    // Declared before the server, so that it is destroyed after it; the server holds a pointer to
    // it.
    OkResponder responder;
    std::unique_ptr<XTCPServer> server;
};

LoopbackServer& loopbackServer()
{
    // Built on the first call and kept until the process exits. The framework may enter a
    // benchmark function several times while it settles the iteration count, and every entry meets
    // the same server.
    static LoopbackServer server;
    return server;
}

// Returns a blocking socket that the caller must close.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Switches off Nagle's algorithm, which could hold small frames back and distort the
    // round-trip time.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("cannot connect");
    return fd;
}

// Returns a copy, since the message that built the frame ends with this function.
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

/** One client connection sends a "Set" and waits for the whole "Ok" before the next. */
void BM_TcpRequestReplyRoundTrip(benchmark::State& state)
{
    LoopbackServer& server = loopbackServer();
    const int fd = connectTo(server.server->XgetPort());
    const std::string request = setFrame();
    char buffer[4096];

    for (auto _ : state)
    {
        // A partial send counts as a failure too. MSG_NOSIGNAL turns a closed peer into an error
        // return instead of a SIGPIPE that would end the process.
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
        {
            state.SkipWithError("send failed");
            break;
        }
        // The reply ends at its CR.
        for (;;)
        {
            const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
            // Zero means the peer closed. This test must precede the look at buffer[n - 1], which
            // needs at least one byte.
            if (n <= 0)
            {
                state.SkipWithError("connection closed");
                break;
            }
            // Checking the last byte is enough, because the next request is not sent until this
            // reply is complete, so nothing can follow its CR. A reply arriving in two pieces
            // simply takes two passes.
            if (buffer[n - 1] == '\r')
                break;
        }
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
// Wall time is used because much of the work happens on the server's thread while this one waits
// in recv.
BENCHMARK(BM_TcpRequestReplyRoundTrip)->UseRealTime()->MinTime(2.0);

/** Builds the frame a design tool sends to set two values, then reads it as the service does. */
void BM_SetFrameBuildAndParse(benchmark::State& state)
{
    XDravikNumericMessage builder;
    XDravikNumericMessage reader;
    builder.XinitializeMessage(DravikCommand_Set);
    const juce::String mute("/Dev/Mute");
    const juce::String preset("/Dev/CurrentPreset");

    for (auto _ : state)
    {
        builder.XresetMessage(DravikCommand_Set);
        builder.XaddNumericSegment(DravikCommand_Set, mute, 1);
        builder.XaddNumericSegment(DravikCommand_Set, preset, 3);
        uint32_t length = 0;
        const char* frame = builder.XgetOutgoingMessageBuffer(length);

        // The frame is read straight from the builder's buffer, so the builder must stay untouched
        // until the segments have been walked.
        if (XDravikMessage::XobtainValidateCommandID(frame, length) != DravikCommand_Set
            || !reader.XinterpretMessageBuffer(frame, length))
        {
            state.SkipWithError("frame not read back");
            break;
        }
        const char* target = nullptr;
        const char* data = nullptr;
        uint32_t targetLength = 0;
        uint32_t dataLength = 0;
        int segments = 0;
        while (reader.XinterpretNextSegment(target, targetLength, data, dataLength))
            ++segments;
        // Keeps the compiler from discarding the segment count.
        benchmark::DoNotOptimize(segments);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetFrameBuildAndParse);

std::vector<uint8_t> randomBytes(size_t count)
{
    // The fixed seed gives every run the same bytes, so figures from different runs compare.
    std::mt19937 generator(20240611u);
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(generator());
    return bytes;
}

/** A file chunk of the given size, as "UploadFile" carries it. */
void BM_BinaryEncode(benchmark::State& state)
{
    const auto plain = randomBytes(static_cast<size_t>(state.range(0)));
    // Allocated once at the codec's upper bound, which keeps allocation out of the timed loop.
    std::vector<uint8_t> encoded(XDravikBinaryMessage::xmaxEncodedSize(static_cast<uint32_t>(plain.size())));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            XDravikBinaryMessage::xencodeBuffer(plain.data(), static_cast<uint32_t>(plain.size()), encoded.data()));
    // Counts plain bytes, not encoded ones, so the encode and decode rates share one measure.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryEncode)->Arg(1024)->Arg(1 << 20);

void BM_BinaryDecode(benchmark::State& state)
{
    const auto plain = randomBytes(static_cast<size_t>(state.range(0)));
    std::vector<uint8_t> encoded(XDravikBinaryMessage::xmaxEncodedSize(static_cast<uint32_t>(plain.size())));
    // The vector is sized for the worst case, so the decoder must be given this returned length,
    // not encoded.size().
    const uint32_t encodedLength =
        XDravikBinaryMessage::xencodeBuffer(plain.data(), static_cast<uint32_t>(plain.size()), encoded.data());
    juce::MemoryBlock decoded;
    uint32_t decodedLength = 0;

    for (auto _ : state)
    {
        // Each pass checks the status and the decoded length; the contents are not compared.
        if (!XDravikBinaryMessage::xdecodeBuffer(encoded.data(), encodedLength, decoded, decodedLength)
            || decodedLength != plain.size())
        {
            state.SkipWithError("decode failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BinaryDecode)->Arg(1024)->Arg(1 << 20);
} // namespace

BENCHMARK_MAIN();
