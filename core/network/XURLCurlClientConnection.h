#pragma once
// HTTP requests through libcurl (OpenSSL build): synchronous requests on the caller's thread
// with the easy interface, and one background transfer at a time driven by a thread of its
// own with the multi interface, whose reply is reported to the listeners chunk by chunk as it
// arrives (XHTTPAsyncMessageHandler). Optional basic authentication; TLS certificates and
// host names are always verified (against the system's trusted certificates unless
// XsetTrustedCertificates names a file).
//
// Status values are not HTTP statuses: a synchronous request gives 200 for a non-empty reply
// and 400 for a failed transfer or an empty reply; each chunk of a background reply comes
// with 200, and a background transfer that fails ends without a call.
//
// Every request sends its body as POST fields (also an empty one); a method, when given, is
// sent in place of POST. A synchronous request gives up after C_requestTimeoutMs, as it holds
// the lock of all curl clients; the background transfer has no bound of its own. The reply
// held at any time (a synchronous reply whole, or what a background transfer step brought) is
// at most C_maxReplyBytes: a peer that sends more fails the transfer (status 400).
//
// One lock for all curl clients of the process (C_backgroundListLock) guards the reply
// buffers, the flags and every use of the handles: a synchronous transfer holds it from start
// to end, so the background loops of all clients wait meanwhile; while this client's
// background transfer runs, its synchronous requests are refused at once with 400, without
// touching the network. Listeners are called on the background thread without the lock.
#include "foundation/XUtility.h"
#include "network/XConcurrentListenerList.h"
#include "network/XURLClientConnection.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

struct curl_slist;

class XURLCurlClientConnection : public juce::Thread
{
public:
    XURLCurlClientConnection();
    /** Ends the background transfer and frees the handles. */
    ~XURLCurlClientConnection() override;

    void XaddURLListener(XURLConnectionListener* listener) { m_listeners.add(listener); }
    void XremoveURLListener(XURLConnectionListener* listener) { m_listeners.remove(listener); }
    void XsetClientId(int clientID) { m_clientID = clientID; }
    int XgetClientId() const { return m_clientID; }
    /** The background loop ends at its next pass; what has not been reported is dropped. */
    void XstopClient();

    /** Basic authentication with the text as "user:password", whatever it holds (an empty
        text sends empty credentials). */
    void XsetPassword(const juce::String& credentials);
    /** A PEM file of the certificates to trust instead of the system's; empty: the system's. */
    void XsetTrustedCertificates(const juce::String& pemFile);

    /** One request with the method (empty: POST), one extra header line (may be empty) and the
        body as POST fields. The whole reply; status 200, or 400 and the empty text (failed,
        empty, or a background transfer of this client running). */
    juce::String XsendURLRequest(const juce::String& url, const juce::String& method, const juce::String& header,
                                 const juce::String& body, int& status);
    /** Starts the background transfer; false (logged) while one is still running. */
    bool XsendAsyncURLRequest(const juce::String& url, const juce::String& method, const juce::String& header,
                              const juce::String& body);
    /** True from XsendAsyncURLRequest until the background transfer has ended and the
        listeners have had every call about it. */
    bool XisTransferRunning() const;

    /** libcurl's write callback: appends the bytes to the reply buffer target points to.
        Answers 0, which fails the transfer, when the buffer would pass C_maxReplyBytes or
        cannot grow: nothing is thrown through libcurl. */
    static size_t XcurlWriteFunction(char* data, size_t size, size_t count, void* target);

    void run() override;

    static constexpr int C_passMs = 20;
    /** Bound of a whole synchronous request (the background transfer is a stream: none). */
    static constexpr int C_requestTimeoutMs = 30000;
    static constexpr int C_stopWaitMs = 5000;
    /** The most reply bytes held: the bound of every document taken from a peer. */
    static constexpr size_t C_maxReplyBytes = static_cast<size_t>(XUtility::C_maxDocumentSize);

private:
    /** The four request options on the easy handle; under the lock. */
    void xsetRequest(const juce::String& url, const juce::String& method, const juce::String& header,
                     const juce::String& body, bool background);
    /** The reply bytes that form whole UTF-8 characters (all of them when final), removed
        from the buffer; under the lock. */
    juce::String xtakeReply(bool final);

    std::atomic<int> m_clientID { 0 };
    bool m_active = false;
    int m_runningTransfers = 0;
    std::string m_reply; // bytes, as libcurl delivered them
    juce::String m_credentials;
    void* m_easy = nullptr;  // CURL*
    void* m_multi = nullptr; // CURLM*
    curl_slist* m_headers = nullptr;
    XConcurrentListenerList<XURLConnectionListener> m_listeners;

    static juce::CriticalSection C_backgroundListLock;
};
