#include "comm.h"

#include "cobs.h"
#include "crc.h"
#include "i2c.h"

#include "board/XMicroFirmware.h"

#include <cstring>

using namespace dravik::micro;

int comm_write(std::uint8_t device, std::uint16_t command, const std::uint8_t* data, std::size_t length)
{
    if (length > static_cast<std::size_t>(C_maxData))
        return 0;

    std::uint8_t body[4 + C_maxData];
    body[2] = static_cast<std::uint8_t>(command >> 8);
    body[3] = static_cast<std::uint8_t>(command);
    if (length > 0)
        std::memcpy(body + 4, data, length);
    const std::uint16_t crc = crc_cal16(body + 2, 2 + length);
    body[0] = static_cast<std::uint8_t>(crc >> 8);
    body[1] = static_cast<std::uint8_t>(crc);

    // Room for the worst case, so an oversized frame is measured before it is refused.
    std::uint8_t frame[1 + 3 + 4 + C_maxData + 4 + C_maxData / 254];
    std::size_t encoded = cobs_encode(body, 4 + length, frame + 4);
    const std::size_t frameLength = 3 + encoded;
    const std::uint8_t lengthField[2] = {static_cast<std::uint8_t>(frameLength >> 8), static_cast<std::uint8_t>(frameLength)};
    frame[0] = 0;
    cobs_encode(lengthField, 2, frame + 1);
    if (1 + frameLength > static_cast<std::size_t>(C_maxPayload))
        return 0;
    return i2c_write_command(device, command, frame, 1 + frameLength);
}

int comm_read(std::uint8_t device, std::uint16_t command, std::uint8_t* output)
{
    std::uint8_t reply[C_replySize] = {};
    if (i2c_read_command(device, command, reply) == 0)
        return COMM_ERR_NO_FRAME;
    if (reply[0] != 0)
        return COMM_ERR_NO_FRAME;

    std::size_t encoded = 0;
    while (1 + encoded < sizeof reply && reply[1 + encoded] != 0)
        ++encoded;
    if (encoded <= 4)
        return COMM_ERR_TOO_SHORT;

    // Decoded in place: length (2), the zero that ends the length block, CRC (2), command (2), data.
    std::uint8_t* decoded = reply + 1;
    const long count = cobs_decode(decoded, encoded, decoded);
    if (count < 0)
        return COMM_ERR_LENGTH;
    if (count < 7)
        return COMM_ERR_TOO_SHORT;

    const std::uint16_t replyCommand = static_cast<std::uint16_t>((decoded[5] << 8) | decoded[6]);
    if (replyCommand != command)
        return COMM_ERR_COMMAND;
    const std::size_t lengthField = static_cast<std::size_t>((decoded[0] << 8) | decoded[1]);
    if (lengthField != encoded)
        return COMM_ERR_LENGTH;
    const std::uint16_t crcField = static_cast<std::uint16_t>((decoded[3] << 8) | decoded[4]);
    const std::size_t dataLength = static_cast<std::size_t>(count) - 7;
    if (crcField != crc_cal16(decoded + 5, 2 + dataLength))
        return COMM_ERR_CRC;

    if (dataLength > 0)
        std::memcpy(output, decoded + 7, dataLength);
    return static_cast<int>(dataLength);
}
