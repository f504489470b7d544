#pragma once
// The daemon's late-bound links. The layers below the services (the data model, the handlers,
// the board logic, the netlist and preset work, the commands and tasks) reach the user services
// only through the interfaces here: the device-protocol front end, the front-panel link, the
// text control service, the serial bridge, the scheduler and the network-status task. The
// start-up plugs every link in one place (Startup/DaemonLinks.cpp) before the power-on
// sequence; a link answers only while its service serves (is_serving), so until a service has
// started, and in a test that plugs nothing, the steps that concern it are left out and the
// netlist, the presets and the data model work the same without it.
//
// A link must live for the rest of the process once it is plugged in (the services are
// process-long singletons); plugging in null takes it out again (tests).
#include "DataModel/DataModel.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class XDravikMessage;
class XDravikNumericMessage;
class XDravikStringMessage;

/** One subscription of the front end as the "Meters" pass fills it: a per-connection
    subscription of the update port, or the front end's static subscription. Every operation
    is called with the front end's subscription lock held. */
class IMeterSubscription
{
public:
    virtual ~IMeterSubscription() = default;
    /** The subscribed keys (key to key). */
    virtual const std::unordered_map<std::string, std::string>& subscribed_keys() const = 0;
    /** True from the worker's wake-up until it waits again: its messages are not touched then. */
    virtual bool is_transmitting() const = 0;
    /** The "Update" message the worker sends next. */
    virtual XDravikNumericMessage& update_message() = 0;
    /** The "UpdateStr" message the worker sends next. */
    virtual XDravikStringMessage& string_update_message() = 0;
    /** Lets the worker send its two messages. */
    virtual void wakeup() = 0;

    /** Used only by the "Meters" pass: set at the start of each pass, cleared once the pass
        has put something into this subscription's messages. */
    bool pass_flag = true;
};

/** What every link shares: whether its service is there to answer. */
class IServiceLink
{
public:
    virtual ~IServiceLink() = default;
    /** False while the service has not started: the accessor below then answers null. */
    virtual bool is_serving() const { return true; }
};

/** What the board logic's work needs of the device-protocol front end. */
class IFrontEndLink : public IServiceLink
{
public:

    /** The subscription lock: guards the subscription table, the static subscription and
        every send to update connections. */
    virtual std::mutex& subscription_mutex() = 0;
    /** With the subscription lock held: destroys every entry of the subscription table (each
        stops its worker) and stops the static subscription. */
    virtual void clear_subscriptions() = 0;
    /** With the subscription lock held: the static subscription (null when there is none). */
    virtual IMeterSubscription* static_subscription() = 0;
    /** With the subscription lock held: every entry of the subscription table. */
    virtual void collect_subscriptions(std::vector<IMeterSubscription*>& out) = 0;

    /** Opens or closes the front end's dispatcher for new requests. */
    virtual void accept_new_messages(bool accept) = 0;
    /** Sends the message to every update connection; takes the subscription lock itself. The
        message stays the caller's. */
    virtual void broadcast_update_message(XDravikMessage& message) = 0;

    /** The value listeners of the netlist keys that tell the update connections at once. */
    virtual void tx_value_listener(const std::string& key, const DataModelValue& value) = 0;
    virtual void tx_str_value_listener(const std::string& key, const DataModelValue& value) = 0;
    virtual void tx_binary_value_listener(const std::string& key, const DataModelValue& value) = 0;

    /** Fills the static subscription again from the handlers' static maps (a new netlist). */
    virtual void reload_static_subscription() {}
    /** Marks a preset recall for the answer of the network write that selected it (the
        hardware handler's preset-recall listener). */
    virtual void request_preset_recall(int preset) { (void)preset; }
};

/** What the preset work needs of the front-panel link (display front panels only). */
class IFrontPanelLink : public IServiceLink
{
public:
    virtual void accept_new_messages(bool accept) = 0;
    /** Sends a value to the display under a key name. */
    virtual void tx_value(const std::string& key, const std::vector<unsigned char>& bytes) = 0;
    /** Re-creates the panel's subscriptions of the netlist keys (a new netlist). */
    virtual void reload_subscriptions() {}
};

/** What a preset recall and a netlist change need of the text control service. */
class ITextControlLink : public IServiceLink
{
public:
    /** Rereads every configured control object's value from the data model. */
    virtual void update_all_current_values() = 0;
    /** Closes every connection and reloads the configuration (a new netlist). */
    virtual void reload_configuration() {}
};

/** What the netlist loading needs of the serial bridge: its list of the netlist keys whose
    bytes go out on a serial card's network output. */
class ISerialBridgeLink : public IServiceLink
{
public:
    virtual void clear_network_output_keys() = 0;
    virtual void add_network_output_key(const std::string& key) = 0;
    /** Stops the bridge's passes (waiting for one in progress), or lets them run again; does
        nothing while the bridge's thread has not started. */
    virtual void pause_passes(bool pause) { (void)pause; }
};

/** What a netlist change needs of the scheduler. */
class IScheduleLink : public IServiceLink
{
public:
    /** Reads the task list again (a new netlist brings its own schedule). */
    virtual void reload_schedule() = 0;
};

/** What the network set-up needs of the task "NetworkStatus" that watches the link it set up
    by DHCP. */
class INetworkStatusLink : public IServiceLink
{
public:
    /** Registers the task (it must not be registered). */
    virtual void start_status_task() = 0;
};

/** Each accessor answers the plugged-in link while its service serves, else null. */
namespace service_links
{
void install_front_end(IFrontEndLink* link);
IFrontEndLink* front_end();
/** Takes the link out when it is the one plugged in (a front end that goes away). */
void withdraw_front_end(IFrontEndLink* link);

void install_front_panel(IFrontPanelLink* link);
IFrontPanelLink* front_panel();

void install_text_control(ITextControlLink* link);
ITextControlLink* text_control();

void install_serial_bridge(ISerialBridgeLink* link);
ISerialBridgeLink* serial_bridge();

void install_schedule(IScheduleLink* link);
IScheduleLink* schedule();

void install_network_status(INetworkStatusLink* link);
INetworkStatusLink* network_status();
} // namespace service_links
