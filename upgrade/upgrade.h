#pragma once
// The firmware transfer of the upgrade tool: checks a ".xfw" firmware file, writes it block by
// block to the main board, the front panel or the IO cards through the board microcontroller,
// appends the outcome to the upgrade log "./tmp/dravik_upgrade.log" that the daemon reads at
// its next start, and reboots the device.
//
// ".xfw" layout: CRC-32 (big-endian) of every byte from offset 4 on; the boot ID (high, low);
// 128 blocks of 4096 data bytes and 2 trailing bytes that only the board interprets.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

class Upgrade
{
public:
    /** Outcome of a check or a transfer, carried into the log line that reports it. */
    enum Result : std::uint32_t
    {
        RESULT_OK = 0,
        RESULT_CANNOT_OPEN = 1,    // "Cannot open file"
        RESULT_CORRUPTED = 2,      // "FW file is corrupted": wrong length or a block that cannot be read
        RESULT_CHECKSUM = 3,       // "FW file checksum error"
        RESULT_INVALID_TARGET = 4, // "Invalid Target": the loader did not answer the begin request
        RESULT_WRITE_ERROR = 5,    // "Error writing to device"
    };

    /** Targets of a log line. */
    enum Target : int
    {
        TARGET_FILE = 0,
        TARGET_MAINBOARD = 1,
        TARGET_IO_CARD = 2,
        TARGET_FRONTPANEL = 3,
    };
    static constexpr int C_noSlot = 255;

    /** Upgrade modes of the command line. */
    enum Mode : unsigned char
    {
        MODE_MAINBOARD = 0,
        MODE_FP_IO = 1,
        MODE_IO_PACKAGE = 2,
    };

    /** The fixed waits of a transfer; every wait on the microcontroller is bounded by them. */
    struct Pacing
    {
        /** After the front-panel/IO begin request, and after the main board's begin answer. */
        std::chrono::milliseconds afterBegin {2000};
        /** Before the main board's acknowledgement of a block is read. */
        std::chrono::milliseconds beforeBlockAck {50};
        /** Reads of a front-panel/IO reply, and the pause after each. */
        int replyPolls = 100;
        std::chrono::milliseconds replyPoll {1};
        /** Reads of the main board's begin answer while its loader prepares, and the pause
            after each: about half a minute before the board counts as not answering. */
        int mainBeginPolls = 30000;
        std::chrono::milliseconds mainBeginPoll {1};
        /** After each log line, so the line reaches storage before anything else happens. */
        std::chrono::milliseconds afterLogLine {2000};
    };

    static Upgrade* GetInstance();

    /** Runs the upgrade and the reboot, then sleeps for ever: it never returns. */
    int start(unsigned char mode, const char* filename, std::string currentVersions);
    /** The upgrade up to and including the reboot command; returns only when the reboot did
        not end the process (after switching the board watchdog back on, so that the board
        resets itself). */
    void run(unsigned char mode, const char* filename, const std::string& currentVersions);

    /** The file check: 1 when the file passed (it then stays open and the boot ID is set),
        0 otherwise, with its log line. */
    int open_xfw_file(const char* path);
    /** Transfer of the open file to the main board. */
    void upgrade_mainboard();
    /** Transfer of the open file to the front panel or the IO cards: 0 when a front-panel
        block failed, 1 otherwise. */
    int upgrade_fp_io();
    /** Mode 2: every ".xfw" file of a zip package checked and transferred to its target. */
    void upgrade_package(const char* filename);
    /** Appends one line for the current result code. */
    void write_log(int target, int slot, unsigned int bootId);

    /** Upper-case hexadecimal digit of the value's high (flag set) or low nibble. */
    static char byte_to_hex(std::uint8_t value, bool high);

    std::uint32_t get_result() const { return result; }
    void set_result(std::uint32_t code) { result = code; }
    std::uint16_t get_boot_id() const { return static_cast<std::uint16_t>((bootId[0] << 8) | bootId[1]); }
    void set_current_versions(const std::string& versions) { currentVersions = versions; }
    void set_pacing(const Pacing& p) { pacing = p; }

    static constexpr const char* C_logPath = "./tmp/dravik_upgrade.log";
    static constexpr const char* C_packageFolder = "./tmp/io_fw";

    /** An IO package holds one image for the front panel and one per kind of IO card, and the
        card mask has 32 slots: a package with more members than this is not one. */
    static constexpr int C_packageMembers = 64;
    /** An image is 6 + 128 x 4098 bytes; a member may be up to twice that (bytes after the
        blocks are only read by the check). Also the largest file unzip may write, since a
        directory can claim less than its members inflate to. */
    static constexpr long long C_packageMemberBytes = 2LL * (6 + 128 * 4098);
    /** What the whole package may unpack to: 32 images. */
    static constexpr long long C_packageBytes = 32LL * (6 + 128 * 4098);
    /** Members of a package whose failed check is logged line by line; the rest are counted in
        one line, so that a package of many small members cannot keep the board in the upgrade
        for hours (every line is followed by the pause after a log line). */
    static constexpr int C_toldCheckFailures = 16;

private:
    Upgrade() = default;

    void finish();
    /** The package's directory within the bounds above; otherwise a console line saying why. */
    bool package_within_bounds(const char* filename);
    void append_line(const std::string& prefix, const std::string& message);
    void close_file();
    bool read_block(std::uint8_t* into);
    int wait_reply(std::uint16_t command);
    /** How a raw write went: sent whole, the bus not opened, or opened and the write failed. */
    enum RawWrite
    {
        RAW_SENT,
        RAW_NOT_OPENED,
        RAW_FAILED,
    };
    RawWrite write_raw(const std::uint8_t* data, std::size_t length);
    bool read_raw(std::uint8_t* buffer, std::size_t length);
    void print_bytes(const std::uint8_t* bytes, int count);
    void log_io_cards(std::uint32_t cardMask, std::uint32_t failureMask);
    std::string version_of_slot(int slot) const;
    std::string frontpanel_version() const;
    void pause(std::chrono::milliseconds time) const;

    std::uint8_t txbuf[8192] = {};
    std::uint8_t rxbuf[8192] = {};
    std::uint8_t block[8192] = {};
    std::uint8_t bootId[2] = {};
    std::uint32_t result = 0;
    std::string currentVersions;
    std::FILE* fd = nullptr;
    Pacing pacing;
    /** Set while package members past the told ones are checked: their failures log no line. */
    bool quietCheck = false;
};
