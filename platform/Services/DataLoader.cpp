#include "Services/DataLoader.h"

#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Utility/DaemonInstance.h"
#include "Utility/Log.h"
#include "protocol/XDravikMessage.h"

#include <atomic>
#include <chrono>
#include <exception>

namespace
{
std::atomic<int> reply_wait_limit_ms{DravikDataLoader::C_DefaultReplyWaitLimitMs};

/** A message of a load. Its reply callback is the loader's receive_response; it carries the
    answer callback of its load, which counts the answer for that load only (an answer that
    comes once its load was given up is not taken for one of the next) and, destroyed without
    being called, tells the load that a handler dropped the message. */
struct LoadMsg : public Msg
{
    LoadMsg(MsgCallback reply, SetDataMode set_mode, OrvaneDravikCommandID command, const std::string& key,
            DataModelValue data, MsgCallback answer)
        : Msg(std::move(reply), set_mode, command, key, std::move(data)), load_answer(std::move(answer))
    {
    }
    MsgCallback load_answer;
};
} // namespace

namespace
{
DaemonInstance<DravikDataLoader> g_instance;
} // namespace

DravikDataLoader* DravikDataLoader::GetInstance()
{
    return g_instance.get([] { return new DravikDataLoader(); });
}

void DravikDataLoader::ClearInstance()
{
    delete g_instance.take();
}

DravikDataLoader::DravikDataLoader() = default;

DravikDataLoader::~DravikDataLoader() = default;

void DravikDataLoader::set_reply_wait_limit(int milliseconds)
{
    reply_wait_limit_ms.store(milliseconds > 0 ? milliseconds : 1);
}

int DravikDataLoader::get_reply_wait_limit()
{
    return reply_wait_limit_ms.load();
}

bool DravikDataLoader::is_eligible(const std::string& key)
{
    const TargetInfo info = get_target_info(key);
    if (info.kind == TARGET_OTHER)
        return false;
    switch (info.type)
    {
    case 0:
    case 2:
    case 3:
    case 4:
    case 5:
    case 9:
        return true;
    default:
        return false;
    }
}

bool DravikDataLoader::xready()
{
    // Without a running netlist there is nothing the values could reach.
    return DspMsgHandler::GetInstance()->is_netlist_ok();
}

bool DravikDataLoader::xengine_ready()
{
    // Only the control keys need the control engine: a device whose engine is missing or has
    // not passed its check still gets its DSP and data-block values, at start and from every
    // preset; the control handler would only drop the control values unapplied.
    return CtlMsgHandler::GetInstance()->is_config_ok();
}

void DravikDataLoader::receive_response(std::unique_ptr<Msg>& msg)
{
    if (!msg)
        return;
    if (LoadMsg* load = dynamic_cast<LoadMsg*>(msg.get()))
    {
        MsgCallback answer = std::move(load->load_answer);
        if (answer)
        {
            // Counts the answer for its load and destroys the message.
            answer(msg);
            return;
        }
    }
    load_requests.answer(msg);
}

bool DravikDataLoader::xsend(SetDataMode mode, OrvaneDravikCommandID cmd, const std::string& key,
                             const DataModelValue& value)
{
    const int status = load_requests.send([&](MsgCallback answer) {
        // Not queued, the message stays here and goes with its answer callback: the load does
        // not wait for it.
        std::unique_ptr<Msg> msg(new LoadMsg(reply_callback(), mode, cmd, key, value, std::move(answer)));
        return dispatch(std::move(msg));
    });
    return status == DISPATCH_QUEUED;
}

int DravikDataLoader::xwait_for_replies(int queued)
{
    // The limit counts from the last answer: a long load of a slow handler goes on as long as
    // answers keep coming.
    const MsgOutcome outcome =
        load_requests.wait(std::chrono::milliseconds(reply_wait_limit_ms.load()), MSG_LIMIT_SINCE_LAST_ANSWER);
    const int replied = outcome.answered;
    if (replied < queued)
    {
        DebugMsg::print_console("data_loader: ", queued - replied, " of ", queued, " messages not answered");
        log_inst.print<logging::debug>("<ERROR>: ", "data_loader: ", queued - replied, " of ", queued,
                                       " messages not answered");
    }
    return replied;
}

bool DravikDataLoader::data_loader(std::unordered_map<std::string, DataModel>& entries)
{
    if (!xready())
        return true;
    std::lock_guard<std::mutex> load_guard(load_mutex);
    load_requests.begin();

    int queued = 0;
    for (auto& entry : entries)
    {
        try
        {
            const std::string& key = entry.first;
            // The entry's value is not read here: the handler sends the stored value itself,
            // and the plain read of a byte queue would take the byte it is to send next.
            const DataHandlerType handler = entry.second.get_handler_type();
            if (handler == HANDLER_NONE || handler == HANDLER_SYS || !is_eligible(key))
                continue;
            const int kind = get_target_info(key).kind;
            OrvaneDravikCommandID cmd;
            if (kind == TARGET_DSP)
                cmd = DravikCommand_Set;
            else if (kind == TARGET_DATA_BLOCK)
                cmd = DravikCommand_SetStr;
            else
                continue;
            // Without a value: the handler sends the value the key holds.
            if (xsend(SET_DATA_NONE, cmd, key, DataModelValue()))
                ++queued;
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("data_loader exception: ", e.what());
        }
    }

    if (queued == 0)
    {
        // Ends the load: nothing was queued, so there is nothing to wait for.
        load_requests.wait(std::chrono::milliseconds(0));
        return true;
    }
    const int replied = xwait_for_replies(queued);
    DebugMsg::print_console("Total dispatched: ", queued);
    DebugMsg::print_console("Total replied: ", replied);
    return replied == queued;
}

bool DravikDataLoader::data_loader(const std::unordered_map<std::string, DataModelValue>& values)
{
    if (!xready())
        return true;
    std::lock_guard<std::mutex> load_guard(load_mutex);
    load_requests.begin();

    XDravikNumericMessage numeric;
    XDravikStringMessage text;
    bool numeric_started = false;
    bool text_started = false;
    int queued = 0;
    const bool engine = xengine_ready();
    for (const auto& pair : values)
    {
        try
        {
            const std::string& key = pair.first;
            if (!is_eligible(key))
                continue;
            const int kind = get_target_info(key).kind;
            if (kind == TARGET_CTL && !engine)
                continue;
            if (kind == TARGET_DSP)
            {
                if (!xsend(SET_DATA_SILENT, DravikCommand_Set, key, pair.second))
                    continue;
                ++queued;
                if (!numeric_started)
                    numeric_started = numeric.XinitializeMessage(DravikCommand_Update);
                numeric.XaddNumericSegment(DravikCommand_Update, juce::String(key),
                                           DataModelContainer::variant_to_int(pair.second));
            }
            else if (kind == TARGET_CTL || kind == TARGET_DATA_BLOCK)
            {
                if (!xsend(SET_DATA_SILENT, DravikCommand_SetStr, key, pair.second))
                    continue;
                const std::string string_value = DataModelContainer::variant_to_string(pair.second);
                ++queued;
                if (!text_started)
                    text_started = text.XinitializeMessage(DravikCommand_UpdateStr);
                text.XaddStringSegment(DravikCommand_UpdateStr, juce::String(key),
                                       juce::String::fromUTF8(string_value.data(), static_cast<int>(string_value.size())));
            }
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("data_loader exception: ", e.what());
        }
    }

    if (queued == 0)
    {
        // Ends the load: nothing was queued, so there is nothing to wait for.
        load_requests.wait(std::chrono::milliseconds(0));
        return true;
    }
    const int replied = xwait_for_replies(queued);
    if (IFrontEndLink* front_end = service_links::front_end())
    {
        if (numeric.XgetNumberOfSegments() > 0)
            front_end->broadcast_update_message(numeric);
        if (text.XgetNumberOfSegments() > 0)
            front_end->broadcast_update_message(text);
    }
    DebugMsg::print_console("Total dispatched: ", queued);
    DebugMsg::print_console("Total replied: ", replied);
    return replied == queued;
}
