#pragma once
// The handler thread of every DSP key (handler type 3). It executes the queued messages (a
// write stores the value and sends it to the core that owns the key; a "Get" is answered from
// the data model) once the netlist is verified, polls the cores for subscribed values while its
// queue is idle, loads and verifies netlist images, runs the DSP memory test and carries the
// echo-canceller commands.
#include "Dispatch/MsgHandler.h"
#include "Links/SharcInterface.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

/** Result codes of a DSP message that was not carried out (0 when it was). The front end puts
    them into the "Error" reply it sends its client. */
enum DspMsgResult : int32_t
{
    DSP_MSG_DONE = 0,
    /** The netlist is not loaded or not verified: nothing was stored, sent or read. */
    DSP_MSG_NOT_READY = 11,
    /** The value was stored but did not reach the core (key without a netlist command, core
        inactive, command ring full, bulk slot busy). */
    DSP_MSG_NOT_SENT = 12,
    /** A command the DSP handler does not carry out ("GetStr" included: text is not read
        back from the cores). */
    DSP_MSG_UNSUPPORTED = 13,
    /** The key refused the value (outside its range): the key keeps its value. */
    DSP_MSG_REFUSED = 14,
};

/** Usage queries of check_dsp_usage. */
enum DspUsageType : int
{
    DSP_USAGE_PMDA = 0,
    DSP_USAGE_DMDA = 1,
    DSP_USAGE_EXTMEM = 2,
};

class DspMsgHandler : public MsgHandler, public SharcInterface
{
public:
    /** Creates the handler (and so maps the DSP memory and starts the cores) on the first
        call. Its thread is started by the daemon's start-up. */
    static DspMsgHandler* GetInstance();
    /** Deletes the daemon's handler (its thread, when it runs, stopped first) and with it its
        mappings of the DSP memory: the next GetInstance() maps the memory of the device root
        then and starts the cores in the boot mode of then. The daemon never does; a test
        does, so that the next test meets the handler a new run of the daemon would. Nothing
        may use the handler meanwhile. */
    static void ClearInstance();
    ~DspMsgHandler() override;

    void run() override;

    /** Loads a netlist into both cores (lengths in bytes). Each core gets one word more than
        its length counts whole: each buffer holds at least four bytes beyond the counted
        words (the netlist file's 8192-byte image sections, which the file's later sections
        follow, do). */
    void init_netlist(const uint8_t* core1_image, int core1_length, const uint8_t* core2_image, int core2_length);
    /** Loads an image into one core (its buffer as for init_netlist), or marks it loaded when
        the DSP boot is off. */
    void load_netlist(int core, const uint8_t* image, int length);
    /** Checks that both cores run the netlist and records their memory use; true when both
        run. Takes several seconds. */
    bool verify_netlist();
    /** Writes the verification result to the daemon log; true when the verification found
        no failure. */
    bool log_dsp_verification_result();
    bool check_dsp_state(int core);
    bool check_dsp_usage(int core, int type);
    /** The memory test of the DSP diagnostic: its result, -1 outside boot option 3, -2 when
        the test gave no answer. */
    int start_mem_test();

    bool is_netlist_ok() const { return netlist_ok[0].load() && netlist_ok[1].load(); }
    bool netlist_exist();
    int get_write_err_count() const { return write_err_count.load(); }
    uint8_t get_verification_result() const { return verification_result; }

    void enable_subscription() { subscription_enable.store(true); }
    void disable_subscription() { subscription_enable.store(false); }
    bool is_subscription_enable() const { return subscription_enable.load(); }
    bool is_performing_subscription() const { return performing_subscription.load(); }
    /** Returns once the thread is between two passes. */
    void wait_for_idle();

    void add_static_subscription(const std::string& key);
    std::map<std::string, std::string> get_static_map();
    void add_dynamic_subscription(const std::string& key);
    void add_frontpanel_subscription(const std::string& key);
    void add_thirdparty_subscription(const std::string& key);
    void remove_dynamic_subscription(const std::string& key);
    void remove_thirdparty_subscription(const std::string& key);
    void clear_subscriptions();
    void add_hardware_subscription(const std::string& key, int core, comm_cmd_struct command);

    /** Clears subscriptions, key maps and netlist keys; both netlist flags false. */
    void clear_user_data();

    bool adi_aec_test_tx(int core, bool flag, const std::vector<uint8_t>& data, uint32_t value);
    /** The number of reply data bytes (which start at word 9 of the buffer), or 0. */
    int adi_aec_test_rx(int core, uint32_t* buffer);
    void adi_aec_reset_tune(int core);
    void adi_aec_reset_aec();

    /** Ends the thread's loop after its current pass and waits for it (the daemon never does;
        tests do, so that nothing runs while the process winds down). */
    void stop_thread();

    /** Keys polled by the next cycle, for diagnostics and tests. */
    size_t master_map_size();

protected:
    DspMsgHandler();

private:
    void xexecute(std::unique_ptr<Msg>& msg);
    void xpoll();
    void xrequest_phase();
    void xcollect_phase();
    void xload_image(int core, const uint8_t* image, int length);
    void xfind_aec_commands();
    void xrefresh_watchdog();
    bool xquery(int core, int parameter, comm_cmd_struct& query);

    // Echo-canceller commands, found by the verification.
    comm_cmd_struct aec_test_data[sharc::C_CoreCount];
    /** Held for the whole of an image sent to a core. The echo-canceller resets come from other
        threads and are all zero until a verification finds the canceller, which is what an
        image word is too: one sent into the ring while an image loads would be taken as a word
        of it. */
    std::mutex image_mutex[sharc::C_CoreCount];
    /** Sends an echo-canceller reset to a core unless an image is loading into it: the new
        netlist starts its canceller afresh, and the word would be taken into the image. */
    void xsend_aec_reset(int core, const comm_cmd_struct& command);
    comm_cmd_struct aec_reset_tune[sharc::C_CoreCount];
    comm_cmd_struct aec_reset[sharc::C_CoreCount];

    uint8_t verification_result = 0;
    bool verified_once = false;
    std::atomic<int> write_err_count{0};
    std::atomic<bool> subscription_enable{false};
    std::atomic<bool> performing_subscription{false};
    std::atomic<bool> netlist_ok[sharc::C_CoreCount];
    std::atomic<bool> stopping{false};

    // The pass lock (MsgHandler::begin_pass) is held by the thread for each pass; lock
    // order: pass, subscription, interface.
    std::mutex subscription_mutex;
    std::map<std::string, std::string> static_map;
    std::map<std::string, std::pair<int, comm_cmd_struct>> hardware_map;
    std::map<std::string, std::string> dynamic_map;
    std::map<std::string, std::string> frontpanel_map;
    std::map<std::string, std::string> thirdparty_map;
    std::map<std::string, std::string> master_map;

    /** The longest wait of the thread for a message. */
    static constexpr int C_QueueWaitMs = 3;
    /** A poll (one phase: requests to the cores, or the collection of their answers) every
        fourth idle pass. */
    static constexpr unsigned C_IdlePassesPerPoll = 4;
    unsigned idle_passes = 0;
    bool request_phase = true;
};
