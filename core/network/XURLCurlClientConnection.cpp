#include "network/XURLCurlClientConnection.h"

#include "foundation/XLogger.h"

#include <curl/curl.h>

#include <mutex>

juce::CriticalSection XURLCurlClientConnection::C_backgroundListLock;

namespace
{
CURL* easyOf(void* handle)
{
    return static_cast<CURL*>(handle);
}

CURLM* multiOf(void* handle)
{
    return static_cast<CURLM*>(handle);
}

/** The length of the longest prefix of bytes that does not end inside a UTF-8 character. */
size_t wholeCharacters(const std::string& bytes)
{
    const size_t size = bytes.size();
    for (size_t back = 1; back <= 4 && back <= size; ++back)
    {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}
} // namespace

XURLCurlClientConnection::XURLCurlClientConnection() : juce::Thread("URL Curl Connection Thread")
{
    // libcurl's global set-up is not thread-safe; it runs once, before the first handle.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const juce::ScopedLock lock(C_backgroundListLock);
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
    if (m_easy == nullptr || m_multi == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XURLCurlClientConnection: cannot make the curl handles");
        return;
    }
    curl_easy_setopt(easyOf(m_easy), CURLOPT_WRITEFUNCTION, &XURLCurlClientConnection::XcurlWriteFunction);
    curl_easy_setopt(easyOf(m_easy), CURLOPT_WRITEDATA, &m_reply);
    curl_easy_setopt(easyOf(m_easy), CURLOPT_NOSIGNAL, 1L);
    // Certificates and host names of TLS peers are checked, whatever the defaults of the
    // library build.
    curl_easy_setopt(easyOf(m_easy), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easyOf(m_easy), CURLOPT_SSL_VERIFYHOST, 2L);
}

XURLCurlClientConnection::~XURLCurlClientConnection()
{
    XstopClient();
    stopThread(C_stopWaitMs);
    const juce::ScopedLock lock(C_backgroundListLock);
    if (m_multi != nullptr && m_easy != nullptr)
        curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
    if (m_easy != nullptr)
        curl_easy_cleanup(easyOf(m_easy));
    if (m_multi != nullptr)
        curl_multi_cleanup(multiOf(m_multi));
    curl_slist_free_all(m_headers);
}

void XURLCurlClientConnection::XstopClient()
{
    {
        const juce::ScopedLock lock(C_backgroundListLock);
        m_active = false;
    }
    notify();
}

void XURLCurlClientConnection::XsetPassword(const juce::String& credentials)
{
    const juce::ScopedLock lock(C_backgroundListLock);
    m_credentials = credentials;
    if (m_easy == nullptr)
        return;
    curl_easy_setopt(easyOf(m_easy), CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
    curl_easy_setopt(easyOf(m_easy), CURLOPT_USERPWD, credentials.toRawUTF8());
}

void XURLCurlClientConnection::XsetTrustedCertificates(const juce::String& pemFile)
{
    const juce::ScopedLock lock(C_backgroundListLock);
    if (m_easy != nullptr)
        curl_easy_setopt(easyOf(m_easy), CURLOPT_CAINFO, pemFile.isEmpty() ? nullptr : pemFile.toRawUTF8());
}

size_t XURLCurlClientConnection::XcurlWriteFunction(char* data, size_t size, size_t count, void* target)
{
    const size_t bytes = size * count;
    const juce::ScopedLock lock(C_backgroundListLock);
    if (bytes == 0 || target == nullptr)
        return bytes;
    auto* reply = static_cast<std::string*>(target);
    // The reply is the peer's: held without a bound, a peer that streams gigabytes would take
    // the process's memory, and an allocation that fails must not throw through libcurl.
    if (reply->size() + bytes > C_maxReplyBytes)
    {
        XLogger::Xlog(XLOG_ERROR, "XURLCurlClientConnection::XcurlWriteFunction: Reply exceeds "
                                      + juce::String(static_cast<juce::int64>(C_maxReplyBytes))
                                      + " bytes. Transfer aborted");
        return 0;
    }
    try
    {
        // Appended, never replaced: libcurl hands one reply over in as many chunks as it
        // likes, several within one transfer step.
        reply->append(data, bytes);
    }
    catch (...)
    {
        XLogger::Xlog(XLOG_ERROR, "XURLCurlClientConnection::XcurlWriteFunction: No memory for the reply. Transfer aborted");
        return 0;
    }
    return bytes;
}

void XURLCurlClientConnection::xsetRequest(const juce::String& url, const juce::String& method,
                                           const juce::String& header, const juce::String& body, bool background)
{
    CURL* easy = easyOf(m_easy);
    curl_slist_free_all(m_headers);
    m_headers = header.trim().isEmpty() ? nullptr : curl_slist_append(nullptr, header.trim().toRawUTF8());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(easy, CURLOPT_URL, url.toRawUTF8());
    // The body always goes as POST fields, also when it is empty; the method, when given,
    // replaces POST on the request line. Copied by libcurl: the text need not outlive this call.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.getNumBytesAsUTF8()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.toRawUTF8());
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.isEmpty() ? nullptr : method.toRawUTF8());
    // A synchronous request holds the lock of every curl client of the process: a peer that
    // never answers must not hold them all for ever.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, background ? 0L : static_cast<long>(C_requestTimeoutMs));
    m_reply.clear();
}

juce::String XURLCurlClientConnection::xtakeReply(bool final)
{
    const size_t whole = final ? m_reply.size() : wholeCharacters(m_reply);
    const juce::String text = juce::String::fromUTF8(m_reply.data(), static_cast<int>(whole));
    m_reply.erase(0, whole);
    return text;
}

juce::String XURLCurlClientConnection::XsendURLRequest(const juce::String& url, const juce::String& method,
                                                       const juce::String& header, const juce::String& body,
                                                       int& status)
{
    const juce::ScopedLock lock(C_backgroundListLock);
    status = 400;
    if (m_runningTransfers != 0 || m_active || m_easy == nullptr)
        return {};
    xsetRequest(url, method, header, body, false);
    const CURLcode result = curl_easy_perform(easyOf(m_easy));
    const juce::String reply = xtakeReply(true);
    if (result != CURLE_OK || reply.isEmpty())
        return {};
    status = 200;
    return reply;
}

bool XURLCurlClientConnection::XisTransferRunning() const
{
    const juce::ScopedLock lock(C_backgroundListLock);
    return m_active || m_runningTransfers != 0;
}

bool XURLCurlClientConnection::XsendAsyncURLRequest(const juce::String& url, const juce::String& method,
                                                    const juce::String& header, const juce::String& body)
{
    if (XisTransferRunning())
    {
        XLogger::Xlog(XLOG_ERROR, "XURLCurlClientConnection::XsendAsyncURLRequest: a background transfer is "
                                  "still running; refused " + url);
        return false;
    }
    // The thread of the last transfer may be between its last use of the lock and its end.
    waitForThreadToExit(C_stopWaitMs);

    const juce::ScopedLock lock(C_backgroundListLock);
    if (m_active || m_runningTransfers != 0 || m_easy == nullptr || isThreadRunning())
        return false;
    xsetRequest(url, method, header, body, true);
    if (curl_multi_add_handle(multiOf(m_multi), easyOf(m_easy)) != CURLM_OK)
    {
        XLogger::Xlog(XLOG_ERROR, "XURLCurlClientConnection::XsendAsyncURLRequest: cannot start " + url);
        return false;
    }
    // Marked running before the thread starts, so that a synchronous request made at once
    // is refused instead of reusing the handle the transfer owns.
    m_active = true;
    m_runningTransfers = 1;
    startThread();
    return true;
}

void XURLCurlClientConnection::run()
{
    for (;;)
    {
        juce::String chunk;
        {
            const juce::ScopedLock lock(C_backgroundListLock);
            if (!m_active || m_runningTransfers == 0)
                break;
            int running = 0;
            curl_multi_perform(multiOf(m_multi), &running);
            m_runningTransfers = running;
            chunk = xtakeReply(running == 0);
        }
        if (chunk.isNotEmpty())
            m_listeners.call([&](XURLConnectionListener& listener) {
                listener.XHTTPAsyncMessageHandler(m_clientID, 200, chunk);
            });
        if (!threadShouldExit())
            wait(C_passMs);
    }

    // The listeners hear only of replies: a transfer that failed ends without a call.
    const juce::ScopedLock lock(C_backgroundListLock);
    curl_multi_remove_handle(multiOf(m_multi), easyOf(m_easy));
    m_reply.clear();
    // Only now idle: whoever waits for the end of the transfer has had every call.
    m_runningTransfers = 0;
    m_active = false;
}
