// The curl HTTP client against a real HTTP/1.1 server on loopback (BeastHttpServer): the
// request as the server reads it (method, header line, body, basic authentication), the
// 200/400 status rule, a large chunked reply returned whole, the background transfer whose
// chunks reach the listeners as they arrive and all of them (a failed one ends without a
// call), the body always sent as POST fields, the bound of a synchronous request, and the
// refusal of synchronous requests while a background transfer runs.
#include "BeastHttpServer.h"
#include "NetTestSupport.h"

#include "network/XURLCurlClientConnection.h"

#include <gmock/gmock.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace dravik::test;

namespace
{
class Chunks : public XURLConnectionListener
{
public:
    void XURLCompleted(int, const juce::String&, bool, int, bool&, const juce::String&) override {}
    void XHTTPAsyncMessageHandler(int clientID, int status, const juce::String& reply) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        calls.push_back({ clientID, status, reply.toStdString() });
    }
    struct Call
    {
        int clientID;
        int status;
        std::string text;
    };
    std::vector<Call> all()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return calls;
    }
    std::string joined()
    {
        std::string text;
        for (const auto& call : all())
            text += call.text;
        return text;
    }
    std::mutex mutex;
    std::vector<Call> calls;
};

/** bytes cut into chunks of the given size (the last one shorter). */
std::vector<HttpChunk> cut(const std::string& bytes, size_t size)
{
    std::vector<HttpChunk> chunks;
    for (size_t at = 0; at < bytes.size(); at += size)
        chunks.push_back({ bytes.substr(at, size), 0, {} });
    return chunks;
}

class CurlClient : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        client.XaddURLListener(&chunks);
        client.XsetClientId(7);
    }
    void TearDown() override
    {
        client.XstopClient();
        client.XremoveURLListener(&chunks);
        LogCaptureTest::TearDown();
    }

    BeastHttpServer server;
    Chunks chunks;
    XURLCurlClientConnection client;
};
} // namespace

TEST_F(CurlClient, RequestCarriesMethodHeaderLineBodyAndCredentials)
{
    server.setReply("/gain", HttpReply::json(200, "[7]"));
    client.XsetPassword("admin:s3cret");
    int status = 0;
    EXPECT_EQ(client.XsendURLRequest(server.url("/gain"), "PUT", "Content-Type: application/json", "[7]", status),
              "[7]");
    EXPECT_EQ(status, 200);

    client.XsetPassword("");
    EXPECT_EQ(client.XsendURLRequest(server.url("/gain"), "GET", "", "", status), "[7]");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].body, "[7]");
    EXPECT_EQ(requests[0].header("Content-Length"), "3");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Basic YWRtaW46czNjcmV0");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
    // An empty text is credentials like any other: empty user, empty password.
    EXPECT_EQ(requests[1].header("Authorization"), "Basic Og==");
}

// The header line is handed to libcurl without the blanks and line ends around it: its own
// CR LF would end the request head before the length and the body, and a line that begins
// with blanks is no header. A line of blanks alone adds no header.
TEST_F(CurlClient, TheHeaderLineGoesWithoutTheBlanksAndLineEndsAroundIt)
{
    server.setReply("/gain", HttpReply::json(200, "[7]"));
    const struct
    {
        const char* header;
        const char* name;
        const char* value;
    } cases[] = {
        { "Content-Type: application/json\r\n", "Content-Type", "application/json" },
        { "  X-Gain: 3", "X-Gain", "3" },
        { "\tX-Gain: 4 \n", "X-Gain", "4" },
        { " \r\n ", "X-Gain", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(std::string(c.header)));
        const size_t before = server.requestCount();
        int status = 0;
        EXPECT_EQ(client.XsendURLRequest(server.url("/gain"), "PUT", c.header, "[7]", status), "[7]");
        EXPECT_EQ(status, 200);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const HttpRecord& request = requests.back();
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.body, "[7]");
        EXPECT_EQ(request.header("Content-Length"), "3");
        EXPECT_EQ(request.header(c.name), c.value);
    }
}

// The reply is the peer's: a synchronous reply is held up to the bound of every document
// taken from a peer, and one that goes on beyond it fails the transfer instead of taking the
// process's memory.
TEST_F(CurlClient, AReplyBeyondTheBoundFailsTheRequest)
{
    constexpr size_t C_step = 1024 * 1024;
    std::vector<HttpChunk> stream(XURLCurlClientConnection::C_maxReplyBytes / C_step, HttpChunk { std::string(C_step, 'x'), 0, {} });
    stream.push_back({ "y", 0, {} });
    server.setReply("/endless", HttpReply::chunked(200, std::move(stream)));
    int status = 0;
    juce::String reply = "old";
    const auto lines = capturedLog([&] { reply = client.XsendURLRequest(server.url("/endless"), "GET", "", "", status); });
    EXPECT_EQ(status, 400);
    EXPECT_TRUE(reply.isEmpty());
    EXPECT_TRUE(containsMessage(lines, "XURLCurlClientConnection::XcurlWriteFunction: Reply exceeds 67108864 bytes. Transfer aborted"));

    // The client goes on: the next request gets its reply.
    server.setReply("/gain", HttpReply::json(200, "[7]"));
    EXPECT_EQ(client.XsendURLRequest(server.url("/gain"), "GET", "", "", status), "[7]");
    EXPECT_EQ(status, 200);
}

// The status is not the HTTP status: 200 for a reply with text, 400 for a failed transfer or
// an empty reply.
TEST_F(CurlClient, StatusIs200ForAReplyAnd400ForNone)
{
    server.setReply("/missing", HttpReply::json(404, "{\"error\":1}"));
    server.setReply("/empty", HttpReply::json(200, ""));
    int closedPort = 0;
    {
        BeastHttpServer probe;
        closedPort = probe.port();
    }
    struct Case
    {
        std::string url;
        std::string reply;
        int status;
    };
    const Case cases[] = {
        { server.url("/missing"), "{\"error\":1}", 200 },
        { server.url("/empty"), "", 400 },
        { "http://127.0.0.1:" + std::to_string(closedPort) + "/x", "", 400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.url);
        int status = 0;
        EXPECT_EQ(client.XsendURLRequest(c.url, "GET", "", "", status).toStdString(), c.reply);
        EXPECT_EQ(status, c.status);
    }
}

// libcurl hands a reply over in many chunks; a synchronous request returns all of them, in
// order, not the last one.
TEST_F(CurlClient, LargeChunkedReplyComesBackWhole)
{
    std::string whole;
    for (int i = 0; whole.size() < 1024 * 1024; ++i)
        whole += "[" + std::to_string(i) + "]";
    whole.resize(1024 * 1024);
    server.setReply("/big", HttpReply::chunked(200, cut(whole, 65536 + 17)));
    int status = 0;
    const juce::String reply = client.XsendURLRequest(server.url("/big"), "GET", "", "", status);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(reply.length(), 1024 * 1024);
    EXPECT_TRUE(reply.toStdString() == whole) << "the reply differs from what the server sent";
}

// Chunks reach the listeners while the reply is still coming: the server sends the second
// chunk only after the listener has the first.
TEST_F(CurlClient, BackgroundChunksAreReportedAsTheyArrive)
{
    std::vector<HttpChunk> stream;
    stream.push_back({ "[1]", 0, {} });
    stream.push_back({ "[2]", 0, [&] { eventually([&] { return chunks.joined() == "[1]"; }); } });
    server.setReply("/stream", HttpReply::chunked(200, stream));

    ASSERT_TRUE(client.XsendAsyncURLRequest(server.url("/stream"), "GET", "", ""));
    ASSERT_TRUE(eventually([&] { return !client.XisTransferRunning(); }));
    EXPECT_EQ(chunks.joined(), "[1][2]");
    const auto calls = chunks.all();
    ASSERT_GE(calls.size(), 2u);
    for (const auto& call : calls)
    {
        EXPECT_EQ(call.clientID, 7);
        EXPECT_EQ(call.status, 200);
    }
}

// Many chunks arrive between two passes of the background loop; every one of them reaches the
// listeners, in order, and a character cut between two chunks arrives whole.
TEST_F(CurlClient, NoBackgroundChunkIsLost)
{
    std::string whole;
    for (int i = 0; whole.size() < 300000; ++i)
        whole += "{\"n\":" + std::to_string(i) + ",\"t\":\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x8e\xb5\"}";
    server.setReply("/many", HttpReply::chunked(200, cut(whole, 1001)));

    ASSERT_TRUE(client.XsendAsyncURLRequest(server.url("/many"), "POST", "Content-Type: application/json", "{}"));
    ASSERT_TRUE(eventually([&] { return !client.XisTransferRunning(); }));
    EXPECT_EQ(chunks.joined().size(), whole.size());
    EXPECT_TRUE(chunks.joined() == whole) << "chunks lost or cut apart";
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "POST");
    EXPECT_EQ(server.requests()[0].body, "{}");
}

// While a background transfer runs, a synchronous request gets 400 at once and sends nothing,
// also when it comes right after the background request, before its thread has run.
TEST_F(CurlClient, SynchronousRequestDuringBackgroundTransferIs400WithoutTraffic)
{
    server.setReply("/slow", HttpReply::json(200, "[5]"));
    server.setReply("/other", HttpReply::json(200, "[6]"));
    server.hold("/slow");
    ASSERT_TRUE(client.XsendAsyncURLRequest(server.url("/slow"), "GET", "", ""));
    int status = 0;
    EXPECT_EQ(client.XsendURLRequest(server.url("/other"), "GET", "", "", status), "");
    EXPECT_EQ(status, 400);

    ASSERT_TRUE(eventually([&] { return server.requestCount() == 1; }));
    status = 0;
    EXPECT_EQ(client.XsendURLRequest(server.url("/other"), "GET", "", "", status), "");
    EXPECT_EQ(status, 400);
    EXPECT_FALSE(client.XsendAsyncURLRequest(server.url("/other"), "GET", "", "")) << "one transfer at a time";

    server.release();
    ASSERT_TRUE(eventually([&] { return !client.XisTransferRunning(); }));
    EXPECT_EQ(chunks.joined(), "[5]");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << "the refused requests sent nothing";
    EXPECT_EQ(requests[0].target, "/slow");
    EXPECT_EQ(server.connectionCount(), 1);

    EXPECT_EQ(client.XsendURLRequest(server.url("/other"), "GET", "", "", status), "[6]") << "idle again";
    EXPECT_EQ(status, 200);
}

// The listeners hear only of replies: a background transfer that fails ends without a call
// and without a line, and the client is free for the next one.
TEST_F(CurlClient, AFailedBackgroundTransferEndsWithoutACall)
{
    int closedPort = 0;
    {
        BeastHttpServer probe;
        closedPort = probe.port();
    }
    const auto lines = capturedLog([&] {
        ASSERT_TRUE(client.XsendAsyncURLRequest("http://127.0.0.1:" + juce::String(closedPort) + "/x", "GET", "", ""));
        ASSERT_TRUE(eventually([&] { return !client.XisTransferRunning(); }));
    });
    EXPECT_TRUE(chunks.all().empty());
    EXPECT_TRUE(lines.empty());

    server.setReply("/next", HttpReply::json(200, "[9]"));
    ASSERT_TRUE(client.XsendAsyncURLRequest(server.url("/next"), "GET", "", "")) << "a new transfer may start";
    ASSERT_TRUE(eventually([&] { return chunks.all().size() == 1; }));
    EXPECT_EQ(chunks.all()[0].text, "[9]");
    EXPECT_EQ(chunks.all()[0].status, 200);
}

// The body always goes as POST fields: without a method and without a body the request is a
// POST of nothing, in the background as well.
TEST_F(CurlClient, ARequestWithoutMethodOrBodyPostsAnEmptyBody)
{
    server.setReply("/plain", HttpReply::json(200, "[3]"));
    int status = 0;
    EXPECT_EQ(client.XsendURLRequest(server.url("/plain"), "", "", "", status), "[3]");
    EXPECT_EQ(status, 200);
    ASSERT_TRUE(client.XsendAsyncURLRequest(server.url("/plain"), "", "", ""));
    ASSERT_TRUE(eventually([&] { return !client.XisTransferRunning(); }));
    EXPECT_EQ(chunks.joined(), "[3]");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests)
    {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.body, "");
        EXPECT_EQ(request.header("Content-Length"), "0");
    }
}

// A synchronous request holds the lock of every curl client of the process while it runs: one
// to a device that takes the request and never answers gives up (400, the empty text) rather
// than holding them all for ever.
TEST_F(CurlClient, ASynchronousRequestToAPeerThatNeverAnswersGivesUp)
{
    server.setReply("/silent", HttpReply::json(200, "[1]"));
    server.hold("/silent");
    std::atomic<bool> done { false };
    int status = 0;
    juce::String reply = "unset";
    std::thread caller([&] {
        reply = client.XsendURLRequest(server.url("/silent"), "GET", "", "", status);
        done = true;
    });
    ASSERT_TRUE(eventually([&] { return server.requestCount() == 1; }));
    const bool gaveUp
        = eventually([&] { return done.load(); },
                     std::chrono::milliseconds(XURLCurlClientConnection::C_requestTimeoutMs + 20000));
    server.release(); // ends a request that did not give up, so that the case can end
    caller.join();
    EXPECT_TRUE(gaveUp) << "the request waited for ever";
    EXPECT_EQ(reply, "");
    EXPECT_EQ(status, 400);

    XURLCurlClientConnection other;
    server.setReply("/other", HttpReply::json(200, "[2]"));
    EXPECT_EQ(other.XsendURLRequest(server.url("/other"), "GET", "", "", status), "[2]") << "the lock is free";
    EXPECT_EQ(status, 200);
}
