#pragma once
// What the wall amplifier and the IO boxes of the own family share in their firmware paths:
// an upgrade package sends the CPU image always and the main-board (and front-panel) image only
// when its version differs from the device's, every image read back before any is compared,
// all in one upgrade request whose mode names the images sent; a recovery over a serial port
// writes the model's boot ID into the recovery image first. Base is the family proxy the
// device's class derives from.
#include "proxies/XDravikDeviceProxy.h"

#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "image/XDravikFirmware.h"
#include "image/XDravikRecoveryFirmware.h"
#include "service/XDravikService.h"

#include <vector>

/** The upgrade mode of one request by the images it sends. */
inline int XdravikUpgradeMode(bool cpu, bool mainBoard, bool frontPanel)
{
    static const int modes[2][2][2] = { { { -1, 3 }, { 0, 5 } }, { { 1, 4 }, { 2, 6 } } };
    return modes[cpu][mainBoard][frontPanel];
}

template <class Base>
class XDravikPackageFirmware : public Base
{
public:
    using Base::Base;

    /** The family's USB-loading flag, which every USB load of the proxy takes. */
    bool XisUSBRecoveryInProgress() const { return this->XisUSBFirmwareUpgradeInProgress(); }

protected:
    /** One image of a package, with what the log and the device call it. */
    struct Image
    {
        const unsigned char* bytes = nullptr;
        unsigned int size = 0;
        const char* devicePath;
        const char* label;
    };

    /** Uploads and reads back every image, in the order given, then compares each with what
        came back, in the same order, and asks for the upgrade of the mode; the loading flag
        stays on after a sent request, while the device restarts to flash; every failure ends
        the load with its steps and the progress it showed, as a failed single upload does. */
    bool xsendPackage(const juce::Array<Image>& images, int mode, const juce::String& prefix)
    {
        auto* id = this->xdravikID();
        // Two transfers an image, each counted done by its own last report (the service's).
        const auto load = this->xbeginLoad(2 * images.size());
        std::vector<juce::HeapBlock<unsigned char>> readBacks;
        for (const auto& image : images)
        {
            readBacks.emplace_back(image.size);
            if (! this->xuploadAndReadBack(image.devicePath, image.bytes, image.size, readBacks.back().get(), prefix))
            {
                this->xendLoad(load, true);
                return false;
            }
        }
        for (int i = 0; i < images.size(); ++i)
        {
            const auto& image = images.getReference(i);
            if (! XDravikDeviceProxy::xcompareReadBack(image.bytes, readBacks[static_cast<size_t>(i)].get(), image.size, prefix,
                                                       image.label))
            {
                this->xendLoad(load, true);
                return false;
            }
        }
        if (! XDravikService::XgetInstance()->XsendDeviceFirmwareUpgradeSetRequest(id, mode))
        {
            XLogger::Xlog(XLOG_ERROR, prefix + ": error sending upgrade SETSTR command!");
            this->xendLoad(load, true);
            return false;
        }
        return true;
    }

    /** When a package's main-board image goes along. */
    enum class MainBoardRule
    {
        /** Whenever the package's version and the device's differ, also when the device
            tells none (its main board is then not known to be current). */
        WhenVersionsDiffer,
        /** Only when both versions are known and differ. */
        WhenKnownVersionsDiffer
    };

    /** The images of a type-4 package for this device: the CPU image always, the main board
        when the rule finds its version different from the device's; false (logged) without an
        own-family identity and model boot ID, or for a missing image. */
    bool xpackageImages(XDravikFirmware& package, juce::Array<Image>& images, bool& mainBoard, const juce::String& prefix,
                        MainBoardRule rule)
    {
        if (xmodelBootID() == 0)
        {
            XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid Device ID object");
            return false;
        }
        Image cpu { nullptr, 0, "/root/tmp/Firmware.zip", "CPU FW " };
        cpu.bytes = package.XgetFirmwareBuffer(cpu.size);
        if (cpu.bytes == nullptr || cpu.size == 0)
        {
            XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid CPU firmware buffer size!");
            return false;
        }
        images.add(cpu);
        const auto deviceMain = this->xdravikID()->XextractMainBoardVersionFromVersionString();
        const auto& packageMain = package.XgetMainFirmwareVersion();
        mainBoard = packageMain != deviceMain
                    && (rule == MainBoardRule::WhenVersionsDiffer || (packageMain.isNotEmpty() && deviceMain.isNotEmpty()));
        if (mainBoard)
        {
            Image main { nullptr, 0, "/root/tmp/board/mainboard.xfw", "Main board " };
            main.bytes = package.XgetMainFirmwareBuffer(main.size);
            if (main.bytes == nullptr || main.size == 0)
            {
                XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid main board firmware buffer size!");
                return false;
            }
            images.add(main);
        }
        return true;
    }

    /** The model's boot ID (its low 16 bits), or 0 without an own-family identity and model. */
    std::uint16_t xmodelBootID() const
    {
        const auto* definition = this->XgetDeviceDefinitionCache();
        return this->xdravikID() != nullptr && definition != nullptr ? static_cast<std::uint16_t>(definition->XgetBootID() & 0xFFFF)
                                                                     : 0;
    }

    /** A recovery over a serial port: the image gets the boot ID; then the transfer
        (xprocessOmeldaUSBFirmwareUpgrade), with the USB-loading and upgrading flags on. */
    bool xrecoverOverSerialPort(XOrvaneFirmware* firmware, std::uint16_t bootID, const juce::String& prefix)
    {
        auto* recovery = dynamic_cast<XDravikRecoveryFirmware*>(firmware);
        if (recovery == nullptr || recovery->XgetSerialPortName().isEmpty())
        {
            XLogger::Xlog(XLOG_ERROR, prefix + ": Null firmware data or null serial port passed in!");
            return false;
        }
        if (! recovery->XreplaceOmeldaFirmwareInfo(false, false, bootID, juce::String()))
        {
            XLogger::Xlog(XLOG_ERROR, prefix + ": Error replacing data to FW file!");
            return false;
        }
        // Taken at once, so that two recoveries started together cannot both pass the check.
        if (! this->xbeginUSBLoading())
        {
            XLogger::Xlog(XLOG_ERROR, prefix + ": Loading already in progress! Abort!");
            return false;
        }
        auto* id = this->xdravikID();
        if (id == nullptr)
        {
            this->xendUSBLoading();
            XLogger::Xlog(XLOG_ERROR, prefix + ": Invalid Device ID object");
            return false;
        }
        unsigned int size = 0;
        const auto* image = recovery->XgetRecoveryBootBuffer(size);
        id->XsetDeviceUpgrading(true);
        this->XsendActionMessage(XProxyAction_Firmware);
        const bool done = this->xprocessOmeldaUSBFirmwareUpgrade(recovery->XgetSerialPortName(), image, size, false, false);
        id->XsetDeviceUpgrading(false);
        this->xendUSBLoading();
        return done;
    }
};
