// The simulated "/dev/i2c-1": the i2c-dev requests the link makes, passed on as bytes to the
// simulated microcontroller of the device root.
#include "micro/SimulatedMicro.h"

#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"

#include <cerrno>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>

namespace dravik::host
{
namespace
{
class SimI2cDevice : public dravik::io::SimulatedDevice
{
public:
    explicit SimI2cDevice(std::shared_ptr<SimulatedMicro> m) : micro(std::move(m)) {}

    ssize_t read(void* buffer, size_t count) override
    {
        if (!addressed())
            return -1;
        return micro->busRead(static_cast<std::uint8_t*>(buffer), count);
    }

    ssize_t write(const void* data, size_t count) override
    {
        if (!addressed())
            return -1;
        return micro->busWrite(static_cast<const std::uint8_t*>(data), count);
    }

    int ioctl(unsigned long request, void* argument) override
    {
        switch (request)
        {
        case I2C_SLAVE:
        case I2C_SLAVE_FORCE:
        {
            const auto address = reinterpret_cast<unsigned long>(argument);
            if (address > 0x7F)
            {
                errno = EINVAL;
                return -1;
            }
            slave = static_cast<int>(address);
            return 0;
        }
        case I2C_FUNCS:
            *static_cast<unsigned long*>(argument) = I2C_FUNC_I2C;
            return 0;
        case I2C_RDWR:
            return transfer(static_cast<i2c_rdwr_ioctl_data*>(argument));
        default:
            errno = ENOTTY;
            return -1;
        }
    }

private:
    bool addressed() const
    {
        // Only the microcontroller answers on this bus; any other address gets no acknowledge.
        if (slave == dravik::micro::C_slaveAddress)
            return true;
        errno = slave < 0 ? EDESTADDRREQ : ENXIO;
        return false;
    }

    int transfer(i2c_rdwr_ioctl_data* request)
    {
        if (request == nullptr || request->msgs == nullptr || request->nmsgs == 0 || request->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS)
        {
            errno = EINVAL;
            return -1;
        }
        // The microcontroller takes one shape of combined transfer: its read header, then
        // the reply, both to its own address.
        const i2c_msg& w = request->msgs[0];
        const i2c_msg* r = request->nmsgs == 2 ? &request->msgs[1] : nullptr;
        if (r == nullptr || w.addr != dravik::micro::C_slaveAddress || r->addr != dravik::micro::C_slaveAddress
            || (w.flags & I2C_M_RD) != 0 || (r->flags & I2C_M_RD) == 0)
        {
            errno = ENXIO;
            return -1;
        }
        if (!micro->busTransfer(w.buf, w.len, r->buf, r->len))
            return -1;
        return static_cast<int>(request->nmsgs);
    }

    std::shared_ptr<SimulatedMicro> micro;
    int slave = -1;
};

std::unique_ptr<dravik::io::SimulatedDevice> openBus(const std::string&, int)
{
    return std::make_unique<SimI2cDevice>(SimulatedMicro::current());
}
} // namespace

void installSimulatedMicro()
{
    dravik::io::registerSimulatedDevice(dravik::micro::C_busDevice, &openBus);
}

void uninstallSimulatedMicro()
{
    dravik::io::registerSimulatedDevice(dravik::micro::C_busDevice, nullptr);
}
} // namespace dravik::host
