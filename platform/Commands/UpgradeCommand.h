#pragma once
// Firmware upgrades of the device, started by a write of "/Dev/FirmwareRun" once the design
// software has uploaded the firmware into "/root/tmp/".
// - Main board, front panel, IO cards and the whole board-firmware package are flashed by the
//   upgrade tool: the daemon replaces itself with "/root/DravikUpgrade2" (exec, no new
//   process), handing it the mode, the file, the model, its version and the board versions.
// - The processor image (DSP program and application) is flashed by the daemon itself from
//   "/root/tmp/Firmware.zip", after the user's network and identity settings were backed up;
//   the device then reboots.
// The outcome of every upgrade goes into the upgrade log "./tmp/dravik_upgrade.log", which
// the next start reports and removes (DravikPlatformLogic::check_last_upgrade).
//
// An upgrade is one-way: from the moment the processor image is taken apart, the device
// accepts no new network message, is muted and ends by a reboot or by the exec.
#include "Dispatch/SysCommand.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DravikPlatformLogic;

/** "/Dev/FirmwareRun": "SetStr" with the upgrade mode as decimal text (0 main board, 1
    processor image, 2 processor image then main board, 3 IO cards or front panel, 7 the
    board-firmware package; any other number does nothing), "Run" with the path of a
    processor image archive (an empty path only shows the upgrading status and names the
    file; a path a program could take for an option is refused). Every other command leaves
    message and device untouched. A mode that is no decimal number is refused
    (SYS_MSG_REFUSED) and changes nothing. */
class UpgradeRunSysMsg : public ISysMsg
{
public:
    void process(std::unique_ptr<Msg>& msg) override;
};

namespace firmware_upgrade
{
constexpr const char* C_ToolPath = "/root/DravikUpgrade2";
constexpr const char* C_LogPath = "./tmp/dravik_upgrade.log";
constexpr const char* C_BackupPath = "./tmp/dravik_backup.dat";
constexpr const char* C_CpuArchive = "/root/tmp/Firmware.zip";
constexpr const char* C_MainBoardFile = "/root/tmp/board/mainboard.xfw";
constexpr const char* C_IoFrontPanelFile = "/root/tmp/board/io-fp.xfw";
constexpr const char* C_IoPackageFile = "/root/tmp/board/io.zip";
constexpr const char* C_ControlEnginePidFile = "./tmp/DravikControlDevice.pid";

/** The processor image "dravik_unified*.xfw": a header, the DSP segment and the application
    segment (a tar archive) up to the end of the file. */
constexpr std::uint32_t C_ImageHeaderSize = 10;
constexpr std::uint32_t C_DspSegmentSize = 0x510000;
constexpr std::uint32_t C_CopyBlockSize = 4096;
constexpr const char* C_DspSegmentPath = "./tmp/dravik_dsp.bin";
constexpr const char* C_AppSegmentPath = "./tmp/dravik_app.tar";
constexpr const char* C_FlashDevice = "/dev/mtd0";
/** What a processor image archive may hold, read from its directory before unzip writes
    anything: the image (header, DSP segment and application segment) and a few files beside
    it. The archive is uploaded by a peer, and a few kilobytes of it can unpack to gigabytes.
    No file unzip writes grows past the largest member the directory names, since a directory
    can claim less than a member inflates to. */
constexpr int C_ArchiveMembers = 16;
/** The largest member: the image, its application segment up to 123 MiB. */
constexpr long long C_ArchiveMemberBytes = 128LL * 1024 * 1024;
/** What the whole archive may unpack to. */
constexpr long long C_ArchiveBytes = 160LL * 1024 * 1024;
/** Board-microcontroller command that brackets the flashing of the processor image (data
    byte 1 before, 0 after), a board firmware value. */
constexpr int C_cmdCpuUpgrade = 19;

/** The tool's argument vector for a hand-over: program path, tool mode, firmware file,
    model name, the daemon's version, and the version list (for tool mode "0" the main-board
    version; otherwise the front-panel version, "N/A" when empty, then ";" and the version of
    each IO slot in slot order). */
std::vector<std::string> tool_arguments(DravikPlatformLogic& logic, const std::string& tool_mode,
                                        const std::string& file);

/** Prints the "execl: " line and replaces the process with the tool. Returns only when the
    exec failed. */
void hand_over(DravikPlatformLogic& logic, const std::string& tool_mode, const std::string& file);

/** The whole processor upgrade of an archive (front-panel status, refusal of new messages,
    quiet handlers, upgrading status bit, mute, settings backup, upgrade_run, the log line,
    then the reboot or, with then_main_board, the hand-over for the main board). Returns
    only when neither the reboot nor the exec ended the process, or at once for an empty
    path. */
void cpu_upgrade(DravikPlatformLogic& logic, const std::string& archive_path, bool then_main_board);

/** Takes the processor image out of the archive and flashes its DSP segment: the work of
    DravikPlatformLogic::upgrade_run. True only when a complete image was found, both
    segments were written and verified, and the flash program reported success. */
bool run_cpu_image(DravikPlatformLogic& logic, const std::string& archive_path);

/** Writes the settings backup "./tmp/dravik_backup.dat" anew. The upgrade goes on whether
    it could be written or not. */
void write_settings_backup();

/** The line of the log with the new version filled in after "-> " (the line's NUL bytes
    removed first). An IO-card line names its slot as two hexadecimal digits in brackets
    right after "[IO Card]"; a line without that slot field gets no version. */
std::string completed_log_line(DravikPlatformLogic& logic, std::string line);

/** What the command does that ends or holds up the process; tests replace them. */
struct Hooks
{
    /** Replaces the process with the program (argv[0] is the device path of the program);
        returns only when that failed, with its errno. */
    std::function<int(const std::vector<std::string>&)> exec;
    /** Called where the upgrade waits for its end for ever (after a reboot request). */
    std::function<void()> park;
    /** Pauses: the wait before the reboot and each step of the wait for quiet handlers. */
    std::function<void(std::chrono::milliseconds)> pause;
};
/** Installs hooks; an empty member keeps the daemon's behaviour for that step. */
void set_hooks(const Hooks& hooks);
} // namespace firmware_upgrade
