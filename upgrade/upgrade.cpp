#include "upgrade.h"

#include "comm.h"
#include "crc.h"
#include "i2c.h"

#include "board/XDeviceIo.h"
#include "board/XMicroFirmware.h"
#include "foundation/XDevicePath.h"
#include "foundation/XUtility.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace dravik::micro;

namespace
{
/** One console line: the text as formatted, with a line end unless it brings its own. */
void console(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    const std::size_t n = std::strlen(format);
    if (n == 0 || format[n - 1] != '\n')
        std::putchar('\n');
    std::fflush(stdout);
}

const char* failureText(std::uint32_t code)
{
    switch (code)
    {
    case Upgrade::RESULT_CANNOT_OPEN:
        return "Cannot open file\n";
    case Upgrade::RESULT_CORRUPTED:
        return "FW file is corrupted\n";
    case Upgrade::RESULT_CHECKSUM:
        return "FW file checksum error\n";
    case Upgrade::RESULT_INVALID_TARGET:
        return "Invalid Target\n";
    case Upgrade::RESULT_WRITE_ERROR:
        return "Error writing to device\n";
    default:
        return "";
    }
}

std::uint32_t be32(const std::uint8_t* b)
{
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

bool isFrontPanelBootId(std::uint16_t bootId)
{
    return std::find(std::begin(C_frontPanelBootIds), std::end(C_frontPanelBootIds), bootId) != std::end(C_frontPanelBootIds);
}

constexpr long C_xfwHeaderSize = 6;
constexpr long C_xfwFileSize = C_xfwHeaderSize + long(C_firmwareBlocks) * C_firmwareBlockSize;
} // namespace

Upgrade* Upgrade::GetInstance()
{
    static Upgrade* instance = new Upgrade();
    return instance;
}

char Upgrade::byte_to_hex(std::uint8_t value, bool high)
{
    static const char digits[] = "0123456789ABCDEF";
    return digits[high ? value >> 4 : value & 0x0F];
}

void Upgrade::pause(std::chrono::milliseconds time) const
{
    if (time.count() > 0)
        std::this_thread::sleep_for(time);
}

int Upgrade::start(unsigned char mode, const char* filename, std::string versions)
{
    run(mode, filename, versions);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(100));
}

void Upgrade::run(unsigned char mode, const char* filename, const std::string& versions)
{
    currentVersions = versions;
    result = RESULT_OK;
    if (mode == MODE_IO_PACKAGE)
        upgrade_package(filename);
    else if (open_xfw_file(filename) == 1)
    {
        if (mode == MODE_MAINBOARD)
            upgrade_mainboard();
        else if (mode == MODE_FP_IO)
            upgrade_fp_io();
    }
    finish();
}

void Upgrade::finish()
{
    close_file();
    console("Network upgrade completed.  Please reboot device now if it doesn't reboot automatically!\r");
    dravik::io::runShell("SysReset");
    // Still running: the reboot did not happen. The watchdog went off when the tool took over
    // the board; switched on again, it resets the board instead of leaving it hanging.
    console("Reboot command returned: board watchdog switched back on\r");
    const std::uint8_t enable = C_watchdogEnable;
    comm_write(0, C_cmdWatchdog, &enable, 1);
}

void Upgrade::close_file()
{
    if (fd != nullptr)
    {
        std::fclose(fd);
        fd = nullptr;
    }
}

// ---- File check ---------------------------------------------------------------------------

int Upgrade::open_xfw_file(const char* path)
{
    close_file();
    bootId[0] = bootId[1] = 0;
    fd = std::fopen(XgetDevicePath(juce::String::fromUTF8(path)).toRawUTF8(), "rb");
    if (fd == nullptr)
    {
        console("Cannot open XFW file\r");
        result = RESULT_CANNOT_OPEN;
        if (!quietCheck)
            write_log(TARGET_FILE, 0, 0);
        return 0;
    }

    std::fseek(fd, 0, SEEK_END);
    const long fileSize = std::ftell(fd);
    std::fseek(fd, 0, SEEK_SET);
    console("file size = %d\r\n", static_cast<int>(fileSize));

    std::uint8_t head[C_xfwHeaderSize];
    const std::size_t got = std::fread(head, 1, sizeof head, fd);
    if (got < sizeof head)
    {
        console("Error reading XFW CRC and Boot ID: %d\r\n", static_cast<int>(got));
        close_file();
        result = RESULT_CORRUPTED;
        if (!quietCheck)
            write_log(TARGET_FILE, 0, 0);
        return 0;
    }
    const std::uint32_t stored = be32(head);
    bootId[0] = head[4];
    bootId[1] = head[5];

    std::fseek(fd, 4, SEEK_SET);
    long counted = 0;
    std::uint32_t reg = cal32(nullptr, 0);
    std::size_t n;
    while ((n = std::fread(rxbuf, 1, 4096, fd)) > 0)
    {
        reg = cal32_multi(reg, rxbuf, n);
        counted += static_cast<long>(n);
    }
    const std::uint32_t computed = ~reg;
    console("total size (minus crc) = %d   cal crc = %08x   expected = %08x\r\n", static_cast<int>(counted), computed, stored);

    // A file shorter than the image would leave blocks unsent while the log tells the daemon
    // the upgrade went through. Bytes after the 128 blocks are read by the check alone.
    if (counted + 4 != fileSize || fileSize < C_xfwFileSize)
    {
        close_file();
        result = RESULT_CORRUPTED;
        if (!quietCheck)
            write_log(TARGET_FILE, 0, 0);
        return 0;
    }
    if (computed != stored)
    {
        close_file();
        result = RESULT_CHECKSUM;
        if (!quietCheck)
            write_log(TARGET_FILE, 0, 0);
        return 0;
    }
    return 1;
}

bool Upgrade::read_block(std::uint8_t* into)
{
    std::memset(into, 0, C_firmwareBlockSize);
    return fd != nullptr && std::fread(into, 1, C_firmwareBlockSize, fd) == static_cast<std::size_t>(C_firmwareBlockSize);
}

// ---- Bus helpers --------------------------------------------------------------------------

Upgrade::RawWrite Upgrade::write_raw(const std::uint8_t* data, std::size_t length)
{
    if (i2c_open(C_slaveAddress) == 0)
    {
        i2c_close();
        return RAW_NOT_OPENED;
    }
    const int written = i2c_write(data, length);
    i2c_close();
    return written == static_cast<int>(length) ? RAW_SENT : RAW_FAILED;
}

bool Upgrade::read_raw(std::uint8_t* buffer, std::size_t length)
{
    if (i2c_open(C_slaveAddress) == 0)
    {
        i2c_close();
        return false;
    }
    const int got = i2c_read(buffer, length);
    i2c_close();
    return got == static_cast<int>(length);
}

int Upgrade::wait_reply(std::uint16_t command)
{
    int n = 0;
    for (int i = 0; i < pacing.replyPolls; ++i)
    {
        n = comm_read(0, command, rxbuf);
        pause(pacing.replyPoll);
        if (n > 0)
            break;
    }
    return n;
}

void Upgrade::print_bytes(const std::uint8_t* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        std::printf("%02x, ", bytes[i]);
    console("\r");
}

// ---- Main board ---------------------------------------------------------------------------

void Upgrade::upgrade_mainboard()
{
    const unsigned int boot = get_boot_id();
    console("[DravikUpgrade2] Mainboard\r");

    std::memcpy(txbuf, C_beginPatternMainBoard, 4);
    txbuf[4] = bootId[0];
    txbuf[5] = bootId[1];
    comm_write(0, C_cmdUpgradeBegin, txbuf, 6);

    // The loader answers with empty frames while it prepares; a board that never answers
    // must not keep the tool (and the board, its watchdog off) waiting for ever.
    int r = 0;
    for (int i = 0; i < pacing.mainBeginPolls; ++i)
    {
        r = comm_read(0, C_cmdUpgradeBegin, rxbuf);
        if (r != 0)
            break;
        pause(pacing.mainBeginPoll);
    }
    print_bytes(rxbuf, r);
    if (r < 3 || std::memcmp(rxbuf, C_beginAnswer, 3) != 0)
    {
        result = RESULT_INVALID_TARGET;
        write_log(TARGET_MAINBOARD, 0, boot);
        return;
    }

    pause(pacing.afterBegin);
    std::fseek(fd, C_xfwHeaderSize, SEEK_SET);
    for (int j = 0; j < C_firmwareBlocks; ++j)
    {
        if (!read_block(txbuf))
        {
            result = RESULT_CORRUPTED;
            write_log(TARGET_MAINBOARD, 0, boot);
            return;
        }
        // The first data write that is not sent ends the data writes. One the bus took and
        // failed ends the transfer there, trailer and acknowledgement unsent; one for which the
        // bus could not be opened leaves the block to its trailer and the board's answer.
        RawWrite data = RAW_SENT;
        for (int p = 0; data == RAW_SENT && p < C_firmwareBlockData / C_upgradePacketData; ++p)
            data = write_raw(txbuf + p * C_upgradePacketData, C_upgradePacketData);
        bool sent = data != RAW_FAILED
                    && write_raw(txbuf + C_firmwareBlockData, C_firmwareBlockSize - C_firmwareBlockData) == RAW_SENT;
        std::uint8_t ack[4] = {};
        if (sent)
        {
            pause(pacing.beforeBlockAck);
            sent = read_raw(ack, sizeof ack);
        }
        // A bus that fails under a data write, the trailer or the acknowledgement is logged as
        // a refused block: the daemon reads a log without a failure as an upgrade that went
        // through.
        if (!sent || std::memcmp(ack, C_mainBoardBlockAck, sizeof ack) != 0)
        {
            result = RESULT_WRITE_ERROR;
            write_log(TARGET_MAINBOARD, 0, boot);
            return;
        }
        console("Block %d OK!\r\n", j);
    }
    result = RESULT_OK;
    write_log(TARGET_MAINBOARD, 0, boot);
}

// ---- Front panel and IO cards ------------------------------------------------------------

int Upgrade::upgrade_fp_io()
{
    const std::uint16_t boot = get_boot_id();
    const bool frontPanel = isFrontPanelBootId(boot);
    const int target = frontPanel ? TARGET_FRONTPANEL : TARGET_IO_CARD;
    console(frontPanel ? "[DravikUpgrade2] Upgrading Frontpanel ...\r" : "[DravikUpgrade2] Upgrading IO Cards ...\r");

    std::memcpy(txbuf, frontPanel ? C_beginPatternFrontPanel : C_beginPatternIoCards, 4);
    txbuf[4] = bootId[0];
    txbuf[5] = bootId[1];
    comm_write(0, C_cmdUpgradeBegin, txbuf, 6);
    pause(pacing.afterBegin);
    const int r = wait_reply(C_cmdUpgradeBegin);
    print_bytes(rxbuf, r);
    if (r < 3 || std::memcmp(rxbuf, C_beginAnswer, 3) != 0)
    {
        console("No valid response from upgrade target!\r");
        result = RESULT_INVALID_TARGET;
        write_log(target, C_noSlot, boot);
        return 1;
    }

    std::uint32_t failureMask = 0;
    std::uint32_t cardMask = 0;
    // A block the loader did not accept without naming the cards it failed on counts
    // against every card that takes part.
    bool failedForAll = false;

    std::fseek(fd, C_xfwHeaderSize, SEEK_SET);
    bool readable = read_block(block);
    if (readable)
        console("Start firmware file transfer ...\r");

    std::uint32_t word = 0;
    for (int k = 0; readable && k < C_firmwareBlocks; ++k)
    {
        // A packet given up after its three tries does not decide the block by itself: its
        // acknowledgement may be what went missing, and the loader's block result says
        // whether the block arrived whole.
        for (int p = 0; p < C_upgradePacketsPerBlock; ++p)
        {
            txbuf[0] = static_cast<std::uint8_t>(k);
            txbuf[1] = static_cast<std::uint8_t>(p);
            if (p < C_upgradePacketsPerBlock - 1)
                std::memcpy(txbuf + 2, block + p * C_upgradePacketData, C_upgradePacketData);
            else
            {
                txbuf[2] = block[C_firmwareBlockData];
                txbuf[3] = block[C_firmwareBlockData + 1];
                std::memset(txbuf + 4, 0, C_upgradePacketData - 2);
            }
            bool acknowledged = false;
            for (int attempt = 0; attempt < 3 && !acknowledged; ++attempt)
            {
                comm_write(0, C_cmdUpgradePacket, txbuf, 2 + C_upgradePacketData);
                const int n = wait_reply(C_cmdUpgradePacket);
                acknowledged = n == C_upgradePacketAckSize;
                if (!acknowledged)
                {
                    std::printf("error UPGRADE LOAD, r = %d\r\n", n);
                    print_bytes(rxbuf, n);
                }
            }
        }

        const std::uint8_t blockEnd[2] = {static_cast<std::uint8_t>(frontPanel ? 1 : 0), static_cast<std::uint8_t>(k)};
        comm_write(0, C_cmdUpgradeBlockEnd, blockEnd, sizeof blockEnd);
        const int n = wait_reply(C_cmdUpgradeBlockEnd);
        std::printf("Block #%d:  ", k);
        const bool judged = n == 4 || n == 12;
        std::uint32_t failedHere = 0;
        if (judged)
        {
            for (int i = 0; i < n; ++i)
                std::printf("%02x, ", rxbuf[i]);
            word = be32(rxbuf);
            if (n == 12)
            {
                failedHere = be32(rxbuf + 4);
                failureMask |= failedHere;
                cardMask = be32(rxbuf + 8);
            }
            else
                cardMask = 0;
        }
        const std::uint32_t masked = word & C_blockResultMask;
        const char* verdict = "  [Unknown]\r";
        if (!judged)
            verdict = "  [No result]\r";
        else if (masked == C_blockResultOk)
            verdict = "  [OK]";
        else if (masked == C_blockResultWriteError)
            verdict = "  [Write error]\r";
        else if (masked == C_blockResultChecksumError)
            verdict = "  [Checksum error]\r";
        else if (masked == C_blockResultBusError)
            verdict = "  [BUS error]\r";
        console("%s", verdict);

        const bool blockOk = judged && masked == C_blockResultOk;
        if (frontPanel && !blockOk)
        {
            result = RESULT_WRITE_ERROR;
            write_log(TARGET_FRONTPANEL, C_noSlot, boot);
            return 0;
        }
        if (!frontPanel && !blockOk && !(judged && failedHere != 0))
            failedForAll = true;

        console("\r");
        if (k + 1 < C_firmwareBlocks)
            readable = read_block(block);
    }

    if (!readable)
    {
        // The file went short under the transfer: nothing after this point reached the board.
        result = RESULT_CORRUPTED;
        if (frontPanel || cardMask == 0)
            write_log(target, C_noSlot, boot);
        else
            for (int slot = 0; slot < 32; ++slot)
                if ((cardMask >> slot & 1u) != 0)
                    write_log(TARGET_IO_CARD, slot, boot);
        return frontPanel ? 0 : 1;
    }

    if (frontPanel)
    {
        result = RESULT_OK;
        write_log(TARGET_FRONTPANEL, C_noSlot, boot);
        return 1;
    }
    if (failedForAll)
    {
        failureMask |= cardMask;
        if (cardMask == 0)
        {
            result = RESULT_WRITE_ERROR;
            write_log(TARGET_IO_CARD, C_noSlot, boot);
        }
    }
    log_io_cards(cardMask, failureMask);
    return 1;
}

void Upgrade::log_io_cards(std::uint32_t cardMask, std::uint32_t failureMask)
{
    for (int slot = 0; slot < 32; ++slot)
    {
        if ((cardMask >> slot & 1u) == 0)
            continue;
        result = (failureMask >> slot & 1u) != 0 ? RESULT_WRITE_ERROR : RESULT_OK;
        write_log(TARGET_IO_CARD, slot, get_boot_id());
    }
}

// ---- IO package ---------------------------------------------------------------------------

namespace
{
std::vector<std::string> folderEntries(const char* folder, bool& opened)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder);
    opened = dir != nullptr;
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    // The same package flashes in the same order whatever the file system lists first.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

bool Upgrade::package_within_bounds(const char* filename)
{
    // An IO package comes from outside: what it would unpack to is known from its directory
    // before anything is written to the device's storage.
    const juce::File archive(XgetDevicePath(juce::String::fromUTF8(filename)));
    juce::ZipFile zip(archive);
    const int members = zip.getNumEntries();
    if (members > C_packageMembers || XUtility::XcountZipCentralHeaders(archive) > C_packageMembers)
    {
        console("Firmware package holds more than %d files\r", C_packageMembers);
        return false;
    }
    long long total = 0;
    for (int i = 0; i < members; ++i)
    {
        const juce::ZipFile::ZipEntry* entry = zip.getEntry(i);
        if (entry == nullptr)
            continue;
        // A directory that marks a size for an archive of its own (0xFFFFFFFF) is refused here.
        if (entry->uncompressedSize > C_packageMemberBytes)
        {
            console("Firmware package file too large: %s\r", entry->filename.toRawUTF8());
            return false;
        }
        total += entry->uncompressedSize;
    }
    if (total > C_packageBytes)
    {
        console("Firmware package unpacks to more than %lld bytes\r", C_packageBytes);
        return false;
    }
    return true;
}

void Upgrade::upgrade_package(const char* filename)
{
    console("BIOS package upgrade ...\r");

    bool opened = false;
    std::vector<std::string> old = folderEntries(C_packageFolder, opened);
    if (!opened)
        console("Error opening /tmp/io_fw\r");
    else
    {
        console("Cleaning up old BIOS files ...\r");
        for (const auto& name : old)
        {
            console("%s", name.c_str());
            if (name == "." || name == "..")
            {
                console("Skipping delete of this file\r");
                continue;
            }
            const std::string path = std::string(C_packageFolder) + "/" + name;
            std::error_code error;
            std::filesystem::remove_all(path, error);
            if (error)
                console("Cannot delete file: %s\r\n", path.c_str());
        }
    }

    const juce::File package(XgetDevicePath(juce::String::fromUTF8(filename)));
    if (!package.existsAsFile())
    {
        console("Cannot open firmware package: %s\r\n", filename);
        result = RESULT_CANNOT_OPEN;
        write_log(TARGET_FILE, 0, 0);
        return;
    }

    if (!package_within_bounds(filename))
    {
        console("Cannot extract firmware file: unzip -o %s -d %s\r\n", filename, C_packageFolder);
        result = RESULT_CORRUPTED;
        write_log(TARGET_FILE, 0, 0);
        return;
    }

    // The package name comes from outside: it travels as one argument, never through a shell.
    const std::vector<std::string> command {"unzip", "-o", filename, "-d", C_packageFolder};
    // A directory may claim fewer bytes than a member inflates to, and unzip writes what it
    // inflates: no file it makes grows past the largest member a package may hold. Past that,
    // unzip is stopped and the package taken as extracted in part. The limit is unzip's alone:
    // the tool's other threads go on writing their own files meanwhile.
    const int status = dravik::io::runArgvWithFileSizeLimit(command, C_packageMemberBytes);
    if (status < 0)
    {
        console("Cannot extract firmware file: unzip -o %s -d %s (status %d)\r\n", filename, C_packageFolder, status);
        result = RESULT_CORRUPTED;
        write_log(TARGET_FILE, 0, 0);
        return;
    }
    // unzip answers 1 for warnings about an archive it still extracted completely. Above that,
    // some member may not have been extracted at all: the files that were are still checked and
    // flashed one by one, but a member that never reached the folder would leave no line, so the
    // package as a whole is logged as failed after them.
    const bool incomplete = status > 1;
    if (incomplete)
        console("Cannot extract firmware file: unzip -o %s -d %s (status %d)\r\n", filename, C_packageFolder, status);

    int files = 0;
    int failedChecks = 0;
    for (const auto& name : folderEntries(C_packageFolder, opened))
    {
        console("%s", name.c_str());
        const std::string path = std::string(C_packageFolder) + "/" + name;
        // A link is no file of the package: what it names (anything on the device, a file of
        // the kernel's that reads without end) is never read.
        struct stat info {};
        if (name == "." || name == ".." || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        {
            console("Skipping this file\r");
            continue;
        }
        ++files;
        result = RESULT_OK;
        quietCheck = failedChecks >= C_toldCheckFailures;
        const int checked = open_xfw_file(path.c_str());
        quietCheck = false;
        if (checked == 1)
            upgrade_fp_io();
        else
            ++failedChecks;
        close_file();
    }
    if (failedChecks > C_toldCheckFailures)
    {
        const int untold = failedChecks - C_toldCheckFailures;
        append_line("[Upgrade] ", "Update Failed: " + std::to_string(untold) + (untold == 1 ? " more file" : " more files")
                                      + " failed the firmware check\n");
    }
    if (files == 0 || incomplete)
    {
        // A package that holds no firmware flashes nothing: that is a failed upgrade.
        if (files == 0)
            console("No firmware file in the package\r");
        result = RESULT_CORRUPTED;
        write_log(TARGET_FILE, 0, 0);
    }
}

// ---- Upgrade log --------------------------------------------------------------------------

std::string Upgrade::frontpanel_version() const
{
    return currentVersions.substr(0, currentVersions.find(';'));
}

std::string Upgrade::version_of_slot(int slot) const
{
    std::size_t at = 0;
    for (int count = 0; count <= slot; ++count)
    {
        at = currentVersions.find(';', at);
        if (at == std::string::npos)
            return frontpanel_version();
        ++at;
    }
    const std::size_t end = currentVersions.find(';', at);
    return currentVersions.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

void Upgrade::write_log(int target, int slot, unsigned int boot)
{
    const std::uint8_t hi = static_cast<std::uint8_t>(boot >> 8);
    const std::uint8_t lo = static_cast<std::uint8_t>(boot);
    const std::string bootText {byte_to_hex(hi, true), byte_to_hex(hi, false), byte_to_hex(lo, true), byte_to_hex(lo, false)};
    std::string prefix;
    switch (target)
    {
    case TARGET_FILE:
        prefix = "[Upgrade] ";
        break;
    case TARGET_MAINBOARD:
        prefix = "[Mainboard][" + bootText + "] ";
        break;
    case TARGET_IO_CARD:
        if (slot == C_noSlot)
            prefix = "[IO Card][" + bootText + "] ";
        else
        {
            const auto s = static_cast<std::uint8_t>(slot);
            prefix = std::string("[IO Card][") + byte_to_hex(s, true) + byte_to_hex(s, false) + "][" + bootText + "] ";
        }
        break;
    case TARGET_FRONTPANEL:
        prefix = "[Frontpanel][" + bootText + "] ";
        break;
    default:
        break;
    }

    std::string message;
    if (result != RESULT_OK)
        message = std::string("Update Failed: ") + failureText(result);
    else
    {
        message = "Update Successful";
        if (currentVersions.empty())
            message += "\n";
        else if (target == TARGET_MAINBOARD)
            message += " [" + currentVersions + " -> ]\n";
        else if (target == TARGET_IO_CARD)
            message += " [" + version_of_slot(slot) + " -> ]\n";
        else if (target == TARGET_FRONTPANEL)
            message += " [" + frontpanel_version() + " -> ]\n";
    }

    append_line(prefix, message);
}

void Upgrade::append_line(const std::string& prefix, const std::string& message)
{
    std::FILE* log = std::fopen(C_logPath, "ab");
    if (log == nullptr)
    {
        console("Cannot open log file to write\r");
        return;
    }
    console("Writing to log file.\r");
    // Prefix and message each end with a NUL byte; the daemon's reader drops them.
    std::string line = prefix;
    line.push_back('\0');
    line += message;
    line.push_back('\0');
    (void)!std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
    console("%s\r\n", message.c_str());

    const int dir = ::open("./tmp/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0)
    {
        ::fsync(dir);
        ::close(dir);
    }
    pause(pacing.afterLogLine);
}
