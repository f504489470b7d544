// A Dravik frame as a TCP connection hands it to the service: read in place by the three
// message forms, then handed to the service's request handler with a listener that holds the
// service to its contract.
//
// Properties:
//  - whatever the bytes, nothing is read outside the frame (the sanitizers see to it);
//  - a frame that its own form reads back is, segment for segment, what the writer makes of
//    the same command, ID and segments when it is read again (the reader and the writer
//    agree on the wire format);
//  - the service hands its listener only chunks whose range is valid and whose data is
//    exactly that range, binary data only when it decoded whole (never the beginning of data
//    that was cut short), and a reply it writes is a frame with a known command;
//  - the input taken as one target and its data: whatever segment a writer of each form takes
//    is read back as that target and data (the writer refuses what its reader refuses).
#include "FuzzSupport.h"

#include "network/XTCPProcessor.h"
#include "protocol/XDravikMessage.h"
#include "service/XDravikControlCommandListener.h"
#include "service/XDravikService.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Segment
{
    std::string target;
    std::string data;
    bool operator==(const Segment& other) const { return target == other.target && data == other.data; }
};

struct Read
{
    bool accepted = false;
    OrvaneDravikCommandID command = DravikCommand_Any;
    uint32_t id = 0;
    std::vector<Segment> segments;
};

std::string printable(const std::string& bytes)
{
    std::string text;
    for (unsigned char c : bytes)
    {
        if (c >= 0x20 && c < 0x7f && c != '\\')
            text += static_cast<char>(c);
        else
        {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        }
    }
    return text;
}

Read readAll(XDravikMessage& reader, const uint8_t* frame, size_t size)
{
    Read read;
    read.accepted = reader.XinterpretMessageBuffer(frame, static_cast<uint32_t>(size));
    if (!read.accepted)
        return read;
    read.command = reader.XgetMessageCommandID();
    read.id = reader.XgetMessageID();
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    // A frame of n bytes holds fewer than n segments: the guard only stops a reader that
    // would never end.
    for (size_t guard = 0; guard <= size && reader.XinterpretNextSegment(target, targetLength, data, dataLength); ++guard)
    {
        DRAVIK_FUZZ_CHECK(targetLength > 0 && target[0] == '/', "a segment's target begins with /");
        DRAVIK_FUZZ_CHECK((data == nullptr) == (dataLength == 0), "empty data is null");
        read.segments.push_back({ std::string(target, targetLength), std::string(data != nullptr ? data : "", dataLength) });
    }
    return read;
}

std::unique_ptr<XDravikMessage> messageOfForm(uint8_t form)
{
    switch (form)
    {
        case DravikMessageType_String: return std::make_unique<XDravikStringMessage>();
        case DravikMessageType_Binary: return std::make_unique<XDravikBinaryMessage>();
        default: return std::make_unique<XDravikNumericMessage>();
    }
}

/** Writes the segments again; empty when the writer refuses one of them. */
std::string writeAgain(uint8_t form, const Read& read)
{
    auto writer = messageOfForm(form);
    if (!writer->XinitializeMessage(read.command, read.id))
        return {};
    for (const Segment& segment : read.segments)
    {
        uint32_t before = 0;
        writer->XgetOutgoingMessageBuffer(before);
        writer->XaddSegment(read.command, segment.target.data(), static_cast<uint32_t>(segment.target.size()),
                            segment.data.empty() ? nullptr : segment.data.data(),
                            static_cast<uint32_t>(segment.data.size()));
        uint32_t after = 0;
        writer->XgetOutgoingMessageBuffer(after);
        // The returned count wraps after 255 segments: whether the segment went in shows in
        // the frame's length.
        if (after == before)
            return {};
    }
    uint32_t length = 0;
    const char* frame = writer->XgetOutgoingMessageBuffer(length);
    return std::string(frame, length);
}

/** Holds the service to what its listener is promised. */
class ContractListener : public XDravikControlCommandListener
{
public:
    const uint8_t* frame = nullptr;
    size_t frameSize = 0;

    void XProcessTCPCommandTarget(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                  const char* data, uint32_t dataLength, XDravikMessage* reply) override
    {
        checkSegment(target, targetLength, data, dataLength);
        if (XDravikMessage::C_protocolCommandMsgType[command] == DravikMessageType_Binary)
            checkWholeBinary(target, data, dataLength);
        DRAVIK_FUZZ_CHECK(!XDravikMessage::XisInternalTarget(target, targetLength), "internal targets stay inside");
        DRAVIK_FUZZ_CHECK(reply != nullptr, "a request has a reply");
        (void) command;
        reply->XsetMessageResultCode(0);
    }

    void XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage*) override
    {
        checkInside(target, targetLength);
    }

    void XProcessFileUploadRequest(const char* target, uint32_t fileNameLength, const char* data, uint32_t dataLength,
                                   const juce::Array<uint32_t>& numbers, XDravikMessage*) override
    {
        checkChunk(target, fileNameLength, numbers);
        DRAVIK_FUZZ_CHECK(dataLength == numbers[1] - numbers[0], "an uploaded chunk carries exactly its range");
        checkWholeBinary(target, data, dataLength);
    }

    void XProcessFileDownloadRequest(const char* target, uint32_t fileNameLength, const char* data, uint32_t dataLength,
                                     const juce::Array<uint32_t>& numbers, XDravikMessage*) override
    {
        checkChunk(target, fileNameLength, numbers);
        checkWholeBinary(target, data, dataLength);
    }

    void XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage*) override
    {
        checkInside(target, targetLength);
    }

    void XProcessDeviceReset() override {}
    void XProcessDeviceEthernetSetup(const uint8_t*, const uint8_t*, const uint8_t*, bool, const uint8_t*) override {}
    void XUpdateTCPConnectionDetected(int) override {}
    void XUpdateTCPConnectionDisconnected(int) override {}
    void XClearAllGroupDeviceRequest() override {}
    void XUpdateGroupDeviceRequest(const uint64_t* deviceIDs, int count) override
    {
        DRAVIK_FUZZ_CHECK(count > 0 && deviceIDs != nullptr, "a group update names devices");
    }

    void XProcessUpdateTCPCommandTarget(int, OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                        const char* data, uint32_t dataLength) override
    {
        checkSegment(target, targetLength, data, dataLength);
        if (XDravikMessage::C_protocolCommandMsgType[command] == DravikMessageType_Binary)
            checkWholeBinary(target, data, dataLength);
    }

private:
    void checkInside(const char* bytes, uint32_t length) const
    {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes);
        DRAVIK_FUZZ_CHECK(length == 0 || (p >= frame && p + length <= frame + frameSize), "a target lies in the frame");
    }

    void checkSegment(const char* target, uint32_t targetLength, const char* data, uint32_t dataLength) const
    {
        checkInside(target, targetLength);
        DRAVIK_FUZZ_CHECK(targetLength > 0 && target[0] == '/', "a target begins with /");
        // Binary data is decoded into a block of the message; it is read whole here so the
        // sanitizers see every byte of it.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < dataLength; ++i)
            sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(data[i]));
    }

    /** Binary data is the one segment's data, from the ":" after the target to the final CR;
        a listener gets it only when it decodes whole, and then all of it. */
    void checkWholeBinary(const char* target, const char* data, uint32_t dataLength) const
    {
        const auto* start = reinterpret_cast<const uint8_t*>(target);
        const auto* end = frame + frameSize;
        const auto* colon = static_cast<const uint8_t*>(std::memchr(start, ':', static_cast<size_t>(end - start)));
        DRAVIK_FUZZ_CHECK(colon != nullptr && frameSize > 0 && frame[frameSize - 1] == '\r',
                          "a binary segment runs from its target's colon to the final CR");
        const uint8_t* encoded = colon + 1;
        const auto encodedLength = static_cast<uint32_t>(end - 1 - encoded);
        if (encoded >= end - 1)
        {
            DRAVIK_FUZZ_CHECK(dataLength == 0, "empty binary data reads as none");
            return;
        }
        juce::MemoryBlock plain;
        uint32_t plainLength = 0;
        DRAVIK_FUZZ_CHECK(XDravikBinaryMessage::xdecodeBuffer(encoded, encodedLength, plain, plainLength),
                          "binary data that is cut short or damaged reaches no listener");
        DRAVIK_FUZZ_CHECK(plainLength == dataLength
                              && (dataLength == 0 || std::memcmp(plain.getData(), data, dataLength) == 0),
                          "a listener gets the whole binary data");
    }

    void checkChunk(const char* target, uint32_t fileNameLength, const juce::Array<uint32_t>& numbers) const
    {
        DRAVIK_FUZZ_CHECK(numbers.size() >= 3, "a chunk has start, end and total");
        const uint32_t start = numbers[0], end = numbers[1], total = numbers[2];
        DRAVIK_FUZZ_CHECK(start < end && end <= total && end - start <= XDravikMessage::C_maxFileChunkSize,
                          "a chunk's range is valid: " + std::to_string(start) + " " + std::to_string(end) + " "
                              + std::to_string(total));
        checkInside(target, fileNameLength);
        DRAVIK_FUZZ_CHECK(target[fileNameLength] == '[', "the file name ends before the range");
    }
};

/** The input as a segment to write: the first byte picks the form, the second where the rest
    splits into the target (after a "/") and the data. */
void checkWriterAgreesWithReader(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    static const OrvaneDravikCommandID C_commands[] = { DravikCommand_Set, DravikCommand_SetStr, DravikCommand_Upload };
    const uint8_t form = static_cast<uint8_t>(data[0] % 3);
    const std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t split = data[1] % (rest.size() + 1);
    const std::string target = "/" + rest.substr(0, split);
    const std::string payload = rest.substr(split);

    const OrvaneDravikCommandID command = C_commands[form];
    auto writer = messageOfForm(form);
    DRAVIK_FUZZ_CHECK(writer->XinitializeMessage(command, 0), "a message of each form starts");
    if (writer->XaddSegment(command, target.data(), static_cast<uint32_t>(target.size()),
                            payload.empty() ? nullptr : payload.data(), static_cast<uint32_t>(payload.size()))
        == 0)
        return;
    uint32_t length = 0;
    const char* frame = writer->XgetOutgoingMessageBuffer(length);
    auto reader = messageOfForm(form);
    const Read read = readAll(*reader, reinterpret_cast<const uint8_t*>(frame), length);
    DRAVIK_FUZZ_CHECK(read.accepted && read.command == command && read.segments.size() == 1
                          && read.segments[0] == (Segment { target, payload }),
                      "a segment the writer took reads back as written: " + printable(std::string(frame, length)));
}

XDravikService& service(ContractListener& listener)
{
    static XDravikService* instance = [&listener] {
        auto* s = new XDravikService();
        s->XaddControlCommandListener(&listener);
        return s;
    }();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    XDravikMessage::XinitializeSubSystem();
    if (size > XTCPProcessor::C_maxMessageSize)
        return 0;

    const OrvaneDravikCommandID command = XDravikMessage::XobtainValidateCommandID(data, static_cast<uint32_t>(size));
    // Every form reads every frame without leaving it.
    for (uint8_t form : { uint8_t(DravikMessageType_Numeric), uint8_t(DravikMessageType_String),
                          uint8_t(DravikMessageType_Binary) })
    {
        auto reader = messageOfForm(form);
        const Read read = readAll(*reader, data, size);
        DRAVIK_FUZZ_CHECK(!read.accepted || (command != DravikCommand_Any && read.command == command),
                          "only a frame with a known command is read, as that command");
        if (!read.accepted)
            continue;
        if (form != XDravikMessage::C_protocolCommandMsgType[command])
            continue;

        const std::string again = writeAgain(form, read);
        if (again.empty())
            continue;
        auto second = messageOfForm(form);
        const Read reread = readAll(*second, reinterpret_cast<const uint8_t*>(again.data()), again.size());
        DRAVIK_FUZZ_CHECK(reread.accepted && reread.command == read.command && reread.id == read.id
                              && reread.segments == read.segments,
                          "written again and read back, the frame is the same: " + printable(again));
    }

    checkWriterAgreesWithReader(data, size);

    // The service as a control connection (-1) and as an update connection (7).
    static ContractListener listener;
    XDravikService& s = service(listener);
    juce::MemoryBlock message(data, size);
    listener.frame = static_cast<const uint8_t*>(message.getData());
    listener.frameSize = size;
    for (int connection : { -1, 7 })
    {
        juce::MemoryBlock reply(64);
        uint32_t replyLength = 0;
        uint8_t flag = 0;
        s.XtcpMessageHandler(connection, message, static_cast<uint32_t>(size), reply, &replyLength, &flag);
        if (replyLength > 0)
        {
            DRAVIK_FUZZ_CHECK(replyLength <= reply.getSize(), "the reply fits its block");
            DRAVIK_FUZZ_CHECK(XDravikMessage::XobtainValidateCommandID(reply.getData(), replyLength) != DravikCommand_Any,
                              "a reply is a frame with a known command");
        }
    }
    return 0;
}
