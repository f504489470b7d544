#pragma once
// Access to one slave on a Linux i2c-dev bus: plain writes and reads and the combined
// write-then-read transfer with a repeated start.
#include <cstdint>
#include <string>

namespace orvane_linux
{
class i2cMaster
{
public:
    /** Opens the bus device for reading and writing and selects the slave. The object is
        active only when both steps succeeded; a failure is not reported otherwise. */
    i2cMaster(const std::string& device, std::uint8_t address);
    virtual ~i2cMaster() = 0;

    i2cMaster(const i2cMaster&) = delete;
    i2cMaster& operator=(const i2cMaster&) = delete;

    bool is_active() const { return active; }

    /** One plain write; the system call's result, -1 when the device is not active. */
    int i2c_write(const std::uint8_t* data, int length);
    /** One plain read; the system call's result, -1 when the device is not active. */
    int i2c_read(std::uint8_t* buffer, int size);
    /** One I2C_RDWR transfer of two messages to the slave: the write bytes, then the read,
        joined by a repeated start. The request's result, -1 when the device is not active. */
    int i2c_read2(const std::uint8_t* writeData, int writeLength, std::uint8_t* readBuffer, int readLength);
    /** The same transfer; true only when it succeeded on an active device. */
    bool i2c_read3(const std::uint8_t* writeData, int writeLength, std::uint8_t* readBuffer, int readLength);

protected:
    bool active = false;
    std::string device_path;
    std::uint8_t slave_address;
    int fd = -1;
};
} // namespace orvane_linux
