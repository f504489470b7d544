#pragma once
// The daemon's end of the Dravik device protocol. It announces the device with a complete
// identity, starts the Dravik protocol service as a server and is that service's
// control-command listener: every request segment of the control port (TCP 19150) becomes a
// Msg for the handler that the data model names for the key, and the answer of that handler
// becomes the protocol reply ("Ok" with the answer's segments, or "Error" with a code). It
// keeps one subscription per update connection (TCP 19151), sends changed values to them,
// stores the device group and carries out the device reset and the Ethernet set-up.
//
// Result codes it sets itself (any other non-zero code is the handler's own):
//   3  the key has no handler;
//   7  a read was answered with a blank value (a write's data that is not a value of the
//      key's type reaches the handler without a value, and the handler's code is answered);
//   10 the dispatcher does not take messages now (netlist load, preset recall, clearing,
//      upgrade; a full handler queue), or the handler did not answer within the reply wait
//      limit or dropped the request. Clients try again later on 10.
//
// A read ("Get", "GetStr", "Download", see is_read_command) is dispatched without value, whatever
// data its segment carried, and answers what the key's handler puts into the message. A request of several segments is
// answered "Ok" with its segments only when every segment was answered; otherwise the code of
// the first segment that failed goes back in the "Error" reply.
//
// Every request waits for its handler's answer, but never for ever: after the reply wait
// limit, or at once when the handler dropped the message without answering, the request is
// answered with 10. An answer that comes later belongs to a request that is over and is
// dropped; it is never taken for the answer of a later request.
//
// Requests of different connections run side by side: each has a MsgRequest of its own, and
// no lock is held while it waits, so a request that waits for a slow handler holds up no
// other connection. A connection's own requests stay in their order, since its thread sends
// the next only once the answer of the one before has come. Writes are carried out by the
// handler threads, as ever; a handler takes the writes of several connections in one pass.
//
// Locks, in the order they may be taken:
//   file lock         - one file request at a time (they share the transfer LED);
//   subscription lock - the subscription table and the static subscription. Frames for the
//                       update connections are handed to each connection's worker, which
//                       sends them: no thread of a request, a listener or a task waits for a
//                       client to read. Nothing here reads or writes the data model while
//                       holding it.
// The answer of each request is its MsgRequest's, under that object's own lock.
#include "DataModel/DataModel.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgRequest.h"
#include "Dispatch/MsgResponder.h"
#include "Dispatch/ServiceLinks.h"
#include "Services/NetworkSubscription.h"
#include "service/XDravikControlCommandListener.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class DravikFileRequests;
class DravikPlatformLogic;
class DravikNetworkCurrentValue;
class DravikNetworkPresetInfo;

class DravikNetwork : public XDravikControlCommandListener,
                      public MsgDispatcher,
                      public MsgResponder,
                      public IFrontEndLink
{
public:
    /** The daemon's front end, made on the first call and never freed. */
    static DravikNetwork* GetInstance();

    /** Builds the members only; nothing runs before start. The daemon uses GetInstance; a
        test makes its own. */
    DravikNetwork();
    /** Takes out what this object plugged in, clears the network tick, the clean-up manager
        of network threads and the own identity of the settings, then stops the static
        subscription and every worker of the subscription table. */
    ~DravikNetwork() override;

    DravikNetwork(const DravikNetwork&) = delete;
    DravikNetwork& operator=(const DravikNetwork&) = delete;

    /** Serves as the front-end link from here on, builds the own device identity from the
        data model and the board, registers its periodic tasks ("JuceNetwork", "Meters")
        through the task starter, starts the protocol service with this object as its
        listener, restores the device group, starts the network GPIO service on the models
        that have it and enables the data model's listeners. Once. */
    void start();
    /** What start runs to register the front end's periodic tasks, which live above the
        services; the start-up plugs it in (none: no tasks, as in a test). */
    using TaskStarter = std::function<void()>;
    static void set_task_starter(TaskStarter starter);
    static TaskStarter task_starter();
    /** On models with network GPIO stops that service and its thread; then takes this object
        out of the protocol service and stops the service, its thread and its client side. */
    void stop();
    /** Fills the static subscription from the DSP and control handlers' static maps and
        starts it. */
    void init_static_subscription();

    // ---- XDravikControlCommandListener ---------------------------------------------------

    void XProcessTCPCommandTarget(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                  const char* data, uint32_t dataLength, XDravikMessage* reply) override;
    void XProcessFileInfoRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) override;
    void XProcessFileUploadRequest(const char* target, uint32_t fileNameLength, const char* data, uint32_t dataLength,
                                   const juce::Array<uint32_t>& numbers, XDravikMessage* reply) override;
    void XProcessFileDownloadRequest(const char* target, uint32_t fileNameLength, const char* data,
                                     uint32_t dataLength, const juce::Array<uint32_t>& numbers,
                                     XDravikMessage* reply) override;
    void XProcessFileDeleteRequest(const char* target, uint32_t targetLength, XDravikMessage* reply) override;
    /** Resets the board and then waits for the restart; does not return on the board. */
    void XProcessDeviceReset() override;
    void XProcessDeviceEthernetSetup(const uint8_t* ipAddress, const uint8_t* gateway, const uint8_t* subnetMask,
                                     bool dhcpEnabled, const uint8_t* dnsServer) override;
    void XUpdateTCPConnectionDetected(int connectionID) override;
    void XUpdateTCPConnectionDisconnected(int connectionID) override;
    /** Comes with every project-group message; does nothing here. */
    void XClearAllGroupDeviceRequest() override;
    /** Stores the group in "/CPU/ProjectGroupList" (8 bytes per ID, most significant first). */
    void XUpdateGroupDeviceRequest(const uint64_t* deviceIDs, int count) override;
    void XProcessUpdateTCPCommandTarget(int connectionID, OrvaneDravikCommandID command, const char* target,
                                        uint32_t targetLength, const char* data, uint32_t dataLength) override;

    // ---- MsgResponder --------------------------------------------------------------------

    /** Every request hands out reply callbacks of its own MsgRequest; an answer that comes
        without one belongs to no request and is dropped. */
    void receive_response(std::unique_ptr<Msg>& msg) override;

    // ---- IFrontEndLink -------------------------------------------------------------------

    std::mutex& subscription_mutex() override { return subscription_lock; }
    void clear_subscriptions() override;
    IMeterSubscription* static_subscription() override { return &fixed_subscription; }
    void collect_subscriptions(std::vector<IMeterSubscription*>& out) override;
    void accept_new_messages(bool accept) override { AcceptNewMessage(accept); }
    void broadcast_update_message(XDravikMessage& message) override;
    /** True from start on. */
    bool is_serving() const override { return serving.load(); }
    void reload_static_subscription() override;

    // ---- Value listeners -----------------------------------------------------------------

    /** Sends the value as one "Update" segment to every update connection. */
    void tx_value_listener(const std::string& key, const DataModelValue& value) override;
    /** Sends the value's text as one "UpdateStr" segment to every update connection. */
    void tx_str_value_listener(const std::string& key, const DataModelValue& value) override;
    /** Sends the value's bytes as hexadecimal text ("UpdateStr") to every update connection. */
    void tx_binary_value_listener(const std::string& key, const DataModelValue& value) override;
    /** The current-value snapshot's listeners (they set the key's changed mark). */
    void current_value_listener(const std::string& key, const DataModelValue& value);
    void current_binary_value_listener(const std::string& key, const DataModelValue& value);

    /** Sends the key's current value to one update connection. */
    void tx_current_int_value(int connectionID, const std::string& key);
    void tx_current_str_value(int connectionID, const std::string& key);

    // ---- Settings and state --------------------------------------------------------------

    /** How frames reach an update connection (the protocol service unless replaced), and how
        one that does not keep up is closed; both for the connections that open afterwards. */
    void set_update_sender(DravikNetworkSubscription::Sender sender);
    void set_update_closer(DravikNetworkSubscription::Closer closer);
    /** Marks a preset recall for the next "Set" answer (the hardware handler calls it when a
        network write selects a preset, on its own thread while it handles that write; the
        answer of the "Set" it handles takes the mark on the same thread right after, so the
        recall runs before the reply of the very "Set" that asked for it, even while other
        connections' requests are answered meanwhile). */
    void request_preset_recall(int preset) override;
    /** How long a request waits for its handler's answer. */
    static void set_reply_wait_limit(int milliseconds);
    static int get_reply_wait_limit();

    size_t subscription_count();
    /** Whether the connection has a table entry, and whether it subscribed the key. */
    bool has_subscription(int connectionID);
    bool is_subscribed(int connectionID, const std::string& key);
    /** How many update connections subscribed the key. */
    size_t subscriber_count(const std::string& key);
    /** The subscription of a connection (null without an entry); for tests and diagnostics,
        with the subscription lock held by the caller. */
    DravikNetworkSubscription* subscription_of(int connectionID);

    /** The daemon's snapshot hooks ("/Dev/CurrentValue", "/Dev/PresetInfo"). */
    static DravikNetworkCurrentValue& current_value();
    static DravikNetworkPresetInfo& preset_info();

    /** Long enough for the slowest handler work (a netlist load with its verification and
        data load), short enough that a client hears back before its own 55 s limit. */
    static constexpr int C_DefaultReplyWaitLimitMs = 50000;
    /** How long stop() waits for a service's thread to end. */
    static constexpr int C_ServiceStopLimitMs = 10000;
    static constexpr int32_t C_ResultNoHandler = 3;
    static constexpr int32_t C_ResultBlank = 7;
    static constexpr int32_t C_ResultNotAccepted = 10;
    /** The front-panel status shown while a preset requested over the network is recalled. */
    static constexpr uint16_t C_PresetRecallPanelStatus = 4;
    static constexpr int C_LastPreset = 199;
    static constexpr const char* C_GroupKey = "/CPU/ProjectGroupList";
    static constexpr const char* C_NetworkConfigKey = "/Sys/NetworkConfig";

protected:
    /** After the board was told to reset: waits for the restart (for ever on the board). */
    virtual void xawait_restart();
    /** The board logic, null when none is installed. */
    virtual DravikPlatformLogic* xboard();

private:
    struct Answer
    {
        int status = DISPATCH_REFUSED;
        /** False when the handler did not answer within the wait limit, or dropped the
            message. */
        bool answered = false;
        int32_t result = 0;
        DataModelValue value;
    };

    /** The request pattern: dispatch with a reply callback of a request of its own, then
        wait (bounded) for the answer. With `takes_recall` the answer takes a pending preset
        recall mark (see request_preset_recall) into `recall`, or leaves -1 there. */
    Answer xrequest(const MsgRequest::Dispatch& dispatch_with, bool takes_recall = false, int* recall = nullptr);
    /** Runs the recall of the preset that a "Set" asked for, before its reply is sent. */
    void xrun_preset_recall(int preset);
    /** Hands the frame to every update connection's worker, under the push lock alone. */
    void xsend_to_all(std::shared_ptr<XDravikMessage> frame);
    /** Hands the frame to one update connection's worker (none without a table entry). */
    void xsend_to_one(int connectionID, std::shared_ptr<XDravikMessage> frame);
    /** Whether any update connection is open to push to. */
    bool xpushes_to_anyone();
    void xsend_string_to_all(const std::string& key, const std::string& text);
    /** True when another connection's key map (or the static one, when counted) holds it. */
    bool xheld_elsewhere(int connectionID, const std::string& key);
    std::unique_ptr<DravikNetworkSubscription> xmake_subscription(int connectionID);
    /** How frames reach an update connection now. */
    DravikNetworkSubscription::Sender xsender();
    void xbuild_identity(DravikPlatformLogic* logic);
    void xrestore_group();

public:
    /** The most group members a restore takes from the stored list: as many as a group list
        sent on the control port can carry in its largest frame. The file can be written by a
        peer, and every member is an entry the network tick walks. */
    static constexpr size_t C_MaxRestoredGroupMembers = 2 * 1024 * 1024 / 8;

private:

    /** One file request at a time; the other requests take no lock of this object. */
    std::mutex file_lock;

    std::mutex subscription_lock;
    std::unordered_map<int, std::unique_ptr<DravikNetworkSubscription>> subscription_table;
    /** The connections of the table, for the pushes to every connection: changed with the
        table (under the subscription lock, then this one) and read by a push under this lock
        alone. A push comes from a key's listener, under the value table's lock, and a netlist
        load holds the subscription lock while it clears the value table: a push that waited
        for the subscription lock would wait for the load while the load waits for the push.
        Nothing but the hand-over to the workers happens under this lock; an entry leaves this
        list before it is destroyed. */
    std::mutex push_lock;
    std::vector<DravikNetworkSubscription*> push_connections;
    DravikNetworkSubscription fixed_subscription;

    std::atomic<bool> preset_recall_pending{false};
    std::atomic<int> pending_preset{-1};

    std::mutex sender_lock;
    DravikNetworkSubscription::Sender update_sender;
    DravikNetworkSubscription::Closer update_closer;
    /** The file requests (their own unit); made on first use. */
    std::shared_ptr<DravikFileRequests> file_requests;
    std::mutex file_requests_lock;
    DravikFileRequests& xfile_requests();
    bool started = false;
    /** Set by start: from then on this object answers as the front-end link. */
    std::atomic<bool> serving{false};

    static std::atomic<int> reply_wait_limit_ms;
    static DravikNetwork* pinstance_;
};
