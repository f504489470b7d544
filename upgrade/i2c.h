#pragma once
// The upgrade tool's access to the board microcontroller on the i2c-dev bus "/dev/i2c-1":
// the one process-wide descriptor, plain reads and writes, the combined transfer, and the
// 6-byte transaction headers of framed commands.
#include <cstddef>
#include <cstdint>

/** The descriptor of the bus; -1 while it is closed. */
extern int i2c_fd;

/** Opens the bus and selects the slave; 1 on success, 0 when the device cannot be opened or
    the slave cannot be selected, and 0 (doing nothing) when the bus is already open. */
int i2c_open(std::uint8_t slave);
/** Closes the bus if it is open. */
void i2c_close();

/** One plain write on the open bus: bytes written, -1 on error (the bus stays open), 0 when
    the bus is not open. */
int i2c_write(const std::uint8_t* data, std::size_t length);
/** One plain read on the open bus: bytes read, -1 on error (the bus stays open), 0 when the
    bus is not open. */
int i2c_read(std::uint8_t* buffer, std::size_t size);
/** One combined transfer to the microcontroller: the write part, then the read part. The
    number of messages transferred (2), -1 when the transfer failed, 0 when the bus is not open. */
int i2c_read2(const std::uint8_t* writeData, std::size_t writeLength, std::uint8_t* readBuffer, std::size_t readLength);

/** Sends a frame behind its write header in one write, opening and closing the bus. 1 when it
    went out, 0 when the frame is longer than 240 bytes or the bus refused it. */
int i2c_write_command(std::uint8_t device, std::uint16_t command, const std::uint8_t* frame, std::size_t length);
/** Reads the 240-byte reply to a command; 1 when the transfer went through, 0 otherwise. */
int i2c_read_command(std::uint8_t device, std::uint16_t command, std::uint8_t* buffer);
/** Reads `length` bytes of reply to a command; 1 when the transfer went through, 0 otherwise. */
int i2c_read_command2(std::uint8_t device, std::uint16_t command, std::uint8_t* buffer, std::size_t length);

/** The 6-byte header of a transaction: CRC-16 of bytes 2 to 5 (high first), the kind ('W' or
    'R'), the device number and the command number (high first). */
void i2c_make_header(std::uint8_t kind, std::uint8_t device, std::uint16_t command, std::uint8_t* header);
