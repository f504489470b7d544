#pragma once
// The board microcontroller of the host board. It sits behind the simulated "/dev/i2c-1":
// every write and combined transfer reaches it as the exact bytes the link put on the bus; it
// checks the header CRC, the stuffing, the length and the body CRC, answers with real frames
// and keeps the board's state. What must outlive a process (board description, clock, flash
// areas, and the faults a test gives the board) lives in files under $DRAVIK_ROOT/sim/micro/,
// because the daemon hands the board to the upgrade tool by exec and the tool must find the
// same board.
//
// One instance per device root, shared by every open instance of the bus in the process, as
// one microcontroller serves every program on the board. Tests reach it through forRoot() and
// use the methods below the bus entry points to press keys, feed inputs, read outputs and the
// flash, and spoil replies.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dravik::host
{
using MicroBytes = std::vector<std::uint8_t>;

/** What the board is: kept in $DRAVIK_ROOT/sim/micro/board.txt. */
struct MicroBoardInfo
{
    std::string modelId = "DRAVIK_MOSK1";
    std::string modelName = "DRAVIK MOSK1";
    std::string serialNumber = "SIM00000001";
    std::uint16_t hardwareId = 0x0102;
    std::uint16_t bootVersion = 0x0105;
    std::uint8_t fpgaType = 0x02;
    std::uint8_t samplingRate = 0;
    std::array<std::uint8_t, 2> mainBoardVersion {3, 4};
    bool frontPanel = true;
    std::array<std::uint8_t, 2> frontPanelVersion {1, 2};
    std::uint16_t frontPanelBootId = 0x6220;
    /** One card type per slot, slot 0 first; a version (major, minor) and a firmware boot ID
        per slot. Missing versions read as 1.0, missing boot IDs as 0x7000 + type. */
    std::vector<std::uint8_t> slotTypes {1, 1, 8, 9, 10, 12};
    std::vector<std::array<std::uint8_t, 2>> slotVersions;
    std::vector<std::uint16_t> slotBootIds;
    std::array<std::uint8_t, 6> dantePrimary {0x00, 0x1D, 0xC1, 0x10, 0x20, 0x30};
    std::array<std::uint8_t, 6> danteSecondary {0x00, 0x1D, 0xC1, 0x10, 0x20, 0x31};
    /** Status bits the board starts with (for example the sampling-rate mismatch). */
    std::uint16_t status = 0;

    std::array<std::uint8_t, 2> versionOfSlot(size_t slot) const;
    std::uint16_t bootIdOfSlot(size_t slot) const;
    /** Logic channels and control inputs of one control card of this model. */
    int logicChannelsPerCard() const;
    int controlInputsPerCard() const;
};

/** Ways to spoil the next reply (or transfer) of the bus, for the link's error paths. */
enum class MicroFault
{
    none,           // the reply goes through unspoilt (to spoil a later one)
    noReply,        // the microcontroller sends nothing: the master reads zeros
    wrongEcho,      // a well-formed reply for another command
    badCrc,         // body CRC wrong
    badLength,      // length field one too many
    badStuffing,    // first code byte points past the end of the stream
    zeroFirstCode,  // first code byte sent as 0x00
    oversizedCount, // a receive-buffer count of 1024
    transferFails,  // the combined transfer fails (no acknowledge on the bus)
};

enum class MicroFlashArea
{
    mainBoard,
    frontPanel,
    ioCard,
};

/** A flash area as the loaders left it: the image's boot ID and its 128 blocks of 4098
    bytes (data and trailing bytes, the layout of a firmware file behind its header). */
struct MicroFlashImage
{
    bool present = false;
    std::uint16_t bootId = 0;
    MicroBytes blocks;
    std::array<bool, 128> written {};
    int writtenCount() const;
};

/** Faults a board comes up with, kept in $DRAVIK_ROOT/sim/micro/faults.txt so that a program
    started as a process of its own (the upgrade tool after the daemon's exec, or a program a
    test starts) meets them. The file is read when the state of a root is created, so every
    fresh start takes all of it again: a counted fault is spent once per process. Without the
    file the board has no faults. */
struct MicroFaultPlan
{
    /** A block the loader refuses, as failUpgradeBlock() takes it. */
    struct BlockFailure
    {
        MicroFlashArea area = MicroFlashArea::mainBoard;
        int block = 0; // or SimulatedMicro::C_everyBlock
        std::uint32_t result = 0;
        int slot = 0;
    };
    std::vector<BlockFailure> blockFailures;
    /** Replies spoilt in turn from the start, as injectFault() queues them. */
    std::vector<MicroFault> replyFaults;
    /** Plain writes that fail on the bus from the start. */
    int failedWrites = 0;
    /** Empty begin replies of the main board's loader, when not the usual number. */
    std::optional<int> mainBoardBeginDelay;
};

struct MicroUsbCard
{
    std::uint8_t enabled = 0;
    std::uint8_t deviceId = 0;
    std::uint8_t speakerBypass = 0;
    std::array<std::uint32_t, 2> volume {};
    std::array<std::uint8_t, 2> mute {};
    std::uint8_t hidMute = 0;
    std::uint8_t hidHook = 0;
    std::string name;
    MicroBytes idList;
    std::array<std::uint8_t, 2> version {1, 0};
};

struct MicroWatchdog
{
    bool enabled = false;
    int refreshes = 0;
    std::chrono::steady_clock::time_point lastRefresh {};
};

/** One bus operation as the microcontroller saw it. */
struct MicroBusEvent
{
    enum Kind
    {
        write,    // a plain write: the bytes written
        read,     // a plain read: the bytes returned
        transfer, // a combined transfer: the header written and the bytes returned
    } kind = write;
    MicroBytes written;
    MicroBytes returned;
    bool failed = false;
};

class SimulatedMicro
{
public:
    /** The microcontroller of the board under this device root (created on first use, from
        the files under root/sim/micro/ when they exist). An empty root keeps nothing. */
    static std::shared_ptr<SimulatedMicro> forRoot(const std::string& root);
    /** The one of the device root this process runs on (DRAVIK_ROOT). */
    static std::shared_ptr<SimulatedMicro> current();
    /** Switches the board off and on: the next forRoot() starts afresh from the files, so
        only what the board keeps through a power cycle survives. */
    static void powerCycle(const std::string& root);
    /** Describes the board under a root before any program opens the bus. */
    static bool writeBoardInfo(const std::string& root, const MicroBoardInfo& info);
    /** Sets the faults the board under a root comes up with, for every process that starts on
        it from now on (an instance this process already holds keeps its own until the next
        powerCycle()). An empty plan leaves the board without faults. */
    static bool writeFaults(const std::string& root, const MicroFaultPlan& plan);

    /** A block number that stands for every block of an upgrade. */
    static constexpr int C_everyBlock = -1;

    explicit SimulatedMicro(std::string root);

    // ---- The bus (called by the simulated i2c device) --------------------------------------
    ssize_t busWrite(const std::uint8_t* data, size_t length);
    ssize_t busRead(std::uint8_t* buffer, size_t length);
    /** The header write and the reply read of one combined transfer; false when the transfer
        fails on the bus. */
    bool busTransfer(const std::uint8_t* header, size_t headerLength, std::uint8_t* reply, size_t replyLength);

    // ---- Board description ------------------------------------------------------------------
    MicroBoardInfo boardInfo() const;
    void setBoardInfo(const MicroBoardInfo& info);

    // ---- Inputs a person or a peer would make ---------------------------------------------
    /** The display panel sends an item "code:value" (a key press or a setting). */
    void pressFrontPanelKey(const std::string& code, const std::string& value);
    /** The display panel sends these bytes. */
    void sendFromFrontPanel(const MicroBytes& bytes);
    /** Bytes arrive on the serial card of a slot. */
    void feedSerialInput(int slot, const MicroBytes& bytes);
    void setLogicInput(int slot, int channel, bool on);
    void setControlVoltage(int slot, int input, std::uint16_t value);
    /** The reset button held: asks for the network and password reset (status 0x40). */
    void pressResetButton();
    void setStatusBits(std::uint16_t bits, bool on);
    void setMainBoardReady(bool ready);
    void setUsbVersion(int slot, std::uint8_t major, std::uint8_t minor);
    void setUsbHidHook(int slot, std::uint8_t value);
    void setUsbHidMute(int slot, std::uint8_t value);

    // ---- Outputs and state ------------------------------------------------------------------
    std::uint16_t status() const;
    int led(int n) const;
    int flashLed() const;
    int errorLed() const;
    int fanSpeed() const;
    int muted() const;
    int phantom(int channel) const;
    int micLevel(int channel) const;
    int ledSink(int sink) const;
    int gpioMode(int slot) const;
    int aesMode(int slot) const;
    MicroBytes aesFormat(int slot) const;
    int baudRate(int slot) const;
    /** Logic outputs of a slot, one entry per channel. */
    std::vector<bool> logicOutputs(int slot) const;
    std::array<std::uint8_t, 2> relayOutputs(int slot) const;
    /** Every byte sent to the serial card of a slot so far. */
    MicroBytes serialOutput(int slot) const;
    /** Every byte written to the display panel, and the single writes. */
    MicroBytes frontPanelDisplay() const;
    std::vector<MicroBytes> frontPanelWrites() const;
    int frontPanelStatus() const;
    bool frontPanelPolling() const;
    MicroBytes signalClipRecord() const;
    MicroWatchdog watchdog() const;
    MicroUsbCard usbCard(int slot) const;
    std::uint32_t clockSeconds() const;
    int hostStartCount() const;
    int clearDataCount() const;
    int ipResetCompleteCount() const;
    /** Bytes waiting in the receive stream (front panel and serial cards). */
    size_t pendingReceiveBytes() const;
    /** Commands written in good frames that the firmware did not carry out: an unknown
        number, another target than the microcontroller, or too short a payload. */
    std::vector<int> refusedCommands() const;

    // ---- Flash ----------------------------------------------------------------------------
    /** Read from the files, so what another process flashed is seen too. */
    MicroFlashImage flashImage(MicroFlashArea area, int slot = 0) const;
    /** The loader answers this block-end with `result` (front panel) or marks the card of
        `slot` failed (IO cards), or refuses the main board's block with a bad acknowledge.
        C_everyBlock fails every block of the area (of the card, for IO cards). */
    void failUpgradeBlock(MicroFlashArea area, int block, std::uint32_t result = 0, int slot = 0);
    /** Reads of the begin reply that come back empty before the main board's loader answers. */
    void setMainBoardBeginDelay(int emptyReplies);

    // ---- Faults and raw replies ------------------------------------------------------------
    /** Spoils the next `count` replies (or combined transfers) in turn. */
    void injectFault(MicroFault fault, int count = 1);
    /** The next plain writes fail on the bus. */
    void failNextWrites(int count);
    /** Time each combined transfer keeps the caller on the bus after the reply has arrived
        (none by default), so that callers running side by side really overlap. */
    void setBusTime(std::chrono::microseconds time);
    /** The next combined transfer returns these bytes instead of the firmware's answer. */
    void setNextRawReply(const MicroBytes& bytes);

    // ---- What went over the bus -----------------------------------------------------------
    std::vector<MicroBusEvent> busLog() const;
    void clearBusLog();
    /** Why frames were refused (header CRC, stuffing, length field, body CRC...). */
    std::vector<std::string> rejectedFrames() const;

private:
    struct SlotState
    {
        std::vector<bool> logicIn;
        std::vector<std::uint16_t> controlIn;
        std::vector<bool> logicOut;
        std::array<std::uint8_t, 2> relay {};
        MicroBytes serialOut;
        int gpioMode = 0;
        int aesMode = -1;
        MicroBytes aesFormat;
        int baudRate = 0;
        MicroUsbCard usb;
    };

    enum class Loader
    {
        idle,
        mainBoardBegin,
        mainBoardBlocks,
        frontPanel,
        ioCards,
    };

    struct Failure
    {
        MicroFlashArea area;
        int block;
        std::uint32_t result;
        int slot;
    };

    bool transferLocked(const std::uint8_t* header, size_t headerLength, std::uint8_t* reply, size_t replyLength,
                        std::chrono::microseconds& hold);
    void handleWrite(int target, int command, const MicroBytes& data);
    /** The data of the reply, or nothing when the firmware stays silent. */
    std::optional<MicroBytes> handleRead(int target, int command, size_t readLength, std::optional<MicroFault> fault);
    MicroBytes controlRecord(size_t slot) const;
    bool isInputCard(size_t slot) const;
    std::vector<size_t> usbSlots() const;
    SlotState* slotState(int slot);
    const SlotState* slotState(int slot) const;
    void queueRecord(std::uint8_t channel, const MicroBytes& bytes);
    void reject(const std::string& reason);
    void logEvent(MicroBusEvent event);
    void takeRawBlockByte(const std::uint8_t* data, size_t length);
    MicroBytes finishMainBoardBlock();

    void beginUpgrade(const MicroBytes& data);
    MicroBytes upgradeBlockEnd(const MicroBytes& data);
    std::optional<std::uint32_t> injectedFailure(MicroFlashArea area, int block, int slot);

    // Persistence
    std::string microFolder() const;
    std::string flashPath(MicroFlashArea area, int slot) const;
    void loadBoard();
    void loadFaults();
    void saveBoard() const;
    void eraseFlash(MicroFlashArea area, int slot, std::uint16_t bootId) const;
    void writeFlashBlock(MicroFlashArea area, int slot, int block, const MicroBytes& bytes) const;
    static std::optional<MicroBoardInfo> readBoardFile(const std::string& path, long long* clockOffset);
    static bool writeBoardFile(const std::string& path, const MicroBoardInfo& info, long long clockOffset);
    static MicroFaultPlan readFaultFile(const std::string& path);

    const std::string root;
    mutable std::mutex lock;

    MicroBoardInfo board;
    long long clockOffset = 0; // board clock minus host clock, seconds
    std::vector<SlotState> slots;
    std::uint16_t statusWord = 0;
    bool ready = true;
    std::array<int, 3> leds {};
    int flashLedValue = 0;
    int errorLedValue = 0;
    int fanSpeedValue = 0;
    int mutedValue = 0;
    std::map<int, int> phantomValues;
    std::map<int, int> micLevels;
    std::map<int, int> ledSinks;
    MicroBytes signalClip;
    MicroWatchdog dog;
    MicroBytes display;
    std::vector<MicroBytes> displayWrites;
    int panelStatus = -1;
    bool panelPolling = false;
    int hostStarts = 0;
    int clearDataRequests = 0;
    int ipResetCompletes = 0;
    std::vector<int> unknown;
    std::deque<std::uint8_t> receive;

    std::deque<MicroFault> faults;
    int writeFailures = 0;
    std::optional<MicroBytes> rawReply;
    std::chrono::microseconds busTime {0};
    std::deque<MicroBusEvent> log;
    std::vector<std::string> rejections;

    Loader loader = Loader::idle;
    std::uint16_t loaderBootId = 0;
    int beginDelay = 2;
    int beginEmptyLeft = 0;
    // Answers of the loader to a command it was just given, read back once.
    std::map<int, MicroBytes> pendingReplies;
    MicroBytes rawBlock;
    int mainBlock = 0;
    std::map<int, MicroBytes> packets; // packet number -> 128 bytes, of the block in progress
    int packetBlock = -1;
    std::vector<size_t> loaderSlots;
    std::vector<Failure> failures;
};

/** Routes "/dev/i2c-1" of this process to the simulated microcontroller of DRAVIK_ROOT. */
void installSimulatedMicro();
/** Takes the route away again; later opens of "/dev/i2c-1" fail. */
void uninstallSimulatedMicro();
} // namespace dravik::host
