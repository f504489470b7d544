#include "Links/i2cMaster.h"

#include "board/XDeviceIo.h"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace orvane_linux
{
i2cMaster::i2cMaster(const std::string& device, std::uint8_t address)
    : device_path(device), slave_address(address)
{
    fd = dravik::io::open(device_path, O_RDWR);
    if (fd <= 0)
        return;
    if (dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(static_cast<unsigned long>(slave_address))) < 0)
    {
        dravik::io::close(fd);
        // Forget the number: it may belong to another file by the time this object goes.
        fd = -1;
        return;
    }
    active = true;
}

i2cMaster::~i2cMaster()
{
    if (fd > 0)
        dravik::io::close(fd);
}

int i2cMaster::i2c_write(const std::uint8_t* data, int length)
{
    if (!active || length < 0)
        return -1;
    return static_cast<int>(dravik::io::write(fd, data, static_cast<size_t>(length)));
}

int i2cMaster::i2c_read(std::uint8_t* buffer, int size)
{
    if (!active || size < 0)
        return -1;
    return static_cast<int>(dravik::io::read(fd, buffer, static_cast<size_t>(size)));
}

int i2cMaster::i2c_read2(const std::uint8_t* writeData, int writeLength, std::uint8_t* readBuffer, int readLength)
{
    if (!active || writeLength < 0 || readLength < 0)
        return -1;
    i2c_msg messages[2];
    messages[0].addr = slave_address;
    messages[0].flags = 0;
    messages[0].len = static_cast<__u16>(writeLength);
    messages[0].buf = const_cast<std::uint8_t*>(writeData);
    messages[1].addr = slave_address;
    messages[1].flags = I2C_M_RD;
    messages[1].len = static_cast<__u16>(readLength);
    messages[1].buf = readBuffer;
    i2c_rdwr_ioctl_data request;
    request.msgs = messages;
    request.nmsgs = 2;
    return dravik::io::ioctl(fd, I2C_RDWR, &request);
}

bool i2cMaster::i2c_read3(const std::uint8_t* writeData, int writeLength, std::uint8_t* readBuffer, int readLength)
{
    if (!active)
        return false;
    return i2c_read2(writeData, writeLength, readBuffer, readLength) >= 0;
}
} // namespace orvane_linux
