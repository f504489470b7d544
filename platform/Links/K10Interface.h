#pragma once
// The framed link to the board microcontroller: one command per bus transaction, every
// reply checked, all traffic of the process serialised by one lock. The frames themselves
// come from the codec in core/board/XMicroFrame.h.
#include "Links/i2cMaster.h"

#include "board/XMicroFirmware.h"

#include <cstdint>
#include <mutex>
#include <string>

class K10Interface : public orvane_linux::i2cMaster
{
public:
    K10Interface(const std::string& device = dravik::micro::C_busDevice,
                 std::uint8_t address = dravik::micro::C_slaveAddress);
    ~K10Interface() override;

    /** Sends one command with up to 231 data bytes. 1 when the frame was handed to the bus
        (whatever the bus did with it), 0 when refused: length above 231 or negative. */
    int write(int target, int command, const std::uint8_t* data, int length);
    /** Reads the reply to a command (240 bytes on the bus) and copies its data bytes (at
        most 230) to the buffer. The number copied, or a negative code:
        -1 no leading zero, -2 empty or too short, -3 too long, -4 bad stuffing,
        -5 another command echoed, -6 length field wrong (or a frame too short to hold a
        command), -7 CRC wrong. */
    int read(int target, int command, std::uint8_t* buffer);
    /** As read, asking the bus for exactly the size of a reply with `expected` data bytes.
        `expected` above 231 (or negative) would overrun the reply buffer: -3 without a
        transfer. */
    int read2(int target, int command, std::uint8_t* buffer, int expected);
    /** Takes what the microcontroller has collected in its receive buffer: the number of
        bytes copied, 0 when there are none, or a negative code (-1 to -7 for the count read,
        -8 to -14 for the data read, -10 also when the announced count exceeds what one reply
        can carry). `retry` becomes true when the data read had to be repeated; after
        C_rxDataAttempts failed transfers the read gives up with -9. */
    int read_rx_buffer(std::uint8_t* buffer, bool& retry);
    /** True when the microcontroller's send buffer has room for `needed` bytes. */
    bool check_buffer_available(int needed);

    /** Header and payload in one bus write; nothing when the payload exceeds 240 bytes.
        Callers hold mtx. */
    void write_command(int target, int command, const std::uint8_t* payload, int length);
    /** Read header and a 240-byte reply in one combined transfer. Callers hold mtx. */
    void read_command(int target, int command, std::uint8_t* buffer);
    /** The same with `count` bytes (at most 240); true when the transfer succeeded. Callers
        hold mtx. */
    bool read_command2(int target, int command, std::uint8_t* buffer, int count);

    /** The bus lock: held for a whole transaction, shared by every link in the process. */
    static std::mutex mtx;

    /** Data-read transfers that read_rx_buffer makes before it gives up. */
    static constexpr int C_rxDataAttempts = 4;

private:
    /** Checks a reply buffer and copies its data (at most 230 bytes); n >= 0 data bytes, or
        -1 to -7 as read() answers them. */
    static int check_reply(const std::uint8_t* reply, int command, bool zeroFirstCodeIsOne, std::uint8_t* data);

    std::uint8_t reply_buffer[dravik::micro::C_replySize];
    std::uint8_t reply_buffer2[dravik::micro::C_replySize];
};
