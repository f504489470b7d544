#pragma once
// Reading and writing a connected stream socket with bounded waits. The sockets are JUCE
// sockets; these helpers work on their handles so that a closed peer is told apart from a
// quiet one (JUCE answers 0 for both) and so that a write never blocks longer than its wait
// for the peer to accept the next part.
#include <cstddef>

class XSocketIO
{
public:
    XSocketIO() = delete;

    /** Waits at most waitMs for data and reads what is there, at most maxBytes. Answers the
        bytes read, 0 when nothing came within the wait, or -1 when the peer closed the
        connection or the socket failed. */
    static int XreadAvailable(int handle, void* buffer, size_t maxBytes, int waitMs);

    /** Readies a connection for XreadWaiting: blocking reads that give up after waitMs, and
        small frames sent at once (TCP_NODELAY), not held back until the peer acknowledges the
        previous one. waitMs must be more than 0 (a receive time-out of 0 would wait for ever).
        False when the socket refuses; it is then left as it was. */
    static bool XsetReadWait(int handle, int waitMs);

    /** One read of a socket readied by XsetReadWait: waits at most its wait for data and
        reads what is there, at most maxBytes, in a single system call (a wait for readiness
        and a read after it were two on every request). Answers as XreadAvailable does. */
    static int XreadWaiting(int handle, void* buffer, size_t maxBytes);

    /** Writes all bytes, waiting at most waitMs each time for the socket to accept more;
        partial writes continue with the rest. False when a wait runs out or a write fails.
        Never raises SIGPIPE. */
    static bool XwriteAll(int handle, const void* data, size_t length, int waitMs);

    /** Ends both directions of the connection at once (the handle stays open until its
        socket is deleted), so that a peer learns of the close immediately and a thread
        blocked on the socket wakes. */
    static void XshutdownConnection(int handle);

    /** Waits at most waitMs until the socket can take bytes: 1 ready, 0 not within the wait,
        -1 failed. Unlike JUCE's own wait it does not contend with a thread that is waiting
        to read the same socket. */
    static int XwaitUntilWritable(int handle, int waitMs);

    /** The local port a socket is bound to, 0 when it has none. */
    static int XgetLocalPort(int handle);
};
