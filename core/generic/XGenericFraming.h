#pragma once
// How the received bytes of a described protocol are cut into messages, as pure functions over
// the bytes a receiver holds. The generic TCP connections and the generic UDP server keep a
// 1024-byte buffer each, append what they read, and after every read ask XfindNextGenericFrame
// where the next message is:
//
//   XMessage       the message is held[start .. start + length - 1]; remove the first
//                  `consumed` bytes afterwards (later bytes stay for the next message, so several
//                  messages in one read come out one per call).
//   XNeedMoreBytes no complete message yet; the first `consumed` bytes can never belong to one
//                  and may be dropped now. The receiver keeps the rest while its read goes on
//                  (on TCP until a pause as long as its time-out, on UDP for the one datagram
//                  a call may wait for, which joins the bytes held after the last message); a
//                  read that ends without a message, or a full buffer (1024 bytes) without
//                  one, drops the held bytes, so the beginning of a frame never joins the
//                  bytes of a later read.
//   XNoMessages    this framing never delivers a message: kinds 0 (none), 3 (fixed length),
//                  5 and 6 (length in message), any unknown kind, and kinds 1 and 2 with an
//                  empty start or stop sequence. `consumed` is everything held.
//
// The rules per kind:
//   1 start and stop bytes: the message runs from the first byte of the first start sequence
//     through the first byte of the first stop sequence that begins at or after the byte
//     following the start sequence; a stop sequence before the start is never taken.
//   2 stop bytes only: from the first held byte through the first byte of the first stop
//     sequence.
//   4 one network read per message: everything held is the message; call it after each read.
// With a stop sequence of more than one byte the message ends at the first stop byte and only
// that byte is consumed: the other stop bytes stay at the head of the held bytes (kind 2 makes
// them the first bytes of the next message; kind 1 skips them while it looks for the next
// start). Described messages that end in such a sequence carry its other bytes as the first
// field of the message that follows, or leave them to be skipped.
#include <juce_core/juce_core.h>

class XGenericProtocolDescription;

struct XGenericFrameCut
{
    enum Kind
    {
        XNeedMoreBytes,
        XMessage,
        XNoMessages
    };

    Kind kind = XNeedMoreBytes;
    int start = 0;
    int length = 0;
    int consumed = 0;
};

/** The receive buffer of one connection or server. */
static constexpr int C_genericReceiveBufferSize = 1024;

/** The next message among the held bytes by the framing kind and its sequences. */
XGenericFrameCut XfindNextGenericFrame(int frameType, const unsigned char* startBytes, int startCount,
                                       const unsigned char* stopBytes, int stopCount, const unsigned char* held,
                                       int heldCount);

/** The same with the framing of a description (null: no messages). */
XGenericFrameCut XfindNextGenericFrame(const XGenericProtocolDescription* description, const unsigned char* held,
                                       int heldCount);

/** A receiver's own copy of a description's framing: the kind and its start and stop
    sequences, taken when the connection or server is made. Each reader thread cuts its stream
    with its own copy, so it never reads the description (which its owner may edit, reload or
    delete) while it receives, and no two readers share anything but their listeners. */
class XGenericFraming
{
public:
    /** Delivers no messages. */
    XGenericFraming() = default;
    /** The framing of the description as it is now; null delivers no messages. */
    explicit XGenericFraming(const XGenericProtocolDescription* description);

    XGenericFrameCut XfindNext(const unsigned char* held, int heldCount) const;
    /** One network read per message (kind 4): there is never a message among held bytes alone. */
    bool XisOneReadPerMessage() const;
    /** Whether this framing ever delivers a message (XNoMessages for every input otherwise). */
    bool XdeliversMessages() const;
    /** The framing kind (FRAME_TYPE) it cuts by. */
    int XgetFrameType() const { return m_frameType; }

private:
    int m_frameType = 0;
    juce::MemoryBlock m_startBytes;
    juce::MemoryBlock m_stopBytes;
};

/** Whether the framing kind of the description ever delivers a message. */
bool XgenericFramingDelivers(const XGenericProtocolDescription* description);
