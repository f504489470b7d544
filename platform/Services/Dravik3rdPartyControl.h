#pragma once
// The text control protocol for external control systems (room controllers, touch panels):
// short text lines over TCP port 10007, served by XDravik3rdPartyControlService, which frames
// the lines and hands each one to this object. Only the parameters the designer exposed in
// "./data/dravik_thirdparty" can be addressed; each such control object names a data-model
// key, the range of its raw integer value and the text form of its value.
//
// Per line: parse (grammar below), check the login, carry the command out, answer with "OK",
// a value line, several value lines or "ERROR=<code>". Reads and writes of control objects go
// as Msg requests to the handler of the key, and the line waits for the handler's answer.
// INC, DEC and TOGGLE read the current value through the handler as well, as the device
// protocol's front end reads every value: the read is queued behind every write already
// queued for the key, so a step starts from the value those writes leave and none of them is
// overwritten by a step computed from the value before it.
// Subscribed objects whose value changed are pushed to their subscribers at the push interval,
// over TCP or as UDP broadcasts: the push loop sleeps one interval, pushes, and again.
//
// Lines of different connections are carried out side by side: each request to a handler has
// a MsgRequest of its own, and a line waiting for a handler holds up no other connection's
// line. A connection's lines stay in their order (the service hands over its next line only
// once the one before is answered), and writes are carried out by the handler threads.
//
// Locks, always taken in this order when several are needed:
//   line lock         - shared by every line; held alone by a line that reads a value and
//                       writes one computed from it (INC, DEC, TOGGLE and their raw forms),
//                       so that no other line's write comes between its read and its write,
//                       and by REBOOT, so that no line starts before the restart. Held while
//                       a line waits for a handler's answer;
//   subscription lock - the subscription map;
//   group lock        - the group map and the login map; never held while waiting for a
//                       handler, so a configuration reload (which the system handler runs)
//                       cannot wait for a line that waits for the system handler;
//   values lock       - the current-value cache; taken by the data-model listener under the
//                       data model's own lock, so nothing calls into the data model, the DSP
//                       handler or the network service while holding it;
//   config lock       - the pointer to the loaded configuration (innermost, held briefly).
// Lines are sent to clients only after these locks are released: the service calls the
// session start and end under its own lock, and a send takes that same lock.
#include "DataModel/DataModel.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgRequest.h"
#include "Dispatch/MsgResponder.h"
#include "Utility/Thread.h"
#include "service/XExternalControlServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

/** One received line, as the grammar takes it apart. */
struct Dravik3rdPartyPacketContent
{
    int conn_id = 0;
    std::string command;
    /** Without its quotes when the client quoted it. */
    std::string control_object;
    /** Without its quotes for a text value. */
    std::string value;
    /** Dravik3rdPartyValueType. */
    int value_type = 0;
    std::string reply;
};

enum Dravik3rdPartyValueType : int
{
    THIRDPARTY_VALUE_NONE = 0,
    THIRDPARTY_VALUE_BOOLEAN = 1,
    THIRDPARTY_VALUE_TEXT = 2,
    THIRDPARTY_VALUE_NUMBER = 3
};

/** Which values a command takes. */
enum Dravik3rdPartyValueKind : int
{
    THIRDPARTY_KIND_NONE = 0,
    THIRDPARTY_KIND_BOOLEAN = 1,
    THIRDPARTY_KIND_TEXT = 2,
    THIRDPARTY_KIND_NUMBER = 3,
    THIRDPARTY_KIND_BOOLEAN_OR_TEXT = 4,
    THIRDPARTY_KIND_TEXT_OR_NUMBER = 5,
    THIRDPARTY_KIND_BOOLEAN_OR_NUMBER = 6,
    THIRDPARTY_KIND_ANY = 7
};

struct Dravik3rdPartyCommandDetails
{
    uint8_t takes_object = 0;
    int value_kind = THIRDPARTY_KIND_NONE;
    uint8_t value_optional = 0;
};

/** Every command word of the protocol, matched exactly (case counts). */
extern const std::map<std::string, Dravik3rdPartyCommandDetails>& Dravik3rdPartyCommandMap;

/** The number after "ERROR=" in a reply. */
enum Dravik3rdPartyError : int
{
    THIRDPARTY_ERR_UNKNOWN_COMMAND = 101,
    THIRDPARTY_ERR_ARGUMENTS = 102,
    THIRDPARTY_ERR_VALUE_KIND = 103,
    THIRDPARTY_ERR_UNKNOWN_OBJECT = 104,
    THIRDPARTY_ERR_INVALID_VALUE = 106,
    THIRDPARTY_ERR_NOT_SUBSCRIBED = 107,
    THIRDPARTY_ERR_WRONG_PASSWORD = 108,
    THIRDPARTY_ERR_LOGIN_REQUIRED = 109,
    THIRDPARTY_ERR_NOT_ENABLED = 110,
    THIRDPARTY_ERR_UNKNOWN_GROUP = 111,
    THIRDPARTY_ERR_ALREADY_IN_GROUP = 114,
    THIRDPARTY_ERR_NOT_IN_GROUP = 115,
    THIRDPARTY_ERR_CANNOT_JOIN = 116,
    THIRDPARTY_ERR_PRESET_NUMBER = 117,
    THIRDPARTY_ERR_PRESET_NAME = 118,
    THIRDPARTY_ERR_HANDLER_FAILED = 119
};

/** What a command handler asks the line's answer to be (any other number is an error). */
enum Dravik3rdPartyResult : int
{
    THIRDPARTY_REPLY_OK = 0,
    THIRDPARTY_REPLY_NONE = 1,
    THIRDPARTY_REPLY_VALUE = 2,
    THIRDPARTY_REPLY_TEXT = 3
};

/** One control object of "./data/dravik_thirdparty". */
struct Dravik3rdPartyControlDetails
{
    std::string name;
    /** Bit 0: TOGGLE allowed; bit 1: INC/DEC allowed; bits 2-3: the value form. */
    uint8_t flags = 0;
    uint8_t table_index = 0;
    uint8_t decimals = 0;
    int32_t scale = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::string key;

    int value_form() const { return (flags >> 2) & 0x3; }
    bool toggle_allowed() const { return (flags & 0x1) != 0; }
    bool step_allowed() const { return (flags & 0x2) != 0; }
};

/** How the raw value of a control object reads as text. */
enum Dravik3rdPartyValueForm : int
{
    THIRDPARTY_FORM_RAW = 0,
    THIRDPARTY_FORM_BOOLEAN = 1,
    THIRDPARTY_FORM_NAMED = 2,
    THIRDPARTY_FORM_SCALED = 3
};

/** The name tables of named values, by the record's table index (0 to 5). */
extern const std::map<std::string, int> Dravik3rdPartyFilterTypeMap;
extern const std::map<std::string, int> Dravik3rdPartyFilterSlopeMap;
extern const std::map<std::string, int> Dravik3rdPartyAfsSensitivityMap;
extern const std::map<std::string, int> Dravik3rdPartyAfsTypeMap;
extern const std::map<std::string, int> Dravik3rdPartyControlRampTypeMap;
/** The table of an index; an index outside 1 to 5 names the empty table. */
const std::map<std::string, int>& Dravik3rdPartyDataStringTable(int index);

/** Per connection: group name (with its leading "$") to member names. */
using Dravik3rdPartyControlGroup = std::map<std::string, std::set<std::string>>;
/** Per connection: object name to transport text ("TCP", "UDP" or any other). */
using Dravik3rdPartyControlSubscription = std::map<std::string, std::string>;

/** What the text control asks of the board and of the DSP handler. The daemon's is
    Dravik3rdPartyDaemonBoard; tests put their own in its place. */
class Dravik3rdPartyBoard
{
public:
    virtual ~Dravik3rdPartyBoard() = default;
    /** True when "/Dev/Password" is not empty. */
    virtual bool have_password() = 0;
    /** Reboots the device. */
    virtual void sys_reset() = 0;
    /** True when the preset (0 to 199) exists. */
    virtual bool is_preset_enable(int index) = 0;
    /** The first preset whose name is exactly the text, -1 when none is. */
    virtual int find_preset_name(const std::string& name) = 0;
    /** Makes the DSP handler poll the key's value back from the DSP. */
    virtual void add_thirdparty_subscription(const std::string& key) = 0;
    virtual void remove_thirdparty_subscription(const std::string& key) = 0;
};

/** The daemon's board: the password in the data model, the reboot of the board logic, the
    presets of the board logic and the DSP handler's polling. */
class Dravik3rdPartyDaemonBoard : public Dravik3rdPartyBoard
{
public:
    bool have_password() override;
    void sys_reset() override;
    bool is_preset_enable(int index) override;
    int find_preset_name(const std::string& name) override;
    void add_thirdparty_subscription(const std::string& key) override;
    void remove_thirdparty_subscription(const std::string& key) override;
};

/** Where pushed value lines go. The daemon's is the text control service. */
class Dravik3rdPartyTransport
{
public:
    virtual ~Dravik3rdPartyTransport() = default;
    /** To one connection; false when it is not open or the bytes were not taken. */
    virtual bool send_to_connection(int conn_id, const std::string& bytes) = 0;
    /** As one UDP broadcast to port 10008. */
    virtual bool broadcast(const std::string& bytes) = 0;
};

class Dravik3rdPartyServiceTransport : public Dravik3rdPartyTransport
{
public:
    bool send_to_connection(int conn_id, const std::string& bytes) override;
    bool broadcast(const std::string& bytes) override;
};

class Dravik3rdPartyControl : public XDravik3rdPartyControlCommandListener,
                              public MsgDispatcher,
                              public MsgResponder,
                              public orvane_linux::Thread
{
public:
    static constexpr const char* C_ConfigPath = "./data/dravik_thirdparty";
    static constexpr uint32_t C_DefaultPushInterval = 100;
    /** Pushes never come faster than this, whatever the interval. */
    static constexpr uint32_t C_MinPushInterval = 100;
    static constexpr size_t C_RecordSize = 128;

    /** How long a line waits for a handler's answer before it fails, unless set. */
    static constexpr int C_DefaultReplyWaitLimitMs = 10000;
    /** A line waits at most this long for a handler's answer, then fails (tests shorten it). */
    void set_reply_wait_limit(std::chrono::milliseconds limit) { reply_wait_limit_ms = static_cast<int>(limit.count()); }
    static constexpr int C_PresetCount = 200;
    /** What one connection's groups may hold: groups, bytes of a group's name and members over
        all its groups. A line makes one group or one member and the lines are the client's,
        so without them a connection could grow its groups until the daemon has no memory
        left; no real client comes near them. A "CREATE" or "JOIN" beyond them fails as a
        failed creation or insertion does. */
    static constexpr size_t C_MaxGroupsPerConnection = 256;
    static constexpr size_t C_MaxGroupNameBytes = 256;
    static constexpr size_t C_MaxGroupMembersPerConnection = 4096;

    /** The daemon's one object, with the daemon's board and the service as transport. */
    static Dravik3rdPartyControl* GetInstance();
    /** Deletes the daemon's object (see the destructor: its push loop and the service it started
        stop with it): the next GetInstance() makes a new one. The daemon never does; a test does,
        so that the next test meets it as a new run of the daemon would. Nothing may use it
        meanwhile. */
    static void ClearInstance();

    /** An object with its own board and transport (null: the daemon's). Not owned. */
    explicit Dravik3rdPartyControl(Dravik3rdPartyBoard* board = nullptr, Dravik3rdPartyTransport* transport = nullptr);
    /** Stops the push loop and, when start_service started it, the service. */
    ~Dravik3rdPartyControl() override;

    // ---- Service ----------------------------------------------------------------------------

    /** Registers with the text control service, starts it (port 10007) and its thread, then
        this object's push loop. Ports that could not be opened are returned. */
    std::vector<int> start_service();

    void XDravik3rdPartyConnectionDetected(int connID) override;
    void XDravik3rdPartyConnectionDisconnected(int connID) override;
    void XProcessDravik3rdPartyControlCommand(int connID, const char* data, unsigned int length, char* reply,
                                              unsigned int replySize, unsigned int& replyLength) override;

    /** One line (with its final carriage return) to its reply ("" for none). The form that
        the service's call wraps; tests call it directly. */
    std::string process_line(int connID, const uint8_t* data, size_t length, size_t replyLimit = 1024);
    std::string process_line(int connID, const std::string& line) { return process_line(connID, reinterpret_cast<const uint8_t*>(line.data()), line.size()); }

    // ---- Grammar ----------------------------------------------------------------------------

    /** Fills the content from one line; 0 or an error code. */
    static int parse_packet(const uint8_t* data, size_t length, Dravik3rdPartyPacketContent& content);
    /** The arguments after the command word (blanks outside double quotes), -1 for a line
        that is not well formed. */
    static int count_argument(const std::string& line);
    /** Splits the text after the command word into the control object and the value. */
    static void extract_control_object(const std::string& rest, std::string& object, std::string& value);
    /** Optional sign, digits, at most one "." between two digits; the empty text passes. */
    static bool check_number(const std::string& text);

    // ---- Control objects and current values -------------------------------------------------

    /** (Re)loads the control objects; 1 when some were loaded, 0 when the file is missing or
        empty. Every connection's groups, subscriptions and login end with it. */
    int init_config();
    /** True once init_config has run: from then on the service's link answers. */
    bool is_configured() const { return configured.load(); }
    /** The data-model listener of every configured key. */
    void current_value_listener(const std::string& key, const DataModelValue& value);
    /** Rereads every configured key from the data model (after a preset recall). Neither this
        nor the load takes a byte from a byte queue or reads the file of a file-backed key. */
    void update_all_current_values();
    /** Sends one pushed value line ("#name=text\r"), by broadcast or to the connection. */
    void tx_control_value(bool broadcast, int connID, const std::string& name, const DataModelValue& value);
    /** One pass of the push loop: the changed subscribed values to their subscribers; every
        changed flag is cleared. */
    void push_changed_values();
    /** The push loop. */
    void run() override;
    /** Starts the push loop on this object's thread (start_service does). */
    void start_push_loop();

    /** The text of a raw value in the object's value form. */
    static std::string value_text(const Dravik3rdPartyControlDetails& details, int raw);
    /** "#", the name, "=", the text, a carriage return. */
    static std::string push_line(const std::string& name, const std::string& text);

    /** For diagnostics and tests. */
    uint32_t get_push_interval() const { return push_interval.load(); }
    size_t control_count();
    bool get_control(const std::string& name, Dravik3rdPartyControlDetails& details);

    // ---- Handlers ----------------------------------------------------------------------------

    int control_commands_handler(Dravik3rdPartyPacketContent& content);
    int preset_handler(Dravik3rdPartyPacketContent& content);
    int group_commands_handler(Dravik3rdPartyPacketContent& content);
    int subscription_commands_handler(Dravik3rdPartyPacketContent& content);
    int system_commands_handler(Dravik3rdPartyPacketContent& content);
    int internal_commands_handler(const std::string& command);

    /** Every request hands out reply callbacks of its own MsgRequest; an answer that comes
        without one belongs to no request and is dropped. */
    void receive_response(std::unique_ptr<Msg>& msg) override;

    /** Ends the push loop and waits for it (the daemon never does). */
    void stop_thread();

private:
    struct Config
    {
        std::map<std::string, Dravik3rdPartyControlDetails> controls;
        std::map<std::string, std::string> name_to_key;
        std::map<std::string, std::string> key_to_name;
    };
    /** A value of the cache. The objects on one key share what one read of the key gave, and
        a line waiting to be sent shares the cached value: an object file may put thousands of
        objects on a key that holds a long text or many bytes, and a copy of it for each
        object, or for each line of a push, would multiply that by their number. */
    using SharedValue = std::shared_ptr<const DataModelValue>;
    static SharedValue share(DataModelValue value) { return std::make_shared<const DataModelValue>(std::move(value)); }
    struct CachedValue
    {
        SharedValue value = share(DataModelValue());
        bool changed = false;
    };
    /** A value waiting to be sent (tx_control_value) once the locks are released. */
    struct Outgoing
    {
        bool broadcast;
        int conn_id;
        std::string name;
        SharedValue value;
    };
    /** Ties the data-model listeners to this object, so that a listener called after the
        object has gone does nothing. Its address is also the owner under which the listeners
        are registered: every listener holds the link, so no other owner can take that address
        while one of them is left. */
    struct ListenerLink
    {
        std::mutex mutex;
        Dravik3rdPartyControl* owner = nullptr;
    };
    /** The outcome of one request to a handler. */
    struct Reply
    {
        bool failed = true;
        DataModelValue value;
    };

    std::shared_ptr<const Config> config_snapshot();
    void ensure_session(int connID);
    int dispatch_line(Dravik3rdPartyPacketContent& content);
    /** The members a name addresses: itself, or the members of this connection's group.
        False for a "$" name that is not a group of the connection. */
    bool resolve_members(int connID, const std::string& name, std::vector<std::string>& members);
    /** Dispatches one request and waits for its answer. A request that no handler will
        answer (refused, no handler, dropped by the handler, not answered in time) counts as
        failed; an answer that comes after its line gave up is dropped. */
    Reply request(OrvaneDravikCommandID cmd, const std::string& key, SetDataMode mode, DataModelValue value);
    /** The value a write command names: the new value of SET and SETRAW, the signed amount
        of a step; nothing for TOGGLE. 0 or an error code; nothing is asked of a handler. */
    int compute_write(const Dravik3rdPartyPacketContent& content, const Dravik3rdPartyControlDetails& details,
                      int64_t& value);
    /** The raw value a write stores: the value of SET and SETRAW, the current value moved by
        the amount of a step, the other bound for TOGGLE. 0 or an error code. */
    static int apply_write(const std::string& command, const Dravik3rdPartyControlDetails& details, int64_t value,
                           int64_t current, int32_t& raw);
    void reread_cached_value(const std::string& name, const std::string& key);
    void release_polling_if_unused(const Config& config, const std::string& name);
    std::string devinfo_text();
    void send_all(const std::vector<Outgoing>& lines);
    void park_forever();

    Dravik3rdPartyDaemonBoard own_board;
    Dravik3rdPartyServiceTransport own_transport;
    Dravik3rdPartyBoard* board;
    Dravik3rdPartyTransport* transport;

    /** The line lock (see above): shared, or held by one line alone. A line waiting to hold
        it alone goes before the lines that come after it, so that a steady stream of shared
        lines from other connections cannot keep a step or a reboot waiting for ever. */
    class LineLock
    {
    public:
        void lock_shared()
        {
            std::unique_lock<std::mutex> guard(mutex);
            released.wait(guard, [this] { return !held_alone && waiting_alone == 0; });
            ++sharing;
        }
        void unlock_shared()
        {
            bool last = false;
            {
                std::lock_guard<std::mutex> guard(mutex);
                last = --sharing == 0 && waiting_alone != 0;
            }
            if (last)
                released.notify_all();
        }
        void lock()
        {
            std::unique_lock<std::mutex> guard(mutex);
            ++waiting_alone;
            released.wait(guard, [this] { return !held_alone && sharing == 0; });
            --waiting_alone;
            held_alone = true;
        }
        void unlock()
        {
            {
                std::lock_guard<std::mutex> guard(mutex);
                held_alone = false;
            }
            released.notify_all();
        }

    private:
        std::mutex mutex;
        std::condition_variable released;
        int sharing = 0;
        int waiting_alone = 0;
        bool held_alone = false;
    };
    /** True for the lines that hold the line lock alone. */
    static bool holds_line_alone(const std::string& command);
    LineLock line_lock;
    /** How long a line waits for a handler's answer before it fails; settable for tests. */
    std::atomic<int> reply_wait_limit_ms{C_DefaultReplyWaitLimitMs};

    std::atomic<uint32_t> push_interval{C_DefaultPushInterval};

    std::mutex values_mutex;
    std::map<std::string, CachedValue> current_values;

    std::mutex config_mutex;
    std::shared_ptr<const Config> config;

    std::mutex group_mutex;
    std::map<int, int> login_map;
    std::map<int, Dravik3rdPartyControlGroup> group_map;

    std::mutex subscription_mutex;
    std::map<int, Dravik3rdPartyControlSubscription> subscription_map;

    std::shared_ptr<ListenerLink> listener_link;

    std::mutex loop_mutex;
    std::condition_variable loop_signal;
    bool loop_stopping = false;
    bool thread_started = false;
    bool service_started = false;
    std::atomic<bool> configured{false};
};
