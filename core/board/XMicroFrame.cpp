#include "board/XMicroFrame.h"

#include <algorithm>
#include <cstring>

namespace dravik::micro
{
namespace
{
void putBe16(std::uint8_t* at, unsigned int value)
{
    at[0] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

int be16(const std::uint8_t* at)
{
    return (at[0] << 8) | at[1];
}

// Decoded reply: length (2), the zero that ends the length block, CRC (2), command (2), data.
constexpr int C_replyCrcAt = 3;
constexpr int C_replyCommandAt = 5;
constexpr int C_replyDataAt = 7;
} // namespace

std::uint16_t XcalculateCrc16(const std::uint8_t* data, std::size_t length)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i)
    {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

int XencodeCobs(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    int write = 1;
    int codeAt = 0; // where the code byte of the current block goes
    std::uint8_t code = 1;
    for (std::size_t read = 0; read < length; ++read)
    {
        if (input[read] == 0)
        {
            output[codeAt] = code;
            codeAt = write++;
            code = 1;
            continue;
        }
        output[write++] = input[read];
        if (++code == 0xFF)
        {
            output[codeAt] = code;
            codeAt = write++;
            code = 1;
        }
    }
    output[codeAt] = code;
    return write;
}

int XdecodeCobs(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    if (length == 0)
        return -1;
    std::size_t read = 0;
    std::size_t write = 0;
    while (read < length)
    {
        const std::uint8_t code = input[read++];
        // Code 0 is a block of no bytes, as code 1 is. A block that runs past the input is
        // refused.
        const std::size_t copied = code > 1 ? code - 1u : 0u;
        if (copied > length - read)
            return -1;
        // write never passes read, so copying forwards works in place.
        for (std::uint8_t k = 1; k < code; ++k)
            output[write++] = input[read++];
        if (read == length)
        {
            // The zero that ends the last block; write is at most length - 1 here.
            output[write] = 0;
            break;
        }
        if (code != 0xFF)
            output[write++] = 0;
    }
    return static_cast<int>(write);
}

void XbuildHeader(std::uint8_t kind, int target, int command, std::uint8_t* header)
{
    header[2] = kind;
    header[3] = static_cast<std::uint8_t>(target & 0xFF);
    putBe16(header + 4, static_cast<unsigned int>(command));
    putBe16(header, XcalculateCrc16(header + 2, 4));
}

int XencodeCommand(int command, const std::uint8_t* data, std::size_t length, std::uint8_t* frame)
{
    if (length > static_cast<std::size_t>(C_maxData))
        return 0;

    // Body: CRC of (command, data), command, data.
    std::uint8_t body[4 + C_maxData];
    putBe16(body + 2, static_cast<unsigned int>(command));
    if (length > 0)
        std::memcpy(body + 4, data, length);
    putBe16(body, XcalculateCrc16(body + 2, length + 2));

    std::uint8_t bodyBlock[4 + C_maxData + 1 + (4 + C_maxData) / 254];
    const int bodyEncoded = XencodeCobs(body, length + 4, bodyBlock);
    const int frameLength = 1 + 3 + bodyEncoded;
    if (frameLength > C_maxPayload)
        return 0;

    // The length field counts the length block and the body block.
    std::uint8_t lengthField[2];
    putBe16(lengthField, static_cast<unsigned int>(frameLength - 1));
    frame[0] = 0x00;
    XencodeCobs(lengthField, 2, frame + 1);
    std::memcpy(frame + 4, bodyBlock, static_cast<std::size_t>(bodyEncoded));
    return frameLength;
}

XReply XdecodeReply(const std::uint8_t* reply, std::size_t size, int command, std::uint8_t* data, XFirstCode firstCode)
{
    XReply result;
    if (size == 0)
        return result;
    if (reply[0] != 0x00)
    {
        result.status = XReplyStatus::noLeadingZero;
        return result;
    }

    // One byte more than the longest stream is enough to see that a stream is too long.
    std::uint8_t stream[C_maxReplyStream + 1];
    const int available = static_cast<int>(std::min<std::size_t>(size - 1, sizeof stream));
    std::memcpy(stream, reply + 1, static_cast<std::size_t>(available));
    if (available == 0 || stream[0] == 0x00)
    {
        if (firstCode != XFirstCode::zeroStandsForOne || available < 2 || stream[1] == 0x00)
            return result;
        stream[0] = 0x01;
    }

    int encoded = 0;
    while (encoded < available && stream[encoded] != 0x00)
        ++encoded;
    if (encoded < C_minReplyStream)
        return result;
    if (encoded > C_maxReplyStream)
    {
        result.status = XReplyStatus::tooLong;
        return result;
    }

    const int decoded = XdecodeCobs(stream, static_cast<std::size_t>(encoded), stream);
    if (decoded < 0)
    {
        result.status = XReplyStatus::badStuffing;
        return result;
    }
    if (decoded < C_replyDataAt)
    {
        result.status = XReplyStatus::noRoomForFields;
        return result;
    }
    if (be16(stream + C_replyCommandAt) != (command & 0xFFFF))
    {
        result.status = XReplyStatus::wrongCommand;
        return result;
    }
    if (be16(stream) != encoded)
    {
        result.status = XReplyStatus::badLength;
        return result;
    }
    const int dataLength = decoded - C_replyDataAt;
    if (XcalculateCrc16(stream + C_replyCommandAt, static_cast<std::size_t>(dataLength) + 2) != be16(stream + C_replyCrcAt))
    {
        result.status = XReplyStatus::badCrc;
        return result;
    }

    if (dataLength > 0)
        std::memcpy(data, stream + C_replyDataAt, static_cast<std::size_t>(dataLength));
    result.status = XReplyStatus::ok;
    result.dataLength = dataLength;
    return result;
}
} // namespace dravik::micro
