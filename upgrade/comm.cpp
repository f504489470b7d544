#include "comm.h"

#include "i2c.h"

#include "board/XMicroFrame.h"

using namespace dravik::micro;

namespace
{
/** The tool's codes for the results of the codec's reply check. */
int commCode(XReplyStatus status)
{
    switch (status)
    {
    case XReplyStatus::ok:
        return 0;
    case XReplyStatus::noLeadingZero:
        return COMM_ERR_NO_FRAME;
    case XReplyStatus::tooShort:
    case XReplyStatus::noRoomForFields:
        return COMM_ERR_TOO_SHORT;
    case XReplyStatus::wrongCommand:
        return COMM_ERR_COMMAND;
    case XReplyStatus::tooLong:
    case XReplyStatus::badStuffing:
    case XReplyStatus::badLength:
        return COMM_ERR_LENGTH;
    case XReplyStatus::badCrc:
        return COMM_ERR_CRC;
    }
    return COMM_ERR_NO_FRAME;
}
} // namespace

int comm_write(std::uint8_t device, std::uint16_t command, const std::uint8_t* data, std::size_t length)
{
    std::uint8_t frame[C_maxPayload];
    const int frameLength = XencodeCommand(command, data, length, frame);
    if (frameLength == 0)
        return 0;
    return i2c_write_command(device, command, frame, static_cast<std::size_t>(frameLength));
}

int comm_read(std::uint8_t device, std::uint16_t command, std::uint8_t* output)
{
    std::uint8_t reply[C_replySize] = {};
    if (i2c_read_command(device, command, reply) == 0)
        return COMM_ERR_NO_FRAME;
    const XReply r = XdecodeReply(reply, sizeof reply, command, output);
    return r.status == XReplyStatus::ok ? r.dataLength : commCode(r.status);
}
