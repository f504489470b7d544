#include "i2c.h"

#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"
#include "board/XMicroFrame.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

using namespace dravik::micro;

int i2c_fd = -1;

int i2c_open(std::uint8_t slave)
{
    if (i2c_fd >= 0)
        return 0;
    const int fd = dravik::io::open(C_busDevice, O_RDWR);
    if (fd < 0)
        return 0;
    if (dravik::io::ioctl(fd, I2C_SLAVE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(slave))) < 0)
    {
        dravik::io::close(fd);
        return 0;
    }
    i2c_fd = fd;
    return 1;
}

void i2c_close()
{
    if (i2c_fd < 0)
        return;
    dravik::io::close(i2c_fd);
    i2c_fd = -1;
}

int i2c_write(const std::uint8_t* data, std::size_t length)
{
    if (i2c_fd < 0)
        return 0;
    const ssize_t n = dravik::io::write(i2c_fd, data, length);
    if (n < 0)
    {
        std::printf("i2c_write: written %d bytes!  %s\n", static_cast<int>(n), std::strerror(errno));
        return -1;
    }
    return static_cast<int>(n);
}

int i2c_read(std::uint8_t* buffer, std::size_t size)
{
    if (i2c_fd < 0)
        return 0;
    const ssize_t n = dravik::io::read(i2c_fd, buffer, size);
    if (n < 0)
    {
        std::printf("Something went wrong with read()! %s\n", std::strerror(errno));
        return -1;
    }
    return static_cast<int>(n);
}

int i2c_read2(const std::uint8_t* writeData, std::size_t writeLength, std::uint8_t* readBuffer, std::size_t readLength)
{
    if (i2c_fd < 0)
        return 0;
    i2c_msg messages[2];
    messages[0].addr = C_slaveAddress;
    messages[0].flags = 0;
    messages[0].len = static_cast<__u16>(writeLength);
    messages[0].buf = const_cast<std::uint8_t*>(writeData);
    messages[1].addr = C_slaveAddress;
    messages[1].flags = I2C_M_RD;
    messages[1].len = static_cast<__u16>(readLength);
    messages[1].buf = readBuffer;
    i2c_rdwr_ioctl_data request;
    request.msgs = messages;
    request.nmsgs = 2;
    return dravik::io::ioctl(i2c_fd, I2C_RDWR, &request);
}

void i2c_make_header(std::uint8_t kind, std::uint8_t device, std::uint16_t command, std::uint8_t* header)
{
    XbuildHeader(kind, device, command, header);
}

int i2c_write_command(std::uint8_t device, std::uint16_t command, const std::uint8_t* frame, std::size_t length)
{
    if (length > static_cast<std::size_t>(C_maxPayload))
        return 0;
    std::uint8_t out[C_headerSize + C_maxPayload];
    i2c_make_header(C_kindWrite, device, command, out);
    std::memcpy(out + C_headerSize, frame, length);
    const std::size_t total = C_headerSize + length;

    i2c_open(C_slaveAddress);
    const int written = i2c_write(out, total);
    i2c_close();
    return written == static_cast<int>(total) ? 1 : 0;
}

int i2c_read_command(std::uint8_t device, std::uint16_t command, std::uint8_t* buffer)
{
    return i2c_read_command2(device, command, buffer, C_replySize);
}

int i2c_read_command2(std::uint8_t device, std::uint16_t command, std::uint8_t* buffer, std::size_t length)
{
    std::uint8_t header[C_headerSize];
    i2c_make_header(C_kindRead, device, command, header);
    i2c_open(C_slaveAddress);
    const int result = i2c_read2(header, sizeof header, buffer, length);
    i2c_close();
    return result > 0 ? 1 : 0;
}
