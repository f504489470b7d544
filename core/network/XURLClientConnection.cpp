#include "network/XURLClientConnection.h"

#include "foundation/XUtility.h"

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

juce::String XURLClientConnection::xperform(const Request& request, int& status, bool& jsonOK, juce::var& json)
{
    jsonOK = false;
    status = 0;
    juce::URL url(request.url);
    if (!request.get)
        url = url.withPOSTData(request.body);
    // The options cannot be assigned, so the optional parts are chosen as they are made;
    // empty headers and an empty method leave JUCE's own choice.
    const auto options = juce::URL::InputStreamOptions(request.get ? juce::URL::ParameterHandling::inAddress
                                                                   : juce::URL::ParameterHandling::inPostData)
                             .withConnectionTimeoutMs(C_timeoutMs)
                             .withStatusCode(&status)
                             .withExtraHeaders(request.get ? juce::String() : request.headers)
                             .withHttpRequestCmd(request.get || request.method.isEmpty()
                                                     ? juce::String(request.get ? "GET" : "POST")
                                                     : request.method);

    std::unique_ptr<juce::InputStream> stream = url.createInputStream(options);
    auto* web = dynamic_cast<juce::WebInputStream*>(stream.get());
    if (stream == nullptr || (web != nullptr && web->isError()))
        return {};
    const juce::int64 total = stream->getTotalLength();
    if (total <= 0)
        return {};
    juce::MemoryBlock bytes;
    const auto read = stream->readIntoMemoryBlock(bytes, total);
    if (read <= 0)
        return {};

    const juce::String reply = juce::String::fromUTF8(static_cast<const char*>(bytes.getData()),
                                                      static_cast<int>(bytes.getSize()));
    juce::var parsed;
    jsonOK = juce::JSON::parse(XUtility::XunescapeString(reply), parsed).wasOk();
    json = parsed;
    return reply;
}

juce::String XURLClientConnection::XcallURL(const juce::String& url, bool get, int& status, bool& jsonOK)
{
    Request request;
    request.url = url;
    request.get = get;
    return xperform(request, status, jsonOK, m_syncJSON);
}

juce::String XURLClientConnection::XsendURLGetRequest(const juce::String& url, int& status, bool& jsonOK)
{
    return XcallURL(url, true, status, jsonOK);
}

juce::String XURLClientConnection::XsendURLRequest(const juce::String& url, const juce::String& method,
                                                   const juce::String& headers, const juce::String& body, int& status,
                                                   bool& jsonOK)
{
    return xperform({ url, false, method, headers, body }, status, jsonOK, m_syncJSON);
}

bool XURLClientConnection::xenqueue(Request request)
{
    const juce::ScopedLock lock(m_lock);
    const juce::int64 key = request.url.hashCode64();
    if (m_queue.contains(key))
        return false;
    m_queue.set(key, std::move(request));
    if (!isThreadRunning())
    {
        m_running = true;
        startThread();
    }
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
    {
        const juce::ScopedLock lock(m_lock);
        m_running = true;
    }
    for (;;)
    {
        Request request;
        {
            const juce::ScopedLock lock(m_lock);
            if (!m_running || threadShouldExit())
                return;
            juce::HashMap<juce::int64, Request>::Iterator first(m_queue);
            if (!first.next())
            {
                m_running = false;
                return;
            }
            request = first.getValue();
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
    const bool found = first != nullptr && (first->isInt() || first->isInt64());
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
