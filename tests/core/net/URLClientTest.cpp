// The JSON HTTP client against a small HTTP/1.1 server that the test runs on loopback:
// requests as they reach the server, replies parsed as JSON (also when quoted and escaped),
// error statuses and replies without length, the queue with its one-entry-per-URL rule, and
// the attribute lookups.
#include "NetTestSupport.h"

#include "network/XURLClientConnection.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

using namespace dravik::test;

namespace
{
struct HttpRequest
{
    std::string method, target, body;
    std::map<std::string, std::string> headers;
};

/** One request per connection: reads the head and a Content-Length body, answers with the
    handler's raw response and closes. Responses for targets in the held set wait until
    release. */
class HttpServer
{
public:
    using Handler = std::function<std::string(const HttpRequest&)>;

    explicit HttpServer(Handler handler) : handler(std::move(handler))
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(fd, 16);
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        acceptor = std::thread([this] { acceptLoop(); });
    }

    ~HttpServer()
    {
        release();
        stop = true;
        acceptor.join();
        for (auto& t : workers)
            t.join();
        ::close(fd);
    }

    std::string url(const std::string& target) const
    {
        return "http://127.0.0.1:" + std::to_string(boundPort) + target;
    }

    void hold(const std::string& target)
    {
        std::lock_guard<std::mutex> guard(mutex);
        held = target;
    }

    void release()
    {
        std::lock_guard<std::mutex> guard(mutex);
        held.clear();
        changed.notify_all();
    }

    std::vector<HttpRequest> requests()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return seen;
    }

private:
    void acceptLoop()
    {
        while (!stop)
        {
            pollfd pfd { fd, POLLIN, 0 };
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            const int connection = ::accept(fd, nullptr, nullptr);
            if (connection >= 0)
                workers.emplace_back([this, connection] { serve(connection); });
        }
    }

    void serve(int connection)
    {
        std::string data;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        {
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
            {
                ::close(connection);
                return;
            }
            data.append(buffer, static_cast<size_t>(n));
        }
        HttpRequest request;
        std::istringstream head(data.substr(0, headEnd));
        std::string line;
        std::getline(head, line);
        std::istringstream first(line);
        first >> request.method >> request.target;
        while (std::getline(head, line))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                request.headers[line.substr(0, colon)] = line.substr(line.find_first_not_of(' ', colon + 1));
        }
        size_t contentLength = 0;
        for (const auto& [name, value] : request.headers)
            if (strcasecmp(name.c_str(), "Content-Length") == 0)
                contentLength = std::stoul(value);
        request.body = data.substr(headEnd + 4);
        while (request.body.size() < contentLength)
        {
            const ssize_t n = ::recv(connection, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request.body.append(buffer, static_cast<size_t>(n));
        }
        {
            std::unique_lock<std::mutex> guard(mutex);
            seen.push_back(request);
            changed.wait(guard, [&] { return held != request.target; });
        }
        const std::string response = handler(request);
        ::send(connection, response.data(), response.size(), MSG_NOSIGNAL);
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }

    Handler handler;
    int fd = -1;
    int boundPort = 0;
    std::atomic<bool> stop { false };
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable changed;
    std::string held;
    std::vector<HttpRequest> seen;
};

std::string response(int status, const std::string& body, bool withLength = true)
{
    std::string text = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") + "\r\n";
    if (withLength)
        text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    text += "Content-Type: application/json\r\nConnection: close\r\n\r\n" + body;
    return text;
}

const std::string C_object = R"({"a":["x"],"b":[3],"c":"y","d":[2.5]})";

std::string quoted(const std::string& json)
{
    std::string text = "\"";
    for (char c : json)
        text += c == '"' ? std::string("\\\"") : std::string(1, c);
    return text + "\"";
}

std::string route(const HttpRequest& request)
{
    if (request.target == "/number")
        return response(200, "[5.6]");
    if (request.target == "/quoted")
        return response(200, quoted(C_object));
    if (request.target == "/object")
        return response(200, C_object);
    if (request.target == "/nolength")
        return response(200, "[1]", false);
    if (request.target == "/echo")
        return response(200, "[\"" + request.method + "\"]");
    return response(404, "{}");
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
    HttpServer server { route };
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
    ASSERT_TRUE(request.headers.count("X-Token"));
    EXPECT_EQ(request.headers.at("X-Token"), "abc");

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
        HttpServer probe(route);
        closedPort = std::stoi(probe.url("").substr(17));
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
