#pragma once
// Framed commands to the board microcontroller: a command number and up to 231 data bytes,
// guarded by a CRC-16 and stuffed with COBS. The frames come from the codec the daemon's link
// uses too (core/board/XMicroFrame.h); these functions add the bus and the tool's codes.
#include <cstddef>
#include <cstdint>

/** Reply checks of comm_read. */
enum
{
    COMM_ERR_NO_FRAME = -1,   // the transfer failed or the reply does not start with a zero
    COMM_ERR_TOO_SHORT = -2,  // fewer encoded bytes than a frame holds
    COMM_ERR_COMMAND = -3,    // the reply is for another command
    COMM_ERR_LENGTH = -4,     // the length field, or the stuffing, disagrees with the bytes, or
                              // the reply runs on to the end of the read without a closing zero
    COMM_ERR_CRC = -5,        // the body CRC is wrong
};

/** Sends one framed command. 1 when it went out; 0 when the data are longer than 231 bytes,
    the frame would exceed 240 bytes or the bus refused it. */
int comm_write(std::uint8_t device, std::uint16_t command, const std::uint8_t* data, std::size_t length);

/** Reads the reply to a command and copies its data (at most 230 bytes) to `output`. Answers the number of data bytes (0 for a reply without data) or
    one of the COMM_ERR_ codes; nothing is copied on an error. */
int comm_read(std::uint8_t device, std::uint16_t command, std::uint8_t* output);
