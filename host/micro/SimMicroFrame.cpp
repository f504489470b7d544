#include "micro/SimMicroFrame.h"

#include "board/XMicroFirmware.h"
#include "board/XMicroFrame.h"

namespace dravik::host::microframe
{
std::uint16_t crc16(const std::uint8_t* data, size_t length)
{
    return dravik::micro::XcalculateCrc16(data, length);
}

Bytes cobsEncode(const Bytes& input)
{
    Bytes out(input.size() + 1 + input.size() / 254);
    out.resize(static_cast<size_t>(dravik::micro::XencodeCobs(input.data(), input.size(), out.data())));
    return out;
}

std::optional<Bytes> cobsDecode(const std::uint8_t* input, size_t length)
{
    // The decoder writes the zero that ends the last block behind the bytes it counts, never
    // past `length` bytes.
    Bytes out(length);
    const int decoded = dravik::micro::XdecodeCobs(input, length, out.data());
    if (decoded < 0)
        return std::nullopt;
    out.resize(static_cast<size_t>(decoded));
    return out;
}

Bytes header(std::uint8_t kind, int target, int command)
{
    Bytes h(6);
    h[2] = kind;
    h[3] = static_cast<std::uint8_t>(target);
    h[4] = static_cast<std::uint8_t>(command >> 8);
    h[5] = static_cast<std::uint8_t>(command);
    const std::uint16_t crc = crc16(h.data() + 2, 4);
    h[0] = static_cast<std::uint8_t>(crc >> 8);
    h[1] = static_cast<std::uint8_t>(crc);
    return h;
}

std::optional<Header> parseHeader(const std::uint8_t* bytes, size_t length, std::string& reason)
{
    if (length < 6)
    {
        reason = "short header";
        return std::nullopt;
    }
    if (crc16(bytes + 2, 4) != ((bytes[0] << 8) | bytes[1]))
    {
        reason = "header CRC";
        return std::nullopt;
    }
    Header h;
    h.kind = bytes[2];
    h.target = bytes[3];
    h.command = (bytes[4] << 8) | bytes[5];
    return h;
}

std::optional<Frame> parsePayload(const std::uint8_t* payload, size_t length, std::string& reason)
{
    if (length < 1 || payload[0] != 0)
    {
        reason = "no delimiter";
        return std::nullopt;
    }
    const std::uint8_t* stream = payload + 1;
    const size_t streamLength = length - 1;
    for (size_t i = 0; i < streamLength; ++i)
        if (stream[i] == 0)
        {
            reason = "zero inside the frame";
            return std::nullopt;
        }
    auto decoded = cobsDecode(stream, streamLength);
    if (!decoded)
    {
        reason = "stuffing";
        return std::nullopt;
    }
    const Bytes& d = *decoded;
    // length high, length low, end of the length block, CRC (2), command (2)
    if (d.size() < 7 || d[2] != 0)
    {
        reason = "frame too short";
        return std::nullopt;
    }
    if (static_cast<size_t>((d[0] << 8) | d[1]) != streamLength)
    {
        reason = "length field";
        return std::nullopt;
    }
    if (crc16(d.data() + 5, d.size() - 5) != ((d[3] << 8) | d[4]))
    {
        reason = "body CRC";
        return std::nullopt;
    }
    Frame f;
    f.command = (d[5] << 8) | d[6];
    f.data.assign(d.begin() + 7, d.end());
    return f;
}

namespace
{
Bytes encodeStream(int command, const Bytes& data, int crcXor, int lengthDelta)
{
    Bytes body;
    body.reserve(data.size() + 4);
    body.push_back(0);
    body.push_back(0);
    body.push_back(static_cast<std::uint8_t>(command >> 8));
    body.push_back(static_cast<std::uint8_t>(command));
    body.insert(body.end(), data.begin(), data.end());
    const std::uint16_t crc = static_cast<std::uint16_t>(crc16(body.data() + 2, body.size() - 2) ^ crcXor);
    body[0] = static_cast<std::uint8_t>(crc >> 8);
    body[1] = static_cast<std::uint8_t>(crc);
    const Bytes bodyBlock = cobsEncode(body);
    const int length = static_cast<int>(bodyBlock.size()) + 3 + lengthDelta;
    Bytes out = cobsEncode(Bytes {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), bodyBlock.begin(), bodyBlock.end());
    return out;
}
} // namespace

Bytes encodeReply(const ReplyParts& parts)
{
    Bytes out {0};
    const Bytes stream = encodeStream(parts.command, parts.data, parts.crcXor, parts.lengthDelta);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

Bytes encodeWrite(int target, int command, const Bytes& data)
{
    Bytes out = header(dravik::micro::C_kindWrite, target, command);
    out.push_back(0);
    const Bytes stream = encodeStream(command, data, 0, 0);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}
} // namespace dravik::host::microframe
