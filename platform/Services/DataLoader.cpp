#include "Services/DataLoader.h"

#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Utility/Log.h"
#include "protocol/XDravikMessage.h"

#include <chrono>
#include <exception>

namespace
{
std::atomic<int> reply_wait_limit_ms{DravikDataLoader::C_DefaultReplyWaitLimitMs};
} // namespace

DravikDataLoader* DravikDataLoader::GetInstance()
{
    static DravikDataLoader* pinstance_ = new DravikDataLoader();
    return pinstance_;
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

std::uint64_t DravikDataLoader::xbegin_load()
{
    std::lock_guard<std::mutex> guard(reply_mutex);
    reply_count = 0;
    return ++current_load;
}

MsgCallback DravikDataLoader::xcallback(std::uint64_t load)
{
    return [this, load](std::unique_ptr<Msg>& msg) { xanswered(load, msg); };
}

void DravikDataLoader::receive_response(std::unique_ptr<Msg>& msg)
{
    std::uint64_t load = 0;
    {
        std::lock_guard<std::mutex> guard(reply_mutex);
        load = current_load;
    }
    xanswered(load, msg);
}

void DravikDataLoader::xanswered(std::uint64_t load, std::unique_ptr<Msg>& msg)
{
    std::unique_ptr<Msg> done = std::move(msg);
    {
        std::lock_guard<std::mutex> guard(reply_mutex);
        // An answer to a load that was given up must not count for the one running now.
        if (load != current_load)
            return;
        ++reply_count;
    }
    reply_signal.notify_one();
}

int DravikDataLoader::xwait_for_replies(int queued)
{
    const auto limit = std::chrono::milliseconds(reply_wait_limit_ms.load());
    std::unique_lock<std::mutex> guard(reply_mutex);
    int seen = reply_count;
    while (reply_count < queued)
    {
        // The limit counts from the last answer: a long load of a slow handler goes on as
        // long as answers keep coming.
        if (!reply_signal.wait_for(guard, limit, [&] { return reply_count >= queued || reply_count != seen; }))
        {
            const int replied = reply_count;
            // Later answers of this load are no longer counted.
            ++current_load;
            guard.unlock();
            DebugMsg::print_console("data_loader: ", queued - replied, " of ", queued, " messages not answered");
            log_inst.print<logging::debug>("<ERROR>: ", "data_loader: ", queued - replied, " of ", queued,
                                           " messages not answered");
            return replied;
        }
        seen = reply_count;
    }
    return reply_count;
}

bool DravikDataLoader::data_loader(std::unordered_map<std::string, DataModel>& entries)
{
    if (!xready())
        return true;
    std::lock_guard<std::mutex> load_guard(load_mutex);
    const std::uint64_t load = xbegin_load();

    int queued = 0;
    for (auto& entry : entries)
    {
        try
        {
            const std::string& key = entry.first;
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
            if (dispatch(xcallback(load), cmd, key) == DISPATCH_QUEUED)
                ++queued;
        }
        catch (const std::exception& e)
        {
            DebugMsg::print_console("data_loader exception: ", e.what());
        }
    }

    if (queued == 0)
        return true;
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
    const std::uint64_t load = xbegin_load();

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
                const int number = DataModelContainer::variant_to_int(pair.second);
                DataModelValue value = pair.second;
                if (dispatch(SET_DATA_SILENT, xcallback(load), DravikCommand_Set, key, value) != DISPATCH_QUEUED)
                    continue;
                ++queued;
                if (!numeric_started)
                    numeric_started = numeric.XinitializeMessage(DravikCommand_Update);
                numeric.XaddNumericSegment(DravikCommand_Update, juce::String(key), number);
            }
            else if (kind == TARGET_CTL || kind == TARGET_DATA_BLOCK)
            {
                const std::string string_value = DataModelContainer::variant_to_string(pair.second);
                DataModelValue value = pair.second;
                if (dispatch(SET_DATA_SILENT, xcallback(load), DravikCommand_SetStr, key, value) != DISPATCH_QUEUED)
                    continue;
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
        return true;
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
