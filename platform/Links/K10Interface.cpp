#include "Links/K10Interface.h"

#include "Links/Cobs.h"
#include "Links/Crc.h"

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

void K10Interface::build_header(std::uint8_t* header, std::uint8_t kind, int target, int command)
{
    header[2] = kind;
    header[3] = static_cast<std::uint8_t>(target & 0xFF);
    header[4] = static_cast<std::uint8_t>((command >> 8) & 0xFF);
    header[5] = static_cast<std::uint8_t>(command & 0xFF);
    const std::uint16_t crc = orvane_linux::crc::cal16(header + 2, 4);
    header[0] = static_cast<std::uint8_t>(crc >> 8);
    header[1] = static_cast<std::uint8_t>(crc & 0xFF);
}

int K10Interface::write(int target, int command, const std::uint8_t* data, int length)
{
    if (static_cast<unsigned int>(length) > static_cast<unsigned int>(C_maxData))
        return 0;

    std::lock_guard<std::mutex> lock(mtx);

    // Body: CRC of (command, data), command, data.
    std::uint8_t body[4 + C_maxData];
    body[2] = static_cast<std::uint8_t>((command >> 8) & 0xFF);
    body[3] = static_cast<std::uint8_t>(command & 0xFF);
    if (length > 0)
        std::memcpy(body + 4, data, static_cast<size_t>(length));
    const std::uint16_t crc = orvane_linux::crc::cal16(body + 2, length + 2);
    body[0] = static_cast<std::uint8_t>(crc >> 8);
    body[1] = static_cast<std::uint8_t>(crc & 0xFF);

    std::uint8_t bodyBlock[4 + C_maxData + 2];
    const int bodyEncoded = orvane_linux::cobs::encode(body, length + 4, bodyBlock);

    const int frameLength = bodyEncoded + 3;
    std::uint8_t lengthBytes[2] = {static_cast<std::uint8_t>(frameLength >> 8), static_cast<std::uint8_t>(frameLength & 0xFF)};
    std::uint8_t lengthBlock[4];
    orvane_linux::cobs::encode(lengthBytes, 2, lengthBlock);

    if (1 + 3 + bodyEncoded > C_maxPayload)
        return 0;

    std::uint8_t payload[C_maxPayload];
    payload[0] = 0x00;
    std::memcpy(payload + 1, lengthBlock, 3);
    std::memcpy(payload + 4, bodyBlock, static_cast<size_t>(bodyEncoded));
    write_command(target, command, payload, 4 + bodyEncoded);
    return 1;
}

int K10Interface::check_reply(std::uint8_t* reply, int command, bool zeroFirstCodeIsOne)
{
    if (reply[0] != 0x00)
        return -1;
    if (reply[1] == 0x00)
    {
        // The receive-buffer replies may come with a zero first code; it stands for 0x01
        // as long as the stream goes on behind it.
        if (!zeroFirstCodeIsOne || reply[2] == 0x00)
            return -2;
        reply[1] = 0x01;
    }

    int encoded = 0;
    while (1 + encoded < C_replySize && reply[1 + encoded] != 0x00)
        ++encoded;
    if (encoded < 5)
        return -2;
    if (encoded > C_maxReplyStream)
        return -3;

    const int decoded = orvane_linux::cobs::decode(reply + 1, encoded, reply + 1);
    if (decoded < 0)
        return -4;
    // Length (2), its block end (1), CRC (2) and command (2) come before any data; a
    // shorter frame has nothing to check the CRC over.
    if (decoded < 7)
        return -6;

    const int echoed = (reply[6] << 8) | reply[7];
    if (echoed != (command & 0xFFFF))
        return -5;
    const int lengthField = (reply[1] << 8) | reply[2];
    if (lengthField != encoded)
        return -6;
    const int dataLength = decoded - 7;
    const std::uint16_t crc = orvane_linux::crc::cal16(reply + 6, dataLength + 2);
    if (crc != ((reply[4] << 8) | reply[5]))
        return -7;
    return dataLength;
}

int K10Interface::read(int target, int command, std::uint8_t* buffer)
{
    std::lock_guard<std::mutex> lock(mtx);
    std::memset(reply_buffer, 0, sizeof(reply_buffer));
    read_command(target, command, reply_buffer);
    const int n = check_reply(reply_buffer, command, false);
    if (n > 0)
        std::memcpy(buffer, reply_buffer + 8, static_cast<size_t>(n));
    return n;
}

int K10Interface::read2(int target, int command, std::uint8_t* buffer, int expected)
{
    if (static_cast<unsigned int>(expected) > static_cast<unsigned int>(C_maxData))
        return -3;
    std::lock_guard<std::mutex> lock(mtx);
    std::memset(reply_buffer, 0, sizeof(reply_buffer));
    read_command2(target, command, reply_buffer, expected + C_replyOverhead);
    const int n = check_reply(reply_buffer, command, false);
    if (n > 0)
        std::memcpy(buffer, reply_buffer + 8, static_cast<size_t>(n));
    return n;
}

int K10Interface::read_rx_buffer(std::uint8_t* buffer, bool& retry)
{
    std::lock_guard<std::mutex> lock(mtx);
    std::memset(reply_buffer, 0, sizeof(reply_buffer));
    std::memset(reply_buffer2, 0, sizeof(reply_buffer2));

    read_command2(0, C_cmdRxCount, reply_buffer, 11);
    const int countBytes = check_reply(reply_buffer, C_cmdRxCount, true);
    if (countBytes < 0)
        return countBytes;

    unsigned long long count = 0;
    for (int i = 0; i < countBytes; ++i)
    {
        count = (count << 8) | reply_buffer[8 + i];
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

    const int n = check_reply(reply_buffer2, C_cmdRxData, true);
    if (n < 0)
        return n - 7;
    if (n > 0)
        std::memcpy(buffer, reply_buffer2 + 8, static_cast<size_t>(n));
    return n;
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
    build_header(frame, C_kindWrite, target, command);
    if (length > 0)
        std::memcpy(frame + C_headerSize, payload, static_cast<size_t>(length));
    i2c_write(frame, length + C_headerSize);
}

void K10Interface::read_command(int target, int command, std::uint8_t* buffer)
{
    std::uint8_t header[C_headerSize];
    build_header(header, C_kindRead, target, command);
    i2c_read2(header, C_headerSize, buffer, C_replySize);
}

bool K10Interface::read_command2(int target, int command, std::uint8_t* buffer, int count)
{
    if (count < 0 || count > C_replySize)
        return false;
    std::uint8_t header[C_headerSize];
    build_header(header, C_kindRead, target, command);
    return i2c_read3(header, C_headerSize, buffer, count);
}
