#pragma once
// The socket work shared by the pools' outgoing TCP connections: connecting with a time-out,
// telling a connection whose peer has gone from a quiet one, and writing a whole message with
// a bounded wait for each part. Reading goes through XSocketIO.
#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

class XTCPClientSocketIO
{
public:
    XTCPClientSocketIO() = delete;

    /** A socket connected to host and port within timeoutMs, or null. */
    static std::unique_ptr<juce::StreamingSocket> Xconnect(const juce::String& host, int port, int timeoutMs);

    /** True when the peer has closed or reset the connection (or the socket failed): the
        connection can carry nothing more and must be made again. A quiet connection, or one
        with unread bytes waiting, is not gone. */
    static bool XisPeerGone(const juce::StreamingSocket* socket);

    enum class WriteOutcome
    {
        written,  // every byte went out
        timedOut, // the peer took no more bytes within the wait
        failed    // the socket is missing, closed or reported an error
    };

    /** Writes all bytes, waiting at most waitMs each time for the socket to take more;
        partial writes continue with the rest. lastResult receives the last write's result
        (-1 after an error, 0 when a wait ran out before anything more was written). Never
        raises SIGPIPE. */
    static WriteOutcome XwriteAll(juce::StreamingSocket* socket, const void* data, size_t length, int waitMs,
                                  int& lastResult);

    /** As XwriteAll, from the byte at written on; written moves on with every part that goes
        out. A retry on the same connection after a wait ran out mid-message goes on from
        there: written again from its first byte, the message would reach the peer with its
        beginning twice. On a new connection the caller starts again at 0. */
    static WriteOutcome XwriteRest(juce::StreamingSocket* socket, const void* data, size_t length, size_t& written,
                                   int waitMs, int& lastResult);

    /** Reads and drops what is waiting on the socket without waiting, in chunks of chunkSize,
        for as long as each read fills a whole chunk. */
    static void XdiscardWaiting(juce::StreamingSocket* socket, size_t chunkSize);
};
