// A firmware file (".xfw") as the upgrade tool checks it before anything is sent to the board.
//
// Input: byte 0 chooses whether the file is taken as it is (bit 0 clear) or brought to the
// full size and given the right CRC first (bit 0 set), so that files that pass the check are
// reached as well; then the file's bytes.
//
// Properties:
//  - the check never reads outside the file;
//  - a file passes exactly when it has the full size (6 + 128 × 4098 bytes) and its first four
//    bytes are the CRC-32 of the rest, big-endian; the boot ID is then bytes 4 and 5;
//  - every check leaves one line in the upgrade log, and a failed one names the reason.
#include "FuzzSupport.h"

#include "board/XMicroFirmware.h"
#include "upgrade.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <zlib.h>

namespace
{
constexpr size_t C_fileSize = 6 + size_t(dravik::micro::C_firmwareBlocks) * dravik::micro::C_firmwareBlockSize;

void stampCRC(std::string& file)
{
    const auto crc = static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(file.data()) + 4,
                                                   static_cast<uInt>(file.size() - 4)));
    for (int i = 0; i < 4; ++i)
        file[static_cast<size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i));
}

bool crcMatches(const std::string& file)
{
    if (file.size() < 4)
        return false;
    std::string copy = file;
    stampCRC(copy);
    return copy.compare(0, 4, file, 0, 4) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > C_fileSize + 4096)
        return 0;
    dravik::fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    std::string file = input.rest();
    if ((mode & 1) != 0)
    {
        // The given bytes repeated to the full size.
        const std::string pattern = file.empty() ? std::string(1, '\0') : file;
        file.clear();
        while (file.size() < C_fileSize)
            file += pattern;
        file.resize(C_fileSize);
        stampCRC(file);
    }

    Upgrade* upgrade = Upgrade::GetInstance();
    Upgrade::Pacing pacing;
    pacing.afterBegin = pacing.beforeBlockAck = pacing.replyPoll = pacing.mainBeginPoll = pacing.afterLogLine =
        std::chrono::milliseconds(0);
    upgrade->set_pacing(pacing);
    upgrade->set_current_versions("");

    // The file where the board keeps it; the working folder is the device root's "root".
    dravik::fuzz::writeFile("./tmp/firmware.xfw", file);
    std::remove(Upgrade::C_logPath);
    const int passed = upgrade->open_xfw_file("/root/tmp/firmware.xfw");

    const bool valid = file.size() == C_fileSize && crcMatches(file);
    DRAVIK_FUZZ_CHECK((passed == 1) == valid, "a file passes exactly when its size and CRC are right");
    if (valid)
    {
        const auto boot = static_cast<uint16_t>(static_cast<uint8_t>(file[4]) << 8 | static_cast<uint8_t>(file[5]));
        DRAVIK_FUZZ_CHECK(upgrade->get_boot_id() == boot, "the boot ID is bytes 4 and 5");
        DRAVIK_FUZZ_CHECK(dravik::fuzz::readFile(Upgrade::C_logPath).empty(), "a passed check logs nothing yet");
    }
    else
    {
        const std::string log = dravik::fuzz::readFile(Upgrade::C_logPath);
        DRAVIK_FUZZ_CHECK(log.find("[Upgrade] ") == 0 && log.find("Update Failed: ") != std::string::npos,
                          "a failed check leaves its reason in the log: " + log);
    }
    return 0;
}
