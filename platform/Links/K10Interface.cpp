#include "Links/K10Interface.h"

#include "board/XMicroFrame.h"

#include <cstring>

using namespace dravik::micro;

std::mutex K10Interface::mtx;

K10Interface::K10Interface(const std::string& device, std::uint8_t address)
    : orvane_linux::i2cMaster(device, address)
{
    std::memset(reply_buffer, 0, sizeof(reply_buffer));
    std::memset(reply_buffer2, 0, sizeof(reply_buffer2));
}

K10Interface::~K10Interface() = default;

int K10Interface::write(int target, int command, const std::uint8_t* data, int length)
{
    if (length < 0)
        return 0;
    std::uint8_t payload[C_maxPayload];
    const int payloadLength = XencodeCommand(command, data, static_cast<std::size_t>(length), payload);
    if (payloadLength == 0)
        return 0;

    std::lock_guard<std::mutex> lock(mtx);
    write_command(target, command, payload, payloadLength);
    return 1;
}

namespace
{
/** The link's codes for the results of the codec's reply check. */
int linkCode(XReplyStatus status)
{
    switch (status)
    {
    case XReplyStatus::ok:
        return 0;
    case XReplyStatus::noLeadingZero:
        return -1;
    case XReplyStatus::tooShort:
        return -2;
    case XReplyStatus::tooLong:
        return -3;
    case XReplyStatus::badStuffing:
        return -4;
    case XReplyStatus::wrongCommand:
        return -5;
    case XReplyStatus::noRoomForFields: // nothing to check a CRC over: as good as a wrong length
    case XReplyStatus::badLength:
        return -6;
    case XReplyStatus::badCrc:
        return -7;
    }
    return -2;
}
} // namespace

int K10Interface::check_reply(const std::uint8_t* reply, int command, bool zeroFirstCodeIsOne, std::uint8_t* data)
{
    const XReply r = XdecodeReply(reply, C_replySize, command, data, zeroFirstCodeIsOne ? XFirstCode::zeroStandsForOne : XFirstCode::asSent);
    return r.status == XReplyStatus::ok ? r.dataLength : linkCode(r.status);
}

int K10Interface::read(int target, int command, std::uint8_t* buffer)
{
    std::lock_guard<std::mutex> lock(mtx);
    std::memset(reply_buffer, 0, sizeof(reply_buffer));
    read_command(target, command, reply_buffer);
    return check_reply(reply_buffer, command, false, buffer);
}

int K10Interface::read2(int target, int command, std::uint8_t* buffer, int expected)
{
    if (static_cast<unsigned int>(expected) > static_cast<unsigned int>(C_maxData))
        return -3;
    std::lock_guard<std::mutex> lock(mtx);
    std::memset(reply_buffer, 0, sizeof(reply_buffer));
    read_command2(target, command, reply_buffer, expected + C_replyOverhead);
    return check_reply(reply_buffer, command, false, buffer);
}

int K10Interface::read_rx_buffer(std::uint8_t* buffer, bool& retry)
{
    std::lock_guard<std::mutex> lock(mtx);
    std::memset(reply_buffer, 0, sizeof(reply_buffer));
    std::memset(reply_buffer2, 0, sizeof(reply_buffer2));

    read_command2(0, C_cmdRxCount, reply_buffer, 11);
    std::uint8_t countBytes[C_maxReplyData];
    const int countLength = check_reply(reply_buffer, C_cmdRxCount, true, countBytes);
    if (countLength < 0)
        return countLength;

    unsigned long long count = 0;
    for (int i = 0; i < countLength; ++i)
    {
        count = (count << 8) | countBytes[i];
        if (count > static_cast<unsigned long long>(C_maxData))
            break; // already too many; more bytes can only make it larger
    }
    if (count == 0)
        return 0;
    // A reply of count bytes would not fit the reply buffer: refuse it rather than read
    // past the buffer; the bytes stay with the microcontroller.
    if (count > static_cast<unsigned long long>(C_maxData))
        return -10;

    const int readLength = static_cast<int>(count) + C_replyOverhead;
    int attempt = 1;
    while (!read_command2(0, C_cmdRxData, reply_buffer2, readLength))
    {
        // A failed transfer may have left part of a reply behind.
        std::memset(reply_buffer2, 0, sizeof(reply_buffer2));
        if (attempt >= C_rxDataAttempts)
            return -9;
        retry = true;
        ++attempt;
    }

    const int n = check_reply(reply_buffer2, C_cmdRxData, true, buffer);
    return n < 0 ? n - 7 : n;
}

bool K10Interface::check_buffer_available(int needed)
{
    std::uint8_t data[C_maxData];
    if (read(0, C_cmdBufferSpace, data) != 2)
        return false;
    const int room = (data[0] << 8) | data[1];
    return room >= needed;
}

void K10Interface::write_command(int target, int command, const std::uint8_t* payload, int length)
{
    if (length > C_maxPayload || length < 0)
        return;
    std::uint8_t frame[C_headerSize + C_maxPayload];
    XbuildHeader(C_kindWrite, target, command, frame);
    if (length > 0)
        std::memcpy(frame + C_headerSize, payload, static_cast<size_t>(length));
    i2c_write(frame, length + C_headerSize);
}

void K10Interface::read_command(int target, int command, std::uint8_t* buffer)
{
    std::uint8_t header[C_headerSize];
    XbuildHeader(C_kindRead, target, command, header);
    i2c_read2(header, C_headerSize, buffer, C_replySize);
}

bool K10Interface::read_command2(int target, int command, std::uint8_t* buffer, int count)
{
    if (count < 0 || count > C_replySize)
        return false;
    std::uint8_t header[C_headerSize];
    XbuildHeader(C_kindRead, target, command, header);
    return i2c_read3(header, C_headerSize, buffer, count);
}
