// The front end's update port: one subscription per update connection, subscribe and
// unsubscribe, the pushes of the value listeners and the broadcasts.
//
// The value listeners run under the data model's lock and push to every connection under the
// push lock alone, never the subscription lock: a netlist load (and the clearing of user data)
// holds the subscription lock while it clears the data model, so a push that took it would let
// the load and a value write wait on each other. Nothing here reads the data model while the
// subscription lock is held either.
//
// No push writes to a connection itself: each frame is handed to the worker of every
// connection's subscription, which sends it in turn (see DravikNetworkSubscription::push). A
// client that reads slowly, or not at all, so holds up no value write, no "Subscribe" of another
// client and no "Meters" pass; one that lets too much pile up is closed.
#include "Services/DravikNetwork.h"

#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Services/CurrentValue.h"
#include "Utility/Log.h"
#include "Utility/Util.h"
#include "protocol/XDravikMessage.h"
#include "service/XDravikService.h"

#include <algorithm>

namespace
{
juce::String text_of(const std::string& bytes)
{
    return juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size()));
}

/** An empty message of the form that the command's data take. */
std::shared_ptr<XDravikMessage> message_for(OrvaneDravikCommandID command)
{
    switch (XDravikMessage::C_protocolCommandMsgType[command])
    {
        case DravikMessageType_String: return std::make_shared<XDravikStringMessage>();
        case DravikMessageType_Binary: return std::make_shared<XDravikBinaryMessage>();
        default: return std::make_shared<XDravikNumericMessage>();
    }
}

/** A frame of the caller's own, to hand over: the same command, ID and segments. */
std::shared_ptr<XDravikMessage> copy_of(const XDravikMessage& message)
{
    const OrvaneDravikCommandID command = message.XgetMessageCommandID();
    if (command == DravikCommand_Any || command >= DravikCommand_Count)
        return nullptr;
    std::shared_ptr<XDravikMessage> copy = message_for(command);
    std::shared_ptr<XDravikMessage> reader = message_for(command);
    uint32_t length = 0;
    const char* frame = message.XgetOutgoingMessageBuffer(length);
    if (frame == nullptr || !copy->XinitializeMessage(command, message.XgetMessageID()) ||
        !reader->XinterpretMessageBuffer(frame, length))
        return nullptr;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    while (reader->XinterpretNextSegment(target, targetLength, data, dataLength))
        copy->XaddSegment(command, target, targetLength, data, dataLength);
    return copy;
}
} // namespace

void DravikNetwork::set_update_sender(DravikNetworkSubscription::Sender sender)
{
    std::lock_guard<std::mutex> guard(sender_lock);
    update_sender = std::move(sender);
}

DravikNetworkSubscription::Sender DravikNetwork::xsender()
{
    {
        std::lock_guard<std::mutex> guard(sender_lock);
        if (update_sender)
            return update_sender;
    }
    return [](int connectionID, XDravikMessage& frame) {
        return XDravikService::XgetInstance()->XsendDSPTCPUpdateMessage(connectionID, &frame);
    };
}

void DravikNetwork::set_update_closer(DravikNetworkSubscription::Closer closer)
{
    std::lock_guard<std::mutex> guard(sender_lock);
    update_closer = std::move(closer);
}

std::unique_ptr<DravikNetworkSubscription> DravikNetwork::xmake_subscription(int connectionID)
{
    DravikNetworkSubscription::Closer closer;
    {
        std::lock_guard<std::mutex> guard(sender_lock);
        closer = update_closer;
    }
    return std::unique_ptr<DravikNetworkSubscription>(new DravikNetworkSubscription(connectionID, xsender(), closer));
}

void DravikNetwork::xsend_to_all(std::shared_ptr<XDravikMessage> frame)
{
    if (!frame)
        return;
    std::lock_guard<std::mutex> guard(push_lock);
    for (DravikNetworkSubscription* subscription : push_connections)
        subscription->push(frame);
}

// ---- Connections -----------------------------------------------------------------------------

void DravikNetwork::XUpdateTCPConnectionDetected(int connectionID)
{
    DebugMsg::print_console("DravikNetwork::XUpdateTCPConnectionDetected: ", connectionID);
    size_t total = 0;
    {
        std::lock_guard<std::mutex> guard(subscription_lock);
        if (subscription_table.find(connectionID) == subscription_table.end())
        {
            DebugMsg::print_console("creating new subscription table for appID: ", connectionID);
            auto subscription = xmake_subscription(connectionID);
            subscription->start();
            DravikNetworkSubscription* entry = subscription.get();
            subscription_table.emplace(connectionID, std::move(subscription));
            std::lock_guard<std::mutex> pushes(push_lock);
            push_connections.push_back(entry);
        }
        total = subscription_table.size();
    }
    DebugMsg::print_console("Total subscription table in memory: ", total);
}

void DravikNetwork::XUpdateTCPConnectionDisconnected(int connectionID)
{
    DebugMsg::print_console("DravikNetwork::XUpdateTCPConnectionDisconnected: ", connectionID);
    std::unique_ptr<DravikNetworkSubscription> gone;
    {
        std::lock_guard<std::mutex> guard(subscription_lock);
        const auto it = subscription_table.find(connectionID);
        if (it == subscription_table.end())
            return;
        for (const auto& key : it->second->key_map())
            if (!xheld_elsewhere(connectionID, key.first))
                DspMsgHandler::GetInstance()->remove_dynamic_subscription(key.first);
        gone = std::move(it->second);
        subscription_table.erase(it);
        std::lock_guard<std::mutex> pushes(push_lock);
        push_connections.erase(std::remove(push_connections.begin(), push_connections.end(), gone.get()),
                               push_connections.end());
    }
    // Its worker is stopped outside the lock: a send it is in the middle of may take a while
    // on a connection that is going away, and the other connections need not wait for it.
    gone.reset();
}

bool DravikNetwork::xheld_elsewhere(int connectionID, const std::string& key)
{
    for (const auto& entry : subscription_table)
        if (entry.first != connectionID && entry.second->key_map().count(key) != 0)
            return true;
    return false;
}

void DravikNetwork::clear_subscriptions()
{
    // Called with the subscription lock held (netlist load, clearing of user data). The pushes
    // let go of the subscriptions before they go.
    {
        std::lock_guard<std::mutex> pushes(push_lock);
        push_connections.clear();
    }
    subscription_table.clear();
    fixed_subscription.stop();
}

void DravikNetwork::collect_subscriptions(std::vector<IMeterSubscription*>& out)
{
    for (auto& entry : subscription_table)
        out.push_back(entry.second.get());
}

void DravikNetwork::init_static_subscription()
{
    const std::map<std::string, std::string> dsp = DspMsgHandler::GetInstance()->get_static_map();
    const std::unordered_map<std::string, std::string> ctl = CtlMsgHandler::GetInstance()->get_static_map();
    std::lock_guard<std::mutex> guard(subscription_lock);
    for (const auto& pair : dsp)
        fixed_subscription.key_map()[pair.first] = pair.second;
    for (const auto& pair : ctl)
        fixed_subscription.key_map()[pair.first] = pair.second;
    if (!fixed_subscription.has_worker())
        fixed_subscription.start();
}

size_t DravikNetwork::subscription_count()
{
    std::lock_guard<std::mutex> guard(subscription_lock);
    return subscription_table.size();
}

bool DravikNetwork::has_subscription(int connectionID)
{
    std::lock_guard<std::mutex> guard(subscription_lock);
    return subscription_table.count(connectionID) != 0;
}

bool DravikNetwork::is_subscribed(int connectionID, const std::string& key)
{
    std::lock_guard<std::mutex> guard(subscription_lock);
    const auto it = subscription_table.find(connectionID);
    return it != subscription_table.end() && it->second->key_map().count(key) != 0;
}

size_t DravikNetwork::subscriber_count(const std::string& key)
{
    std::lock_guard<std::mutex> guard(subscription_lock);
    size_t count = 0;
    for (const auto& entry : subscription_table)
        count += entry.second->key_map().count(key);
    return count;
}

DravikNetworkSubscription* DravikNetwork::subscription_of(int connectionID)
{
    const auto it = subscription_table.find(connectionID);
    return it == subscription_table.end() ? nullptr : it->second.get();
}

// ---- Requests on the update port ---------------------------------------------------------------

void DravikNetwork::XProcessUpdateTCPCommandTarget(int connectionID, OrvaneDravikCommandID command, const char* target,
                                                   uint32_t targetLength, const char* /*data*/,
                                                   uint32_t /*dataLength*/)
{
    if (target == nullptr || (command != DravikCommand_Subscribe && command != DravikCommand_Unsubscribe))
        return;
    const std::string key(target, targetLength);
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();

    if (command == DravikCommand_Unsubscribe)
    {
        std::lock_guard<std::mutex> guard(subscription_lock);
        DravikNetworkSubscription* subscription = subscription_of(connectionID);
        if (subscription == nullptr)
            return;
        subscription->key_map().erase(key);
        if (!xheld_elsewhere(connectionID, key))
            dsp->remove_dynamic_subscription(key);
        return;
    }

    // A key the data model does not hold can never change: subscribing it would only let a
    // client grow the key map without end.
    DataModelContainer* data = DataModelContainer::GetInstance();
    if (!data->is_exist(key))
        return;
    {
        std::lock_guard<std::mutex> guard(subscription_lock);
        if (subscription_of(connectionID) == nullptr)
            return;
    }
    // The value goes out first; it is read before the subscription lock is taken (see above).
    const int kind = get_target_info(key).kind;
    if (kind == TARGET_DSP)
        tx_current_int_value(connectionID, key);
    else if (kind == TARGET_CTL)
        tx_current_str_value(connectionID, key);

    std::lock_guard<std::mutex> guard(subscription_lock);
    DravikNetworkSubscription* subscription = subscription_of(connectionID);
    if (subscription == nullptr)
        return;
    subscription->key_map()[key] = key;
    dsp->add_dynamic_subscription(key);
}

// ---- Pushes ------------------------------------------------------------------------------------

bool DravikNetwork::xpushes_to_anyone()
{
    std::lock_guard<std::mutex> guard(push_lock);
    return !push_connections.empty();
}

// The listeners run with every change of their keys, a control-port write's included: with no
// update connection open they build no frame that nobody would get. A connection that opens
// meanwhile misses nothing it would have had: it asks for a key's value when it subscribes.
void DravikNetwork::tx_value_listener(const std::string& key, const DataModelValue& value)
{
    if (!xpushes_to_anyone())
        return;
    auto message = std::make_shared<XDravikNumericMessage>();
    message->XinitializeMessage(DravikCommand_Update);
    message->XaddNumericSegment(DravikCommand_Update, juce::String(key), DataModelContainer::variant_to_int(value));
    xsend_to_all(message);
}

void DravikNetwork::xsend_string_to_all(const std::string& key, const std::string& text)
{
    auto message = std::make_shared<XDravikStringMessage>();
    message->XinitializeMessage(DravikCommand_UpdateStr);
    message->XaddStringSegment(DravikCommand_UpdateStr, juce::String(key), text_of(text));
    xsend_to_all(message);
}

void DravikNetwork::tx_str_value_listener(const std::string& key, const DataModelValue& value)
{
    if (!xpushes_to_anyone())
        return;
    xsend_string_to_all(key, DataModelContainer::variant_to_string(value));
}

void DravikNetwork::tx_binary_value_listener(const std::string& key, const DataModelValue& value)
{
    if (!xpushes_to_anyone())
        return;
    xsend_string_to_all(key, Util::u8vector_to_binary_str(DataModelContainer::variant_to_vector(value)));
}

void DravikNetwork::current_value_listener(const std::string& key, const DataModelValue& value)
{
    current_value().value_listener(key, value);
}

void DravikNetwork::current_binary_value_listener(const std::string& key, const DataModelValue& value)
{
    current_value().binary_value_listener(key, value);
}

void DravikNetwork::xsend_to_one(int connectionID, std::shared_ptr<XDravikMessage> frame)
{
    std::lock_guard<std::mutex> guard(subscription_lock);
    if (DravikNetworkSubscription* subscription = subscription_of(connectionID))
        subscription->push(std::move(frame));
}

void DravikNetwork::tx_current_int_value(int connectionID, const std::string& key)
{
    auto message = std::make_shared<XDravikNumericMessage>();
    message->XinitializeMessage(DravikCommand_Update);
    message->XaddNumericSegment(DravikCommand_Update, juce::String(key),
                                DataModelContainer::GetInstance()->get_data_to_int(key));
    xsend_to_one(connectionID, message);
}

void DravikNetwork::tx_current_str_value(int connectionID, const std::string& key)
{
    auto message = std::make_shared<XDravikStringMessage>();
    message->XinitializeMessage(DravikCommand_UpdateStr);
    message->XaddStringSegment(DravikCommand_UpdateStr, juce::String(key),
                               text_of(DataModelContainer::GetInstance()->get_data_to_str(key)));
    xsend_to_one(connectionID, message);
}

void DravikNetwork::broadcast_update_message(XDravikMessage& message)
{
    if (!xpushes_to_anyone())
        return;
    xsend_to_all(copy_of(message));
}
