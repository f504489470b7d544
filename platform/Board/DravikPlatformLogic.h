#pragma once
// The board logic: the daemon's knowledge of the board it runs on and its one way to the board
// microcontroller. Construction opens the microcontroller link, waits for the main board and
// reads the board information (model, versions, slot cards, front panel, Dante module,
// sampling rate); the model is selected from it. Afterwards every part of the daemon asks the
// board logic per model and per slot, and every request to the microcontroller goes through
// one of its named operations, each a real framed transfer over the link.
//
// The DSP read-back records that the model tables' DSP rows name are the board logic's
// (DravikPlatformLogic::logic_in and the like, from DravikSubscriptionRecords).
//
// The object is made once by the daemon's entry, after the host board (if any) is installed,
// and lives until the process ends. The start-up plugs it in as the hardware handler's board
// and as the DSP side's board services (Startup/DaemonLinks.cpp).
#include "Board/IPlatformLogic.h"
#include "DataModel/TargetString.h"
#include "Dispatch/HwMsgHandler.h"
#include "Links/K10Interface.h"
#include "Links/SharcInterface.h"
#include "Models/HwSubscription.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class DravikModelInfo;

/** One action trigger of the netlist: a type (1 recalls a preset) and its data bytes (for a
    preset, the preset number big-endian in bytes 0 and 1). */
struct ActionTrigger
{
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data;
};

/** What one pass of read_usb brings back, one entry per USB card in slot order. */
struct UsbReadout
{
    std::vector<std::uint8_t> versions; // 2 bytes per card
    std::vector<std::uint8_t> mute0;    // 1 byte per card
    std::vector<std::uint8_t> volume0;  // 4 bytes per card
    std::vector<std::uint8_t> mute1;    // 1 byte per card
    std::vector<std::uint8_t> volume1;  // 4 bytes per card
    std::vector<std::uint8_t> hid_mute; // 1 byte per card
    std::vector<std::uint8_t> hid_hook; // 1 byte per card
};

/** Control-input reads of the IO cards: attempts, failed attempts, reads given up. */
extern std::atomic<std::uint32_t> nReadI2C_TotalCnt;
extern std::atomic<std::uint32_t> nReadI2C_ErrCnt;
extern std::atomic<std::uint32_t> nReadI2C_RetryCnt;
/** The microcontroller's own transfer counters per slot, as get_spi_error last read them. */
extern std::uint32_t nReadSPI_TotalCnt[24];
extern std::uint32_t nReadSPI_ErrCnt[24];

class DravikPlatformLogic : public IPlatformLogic,
                            public K10Interface,
                            public IHwBoardLogic,
                            public IDspBoardServices,
                            public DravikSubscriptionRecords
{
public:
    /** Opens the link, waits (without limit) until the main board reports ready, reads the
        board information and selects the model. */
    DravikPlatformLogic();
    ~DravikPlatformLogic() override;

    // ---- Start-up steps --------------------------------------------------------------------

    bool boot_log_init() override;
    /** Packs the daemon's logs into the log package "./tmp/orvane_log.tar.gz" (BootLog.h). */
    void prepare_log();
    /** Creates one data-model key per row of the model's table, names each system key's
        command class in the system handler and registers the DSP read-backs. False, creating
        nothing, when the board named no model that this daemon knows. */
    bool sys_structure_init() override;
    /** The network set-up with the status task restarted and one DHCP attempt: true when it
        ran, false when another set-up was running. */
    bool network_init() override;
    /** Sets "eth0" up from the network keys (NetworkSetup.h). With restart_status_task the
        task "NetworkStatus" is removed first and, after a DHCP set-up, registered again. 1 when
        it ran, 0 at once when another set-up was running. */
    int network_init(bool restart_status_task, int dhcp_attempts);
    /** The same set-up for a caller that holds NetworkSetup::guard() already: the DHCP
        re-binding resets the keys first and must keep another set-up out until it is done. */
    void network_init_held(bool restart_status_task, int dhcp_attempts);
    bool post_init() override;
    bool netlist_init(bool power_on) override;
    bool serial_init() override;
    bool preset_recall(int number, bool keep_mute) override;
    /** Mutes, or unmutes when the DSP netlist is good (else stays muted and says so). */
    bool device_mute(bool mute) override;
    bool upgrade_run(const std::string& path) override;
    /** Reads, reports and removes the upgrade log "./tmp/dravik_upgrade.log" (UpgradeCommand.h):
        false when a line reports a failure, true otherwise (also without a log). */
    bool check_last_upgrade();

    /** Configures the slot cards from "/Dev/SlotInfo" (one 32-bit little-endian card-kind
        word per slot). False, marking every slot 999999, when it holds no whole word. */
    bool config_slots();

    // ---- What the board is ---------------------------------------------------------------

    const DravikModelInfo& get_model_info() const { return *model_info; }
    std::uint16_t get_hardware_id() const { return hardware_id; }
    std::uint8_t get_fpga_type() const { return fpga_type; }
    bool get_dante() const { return dante_present; }
    std::string get_os_ver() const { return os_version; }
    std::string get_board_ver() const { return board_version; }
    std::string get_frontpanel_ver() const { return frontpanel_version; }
    std::vector<int> get_slot_type() const { return slot_types; }
    /** The card-kind word of each slot, as the last config_slots found them. */
    std::vector<int> get_slot_ctl_type() const;
    /** Throws std::out_of_range for an index outside the slots. */
    std::string get_slot_version(int slot) const;
    /** The primary Dante address for 0, the secondary for 1, the primary for any other. */
    std::array<std::uint8_t, 6> get_dante_mac(int index) const;
    /** Seconds of the microcontroller's clock when the link was opened (0 when unread). */
    std::uint32_t get_linux_end_time() const { return linux_end_time; }

    /** The preset number of a preset trigger, -1 for any other trigger or number. */
    int get_action_trigger_preset(int trigger) const;
    /** The netlist's triggers (a netlist load replaces them). */
    void set_action_triggers(std::vector<ActionTrigger> triggers);
    /** A preset trigger recalls its preset (0 to 199); the trigger's type, 0 for a number
        outside the list. */
    int do_action_trigger(int trigger);

    // ---- Presets -----------------------------------------------------------------------------
    // Each call reads the preset's file afresh (PresetFile.h); a file whose layout is refused
    // counts as no preset.

    /** The 32 bytes of the preset's name field as they stand (NUL padding included); empty
        for a number outside 0 to 199 or a preset without a usable file. */
    static std::string get_preset_name(int number);
    /** The first preset (0 to 199) whose name, cut at its first NUL, is exactly the text; -1
        when none is. A preset without a file has the empty name. */
    static int find_preset_name(const std::string& name);
    /** True when the preset file of the number can be read (never for a number above 199). */
    static bool is_preset_enable(int number);

    bool have_password() const;
    bool get_dhcp_failed() const { return dhcp_failed.load(); }
    void set_dhcp_failed(bool failed) { dhcp_failed.store(failed); }
    /** True when the serial-IO task serves the IO cards, false for the logic-IO task. */
    bool get_read_scheme() const { return read_scheme.load(); }
    void set_read_scheme(bool serial_io) { read_scheme.store(serial_io); }
    bool is_netlist_loading() const { return netlist_loading.load(); }
    void set_netlist_loading(bool loading) { netlist_loading.store(loading); }

    /** The HID-mute hold of a USB slot (0 to 23) that the serial-IO task counts down. */
    int get_hid_mute_debounce(int slot) const;
    void set_hid_mute_debounce(int slot, int value);
    std::uint8_t get_usb_read_holdoff() const { return usb_read_holdoff.load(); }

    // ---- DSP side --------------------------------------------------------------------------

    /** The model's DSP platform number (1 or 2; 0 without a known model). */
    int get_dsp_platform() override;
    /** The sampling-rate code read from the board (0 is 48 kHz). */
    int get_sampling_rate() override;
    /** Hands a new sampling-rate code (its low byte) to the microcontroller and reboots the
        device to take it into use; waits for the reboot for ever, so the calling thread never
        comes back. When the reboot does not happen the thread stays here and the console
        tells the operator to reboot by hand. */
    [[noreturn]] void set_sampling_rate(int code);
    /** Refreshes the board watchdog. */
    void refresh_wdt() override;

    // ---- Microcontroller operations --------------------------------------------------------
    // Writes return whether the frame was sent. An operation for a slot whose card is not of
    // the required type sends nothing and returns false.

    /** The status word; the last one read when the read fails. */
    std::uint16_t get_k10_status();
    bool set_k10_status(std::uint16_t code, std::uint8_t value);
    bool clear_k10_data();
    bool set_phantom(int channel, std::uint8_t value) override;
    bool set_miclevel(int channel, int level) override;
    bool set_ledsink(int sink, std::uint8_t value) override;
    bool set_k10_led(int led, std::uint8_t value);
    bool flash_k10_led(bool on);
    bool set_error_led(bool on);
    /** The signal-present and clip record: 16 bytes. */
    bool set_io_sp_clip(const std::vector<std::uint8_t>& record);
    bool set_k10_fan_speed(std::uint8_t speed);
    bool ip_reset_complete();
    /** Seconds since the epoch; 0 and ok false when the clock cannot be read. */
    std::uint32_t get_time(bool& ok);
    bool set_time(std::uint32_t seconds);
    /** Reboots the device. */
    void sys_reset();
    bool set_gpio_mode(int slot, std::uint8_t mode);
    bool set_aes_mode(int slot, std::uint8_t mode);
    bool set_baud_rate(int slot, std::uint16_t rate);
    bool set_relay_output(int slot, std::uint8_t first, std::uint8_t second);
    /** One nibble of four outputs per byte: logic points per card / 4 bytes. */
    bool write_ctl_out(int slot, const std::vector<std::uint8_t>& logic);
    /** The control-input record of one card (the model's control-input bytes per card). */
    bool read_ctl_in(int slot, std::vector<std::uint8_t>& buffer);
    /** The records of every control-input card in one read. */
    bool read_ctl_in2(std::vector<std::uint8_t>& buffer);
    /** One framed message of the microcontroller's serial receive buffer: the byte count, 0
        when none, or a negative code. */
    int read_serial_buffer(std::uint8_t* buffer);
    bool write_serial_buffer(int port, const std::vector<std::uint8_t>& bytes);
    bool frontpanel_polling(bool on);
    int frontpanel_read_data(std::uint8_t* buffer);
    bool frontpanel_write_data(const std::uint8_t* bytes, int length);
    bool frontpanel_write_status(std::uint16_t status);
    /** At most 24 characters; a longer text is not written. */
    bool write_serial_no(const std::string& serial);
    std::string read_serial_no();
    bool set_usb_enable(int slot, int value) override;
    bool set_usb_id_list(int slot, int kind) override;
    bool set_usb_dev_id(int slot, int value) override;
    bool set_usb_spkr_bypass(int slot, std::uint8_t value) override;
    bool set_usb_volume(int slot, int selector, int volume) override;
    bool set_usb_mute(int slot, int selector, std::uint8_t value) override;
    bool set_usb_hid_mute(int slot, std::uint8_t value, int debounce) override;
    /** An empty name becomes the default name, which is also stored under the key. */
    bool set_usb_name(int slot, const std::string& key, const std::string& name) override;
    /** The values of every USB card; false while held off, without USB cards, or after 3
        incomplete attempts. */
    bool read_usb(UsbReadout& readout);
    /** The microcontroller's transfer counters per slot; the reply length, or the last total
        count. */
    int get_spi_error();
    void start_buffer_poll() {}

    // ---- Target keys -----------------------------------------------------------------------

    static std::string generate_target_string(const std::string& kind, const std::string& module, int mod, int type,
                                              int ch, int aux, int param);
    static TargetInfo get_target_info(const std::string& target);
    /** The byte-queue key whose bytes go out on the serial card of a slot (0 to 23):
        "/CPU/Serial/Output/1" for slot 0 up to "/CPU/Serial/Output/24" for slot 23; empty for
        any other slot. */
    static std::string serial_output_key(int slot);
    /** The key that collects what the serial card of a slot (0 to 23) receives:
        "/CPU/Serial/Input/1" for slot 0 up to "/CPU/Serial/Input/24"; empty otherwise. */
    static std::string serial_input_key(int slot);

    /** Seconds between two looks at the main board while it is not ready. */
    static constexpr int C_BoardReadyPollMs = 1000;
    /** Slots of the HID-mute hold list. */
    static constexpr int C_HidMuteSlots = 24;

private:
    void get_board_info();
    bool slot_is(int slot, std::initializer_list<int> types) const;
    bool send(int command, std::initializer_list<std::uint8_t> payload);
    bool send(int command, const std::vector<std::uint8_t>& payload);
    int read_bytes(int target, int command, std::vector<std::uint8_t>& out);
    std::string version_of(int target, bool* answered);
    /** Up to three reads of exactly buffer.size() bytes, counted in the control-input
        counters. */
    int read_with_retries(int target, int command, std::vector<std::uint8_t>& buffer, bool explicit_length);

    std::unique_ptr<DravikModelInfo> model_info;
    std::uint16_t hardware_id = 0;
    std::uint16_t boot_version = 0;
    int slot_count = 0;
    bool dante_present = false;
    int sampling_rate = 0;
    std::atomic<bool> netlist_loading{false};
    std::uint8_t fpga_type = 0;
    std::uint32_t linux_end_time = 0;
    std::string os_version;
    std::string board_version;
    std::string frontpanel_version;
    std::vector<int> slot_types;
    std::vector<std::string> slot_versions;
    std::array<std::uint8_t, 6> dante_mac[2] = {};
    std::atomic<bool> dhcp_failed{false};
    std::atomic<bool> read_scheme{false};
    std::atomic<std::uint8_t> usb_read_holdoff{0};
    std::atomic<std::uint16_t> last_status{0};
    std::array<std::atomic<int>, C_HidMuteSlots> nHidMuteDebounce{};

    // Written by config_slots and the netlist loading, read by the IO tasks and commands.
    mutable std::mutex state_mutex;
    std::vector<int> slot_ctl_types;
    std::vector<ActionTrigger> action_triggers;
};

/** The board logic the system commands and the front end work with: the one the hardware
    handler serves (plugged in at start-up); null before. */
DravikPlatformLogic* sys_board_logic();

namespace board_bring_up
{
/** What the bring-up does where it can end for good; tests replace them. */
struct Hooks
{
    /** Makes the model information; throws std::bad_alloc when its memory cannot be had. */
    std::function<std::unique_ptr<DravikModelInfo>(const std::string& model_identifier, const std::string& model_name)>
        make_model_info;
    /** Where the bring-up stops when the model information cannot be made: the daemon
        cannot run without it, so the thread sleeps for ever. */
    std::function<void()> park;
};
/** Installs hooks; an empty member keeps the daemon's behaviour for that step. */
void set_hooks(const Hooks& hooks);
} // namespace board_bring_up
