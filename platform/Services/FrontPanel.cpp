#include "Services/FrontPanel.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "DataModel/TargetString.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/MsgHandler.h"
#include "Utility/DaemonInstance.h"
#include "Utility/Log.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const orvane_linux::thread_arg C_FrontpanelThreadArg{"Frontpanel", 0, 17, SCHED_RR, false, 16384};

std::vector<unsigned char> item_bytes(const std::string& code, const DataModelValue& value)
{
    std::vector<unsigned char> item(code.begin(), code.end());
    item.push_back(':');
    const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(value);
    item.insert(item.end(), bytes.begin(), bytes.end());
    return item;
}

/** The items of a message: its runs between ";" (the last one up to the end). */
std::vector<std::pair<size_t, size_t>> split_items(const unsigned char* bytes, size_t length)
{
    std::vector<std::pair<size_t, size_t>> items;
    size_t begin = 0;
    while (begin < length)
    {
        const unsigned char* found = static_cast<const unsigned char*>(std::memchr(bytes + begin, ';', length - begin));
        const size_t end = found != nullptr ? static_cast<size_t>(found - bytes) : length;
        items.emplace_back(begin, end);
        begin = end + 1;
    }
    return items;
}
} // namespace

namespace
{
DaemonInstance<DravikFrontpanel> g_instance;
} // namespace

DravikFrontpanel* DravikFrontpanel::GetInstance()
{
    return g_instance.get([] { return new DravikFrontpanel(); });
}

void DravikFrontpanel::ClearInstance()
{
    DravikFrontpanel* instance = g_instance.take();
    if (instance == nullptr)
        return;
    if (instance->is_started() && !instance->stopping.load())
        instance->stop();
    delete instance;
}

DravikFrontpanel::DravikFrontpanel() : orvane_linux::Thread(C_FrontpanelThreadArg) {}

DravikFrontpanel::~DravikFrontpanel()
{
    if (board != nullptr)
        board->frontpanel_polling(false);
    // The listeners of its subscription call this object: none may outlive it.
    DataModelContainer::GetInstance()->remove_listeners(this);
}

void DravikFrontpanel::run()
{
    start_link();
    while (!stopping.load())
    {
        {
            std::unique_lock<std::mutex> lock(stop_mutex);
            stop_signal.wait_for(lock, std::chrono::milliseconds(C_PassMs), [this] { return stopping.load(); });
        }
        if (stopping.load())
            break;
        pass();
    }
}

void DravikFrontpanel::stop()
{
    {
        std::lock_guard<std::mutex> lock(stop_mutex);
        stopping.store(true);
    }
    stop_signal.notify_all();
    init_requests.cancel();
    set_requests.cancel();
    join();
}

void DravikFrontpanel::start_link()
{
    link_started.store(true);
    const std::vector<unsigned char> map = take_queued_bytes();
    if (!map.empty())
        create_subscription_map(map.data(), map.size());
    init_subscription();
    wait_init();
    write_status(C_StatusReady);
    if (board != nullptr)
        board->frontpanel_polling(true);
}

void DravikFrontpanel::pass()
{
    std::lock_guard<std::mutex> lock(pass_mutex);
    wait_init();
    const std::vector<unsigned char> message = take_queued_bytes();
    if (!message.empty())
        frontpanel_msg_handler(message.data(), message.size());
    push();
}

std::vector<unsigned char> DravikFrontpanel::take_queued_bytes()
{
    std::vector<unsigned char> bytes;
    for (;;)
    {
        std::unique_ptr<unsigned char> byte;
        remove_from_queue(byte);
        if (!byte)
            break;
        bytes.push_back(*byte);
    }
    return bytes;
}

void DravikFrontpanel::create_subscription_map(const unsigned char* bytes, size_t length)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    // A lone item that begins with ":" is no entry; among several, an empty key is one.
    const bool single = std::memchr(bytes, ';', length) == nullptr;
    for (const auto& item : split_items(bytes, length))
    {
        const std::string text(reinterpret_cast<const char*>(bytes) + item.first, item.second - item.first);
        const size_t colon = text.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = text.substr(0, colon);
        const std::string code = text.substr(colon + 1);
        if (code.empty() || (single && key.empty()))
            continue;
        if (code.size() > C_MaxCodeLength || key.size() > C_MaxKeyLength)
        {
            DebugMsg::print_console("Frontpanel: subscription ", key, ":", code, " beyond the panel's limits, skipped");
            continue;
        }
        const int type = data->get_data_type(key);
        std::lock_guard<std::mutex> lock(state_mutex);
        // An existing code or key keeps its first entry.
        if (code_to_key.count(code) != 0 || key_to_code.count(key) != 0)
            continue;
        code_to_key[code] = key;
        key_to_code[key] = code;
        code_to_type[code] = type;
    }
}

void DravikFrontpanel::init_subscription()
{
    std::lock_guard<std::mutex> pass_lock(pass_mutex);
    DataModelContainer* data = DataModelContainer::GetInstance();
    try
    {
        std::vector<std::string> keys;
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            value_cache.clear();
            changed.clear();
            pushed.clear();
            for (const auto& entry : key_to_code)
                keys.push_back(entry.first);
        }
        // The listeners of the earlier start go first: the mapped keys (the model table's) outlive
        // every netlist run, which calls this again, and each run would otherwise leave one
        // more listener on each of them for the rest of the process.
        data->remove_listeners(this);
        for (const std::string& key : keys)
            data->set_listener(
                key, [this](const std::string& k, const DataModelValue& v) { tx_value_listener(k, v); }, this);

        std::vector<std::string> by_code;
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            for (const auto& entry : code_to_key)
                by_code.push_back(entry.second);
        }
        // A start-up whose reads were not waited for yet is replaced: its late replies are
        // not counted for this one.
        init_requests.begin([this](std::unique_ptr<Msg>& msg) { receive_init_response(msg); });
        for (const std::string& key : by_code)
            init_requests.send(
                [&](MsgCallback callback) { return dispatch_no_check(std::move(callback), DravikCommand_Get, key); });
    }
    catch (const std::bad_alloc& e)
    {
        DebugMsg::print_console("bad_alloc caught: ", e.what());
    }
}

void DravikFrontpanel::wait_init()
{
    if (!init_requests.pending())
        return;
    const MsgOutcome outcome = init_requests.wait(C_NoReplyLimit);
    DebugMsg::print_console("Frontpanel Total dispatched: ", outcome.sent);
    DebugMsg::print_console("Frontpanel Total replied: ", outcome.answered);
    write_status(C_StatusReady);
}

void DravikFrontpanel::receive_init_response(std::unique_ptr<Msg>& msg)
{
    const std::string key = msg->target;
    const DataModelValue value = msg->value;
    const TargetInfo info = get_target_info(key);
    // DSP values of aux value 1 are kept current by the DSP handler's polling, not pushed.
    const bool dsp_polled = info.kind == TARGET_DSP && info.aux == 1;
    std::string code;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        auto found = key_to_code.find(key);
        if (found != key_to_code.end())
        {
            code = found->second;
            value_cache[code] = value;
            changed[code] = false;
            pushed[code] = !dsp_polled;
        }
    }
    if (!code.empty())
    {
        if (dsp_polled)
            DspMsgHandler::GetInstance()->add_frontpanel_subscription(key);
        write_panel(item_bytes(code, value));
    }
}

void DravikFrontpanel::frontpanel_msg_handler(const unsigned char* bytes, size_t length)
{
    const bool has_separator = std::memchr(bytes, ';', length) != nullptr;
    for (const auto& item : split_items(bytes, length))
    {
        const unsigned char* begin = bytes + item.first;
        const unsigned char* end = bytes + item.second;
        const unsigned char* colon = std::find(begin, end, ':');
        if (colon == end)
            continue;
        const std::string code(begin, colon);

        std::string key;
        int type = DATA_NONE;
        bool mapped = false;
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            auto found = code_to_type.find(code);
            if (found != code_to_type.end())
            {
                mapped = true;
                type = found->second;
                key = code_to_key[code];
            }
        }
        if (!mapped)
        {
            DebugMsg::print_console(code, " not found in map");
            continue;
        }

        // A message without any ";" ends in a byte that is not part of its value.
        const unsigned char* value_end = end;
        if (!has_separator && value_end > colon + 1)
            --value_end;
        std::vector<unsigned char> raw(colon + 1, value_end);
        if (raw.empty())
            continue;
        if (raw.size() > C_MaxValueLength)
        {
            DebugMsg::print_console("Frontpanel: value of ", code, " beyond ", C_MaxValueLength, " bytes, skipped");
            continue;
        }

        DataModelValue value;
        std::string text;
        if (type == DATA_BYTES)
        {
            // The raw bytes, zeros included, as the key's own kind of value: a text would be
            // refused by the range check of a byte key, and the panel's value would be lost.
            text.assign(raw.begin(), raw.end());
            value = DataModelVector(raw);
        }
        else
        {
            // Every other key takes the value as text, up to a terminating zero byte.
            const auto zero = std::find(raw.begin(), raw.end(), 0);
            text.assign(raw.begin(), zero);
            value = text;
        }

        if (text == "*" || text == "~")
        {
            std::lock_guard<std::mutex> lock(state_mutex);
            pushed[code] = text == "*";
            continue;
        }
        set_value_from_panel(code, key, value);
    }
}

namespace
{
/** A "Set" of a value from the panel. Its reply callback is the panel's receive_response; it
    carries the answer callback of its request, which counts the answer for that request only
    and, destroyed without being called, tells the request that a handler dropped the message. */
struct PanelSetMsg : public Msg
{
    PanelSetMsg(MsgCallback reply, const std::string& key, DataModelValue data, MsgCallback answer)
        : Msg(std::move(reply), SET_DATA_NOTIFY, DravikCommand_Set, key, std::move(data)), set_answer(std::move(answer))
    {
    }
    MsgCallback set_answer;
};
} // namespace

void DravikFrontpanel::set_value_from_panel(const std::string& code, const std::string& key, DataModelValue value)
{
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        value_cache[code] = value;
    }
    const MsgOutcome outcome = set_requests.ask(
        [&](MsgCallback answer) {
            std::unique_ptr<Msg> msg(new PanelSetMsg(reply_callback(), key, value, std::move(answer)));
            return dispatch(std::move(msg));
        },
        C_NoReplyLimit);
    if (outcome.answered_all())
        return;
    if (outcome.status == DISPATCH_QUEUED && outcome.end == MSG_WAIT_DROPPED)
        DebugMsg::print_console("Frontpanel: ", key, " dropped");
    // Nothing answered: the panel's value did not take, so the cache follows the key, and the
    // value the key ends up with is news to the panel. Read without taking a byte of a queue.
    const DataModelValue current = MsgHandler::stored_value(key);
    std::lock_guard<std::mutex> lock(state_mutex);
    value_cache[code] = current;
}

void DravikFrontpanel::receive_response(std::unique_ptr<Msg>& msg)
{
    if (!msg)
        return;
    if (PanelSetMsg* set = dynamic_cast<PanelSetMsg*>(msg.get()))
    {
        MsgCallback answer = std::move(set->set_answer);
        if (answer)
        {
            // Counts the answer for its "Set" and destroys the message.
            answer(msg);
            return;
        }
    }
    set_requests.answer(msg);
}

void DravikFrontpanel::tx_value_listener(const std::string& key, const DataModelValue& value)
{
    bool mapped = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        auto found = key_to_code.find(key);
        mapped = found != key_to_code.end();
    }
    if (!mapped)
    {
        DebugMsg::print_console(key, " not found in map.  tx_value_listener.");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        auto found = key_to_code.find(key);
        if (found == key_to_code.end())
            return;
        const std::string& code = found->second;
        auto cached = value_cache.find(code);
        if (cached != value_cache.end() && same_type_and_content(cached->second, value))
            return;
        value_cache[code] = value;
        if (pushed[code])
            changed[code] = true;
    }
}

void DravikFrontpanel::push()
{
    std::vector<std::vector<unsigned char>> items;
    {
        std::lock_guard<std::mutex> lock(state_mutex);
        for (auto& entry : changed)
        {
            if (!entry.second)
                continue;
            entry.second = false;
            std::vector<unsigned char> item = item_bytes(entry.first, value_cache[entry.first]);
            item.push_back(';');
            items.push_back(std::move(item));
        }
    }
    // One write per pass, unless the changes are more than one frame of the link carries:
    // then as many writes as needed, each ending at an item's end.
    std::vector<unsigned char> write;
    for (const auto& item : items)
    {
        if (!write.empty() && write.size() + item.size() > C_MaxWriteLength)
        {
            write_panel(write);
            write.clear();
        }
        write.insert(write.end(), item.begin(), item.end());
    }
    if (!write.empty())
        write_panel(write);
}

void DravikFrontpanel::tx_value(const std::string& key, std::vector<unsigned char>& bytes)
{
    const std::string code = code_of(key);
    if (code.empty())
        DebugMsg::print_console(" not found in map.  tx_value.");
    const std::string head = code + ":";
    bytes.insert(bytes.begin(), head.begin(), head.end());
    write_panel(bytes);
}

std::string DravikFrontpanel::code_of(const std::string& key)
{
    std::lock_guard<std::mutex> lock(state_mutex);
    auto found = key_to_code.find(key);
    return found != key_to_code.end() ? found->second : std::string();
}

std::string DravikFrontpanel::key_of(const std::string& code)
{
    std::lock_guard<std::mutex> lock(state_mutex);
    auto found = code_to_key.find(code);
    return found != code_to_key.end() ? found->second : std::string();
}

bool DravikFrontpanel::is_pushed(const std::string& code)
{
    std::lock_guard<std::mutex> lock(state_mutex);
    auto found = pushed.find(code);
    return found != pushed.end() && found->second;
}

void DravikFrontpanel::write_panel(const std::vector<unsigned char>& bytes)
{
    if (board == nullptr)
    {
        DebugMsg::print_console("Frontpanel: no board to write to");
        return;
    }
    board->frontpanel_write_data(bytes.data(), static_cast<int>(bytes.size()));
}

void DravikFrontpanel::write_status(std::uint16_t status)
{
    if (board != nullptr)
        board->frontpanel_write_status(status);
}
