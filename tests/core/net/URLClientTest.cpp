// The JSON HTTP client against a real HTTP/1.1 server on loopback (BeastHttpServer):
// requests as they reach the server (bodies byte for byte, with their Content-Length),
// replies parsed as JSON (also when quoted and escaped), error statuses and replies without
// length, a slow reply waited for as long as JUCE's stream waits, a reply announcing more than
// the cap not read, the queue with its one-entry-per-URL rule, and the attribute lookups.
#include "BeastHttpServer.h"
#include "ClientPoolTestSupport.h"
#include "NetTestSupport.h"

#include "network/XURLClientConnection.h"

#include <gmock/gmock.h>

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

using namespace dravik::test;

namespace
{
HttpReply response(int status, const std::string& body, bool withLength = true)
{
    HttpReply reply = HttpReply::json(status, body);
    reply.withLength = withLength;
    return reply;
}

const std::string C_object = R"({"a":["x"],"b":[3],"c":"y","d":[2.5]})";

std::string quoted(const std::string& json)
{
    std::string text = "\"";
    for (char c : json)
        text += c == '"' ? std::string("\\\"") : std::string(1, c);
    return text + "\"";
}

HttpReply route(const HttpRecord& request)
{
    if (request.target == "/number")
        return response(200, "[5.6]");
    if (request.target == "/quoted")
        return response(200, quoted(C_object));
    if (request.target == "/object")
        return response(200, C_object);
    // A device's numbers beyond what JUCE's reader gathers without overflow, and the largest
    // it takes.
    if (request.target == "/huge-integer")
        return response(200, R"({"a":[99999999999999999999]})");
    if (request.target == "/huge-exponent")
        return response(200, R"({"a":[2.5e-12345678901]})");
    if (request.target == "/largest")
        return response(200, R"({"a":[9223372036854775807]})");
    if (request.target == "/nolength")
        return response(200, "[1]", false);
    if (request.target == "/sink")
        return response(200, "[1]");
    if (request.target == "/moved")
    {
        HttpReply moved = response(302, "");
        moved.headers.push_back({ "Location", "/number" });
        return moved;
    }
    // A redirect relative to the address asked for, without a leading "/".
    if (request.target == "/relative")
    {
        HttpReply moved = response(302, "");
        moved.headers.push_back({ "Location", "number" });
        return moved;
    }
    if (request.target == "/relative/number")
        return response(200, "[5.6]");
    if (request.target == "/beyond-int")
        return response(200, R"({"b":[5000000000],"c":[2147483647],"d":[-2147483647]})");
    if (request.target == "/echo")
        return response(200, "[\"" + request.method + "\"]");
    if (request.target == "/slow")
    {
        // A device that takes longer than ten seconds to answer, well within the 30 s that
        // JUCE's web stream waits by default.
        std::this_thread::sleep_for(std::chrono::seconds(12));
        return response(200, "[8]");
    }
    return response(404, "{}");
}

/** Accepts one connection of the client and reads its request's head; the connection, or -1
    when none came or it ended before its head did. */
int acceptRequest(RawListener& peer)
{
    const int connection = peer.accept();
    if (connection < 0)
        return -1;
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos)
    {
        const std::string next = RawListener::read(connection, 1);
        if (next.empty())
            return -1;
        request += next;
    }
    return connection;
}

class Completions : public XURLConnectionListener
{
public:
    void XURLCompleted(int clientID, const juce::String& url, bool get, int status, bool& jsonOK,
                       const juce::String& reply) override
    {
        std::lock_guard<std::mutex> guard(mutex);
        done.push_back({ clientID, url.toStdString(), get, status, jsonOK, reply.toStdString() });
    }
    struct Done
    {
        int clientID;
        std::string url;
        bool get;
        int status;
        bool jsonOK;
        std::string reply;
    };
    std::vector<Done> all()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return done;
    }
    std::mutex mutex;
    std::vector<Done> done;
};

class URLClient : public LogCaptureTest
{
protected:
    BeastHttpServer server { 0, route };
    XURLClientConnection client;
};
} // namespace

TEST_F(URLClient, GetParsesTheReplyAsJSON)
{
    int status = 0;
    bool jsonOK = false;
    EXPECT_EQ(client.XsendURLGetRequest(server.url("/number"), status, jsonOK), "[5.6]");
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(jsonOK);
    juce::var json;
    ASSERT_TRUE(client.XgetJSONReply(false, json));
    ASSERT_TRUE(json.isArray());
    EXPECT_DOUBLE_EQ(static_cast<double>(json[0]), 5.6);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
}

TEST_F(URLClient, AReplyWithANumberBeyondItsReadingIsNoJSON)
{
    for (const char* target : { "/huge-integer", "/huge-exponent" })
    {
        int status = 0;
        bool jsonOK = true;
        const juce::String reply = client.XsendURLGetRequest(server.url(target), status, jsonOK);
        EXPECT_EQ(status, 200) << target;
        EXPECT_FALSE(reply.isEmpty()) << target;
        EXPECT_FALSE(jsonOK) << target;
        juce::var json(1);
        ASSERT_TRUE(client.XgetJSONReply(false, json));
        EXPECT_TRUE(json.isVoid()) << target;
    }

    int status = 0;
    bool jsonOK = false;
    client.XsendURLGetRequest(server.url("/largest"), status, jsonOK);
    EXPECT_TRUE(jsonOK);
    juce::var json;
    ASSERT_TRUE(client.XgetJSONReply(false, json));
    EXPECT_EQ(static_cast<juce::int64>(json["a"][0]), std::numeric_limits<juce::int64>::max());
}

TEST_F(URLClient, QuotedObjectWithEscapedQuotesIsUnescapedBeforeParsing)
{
    int status = 0;
    bool jsonOK = false;
    const juce::String reply = client.XsendURLGetRequest(server.url("/quoted"), status, jsonOK);
    EXPECT_EQ(reply.toStdString(), quoted(C_object)) << "the reply comes back as read";
    EXPECT_TRUE(jsonOK);
    juce::String text;
    EXPECT_TRUE(client.XgetJSONStringAttribute("a", false, text));
    EXPECT_EQ(text, "x");
}

TEST_F(URLClient, RequestsCarryTheirMethodAndHeaders)
{
    int status = 0;
    bool jsonOK = false;
    const juce::String reply = client.XsendURLRequest(server.url("/echo"), "PUT", "", "", status, jsonOK);
    EXPECT_EQ(reply, "[\"PUT\"]");
    EXPECT_TRUE(jsonOK);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "PUT");

    client.XsendURLRequest(server.url("/echo"), "DELETE", "X-Token: abc", "", status, jsonOK);
    ASSERT_EQ(server.requests().size(), 2u);
    const auto request = server.requests()[1];
    EXPECT_EQ(request.method, "DELETE");
    ASSERT_TRUE(request.hasHeader("X-Token"));
    EXPECT_EQ(request.header("X-Token"), "abc");

    client.XcallURL(server.url("/echo"), false, status, jsonOK);
    EXPECT_EQ(server.requests().back().method, "POST");
}

TEST_F(URLClient, ErrorStatusAndReplyWithoutLength)
{
    int status = 0;
    bool jsonOK = true;
    client.XsendURLGetRequest(server.url("/object"), status, jsonOK);
    ASSERT_TRUE(jsonOK);

    client.XsendURLGetRequest(server.url("/missing"), status, jsonOK);
    EXPECT_EQ(status, 404);

    jsonOK = true;
    EXPECT_EQ(client.XsendURLGetRequest(server.url("/nolength"), status, jsonOK), "");
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(jsonOK);

    // Nothing listens on this port: an empty reply, no JSON, and the last parsed reply stays.
    int closedPort = 0;
    {
        BeastHttpServer probe;
        closedPort = probe.port();
    }
    jsonOK = true;
    EXPECT_EQ(client.XsendURLGetRequest("http://127.0.0.1:" + juce::String(closedPort) + "/object", status, jsonOK), "");
    EXPECT_FALSE(jsonOK);
}

TEST_F(URLClient, AttributeLookupsTakeTheFirstArrayElementOnly)
{
    int status = 0;
    bool jsonOK = false;
    client.XsendURLGetRequest(server.url("/object"), status, jsonOK);
    ASSERT_TRUE(jsonOK);

    juce::String text = "old";
    int number = -1;
    double real = -1;
    EXPECT_TRUE(client.XgetJSONStringAttribute("a", false, text));
    EXPECT_EQ(text, "x");
    EXPECT_TRUE(client.XgetJSONIntegerAttribute("b", false, number));
    EXPECT_EQ(number, 3);
    EXPECT_TRUE(client.XgetJSONDoubleAttribute("d", false, real));
    EXPECT_DOUBLE_EQ(real, 2.5);
    EXPECT_FALSE(client.XgetJSONStringAttribute("c", false, text)) << "a plain text without the array";
    EXPECT_EQ(text, "");
    EXPECT_FALSE(client.XgetJSONStringAttribute("b", false, text)) << "first element of another type";
    EXPECT_FALSE(client.XgetJSONDoubleAttribute("b", false, real));
    EXPECT_FALSE(client.XgetJSONIntegerAttribute("zz", false, number));
    EXPECT_EQ(number, 0);
    EXPECT_FALSE(client.XgetJSONStringAttribute("a", true, text)) << "no background reply yet";
}

// The integer lookup takes an integer that an int holds; a larger one is no integer of it
// (narrowed, 5000000000 would read as 705032704).
TEST_F(URLClient, TheIntegerLookupFindsNoNumberBeyondAnInt)
{
    int status = 0;
    bool jsonOK = false;
    client.XsendURLGetRequest(server.url("/beyond-int"), status, jsonOK);
    ASSERT_TRUE(jsonOK);
    int number = -1;
    EXPECT_FALSE(client.XgetJSONIntegerAttribute("b", false, number));
    EXPECT_EQ(number, 0);
    EXPECT_TRUE(client.XgetJSONIntegerAttribute("c", false, number));
    EXPECT_EQ(number, 2147483647);
    EXPECT_TRUE(client.XgetJSONIntegerAttribute("d", false, number));
    EXPECT_EQ(number, -2147483647);
}

TEST_F(URLClient, QueueRefusesAURLWhileItIsQueuedAndReportsEachRequest)
{
    Completions completions;
    client.XaddURLListener(&completions);
    client.XsetClientId(42);

    server.hold("/number");
    ASSERT_TRUE(client.XaddAsyncURLGetRequest(server.url("/number")));
    ASSERT_TRUE(eventually([&] { return server.requests().size() == 1; })) << "the first request is under way";
    EXPECT_TRUE(client.XaddAsyncURLRequest(server.url("/object"), "PATCH", "", "{}"));
    EXPECT_FALSE(client.XaddAsyncURLRequest(server.url("/object"), "PATCH", "", "{}")) << "still queued";
    server.release();

    ASSERT_TRUE(eventually([&] { return completions.all().size() == 2; }));
    const auto done = completions.all();
    EXPECT_EQ(done[0].clientID, 42);
    EXPECT_EQ(done[0].url, server.url("/number"));
    EXPECT_TRUE(done[0].get);
    EXPECT_EQ(done[0].reply, "[5.6]");
    EXPECT_EQ(done[1].url, server.url("/object"));
    EXPECT_FALSE(done[1].get);
    EXPECT_TRUE(done[1].jsonOK);
    EXPECT_EQ(server.requests()[1].method, "PATCH");

    juce::String text;
    EXPECT_TRUE(client.XgetJSONStringAttribute("a", true, text)) << "the background reply";
    EXPECT_FALSE(client.XgetJSONStringAttribute("a", false, text)) << "no synchronous reply";

    EXPECT_TRUE(client.XaddAsyncURLRequest(server.url("/object"), "PATCH", "", "{}")) << "reported: may be queued again";
    ASSERT_TRUE(eventually([&] { return completions.all().size() == 3; }));
    client.XremoveURLListener(&completions);
}

// The requests a script queues are bounded in number and in bytes: one beyond either bound is
// refused as a repeated URL is, and never sent; the queue takes requests again once it drains.
// Without the bounds a loop of requests to distinct URLs with large bodies held each copy.
TEST_F(URLClient, AQueueBeyondItsBoundOfRequestsOrBytesRefusesTheRequestAndHoldsNothingOfIt)
{
    static_assert(XURLClientConnection::C_maxQueuedRequests == 64, "the count of requests below");
    struct Case
    {
        const char* name;
        int within;          // requests that the queue takes while the first is under way
        size_t bodyBytes;    // the body of each of them and of the refused one
        bool full;           // no room left even for a GET without body
    };
    const Case cases[] = {
        { "count", 64, 10, true },
        { "bytes", 3, XURLClientConnection::C_maxQueuedBytes / 3 - 100, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        XURLClientConnection queue;
        Completions completions;
        queue.XaddURLListener(&completions);
        const std::string body(c.bodyBytes, 'b');
        const std::string prefix = std::string("/") + c.name;

        server.hold("/number");
        ASSERT_TRUE(queue.XaddAsyncURLGetRequest(server.url("/number")));
        ASSERT_TRUE(eventually([&] { return server.requestCount() >= 1 && server.requests().back().target == "/number"; }));
        const size_t before = server.requestCount();
        for (int i = 0; i < c.within; ++i)
            EXPECT_TRUE(queue.XaddAsyncURLRequest(server.url(prefix + std::to_string(i)), "PUT", "", body)) << i;
        EXPECT_FALSE(queue.XaddAsyncURLRequest(server.url(prefix + "-beyond"), "PUT", "", body)) << "queued beyond the bound";
        if (c.full)
        {
            EXPECT_FALSE(queue.XaddAsyncURLGetRequest(server.url(prefix + "-beyond-get"))) << "queued beyond the bound";
        }
        server.release();

        // The queue drains and its thread ends: what was taken was sent, the refused ones never.
        ASSERT_TRUE(eventually([&] { return completions.all().size() == static_cast<size_t>(c.within) + 1; }));
        ASSERT_TRUE(eventually([&] { return ! queue.isThreadRunning(); }));
        EXPECT_EQ(completions.all().size(), static_cast<size_t>(c.within) + 1);
        const auto requests = server.requests();
        EXPECT_EQ(requests.size(), before + static_cast<size_t>(c.within));
        for (size_t i = before; i < requests.size(); ++i)
        {
            EXPECT_THAT(requests[i].target, testing::Not(testing::HasSubstr("beyond")));
            EXPECT_EQ(requests[i].body.size(), c.bodyBytes);
        }

        // Drained, the queue takes a request again.
        ASSERT_TRUE(queue.XaddAsyncURLRequest(server.url(prefix + "-beyond"), "PUT", "", body));
        EXPECT_TRUE(eventually([&] { return completions.all().size() == static_cast<size_t>(c.within) + 2; }));
        EXPECT_EQ(completions.all().back().url, server.url(prefix + "-beyond"));
        queue.XremoveURLListener(&completions);
        queue.XstopClient();
    }
}

// A request queued while the queue's thread is ending (here: stopped while it reported its
// last request) is never left behind for a thread that will not come: it is refused, and the
// next request for that URL starts a new thread once the old one has ended.
TEST_F(URLClient, ARequestQueuedWhileTheThreadEndsIsNeverStranded)
{
    class StopOnFirst : public Completions
    {
    public:
        StopOnFirst(XURLClientConnection& client, std::string next) : client(client), next(std::move(next)) {}
        void XURLCompleted(int clientID, const juce::String& url, bool get, int status, bool& jsonOK,
                           const juce::String& reply) override
        {
            if (! ran.exchange(true))
            {
                // The thread is still running and has not yet looked at the queue again.
                client.XstopClient();
                queuedHere = client.XaddAsyncURLGetRequest(next);
                asked = true;
            }
            // Recorded last: the test ends once it sees the record, and a call under way may
            // still reach a listener that was removed, so nothing of this one is touched after.
            Completions::XURLCompleted(clientID, url, get, status, jsonOK, reply);
        }
        XURLClientConnection& client;
        const std::string next;
        std::atomic<bool> ran { false };
        std::atomic<bool> asked { false };
        std::atomic<bool> queuedHere { false };
    };

    const std::string next = server.url("/object");
    StopOnFirst completions(client, next);
    client.XaddURLListener(&completions);
    ASSERT_TRUE(client.XaddAsyncURLGetRequest(server.url("/number")));
    ASSERT_TRUE(eventually([&] { return completions.asked.load(); }));

    // Refused while the client stops; asked again it is taken. Either way it must be carried
    // out, and afterwards the URL may be queued again.
    if (! completions.queuedHere)
        EXPECT_TRUE(eventually([&] { return client.XaddAsyncURLGetRequest(next); }));
    auto doneWith = [&](const std::string& url) {
        size_t count = 0;
        for (const auto& done : completions.all())
            count += done.url == url ? 1 : 0;
        return count;
    };
    EXPECT_TRUE(eventually([&] { return doneWith(next) == 1; })) << "the request was stranded";
    EXPECT_TRUE(client.XaddAsyncURLGetRequest(next)) << "the URL is still taken as queued";
    EXPECT_TRUE(eventually([&] { return doneWith(next) == 2; }));
    client.XremoveURLListener(&completions);
}

// What the server reads as the body is exactly the body, and its Content-Length says so: a
// blank line too many before the body made a server that reads Content-Length bytes get
// "\r\n" first and lose the body's last two bytes.
TEST_F(URLClient, BodyArrivesByteForByteWithItsContentLength)
{
    struct Case
    {
        const char* method;
        const char* headers;
        std::string body;
    };
    std::string large;
    for (int i = 0; large.size() < 100000; ++i)
        large += "{\"v\":" + std::to_string(i) + "},";
    const Case cases[] = {
        { "POST", "Content-Type: application/json", "[7]" },
        { "PUT", "Content-Type: application/json", "{\"gain\":[-3]}" },
        { "PUT", "Content-Type: application/json\r\nX-Token: abc", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac\r\n" },
        { "POST", "", "a=1&b=2" },
        { "PUT", "Content-Type: application/json", large },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " " + c.body.substr(0, 40));
        const size_t before = server.requests().size();
        int status = 0;
        bool jsonOK = false;
        EXPECT_EQ(client.XsendURLRequest(server.url("/sink"), c.method, c.headers,
                                         juce::String::fromUTF8(c.body.data(), static_cast<int>(c.body.size())),
                                         status, jsonOK),
                  "[1]");
        EXPECT_EQ(status, 200);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1) << "one request, nothing left over that reads as a second";
        const auto& seen = requests.back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.target, "/sink");
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("Content-Length"), std::to_string(c.body.size()));
        if (std::string(c.headers).empty())
            EXPECT_EQ(seen.header("Content-Type"), "application/x-www-form-urlencoded");
        else
            EXPECT_EQ(seen.header("Content-Type"), "application/json");
    }
    EXPECT_EQ(server.requests()[2].header("X-Token"), "abc");
}

TEST_F(URLClient, QueuedRequestCarriesItsBodyByteForByte)
{
    Completions completions;
    client.XaddURLListener(&completions);
    ASSERT_TRUE(client.XaddAsyncURLRequest(server.url("/sink"), "PUT", "Content-Type: application/json", "[0.25, 1]"));
    ASSERT_TRUE(eventually([&] { return completions.all().size() == 1; }));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "PUT");
    EXPECT_EQ(server.requests()[0].body, "[0.25, 1]");
    EXPECT_EQ(server.requests()[0].header("Content-Length"), "9");
    EXPECT_EQ(completions.all()[0].reply, "[1]");
    client.XremoveURLListener(&completions);
}

TEST_F(URLClient, RedirectIsFollowedWithTheSameRequest)
{
    int status = 0;
    bool jsonOK = false;
    EXPECT_EQ(client.XsendURLGetRequest(server.url("/moved"), status, jsonOK), "[5.6]");
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(jsonOK);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/moved");
    EXPECT_EQ(requests[1].target, "/number");
    EXPECT_EQ(requests[1].method, "GET");
}

// A Location without a leading "/" is taken after the address asked for and a "/", as JUCE's
// web stream takes it.
TEST_F(URLClient, ARelativeRedirectIsFollowedAfterTheAddressAskedFor)
{
    int status = 0;
    bool jsonOK = false;
    EXPECT_EQ(client.XsendURLGetRequest(server.url("/relative"), status, jsonOK), "[5.6]");
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(jsonOK);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].target, "/relative/number");
}

// No time-out of the client's own: a device is waited for as long as JUCE's web stream waits
// by default, so a reply that takes twelve seconds still arrives.
TEST_F(URLClient, ASlowReplyIsWaitedForAsLongAsTheWebStreamWaits)
{
    int status = 0;
    bool jsonOK = false;
    EXPECT_EQ(client.XsendURLGetRequest(server.url("/slow"), status, jsonOK), "[8]");
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(jsonOK);
}

// A reply that announces more than the client keeps is not read: the client gives up at the
// head instead of taking in what the peer goes on sending.
TEST_F(URLClient, AReplyAnnouncingMoreThanTheCapIsNotRead)
{
    // The peer announces 1 GiB and sends up to 96 MiB of it, as long as the client takes it.
    RawListener peer;
    ASSERT_TRUE(peer.isListening());
    constexpr size_t C_offered = 96u << 20;
    std::atomic<size_t> delivered { 0 };
    std::thread serving([&] {
        const int connection = acceptRequest(peer);
        if (connection < 0)
            return;
        RawListener::write(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                                           + std::to_string(1u << 30) + "\r\n\r\n[");
        const std::string block(1 << 16, '7');
        while (delivered < C_offered && RawListener::write(connection, block))
            delivered += block.size();
        ::shutdown(connection, SHUT_RDWR);
    });

    int status = 0;
    bool jsonOK = true;
    EXPECT_EQ(client.XsendURLGetRequest("http://127.0.0.1:" + juce::String(peer.port()) + "/big", status, jsonOK), "");
    EXPECT_EQ(status, 200);
    EXPECT_FALSE(jsonOK);
    serving.join();
    // What the two ends' socket buffers hold before the client is gone, never the offer.
    EXPECT_LT(delivered.load(), size_t(32u << 20));
}

// A reply that ends before the length its head announces is the text of the bytes that came.
TEST_F(URLClient, AReplyCutShortIsTheTextOfTheBytesThatCame)
{
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n";
    const std::string part = R"({"a":["x"],"b":[3]})";
    struct Case
    {
        const char* name;
        std::vector<std::string> writes;
    };
    const Case cases[] = {
        { "with the head", { head + part } },
        { "after the head", { head, part } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawListener peer;
        ASSERT_TRUE(peer.isListening());
        std::thread serving([&] {
            const int connection = acceptRequest(peer);
            if (connection < 0)
                return;
            for (const auto& bytes : c.writes)
                RawListener::write(connection, bytes);
            ::shutdown(connection, SHUT_RDWR);
        });

        int status = 0;
        bool jsonOK = false;
        EXPECT_EQ(client.XsendURLGetRequest("http://127.0.0.1:" + juce::String(peer.port()) + "/cut", status, jsonOK),
                  juce::String(part));
        serving.join();
        EXPECT_EQ(status, 200);
        EXPECT_TRUE(jsonOK);
        juce::String text;
        EXPECT_TRUE(client.XgetJSONStringAttribute("a", false, text));
        EXPECT_EQ(text, "x");
    }
}
