#include "Dispatch/DspMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"
#include "Utility/Util.h"

#include <cmath>
#include <chrono>
#include <thread>
#include <cstdio>
#include <exception>
#include <time.h>

using namespace sharc;

namespace
{
const orvane_linux::thread_arg dsp_handler_thread_arg{"DSP", 0, 19, SCHED_RR, false, 16384};

DspMsgHandler* g_instance = nullptr;

void sleepMs(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&t, &t) != 0)
    {
    }
}

constexpr int C_StateTries = 2501;
constexpr int C_UsageTries = 1251;
constexpr int C_MemoryTestTries = 45001;
constexpr int C_AecRxTries = 3;

const char* const C_UsagePrefix[] = {"[PMDA] ", "[DMDA] ", "[EXTMEM] "};
const int C_UsageParameter[] = {C_ParamPmdaUsage, C_ParamDmdaUsage, C_ParamExtMemUsage};
const char* const C_UsageKey[3][2] = {{"/CPU/PMDA/Used/1", "/CPU/PMDA/Used/2"},
                                      {"/CPU/DMDA/Used/1", "/CPU/DMDA/Used/2"},
                                      {"/CPU/ExtMem/Used/1", "/CPU/ExtMem/Used/2"}};

std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

/** Whether a write left the key holding the value it asked for. NaN never equals itself, but
    a NaN written is a NaN stored. */
bool holdsValue(const DataModelValue& stored, const DataModelValue& wanted)
{
    if (stored.which() == VALUE_FLOAT && wanted.which() == VALUE_FLOAT)
    {
        const float a = boost::get<float>(stored);
        const float b = boost::get<float>(wanted);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return stored == wanted;
}
} // namespace

DspMsgHandler* DspMsgHandler::GetInstance()
{
    if (g_instance == nullptr)
        g_instance = new DspMsgHandler();
    return g_instance;
}

void DspMsgHandler::ClearInstance()
{
    DspMsgHandler* instance = g_instance;
    g_instance = nullptr;
    if (instance == nullptr)
        return;
    if (instance->is_started() && !instance->stopping.load())
        instance->stop_thread();
    delete instance;
}

DspMsgHandler::DspMsgHandler() : MsgHandler(dsp_handler_thread_arg)
{
    for (auto& flag : netlist_ok)
        flag.store(false);
}

DspMsgHandler::~DspMsgHandler()
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    static_map.clear();
    hardware_map.clear();
    dynamic_map.clear();
    frontpanel_map.clear();
    thirdparty_map.clear();
    master_map.clear();
}

// ---- The thread ------------------------------------------------------------------------------

void DspMsgHandler::run()
{
    while (!stopping.load())
    {
        wait(C_QueueWaitMs);
        const auto pass = begin_pass();
        if (!is_netlist_ok())
        {
            // Nothing can be carried out: every waiting message is answered as failed, with
            // its value left as the sender gave it.
            drain([](std::unique_ptr<Msg>& msg) { msg->result = DSP_MSG_NOT_READY; });
            continue;
        }
        if (num_available() > 0)
            drain([this](std::unique_ptr<Msg>& msg) { xexecute(msg); });
        else if (subscription_enable.load())
        {
            // Messages go first; a poll takes every fourth idle pass, whatever came between.
            ++idle_passes;
            if (idle_passes % C_IdlePassesPerPoll == 0)
                xpoll();
        }
    }
}

void DspMsgHandler::stop_thread()
{
    stopping.store(true);
    wakeup();
    join();
}

void DspMsgHandler::xexecute(std::unique_ptr<Msg>& msg)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    msg->result = DSP_MSG_DONE;
    switch (msg->cmd)
    {
    case DravikCommand_Set:
    {
        const DataType type = data->get_data_type(msg->target);
        data->set_data(msg->mode, msg->target, msg->value);
        int value = 0;
        bool applied = true;
        if (type == DATA_FILE || type == DATA_BYTE_QUEUE || type == DATA_MEMORY)
            value = data->get_data_to_int(msg->target);
        else
        {
            // One read serves both the value to send and the check that the key took it.
            const DataModelValue stored = data->get_data(msg->target);
            value = DataModelContainer::variant_to_int(stored);
            applied = msg->mode == SET_DATA_NONE || holdsValue(stored, msg->value);
        }
        // Sent once, without blocking: a key without a command, an inactive core or a full
        // ring leaves the value stored and counts a write error.
        const bool sent = send_keyed_to_dsp(false, true, msg->target, value) == KeyedSendResult::sent;
        if (!sent)
            ++write_err_count;
        if (!applied)
            msg->result = DSP_MSG_REFUSED;
        // With the DSP boot off the data model is all there is: a stored value is the whole
        // of the command.
        else if (!sent && nDspBootMode != C_DspBootOff)
            msg->result = DSP_MSG_NOT_SENT;
        break;
    }
    case DravikCommand_Get:
        // The data model's value, never one read from the core now.
        answer_stored_value(msg);
        break;
    case DravikCommand_SetStr:
    {
        data->set_data(msg->mode, msg->target, msg->value);
        const std::string text = data->get_data_to_str(msg->target);
        if (!bulk_send_to_dsp(C_BulkPacketTypeData, true, msg->target, text))
        {
            DebugMsg::print_console("bulk xfer error");
            if (nDspBootMode != C_DspBootOff)
                msg->result = DSP_MSG_NOT_SENT;
        }
        break;
    }
    case DravikCommand_GetStr:
        // Text is not read back from the cores: the read is answered as not carried out.
        msg->value = true;
        DebugMsg::print_console("Bulk receive from DSP not yet implemented.");
        msg->result = DSP_MSG_UNSUPPORTED;
        break;
    default:
        msg->result = DSP_MSG_UNSUPPORTED;
        break;
    }
}

// ---- Polling ---------------------------------------------------------------------------------

void DspMsgHandler::xpoll()
{
    {
        std::lock_guard<std::mutex> guard(subscription_mutex);
        if (static_map.empty() && hardware_map.empty() && master_map.empty())
            return;
    }
    performing_subscription.store(true);
    if (request_phase)
        xrequest_phase();
    else
        xcollect_phase();
    request_phase = !request_phase;
    performing_subscription.store(false);
}

void DspMsgHandler::xrequest_phase()
{
    // The whole phase holds the subscription mutex, the hardware keys' values read from the
    // data model included: no data-model listener takes it.
    DataModelContainer* data = DataModelContainer::GetInstance();
    std::lock_guard<std::mutex> guard(subscription_mutex);
    for (const auto& entry : static_map)
        send_to_dsp(false, false, entry.first, 0);
    for (const auto& entry : master_map)
        send_to_dsp(false, false, entry.first, 0);
    for (const auto& entry : hardware_map)
    {
        comm_cmd_struct command = entry.second.second;
        try
        {
            command.value = data->get_data_to_ulong(entry.first);
        }
        catch (const std::exception&)
        {
            continue;
        }
        send_to_dsp(entry.second.first, false, command);
    }
}

void DspMsgHandler::xcollect_phase()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    for (int core = 0; core < C_CoreCount; ++core)
    {
        while (dsp_msg_available(core) != 0)
        {
            // A core that is not active is never read (with the DSP boot off, replies an
            // earlier run left in its ring stay there): counting them as waiting would hold
            // the thread here for ever.
            bool taken = false;
            const comm_cmd_struct reply = read_from_dsp(core, true, &taken);
            if (!taken)
                break;
            const uint64_t key = keyOf(reply.word0, reply.word1);
            std::string target;
            bool hardware = false;
            {
                std::lock_guard<std::mutex> guard(mtx);
                auto hw = hw_reply_map[core].find(key);
                if (hw != hw_reply_map[core].end())
                {
                    target = hw->second;
                    hardware = true;
                }
                else
                {
                    auto& reverse = core == 0 ? TargetIDMap1 : TargetIDMap2;
                    auto it = reverse.find(key);
                    if (it == reverse.end())
                        continue;
                    target = it->second;
                }
            }
            if (hardware)
                data->set_data(SET_DATA_SILENT, target, DataModelValue(static_cast<DataModelULong>(reply.value)));
            else
                data->set_data(SET_DATA_NOTIFY, target, DataModelValue(static_cast<int>(reply.value)));
        }
    }
}

size_t DspMsgHandler::master_map_size()
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    return master_map.size();
}

void DspMsgHandler::wait_for_idle()
{
    const auto pass = begin_pass();
}

// ---- Subscriptions ---------------------------------------------------------------------------

void DspMsgHandler::add_static_subscription(const std::string& key)
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    static_map[key] = key;
}

std::map<std::string, std::string> DspMsgHandler::get_static_map()
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    return static_map;
}

namespace
{
template <typename Map>
void subscribe(std::mutex& subscriptionLock, Map& kindMap, Map& master, const std::string& key)
{
    std::lock_guard<std::mutex> guard(subscriptionLock);
    kindMap[key] = key;
    master[key] = key;
}
} // namespace

void DspMsgHandler::add_dynamic_subscription(const std::string& key)
{
    {
        std::lock_guard<std::mutex> guard(mtx);
        if (command_map.find(key) == command_map.end())
            return;
    }
    subscribe(subscription_mutex, dynamic_map, master_map, key);
}

void DspMsgHandler::add_frontpanel_subscription(const std::string& key)
{
    {
        std::lock_guard<std::mutex> guard(mtx);
        if (command_map.find(key) == command_map.end())
            return;
    }
    subscribe(subscription_mutex, frontpanel_map, master_map, key);
}

void DspMsgHandler::add_thirdparty_subscription(const std::string& key)
{
    {
        std::lock_guard<std::mutex> guard(mtx);
        if (command_map.find(key) == command_map.end())
            return;
    }
    subscribe(subscription_mutex, thirdparty_map, master_map, key);
}

void DspMsgHandler::remove_dynamic_subscription(const std::string& key)
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    dynamic_map.erase(key);
    if (thirdparty_map.count(key) == 0 && frontpanel_map.count(key) == 0)
    {
        master_map.erase(key);
        DebugMsg::print_console("dyn sub master map erased", key);
    }
}

void DspMsgHandler::remove_thirdparty_subscription(const std::string& key)
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    thirdparty_map.erase(key);
    if (dynamic_map.count(key) == 0 && frontpanel_map.count(key) == 0)
        master_map.erase(key);
}

void DspMsgHandler::clear_subscriptions()
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    dynamic_map.clear();
    static_map.clear();
    frontpanel_map.clear();
    thirdparty_map.clear();
    master_map.clear();
}

void DspMsgHandler::add_hardware_subscription(const std::string& key, int core, comm_cmd_struct command)
{
    std::lock_guard<std::mutex> guard(subscription_mutex);
    if (core == 0 || core == 1)
    {
        // The reply maps belong to the interface and are read by the collect phase under its
        // mutex (taken after the subscription mutex, as everywhere).
        std::lock_guard<std::mutex> maps(mtx);
        hw_reply_map[core][keyOf(command.word0, command.word1)] = key;
    }
    hardware_map[key] = std::make_pair(core, command);
}

void DspMsgHandler::clear_user_data()
{
    const auto pass = begin_pass();
    clear_subscriptions();
    clear_map();
    DataModelContainer::GetInstance()->clear(CREATION_NETLIST);
    netlist_ok[0].store(false);
    netlist_ok[1].store(false);
}

// ---- Netlist load and verification -----------------------------------------------------------

void DspMsgHandler::init_netlist(const uint8_t* core1_image, int core1_length, const uint8_t* core2_image,
                                 int core2_length)
{
    const auto pass = begin_pass();
    clear_subscriptions();
    clear_map();
    DataModelContainer::GetInstance()->clear(CREATION_NETLIST);

    netlist_ok[0].store(false);
    if (nDspBootMode == C_DspBootOff)
    {
        netlist_ok[0].store(true);
        netlist_ok[1].store(true);
        return;
    }
    xload_image(0, core1_image, core1_length);
    netlist_ok[1].store(false);
    if (nDspBootMode == C_DspBootOff)
        netlist_ok[1].store(true);
    else
        xload_image(1, core2_image, core2_length);
}

void DspMsgHandler::load_netlist(int core, const uint8_t* image, int length)
{
    if (core < 0 || core >= C_CoreCount)
        return;
    netlist_ok[core].store(false);
    if (nDspBootMode == C_DspBootOff)
    {
        netlist_ok[core].store(true);
        return;
    }
    xload_image(core, image, length);
}

void DspMsgHandler::xload_image(int core, const uint8_t* image, int length)
{
    std::lock_guard<std::mutex> loading(image_mutex[core]);
    const uint32_t words = length > 0 ? static_cast<uint32_t>(length) / 4u : 0u;
    const uint64_t packed = pack_dsp_command(C_SystemModule, 0, 0, C_ParamNetlistLoad);
    comm_cmd_struct header;
    header.word0 = word0Of(packed);
    header.word1 = word1Of(packed) | C_WriteFlag;
    header.value = words;
    if (!send_to_dsp(core, true, header))
        return;
    // One word more than the header counts follows, as the firmware has always been sent:
    // the four bytes that follow the counted words, which the caller's buffer holds (see
    // init_netlist).
    for (uint32_t i = 0; i <= words; ++i)
    {
        sleepMs(1);
        uint32_t word = 0;
        for (uint32_t b = 0; b < 4; ++b)
            word = word << 8 | image[4u * i + b];
        comm_cmd_struct data;
        data.value = word;
        if (!send_to_dsp(core, true, data))
            return;
    }
}

void DspMsgHandler::xrefresh_watchdog()
{
    if (IDspBoardServices* board = GetBoardServices())
        board->refresh_wdt();
}

void DspMsgHandler::xfind_aec_commands()
{
    std::lock_guard<std::mutex> guard(mtx);
    for (int core = 0; core < C_CoreCount; ++core)
    {
        for (const auto& entry : command_map)
        {
            if (entry.first.find("/DSP/AECADI_0/") == std::string::npos)
                continue;
            auto owner = core_map.find(entry.first);
            if (owner == core_map.end() || owner->second != core)
                continue;
            const int module = moduleOf(word1Of(entry.second));
            const uint64_t testData = pack_dsp_command(module, C_AecChannel, 0, C_AecParamTestData);
            aec_test_data[core].word0 = word0Of(testData);
            aec_test_data[core].word1 = word1Of(testData) | C_WriteFlag;
            const uint64_t resetTune = pack_dsp_command(module, C_AecChannel, 0, C_AecParamResetTune);
            aec_reset_tune[core].word0 = word0Of(resetTune);
            aec_reset_tune[core].word1 = word1Of(resetTune) | C_WriteFlag;
            aec_reset_tune[core].value = 1;
            const uint64_t reset = pack_dsp_command(module, C_AecChannel, 0, C_AecParamReset);
            aec_reset[core].word0 = word0Of(reset);
            aec_reset[core].word1 = word1Of(reset) | C_WriteFlag;
            aec_reset[core].value = 1;
            DebugMsg::print_console("ADI AEC core", core + 1, " dynamic mod # = ", module);
            break;
        }
    }
}

bool DspMsgHandler::verify_netlist()
{
    {
        std::lock_guard<std::mutex> subs(subscription_mutex);
        DebugMsg::print_console("size of static map = ", static_map.size());
        DebugMsg::print_console("size of hardware map = ", hardware_map.size());
    }
    {
        std::lock_guard<std::mutex> guard(mtx);
        DebugMsg::print_console("size of TargetIDMap1 = ", TargetIDMap1.size());
        DebugMsg::print_console("size of TargetIDMap2 = ", TargetIDMap2.size());
    }
    xfind_aec_commands();
    write_err_count.store(0);

    const bool state1 = check_dsp_state(0);
    xrefresh_watchdog();
    const bool state2 = check_dsp_state(1);
    xrefresh_watchdog();
    sleepMs(2000);

    const int order[6][2] = {{0, DSP_USAGE_PMDA},   {1, DSP_USAGE_PMDA},   {0, DSP_USAGE_DMDA},
                             {1, DSP_USAGE_DMDA},   {0, DSP_USAGE_EXTMEM}, {1, DSP_USAGE_EXTMEM}};
    if (verified_once)
    {
        for (const auto& check : order)
        {
            check_dsp_usage(check[0], check[1]);
            xrefresh_watchdog();
        }
        log_dsp_verification_result();
    }
    else
    {
        uint8_t result = 0;
        if (!state1)
            result |= 0x01;
        if (!state2)
            result |= 0x02;
        for (int i = 0; i < 6; ++i)
        {
            if (!check_dsp_usage(order[i][0], order[i][1]))
                result |= static_cast<uint8_t>(0x04u << i);
            xrefresh_watchdog();
        }
        verification_result = result;
        verified_once = true;
    }
    netlist_ok[0].store(state1);
    netlist_ok[1].store(state2);
    return state1 && state2;
}

bool DspMsgHandler::log_dsp_verification_result()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    log_inst.print<logging::debug>("Netlist loading result ...");
    if (verification_result == 0)
    {
        log_inst.print<logging::debug>("\tPMDA core 1 usage: ", data->get_data_to_str("/CPU/PMDA/Used/1"),
                                       "  PMDA core 2 usage: ", data->get_data_to_str("/CPU/PMDA/Used/2"));
        log_inst.print<logging::debug>("\tDMDA core 1 usage: ", data->get_data_to_str("/CPU/DMDA/Used/1"),
                                       "  DMDA core 2 usage: ", data->get_data_to_str("/CPU/DMDA/Used/2"));
        log_inst.print<logging::debug>("\tEXTMEM core 1 usage: ", data->get_data_to_str("/CPU/ExtMem/Used/1"),
                                       "  EXTMEM core 2 usage: ", data->get_data_to_str("/CPU/ExtMem/Used/2"));
        return true;
    }
    const char digits[3] = {Util::bytetohex(verification_result, 1), Util::bytetohex(verification_result, 0), 0};
    log_inst.print<logging::debug>("<ERROR>: ", "\tDSP verification error: 0x", digits);
    return false;
}

bool DspMsgHandler::xquery(int core, int parameter, comm_cmd_struct& query)
{
    const uint64_t packed = pack_dsp_command(C_SystemModule, 0, 0, parameter);
    query.word0 = word0Of(packed);
    query.word1 = word1Of(packed);
    query.value = 0;
    return send_to_dsp(core, false, query);
}

bool DspMsgHandler::check_dsp_state(int core)
{
    if (nDspBootMode == C_DspBootOff)
        return true;
    const int n = core + 1;
    DebugMsg::print_console("Checking Core", n, " state.");
    comm_cmd_struct query;
    // Sent without blocking; the tries run out whether it left or not.
    xquery(core, C_ParamNetlistState, query);
    for (int i = 0; i < C_StateTries; ++i)
    {
        sleepMs(1);
        if (dsp_msg_available(core) == 0)
            continue;
        bool taken = false;
        const comm_cmd_struct reply = read_from_dsp(core, false, &taken);
        if (!taken)
            continue;
        if (reply.word0 != query.word0 || reply.word1 != query.word1)
        {
            DebugMsg::print_console("Core ", n, " replied with: 0x", hex32(reply.word0), "  0x", hex32(reply.word1));
            continue;
        }
        if (reply.value == C_NetlistStateRunning)
        {
            DebugMsg::print_console("Core", n, " netlist running normally.");
            return true;
        }
        if (reply.value == C_NetlistStateReset)
            DebugMsg::print_console("Core", n, " is in reset state (nothing loaded).");
        else
            DebugMsg::print_console("Core ", n, " returns: ", reply.value);
        return false;
    }
    DebugMsg::print_console("Core", n, " netlist failed.");
    return false;
}

bool DspMsgHandler::check_dsp_usage(int core, int type)
{
    if (nDspBootMode == C_DspBootOff)
        return true;
    if (type < DSP_USAGE_PMDA || type > DSP_USAGE_EXTMEM || core < 0 || core >= C_CoreCount)
        return false;
    const int n = core + 1;
    const char* prefix = C_UsagePrefix[type];
    DebugMsg::print_console(prefix, "Checking Core", n, " usage.");
    comm_cmd_struct query;
    xquery(core, C_UsageParameter[type], query);
    for (int i = 0; i < C_UsageTries; ++i)
    {
        sleepMs(1);
        if (dsp_msg_available(core) == 0)
            continue;
        bool taken = false;
        const comm_cmd_struct reply = read_from_dsp(core, false, &taken);
        if (!taken)
            continue;
        if (reply.word0 != query.word0 || reply.word1 != query.word1)
        {
            DebugMsg::print_console(prefix, "Core ", n, " replied with: 0x", hex32(reply.word0), "  0x",
                                    hex32(reply.word1));
            continue;
        }
        // The usage keys of the model tables hold unsigned numbers: a signed value would be
        // refused by their range and the usage never recorded.
        DataModelContainer::GetInstance()->set_data(SET_DATA_SILENT, C_UsageKey[type][core],
                                                    DataModelValue(static_cast<DataModelULong>(reply.value)));
        DebugMsg::print_console(prefix, "Core ", n, " returns: ", reply.value);
        return true;
    }
    DebugMsg::print_console("Core", n, " usage failed.");
    return false;
}

int DspMsgHandler::start_mem_test()
{
    if (nDspBootMode != C_DspBootMemoryTest)
        return -1;
    DebugMsg::print_console("Starting DSP Memory Test ...");
    const uint64_t packed = pack_dsp_command(C_SystemModule, 0, 0, C_ParamMemoryTest);
    comm_cmd_struct query;
    query.word0 = word0Of(packed);
    query.word1 = word1Of(packed);
    send_to_dsp(1, true, query);
    for (int i = 0; i < C_MemoryTestTries; ++i)
    {
        sleepMs(1);
        if (dsp_msg_available(1) == 0)
            continue;
        bool taken = false;
        const comm_cmd_struct reply = read_from_dsp(1, false, &taken);
        if (taken && reply.word0 == query.word0 && reply.word1 == query.word1)
        {
            DebugMsg::print_console("DSP Mem Test result: ", reply.value);
            return static_cast<int>(reply.value);
        }
    }
    DebugMsg::print_console("DSP Memory Test timeout.");
    return -2;
}

bool DspMsgHandler::netlist_exist()
{
    return Util::check_file_exist("./data/dravik_netlist");
}

// ---- Echo canceller --------------------------------------------------------------------------

bool DspMsgHandler::adi_aec_test_tx(int core, bool, const std::vector<uint8_t>& data, uint32_t value)
{
    if (!is_core_active(core) || l3_bulk_active(core) == 0)
        return false;
    try
    {
        // A packet longer than a slot is refused by the bulk transfer, with its own line.
        const size_t n = data.size() / 4;
        std::vector<uint32_t> packet = {static_cast<uint32_t>(n + 9), C_BulkPacketTypeData, static_cast<uint32_t>(n + 7),
                                        aec_test_data[core].word0, aec_test_data[core].word1, value, 0, 0, 0};
        packet.reserve(n + 9);
        for (size_t i = 0; i < n; ++i)
            packet.push_back(static_cast<uint32_t>(data[4 * i]) | static_cast<uint32_t>(data[4 * i + 1]) << 8
                             | static_cast<uint32_t>(data[4 * i + 2]) << 16 | static_cast<uint32_t>(data[4 * i + 3]) << 24);
        std::fflush(stdout);
        return DspBlkXfer_Arm2DspTx(core, packet.data()) != -1;
    }
    catch (...)
    {
        DebugMsg::print_console("adi_aec_test_tx throw an exception");
        return false;
    }
}

int DspMsgHandler::adi_aec_test_rx(int core, uint32_t* buffer)
{
    if (core < 0 || core >= C_CoreCount || buffer == nullptr)
        return 0;
    for (int i = 0; i < C_AecRxTries; ++i)
    {
        sleepMs(100);
        if (DspBlkXfer_Dsp2ArmRx(core, buffer) == C_BulkRxCopied)
            return buffer[1] == C_BulkPacketTypeData ? static_cast<int>(buffer[5]) : 0;
    }
    return 0;
}

void DspMsgHandler::adi_aec_reset_tune(int core)
{
    if (core < 0 || core >= C_CoreCount)
        return;
    // Sent whether or not a verification has found the echo canceller: until then the command
    // is all zero, a word the firmware takes only while a netlist image loads.
    xsend_aec_reset(core, aec_reset_tune[core]);
}

void DspMsgHandler::adi_aec_reset_aec()
{
    for (int core = 0; core < C_CoreCount; ++core)
        xsend_aec_reset(core, aec_reset[core]);
    DebugMsg::print_console("Off-hook - reset ADI AEC");
}

void DspMsgHandler::xsend_aec_reset(int core, const comm_cmd_struct& command)
{
    std::unique_lock<std::mutex> loading(image_mutex[core], std::try_to_lock);
    if (!loading.owns_lock())
        return;
    send_to_dsp(core, false, command);
}
