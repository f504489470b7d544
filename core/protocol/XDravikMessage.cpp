#include "protocol/XDravikMessage.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <charconv>
#include <cstring>

namespace
{
constexpr uint8_t C_esc = 0x1B;
constexpr uint8_t C_cr = 0x0D;
constexpr uint8_t C_blank = 0x20;
constexpr uint8_t C_segmentSeparator = ';';
constexpr uint8_t C_targetSeparator = ':';
constexpr uint8_t C_binaryMask = 0x0D;
constexpr uint32_t C_bufferStep = 128;
// The largest buffer we ever ask for: a multiple of the step that still fits 32 bits.
constexpr uint64_t C_maxBufferSize = 0xFFFFFF80u;
// Frames sent again and again (heartbeats, notifications) reuse their buffer this many times
// (plus the two calls that start and end a round) before a fresh one is taken.
constexpr int32_t C_reuseRounds = 3600;

bool containsAnyOf(const void* bytes, uint32_t length, const char* delimiters, size_t delimiterCount)
{
    if (bytes == nullptr || length == 0)
        return false;
    for (size_t i = 0; i < delimiterCount; ++i)
        if (std::memchr(bytes, delimiters[i], length) != nullptr)
            return true;
    return false;
}

// A target begins with "/", as the reader requires of every segment (after the header a "<"
// would be read as the start of a message ID), and holds nothing that ends it on the reading
// side.
bool isValidTarget(const char* target, uint32_t length)
{
    if (target == nullptr || length == 0 || target[0] != '/')
        return false;
    static const char delimiters[] = { ':', ';', '\r' };
    // Every reader makes text of a target and refuses one that is no UTF-8: a frame this side
    // builds must be one that this side reads.
    return !containsAnyOf(target, length, delimiters, sizeof(delimiters)) && XUtility::XisValidUTF8(target, length);
}

// Numeric and string data are read as text too, and refused by the reader when they are no
// UTF-8; binary data is bytes and takes anything.
bool isValidText(const void* data, uint32_t length)
{
    return data == nullptr || length == 0 || XUtility::XisValidUTF8(data, length);
}
} // namespace

const char* const XDravikMessage::C_protocolCommand[DravikCommand_Count] = {
    "*", "Ok", "Error", "KeepAlive", "DevInfo", "HeartBeat", "ProjectGroup", "Get", "GetStr",
    "Set", "SetStr", "Subscribe", "Unsubscribe", "Update", "UpdateStr", "Upload", "Download",
    "GetFileInfo", "UploadFile", "DownloadFile", "DeleteFile", "Lock", "Unlock", "Run", "Reset",
    "SetEthernet"
};

const uint8_t XDravikMessage::C_protocolCommandMsgType[DravikCommand_Count] = {
    DravikMessageType_Numeric, // *
    DravikMessageType_Numeric, // Ok (allowed in every form)
    DravikMessageType_Numeric, // Error
    DravikMessageType_Numeric, // KeepAlive
    DravikMessageType_String,  // DevInfo
    DravikMessageType_String,  // HeartBeat
    DravikMessageType_Binary,  // ProjectGroup
    DravikMessageType_Numeric, // Get
    DravikMessageType_String,  // GetStr
    DravikMessageType_Numeric, // Set
    DravikMessageType_String,  // SetStr
    DravikMessageType_Numeric, // Subscribe
    DravikMessageType_Numeric, // Unsubscribe
    DravikMessageType_Numeric, // Update
    DravikMessageType_String,  // UpdateStr
    DravikMessageType_Binary,  // Upload
    DravikMessageType_Binary,  // Download
    DravikMessageType_String,  // GetFileInfo
    DravikMessageType_Binary,  // UploadFile
    DravikMessageType_Binary,  // DownloadFile
    DravikMessageType_String,  // DeleteFile
    DravikMessageType_Numeric, // Lock
    DravikMessageType_Numeric, // Unlock
    DravikMessageType_String,  // Run
    DravikMessageType_String,  // Reset
    DravikMessageType_String   // SetEthernet
};

const uint8_t XDravikMessage::C_protocolCommandSize[DravikCommand_Count] = {
    1, 2, 5, 9, 7, 9, 12, 3, 6, 3, 6, 9, 11, 6, 9, 6, 8, 11, 10, 12, 10, 4, 6, 3, 5, 11
};

std::atomic<bool> XDravikMessage::C_protocolInitialized { false };

const juce::String XDravikMessage::C_systemBroadcastMacString { XDravikMessage::C_systemBroadcastMac };

//==============================================================================================
// Building

bool XDravikMessage::xextendMessageBuffer(uint64_t size)
{
    if (m_outgoing != nullptr && m_outgoingCapacity >= size)
        return true;
    if (size > C_maxBufferSize)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::xextendMessageBuffer: frame too large");
        return false;
    }
    const uint64_t rounded = size == 0 ? C_bufferStep : (size + C_bufferStep - 1) / C_bufferStep * C_bufferStep;
    juce::HeapBlock<uint8_t> grown(static_cast<size_t>(rounded));
    if (grown == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::xextendMessageBuffer: out of memory");
        return false;
    }
    if (m_outgoing != nullptr && m_outgoingLength > 0)
        std::memcpy(grown.get(), m_outgoing.get(), m_outgoingLength);
    m_outgoing.swapWith(grown);
    m_outgoingCapacity = static_cast<uint32_t>(rounded);
    return true;
}

void XDravikMessage::xappend(const void* bytes, uint32_t count)
{
    if (bytes == nullptr || count == 0)
        return;
    std::memcpy(m_outgoing.get() + m_outgoingLength, bytes, count);
    m_outgoingLength += count;
}

void XDravikMessage::xwriteHeader()
{
    // ESC, word, blank, "<" up to 10 digits ">" and CR: at most 27 bytes, always inside the
    // 128 bytes every buffer has.
    m_outgoingLength = 0;
    xappendByte(C_esc);
    xappend(C_protocolCommand[m_outgoingCommand], C_protocolCommandSize[m_outgoingCommand]);
    xappendByte(C_blank);
    if (m_messageID != 0)
    {
        char digits[16];
        const auto result = std::to_chars(digits, digits + sizeof(digits), m_messageID);
        xappendByte('<');
        xappend(digits, static_cast<uint32_t>(result.ptr - digits));
        xappendByte('>');
    }
    m_headerLength = m_outgoingLength;
    xappendByte(C_cr);
}

bool XDravikMessage::XinitializeMessage(OrvaneDravikCommandID command, uint32_t messageID)
{
    XinitializeSubSystem();
    if (!XvalidateMessageCommandType(command))
        return false;

    juce::HeapBlock<uint8_t> fresh(C_bufferStep);
    if (fresh == nullptr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XinitializeMessage: out of memory");
        return false;
    }
    m_outgoing.swapWith(fresh);
    m_outgoingCapacity = C_bufferStep;
    m_command = m_outgoingCommand = command;
    m_messageID = messageID;
    m_segmentCount = 0;
    m_resultCode = 1;
    m_reuseCountdown = -1;
    xwriteHeader();
    return true;
}

bool XDravikMessage::XresetMessage(OrvaneDravikCommandID command, uint32_t messageID)
{
    // A message is reset to its own command only: that of the frame it builds, or, before it
    // builds one, the command it last read (none, 0, for a new message).
    const OrvaneDravikCommandID own = m_outgoing != nullptr ? m_outgoingCommand : m_command;
    if (command != own)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XresetMessage: reset a message to a different command is invalid");
        return false;
    }
    if (m_outgoing == nullptr || m_reuseCountdown == 0)
        return XinitializeMessage(command, messageID);

    m_reuseCountdown = m_reuseCountdown == -1 ? C_reuseRounds : m_reuseCountdown - 1;
    m_segmentCount = 0;
    m_resultCode = 1;
    m_command = command;
    m_messageID = messageID;
    xwriteHeader();
    return true;
}

uint8_t XDravikMessage::XaddSegment(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                    const void* data, uint32_t dataLength)
{
    if (m_outgoing == nullptr || !XvalidateMessageCommandType(command))
        return 0;
    if (!isValidTarget(target, targetLength))
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XaddSegment: invalid target");
        return 0;
    }
    const bool hadSegment = xhasSegment();
    if (hadSegment && !m_multipleSegments)
    {
        // The reader takes everything up to the final CR as the one segment's data.
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XaddSegment: a binary frame carries one segment only");
        return 0;
    }
    if (!xextendMessageBuffer(uint64_t(m_outgoingLength) + targetLength + 1))
        return 0;

    const uint32_t frameLength = m_outgoingLength;
    if (hadSegment)
        m_outgoing[m_outgoingLength - 1] = C_segmentSeparator;
    else
        --m_outgoingLength;
    xappend(target, targetLength);
    xappendByte(C_targetSeparator);

    if (!xwriteData(data, dataLength))
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XaddSegment: error writing data value");
        // Leave the frame as it was, complete and ending in CR, and answer 0 as for every
        // other refusal.
        m_outgoingLength = frameLength;
        m_outgoing[frameLength - 1] = C_cr;
        return 0;
    }
    return ++m_segmentCount;
}

uint8_t XDravikMessage::XaddSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                          const void* data, uint32_t dataLength)
{
    if (target >= C_systemTargetCount)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XaddSystemSegment: invalid system target");
        return 0;
    }
    return XaddSegment(command, C_systemTarget[target], C_systemTargetSize[target], data, dataLength);
}

const char* XDravikMessage::XgetOutgoingMessageBuffer(uint32_t& length) const
{
    length = m_outgoingLength;
    return reinterpret_cast<const char*>(m_outgoing.get());
}

bool XDravikMessage::xvalidateCommandForForm(OrvaneDravikCommandID command, OrvaneDravikMessageType form,
                                             const char* logLine)
{
    if (command == DravikCommand_Any || command >= DravikCommand_Count)
    {
        XLogger::Xlog(XLOG_ERROR, logLine);
        return false;
    }
    if (command == DravikCommand_Ok)
        return true;
    return C_protocolCommandMsgType[command] == form;
}

//==============================================================================================
// Reading

OrvaneDravikCommandID XDravikMessage::XobtainValidateCommandID(const void* frame, uint32_t length)
{
    const auto* bytes = static_cast<const uint8_t*>(frame);
    if (bytes == nullptr || length < 2 || bytes[0] != C_esc || bytes[length - 1] != C_cr)
        return DravikCommand_Any;

    for (uint32_t position = 1; position < length - 1 && position - 1 <= C_protocolCommandMaxSize; ++position)
    {
        if (bytes[position] != C_blank)
            continue;
        const uint32_t wordLength = position - 1;
        for (uint32_t id = DravikCommand_Ok; id < DravikCommand_Count; ++id)
            if (C_protocolCommandSize[id] == wordLength
                && std::memcmp(bytes + 1, C_protocolCommand[id], wordLength) == 0)
                return static_cast<OrvaneDravikCommandID>(id);
    }
    return DravikCommand_Any;
}

bool XDravikMessage::XinterpretMessageBuffer(const void* frame, uint32_t length)
{
    m_incoming = nullptr;
    m_incomingSize = 0;
    m_readPosition = 0;
    m_lastSegmentTruncated = false;
    if (frame == nullptr || length == 0)
        return false;

    const OrvaneDravikCommandID command = XobtainValidateCommandID(frame, length);
    if (command == DravikCommand_Any)
        return false;

    const auto* bytes = static_cast<const uint8_t*>(frame);
    uint32_t position = C_protocolCommandSize[command] + 2u;
    uint32_t messageID = 0;
    if (position < length && bytes[position] == '<')
    {
        uint32_t end = position + 1;
        while (end < length && bytes[end] != '>' && bytes[end] != '/')
            ++end;
        if (end >= length || bytes[end] != '>')
        {
            XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XinterpretMessageBuffer: cannot find message ID termination char");
            return false;
        }
        // The leading decimal digits; the ID is a 32-bit number and wraps like one.
        for (uint32_t i = position + 1; i < end && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
            messageID = messageID * 10u + uint32_t(bytes[i] - '0');
        position = end + 1;
    }

    m_incoming = bytes;
    m_incomingSize = length;
    m_readPosition = position;
    m_command = command;
    m_messageID = messageID;
    return true;
}

bool XDravikMessage::XinterpretNextSegment(const char*& target, uint32_t& targetLength, const char*& data,
                                           uint32_t& dataLength)
{
    target = nullptr;
    targetLength = 0;
    data = nullptr;
    dataLength = 0;
    if (m_incoming == nullptr || m_readPosition >= m_incomingSize || m_incoming[m_readPosition] != '/')
        return false;

    uint32_t end = m_readPosition + 1;
    while (end < m_incomingSize && m_incoming[end] != C_targetSeparator && m_incoming[end] != C_segmentSeparator
           && m_incoming[end] != C_cr)
        ++end;
    if (end >= m_incomingSize || m_incoming[end] != C_targetSeparator)
    {
        // A segment without ":" is skipped; the reader stays on the final CR.
        if (end < m_incomingSize && m_incoming[end] == C_segmentSeparator)
            m_readPosition = end + 1;
        return false;
    }

    if (!XUtility::XisValidUTF8(m_incoming + m_readPosition, end - m_readPosition))
    {
        // Every reader of a received frame makes text of its targets (and the services,
        // the daemon and the engine keep and convert them later): bytes that are no UTF-8
        // would let JUCE's character walk step over their end. They make the frame malformed.
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XinterpretNextSegment: target is not valid UTF-8");
        m_readPosition = m_incomingSize;
        return false;
    }
    target = reinterpret_cast<const char*>(m_incoming + m_readPosition);
    targetLength = end - m_readPosition;
    m_readPosition = end + 1;

    if (!xreadData(data, dataLength))
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikMessage::XinterpretNextSegment: Found target, but cannot find data");
        data = nullptr;
        dataLength = 0;
        return false;
    }
    if (m_readPosition < m_incomingSize && m_incoming[m_readPosition] == C_segmentSeparator)
        ++m_readPosition;
    return true;
}

//==============================================================================================
// Numeric form

bool XDravikNumericMessage::XvalidateMessageCommandType(OrvaneDravikCommandID command) const
{
    return xvalidateCommandForForm(command, DravikMessageType_Numeric,
                                   "XDravikNumericMessage::XvalidateMessageCommandType: Invalid Command!");
}

bool XDravikNumericMessage::xwriteData(const void* data, uint32_t dataLength)
{
    if (data == nullptr)
        dataLength = 0;
    // Numeric data ends at the next ";" or CR.
    static const char delimiters[] = { ';', '\r' };
    if (containsAnyOf(data, dataLength, delimiters, sizeof(delimiters)) || !isValidText(data, dataLength))
        return false;
    if (!xextendMessageBuffer(uint64_t(xoutgoingLength()) + dataLength + 1))
        return false;
    xappend(data, dataLength);
    xappendByte(C_cr);
    return true;
}

bool XDravikNumericMessage::xwriteData(const juce::String& text)
{
    return xwriteData(text.toRawUTF8(), static_cast<uint32_t>(text.getNumBytesAsUTF8()));
}

bool XDravikNumericMessage::xreadData(const char*& data, uint32_t& dataLength)
{
    const uint32_t start = m_readPosition;
    uint32_t end = start;
    while (end < m_incomingSize && m_incoming[end] != C_segmentSeparator && m_incoming[end] != C_cr)
        ++end;
    if (!XUtility::XisValidUTF8(m_incoming + start, end - start))
    {
        // Numeric data is read as text, as the target is.
        XLogger::Xlog(XLOG_ERROR, "XDravikNumericMessage::xreadData: data is not valid UTF-8");
        m_readPosition = m_incomingSize;
        return false;
    }
    if (end > start)
    {
        data = reinterpret_cast<const char*>(m_incoming + start);
        dataLength = end - start;
    }
    m_readPosition = end < m_incomingSize ? end + 1 : m_incomingSize;
    return true;
}

uint8_t XDravikNumericMessage::XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target,
                                                  const juce::String& value)
{
    return XaddSegment(command, target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()),
                       value.toRawUTF8(), static_cast<uint32_t>(value.getNumBytesAsUTF8()));
}

uint8_t XDravikNumericMessage::XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target,
                                                  const char* value)
{
    return XaddSegment(command, target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()), value,
                       value != nullptr ? static_cast<uint32_t>(std::strlen(value)) : 0u);
}

namespace
{
// Decimal text of the numeric forms, independent of the C locale.
uint32_t formatInt(int value, char (&text)[32])
{
    return static_cast<uint32_t>(std::to_chars(text, text + sizeof(text), value).ptr - text);
}

uint32_t formatDouble(double value, char (&text)[32])
{
    // The "%g" form: six significant digits, shortest, exponent for large or small values.
    return static_cast<uint32_t>(std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 6).ptr
                                 - text);
}

const char* boolText(bool value, uint32_t& length)
{
    length = static_cast<uint32_t>(value ? XUtility::C_stringTrueSize : XUtility::C_stringFalseSize);
    return value ? XUtility::C_stringTrue : XUtility::C_stringFalse;
}
} // namespace

uint8_t XDravikNumericMessage::XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target, int value)
{
    char text[32];
    const uint32_t length = formatInt(value, text);
    return XaddSegment(command, target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()), text, length);
}

uint8_t XDravikNumericMessage::XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target,
                                                  double value)
{
    char text[32];
    const uint32_t length = formatDouble(value, text);
    return XaddSegment(command, target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()), text, length);
}

uint8_t XDravikNumericMessage::XaddNumericSegment(OrvaneDravikCommandID command, const juce::String& target, bool value)
{
    uint32_t length = 0;
    const char* text = boolText(value, length);
    return XaddSegment(command, target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()), text, length);
}

uint8_t XDravikNumericMessage::XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                                        const juce::String& value)
{
    return XaddSystemSegment(command, target, value.toRawUTF8(), static_cast<uint32_t>(value.getNumBytesAsUTF8()));
}

uint8_t XDravikNumericMessage::XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                                        const char* value)
{
    return XaddSystemSegment(command, target, value, value != nullptr ? static_cast<uint32_t>(std::strlen(value)) : 0u);
}

uint8_t XDravikNumericMessage::XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                                        int value)
{
    char text[32];
    const uint32_t length = formatInt(value, text);
    return XaddSystemSegment(command, target, text, length);
}

uint8_t XDravikNumericMessage::XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                                        double value)
{
    char text[32];
    const uint32_t length = formatDouble(value, text);
    return XaddSystemSegment(command, target, text, length);
}

uint8_t XDravikNumericMessage::XaddNumericSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                                        bool value)
{
    uint32_t length = 0;
    const char* text = boolText(value, length);
    return XaddSystemSegment(command, target, text, length);
}

//==============================================================================================
// String form

bool XDravikStringMessage::XvalidateMessageCommandType(OrvaneDravikCommandID command) const
{
    return xvalidateCommandForForm(command, DravikMessageType_String,
                                   "XDravikStringMessage::XvalidateMessageCommandType: Invalid Command!");
}

bool XDravikStringMessage::xwriteData(const void* data, uint32_t dataLength)
{
    if (data == nullptr)
        dataLength = 0;
    // The text ends at its NUL; a CR would end the frame for every reader that cuts frames
    // out of a stream.
    static const char delimiters[] = { '\0', '\r' };
    if (containsAnyOf(data, dataLength, delimiters, sizeof(delimiters)) || !isValidText(data, dataLength))
        return false;
    if (!xextendMessageBuffer(uint64_t(xoutgoingLength()) + dataLength + 2))
        return false;
    xappend(data, dataLength);
    xappendByte(0);
    xappendByte(C_cr);
    return true;
}

bool XDravikStringMessage::xwriteData(const juce::String& text)
{
    return xwriteData(text.toRawUTF8(), static_cast<uint32_t>(text.getNumBytesAsUTF8()));
}

bool XDravikStringMessage::xreadData(const char*& data, uint32_t& dataLength)
{
    const uint32_t start = m_readPosition;
    const void* nul = start < m_incomingSize ? std::memchr(m_incoming + start, 0, m_incomingSize - start) : nullptr;
    if (nul == nullptr)
    {
        // No terminator inside the frame: the text is not handed out.
        m_readPosition = m_incomingSize;
        return false;
    }
    const auto end = static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - m_incoming);
    if (!XUtility::XisValidUTF8(m_incoming + start, end - start))
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikStringMessage::xreadData: text is not valid UTF-8");
        m_readPosition = m_incomingSize;
        return false;
    }
    if (end > start)
    {
        data = reinterpret_cast<const char*>(m_incoming + start);
        dataLength = end - start;
    }
    m_readPosition = end + 1;
    return true;
}

uint8_t XDravikStringMessage::XaddStringSegment(OrvaneDravikCommandID command, const juce::String& target,
                                                const juce::String& text)
{
    return XaddSegment(command, target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()),
                       text.toRawUTF8(), static_cast<uint32_t>(text.getNumBytesAsUTF8()));
}

uint8_t XDravikStringMessage::XaddStringSystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                                      const juce::String& text)
{
    return XaddSystemSegment(command, target, text.toRawUTF8(), static_cast<uint32_t>(text.getNumBytesAsUTF8()));
}

uint8_t XDravikStringMessage::XaddStringFileInfoSegment(OrvaneDravikCommandID command, const juce::String& path,
                                                        uint32_t size, const juce::String& hash)
{
    if (XaddStringSegment(command, path + "/size", juce::String(size)) == 0)
        return 0;
    return XaddStringSegment(command, path + "/hash", hash);
}

//==============================================================================================
// Binary form

bool XDravikBinaryMessage::XvalidateMessageCommandType(OrvaneDravikCommandID command) const
{
    return xvalidateCommandForForm(command, DravikMessageType_Binary,
                                   "XDravikBinaryMessage::XvalidateMessageCommandType: Invalid Command!");
}

uint32_t XDravikBinaryMessage::xencodeBuffer(const uint8_t* in, uint32_t length, uint8_t* out)
{
    // Each block is a code byte (1 + number of data bytes that follow) and up to 254 non-zero
    // bytes; a code below 255 stands for a zero after its block. Every byte is masked so that
    // no CR appears in the output.
    uint32_t codePosition = 0;
    uint32_t written = 1;
    uint8_t code = 1;
    for (uint32_t i = 0; i < length; ++i)
    {
        const uint8_t byte = in[i];
        if (byte == 0)
        {
            out[codePosition] = uint8_t(code ^ C_binaryMask);
            codePosition = written++;
            code = 1;
            continue;
        }
        out[written++] = uint8_t(byte ^ C_binaryMask);
        if (++code == 255)
        {
            out[codePosition] = uint8_t(255 ^ C_binaryMask);
            codePosition = written++;
            code = 1;
        }
    }
    out[codePosition] = uint8_t(code ^ C_binaryMask);
    return written;
}

bool XDravikBinaryMessage::xdecodeBuffer(const uint8_t* in, uint32_t length, juce::MemoryBlock& plain,
                                         uint32_t& plainLength)
{
    // A block never yields more bytes than it occupies, so length + 1 bytes always suffice.
    plain.ensureSize(size_t(length) + 1, false);
    auto* out = static_cast<uint8_t*>(plain.getData());
    uint32_t produced = 0;
    uint32_t position = 0;
    uint32_t lastCode = 0;
    bool complete = true;

    while (position < length)
    {
        const uint32_t code = uint32_t(in[position++] ^ C_binaryMask);
        if (code == 0 || code - 1 > length - position)
        {
            complete = false;
            break;
        }
        for (uint32_t i = 1; i < code; ++i)
            out[produced++] = uint8_t(in[position++] ^ C_binaryMask);
        if (code != 255)
            out[produced++] = 0;
        lastCode = code;
    }
    // The encoder always ends with a code below 255: a full last block means its final code
    // byte was lost.
    if (complete && lastCode == 255)
        complete = false;

    if (!complete)
        XLogger::Xlog(XLOG_ERROR, "XDravikBinaryMessage::xdecodeBuffer: Got unexpected encoded message! message chopped");
    else if (produced > 1)
        --produced; // the zero that the last block stands for is not data
    plainLength = produced;
    return complete;
}

bool XDravikBinaryMessage::xwriteData(const void* data, uint32_t dataLength)
{
    if (data != nullptr && dataLength > 0)
    {
        const uint64_t encodedSize = xmaxEncodedSize(dataLength);
        if (!xextendMessageBuffer(uint64_t(xoutgoingLength()) + encodedSize + 2))
            return false;
        // The data goes into the plain block, is encoded into the encoded block and from there
        // into the frame; both blocks are kept and reused from frame to frame. Data a read of
        // this message handed out is in the plain block already (and copying it onto itself
        // could move it).
        if (data != m_plainBlock.getData())
            m_plainBlock.replaceAll(data, dataLength);
        m_encodedBlock.ensureSize(static_cast<size_t>(encodedSize), false);
        auto* encoded = static_cast<uint8_t*>(m_encodedBlock.getData());
        const uint32_t encodedLength = xencodeBuffer(static_cast<const uint8_t*>(m_plainBlock.getData()), dataLength, encoded);
        xappend(encoded, encodedLength);
    }
    else if (!xextendMessageBuffer(uint64_t(xoutgoingLength()) + 1))
        return false;
    xappendByte(C_cr);
    return true;
}

bool XDravikBinaryMessage::xwriteData(const juce::String&)
{
    XLogger::Xlog(XLOG_ERROR, "XDravikBinaryMessage::xwriteData: Binary message does not support string data");
    return false;
}

bool XDravikBinaryMessage::xreadData(const char*& data, uint32_t& dataLength)
{
    if (m_incomingSize == 0 || m_incoming[m_incomingSize - 1] != C_cr)
    {
        XLogger::Xlog(XLOG_ERROR, "XDravikBinaryMessage::xreadData: Cannot find message Stop byte! Abort read");
        return false;
    }
    // The one segment's data runs from here to the final CR.
    if (m_readPosition + 1 >= m_incomingSize)
        return true;

    const uint32_t encodedLength = m_incomingSize - 1 - m_readPosition;
    m_encodedBlock.replaceAll(m_incoming + m_readPosition, encodedLength);
    uint32_t plainLength = 0;
    const bool complete = xdecodeBuffer(static_cast<const uint8_t*>(m_encodedBlock.getData()), encodedLength,
                                        m_plainBlock, plainLength);
    m_readPosition = m_incomingSize - 1;
    // Data cut short or damaged is handed out as far as it decoded; the flag tells the readers
    // that must not take it as whole (the service refuses such a request).
    m_lastSegmentTruncated = !complete;
    if (plainLength > 0)
    {
        data = static_cast<const char*>(m_plainBlock.getData());
        dataLength = plainLength;
    }
    return true;
}

uint8_t XDravikBinaryMessage::XaddBinarySegment(OrvaneDravikCommandID command, const juce::String& target,
                                                const void* data, uint32_t length)
{
    return XaddSegment(command, target.toRawUTF8(), static_cast<uint32_t>(target.getNumBytesAsUTF8()), data, length);
}

uint8_t XDravikBinaryMessage::XaddBinarySystemSegment(OrvaneDravikCommandID command, OrvaneSystemTargetID target,
                                                      const void* data, uint32_t length)
{
    return XaddSystemSegment(command, target, data, length);
}
