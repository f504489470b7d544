#pragma once
// One frame of the Dravik protocol:
//
//   ESC (0x1B), the command word, a blank, optionally "<" ID ">", segments joined by ";", CR
//
// where a segment is a target beginning with "/", ":" and the data. The command fixes the form
// of the data of all segments: decimal text (numeric), NUL-terminated text (string) or
// byte-stuffed bytes (binary, one segment per frame). A message object builds one outgoing
// frame in a buffer of its own and, independently, reads a received frame in place.
//
// A message is used by one thread at a time. The static tables are constant except the
// system-target strings and hash map, which are built once, thread-safely, on first use.
#include "protocol/XDravikProtocolTypes.h"
#include "protocol/XDravikSystemTarget.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

class XDravikMessage
{
public:
    XDravikMessage() = default;
    virtual ~XDravikMessage() = default;

    /** True when the command may be used with this form: never "*" (logged), always "Ok",
        any other command when its data form is this one. */
    virtual bool XvalidateMessageCommandType(OrvaneDravikCommandID command) const = 0;

    // ---- Building -----------------------------------------------------------------------

    /** Starts a new outgoing frame in a fresh 128-byte buffer; an ID of 0 is not written.
        False, with the message unchanged, when the command does not fit this form. */
    bool XinitializeMessage(OrvaneDravikCommandID command, uint32_t messageID = 0);

    /** Starts the next frame of the same command, reusing the buffer (every 3602nd call
        takes a fresh 128-byte buffer so that one large frame does not pin a large buffer).
        A message without a frame is initialised. False, with a line, for another command than
        the frame's, or, before it has a frame, than the command last read (none for a new
        message). */
    bool XresetMessage(OrvaneDravikCommandID command, uint32_t messageID = 0);

    /** Appends one segment. Returns the segment count (8 bits, wraps after 255), 0 when the
        message has no frame or refuses the command, the target or the data: whatever the
        reader would refuse or read otherwise (a target that does not begin with "/", a
        delimiter that would end the target or the data early, a target or numeric or string
        data that is not valid UTF-8; binary data takes any bytes). A refused segment leaves
        the frame as it was. The frame is complete, ending in CR, after every call. */
    uint8_t XaddSegment(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                        const void* data, uint32_t dataLength);

    /** XaddSegment with the text of a system target. */
    uint8_t XaddSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                              const void* data, uint32_t dataLength);

    /** The outgoing frame and its length (null and 0 before the first initialisation). */
    const char* XgetOutgoingMessageBuffer(uint32_t& length) const;
    /** Size of the outgoing buffer, a multiple of 128 (0 before the first initialisation). */
    uint32_t XgetOutgoingBufferCapacity() const { return m_outgoingCapacity; }

    OrvaneDravikCommandID XgetMessageCommandID() const { return m_command; }
    uint32_t XgetMessageID() const { return m_messageID; }
    uint8_t XgetNumberOfSegments() const { return m_segmentCount; }
    OrvaneMessageResultCode XgetMessageResultCode() const { return m_resultCode; }
    void XsetMessageResultCode(OrvaneMessageResultCode code) { m_resultCode = code; }

    // ---- Reading ------------------------------------------------------------------------

    /** Binds a received frame (not copied: the caller keeps it alive and unchanged while it
        reads) and positions the reader on the first segment. Sets the command and ID read. */
    bool XinterpretMessageBuffer(const void* frame, uint32_t length);

    /** Hands out the next segment: target and data point into the frame (binary data into a
        block of this message, valid until the next read). Empty data is null with length 0.
        False after the last segment or on a malformed one. The target, and numeric or string
        data, are text: when they are not valid UTF-8 (XUtility::XisValidUTF8) the segment is
        malformed, nothing of it is handed out and the rest of the frame is not read. Binary
        data that is cut short or damaged is handed out as far as it decoded, with
        XisLastSegmentTruncated set. */
    bool XinterpretNextSegment(const char*& target, uint32_t& targetLength, const char*& data,
                               uint32_t& dataLength);

    /** True when the binary data of the frame being read was cut short or malformed: its
        segment held only what decoded before the failing block. Set when that segment is read
        and kept until the next frame is bound; readers that must have the whole data refuse
        such a segment (the service answers the request with an error). */
    bool XisLastSegmentTruncated() const { return m_lastSegmentTruncated; }

    /** The command of a received frame: ESC first, CR last, a known word followed by a blank;
        0 for anything else (never "*"). */
    static OrvaneDravikCommandID XobtainValidateCommandID(const void* frame, uint32_t length);

    // ---- System targets -----------------------------------------------------------------

    /** Builds the system-target strings and hash map; runs once, later calls return at once.
        Every operation that needs the tables calls it. */
    static void XinitializeSubSystem();

    /** The text of a system target; an empty text for a number that is no row. */
    static const juce::String& XgetSystemTarget(uint32_t target);

    /** The system target whose text is exactly the given bytes, or DravikTarget_NotFound
        (also, with a log line, for a null target, length 0 or more than 200 bytes). The
        second form also hands out the text's 64-bit string hash (juce::String::hashCode64 of
        the bytes taken as UTF-8), 0 when the input is refused. */
    static OrvaneSystemTargetID XdetermineTargetID(const char* target, uint32_t length);
    static OrvaneSystemTargetID XdetermineTargetID(const char* target, uint32_t length, juce::int64& hash);

    /** The kind of a target by its prefix; a prefix matches only when more follows it. */
    static OrvaneDravikTargetType XdetermineTargetType(const char* target, uint32_t length);

    /** True for a target that starts with "/Int/" and is longer than it. */
    static bool XisInternalTarget(const char* target, uint32_t length);

    /** Splits a file-chunk target "<path>[<start> <end> <total>]": numbers receives start, end
        and total, pathLength the length of the path before the "[". True only when
        start < end <= total and end - start <= 1048576. */
    static bool XinterpretFileTargetInfo(const char* target, uint32_t length, uint32_t& pathLength,
                                         juce::Array<uint32_t>& numbers);

    // ---- Static tables ------------------------------------------------------------------

    static const char* const C_protocolCommand[DravikCommand_Count];
    static const uint8_t C_protocolCommandMsgType[DravikCommand_Count];
    static const uint8_t C_protocolCommandSize[DravikCommand_Count];
    static constexpr uint8_t C_protocolCommandMaxSize = 12;
    static std::atomic<bool> C_protocolInitialized;

    static const char* const C_systemTarget[C_systemTargetCount];
    static const uint8_t C_systemTargetSize[C_systemTargetCount];
    /** Built by XinitializeSubSystem: one string per row, and the map from the 64-bit hash of
        a row's text to the row number + 1. Null before. */
    static const juce::String* C_systemTargetString;
    static const juce::HashMap<juce::int64, int>* C_systemTargetHashMap;

    static constexpr const char* C_internalTargetPrefix = "/Int/";
    static constexpr const char* C_systemTargetPrefix = "/Sys/";
    static constexpr const char* C_deviceTargetPrefix = "/Dev/";
    static constexpr const char* C_dspControlTargetPrefix = "/DSP/";
    static constexpr const char* C_dspBinaryTargetPrefix = "/D_B/";
    static constexpr const char* C_ctlControlTargetPrefix = "/CTL";

    /** Destination MAC text of messages for all devices. */
    static constexpr const char* C_systemBroadcastMac = "00-00-00-00-00-00";
    static const juce::String C_systemBroadcastMacString;

    /** Largest target a lookup accepts. */
    static constexpr uint32_t C_maxTargetLookupLength = 200;
    /** Largest part of a file one chunk target may address. */
    static constexpr uint32_t C_maxFileChunkSize = 0x100000;

protected:
    /** Reads one segment's data at the read position and moves the position past it. */
    virtual bool xreadData(const char*& data, uint32_t& dataLength) = 0;
    /** Appends a segment's data and the final CR. */
    virtual bool xwriteData(const juce::String& text) = 0;
    virtual bool xwriteData(const void* data, uint32_t dataLength) = 0;

    /** Grows the outgoing buffer to at least size bytes (rounded up to a multiple of 128),
        keeping its content. False when the size cannot be had. */
    bool xextendMessageBuffer(uint64_t size);

    /** Shared validation of the three forms. */
    static bool xvalidateCommandForForm(OrvaneDravikCommandID command, OrvaneDravikMessageType form,
                                        const char* logLine);

    /** Appends bytes to the outgoing frame; the caller has extended the buffer. */
    void xappend(const void* bytes, uint32_t count);
    void xappendByte(uint8_t byte) { m_outgoing[m_outgoingLength++] = byte; }
    /** How many bytes the outgoing frame holds. */
    uint32_t xoutgoingLength() const { return m_outgoingLength; }

    /** Whether segments may follow a first one (not in a binary frame). */
    bool m_multipleSegments = true;

    // Reading state: the frame is borrowed from the caller.
    const uint8_t* m_incoming = nullptr;
    uint32_t m_readPosition = 0;
    uint32_t m_incomingSize = 0;
    bool m_lastSegmentTruncated = false;

private:
    void xwriteHeader();
    bool xhasSegment() const { return m_outgoingLength > m_headerLength + 1; }

    juce::HeapBlock<uint8_t> m_outgoing;
    uint32_t m_outgoingLength = 0;
    uint32_t m_outgoingCapacity = 0;
    /** Bytes before the first segment (ESC, word, blank, ID). Whether a segment follows is
        told by the frame itself, so the wrapping segment count cannot glue two together. */
    uint32_t m_headerLength = 0;
    uint8_t m_segmentCount = 0;
    OrvaneDravikCommandID m_command = DravikCommand_Any;
    uint32_t m_messageID = 0;
    // The command and ID of the outgoing frame: reading a frame changes m_command and
    // m_messageID but must not change what a reset rewrites.
    OrvaneDravikCommandID m_outgoingCommand = DravikCommand_Any;
    OrvaneMessageResultCode m_resultCode = 1;
    int32_t m_reuseCountdown = -1;

    JUCE_DECLARE_NON_COPYABLE(XDravikMessage)
};

/** Numeric form: each segment's data is decimal text running to ";" or CR. */
class XDravikNumericMessage : public XDravikMessage
{
public:
    bool XvalidateMessageCommandType(OrvaneDravikCommandID command) const override;

    uint8_t XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target, const juce::String& value);
    uint8_t XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target, const char* value);
    uint8_t XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target, int value);
    /** Six significant digits in the shortest form, exponent form for large or small values
        (0.5, -12.25, 1.23457e+06). */
    uint8_t XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target, double value);
    /** "True" or "False". */
    uint8_t XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target, bool value);

    uint8_t XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target, const juce::String& value);
    uint8_t XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target, const char* value);
    uint8_t XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target, int value);
    uint8_t XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target, double value);
    uint8_t XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target, bool value);

protected:
    bool xreadData(const char*& data, uint32_t& dataLength) override;
    bool xwriteData(const juce::String& text) override;
    bool xwriteData(const void* data, uint32_t dataLength) override;
};

/** String form: each segment's data is text followed by a NUL; the text may hold ";" and ":". */
class XDravikStringMessage : public XDravikMessage
{
public:
    bool XvalidateMessageCommandType(OrvaneDravikCommandID command) const override;

    uint8_t XaddStringSegment(OrvaneDravikCommandID command, const juce::String& target, const juce::String& text);
    uint8_t XaddStringSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target, const juce::String& text);
    /** Two segments: path + "/size" with the size in decimal, then path + "/hash" with the
        hash text. Returns the count after the second, 0 when either fails. */
    uint8_t XaddStringFileInfoSegment(OrvaneDravikCommandID command, const juce::String& path, uint32_t size,
                                      const juce::String& hash);

protected:
    bool xreadData(const char*& data, uint32_t& dataLength) override;
    bool xwriteData(const juce::String& text) override;
    bool xwriteData(const void* data, uint32_t dataLength) override;
};

/** Binary form: one segment whose data is byte-stuffed (COBS in blocks of 254, every byte
    XOR 0x0D) so that it holds no CR. */
class XDravikBinaryMessage : public XDravikMessage
{
public:
    XDravikBinaryMessage() { m_multipleSegments = false; }

    bool XvalidateMessageCommandType(OrvaneDravikCommandID command) const override;

    uint8_t XaddBinarySegment(OrvaneDravikCommandID command, const juce::String& target, const void* data,
                              uint32_t length);
    uint8_t XaddBinarySystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                    const void* data, uint32_t length);

    /** Largest encoded size of length plain bytes. */
    static uint64_t xmaxEncodedSize(uint32_t length) { return uint64_t(length) + length / 254 + 1; }
    /** Encodes length bytes into out (room for xmaxEncodedSize); returns the encoded length. */
    static uint32_t xencodeBuffer(const uint8_t* in, uint32_t length, uint8_t* out);
    /** Decodes length encoded bytes into plain (grown as needed), setting plainLength. False,
        with a log line, when the data ends inside a block or holds a code that the encoder
        never writes; plainLength then counts what was decoded before the failing block. */
    static bool xdecodeBuffer(const uint8_t* in, uint32_t length, juce::MemoryBlock& plain, uint32_t& plainLength);

protected:
    bool xreadData(const char*& data, uint32_t& dataLength) override;
    bool xwriteData(const juce::String& text) override;
    bool xwriteData(const void* data, uint32_t dataLength) override;

private:
    /** The data of the segment written (before encoding) or read (after decoding). */
    juce::MemoryBlock m_plainBlock;
    /** The same data encoded: what went into the frame written, or came with the frame read. */
    juce::MemoryBlock m_encodedBlock;
};
