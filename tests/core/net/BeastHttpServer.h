#pragma once
// A real HTTP/1.1 server on 127.0.0.1 for the tests of the HTTP clients and of the services
// built on them, on Boost.Beast (independent of the code under test). It records every
// request as it was parsed (method, target, headers, body by Content-Length or chunks) and
// answers with replies the test scripts: status, headers, a whole body with or without
// Content-Length, or a body sent chunk by chunk, each chunk optionally after a delay or
// after a step of the test's own (a condition it waits for). Connections are kept alive when
// the client asks for it; every connection has a thread of its own.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dravik::test
{
struct HttpRecord
{
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers; // in the order they came
    std::string body;
    bool chunked = false; // the request body came as chunks

    /** The value of the first header of that name (case ignored); empty when absent. */
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

struct HttpChunk
{
    std::string bytes;
    /** Waited before the chunk is written (a device that is slow to produce it). */
    int delayMs = 0;
    /** Called before the chunk is written, after the delay; may block until the test is ready. */
    std::function<void()> before;
};

struct HttpReply
{
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers; // Content-Type defaults to JSON
    std::string body;
    /** False: no Content-Length, the end of the body is the end of the connection. */
    bool withLength = true;
    /** Not empty: the body is sent with chunked transfer coding, these chunks in turn (body is
        then ignored). */
    std::vector<HttpChunk> chunks;

    static HttpReply json(int status, std::string body);
    static HttpReply chunked(int status, std::vector<HttpChunk> chunks);
};

class BeastHttpServer
{
public:
    using Handler = std::function<HttpReply(const HttpRecord&)>;

    /** Listens on 127.0.0.1:port (0: a free port the system chooses). Requests for targets
        without a scripted reply go to the handler; without a handler they get 404 "{}". */
    explicit BeastHttpServer(int port = 0, Handler handler = {});
    ~BeastHttpServer();
    BeastHttpServer(const BeastHttpServer&) = delete;
    BeastHttpServer& operator=(const BeastHttpServer&) = delete;

    bool isListening() const { return listening; }
    int port() const { return boundPort; }
    /** "http://127.0.0.1:<port>" + target. */
    std::string url(const std::string& target) const;

    /** Every later request for the target (path and query as sent) gets this reply. */
    void setReply(const std::string& target, HttpReply reply);
    /** Replies to the target wait (after the request was recorded) until release. */
    void hold(const std::string& target);
    void release();

    std::vector<HttpRecord> requests() const;
    size_t requestCount() const;
    /** Connections accepted so far. */
    int connectionCount() const { return connections; }

private:
    struct Connection;
    void acceptLoop();
    void serve(std::shared_ptr<Connection> connection);
    HttpReply replyFor(const HttpRecord& record);

    Handler handler;
    int listenFd = -1;
    int boundPort = 0;
    bool listening = false;
    std::atomic<bool> stopping { false };
    std::atomic<int> connections { 0 };
    std::thread acceptor;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, HttpReply> replies;
    std::string held;
    std::vector<HttpRecord> seen;
    std::vector<std::shared_ptr<Connection>> open;
    std::vector<std::thread> workers;
};
} // namespace dravik::test
