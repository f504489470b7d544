#pragma once
// The netlist loading, the preset recall, the data loader and the "Meters" task reach four user
// services that are made later than the board logic (and, in a test, perhaps not at all): the
// device-protocol front end, the front-panel link, the text control service and the serial
// bridge. Each of those services plugs its link in here when it is set up; until a link is
// plugged in, the steps that concern its service are left out, and the netlist, the presets
// and the data model work the same without it.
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

/** What the board logic's work needs of the device-protocol front end. */
class IFrontEndLink
{
public:
    virtual ~IFrontEndLink() = default;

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
};

/** What the preset work needs of the front-panel link (display front panels only). */
class IFrontPanelLink
{
public:
    virtual ~IFrontPanelLink() = default;
    virtual void accept_new_messages(bool accept) = 0;
    /** Sends a value to the display under a key name. */
    virtual void tx_value(const std::string& key, const std::vector<unsigned char>& bytes) = 0;
};

/** What a preset recall needs of the text control service. */
class ITextControlLink
{
public:
    virtual ~ITextControlLink() = default;
    /** Rereads every configured control object's value from the data model. */
    virtual void update_all_current_values() = 0;
};

/** What the netlist loading needs of the serial bridge: its list of the netlist keys whose
    bytes go out on a serial card's network output. */
class ISerialBridgeLink
{
public:
    virtual ~ISerialBridgeLink() = default;
    virtual void clear_network_output_keys() = 0;
    virtual void add_network_output_key(const std::string& key) = 0;
};

namespace service_links
{
void install_front_end(IFrontEndLink* link);
IFrontEndLink* front_end();

void install_front_panel(IFrontPanelLink* link);
IFrontPanelLink* front_panel();

void install_text_control(ITextControlLink* link);
ITextControlLink* text_control();

void install_serial_bridge(ISerialBridgeLink* link);
ISerialBridgeLink* serial_bridge();
} // namespace service_links
