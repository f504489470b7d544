#pragma once
// HTTP requests to devices that answer in JSON: synchronous GET, POST and custom-method
// requests on the caller's thread, and a queue of requests that a thread of its own runs one
// at a time, reporting each to the listeners.
//
// No time-out of its own is set: an "http:" request waits as long as JUCE's web stream waits
// by default (C_timeoutMs, 30000 ms, for the connect and for each wait for reply bytes), and the
// other schemes use that stream with its defaults. A reply without a known length, or one the
// server reports as an error, is the empty text; so is a reply that announces more than
// C_maxReplyBytes, which is not read at all, so that a peer cannot make the client hold memory
// without bound. A reply that is one quoted text with escaped quotes inside is unescaped before
// it is parsed as JSON.
//
// An "http:" request is written by the class itself, a plain HTTP/1.1 request on a socket of
// its own (one connection per request, "Connection: close"), so that the body follows the
// blank line after the head byte for byte, with a Content-Length that is its own: the stream
// of the JUCE version in use wrote one blank line too many before a body, and a server that
// reads Content-Length bytes missed the body's last two. Other schemes go to JUCE's stream.
// Redirects are followed (at most C_maxRedirects), with the same request.
#include "network/XConcurrentListenerList.h"

#include <juce_core/juce_core.h>

#include <atomic>

class XURLConnectionListener
{
public:
    virtual ~XURLConnectionListener() = default;
    /** A queued request finished (on the client's thread). */
    virtual void XURLCompleted(int clientID, const juce::String& url, bool get, int status, bool& jsonOK,
                               const juce::String& reply) = 0;
    /** A chunk of a background reply of the curl client arrived. */
    virtual void XHTTPAsyncMessageHandler(int clientID, int status, const juce::String& reply) {}
};

class XURLClientConnection : public juce::Thread
{
public:
    XURLClientConnection();
    /** Ends the queue's thread after the request under way. */
    ~XURLClientConnection() override;

    void XaddURLListener(XURLConnectionListener* listener) { m_listeners.add(listener); }
    void XremoveURLListener(XURLConnectionListener* listener) { m_listeners.remove(listener); }
    void XsetClientId(int clientID) { m_clientID = clientID; }
    int XgetClientId() const { return m_clientID; }
    /** The queue's thread ends after the request it is working on. */
    void XstopClient();

    /** A GET, or (get false) a POST without body. The reply text as read; empty on any
        failure. status is the HTTP status (0 without a connection). */
    juce::String XcallURL(const juce::String& url, bool get, int& status, bool& jsonOK);
    juce::String XsendURLGetRequest(const juce::String& url, int& status, bool& jsonOK);
    /** A POST of the body sent with the method (e.g. "PUT") and the extra header lines. */
    juce::String XsendURLRequest(const juce::String& url, const juce::String& method, const juce::String& headers,
                                 const juce::String& body, int& status, bool& jsonOK);

    /** Queue a request; false while the same URL is queued, or when the queue already holds
        C_maxQueuedRequests requests or the request would take it beyond C_maxQueuedBytes. */
    bool XaddAsyncURLCall(const juce::String& url, bool get);
    bool XaddAsyncURLGetRequest(const juce::String& url);
    bool XaddAsyncURLRequest(const juce::String& url, const juce::String& method, const juce::String& headers,
                             const juce::String& body);

    /** The JSON of the last background (or synchronous) reply; always true. */
    bool XgetJSONReply(bool background, juce::var& value) const;
    /** The first element of the array property name, when it is of the asked type; else the
        empty text or 0 and false. */
    bool XgetJSONStringAttribute(const juce::String& name, bool background, juce::String& value) const;
    bool XgetJSONIntegerAttribute(const juce::String& name, bool background, int& value) const;
    bool XgetJSONDoubleAttribute(const juce::String& name, bool background, double& value) const;

    void run() override;

    /** The default wait of JUCE's web stream, kept by the requests written here. */
    static constexpr int C_timeoutMs = 30000;
    static constexpr int C_pauseMs = 50;
    static constexpr int C_maxRedirects = 5;
    /** A reply that announces more is not read (the empty text). */
    static constexpr juce::int64 C_maxReplyBytes = 64 * 1024 * 1024;
    /** Most requests waiting in the queue, and most bytes of their URLs, methods, headers and
        bodies together. A driver keeps a request or two under way for its device, and a repeat
        of a queued URL is refused anyway; the requests, though, come from a driver's script,
        and each queued copy is held outside the script's own memory budget: a loop of requests
        to distinct URLs with large bodies grew the process by hundreds of MiB in a fraction of
        a second. A request beyond either bound is refused as a repeated URL is. */
    static constexpr int C_maxQueuedRequests = 64;
    static constexpr size_t C_maxQueuedBytes = 4 * 1024 * 1024;

private:
    struct Request
    {
        juce::String url;
        bool get = true;
        juce::String method, headers, body;
        /** The bytes the request holds, counted against C_maxQueuedBytes. */
        size_t bytes() const;
    };

    /** One request: the reply text, status and parsed JSON (json is left alone on failure). */
    static juce::String xperform(const Request& request, int& status, bool& jsonOK, juce::var& json);
    /** The reply body of an "http:" URL, read by Content-Length; ok once a reply head came. */
    static juce::String xperformHttp(const Request& request, const juce::String& url, int redirects, int& status,
                                     bool& ok);
    /** The same through JUCE's web stream, for the other schemes. */
    static juce::String xperformStream(const Request& request, const juce::String& url, int& status, bool& ok);
    /** A synchronous request; its JSON becomes the synchronous JSON value. */
    juce::String xperformSync(const Request& request, int& status, bool& jsonOK);
    bool xenqueue(Request request);
    const juce::var* xfirstArrayElement(const juce::String& name, bool background) const;

    juce::CriticalSection m_startLock; // one start of the queue's thread at a time, taken before m_lock
    juce::CriticalSection m_lock; // the queue, the running flag and both JSON values
    juce::HashMap<juce::int64, Request> m_queue { 101 };
    size_t m_queuedBytes = 0; // of the requests in m_queue
    XConcurrentListenerList<XURLConnectionListener> m_listeners;
    juce::var m_syncJSON;
    juce::var m_asyncJSON;
    std::atomic<int> m_clientID { 0 };
    /** Set by the start of the queue's thread, cleared under the lock when the thread decides to
        end (or by a stop): while it is set, a queued request is taken by the running thread. */
    bool m_running = false;
};
