#pragma once
// The link to the front-panel display of the models that have one (front-panel kind 1). The
// display has firmware of its own behind the board microcontroller and speaks a small text
// protocol of items "code:value" separated by ";", a code being the panel's short name of one
// data-model key.
//
// The bytes the panel has sent before the link starts are its subscription map (items
// "key:code"). The link then reads every mapped key and sends it to the panel, and for ever,
// in a pass every 50 ms: takes what the panel sent (a value to set, "*" to have a key's
// changes pushed, "~" to stop that) and pushes the keys that changed, all in one write. Values
// are set by dispatching "Set" requests to the handler threads like any network client, one
// at a time; changes are learnt through data-model listeners. Other parts send a value to the
// panel directly with tx_value.
//
// The link waits for the handlers' answers (of its start-up reads, of each "Set") without a
// time limit, but not at all for a message that a handler dropped without answering: nobody
// would ever answer it, and the panel would stop for good. A "Set" that got no answer leaves
// the cached value at what the key holds, as one that was not accepted does.
//
// The panel's bytes arrive in the link's byte queue, filled by the serial-IO task; everything
// to the panel goes through the board logic's front-panel operations.
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgRequest.h"
#include "Dispatch/MsgResponder.h"
#include "Dispatch/Queue.h"
#include "Utility/Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class DravikPlatformLogic;

class DravikFrontpanel : public orvane_linux::Thread,
                         public MsgDispatcher,
                         public MsgResponder,
                         public Queue<unsigned char, 1024>
{
public:
    /** The status word that tells the panel the device is ready. */
    static constexpr std::uint16_t C_StatusReady = 0;
    static constexpr int C_PassMs = 50;
    /** The limits of the panel's protocol: longer codes, keys and values are refused. */
    static constexpr size_t C_MaxCodeLength = 2;
    static constexpr size_t C_MaxKeyLength = 63;
    static constexpr size_t C_MaxValueLength = 63;
    /** The most bytes one front-panel write carries over the microcontroller link. */
    static constexpr size_t C_MaxWriteLength = 231;

    /** The daemon's link, created on first use (the serial-IO task queues bytes into it from
        its first cycle). */
    static DravikFrontpanel* GetInstance();
    /** Deletes the daemon's link (its thread, when it runs, stopped first): the next GetInstance()
        makes a new one. The daemon never does; a test does, so that the next test meets it as a new
        run of the daemon would. Nothing may use it meanwhile. */
    static void ClearInstance();

    /** A link with empty maps and no board logic (thread "Frontpanel", core 0, priority 17,
        SCHED_RR, 16 KiB stack). The daemon uses GetInstance. */
    DravikFrontpanel();
    /** Switches the panel's polling off. */
    ~DravikFrontpanel() override;

    /** The board logic whose front-panel operations carry the traffic (not owned). */
    void set_board_logic(DravikPlatformLogic* logic) { board = logic; }

    /** The link thread: start_link, then a pass every 50 ms until stop(). */
    void run() override;
    /** Ends run() and waits for the thread (the daemon never does). */
    void stop();

    /** The start: the queued bytes as subscription map, the start-up reads and their
        replies, status 0 and polling on. */
    void start_link();
    /** True once start_link has begun: from then on the panel answers as the front-panel
        link. */
    bool is_link_started() const { return link_started.load(); }
    /** One pass: outstanding start-up replies, the panel's queued message, the push. */
    void pass();

    /** Builds the code/key maps from a subscription-map message. */
    void create_subscription_map(const unsigned char* bytes, size_t length);
    /** Registers the listeners (in place of those of the call before) and sends the start-up
        reads of every mapped key (also after a netlist load). */
    void init_subscription();
    /** While start-up reads are outstanding: waits for every reply (or drop), then sends
        status 0. */
    void wait_init();
    /** Handles one message of the panel. */
    void frontpanel_msg_handler(const unsigned char* bytes, size_t length);
    /** Sends every changed value whose code is pushed, in as few writes as the link takes. */
    void push();
    /** Sends the key's code, ":" and the bytes to the panel; the code and ":" are inserted
        in front of the caller's bytes. */
    void tx_value(const std::string& key, std::vector<unsigned char>& bytes);

    /** The data-model listener of every mapped key. */
    void tx_value_listener(const std::string& key, const DataModelValue& value);
    /** The reply of a start-up read (of the start-up in flight). */
    void receive_init_response(std::unique_ptr<Msg>& msg);
    /** A reply of a panel's "Set" (counted for the "Set" in flight). */
    void receive_response(std::unique_ptr<Msg>& msg) override;

    /** The code of a key, empty when it has none. */
    std::string code_of(const std::string& key);
    /** The key of a code, empty when it has none. */
    std::string key_of(const std::string& code);
    bool is_pushed(const std::string& code);

private:
    std::vector<unsigned char> take_queued_bytes();
    void write_panel(const std::vector<unsigned char>& bytes);
    void write_status(std::uint16_t status);
    void set_value_from_panel(const std::string& code, const std::string& key, DataModelValue value);

    DravikPlatformLogic* board = nullptr;
    std::atomic<bool> link_started{false};

    // The maps, the value cache and the flags: written by listeners and start-up replies on
    // other threads, so each use takes state_mutex, and nothing is called while it is held.
    std::mutex state_mutex;
    std::map<std::string, std::string> code_to_key;
    std::map<std::string, std::string> key_to_code;
    std::map<std::string, int> code_to_type;
    std::map<std::string, DataModelValue> value_cache;
    std::map<std::string, bool> changed;
    std::map<std::string, bool> pushed;

    /** Held for one whole pass and by init_subscription. */
    std::mutex pass_mutex;

    /** The start-up reads, and the panel's "Set" requests. */
    MsgRequest init_requests;
    MsgRequest set_requests;
    /** The waits for the handlers' answers have no time limit of their own; a request's wait
        needs one, and this one outlasts the device. */
    static constexpr std::chrono::hours C_NoReplyLimit{24 * 365 * 100};

    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    std::atomic<bool> stopping{false};
};
