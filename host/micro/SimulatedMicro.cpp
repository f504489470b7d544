/*
 * Plays the board's microcontroller for a host program: it decodes the bytes put on the bus,
 * changes its model of the board, and builds the bytes read back. Writes run from busWrite to
 * handleWrite, and header-plus-reply transfers from busTransfer to handleRead; upgrade commands
 * move a loader state, and their answers wait in pendingReplies for a later read. A registry keeps
 * one instance per device root, and the description, clock offset, fault plan and flash images are
 * files below that root, so they outlive the instance. The bus and test entry points take the
 * instance's lock, which is not recursive, so helpers called under it must not take it again.
 */
#include "micro/SimulatedMicro.h"

#include "micro/SimMicroFrame.h"

#include "board/XMicroFirmware.h"
#include "foundation/XDevicePath.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

namespace dravik::host
{
using namespace dravik::micro;
namespace frame = microframe;

namespace
{
// Once more events than this are held, logEvent drops the oldest, so a long run keeps only its
// latest traffic.
constexpr size_t C_logLimit = 4096;
// The microcontroller's receive buffer; what does not fit is lost, as on the board.
constexpr size_t C_receiveLimit = 16384;
// Longest data one reply can carry through the link's checks.
constexpr size_t C_replyDataLimit = 230;
constexpr size_t C_flashHeader = 2 + 16; // boot ID, bitmap of written blocks
// eraseFlash writes files of exactly this size, and flashImage treats any other length as no image
// at all.
constexpr size_t C_flashSize = C_flashHeader + size_t(C_firmwareBlocks) * C_firmwareBlockSize;
// Waits as the answer to an upgrade begin whose data has the wrong length or matches no loader of
// this board.
const MicroBytes C_refused {'E', 'R', 'R'};
const MicroBytes C_blockNak {'N', 'A', 'K', '!'};
// Values read as unsigned long long are compared with this before they are narrowed to int, so a
// large number is refused instead of wrapping.
constexpr unsigned long long C_intMax = static_cast<unsigned long long>(std::numeric_limits<int>::max());

// Seconds since 1970 cut to 32 bits, the width in which the clock travels on the bus; the value
// wraps in 2106.
std::uint32_t hostSeconds()
{
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// High byte first, and only the low 16 bits of v count: 0x1234 becomes 0x12, 0x34.
void putBe16(MicroBytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void putBe32(MicroBytes& out, std::uint32_t v)
{
    putBe16(out, v >> 16);
    putBe16(out, v & 0xFFFF);
}

std::string versionText(const std::array<std::uint8_t, 2>& v)
{
    return std::to_string(v[0]) + "." + std::to_string(v[1]);
}

// "3.12" gives {3, 12} and "3" gives {3, 0}, because without a dot substr takes the whole text.
// Text that does not start with a number makes stoul throw, which readBoardFile catches.
std::array<std::uint8_t, 2> parseVersion(const std::string& text)
{
    std::array<std::uint8_t, 2> v {0, 0};
    const auto dot = text.find('.');
    v[0] = static_cast<std::uint8_t>(std::stoul(text.substr(0, dot)));
    if (dot != std::string::npos)
        v[1] = static_cast<std::uint8_t>(std::stoul(text.substr(dot + 1)));
    return v;
}

// An empty item between two commas is kept, while a comma at the very end adds nothing: "1,,2,"
// gives "1", "" and "2".
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> items;
    if (text.empty())
        return items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        items.push_back(item);
    return items;
}

std::string macText(const std::array<std::uint8_t, 6>& mac)
{
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < mac.size(); ++i)
    {
        if (i > 0)
            text += ':';
        // The upper four bits come first, so 0x0A is written "0A" and each byte takes exactly two
        // digits.
        text += digits[mac[i] >> 4];
        text += digits[mac[i] & 0xF];
    }
    return text;
}

// Reads what macText writes. Bytes without a part stay zero and parts beyond the sixth are
// ignored; a part that is not hexadecimal throws to the caller.
std::array<std::uint8_t, 6> parseMac(const std::string& text)
{
    std::array<std::uint8_t, 6> mac {};
    const auto parts = [&] {
        std::vector<std::string> p;
        std::stringstream in(text);
        std::string item;
        while (std::getline(in, item, ':'))
            p.push_back(item);
        return p;
    }();
    for (size_t i = 0; i < mac.size() && i < parts.size(); ++i)
        mac[i] = static_cast<std::uint8_t>(std::stoul(parts[i], nullptr, 16));
    return mac;
}

// Names of the fault file, as a person editing it by hand would read them.
struct FaultName
{
    MicroFault fault;
    const char* name;
};
// Used in both directions: faultName turns values into text for writeFaults, and readFaultFile
// looks the text up again. A value missing here can be neither written nor read. The entry "none"
// takes one turn in the queue, so "none" followed by "badCrc" spoils the second transfer and
// leaves the first intact.
constexpr FaultName C_faultNames[] = {
    {MicroFault::none, "none"},
    {MicroFault::noReply, "noReply"},
    {MicroFault::wrongEcho, "wrongEcho"},
    {MicroFault::badCrc, "badCrc"},
    {MicroFault::badLength, "badLength"},
    {MicroFault::badStuffing, "badStuffing"},
    {MicroFault::zeroFirstCode, "zeroFirstCode"},
    {MicroFault::oversizedCount, "oversizedCount"},
    {MicroFault::transferFails, "transferFails"},
};

struct AreaName
{
    MicroFlashArea area;
    const char* name;
};
// The names writeFaults puts into a fail_block line and readFaultFile accepts there, compared
// exactly, including case.
constexpr AreaName C_areaNames[] = {
    {MicroFlashArea::mainBoard, "main_board"},
    {MicroFlashArea::frontPanel, "front_panel"},
    {MicroFlashArea::ioCard, "io_card"},
};

// Null for a value that is not in the table, on which writeFaults refuses the whole plan.
const char* faultName(MicroFault fault)
{
    for (const auto& f : C_faultNames)
        if (f.fault == fault)
            return f.name;
    return nullptr;
}

const char* areaName(MicroFlashArea area)
{
    for (const auto& a : C_areaNames)
        if (a.area == area)
            return a.name;
    return nullptr;
}

/** A whole decimal number, or a hexadecimal one after "0x"; nothing for anything else. */
std::optional<unsigned long long> wholeNumber(const std::string& text)
{
    // The length must exceed two, so a bare "0x" is not taken as hexadecimal; it is then read as
    // decimal, stops at the "x" and gives nothing.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // stoull would skip leading blanks and accept a sign, turning "-1" into a huge number.
    // Requiring a digit in front rules both out.
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return std::nullopt;
    try
    {
        // Receives how many characters stoull consumed. "12a" stops after two of three characters
        // and is refused; a value too large for the type throws and ends the same way.
        size_t used = 0;
        const unsigned long long value = std::stoull(digits, &used, hex ? 16 : 10);
        if (used == digits.size())
            return value;
    }
    catch (const std::exception&)
    {
    }
    return std::nullopt;
}

std::string faultFilePath(const std::string& root)
{
    return root + "/sim/micro/faults.txt";
}

// Process-wide table from device root to its running board.
struct Registry
{
    // Guards the map only; each board has a lock of its own for its state.
    std::mutex lock;
    // Shared ownership lets a caller go on using a board that powerCycle has already taken out of
    // the map.
    std::map<std::string, std::shared_ptr<SimulatedMicro>> boards;
};

// The local static is built on first use, and the language makes that first use safe when several
// threads arrive at once.
Registry& registry()
{
    static Registry r;
    return r;
}
} // namespace

// ---- Board description ------------------------------------------------------------------------

std::array<std::uint8_t, 2> MicroBoardInfo::versionOfSlot(size_t slot) const
{
    // The version list may be shorter than the list of cards; a slot without an entry reports 1.0.
    return slot < slotVersions.size() ? slotVersions[slot] : std::array<std::uint8_t, 2> {1, 0};
}

// An explicit ID wins. Otherwise the ID follows from the card type, so cards of one type share an
// ID and are programmed together: type 8 gives 0x7008. A slot beyond the cards gives 0x7000.
std::uint16_t MicroBoardInfo::bootIdOfSlot(size_t slot) const
{
    if (slot < slotBootIds.size())
        return slotBootIds[slot];
    return static_cast<std::uint16_t>(0x7000 + (slot < slotTypes.size() ? slotTypes[slot] : 0));
}

// Must stay a multiple of four, because controlRecord sizes its logic part as channels divided by
// four.
int MicroBoardInfo::logicChannelsPerCard() const
{
    return modelId == "DRAVIK_MOSK" ? 16 : 4;
}

int MicroBoardInfo::controlInputsPerCard() const
{
    return modelId == "DRAVIK_MOSK" ? 16 : 4;
}

int MicroFlashImage::writtenCount() const
{
    return static_cast<int>(std::count(written.begin(), written.end(), true));
}

// ---- Instances --------------------------------------------------------------------------------

std::shared_ptr<SimulatedMicro> SimulatedMicro::forRoot(const std::string& root)
{
    auto& r = registry();
    // Held while the board is constructed, so two threads asking for the same root at once get one
    // instance and its files are loaded once.
    std::lock_guard<std::mutex> guard(r.lock);
    // Indexing the map inserts a null pointer for a root not seen before, which the next step
    // replaces with a new board.
    auto& slot = r.boards[root];
    if (!slot)
        slot = std::make_shared<SimulatedMicro>(root);
    return slot;
}

std::shared_ptr<SimulatedMicro> SimulatedMicro::current()
{
    return forRoot(XgetDeviceRoot().toStdString());
}

// Only removes the board from the table. The next forRoot builds a new one from the files, so
// LEDs, slot settings and queued bytes start afresh while the description, clock offset and flash
// images remain. Whoever still holds the old pointer keeps talking to the old board.
void SimulatedMicro::powerCycle(const std::string& root)
{
    auto& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.boards.erase(root);
}

// Stores a description for the next board constructed on this root, with the clock offset back at
// zero. An instance already running does not reread it.
bool SimulatedMicro::writeBoardInfo(const std::string& root, const MicroBoardInfo& info)
{
    if (root.empty())
        return false;
    std::error_code ec;
    // The error code is not examined here: if the folder could not be made, opening the file in
    // writeBoardFile fails and the result is false.
    std::filesystem::create_directories(root + "/sim/micro", ec);
    return writeBoardFile(root + "/sim/micro/board.txt", info, 0);
}

// The whole plan is checked and turned into text before the disk is touched, so a refused plan
// leaves the earlier file as it was. An empty plan writes a file with only the heading line, which
// clears earlier faults for the next start.
bool SimulatedMicro::writeFaults(const std::string& root, const MicroFaultPlan& plan)
{
    if (root.empty() || plan.failedWrites < 0 || (plan.mainBoardBeginDelay && *plan.mainBoardBeginDelay < 0))
        return false;
    std::ostringstream text;
    text << "# Faults the simulated board comes up with, one a line.\n";
    for (const auto& f : plan.blockFailures)
    {
        // Slots end at 31 because upgradeBlockEnd reports cards as bits of a 32-bit word. A
        // negative block is allowed only as the marker for every block, which is written as "*".
        const char* area = areaName(f.area);
        if (area == nullptr || f.slot < 0 || f.slot >= 32 || (f.block < 0 && f.block != C_everyBlock))
            return false;
        // Result 0x10 for each block of the card in slot 12 becomes
        // "fail_block=io_card,*,0x10,12". The stream has to go back to decimal before the slot, or
        // 12 would be written as "c".
        text << "fail_block=" << area << "," << (f.block == C_everyBlock ? std::string("*") : std::to_string(f.block)) << ",0x"
             << std::hex << f.result << std::dec << "," << f.slot << "\n";
    }
    for (MicroFault fault : plan.replyFaults)
    {
        const char* name = faultName(fault);
        if (name == nullptr)
            return false;
        text << "reply_fault=" << name << "\n";
    }
    // Zero means no failures, so the line is left out. The begin delay is optional instead, and a
    // delay of zero is written because it replaces the board's default.
    if (plan.failedWrites > 0)
        text << "failed_writes=" << plan.failedWrites << "\n";
    if (plan.mainBoardBeginDelay)
        text << "main_board_begin_delay=" << *plan.mainBoardBeginDelay << "\n";

    std::error_code ec;
    std::filesystem::create_directories(root + "/sim/micro", ec);
    const std::string path = faultFilePath(root);
    const std::string temp = path + ".new";
    {
        // The enclosing block ends the stream's life, so the text is flushed and the file closed
        // before the rename moves it.
        std::ofstream out(temp, std::ios::trunc);
        out << text.str();
        if (!out)
            return false;
    }
    // Replaced whole, so a program starting meanwhile reads the old plan or the new one.
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

// Reads "key=value" lines; blank lines and lines starting with "#" are skipped. A missing file
// gives an empty plan.
MicroFaultPlan SimulatedMicro::readFaultFile(const std::string& path)
{
    MicroFaultPlan plan;
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        // Counts skipped lines too, so the number in the note matches what an editor shows.
        ++number;
        // Removes the carriage return of files edited on Windows and trailing blanks, which would
        // otherwise spoil the comparison with a name.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Without "=" the whole line becomes the key and the value is empty, which no key accepts,
        // so the line ends in the note below.
        const auto eq = line.find('=');
        const std::string key = line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        bool understood = false;
        if (key == "fail_block")
        {
            const auto parts = splitList(value);
            // All four parts are needed even for the main board and front panel, although
            // injectedFailure compares the slot for I/O cards only.
            if (parts.size() == 4)
            {
                MicroFaultPlan::BlockFailure f;
                bool areaKnown = false;
                for (const auto& a : C_areaNames)
                    if (parts[0] == a.name)
                    {
                        f.area = a.area;
                        areaKnown = true;
                    }
                // The star stands in as 0 just to pass the range test; the real marker is put in
                // when the block number is stored.
                const auto block = parts[1] == "*" ? std::optional<unsigned long long>(0) : wholeNumber(parts[1]);
                const auto result = wholeNumber(parts[2]);
                const auto slot = wholeNumber(parts[3]);
                // Each number is tested against the type it is narrowed to, and the slot against
                // the 32 bits of the card masks, before anything is added to the plan.
                if (areaKnown && block && *block <= C_intMax && result && *result <= 0xFFFFFFFFull && slot && *slot < 32)
                {
                    f.block = parts[1] == "*" ? C_everyBlock : static_cast<int>(*block);
                    f.result = static_cast<std::uint32_t>(*result);
                    f.slot = static_cast<int>(*slot);
                    plan.blockFailures.push_back(f);
                    understood = true;
                }
            }
        }
        else if (key == "reply_fault")
        {
            // Each line adds one fault, and their order in the file is the order in which
            // transfers meet them.
            for (const auto& f : C_faultNames)
                if (value == f.name)
                {
                    plan.replyFaults.push_back(f.fault);
                    understood = true;
                }
        }
        else if (key == "failed_writes" || key == "main_board_begin_delay")
        {
            // If one of these keys appears twice, the last readable line counts.
            if (const auto n = wholeNumber(value); n && *n <= C_intMax)
            {
                if (key == "failed_writes")
                    plan.failedWrites = static_cast<int>(*n);
                else
                    plan.mainBoardBeginDelay = static_cast<int>(*n);
                understood = true;
            }
        }
        // A line the board cannot read costs only that fault: the board still comes up, and
        // the note says why the fault never showed.
        if (!understood)
            std::fprintf(stderr, "SimulatedMicro: %s line %d ignored: %s\n", path.c_str(), number, line.c_str());
    }
    return plan;
}

// With an empty root nothing is read or written, and the board lives in memory with the default
// description.
SimulatedMicro::SimulatedMicro(std::string deviceRoot) : root(std::move(deviceRoot))
{
    loadBoard();
    loadFaults();
}

// Turns the plan into the same queues that failUpgradeBlock, injectFault and failNextWrites fill,
// so faults from the file and from a test behave alike. The file's faults come first.
void SimulatedMicro::loadFaults()
{
    if (root.empty())
        return;
    const MicroFaultPlan plan = readFaultFile(faultFilePath(root));
    for (const auto& f : plan.blockFailures)
        failures.push_back(Failure {f.area, f.block, f.result, f.slot});
    faults.insert(faults.end(), plan.replyFaults.begin(), plan.replyFaults.end());
    writeFailures += plan.failedWrites;
    // Without the line in the file, the begin delay the instance was created with stays in force.
    if (plan.mainBoardBeginDelay)
        beginDelay = *plan.mainBoardBeginDelay;
}

// Rebuilds everything that follows from the description, both at construction and after
// setBoardInfo. Slot settings such as GPIO mode, baud rate and USB values return to their
// defaults.
void SimulatedMicro::loadBoard()
{
    if (!root.empty())
    {
        long long offset = 0;
        // Nothing comes back both for a missing file and for one with a number that does not
        // parse; in either case the description in memory is written out.
        if (auto info = readBoardFile(microFolder() + "/board.txt", &offset))
        {
            board = *info;
            clockOffset = offset;
        }
        else
        {
            // A board seen for the first time keeps its description from now on.
            saveBoard();
        }
    }
    // The file holds the status at power-up. Later changes go to statusWord alone, so a power
    // cycle brings this value back.
    statusWord = board.status;
    // Keeps slots as long as slotTypes; isInputCard and the USB reads index slots after checking
    // only slotTypes.
    slots.assign(board.slotTypes.size(), SlotState {});
    const size_t logic = static_cast<size_t>(board.logicChannelsPerCard());
    const size_t control = static_cast<size_t>(board.controlInputsPerCard());
    for (size_t s = 0; s < slots.size(); ++s)
    {
        // These lengths are also the limits that setLogicInput and setControlVoltage check their
        // channel against.
        slots[s].logicIn.assign(logic, false);
        slots[s].logicOut.assign(logic, false);
        slots[s].controlIn.assign(control, 0);
    }
}

std::string SimulatedMicro::microFolder() const
{
    return root + "/sim/micro";
}

// The clock offset is stored with the description, so a clock that was set keeps running across a
// power cycle. Failure to write is not reported.
void SimulatedMicro::saveBoard() const
{
    if (root.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(microFolder(), ec);
    writeBoardFile(microFolder() + "/board.txt", board, clockOffset);
}

// Keys that are absent leave the defaults of MicroBoardInfo in place, and unknown keys are
// ignored. The offset is assigned only when the file names one, so the caller must initialise it.
std::optional<MicroBoardInfo> SimulatedMicro::readBoardFile(const std::string& path, long long* offset)
{
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    MicroBoardInfo info;
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(in, line))
    {
        // Splitting at the first "=" lets a value such as a model name contain further ones. A
        // repeated key keeps its last value.
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    try
    {
        auto has = [&](const char* key) { return values.count(key) != 0; };
        // Base 0 takes the base from the prefix, so a hand-edited file may say 0x10 for 16; a
        // leading zero means octal, and 010 is 8.
        auto number = [&](const char* key) { return std::stoul(values[key], nullptr, 0); };
        if (has("model_id"))
            info.modelId = values["model_id"];
        if (has("model_name"))
            info.modelName = values["model_name"];
        if (has("serial"))
            info.serialNumber = values["serial"];
        if (has("hardware_id"))
            info.hardwareId = static_cast<std::uint16_t>(number("hardware_id"));
        if (has("boot_version"))
            info.bootVersion = static_cast<std::uint16_t>(number("boot_version"));
        if (has("fpga_type"))
            info.fpgaType = static_cast<std::uint8_t>(number("fpga_type"));
        if (has("sampling_rate"))
            info.samplingRate = static_cast<std::uint8_t>(number("sampling_rate"));
        if (has("main_version"))
            info.mainBoardVersion = parseVersion(values["main_version"]);
        if (has("front_panel"))
            info.frontPanel = number("front_panel") != 0;
        if (has("front_panel_version"))
            info.frontPanelVersion = parseVersion(values["front_panel_version"]);
        if (has("front_panel_boot_id"))
            info.frontPanelBootId = static_cast<std::uint16_t>(number("front_panel_boot_id"));
        // A missing key keeps the default cards, while "slot_types=" with nothing after it
        // describes a board without cards.
        if (has("slot_types"))
        {
            info.slotTypes.clear();
            for (const auto& t : splitList(values["slot_types"]))
                info.slotTypes.push_back(static_cast<std::uint8_t>(std::stoul(t, nullptr, 0)));
        }
        // Unlike the slot types, these two lists are emptied even when their key is missing, so
        // that the slots fall back to the rules of versionOfSlot and bootIdOfSlot.
        info.slotVersions.clear();
        for (const auto& v : splitList(values["slot_versions"]))
            info.slotVersions.push_back(parseVersion(v));
        info.slotBootIds.clear();
        for (const auto& b : splitList(values["slot_boot_ids"]))
            info.slotBootIds.push_back(static_cast<std::uint16_t>(std::stoul(b, nullptr, 0)));
        if (has("dante_primary"))
            info.dantePrimary = parseMac(values["dante_primary"]);
        if (has("dante_secondary"))
            info.danteSecondary = parseMac(values["dante_secondary"]);
        if (has("status"))
            info.status = static_cast<std::uint16_t>(number("status"));
        // The offset is signed: it is negative when the board's clock runs behind the host's.
        if (offset != nullptr && has("clock_offset"))
            *offset = std::stoll(values["clock_offset"]);
    }
    catch (const std::exception&)
    {
        // One value that does not parse discards the whole description, so a caller never gets a
        // half-filled one.
        return std::nullopt;
    }
    return info;
}

// Writes the new text beside the file and then renames it over the old one, so a reader finds a
// whole description, old or new.
bool SimulatedMicro::writeBoardFile(const std::string& path, const MicroBoardInfo& info, long long offset)
{
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        if (!out)
            return false;
        out << "model_id=" << info.modelId << "\n";
        out << "model_name=" << info.modelName << "\n";
        out << "serial=" << info.serialNumber << "\n";
        out << "hardware_id=" << info.hardwareId << "\n";
        out << "boot_version=" << info.bootVersion << "\n";
        // Converted to int because a stream prints an 8-bit integer as a character, not as digits.
        out << "fpga_type=" << int(info.fpgaType) << "\n";
        out << "sampling_rate=" << int(info.samplingRate) << "\n";
        out << "main_version=" << versionText(info.mainBoardVersion) << "\n";
        out << "front_panel=" << (info.frontPanel ? 1 : 0) << "\n";
        out << "front_panel_version=" << versionText(info.frontPanelVersion) << "\n";
        out << "front_panel_boot_id=" << info.frontPanelBootId << "\n";
        out << "slot_types=";
        for (size_t i = 0; i < info.slotTypes.size(); ++i)
            out << (i > 0 ? "," : "") << int(info.slotTypes[i]);
        // The list before it ends without a line break, so the next key has to start with one.
        out << "\nslot_versions=";
        for (size_t i = 0; i < info.slotVersions.size(); ++i)
            out << (i > 0 ? "," : "") << versionText(info.slotVersions[i]);
        out << "\nslot_boot_ids=";
        for (size_t i = 0; i < info.slotBootIds.size(); ++i)
            out << (i > 0 ? "," : "") << info.slotBootIds[i];
        out << "\ndante_primary=" << macText(info.dantePrimary) << "\n";
        out << "dante_secondary=" << macText(info.danteSecondary) << "\n";
        out << "status=" << info.status << "\n";
        out << "clock_offset=" << offset << "\n";
        if (!out)
            return false;
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

// ---- Bus --------------------------------------------------------------------------------------

void SimulatedMicro::logEvent(MicroBusEvent event)
{
    log.push_back(std::move(event));
    while (log.size() > C_logLimit)
        log.pop_front();
}

// Only notes the reason for rejectedFrames; the bus call itself still succeeds, and its caller
// decides whether to go on.
void SimulatedMicro::reject(const std::string& reason)
{
    rejections.push_back(reason);
}

// Returns the full length even for a frame that is refused, since a bus write only says that the
// bytes were taken. The one failure is an injected one, with -1 and errno set to EREMOTEIO.
ssize_t SimulatedMicro::busWrite(const std::uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> guard(lock);
    MicroBusEvent event;
    event.kind = MicroBusEvent::write;
    event.written.assign(data, data + length);
    // The failed bytes appear in the log but go no further: no command is carried out, and during
    // a main board upgrade they are not added to the block.
    if (writeFailures > 0)
    {
        --writeFailures;
        event.failed = true;
        logEvent(std::move(event));
        errno = EREMOTEIO;
        return -1;
    }
    logEvent(std::move(event));

    std::string reason;
    auto h = frame::parseHeader(data, length, reason);
    std::optional<frame::Frame> f;
    if (h)
    {
        // The reason is overwritten at each stage, so the text that reaches reject names the stage
        // that stopped the frame.
        if (h->kind != C_kindWrite)
            reason = "read header in a write";
        else
            f = frame::parsePayload(data + C_headerSize, length - C_headerSize, reason);
        // The command is present both in the header and in the body, and the two have to agree
        // before anything is carried out.
        if (f && f->command != h->command)
        {
            reason = "body command differs from header";
            f.reset();
        }
    }

    // This must come before the refusal below: while the loader waits for a block, bytes that do
    // not parse are firmware and not an error, and the parse reason is dropped.
    if (loader == Loader::mainBoardBlocks)
    {
        if (!f)
        {
            // The main board's loader takes its blocks as plain bytes.
            takeRawBlockByte(data, length);
            return static_cast<ssize_t>(length);
        }
        // A framed command ends the loader: the program on the other side gave up.
        loader = Loader::idle;
    }

    if (!f)
    {
        reject(reason);
        return static_cast<ssize_t>(length);
    }
    // An oversized payload is put on the list of rejections, yet the command is still carried out.
    if (length - C_headerSize > static_cast<size_t>(C_maxPayload))
        reject("payload above 240 bytes");
    handleWrite(h->target, f->command, f->data);
    return static_cast<ssize_t>(length);
}

// A read without a header. It has meaning only while the main board's loader takes blocks, where
// it closes the current block and returns the verdict; otherwise it returns zeros. A buffer
// shorter than the answer gets its beginning.
ssize_t SimulatedMicro::busRead(std::uint8_t* buffer, size_t length)
{
    std::lock_guard<std::mutex> guard(lock);
    MicroBytes out(length, 0);
    if (loader == Loader::mainBoardBlocks)
    {
        const MicroBytes answer = finishMainBoardBlock();
        std::copy_n(answer.begin(), std::min(answer.size(), length), out.begin());
    }
    std::copy(out.begin(), out.end(), buffer);
    MicroBusEvent event;
    event.kind = MicroBusEvent::read;
    event.returned = out;
    logEvent(std::move(event));
    return static_cast<ssize_t>(length);
}

// Waits out the simulated bus time after transferLocked has released the lock, so other threads
// can reach the board meanwhile. The caller is held for a failed transfer too.
bool SimulatedMicro::busTransfer(const std::uint8_t* header, size_t headerLength, std::uint8_t* reply, size_t replyLength)
{
    std::chrono::microseconds hold {0};
    const bool done = transferLocked(header, headerLength, reply, replyLength, hold);
    if (hold.count() > 0)
        std::this_thread::sleep_for(hold);
    return done;
}

// Carries out one header-and-reply exchange under the lock. A raw reply set by a test comes first,
// then an injected fault, then normal decoding. False is returned only for an injected transfer
// failure, which leaves the reply buffer untouched.
bool SimulatedMicro::transferLocked(const std::uint8_t* header, size_t headerLength, std::uint8_t* reply, size_t replyLength,
                                    std::chrono::microseconds& hold)
{
    std::lock_guard<std::mutex> guard(lock);
    hold = busTime;
    MicroBusEvent event;
    event.kind = MicroBusEvent::transfer;
    event.written.assign(header, header + headerLength);

    MicroBytes answer;
    if (rawReply)
    {
        // The header is not examined and no queued fault is used up, so a fault waiting in the
        // queue hits the following transfer.
        answer = *rawReply;
        rawReply.reset();
    }
    else
    {
        std::optional<MicroFault> fault;
        // One fault is taken per transfer, even if the header then turns out to be refused.
        if (!faults.empty())
        {
            fault = faults.front();
            faults.pop_front();
        }
        if (fault == MicroFault::transferFails)
        {
            event.failed = true;
            logEvent(std::move(event));
            errno = EREMOTEIO;
            return false;
        }

        std::string reason;
        auto h = frame::parseHeader(header, headerLength, reason);
        // A read carries the header alone; bytes after it would be a payload, so a longer header
        // is refused even if it parses.
        if (h && headerLength != static_cast<size_t>(C_headerSize))
        {
            reason = "read header of " + std::to_string(headerLength) + " bytes";
            h.reset();
        }
        if (h && h->kind != C_kindRead)
        {
            reason = "write header in a read";
            h.reset();
        }
        // A refused header leaves the answer empty, and the host then reads zeros. handleRead runs
        // before the noReply test, so a withheld reply still has its effects: received bytes it
        // took from the queue are gone.
        if (!h)
            reject(reason);
        else if (auto data = handleRead(h->target, h->command, replyLength, fault); data && fault != MicroFault::noReply)
        {
            frame::ReplyParts parts {h->command, *data, 0, 0};
            // Flipping the lowest bit always gives a different command: 0x20 is echoed as 0x21.
            if (fault == MicroFault::wrongEcho)
                parts.command ^= 0x0001;
            if (fault == MicroFault::badCrc)
                parts.crcXor = 0x0101;
            if (fault == MicroFault::badLength)
                parts.lengthDelta = 1;
            // The three faults above change what is encoded. The two below overwrite a byte of the
            // finished frame, so they can only come afterwards.
            answer = frame::encodeReply(parts);
            if (fault == MicroFault::badStuffing)
                answer[1] = static_cast<std::uint8_t>(answer.size()); // one past the stream
            if (fault == MicroFault::zeroFirstCode)
                answer[1] = 0x00;
        }
    }

    // The host gets as many bytes as it asked for: a shorter answer is followed by zeros and a
    // longer one is cut off.
    MicroBytes out(replyLength, 0);
    std::copy_n(answer.begin(), std::min(answer.size(), replyLength), out.begin());
    std::copy(out.begin(), out.end(), reply);
    event.returned = std::move(out);
    logEvent(std::move(event));
    return true;
}

// ---- Commands ---------------------------------------------------------------------------------

SimulatedMicro::SlotState* SimulatedMicro::slotState(int slot)
{
    // Null for a negative slot or one without a card. Callers test the pointer and let such a
    // request pass without effect.
    return slot >= 0 && static_cast<size_t>(slot) < slots.size() ? &slots[static_cast<size_t>(slot)] : nullptr;
}

const SimulatedMicro::SlotState* SimulatedMicro::slotState(int slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < slots.size() ? &slots[static_cast<size_t>(slot)] : nullptr;
}

// Type 8 is always an input card; type 11 becomes one when C_cmdGpioMode sets it to inputs, so the
// set of records in a control input reply can change while the board runs.
bool SimulatedMicro::isInputCard(size_t slot) const
{
    if (slot >= board.slotTypes.size())
        return false;
    const int type = board.slotTypes[slot];
    return type == 8 || (type == 11 && slots[slot].gpioMode == C_gpioModeInputs);
}

// USB replies carry one value per card without a slot number, so this ascending order is what ties
// a value to its card.
std::vector<size_t> SimulatedMicro::usbSlots() const
{
    std::vector<size_t> result;
    for (size_t s = 0; s < board.slotTypes.size(); ++s)
        if (board.slotTypes[s] == 12)
            result.push_back(s);
    return result;
}

// The size follows from the model: 4 logic channels and 4 control inputs give 1 + 8 = 9 bytes, 16
// and 16 give 4 + 32 = 36.
MicroBytes SimulatedMicro::controlRecord(size_t slot) const
{
    // Logic inputs, four channels to a byte in bits 0-3, then each control voltage high
    // byte first.
    const SlotState& st = slots[slot];
    MicroBytes record(st.logicIn.size() / 4, 0);
    // Channel 5 goes to byte 1, bit 1; the upper half of each byte stays zero.
    for (size_t c = 0; c < st.logicIn.size(); ++c)
        if (st.logicIn[c])
            record[c / 4] |= static_cast<std::uint8_t>(1u << (c % 4));
    for (std::uint16_t v : st.controlIn)
        putBe16(record, v);
    return record;
}

// Puts bytes into the receive buffer as records of sync marker, channel, two length bytes and
// data. Longer input is split: 5000 bytes become records of 4095 and 905. The loop runs at least
// once, so empty input still sends a record of length zero.
void SimulatedMicro::queueRecord(std::uint8_t channel, const MicroBytes& bytes)
{
    size_t offset = 0;
    do
    {
        const size_t chunk = std::min<size_t>(bytes.size() - offset, 4095);
        const size_t size = C_streamSyncMarkerLength + 3 + chunk;
        // Marker and length count towards the limit. A record that does not fit is dropped whole
        // together with the rest of the input, while records already queued stay, so the stream
        // never contains a partial record.
        if (receive.size() + size > C_receiveLimit)
            return;
        receive.insert(receive.end(), C_streamSyncMarker, C_streamSyncMarker + C_streamSyncMarkerLength);
        receive.push_back(channel);
        receive.push_back(static_cast<std::uint8_t>(chunk >> 8));
        receive.push_back(static_cast<std::uint8_t>(chunk));
        receive.insert(receive.end(), bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + chunk));
        offset += chunk;
    } while (offset < bytes.size());
}

void SimulatedMicro::handleWrite(int target, int command, const MicroBytes& d)
{
    // The write commands are addressed to target 0; one for another target is recorded in unknown
    // and changes nothing.
    if (target != 0)
    {
        unknown.push_back(command);
        return;
    }
    // Checks the minimum length. Data that is too short is noted as a refused command and changes
    // nothing; extra bytes are accepted.
    auto need = [&](size_t n) {
        if (d.size() >= n)
            return true;
        unknown.push_back(command);
        return false;
    };
    // Null unless the slot holds a card of type 12. Such a write is ignored without being listed
    // among the refused commands, as is one for a missing slot elsewhere in this method.
    auto usb = [&](int slot) -> MicroUsbCard* {
        if (slot < 0 || static_cast<size_t>(slot) >= board.slotTypes.size() || board.slotTypes[static_cast<size_t>(slot)] != 12)
            return nullptr;
        return &slots[static_cast<size_t>(slot)].usb;
    };

    // The LEDs occupy a run of command numbers, and the distance from the first is the index, so
    // the range is tested ahead of the switch.
    if (command >= C_cmdLedBase && command < C_cmdLedBase + C_ledCount)
    {
        if (need(1))
            leds[static_cast<size_t>(command - C_cmdLedBase)] = d[0];
        return;
    }

    switch (command)
    {
    case C_cmdStatus:
        if (need(3))
        {
            // The first two bytes name bits and the third says whether to set or clear them; the
            // other bits stay. 00 04 01 sets 0x0004, and 00 04 00 clears it.
            const std::uint16_t code = static_cast<std::uint16_t>((d[0] << 8) | d[1]);
            statusWord = d[2] != 0 ? static_cast<std::uint16_t>(statusWord | code) : static_cast<std::uint16_t>(statusWord & ~code);
        }
        break;
    case C_cmdMute:
        if (need(1))
            mutedValue = d[0];
        break;
    case C_cmdPhantom:
        if (need(2))
            phantomValues[d[0]] = d[1];
        break;
    case C_cmdMicLevel:
        if (need(2))
        {
            int level = 0;
            // All bytes after the channel form one number, high byte first, so the width may vary:
            // 05 01 2C stores 300 for channel 5.
            for (size_t i = 1; i < d.size(); ++i)
                level = (level << 8) | d[i];
            micLevels[d[0]] = level;
        }
        break;
    case C_cmdLogicOutputs:
        // Laid out like the logic part of controlRecord: 02 05 in slot 2 switches channels 0 and 2
        // on. Channels whose byte is absent are switched off, so a short command still sets every
        // output of the card.
        if (need(1))
            if (auto* st = slotState(d[0]))
                for (size_t c = 0; c < st->logicOut.size(); ++c)
                    st->logicOut[c] = 1 + c / 4 < d.size() && (d[1 + c / 4] >> (c % 4) & 1) != 0;
        break;
    case C_cmdClearData:
        ++clearDataRequests;
        break;
    case C_cmdSetSamplingRate:
        if (need(1))
        {
            board.samplingRate = d[0];
            // Saved at once, so the rate outlasts a power cycle, unlike the mute and LED values.
            saveBoard();
        }
        break;
    case C_cmdHostStarted:
        ++hostStarts;
        break;
    case C_cmdFlashLed:
        if (need(1))
            flashLedValue = d[0];
        break;
    case C_cmdLedSink:
        if (need(2))
            ledSinks[d[0]] = d[1];
        break;
    case C_cmdSetClock:
        if (need(4))
        {
            const std::uint32_t seconds = (std::uint32_t(d[0]) << 24) | (std::uint32_t(d[1]) << 16) | (std::uint32_t(d[2]) << 8) | d[3];
            // Keeping the difference instead of the time lets the clock run on by itself: set to
            // 1000 while the host is at 1700, the offset is -700, and ten seconds later the board
            // reads 1010.
            clockOffset = static_cast<long long>(seconds) - static_cast<long long>(hostSeconds());
            saveBoard();
        }
        break;
    case C_cmdIpResetComplete:
        // Ends the request that pressResetButton raised; the count shows a test how often the host
        // acknowledged one.
        statusWord = static_cast<std::uint16_t>(statusWord & ~C_statusIpResetRequest);
        ++ipResetCompletes;
        break;
    case C_cmdWatchdog:
        if (need(1))
        {
            // Enabling starts the time afresh but does not count as a refresh. A refresh is
            // counted and timed even while the watchdog is disabled. Other values are ignored.
            if (d[0] == C_watchdogEnable)
            {
                dog.enabled = true;
                dog.lastRefresh = std::chrono::steady_clock::now();
            }
            else if (d[0] == C_watchdogDisable)
                dog.enabled = false;
            else if (d[0] == C_watchdogRefresh)
            {
                ++dog.refreshes;
                dog.lastRefresh = std::chrono::steady_clock::now();
            }
        }
        break;
    case C_cmdFrontPanelPoll:
        if (need(1))
            panelPolling = d[0] != 0;
        break;
    case C_cmdFrontPanelData:
        // The same bytes are kept twice: run together as the display's content, and one entry per
        // command so that write boundaries can be examined.
        display.insert(display.end(), d.begin(), d.end());
        displayWrites.push_back(d);
        break;
    case C_cmdFrontPanelStatus:
        if (need(2))
            panelStatus = (d[0] << 8) | d[1];
        break;
    case C_cmdGpioMode:
        if (need(2))
            if (auto* st = slotState(d[0]))
                st->gpioMode = d[1];
        break;
    case C_cmdErrorLed:
        if (need(1))
            errorLedValue = d[0];
        break;
    case C_cmdAesMode:
        if (need(2))
            if (auto* st = slotState(d[0]))
                st->aesMode = d[1];
        break;
    case C_cmdSignalClip:
        signalClip = d;
        break;
    case C_cmdAesFormat:
        if (need(1))
            if (auto* st = slotState(d[0]))
                st->aesFormat.assign(d.begin() + 1, d.end());
        break;
    case C_cmdSerialOutput:
        // Output accumulates over commands, so serialOutput returns everything sent to the card
        // since the slot state was built.
        if (need(1))
            if (auto* st = slotState(d[0]))
                st->serialOut.insert(st->serialOut.end(), d.begin() + 1, d.end());
        break;
    case C_cmdBaudRate:
        if (need(3))
            if (auto* st = slotState(d[0]))
                st->baudRate = (d[1] << 8) | d[2];
        break;
    case C_cmdRelayOutput:
        if (need(3))
            if (auto* st = slotState(d[0]))
                st->relay = {d[1], d[2]};
        break;
    case C_cmdUpgradeBegin:
        beginUpgrade(d);
        break;
    case C_cmdUpgradePacket:
        // Packets belong only to the front panel and I/O card loaders. The empty reply replaces an
        // answer nobody has read, so the next read cannot pick up an old "OK".
        if (loader != Loader::frontPanel && loader != Loader::ioCards)
        {
            pendingReplies[command] = MicroBytes {};
            break;
        }
        // The data is block number, packet number and a packet of fixed size. The last packet has
        // the full size too, although only its first two bytes are used.
        if (d.size() != 2 + static_cast<size_t>(C_upgradePacketData) || d[1] >= C_upgradePacketsPerBlock)
        {
            unknown.push_back(command);
            pendingReplies[command] = MicroBytes {};
            break;
        }
        // A packet for another block throws away what was collected, so packets of two blocks
        // never mix. The initial -1 matches no byte, which makes the first packet start a block.
        if (d[0] != packetBlock)
        {
            packets.clear();
            packetBlock = d[0];
        }
        // Stored by number, so packets may come in any order and a repeated one replaces the
        // earlier copy.
        packets[d[1]].assign(d.begin() + 2, d.end());
        pendingReplies[command] = MicroBytes {d[0], d[1], 'O', 'K', 0};
        break;
    case C_cmdUpgradeBlockEnd:
        if (need(2))
            pendingReplies[command] = upgradeBlockEnd(d);
        break;
    case C_cmdUsbDeviceId:
        if (need(2))
            if (auto* u = usb(d[0]))
                u->deviceId = d[1];
        break;
    case C_cmdUsbMute0:
    case C_cmdUsbMute1:
        if (need(2))
            if (auto* u = usb(d[0]))
                u->mute[command == C_cmdUsbMute0 ? 0 : 1] = d[1];
        break;
    case C_cmdUsbVolume0:
    case C_cmdUsbVolume1:
        if (need(5))
            if (auto* u = usb(d[0]))
                u->volume[command == C_cmdUsbVolume0 ? 0 : 1] =
                    (std::uint32_t(d[1]) << 24) | (std::uint32_t(d[2]) << 16) | (std::uint32_t(d[3]) << 8) | d[4];
        break;
    case C_cmdUsbSpeakerBypass:
        if (need(2))
            if (auto* u = usb(d[0]))
                u->speakerBypass = d[1];
        break;
    case C_cmdSetSerialNumber:
        // All 24 bytes must be present; the text ends at the first 0 or 0xFF, the latter being the
        // padding that C_cmdSerialNumber sends back.
        if (need(24))
        {
            std::string text;
            for (size_t i = 0; i < 24 && d[i] != 0 && d[i] != 0xFF; ++i)
                text += static_cast<char>(d[i]);
            board.serialNumber = text;
            saveBoard();
        }
        break;
    case C_cmdFanSpeed:
        if (need(1))
            fanSpeedValue = d[0];
        break;
    case C_cmdUsbHidMute:
        if (need(2))
            if (auto* u = usb(d[0]))
                u->hidMute = d[1];
        break;
    case C_cmdUsbEnable:
        if (need(2))
            if (auto* u = usb(d[0]))
                u->enabled = d[1];
        break;
    case C_cmdUsbName:
        // One slot byte and a 32-byte name field; a name that fills the field needs no closing
        // zero.
        if (need(33))
            if (auto* u = usb(d[0]))
            {
                u->name.clear();
                for (size_t i = 1; i < 33 && d[i] != 0; ++i)
                    u->name += static_cast<char>(d[i]);
            }
        break;
    case C_cmdUsbIdList:
        if (need(1))
            if (auto* u = usb(d[0]))
                u->idList.assign(d.begin() + 1, d.end());
        break;
    default:
        unknown.push_back(command);
        break;
    }
}

// No value means that the board does not answer and the host reads zeros; an empty value is a
// proper reply frame without data. The lock is held by transferLocked.
std::optional<MicroBytes> SimulatedMicro::handleRead(int target, int command, size_t readLength, std::optional<MicroFault> fault)
{
    // Target 0 is the main board, 1 up to the number of cards are the slots, and the next one is
    // the front panel. With four cards, target 3 is slot 2 and target 5 the panel, if there is
    // one.
    if (command == C_cmdVersion)
    {
        const size_t count = board.slotTypes.size();
        if (target == 0)
            return MicroBytes(board.mainBoardVersion.begin(), board.mainBoardVersion.end());
        if (static_cast<size_t>(target) <= count)
        {
            const auto v = board.versionOfSlot(static_cast<size_t>(target) - 1);
            return MicroBytes(v.begin(), v.end());
        }
        if (static_cast<size_t>(target) == count + 1 && board.frontPanel)
            return MicroBytes(board.frontPanelVersion.begin(), board.frontPanelVersion.end());
        return std::nullopt;
    }
    if (command == C_cmdControlInputs)
    {
        // Target 0 joins the records of all input cards in slot order, without slot numbers.
        if (target == 0)
        {
            MicroBytes all;
            for (size_t s = 0; s < slots.size(); ++s)
                if (isInputCard(s))
                {
                    const MicroBytes r = controlRecord(s);
                    all.insert(all.end(), r.begin(), r.end());
                }
            // The cut ignores record boundaries: six records of 36 bytes take 216, and a seventh
            // keeps only its first 14.
            if (all.size() > C_replyDataLimit)
                all.resize(C_replyDataLimit);
            return all;
        }
        const size_t slot = static_cast<size_t>(target) - 1;
        // A card that is missing or has no inputs gives an empty frame, not silence.
        return isInputCard(slot) ? controlRecord(slot) : MicroBytes {};
    }
    if (target != 0)
        return std::nullopt;

    MicroBytes out;
    const auto usbs = usbSlots();
    switch (command)
    {
    case C_cmdBufferSpace:
        putBe16(out, 1024);
        return out;
    case C_cmdStatus:
        putBe16(out, statusWord);
        return out;
    case C_cmdDanteMac:
        out.assign(board.dantePrimary.begin(), board.dantePrimary.end());
        out.insert(out.end(), board.danteSecondary.begin(), board.danteSecondary.end());
        return out;
    case C_cmdBoardQuery:
        return MicroBytes {0};
    case C_cmdSlotTypes:
        return board.slotTypes;
    case C_cmdHardwareId:
        putBe16(out, board.hardwareId);
        return out;
    case C_cmdGetClock:
        putBe32(out, static_cast<std::uint32_t>(static_cast<long long>(hostSeconds()) + clockOffset));
        return out;
    case C_cmdBoardReady:
        return MicroBytes {static_cast<std::uint8_t>(ready ? 1 : 0)};
    case C_cmdModelRecord:
        // The name starts at byte 32 and the ID at byte 64, each cut to 32 characters. Byte 96
        // stays zero, so even an ID of full length is followed by a zero.
        out.assign(97, 0);
        std::copy_n(board.modelName.begin(), std::min<size_t>(32, board.modelName.size()), out.begin() + 32);
        std::copy_n(board.modelId.begin(), std::min<size_t>(32, board.modelId.size()), out.begin() + 64);
        return out;
    case C_cmdBootVersion:
        putBe16(out, board.bootVersion);
        return out;
    case C_cmdSamplingRate:
        return MicroBytes {board.samplingRate};
    case C_cmdFrontPanelRead:
        return out;
    case C_cmdRxCount:
        // The false count belongs here because the frame around it has to stay valid: it claims
        // 1024 bytes, more than a reply can carry, whatever is waiting.
        if (fault == MicroFault::oversizedCount)
            putBe16(out, 1024);
        else
            putBe16(out, static_cast<std::uint32_t>(std::min(receive.size(), C_replyDataLimit)));
        return out;
    case C_cmdRxData:
    {
        // The data must fit into what the host reads once the frame's overhead is taken off. Bytes
        // beyond that stay queued for the next read.
        const size_t room = readLength > static_cast<size_t>(C_replyOverhead) ? readLength - C_replyOverhead : 0;
        const size_t n = std::min({receive.size(), C_replyDataLimit, room});
        out.assign(receive.begin(), receive.begin() + static_cast<long>(n));
        // Removed when the reply is built, so a reply then spoiled by a fault loses its bytes and
        // a repeated read gets the ones after them.
        receive.erase(receive.begin(), receive.begin() + static_cast<long>(n));
        return out;
    }
    case C_cmdUpgradeBegin:
        // The main board's begin completes on a read, not on the write. With a delay of 2, two
        // reads return empty frames; the third erases the flash, returns the answer and makes the
        // loader take plain bytes.
        if (loader == Loader::mainBoardBegin)
        {
            if (beginEmptyLeft > 0)
            {
                --beginEmptyLeft;
                return out;
            }
            loader = Loader::mainBoardBlocks;
            mainBlock = 0;
            rawBlock.clear();
            eraseFlash(MicroFlashArea::mainBoard, 0, loaderBootId);
            return MicroBytes(C_beginAnswer, C_beginAnswer + 3);
        }
        // The other loaders had their begin answered in beginUpgrade, so the answer is fetched
        // like that of a packet.
        [[fallthrough]];
    case C_cmdUpgradePacket:
    case C_cmdUpgradeBlockEnd:
    {
        auto it = pendingReplies.find(command);
        if (it == pendingReplies.end())
            return out; // nothing to report yet: a frame without data
        // An answer is given once: it is removed as it is read, and another read returns an empty
        // frame.
        out = it->second;
        pendingReplies.erase(it);
        return out;
    }
    case C_cmdUsbVersions:
        for (size_t s : usbs)
            out.insert(out.end(), slots[s].usb.version.begin(), slots[s].usb.version.end());
        return out;
    case C_cmdUsbMute0:
    case C_cmdUsbMute1:
        for (size_t s : usbs)
            out.push_back(slots[s].usb.mute[command == C_cmdUsbMute0 ? 0 : 1]);
        return out;
    case C_cmdUsbVolume0:
    case C_cmdUsbVolume1:
        for (size_t s : usbs)
            putBe32(out, slots[s].usb.volume[command == C_cmdUsbVolume0 ? 0 : 1]);
        return out;
    case C_cmdUsbHidMute:
        for (size_t s : usbs)
            out.push_back(slots[s].usb.hidMute);
        return out;
    case C_cmdUsbHidHook:
        for (size_t s : usbs)
            out.push_back(slots[s].usb.hidHook);
        return out;
    case C_cmdSerialNumber:
        // Unused places hold 0xFF, at which the parsing in C_cmdSetSerialNumber stops, so a number
        // read here can be written back unchanged.
        out.assign(24, 0xFF);
        std::copy_n(board.serialNumber.begin(), std::min<size_t>(24, board.serialNumber.size()), out.begin());
        return out;
    case C_cmdFpgaType:
        return MicroBytes {board.fpgaType};
    case C_cmdBootStamps:
        // FPGA start and end, Dante start and end, two spare words, Linux start (ms).
        for (std::uint32_t v : {120u, 860u, 900u, 2400u, 0u, 0u, 3100u})
            putBe32(out, v);
        return out;
    default:
        return std::nullopt;
    }
}

// ---- Upgrade loaders --------------------------------------------------------------------------

void SimulatedMicro::beginUpgrade(const MicroBytes& d)
{
    // A begin always starts over: packets of an abandoned upgrade and a begin answer not yet read
    // are dropped, whichever loader was active.
    packets.clear();
    packetBlock = -1;
    pendingReplies.erase(C_cmdUpgradeBegin);
    // Four bytes of pattern, which choose the loader, and two of boot ID.
    if (d.size() != 6)
    {
        unknown.push_back(C_cmdUpgradeBegin);
        loader = Loader::idle;
        pendingReplies[C_cmdUpgradeBegin] = C_refused;
        return;
    }
    loaderBootId = static_cast<std::uint16_t>((d[4] << 8) | d[5]);
    if (std::equal(d.begin(), d.begin() + 4, C_beginPatternMainBoard))
    {
        // No answer is left here and nothing is erased yet: handleRead does both after the
        // configured number of empty replies.
        loader = Loader::mainBoardBegin;
        beginEmptyLeft = beginDelay;
        return;
    }
    // On a board without a front panel this pattern is not accepted.
    if (std::equal(d.begin(), d.begin() + 4, C_beginPatternFrontPanel) && board.frontPanel)
    {
        loader = Loader::frontPanel;
        eraseFlash(MicroFlashArea::frontPanel, 0, loaderBootId);
        pendingReplies[C_cmdUpgradeBegin] = MicroBytes(C_beginAnswer, C_beginAnswer + 3);
        return;
    }
    if (std::equal(d.begin(), d.begin() + 4, C_beginPatternIoCards))
    {
        loader = Loader::ioCards;
        loaderSlots.clear();
        // Every card with the requested boot ID joins the upgrade, so one stream of blocks
        // programs them all. Slots stop at 32, the number of bits in the masks of upgradeBlockEnd.
        for (size_t s = 0; s < board.slotTypes.size() && s < 32; ++s)
            if (board.bootIdOfSlot(s) == loaderBootId)
            {
                loaderSlots.push_back(s);
                eraseFlash(MicroFlashArea::ioCard, static_cast<int>(s), loaderBootId);
            }
        // The begin is accepted even when no card matched; the host can tell from the mask of
        // cards in the block results, which is then zero.
        pendingReplies[C_cmdUpgradeBegin] = MicroBytes(C_beginAnswer, C_beginAnswer + 3);
        return;
    }
    loader = Loader::idle;
    pendingReplies[C_cmdUpgradeBegin] = C_refused;
}

// The first matching entry decides. Entries are not used up, so sending the block again fails
// again. The slot is compared for I/O cards only.
std::optional<std::uint32_t> SimulatedMicro::injectedFailure(MicroFlashArea area, int block, int slot)
{
    for (const auto& f : failures)
        if (f.area == area && (f.block == block || f.block == C_everyBlock) && (area != MicroFlashArea::ioCard || f.slot == slot))
            return f.result;
    return std::nullopt;
}

// Only collects; the length is judged when the host reads, so a block may arrive in pieces of any
// size.
void SimulatedMicro::takeRawBlockByte(const std::uint8_t* data, size_t length)
{
    rawBlock.insert(rawBlock.end(), data, data + length);
}

// Judges the collected bytes when the host reads. The block is stored only if its size is exactly
// right and no failure was injected for it; of an injected failure only its presence matters,
// since this loader answers with a plain acknowledgement or refusal.
MicroBytes SimulatedMicro::finishMainBoardBlock()
{
    const bool whole = rawBlock.size() == static_cast<size_t>(C_firmwareBlockSize);
    const bool refused = injectedFailure(MicroFlashArea::mainBoard, mainBlock, 0).has_value();
    MicroBytes answer;
    if (whole && !refused)
    {
        writeFlashBlock(MicroFlashArea::mainBoard, 0, mainBlock, rawBlock);
        // Moves on only after a success, so a refused block that is sent again lands in the same
        // place.
        ++mainBlock;
        answer.assign(C_mainBoardBlockAck, C_mainBoardBlockAck + 4);
        // After the last block the loader ends by itself, and further plain bytes are rejected as
        // bad frames.
        if (mainBlock >= C_firmwareBlocks)
            loader = Loader::idle;
    }
    else
        answer = C_blockNak;
    // Emptied after a refusal too, or the repeated block would be appended to the failed one and
    // be too long.
    rawBlock.clear();
    return answer;
}

// Checks that every packet of the block has arrived, joins them, stores the block and builds the
// result. The caller has made sure that d holds the slot-independent two bytes, the second being
// the block number.
MicroBytes SimulatedMicro::upgradeBlockEnd(const MicroBytes& d)
{
    const int block = d[1];
    MicroBytes assembled;
    bool complete = packetBlock == block;
    for (int p = 0; complete && p < C_upgradePacketsPerBlock; ++p)
        complete = packets.count(p) != 0;
    if (complete)
    {
        // All packets but the last count in full; the last adds only its first two bytes.
        for (int p = 0; p < C_upgradePacketsPerBlock - 1; ++p)
            assembled.insert(assembled.end(), packets[p].begin(), packets[p].end());
        assembled.insert(assembled.end(), packets[C_upgradePacketsPerBlock - 1].begin(), packets[C_upgradePacketsPerBlock - 1].begin() + 2);
    }
    // Cleared whatever the outcome, so after a failure the host has to send all packets of the
    // block again.
    packets.clear();
    packetBlock = -1;

    // Bits 3-7 of the result carry the loader's block counter.
    const std::uint32_t counter = static_cast<std::uint32_t>(block & 0x1F) << 3;
    MicroBytes out;
    if (loader == Loader::frontPanel)
    {
        // A missing packet counts as a checksum error, and an injected failure replaces that
        // result. An injected result of 0 stands for the ordinary write error.
        std::uint32_t result = complete ? C_blockResultOk : C_blockResultChecksumError;
        if (auto f = injectedFailure(MicroFlashArea::frontPanel, block, 0))
            result = *f != 0 ? *f : C_blockResultWriteError;
        if (result == C_blockResultOk)
            writeFlashBlock(MicroFlashArea::frontPanel, 0, block, assembled);
        // The counter shares the word with the result: for block 33 it is 33 & 0x1F = 1, which
        // adds 8.
        putBe32(out, result | counter);
        return out;
    }
    if (loader == Loader::ioCards)
    {
        // Bit s stands for slot s in both masks. With cards in slots 1 and 3, of which slot 3
        // fails, cards is 0x0A and failed is 0x08. A failing card does not keep the others from
        // being written.
        std::uint32_t failed = 0;
        std::uint32_t cards = 0;
        for (size_t s : loaderSlots)
        {
            cards |= 1u << s;
            if (!complete || injectedFailure(MicroFlashArea::ioCard, block, static_cast<int>(s)))
                failed |= 1u << s;
            else
                writeFlashBlock(MicroFlashArea::ioCard, static_cast<int>(s), block, assembled);
        }
        // One failed card makes the common result a write error; the number given with the
        // injected failure is not sent, and the mask says which card it was.
        putBe32(out, (failed != 0 ? C_blockResultWriteError : C_blockResultOk) | counter);
        putBe32(out, failed);
        putBe32(out, cards);
        return out;
    }
    // No packet loader is active, so the answer is a frame without data.
    return out;
}

// ---- Flash files ------------------------------------------------------------------------------

std::string SimulatedMicro::flashPath(MicroFlashArea area, int slot) const
{
    switch (area)
    {
    case MicroFlashArea::mainBoard:
        return microFolder() + "/flash-mainboard.bin";
    case MicroFlashArea::frontPanel:
        return microFolder() + "/flash-frontpanel.bin";
    case MicroFlashArea::ioCard:
        break;
    }
    return microFolder() + "/flash-slot" + std::to_string(slot) + ".bin";
}

// Creates or replaces the whole file: the boot ID, high byte first, an empty bitmap and data of
// 0xFF like erased flash. Blocks of an earlier upgrade are gone from here on.
void SimulatedMicro::eraseFlash(MicroFlashArea area, int slot, std::uint16_t bootId) const
{
    if (root.empty())
        return;
    std::error_code ec;
    std::filesystem::create_directories(microFolder(), ec);
    MicroBytes image(C_flashSize, 0xFF);
    image[0] = static_cast<std::uint8_t>(bootId >> 8);
    image[1] = static_cast<std::uint8_t>(bootId);
    // The bitmap must be zero in contrast to the data, because a set bit means that the block was
    // written.
    std::fill(image.begin() + 2, image.begin() + C_flashHeader, 0);
    std::ofstream out(flashPath(area, slot), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
}

void SimulatedMicro::writeFlashBlock(MicroFlashArea area, int slot, int block, const MicroBytes& bytes) const
{
    if (root.empty() || block < 0 || block >= C_firmwareBlocks)
        return;
    // Opened for reading and writing without truncation, which needs an existing file, so a block
    // reaches the disk only after eraseFlash has made the image.
    std::fstream io(flashPath(area, slot), std::ios::binary | std::ios::in | std::ios::out);
    if (!io)
        return;
    // Eight blocks share a bitmap byte, so it is read, changed and put back to keep its
    // neighbours: block 10 is bit 2 of file byte 3.
    std::uint8_t mapByte = 0;
    io.seekg(static_cast<std::streamoff>(2 + block / 8));
    io.read(reinterpret_cast<char*>(&mapByte), 1);
    mapByte = static_cast<std::uint8_t>(mapByte | (1u << (block % 8)));
    // A file stream needs a seek between reading and writing, and the read has moved the position
    // on by one byte.
    io.seekp(static_cast<std::streamoff>(2 + block / 8));
    io.write(reinterpret_cast<const char*>(&mapByte), 1);
    // Data starts after the 18-byte header, and each block has a fixed place, so blocks may be
    // rewritten singly and in any order.
    io.seekp(static_cast<std::streamoff>(C_flashHeader + size_t(block) * C_firmwareBlockSize));
    io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(std::min<size_t>(bytes.size(), C_firmwareBlockSize)));
}

// Reads the image from disk, so it also shows what an earlier instance wrote. Without a root or a
// file of the right size, present stays at its default and the rest is unfilled.
MicroFlashImage SimulatedMicro::flashImage(MicroFlashArea area, int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    MicroFlashImage image;
    if (root.empty())
        return image;
    std::ifstream in(flashPath(area, slot), std::ios::binary);
    if (!in)
        return image;
    MicroBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != C_flashSize)
        return image;
    image.present = true;
    image.bootId = static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
    for (int b = 0; b < C_firmwareBlocks; ++b)
        image.written[static_cast<size_t>(b)] = (bytes[2 + static_cast<size_t>(b) / 8] >> (b % 8) & 1) != 0;
    image.blocks.assign(bytes.begin() + C_flashHeader, bytes.end());
    return image;
}

// ---- Test side --------------------------------------------------------------------------------

MicroBoardInfo SimulatedMicro::boardInfo() const
{
    std::lock_guard<std::mutex> guard(lock);
    return board;
}

void SimulatedMicro::setBoardInfo(const MicroBoardInfo& info)
{
    std::lock_guard<std::mutex> guard(lock);
    board = info;
    // Saved before loadBoard, which rereads the file and would otherwise bring back the old
    // description. The clock offset is written along and so survives.
    saveBoard();
    loadBoard();
}

// Sends the text "code:value" without a closing character. The lock is taken in sendFromFrontPanel
// and must not be held here.
void SimulatedMicro::pressFrontPanelKey(const std::string& code, const std::string& value)
{
    const std::string item = code + ":" + value;
    sendFromFrontPanel(MicroBytes(item.begin(), item.end()));
}

void SimulatedMicro::sendFromFrontPanel(const MicroBytes& bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    // On a board without a panel the bytes are dropped.
    if (board.frontPanel)
        queueRecord(C_streamChannelFrontPanel, bytes);
}

void SimulatedMicro::feedSerialInput(int slot, const MicroBytes& bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    // The stream channel is the slot plus one: slot 0 sends on channel 1. The range is checked
    // against the stream's channels, not against the cards present.
    if (slot >= 0 && slot < C_streamMaxChannel)
        queueRecord(static_cast<std::uint8_t>(slot + 1), bytes);
}

void SimulatedMicro::setLogicInput(int slot, int channel, bool on)
{
    std::lock_guard<std::mutex> guard(lock);
    // A slot or channel the board does not have is ignored. The new level appears in the next
    // control input read, provided the slot counts as an input card then.
    if (auto* st = slotState(slot); st != nullptr && channel >= 0 && static_cast<size_t>(channel) < st->logicIn.size())
        st->logicIn[static_cast<size_t>(channel)] = on;
}

void SimulatedMicro::setControlVoltage(int slot, int input, std::uint16_t value)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* st = slotState(slot); st != nullptr && input >= 0 && static_cast<size_t>(input) < st->controlIn.size())
        st->controlIn[static_cast<size_t>(input)] = value;
}

// Takes no lock itself, since setStatusBits does. The request stays in the status word until the
// host reports completion or the bit is cleared.
void SimulatedMicro::pressResetButton()
{
    setStatusBits(C_statusIpResetRequest, true);
}

void SimulatedMicro::setStatusBits(std::uint16_t bits, bool on)
{
    std::lock_guard<std::mutex> guard(lock);
    statusWord = on ? static_cast<std::uint16_t>(statusWord | bits) : static_cast<std::uint16_t>(statusWord & ~bits);
}

void SimulatedMicro::setMainBoardReady(bool isReady)
{
    std::lock_guard<std::mutex> guard(lock);
    ready = isReady;
}

// Accepted for a card of any type, but only cards of type 12 appear in the version reply on the
// bus.
void SimulatedMicro::setUsbVersion(int slot, std::uint8_t major, std::uint8_t minor)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* st = slotState(slot))
        st->usb.version = {major, minor};
}

void SimulatedMicro::setUsbHidHook(int slot, std::uint8_t value)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* st = slotState(slot))
        st->usb.hidHook = value;
}

void SimulatedMicro::setUsbHidMute(int slot, std::uint8_t value)
{
    std::lock_guard<std::mutex> guard(lock);
    if (auto* st = slotState(slot))
        st->usb.hidMute = value;
}

std::uint16_t SimulatedMicro::status() const
{
    std::lock_guard<std::mutex> guard(lock);
    return statusWord;
}

// -1 marks an index outside the LEDs, which a value received as one byte can never be.
int SimulatedMicro::led(int n) const
{
    std::lock_guard<std::mutex> guard(lock);
    return n >= 0 && n < C_ledCount ? leds[static_cast<size_t>(n)] : -1;
}

int SimulatedMicro::flashLed() const
{
    std::lock_guard<std::mutex> guard(lock);
    return flashLedValue;
}

int SimulatedMicro::errorLed() const
{
    std::lock_guard<std::mutex> guard(lock);
    return errorLedValue;
}

int SimulatedMicro::fanSpeed() const
{
    std::lock_guard<std::mutex> guard(lock);
    return fanSpeedValue;
}

int SimulatedMicro::muted() const
{
    std::lock_guard<std::mutex> guard(lock);
    return mutedValue;
}

// -1 means that the host has not sent a value for this channel, as opposed to a 0 it did send.
// micLevel and ledSink work the same way.
int SimulatedMicro::phantom(int channel) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto it = phantomValues.find(channel);
    return it == phantomValues.end() ? -1 : it->second;
}

int SimulatedMicro::micLevel(int channel) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto it = micLevels.find(channel);
    return it == micLevels.end() ? -1 : it->second;
}

int SimulatedMicro::ledSink(int sink) const
{
    std::lock_guard<std::mutex> guard(lock);
    auto it = ledSinks.find(sink);
    return it == ledSinks.end() ? -1 : it->second;
}

// -1 stands for a slot without a card; aesMode and baudRate follow the same rule.
int SimulatedMicro::gpioMode(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->gpioMode : -1;
}

int SimulatedMicro::aesMode(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->aesMode : -1;
}

MicroBytes SimulatedMicro::aesFormat(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->aesFormat : MicroBytes {};
}

int SimulatedMicro::baudRate(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->baudRate : -1;
}

std::vector<bool> SimulatedMicro::logicOutputs(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->logicOut : std::vector<bool> {};
}

// A missing slot gives two zeros, which look the same as a card whose outputs were set to zero.
std::array<std::uint8_t, 2> SimulatedMicro::relayOutputs(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->relay : std::array<std::uint8_t, 2> {};
}

MicroBytes SimulatedMicro::serialOutput(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->serialOut : MicroBytes {};
}

MicroBytes SimulatedMicro::frontPanelDisplay() const
{
    std::lock_guard<std::mutex> guard(lock);
    return display;
}

std::vector<MicroBytes> SimulatedMicro::frontPanelWrites() const
{
    std::lock_guard<std::mutex> guard(lock);
    return displayWrites;
}

int SimulatedMicro::frontPanelStatus() const
{
    std::lock_guard<std::mutex> guard(lock);
    return panelStatus;
}

bool SimulatedMicro::frontPanelPolling() const
{
    std::lock_guard<std::mutex> guard(lock);
    return panelPolling;
}

MicroBytes SimulatedMicro::signalClipRecord() const
{
    std::lock_guard<std::mutex> guard(lock);
    return signalClip;
}

MicroWatchdog SimulatedMicro::watchdog() const
{
    std::lock_guard<std::mutex> guard(lock);
    return dog;
}

MicroUsbCard SimulatedMicro::usbCard(int slot) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto* st = slotState(slot);
    return st != nullptr ? st->usb : MicroUsbCard {};
}

// The same sum that C_cmdGetClock sends, so a test sees the time the host would read.
std::uint32_t SimulatedMicro::clockSeconds() const
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<std::uint32_t>(static_cast<long long>(hostSeconds()) + clockOffset);
}

int SimulatedMicro::hostStartCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return hostStarts;
}

int SimulatedMicro::clearDataCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return clearDataRequests;
}

int SimulatedMicro::ipResetCompleteCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return ipResetCompletes;
}

// Counts the marker, channel and length bytes of the queued records along with their data.
size_t SimulatedMicro::pendingReceiveBytes() const
{
    std::lock_guard<std::mutex> guard(lock);
    return receive.size();
}

// Lists commands in order of arrival, with repeats: unknown ones, writes to a target other than 0,
// and those whose data was too short.
std::vector<int> SimulatedMicro::refusedCommands() const
{
    std::lock_guard<std::mutex> guard(lock);
    return unknown;
}

// Added after the failures from the fault file, so where both match a block the file's entry
// decides. It stays in force until the board is power-cycled.
void SimulatedMicro::failUpgradeBlock(MicroFlashArea area, int block, std::uint32_t result, int slot)
{
    std::lock_guard<std::mutex> guard(lock);
    failures.push_back(Failure {area, block, result, slot});
}

// beginUpgrade copies the value when an upgrade starts, so a change during a pending begin applies
// to the next one. Negative values count as zero.
void SimulatedMicro::setMainBoardBeginDelay(int emptyReplies)
{
    std::lock_guard<std::mutex> guard(lock);
    beginDelay = std::max(0, emptyReplies);
}

// Queues behind faults already waiting, one for each of the next count transfers; a count of zero
// or less adds nothing.
void SimulatedMicro::injectFault(MicroFault fault, int count)
{
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < count; ++i)
        faults.push_back(fault);
}

// Adds to failures still outstanding: 2 and then 3 make the next five writes fail.
void SimulatedMicro::failNextWrites(int count)
{
    std::lock_guard<std::mutex> guard(lock);
    writeFailures += count;
}

// Applies to busTransfer only; plain writes and reads return at once.
void SimulatedMicro::setBusTime(std::chrono::microseconds time)
{
    std::lock_guard<std::mutex> guard(lock);
    busTime = time;
}

// Used for a single transfer. A second call before that transfer replaces the first reply instead
// of queueing behind it.
void SimulatedMicro::setNextRawReply(const MicroBytes& bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    rawReply = bytes;
}

// A copy in order of occurrence, so the caller can go through it while the bus stays in use.
std::vector<MicroBusEvent> SimulatedMicro::busLog() const
{
    std::lock_guard<std::mutex> guard(lock);
    return std::vector<MicroBusEvent>(log.begin(), log.end());
}

void SimulatedMicro::clearBusLog()
{
    std::lock_guard<std::mutex> guard(lock);
    log.clear();
}

std::vector<std::string> SimulatedMicro::rejectedFrames() const
{
    std::lock_guard<std::mutex> guard(lock);
    return rejections;
}
} // namespace dravik::host
