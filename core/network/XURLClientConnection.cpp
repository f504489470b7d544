#include "network/XURLClientConnection.h"

#include "foundation/XCheckedNumber.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <sys/socket.h>

#include <cerrno>
#include <optional>

XURLClientConnection::XURLClientConnection() : juce::Thread("URL Connection Thread")
{
}

XURLClientConnection::~XURLClientConnection()
{
    XstopClient();
    stopThread(C_timeoutMs * 2 + 1000);
}

void XURLClientConnection::XstopClient()
{
    const juce::ScopedLock lock(m_lock);
    m_running = false;
    signalThreadShouldExit();
    notify();
}

namespace
{
/** host, port and request target of an "http://" URL; false for any other scheme or a URL
    without host. A missing path is "/"; a fragment is not sent. */
bool splitHttpURL(const juce::String& url, juce::String& host, int& port, juce::String& target)
{
    if (!url.startsWithIgnoreCase("http://"))
        return false;
    const juce::String rest = url.substring(7);
    int end = rest.length();
    for (const char stop : { '/', '?', '#' })
    {
        const int at = rest.indexOfChar(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const juce::String authority = rest.substring(0, end);
    target = rest.substring(end).upToFirstOccurrenceOf("#", false, false);
    if (!target.startsWithChar('/'))
        target = "/" + target;
    const int colon = authority.lastIndexOfChar(':');
    host = colon >= 0 ? authority.substring(0, colon) : authority;
    port = colon >= 0 ? XCheckedNumber::XreadInt(authority.substring(colon + 1)) : 80;
    return host.isNotEmpty() && port > 0 && port < 65536;
}

/** The caller's header lines, each ended by CRLF, without a Content-Length of theirs: the
    length is always the body's own. */
juce::String headerLines(const juce::String& headers)
{
    juce::String lines;
    for (const auto& line : juce::StringArray::fromLines(headers))
    {
        const juce::String trimmed = line.trim();
        if (trimmed.isEmpty() || trimmed.startsWithIgnoreCase("Content-Length:"))
            continue;
        lines << trimmed << "\r\n";
    }
    return lines;
}

bool containsHeader(const juce::String& lines, const juce::String& name)
{
    return lines.startsWithIgnoreCase(name) || lines.containsIgnoreCase("\n" + name);
}

/** The whole block, or false. A peer that has gone gives an error, not SIGPIPE. */
bool writeAll(juce::StreamingSocket& socket, const juce::MemoryBlock& bytes)
{
    const char* data = static_cast<const char*>(bytes.getData());
    size_t done = 0;
    while (done < bytes.getSize())
    {
        const ssize_t n = ::send(socket.getRawSocketHandle(), data + done, bytes.getSize() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

/** Reads until the socket has count more bytes in out (true), the peer closed or a wait for
    bytes ran out. */
bool readBytes(juce::StreamingSocket& socket, juce::MemoryBlock& out, size_t count, int timeoutMs)
{
    char buffer[16384];
    size_t got = 0;
    while (got < count)
    {
        if (socket.waitUntilReady(true, timeoutMs) != 1)
            return false;
        const int n = socket.read(buffer, static_cast<int>(juce::jmin(sizeof(buffer), count - got)), false);
        if (n <= 0)
            return false;
        out.append(buffer, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
    }
    return true;
}

/** Reads the reply head up to its blank line; what came after it stays in rest. Empty on a
    closed or silent peer or a head longer than 32 KiB. */
juce::String readHead(juce::StreamingSocket& socket, juce::MemoryBlock& rest, int timeoutMs)
{
    std::string data;
    char buffer[4096];
    for (;;)
    {
        const auto end = data.find("\r\n\r\n");
        if (end != std::string::npos)
        {
            rest.replaceAll(data.data() + end + 4, data.size() - end - 4);
            return juce::String::fromUTF8(data.data(), static_cast<int>(end));
        }
        if (data.size() > 32768 || socket.waitUntilReady(true, timeoutMs) != 1)
            return {};
        const int n = socket.read(buffer, sizeof(buffer), false);
        if (n <= 0)
            return {};
        data.append(buffer, static_cast<size_t>(n));
    }
}

juce::String headerValue(const juce::StringArray& lines, const juce::String& name)
{
    for (const auto& line : lines)
        if (line.startsWithIgnoreCase(name + ":"))
            return line.fromFirstOccurrenceOf(":", false, false).trim();
    return {};
}
} // namespace

juce::String XURLClientConnection::xperformHttp(const Request& request, const juce::String& url, int redirects,
                                                int& status, bool& ok)
{
    ok = false;
    juce::String host, target;
    int port = 80;
    if (!splitHttpURL(url, host, port, target))
        return {};

    // The request is written here, not by JUCE's stream: that stream puts one blank line too
    // many between the head and a body, so a server that reads Content-Length bytes got
    // "\r\n" and lost the body's last two bytes.
    const juce::String extra = request.get ? juce::String() : headerLines(request.headers);
    const juce::String method = request.get ? juce::String("GET")
                                            : (request.method.isEmpty() ? juce::String("POST") : request.method);
    juce::String head;
    head << method << " " << target << " HTTP/1.1\r\n";
    head << "Host: " << host << (port != 80 ? ":" + juce::String(port) : juce::String()) << "\r\n";
    if (!containsHeader(extra, "Connection:"))
        head << "Connection: close\r\n";
    if (!request.get)
    {
        // As JUCE's POST did: a body without a type of its own is form data.
        if (!containsHeader(extra, "Content-Type:"))
            head << "Content-Type: application/x-www-form-urlencoded\r\n";
        head << "Content-Length: " << static_cast<juce::int64>(request.body.getNumBytesAsUTF8()) << "\r\n";
    }
    head << extra << "\r\n";

    juce::MemoryBlock bytes;
    bytes.append(head.toRawUTF8(), head.getNumBytesAsUTF8());
    if (!request.get)
        bytes.append(request.body.toRawUTF8(), request.body.getNumBytesAsUTF8());

    juce::StreamingSocket socket;
    if (!socket.connect(host, port, C_timeoutMs))
        return {};
    if (!writeAll(socket, bytes))
        return {};

    juce::MemoryBlock body;
    const juce::String replyHead = readHead(socket, body, C_timeoutMs);
    if (!replyHead.startsWithIgnoreCase("HTTP/"))
        return {};
    const juce::StringArray lines = juce::StringArray::fromLines(replyHead);
    status = XCheckedNumber::XreadInt(lines[0].fromFirstOccurrenceOf(" ", false, false).substring(0, 3));

    // Redirects are followed as JUCE's stream followed them, with the same request.
    const juce::String location = headerValue(lines, "Location");
    if (status >= 300 && status < 400 && location.isNotEmpty() && redirects < C_maxRedirects)
    {
        socket.close();
        juce::String next = location;
        if (location.startsWithChar('/'))
            next = "http://" + host + ":" + juce::String(port) + location;
        else if (!location.startsWithIgnoreCase("http://") && !location.startsWithIgnoreCase("https://")
                 && !location.startsWithIgnoreCase("ftp://"))
            next = url + "/" + location; // relative to the address asked for, as JUCE's stream takes it
        if (next != url)
            return next.startsWithIgnoreCase("http://") ? xperformHttp(request, next, redirects + 1, status, ok)
                                                        : xperformStream(request, next, status, ok);
    }
    ok = true;

    // A reply without a known length (none given, or chunked) is the empty text.
    const juce::String length = headerValue(lines, "Content-Length");
    if (length.isEmpty() || headerValue(lines, "Transfer-Encoding").isNotEmpty())
        return {};
    const juce::int64 total = XCheckedNumber::XreadInt64(length);
    // The announced length is the peer's word: one beyond the cap is not read, so that the
    // body held for it cannot grow without bound.
    if (total <= 0 || total > C_maxReplyBytes)
        return {};
    // A reply cut short (the peer closed or went silent) is what came of it, as JUCE's stream
    // hands it over.
    if (static_cast<juce::int64>(body.getSize()) < total)
        (void) readBytes(socket, body, static_cast<size_t>(total) - body.getSize(), C_timeoutMs);
    const auto taken = juce::jmin<juce::int64>(total, static_cast<juce::int64>(body.getSize()));
    return juce::String::fromUTF8(static_cast<const char*>(body.getData()), static_cast<int>(taken));
}

juce::String XURLClientConnection::xperformStream(const Request& request, const juce::String& address, int& status,
                                                  bool& ok)
{
    ok = false;
    juce::URL url(address);
    if (!request.get)
        url = url.withPOSTData(request.body);
    // The options cannot be assigned, so the optional parts are chosen as they are made;
    // empty headers and an empty method leave JUCE's own choice, and so does the time-out.
    const auto options = juce::URL::InputStreamOptions(request.get ? juce::URL::ParameterHandling::inAddress
                                                                   : juce::URL::ParameterHandling::inPostData)
                             .withStatusCode(&status)
                             .withExtraHeaders(request.get ? juce::String() : request.headers)
                             .withHttpRequestCmd(request.get || request.method.isEmpty()
                                                     ? juce::String(request.get ? "GET" : "POST")
                                                     : request.method);

    std::unique_ptr<juce::InputStream> stream = url.createInputStream(options);
    auto* web = dynamic_cast<juce::WebInputStream*>(stream.get());
    if (stream == nullptr || (web != nullptr && web->isError()))
        return {};
    ok = true;
    const juce::int64 total = stream->getTotalLength();
    if (total <= 0)
        return {};
    juce::MemoryBlock bytes;
    const auto read = stream->readIntoMemoryBlock(bytes, total);
    if (read <= 0)
        return {};
    return juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), static_cast<int>(bytes.getSize()));
}

juce::String XURLClientConnection::xperform(const Request& request, int& status, bool& jsonOK, juce::var& json)
{
    jsonOK = false;
    status = 0;
    bool ok = false;
    const juce::String reply = request.url.startsWithIgnoreCase("http://")
                                   ? xperformHttp(request, request.url, 0, status, ok)
                                   : xperformStream(request, request.url, status, ok);
    if (!ok || reply.isEmpty())
        return {};
    juce::var parsed;
    jsonOK = XCheckedNumber::XparseJSON(XUtility::XunescapeString(reply), parsed).wasOk();
    json = parsed;
    return reply;
}

juce::String XURLClientConnection::XcallURL(const juce::String& url, bool get, int& status, bool& jsonOK)
{
    Request request;
    request.url = url;
    request.get = get;
    return xperformSync(request, status, jsonOK);
}

juce::String XURLClientConnection::XsendURLGetRequest(const juce::String& url, int& status, bool& jsonOK)
{
    return XcallURL(url, true, status, jsonOK);
}

juce::String XURLClientConnection::XsendURLRequest(const juce::String& url, const juce::String& method,
                                                   const juce::String& headers, const juce::String& body, int& status,
                                                   bool& jsonOK)
{
    return xperformSync({ url, false, method, headers, body }, status, jsonOK);
}

juce::String XURLClientConnection::xperformSync(const Request& request, int& status, bool& jsonOK)
{
    // Parsed outside the lock, stored under it: requests may come from several threads, and
    // the lookups read the value under the lock.
    juce::var json;
    const juce::String reply = xperform(request, status, jsonOK, json);
    if (reply.isNotEmpty())
    {
        const juce::ScopedLock lock(m_lock);
        m_syncJSON = json;
    }
    return reply;
}

size_t XURLClientConnection::Request::bytes() const
{
    return url.getNumBytesAsUTF8() + method.getNumBytesAsUTF8() + headers.getNumBytesAsUTF8() + body.getNumBytesAsUTF8();
}

bool XURLClientConnection::xenqueue(Request request)
{
    const juce::String url = request.url;
    const size_t size = request.bytes();
    const juce::int64 key = url.hashCode64();
    // A listener may queue from the thread itself, which must not wait for its own end; every
    // other caller starts one at a time, so that a second finds the flag the first has set.
    const bool onOwnThread = juce::Thread::getCurrentThreadId() == getThreadId();
    std::optional<juce::ScopedLock> start;
    if (! onOwnThread)
        start.emplace(m_startLock);
    {
        const juce::ScopedLock lock(m_lock);
        if (m_queue.contains(key))
            return false;
        if (m_queue.size() >= C_maxQueuedRequests || size > C_maxQueuedBytes - m_queuedBytes)
            return false;
        // A thread that has not decided to end looks at the queue again before it does.
        if (m_running)
        {
            m_queue.set(key, std::move(request));
            m_queuedBytes += size;
            return true;
        }
        if (onOwnThread)
        {
            // The client is stopping: an entry left behind would wait for ever.
            XLogger::Xlog(XLOG_ERROR, "XURLClientConnection::xenqueue: the client is stopping; refused " + url);
            return false;
        }
        m_queue.set(key, std::move(request));
        m_queuedBytes += size;
    }
    // The thread that cleared the flag may still be between its last use of the lock and its
    // end (or finishing the request under way when the client was stopped); a thread that still
    // runs is not started again, so its end is waited for.
    if (! waitForThreadToExit(C_timeoutMs * 2 + 1000))
    {
        const juce::ScopedLock lock(m_lock);
        if (m_queue.contains(key))
        {
            m_queuedBytes -= m_queue[key].bytes();
            m_queue.remove(key);
        }
        XLogger::Xlog(XLOG_ERROR, "XURLClientConnection::xenqueue: the last request does not end; refused " + url);
        return false;
    }
    {
        const juce::ScopedLock lock(m_lock);
        m_running = true;
    }
    startThread();
    return true;
}

bool XURLClientConnection::XaddAsyncURLCall(const juce::String& url, bool get)
{
    return xenqueue({ url, get, {}, {}, {} });
}

bool XURLClientConnection::XaddAsyncURLGetRequest(const juce::String& url)
{
    return XaddAsyncURLCall(url, true);
}

bool XURLClientConnection::XaddAsyncURLRequest(const juce::String& url, const juce::String& method,
                                               const juce::String& headers, const juce::String& body)
{
    return xenqueue({ url, false, method, headers, body });
}

void XURLClientConnection::run()
{
    // The flag was set by the start; a stop that came before this thread ran has cleared it.
    for (;;)
    {
        Request request;
        {
            const juce::ScopedLock lock(m_lock);
            juce::HashMap<juce::int64, Request>::Iterator first(m_queue);
            if (!m_running || threadShouldExit() || !first.next())
            {
                // Decided under the lock: from here on a new request starts a new thread.
                m_running = false;
                return;
            }
            request = first.getValue();
            m_queuedBytes -= request.bytes();
            m_queue.remove(first.getKey());
        }
        int status = 0;
        bool jsonOK = false;
        juce::var json;
        const juce::String reply = xperform(request, status, jsonOK, json);
        {
            const juce::ScopedLock lock(m_lock);
            if (jsonOK || reply.isNotEmpty())
                m_asyncJSON = json;
        }
        m_listeners.call([&](XURLConnectionListener& listener) {
            listener.XURLCompleted(m_clientID, request.url, request.get, status, jsonOK, reply);
        });
        wait(C_pauseMs);
    }
}

bool XURLClientConnection::XgetJSONReply(bool background, juce::var& value) const
{
    const juce::ScopedLock lock(m_lock);
    value = background ? m_asyncJSON : m_syncJSON;
    return true;
}

const juce::var* XURLClientConnection::xfirstArrayElement(const juce::String& name, bool background) const
{
    const juce::var& json = background ? m_asyncJSON : m_syncJSON;
    auto* object = json.getDynamicObject();
    if (object == nullptr || !object->hasProperty(name))
        return nullptr;
    const juce::var& property = object->getProperty(name);
    if (!property.isArray() || property.size() < 1)
        return nullptr;
    return &property[0];
}

bool XURLClientConnection::XgetJSONStringAttribute(const juce::String& name, bool background,
                                                   juce::String& value) const
{
    const juce::ScopedLock lock(m_lock);
    const juce::var* first = xfirstArrayElement(name, background);
    value = first != nullptr && first->isString() ? first->toString() : juce::String();
    return first != nullptr && first->isString();
}

bool XURLClientConnection::XgetJSONIntegerAttribute(const juce::String& name, bool background, int& value) const
{
    const juce::ScopedLock lock(m_lock);
    const juce::var* first = xfirstArrayElement(name, background);
    // A number beyond an int is no integer here: narrowed, it would be another number.
    const bool found = first != nullptr && first->isInt();
    value = found ? static_cast<int>(*first) : 0;
    return found;
}

bool XURLClientConnection::XgetJSONDoubleAttribute(const juce::String& name, bool background, double& value) const
{
    const juce::ScopedLock lock(m_lock);
    const juce::var* first = xfirstArrayElement(name, background);
    const bool found = first != nullptr && first->isDouble();
    value = found ? static_cast<double>(*first) : 0.0;
    return found;
}
