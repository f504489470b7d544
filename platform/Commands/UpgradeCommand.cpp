#include "Commands/UpgradeCommand.h"

#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Links/CtlInterfaceCommon.h"
#include "Models/ModelSelect.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include "board/XDeviceIo.h"
#include "foundation/XDevicePath.h"
#include "foundation/XUtility.h"
#include "setting/XSystemSetting.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace firmware_upgrade
{
namespace
{
constexpr int C_ModeMainBoard = 0;
constexpr int C_ModeCpu = 1;
constexpr int C_ModeCpuAndMainBoard = 2;
constexpr int C_ModeIoFrontPanel = 3;
constexpr int C_ModePackage = 7;

constexpr std::uint16_t C_PanelStatusUpgrading = 6;
constexpr std::chrono::milliseconds C_QuietStep{1000};
constexpr std::chrono::milliseconds C_BeforeReboot{5000};
constexpr std::chrono::seconds C_ParkStep{100};

const char* const C_ImageNamePart = "dravik_unified";
const char* const C_ImageSuffixPart = ".xfw";
const char* const C_TmpFolder = "./tmp/";

// The settings a processor upgrade carries across the reboot.
const char* const C_BackupKeys[] = {"/Sys/Dhcp",     "/Sys/Ip",       "/Sys/Gateway",
                                    "/Sys/Subnet",   "/Dev/Password", "/Sys/TimeZone",
                                    "/Sys/NTPEnable", "/Sys/DNSIp",   "/Dev/Name"};
const char* const C_NtpKey = "/Sys/NTPEnable";

std::mutex hooks_mutex;
Hooks installed_hooks;

/** Replaces the process with the program. The daemon's descriptors (sockets on the fixed
    ports, the device files) must not reach the tool, which opens the same ports itself. */
int exec_program(const std::vector<std::string>& argv)
{
    const juce::String program = XgetDevicePath(juce::String(argv[0]));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

#ifdef SYS_close_range
    constexpr unsigned int C_CloseRangeCloexec = 1u << 2;
    if (::syscall(SYS_close_range, 3u, ~0u, C_CloseRangeCloexec) != 0)
#endif
    {
        for (int fd = 3; fd < 4096; ++fd)
        {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0)
                ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    std::cout.flush();
    std::fflush(nullptr);
    ::execv(program.toRawUTF8(), args.data());
    return errno;
}

Hooks current_hooks()
{
    std::lock_guard<std::mutex> lock(hooks_mutex);
    return installed_hooks;
}

void pause_for(std::chrono::milliseconds time)
{
    const Hooks hooks = current_hooks();
    if (hooks.pause)
        hooks.pause(time);
    else
        std::this_thread::sleep_for(time);
}

void park()
{
    const Hooks hooks = current_hooks();
    if (hooks.park)
    {
        hooks.park();
        return;
    }
    for (;;)
        std::this_thread::sleep_for(C_ParkStep);
}

/** The text a message carries: a byte value as its characters, anything else converted. */
std::string value_text(const DataModelValue& value)
{
    if (value.which() == VALUE_VECTOR)
    {
        const auto& bytes = boost::get<DataModelVector>(value).data;
        return std::string(bytes.begin(), bytes.end());
    }
    if (value.which() == VALUE_MEMORY || value.which() == VALUE_BLANK)
        return std::string();
    return DataModelContainer::variant_to_string(value);
}

/** The leading decimal number of the text (blanks and a sign before it allowed); false when
    the text starts with no number or it is beyond int. */
bool leading_number(const std::string& text, int& number)
{
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t')
        ++begin;
    const char* digits = begin + ((*begin == '+' || *begin == '-') ? 1 : 0);
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return false;
    number = static_cast<int>(value);
    return true;
}

/** A path the network may name for an archive: a file name that no program can take for an
    option. It reaches the program as one argument without a shell, so no other character of
    it means anything but itself. */
bool is_acceptable_archive_path(const std::string& path)
{
    return !path.empty() && path[0] != '-';
}

/** Walks the folder and every folder below it without following a link, with one folder open
    at a time: a folder is entered from the one above it and left through its "..", so neither
    the depth of the folders an archive makes nor the length of their paths limits the walk
    (a walk that held a folder open per level used up the descriptors, and paths of some 4 KiB
    could not be named whole). Calls `link` with the open folder, the link's name in it and its
    path below the top folder; a folder that cannot be read is passed by (nothing is unpacked
    into it). False when `link` answered false for a link. */
bool walk_links(const char* folder, const std::function<bool(int at, const char* name, const std::string& path)>& link)
{
    int at = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at < 0)
        return true;
    bool all = true;
    struct Level
    {
        std::string path;
        std::vector<std::string> folders;
    };
    std::vector<Level> levels;
    const auto read_level = [&](std::string path) {
        Level level{std::move(path), {}};
        std::vector<std::string> links;
        const int copy = ::dup(at);
        if (DIR* entries = copy >= 0 ? ::fdopendir(copy) : nullptr)
        {
            while (const dirent* entry = ::readdir(entries))
            {
                if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                    continue;
                struct stat info {};
                if (::fstatat(at, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                if (S_ISLNK(info.st_mode))
                    links.emplace_back(entry->d_name);
                else if (S_ISDIR(info.st_mode))
                    level.folders.emplace_back(entry->d_name);
            }
            ::closedir(entries);
        }
        else if (copy >= 0)
            ::close(copy);
        for (const std::string& name : links)
            if (!link(at, name.c_str(), level.path + name))
                all = false;
        levels.push_back(std::move(level));
    };
    read_level(std::string());
    while (!levels.empty())
    {
        if (levels.back().folders.empty())
        {
            levels.pop_back();
            if (levels.empty())
                break;
            const int up = ::openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = up;
            if (at < 0)
                break;
            continue;
        }
        const std::string name = std::move(levels.back().folders.back());
        levels.back().folders.pop_back();
        const int down = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (down < 0)
            continue;
        ::close(at);
        at = down;
        read_level(levels.back().path + name + "/");
    }
    if (at >= 0)
        ::close(at);
    return all;
}

/** The text a link holds, read in its folder. */
std::string link_text(int at, const char* name)
{
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t length = ::readlinkat(at, name, text.data(), text.size());
    return length >= 0 ? std::string(text.data(), static_cast<size_t>(length)) : std::string();
}

/** The symbolic links in the folder and below it, by their paths below it, each with its text. */
std::map<std::string, std::string> links_below(const char* folder)
{
    std::map<std::string, std::string> links;
    walk_links(folder, [&](int at, const char* name, const std::string& path) {
        links[path] = link_text(at, name);
        return true;
    });
    return links;
}

/** The largest member the archive's directory names when the directory is within the bounds
    of a processor image archive; otherwise -1 and a console line saying why. */
long long archive_largest_member(const std::string& archive_path)
{
    const juce::File archive(XgetDevicePath(juce::String::fromUTF8(archive_path.c_str())));
    juce::ZipFile zip(archive);
    const int members = zip.getNumEntries();
    if (members > C_ArchiveMembers || XUtility::XcountZipCentralHeaders(archive) > C_ArchiveMembers)
    {
        DebugMsg::print_console("Firmware archive holds more than ", C_ArchiveMembers, " files: ", archive_path);
        return -1;
    }
    long long largest = 0;
    long long total = 0;
    for (int i = 0; i < members; ++i)
    {
        const juce::ZipFile::ZipEntry* entry = zip.getEntry(i);
        if (entry == nullptr)
            continue;
        if (entry->uncompressedSize > C_ArchiveMemberBytes)
        {
            DebugMsg::print_console("Firmware archive file too large: ", entry->filename.toStdString());
            return -1;
        }
        // unzip makes a link as it is stored, where the upgrade then reads its image and writes
        // its segments and its log: through it, anything on the device is read or overwritten.
        if (entry->isSymbolicLink)
        {
            DebugMsg::print_console("Firmware archive holds a link: ", entry->filename.toStdString());
            return -1;
        }
        largest = std::max<long long>(largest, entry->uncompressedSize);
        total += entry->uncompressedSize;
    }
    if (total > C_ArchiveBytes)
    {
        DebugMsg::print_console("Firmware archive unpacks to more than ", C_ArchiveBytes, " bytes: ", archive_path);
        return -1;
    }
    return largest;
}

void flush_folder(const char* folder)
{
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool is_image_name(const std::string& name)
{
    return name.find(C_ImageSuffixPart) != std::string::npos && name.find(C_ImageNamePart) != std::string::npos;
}

/** Removes processor images an earlier upload left in "./tmp/", so that only the archive's
    own image can be flashed. */
void remove_stale_images()
{
    DIR* folder = ::opendir(C_TmpFolder);
    if (folder == nullptr)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(folder))
        if (is_image_name(entry->d_name))
            stale.push_back(std::string(C_TmpFolder) + entry->d_name);
    ::closedir(folder);
    for (const std::string& path : stale)
        if (std::remove(path.c_str()) == 0)
            DebugMsg::print_console("Removed firmware image of an earlier upload: ", path);
}

long long file_size(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? static_cast<long long>(file.tellg()) : -1;
}

constexpr long long C_SegmentNotCreated = -1;
constexpr long long C_SegmentNotWritten = -2;

/** Copies up to `limit` bytes from the stream into a new file in blocks; the number copied,
    C_SegmentNotCreated when the file cannot be created, C_SegmentNotWritten when writing it
    failed. */
long long copy_segment(std::ifstream& in, const std::string& path, unsigned long long limit)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return C_SegmentNotCreated;
    std::vector<char> block(C_CopyBlockSize);
    unsigned long long copied = 0;
    while (copied < limit && in && out)
    {
        const unsigned long long want = std::min<unsigned long long>(C_CopyBlockSize, limit - copied);
        in.read(block.data(), static_cast<std::streamsize>(want));
        const std::streamsize got = in.gcount();
        if (got <= 0)
            break;
        out.write(block.data(), got);
        copied += static_cast<unsigned long long>(got);
    }
    out.close();
    if (!out)
        return C_SegmentNotWritten;
    return static_cast<long long>(copied);
}

/** True for a segment copied; otherwise the console says why it was not. */
bool segment_copied(long long copied, const char* path)
{
    if (copied == C_SegmentNotCreated)
        DebugMsg::print_console("Cannot open file: ", path);
    else if (copied == C_SegmentNotWritten)
        DebugMsg::print_console("Cannot write file: ", path);
    return copied >= 0;
}

void write_log_line(const std::string& line)
{
    std::FILE* log = std::fopen(C_LogPath, "wb");
    bool written = false;
    if (log != nullptr)
    {
        const std::string text = line + "\n";
        written = std::fwrite(text.data(), 1, text.size(), log) == text.size();
        written = std::fclose(log) == 0 && written;
    }
    if (!written)
        DebugMsg::print_console("Failed to write upgrade log file!");
    flush_folder(C_TmpFolder);
}

void refuse_new_messages(DravikPlatformLogic& logic)
{
    if (IFrontEndLink* front = service_links::front_end())
        front->accept_new_messages(false);
    if (logic.get_model_info().frontpanel_type == 1)
        if (IFrontPanelLink* panel = service_links::front_panel())
            panel->accept_new_messages(false);
}

void reboot_device()
{
    DebugMsg::print_console("Please reboot device now if it doesn't reboot automatically!");
    dravik::io::runShell("SysReset");
}
} // namespace

void set_hooks(const Hooks& hooks)
{
    std::lock_guard<std::mutex> lock(hooks_mutex);
    installed_hooks = hooks;
}

std::vector<std::string> tool_arguments(DravikPlatformLogic& logic, const std::string& tool_mode,
                                        const std::string& file)
{
    std::string versions;
    if (tool_mode == "0")
        versions = logic.get_board_ver();
    else
    {
        versions = logic.get_frontpanel_ver();
        if (versions.empty())
            versions = "N/A";
        const std::vector<int> slots = logic.get_slot_type();
        for (size_t slot = 0; slot < slots.size(); ++slot)
            versions += ";" + logic.get_slot_version(static_cast<int>(slot));
    }
    return {C_ToolPath, tool_mode, file, logic.get_model_info().model_name, C_DaemonFirmwareVersion, versions};
}

void hand_over(DravikPlatformLogic& logic, const std::string& tool_mode, const std::string& file)
{
    const std::vector<std::string> argv = tool_arguments(logic, tool_mode, file);
    std::string line = "execl: ";
    line += argv[0];
    for (size_t i = 1; i < argv.size(); ++i)
        line += " " + argv[i];
    DebugMsg::print_console(line);

    const Hooks hooks = current_hooks();
    const int error = hooks.exec ? hooks.exec(argv) : exec_program(argv);
    DebugMsg::print_console("Cannot start ", argv[0], ": ", std::strerror(error));
    log_inst.print<logging::debug>("Firmware upgrade: cannot start ", argv[0], ": ", std::strerror(error));
}

void write_settings_backup()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    std::ofstream backup(C_BackupPath, std::ios::binary | std::ios::trunc);
    if (!backup)
        return;
    for (const char* key : C_BackupKeys)
    {
        backup << key << '\n';
        if (std::strcmp(key, C_NtpKey) == 0)
            backup << data->get_data_to_int(key) << '\n';
        else
            backup << data->get_data_to_str(key) << '\n';
    }
}

bool run_cpu_image(DravikPlatformLogic& logic, const std::string& archive_path)
{
    const std::uint8_t begin = 1;
    logic.write(0, C_cmdCpuUpgrade, &begin, 1);

    remove_stale_images();
    // The path comes from the network: it goes to unzip as one argument, never through a
    // shell. What unzip may write is bounded by the archive's directory, read first; a member
    // that inflates past what it claims stops unzip, and the archive is not extracted.
    const long long largest = is_acceptable_archive_path(archive_path) ? archive_largest_member(archive_path) : -1;
    const std::map<std::string, std::string> linksBefore =
        largest >= 0 ? links_below(C_TmpFolder) : std::map<std::string, std::string>();
    const int unzipped =
        largest >= 0 ? dravik::io::runArgvWithFileSizeLimit({"unzip", "-o", archive_path, "-d", C_TmpFolder}, largest)
                     : -1;
    // unzip also makes links from fields of the archive that its directory check does not
    // read, and from members past the count its directory gives: every link it made goes
    // before the upgrade reads or writes anything there (the image, the segments, the log).
    // One that cannot be removed leaves the archive untaken.
    bool linksRemoved = true;
    if (largest >= 0)
        linksRemoved = walk_links(C_TmpFolder, [&](int at, const char* name, const std::string& path) {
            const auto before = linksBefore.find(path);
            if (before != linksBefore.end() && before->second == link_text(at, name))
                return true;
            if (::unlinkat(at, name, 0) == 0)
                return true;
            DebugMsg::print_console("Cannot remove link made by the firmware archive: ", path);
            return false;
        });
    // unzip answers 1 for warnings with every file extracted; anything above is a failure.
    if (unzipped < 0 || unzipped > 1 || !linksRemoved)
    {
        DebugMsg::print_console("Cannot extract firmware file: ", archive_path);
        return false;
    }

    DIR* folder = ::opendir(C_TmpFolder);
    if (folder == nullptr)
    {
        DebugMsg::print_console("Error(", errno, ") opening ", C_TmpFolder);
        return false;
    }
    std::string image;
    while (const dirent* entry = ::readdir(folder))
    {
        if (!is_image_name(entry->d_name))
            continue;
        // The archive comes from a peer, and a member may be a link that unzip restores: what
        // it names (any file or device of the board) would be copied and flashed past every
        // bound on the archive. Only a file the archive itself holds is an image.
        struct stat info {};
        const std::string path = std::string(C_TmpFolder) + entry->d_name;
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        {
            image = path;
            DebugMsg::print_console("xfw file = ", image);
        }
    }
    ::closedir(folder);

    std::ifstream in(image, std::ios::binary);
    if (image.empty() || !in)
    {
        DebugMsg::print_console("Cannot open file: ", image);
        return false;
    }
    // A short image would flash a partial DSP program: refused before anything is written.
    const long long imageSize = file_size(image);
    if (imageSize < static_cast<long long>(C_ImageHeaderSize) + C_DspSegmentSize)
    {
        DebugMsg::print_console("Firmware image is incomplete: ", image, " holds ", imageSize, " bytes");
        return false;
    }
    in.seekg(C_ImageHeaderSize);

    const long long dspCopied = copy_segment(in, C_DspSegmentPath, C_DspSegmentSize);
    if (!segment_copied(dspCopied, C_DspSegmentPath))
        return false;
    const long long dspWritten = file_size(C_DspSegmentPath);
    if (dspWritten < 0)
    {
        DebugMsg::print_console("Cannot verify file: ", C_DspSegmentPath);
        return false;
    }
    DebugMsg::print_console("split out DSP segment: written = ", dspWritten, "  read = ", dspCopied);

    const long long appCopied = copy_segment(in, C_AppSegmentPath, ~0ull);
    if (!segment_copied(appCopied, C_AppSegmentPath))
        return false;
    const long long appWritten = file_size(C_AppSegmentPath);
    if (appWritten < 0)
    {
        DebugMsg::print_console("Cannot verify file: ", C_AppSegmentPath);
        return false;
    }
    DebugMsg::print_console("split out APP segment: written = ", appWritten, "  read = ", appCopied);

    // A segment that came out shorter than what was copied, or a copy that did not take all
    // of the image, would flash or install a partial program.
    if (dspWritten != dspCopied || dspCopied != static_cast<long long>(C_DspSegmentSize) || appWritten != appCopied ||
        appCopied != imageSize - static_cast<long long>(C_ImageHeaderSize + C_DspSegmentSize))
    {
        DebugMsg::print_console("Firmware image segments do not match the image: ", image);
        return false;
    }
    const int flashed = dravik::io::runShell(std::string("flashcp -v ") + C_DspSegmentPath + " " + C_FlashDevice);
    if (flashed != 0)
    {
        DebugMsg::print_console("Cannot flash firmware file: ", archive_path);
        return false;
    }

    const std::uint8_t end = 0;
    logic.write(0, C_cmdCpuUpgrade, &end, 1);
    return true;
}

void cpu_upgrade(DravikPlatformLogic& logic, const std::string& archive_path, bool then_main_board)
{
    logic.frontpanel_write_status(C_PanelStatusUpgrading);
    DebugMsg::print_console("CPU Upgrade filename = ", archive_path);
    if (archive_path.empty())
        return;

    refuse_new_messages(logic);
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    HwMsgHandler* hw = HwMsgHandler::GetInstance();
    dsp->disable_subscription();
    CtlMsgHandler::GetInstance()->disable_subscription();
    while (!hw->is_empty() || !dsp->is_empty())
        pause_for(C_QuietStep);

    XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_UPGRADING_FW, true);
    logic.device_mute(true);
    write_settings_backup();

    const bool flashed = logic.upgrade_run(archive_path);
    const std::string line = flashed ? std::string("[CPU] Update Successful [") + C_DaemonFirmwareVersion + " -> ]"
                                     : std::string("[CPU] Update Failed");
    DebugMsg::print_console("CPU Upgrade Result: ", line);
    write_log_line(line);

    pause_for(C_BeforeReboot);
    if (then_main_board)
    {
        hand_over(logic, "0", C_MainBoardFile);
        // Nothing of the daemon can serve again after an upgrade began: the reboot brings
        // the device back.
    }
    reboot_device();
    park();
}

std::string completed_log_line(DravikPlatformLogic& logic, std::string line)
{
    line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
    const size_t arrow = line.find("-> ");
    if (arrow == std::string::npos)
        return line;

    std::string version;
    if (line.find("CPU") != std::string::npos)
        version = C_DaemonFirmwareVersion;
    else if (line.find("Mainboard") != std::string::npos)
        version = logic.get_board_ver();
    else if (line.find("Frontpanel") != std::string::npos)
        version = logic.get_frontpanel_ver();
    else
    {
        // "[IO Card][SS][BBBB] ..." names the slot; "[IO Card][BBBB] ..." (no card) does not.
        static const std::string tag = "[IO Card][";
        const size_t at = line.find(tag);
        const size_t digits = at + tag.size();
        if (at != std::string::npos && digits + 2 < line.size() &&
            std::isxdigit(static_cast<unsigned char>(line[digits])) &&
            std::isxdigit(static_cast<unsigned char>(line[digits + 1])) && line[digits + 2] == ']')
        {
            const int slot = std::stoi(line.substr(digits, 2), nullptr, 16);
            if (slot < static_cast<int>(logic.get_slot_type().size()))
                version = logic.get_slot_version(slot);
        }
    }
    line.insert(arrow + 3, version);
    return line;
}

} // namespace firmware_upgrade

using namespace firmware_upgrade;

void UpgradeRunSysMsg::process(std::unique_ptr<Msg>& msg)
{
    DravikPlatformLogic* logic = Platform::GetInstance()->GetDravikLogic();
    if (msg->cmd != DravikCommand_SetStr && msg->cmd != DravikCommand_Run)
        return;
    if (logic == nullptr)
    {
        DebugMsg::print_console("UpgradeRunSysMsg: no board logic");
        msg->result = SYS_MSG_FAILED;
        return;
    }

    const std::string text = value_text(msg->value);
    if (msg->cmd == DravikCommand_Run)
    {
        // An empty path ends the upgrade at its start (cpu_upgrade); any other path must be
        // one no program can take for an option.
        if (!text.empty() && !is_acceptable_archive_path(text))
        {
            DebugMsg::print_console("UpgradeRunSysMsg: refused firmware path");
            msg->result = SYS_MSG_REFUSED;
            return;
        }
        cpu_upgrade(*logic, text, false);
        return;
    }

    int mode = 0;
    if (!leading_number(text, mode))
    {
        DebugMsg::print_console("UpgradeRunSysMsg: refused upgrade mode \"", text, "\"");
        msg->result = SYS_MSG_REFUSED;
        return;
    }

    DebugMsg::print_console("Removing previous upgrade log file ...");
    std::remove(C_LogPath);

    switch (mode)
    {
    case C_ModeMainBoard:
        DebugMsg::print_console("Network upgrade for Mainboard Only.");
        hand_over(*logic, "0", C_MainBoardFile);
        msg->result = SYS_MSG_FAILED;
        break;
    case C_ModeCpu:
        DebugMsg::print_console("Network upgrade for CPU.");
        cpu_upgrade(*logic, C_CpuArchive, false);
        break;
    case C_ModeCpuAndMainBoard:
        DebugMsg::print_console("Network upgrade for CPU & Mainboard.");
        cpu_upgrade(*logic, C_CpuArchive, true);
        break;
    case C_ModeIoFrontPanel:
        DebugMsg::print_console("Network upgrade for individual IO cards/Frontpanel.");
        hand_over(*logic, "1", C_IoFrontPanelFile);
        msg->result = SYS_MSG_FAILED;
        break;
    case C_ModePackage:
        DebugMsg::print_console("Network upgrade for all BIOS package.");
        ctl_channel::stop_engine();
        hand_over(*logic, "2", C_IoPackageFile);
        msg->result = SYS_MSG_FAILED;
        break;
    default:
        break;
    }
}

bool DravikPlatformLogic::upgrade_run(const std::string& path)
{
    return firmware_upgrade::run_cpu_image(*this, path);
}

bool DravikPlatformLogic::check_last_upgrade()
{
    std::ifstream log(C_LogPath, std::ios::binary);
    if (!log)
    {
        DebugMsg::print_console("Network Upgrade File not found.");
        return true;
    }
    // The log lies in the temporary folder, which the file commands write: its lines are read
    // whole, so one larger than any document is not read, as if there were none.
    if (Util::document_too_large(C_LogPath, "DravikPlatformLogic::check_last_upgrade"))
        return true;

    bool result = true;
    std::string line;
    while (std::getline(log, line))
    {
        if (line.find("CPU Upgrade Successful") != std::string::npos)
        {
            DebugMsg::print_console("Previous Network Upgrade Result 1: ", line);
            log_inst.print<logging::debug>("Network Upgrade Result: ", line);
            break;
        }
        line.erase(std::remove(line.begin(), line.end(), '\0'), line.end());
        if (line.find("[Upgrade][Mainboard] Upgrade Successful") != std::string::npos)
        {
            DebugMsg::print_console("Previous Network Upgrade Result 2: ", line);
            log_inst.print<logging::debug>("Network Upgrade Result: ", line);
            break;
        }
        line = completed_log_line(*this, line);
        if (line.empty())
            continue;
        DebugMsg::print_console("Network Upgrade Result: ", line);
        log_inst.print<logging::debug>("Network Upgrade Result: ", line);
        if (line.find("Failed") != std::string::npos)
            result = false;
    }

    DebugMsg::print_console("Removing old upgrade log file.");
    log.close();
    std::remove(C_LogPath);
    return result;
}
