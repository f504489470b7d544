#include "BeastHttpServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace dravik::test
{
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

std::string HttpRecord::header(const std::string& name) const
{
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    return {};
}

bool HttpRecord::hasHeader(const std::string& name) const
{
    for (const auto& entry : headers)
        if (strcasecmp(entry.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

HttpReply HttpReply::json(int status, std::string body)
{
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

HttpReply HttpReply::chunked(int status, std::vector<HttpChunk> chunks)
{
    HttpReply reply;
    reply.status = status;
    reply.chunks = std::move(chunks);
    return reply;
}

struct BeastHttpServer::Connection
{
    asio::io_context context;
    tcp::socket socket { context };
    int fd = -1;
};

BeastHttpServer::BeastHttpServer(int port, Handler handler) : handler(std::move(handler))
{
    listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listening = ::bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0
                && ::listen(listenFd, 64) == 0;
    socklen_t length = sizeof(address);
    ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length);
    boundPort = ntohs(address.sin_port);
    acceptor = std::thread([this] { acceptLoop(); });
}

BeastHttpServer::~BeastHttpServer()
{
    stopping = true;
    acceptor.join();
    ::close(listenFd);
    {
        std::lock_guard<std::mutex> guard(mutex);
        held.clear();
        changed.notify_all();
        // Unblocks the connection threads that wait for a next request on a kept-alive
        // connection.
        for (auto& connection : open)
            ::shutdown(connection->fd, SHUT_RDWR);
    }
    for (auto& worker : workers)
        worker.join();
}

std::string BeastHttpServer::url(const std::string& target) const
{
    return "http://127.0.0.1:" + std::to_string(boundPort) + target;
}

void BeastHttpServer::setReply(const std::string& target, HttpReply reply)
{
    std::lock_guard<std::mutex> guard(mutex);
    replies[target] = std::move(reply);
}

void BeastHttpServer::hold(const std::string& target)
{
    std::lock_guard<std::mutex> guard(mutex);
    held = target;
}

void BeastHttpServer::release()
{
    std::lock_guard<std::mutex> guard(mutex);
    held.clear();
    changed.notify_all();
}

std::vector<HttpRecord> BeastHttpServer::requests() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return seen;
}

size_t BeastHttpServer::requestCount() const
{
    std::lock_guard<std::mutex> guard(mutex);
    return seen.size();
}

void BeastHttpServer::acceptLoop()
{
    while (listening && !stopping)
    {
        pollfd pfd { listenFd, POLLIN, 0 };
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        const int fd = ::accept(listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        ++connections;
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        boost::system::error_code error;
        connection->socket.assign(tcp::v4(), fd, error);
        std::lock_guard<std::mutex> guard(mutex);
        open.push_back(connection);
        workers.emplace_back([this, connection] { serve(connection); });
    }
}

HttpReply BeastHttpServer::replyFor(const HttpRecord& record)
{
    {
        std::lock_guard<std::mutex> guard(mutex);
        const auto found = replies.find(record.target);
        if (found != replies.end())
            return found->second;
    }
    if (handler)
        return handler(record);
    return HttpReply::json(404, "{}");
}

namespace
{
template <class Message>
void setHeaders(Message& message, const HttpReply& reply)
{
    bool typed = false;
    for (const auto& [name, value] : reply.headers)
    {
        message.insert(beast::string_view(name), beast::string_view(value));
        typed = typed || strcasecmp(name.c_str(), "Content-Type") == 0;
    }
    if (!typed)
        message.set(http::field::content_type, "application/json");
}
} // namespace

void BeastHttpServer::serve(std::shared_ptr<Connection> connection)
{
    beast::flat_buffer buffer;
    boost::system::error_code error;
    while (!stopping)
    {
        http::request_parser<http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        parser.header_limit(64 * 1024);
        http::read(connection->socket, buffer, parser, error);
        if (error)
            break;
        const auto& request = parser.get();

        HttpRecord record;
        record.method = std::string(request.method_string());
        record.target = std::string(request.target());
        for (const auto& field : request)
            record.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        record.body = request.body();
        record.chunked = parser.chunked();
        const bool keepAlive = request.keep_alive();
        {
            std::unique_lock<std::mutex> guard(mutex);
            seen.push_back(record);
            changed.notify_all();
            changed.wait(guard, [&] { return held.empty() || held != record.target || stopping; });
        }

        const HttpReply reply = replyFor(record);
        const auto status = static_cast<unsigned>(reply.status);
        bool keepOpen = keepAlive && (reply.withLength || !reply.chunks.empty());
        if (reply.chunks.empty())
        {
            http::response<http::string_body> response;
            response.version(11);
            response.result(status);
            setHeaders(response, reply);
            response.keep_alive(keepOpen);
            response.body() = reply.body;
            if (reply.withLength)
                response.prepare_payload();
            http::write(connection->socket, response, error);
        }
        else
        {
            http::response<http::empty_body> response;
            response.version(11);
            response.result(status);
            setHeaders(response, reply);
            response.keep_alive(keepOpen);
            response.chunked(true);
            http::response_serializer<http::empty_body> serializer { response };
            http::write_header(connection->socket, serializer, error);
            for (const auto& chunk : reply.chunks)
            {
                if (error)
                    break;
                if (chunk.delayMs > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(chunk.delayMs));
                if (chunk.before)
                    chunk.before();
                asio::write(connection->socket, http::make_chunk(asio::buffer(chunk.bytes)), error);
            }
            if (!error)
                asio::write(connection->socket, http::make_chunk_last(), error);
        }
        if (error || !keepOpen)
            break;
    }
    connection->socket.shutdown(tcp::socket::shutdown_send, error);
    // The client reads the end of the reply before the socket goes.
    char drain[256];
    pollfd pfd { connection->fd, POLLIN, 0 };
    while (!stopping && ::poll(&pfd, 1, 200) > 0 && ::recv(connection->fd, drain, sizeof(drain), 0) > 0)
    {
    }
    std::lock_guard<std::mutex> guard(mutex);
    for (auto it = open.begin(); it != open.end(); ++it)
        if (it->get() == connection.get())
        {
            open.erase(it);
            break;
        }
    connection->socket.close(error);
}
} // namespace dravik::test
