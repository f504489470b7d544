#include "Dispatch/CtlMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"

#include <time.h>

#include <ios>
#include <sstream>

using namespace ctl_channel;

namespace
{
const orvane_linux::thread_arg C_CtlThreadArg{"CTL", 0, 18, SCHED_RR, false, 16384};

uint32_t be32_of(const ctl_comm_cmd_t& message, size_t at)
{
    return (static_cast<uint32_t>(message[at]) << 24) | (static_cast<uint32_t>(message[at + 1]) << 16)
           | (static_cast<uint32_t>(message[at + 2]) << 8) | static_cast<uint32_t>(message[at + 3]);
}

std::string hex(uint32_t word)
{
    std::ostringstream text;
    text << std::hex << word;
    return text.str();
}
} // namespace

namespace
{
CtlMsgHandler* g_instance = nullptr;
} // namespace

CtlMsgHandler* CtlMsgHandler::GetInstance()
{
    if (g_instance == nullptr)
        g_instance = new CtlMsgHandler();
    return g_instance;
}

void CtlMsgHandler::ClearInstance()
{
    CtlMsgHandler* instance = g_instance;
    g_instance = nullptr;
    if (instance == nullptr)
        return;
    if (instance->is_started() && !instance->stopping.load())
        instance->stop_thread();
    delete instance;
}

CtlMsgHandler::CtlMsgHandler() : MsgHandler(C_CtlThreadArg) {}

CtlMsgHandler::~CtlMsgHandler() = default;

void CtlMsgHandler::run()
{
    while (!stopping.load())
        run_cycle(C_QueueWaitMs);
}

void CtlMsgHandler::stop_thread()
{
    stopping.store(true);
    wakeup();
    join();
}

void CtlMsgHandler::run_cycle(int waitMs)
{
    wait(waitMs);
    std::lock_guard<std::mutex> idle(idle_mutex);
    if (!config_ok.load())
    {
        // The engine has not been seen to run: answer the requests unchanged and without
        // effect, so that nobody waits for them, and leave its reports in ring B.
        drain([](std::unique_ptr<Msg>&) {});
        return;
    }
    if (num_available() > 0)
    {
        drain([this](std::unique_ptr<Msg>& msg) { xexecute(msg); });
        return;
    }
    if (subscription_enable.load())
        xforward_reports();
}

void CtlMsgHandler::xexecute(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* dm = DataModelContainer::GetInstance();
    switch (msg->cmd)
    {
    case DravikCommand_Set:
    case DravikCommand_SetStr:
    {
        dm->set_data(msg->mode, msg->target, msg->value);
        // Without wait: a full ring A drops the value for the engine; the data model keeps it.
        send_to_ctl(false, true, msg->target, dm->get_data_to_str(msg->target));
        break;
    }
    case DravikCommand_GetStr:
        msg->value = dm->get_data(msg->target);
        break;
    default:
        break;
    }
}

void CtlMsgHandler::xforward_reports()
{
    DataModelContainer* dm = DataModelContainer::GetInstance();
    // Counted once: counting walks the whole ring, so a count before every message would make
    // a full ring cost the square of its messages while the idle mutex is held. What the engine
    // writes meanwhile is taken in the next cycle, so that a busy engine cannot hold the cycle.
    const int waiting = msg_available();
    for (int taken = 0; taken < waiting; ++taken)
    {
        bool ok = false;
        const ctl_comm_cmd_t report = read_from_ctl(true, &ok);
        if (!ok)
            break;
        if (report.size() < C_HeaderSize)
            continue;
        const uint64_t packed = (static_cast<uint64_t>(be32_of(report, 4)) << 32) | be32_of(report, 0);
        std::string key;
        if (!find_report_key(packed, key))
            continue;
        dm->set_data(SET_DATA_NOTIFY, key, DataModelValue(std::string(report.begin() + C_HeaderSize, report.end())));
    }
}

bool CtlMsgHandler::xsend_internal(int command, bool write, bool wait)
{
    ctl_comm_cmd_t message;
    for (uint32_t word : {word0_of(command), word1_of(C_InternalPermId, 0, 0, command, write)})
        for (int shift = 24; shift >= 0; shift -= 8)
            message.push_back(static_cast<uint8_t>(word >> shift));
    std::lock_guard<std::mutex> lock(channel_mutex());
    return send_to_ctl(wait, message);
}

void CtlMsgHandler::load_config(bool reload)
{
    DebugMsg::print_console(reload ? "Reload Controller" : "Shutdown Controller");
    xsend_internal(reload ? C_CmdRestart : C_CmdShutdown, true, true);
}

void CtlMsgHandler::run_controller()
{
    if (!config_ok.load())
        return;
    DebugMsg::print_console("Run Controller");
    xsend_internal(C_CmdRun, true, true);
}

bool CtlMsgHandler::check_state()
{
    DebugMsg::print_console("Checking Controller state.");
    if (!is_active())
    {
        DebugMsg::print_console("Controller is inactive.");
        return false;
    }
    xsend_internal(C_CmdCheck, false, false);

    const uint32_t checkWord0 = word0_of(C_CmdCheck);
    const uint32_t checkWord1 = word1_of(C_InternalPermId, 0, 0, C_CmdCheck, false);
    for (int poll = 0; poll < C_CheckPolls; ++poll)
    {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        if (msg_available() <= 0)
            continue;
        bool ok = false;
        const ctl_comm_cmd_t message = read_from_ctl(false, &ok);
        if (!ok || message.size() < C_HeaderSize)
            continue;
        const uint32_t word0 = be32_of(message, 0);
        const uint32_t word1 = be32_of(message, 4);
        if (word0 == checkWord0 && word1 == checkWord1)
        {
            const std::string text(message.begin() + C_HeaderSize, message.end());
            if (text == std::string(1, C_CheckReplyText))
            {
                DebugMsg::print_console("Controller running normally.");
                config_ok.store(true);
                return true;
            }
            DebugMsg::print_console("Controller returns: ", text);
            return false;
        }
        DebugMsg::print_console("Controller replied with: 0x", hex(word0), "  0x", hex(word1));
    }
    DebugMsg::print_console("Controller init failed.");
    return false;
}

void CtlMsgHandler::init_config(bool power_on)
{
    std::lock_guard<std::mutex> idle(idle_mutex);
    clear_subscriptions();
    clear_map();
    DataModelContainer* dm = DataModelContainer::GetInstance();
    dm->clear(CREATION_NETLIST);
    if (!power_on)
        load_config(dm->get_data_to_int(C_EnableKey) != 0);
}

void CtlMsgHandler::wait_for_idle()
{
    std::lock_guard<std::mutex> idle(idle_mutex);
}

void CtlMsgHandler::add_static_subscription(const std::string& key)
{
    std::lock_guard<std::mutex> lock(static_mutex);
    static_map[key] = key;
}

void CtlMsgHandler::clear_subscriptions()
{
    std::lock_guard<std::mutex> lock(static_mutex);
    static_map.clear();
}

std::unordered_map<std::string, std::string> CtlMsgHandler::get_static_map()
{
    std::lock_guard<std::mutex> lock(static_mutex);
    return static_map;
}
