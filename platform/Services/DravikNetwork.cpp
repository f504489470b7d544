// The front end's life, its requests on the control port and its device-level requests (reset,
// Ethernet set-up, device group). Subscriptions and value pushes are in DravikNetworkUpdates.cpp,
// the file requests in DravikNetworkFiles.cpp.
#include "Services/DravikNetwork.h"

#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/TimerEventManager.h"
#include "Models/ModelSelect.h"
#include "Services/CurrentValue.h"
#include "Services/NetworkGpio.h"
#include "Utility/Log.h"
#include "Utility/NetworkMisc.h"
#include "Utility/Util.h"
#include "foundation/XUtility.h"
#include "identity/XDravikDeviceID.h"
#include "network/XNetworkThreadCleanupManager.h"
#include "network/XNetworkTimerManager.h"
#include "protocol/XDravikMessage.h"
#include "service/XDravikService.h"
#include "setting/XSystemSetting.h"

#include <chrono>
#include <thread>

std::atomic<int> DravikNetwork::reply_wait_limit_ms{DravikNetwork::C_DefaultReplyWaitLimitMs};
DravikNetwork* DravikNetwork::pinstance_ = nullptr;

namespace
{
/** Slot type of the board to the card type the identity reports; other slot types leave the
    card type unset. */
int card_type_of_slot(int slot_type)
{
    switch (slot_type)
    {
        case 1: return 1;
        case 2: return 2;
        case 3: return 1;
        case 8: return 3;
        case 9: return 4;
        case 10: return 5;
        case 11: return 11;
        case 12: return 16;
        case 13: return 17;
        case 15: return 13;
        case 16: return 14;
        case 17: return 12;
        case 19: return 22;
        case 20: return 18;
        case 21: return 19;
        default: return -1;
    }
}

std::vector<unsigned char> bytes_of(const char* data, uint32_t length)
{
    if (data == nullptr || length == 0)
        return std::vector<unsigned char>();
    return std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(data),
                                      reinterpret_cast<const unsigned char*>(data) + length);
}

/** The code a reply holds before any segment of its request was answered (the message's
    start value). */
constexpr int32_t C_ReplyUntouched = 1;

/** Puts one segment's outcome into the reply of its request. A request of several segments is
    answered "Ok" with its segments only when every segment was answered: the failure of an
    earlier segment stays, so that the reply never goes out as "Ok" with that segment silently
    missing. The first failure is the code the requester gets. */
void set_segment_result(XDravikMessage* reply, int32_t code)
{
    const int32_t held = reply->XgetMessageResultCode();
    if (held == 0 || held == C_ReplyUntouched)
        reply->XsetMessageResultCode(code);
}

/** The commands whose refusal by the dispatcher is answered with a code of its own. */
bool answers_refusal(OrvaneDravikCommandID command)
{
    switch (command)
    {
        case DravikCommand_Get:
        case DravikCommand_Set:
        case DravikCommand_GetStr:
        case DravikCommand_SetStr:
        case DravikCommand_Run:
        case DravikCommand_Upload:
        case DravikCommand_Download:
            return true;
        default:
            return false;
    }
}

/** Whether a reply of this class can carry the answer of the command. */
bool reply_fits(OrvaneDravikCommandID command, XDravikMessage* reply)
{
    switch (command)
    {
        case DravikCommand_Get: return dynamic_cast<XDravikNumericMessage*>(reply) != nullptr;
        case DravikCommand_GetStr: return dynamic_cast<XDravikStringMessage*>(reply) != nullptr;
        case DravikCommand_Download: return dynamic_cast<XDravikBinaryMessage*>(reply) != nullptr;
        default: return reply != nullptr;
    }
}

std::string address_text(const std::string& key)
{
    return DataModelContainer::GetInstance()->get_data_to_str(key);
}
} // namespace

// ---- Life ----------------------------------------------------------------------------------

DravikNetwork* DravikNetwork::GetInstance()
{
    static DravikNetwork* const instance = [] {
        pinstance_ = new DravikNetwork();
        return pinstance_;
    }();
    return instance;
}

DravikNetwork::DravikNetwork() : subscription_table(10) {}

DravikNetwork::~DravikNetwork()
{
    if (started)
        XDravikService::XgetInstance()->XremoveControlCommandListener(this);
    service_links::withdraw_front_end(this);
    // The class library's process-wide parts that the front end brought into use go with it:
    // the network tick, the clean-up of network threads and the own identity.
    XNetworkTimerManager::XclearInstance();
    XNetworkThreadCleanupManager::XclearInstance();
    XSystemSetting::XsingletonCleanup();
    std::lock_guard<std::mutex> guard(subscription_lock);
    fixed_subscription.stop();
    {
        std::lock_guard<std::mutex> pushes(push_lock);
        push_connections.clear();
    }
    subscription_table.clear();
}

DravikNetworkCurrentValue& DravikNetwork::current_value()
{
    return DravikNetworkCurrentValue::instance();
}

DravikNetworkPresetInfo& DravikNetwork::preset_info()
{
    return DravikNetworkPresetInfo::instance();
}

void DravikNetwork::set_reply_wait_limit(int milliseconds)
{
    reply_wait_limit_ms.store(milliseconds > 0 ? milliseconds : C_DefaultReplyWaitLimitMs);
}

int DravikNetwork::get_reply_wait_limit()
{
    return reply_wait_limit_ms.load();
}

DravikPlatformLogic* DravikNetwork::xboard()
{
    return dynamic_cast<DravikPlatformLogic*>(HwMsgHandler::get_board_logic());
}

void DravikNetwork::reload_static_subscription()
{
    init_static_subscription();
}

void DravikNetwork::request_preset_recall(int preset)
{
    pending_preset.store(preset);
    preset_recall_pending.store(true);
}

void DravikNetwork::xbuild_identity(DravikPlatformLogic* logic)
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    unsigned char subnet[4] = {};
    unsigned char gateway[4] = {};
    unsigned char dns[4] = {};
    XUtility::XconvertStringToIPAddress(juce::String(address_text("/Sys/Subnet")), subnet);
    XUtility::XconvertStringToIPAddress(juce::String(address_text("/Sys/Gateway")), gateway);
    XUtility::XconvertStringToIPAddress(juce::String(address_text("/Sys/DNSIp")), dns);

    // From here on the identity belongs to the settings, as the program's own.
    auto* identity = new XDravikDeviceID();
    XSystemSetting::XgetInstance()->XinitializeSystemDevice(identity, juce::String(NetworkMisc::get_hw_addr("eth0")),
                                                            juce::String(address_text("/Sys/Ip")), juce::StringArray());

    const std::string serial = logic != nullptr ? logic->read_serial_no() : std::string();
    DebugMsg::print_console("Serial to JUCE = ", serial);
    identity->XsetDeviceSerialNumber(juce::String(serial));
    identity->XsetDeviceSubnetMask(subnet);
    identity->XsetDeviceGateway(gateway);
    identity->XsetDeviceDNSIP(dns);
    identity->XsetDeviceDHCPEnabled(data->get_data_to_bool("/Sys/Dhcp"));
    identity->XsetDeviceTimeZone(juce::String(data->get_data_to_str("/Sys/TimeZone")));
    identity->XsetDeviceNTPEnabled(data->get_data_to_bool("/Sys/NTPEnable"));
    identity->XsetDeviceName(juce::String::fromUTF8(data->get_data_to_str("/Dev/Name").c_str()));
    identity->XsetDevicePassword(juce::String::fromUTF8(data->get_data_to_str("/Dev/Password").c_str()));
    identity->XsetDeviceVersion(juce::String(C_DaemonFirmwareVersion));
    if (logic == nullptr)
        return;

    const int rate = logic->get_sampling_rate();
    identity->XsetDeviceModelName(juce::String(logic->get_model_info().model_name));
    identity->XsetDeviceSamplingRate(static_cast<OrvaneDSPSamplingRate>(rate));

    const std::string panel = logic->get_frontpanel_ver();
    std::string board = logic->get_board_ver();
    if (!panel.empty())
    {
        board += "-" + panel;
        DebugMsg::print_console("Combined Ver String = ", board);
    }
    identity->XsetDeviceMainBoardVersion(juce::String(board));

    const std::array<std::uint8_t, 6> dante1 = logic->get_dante_mac(0);
    const std::array<std::uint8_t, 6> dante2 = logic->get_dante_mac(1);
    identity->XsetDeviceDante1Mac(dante1.data());
    identity->XsetDeviceDante2Mac(dante2.data());
    if (logic->get_model_info().dante_module == 2)
    {
        bool all_zero = true;
        for (std::uint8_t byte : dante1)
            all_zero = all_zero && byte == 0;
        if (all_zero)
            DebugMsg::print_console("Invalid Dante MAC Address");
        else if (rate == 0)
            identity->XsetCardDanteType(static_cast<OrvaneDravikDeviceIOBoardType>(8));
        else if (rate == 1)
            identity->XsetCardDanteType(static_cast<OrvaneDravikDeviceIOBoardType>(10));
    }

    const std::vector<int> slots = logic->get_slot_type();
    for (size_t slot = 0; slot < slots.size(); ++slot)
    {
        const auto index = static_cast<unsigned int>(slot);
        try
        {
            identity->XsetCardVersion(index, juce::String(logic->get_slot_version(static_cast<int>(slot))));
        }
        catch (const std::out_of_range&)
        {
            // A slot list longer than the version list: the version stays unset.
        }
        const int card = card_type_of_slot(slots[slot]);
        if (card >= 0)
            identity->XsetCardType(index, static_cast<OrvaneDravikDeviceIOBoardType>(card));
    }
}

void DravikNetwork::xrestore_group()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(data->get_data(C_GroupKey));
    std::vector<uint64_t> ids;
    const size_t whole = bytes.size() / 8;
    if (whole > C_MaxRestoredGroupMembers)
        DebugMsg::print_console("DravikNetwork: the stored group list holds ", static_cast<unsigned long>(whole),
                                " members; the first ", static_cast<unsigned long>(C_MaxRestoredGroupMembers), " are taken");
    // Only whole 8-byte groups are IDs; a short tail is left over from a damaged file.
    for (size_t at = 0; at + 8 <= bytes.size() && ids.size() < C_MaxRestoredGroupMembers; at += 8)
    {
        uint64_t id = 0;
        for (size_t i = 0; i < 8; ++i)
            id = id << 8 | bytes[at + i];
        ids.push_back(id);
    }
    XDravikService::XgetInstance()->XcreateGroupDeviceList(ids.data(), static_cast<int>(ids.size()));
}

void DravikNetwork::start()
{
    if (started)
        return;
    serving.store(true);
    DravikPlatformLogic* logic = xboard();
    xbuild_identity(logic);

    current_value().load_from_container();

    // The network tick's task comes before any network object of the daemon: the tick is
    // then the task's, not a timer of its own.
    if (const TaskStarter starter = task_starter())
        starter();

    XDravikService* service = XDravikService::XgetInstance();
    service->XaddControlCommandListener(this);
    service->XsetProjectGroupTakenCallback([] {
        XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
        gpio->XreloadNetworkLogicConfig();
        gpio->XreloadNetworkVoltageConfig();
    });
    service->XstartClient();
    juce::Array<int> failed;
    service->XstartService(XSystemSetting::XgetInstance()->XgetSystemDevice(), true, false, true, true, failed);
    started = true;

    xrestore_group();

    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    if (!dsp->is_netlist_ok() && dsp->netlist_exist())
    {
        XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_DSP_ERROR, true);
        if (logic != nullptr)
            logic->set_error_led(true);
    }
    if (logic != nullptr && (logic->get_k10_status() & 0x100) != 0)
        XSystemSetting::XgetInstance()->XupdateSystemDeviceStatusFlag(DEVICE_STATUS_SAMPLING_RATE_MISMATCH, true);

    service->startThread();
    if (logic != nullptr && logic->get_model_info().network_gpio)
    {
        XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
        juce::Array<int> gpio_failed;
        gpio->XstartService(gpio_failed);
        gpio->startThread();
    }
    DataModelContainer::GetInstance()->enable_listeners();
}

namespace
{
std::mutex task_starter_lock;
DravikNetwork::TaskStarter plugged_task_starter;
} // namespace

void DravikNetwork::set_task_starter(TaskStarter starter)
{
    std::lock_guard<std::mutex> guard(task_starter_lock);
    plugged_task_starter = std::move(starter);
}

DravikNetwork::TaskStarter DravikNetwork::task_starter()
{
    std::lock_guard<std::mutex> guard(task_starter_lock);
    return plugged_task_starter;
}

void DravikNetwork::stop()
{
    DravikPlatformLogic* logic = xboard();
    if (logic != nullptr && logic->get_model_info().network_gpio)
    {
        XNetworkGPIOService* gpio = XNetworkGPIOService::XgetInstance();
        gpio->XstopService();
        gpio->stopThread(C_ServiceStopLimitMs);
    }
    XDravikService* service = XDravikService::XgetInstance();
    service->XremoveControlCommandListener(this);
    service->XstopService();
    service->stopThread(C_ServiceStopLimitMs);
    service->XsetProjectGroupTakenCallback(nullptr);
    service->XstopClient();
    started = false;
}

// ---- The request pattern -------------------------------------------------------------------

DravikNetwork::Answer DravikNetwork::xrequest(const MsgRequest::Dispatch& dispatch_with, bool takes_recall, int* recall)
{
    const int limit = reply_wait_limit_ms.load();
    // Written by the answer hook on the handler's thread; read once the request is gone,
    // whose end waits for a hook that runs.
    int taken = -1;
    MsgOutcome outcome;
    {
        // A request of its own: the requests of other connections are sent and waited for
        // beside it, and an answer can only ever reach the request that sent its message.
        MsgRequest request;
        MsgRequest::AnswerHook hook;
        if (takes_recall)
        {
            // On the handler's thread, right after it handled the message: a recall that the
            // handling asked for is this request's.
            hook = [this, &taken](std::unique_ptr<Msg>&) {
                if (preset_recall_pending.exchange(false))
                    taken = pending_preset.load();
            };
        }
        request.begin(std::move(hook));
        const int status = request.send(dispatch_with);
        outcome = request.wait(std::chrono::milliseconds(limit));
        outcome.status = status;
    }
    Answer answer;
    answer.status = outcome.status;
    if (answer.status != DISPATCH_QUEUED)
        return answer;
    answer.answered = outcome.answered_all();
    if (taken >= 0)
    {
        if (answer.answered && recall != nullptr)
            *recall = taken;
        else
        {
            // The request ended without its answer after all: the mark waits for the next.
            pending_preset.store(taken);
            preset_recall_pending.store(true);
        }
    }
    if (answer.answered)
    {
        answer.result = outcome.result;
        answer.value = std::move(outcome.value);
    }
    else if (outcome.end == MSG_WAIT_DROPPED)
        DebugMsg::print_console("DravikNetwork: the handler dropped the request without an answer");
    else
        DebugMsg::print_console("DravikNetwork: no answer within ", limit, " ms");
    return answer;
}

void DravikNetwork::receive_response(std::unique_ptr<Msg>& msg)
{
    msg.reset();
}

// ---- Requests on the control port --------------------------------------------------------

void DravikNetwork::XProcessTCPCommandTarget(OrvaneDravikCommandID command, const char* target, uint32_t targetLength,
                                             const char* data, uint32_t dataLength, XDravikMessage* reply)
{
    if (target == nullptr || reply == nullptr || !reply_fits(command, reply))
        return;
    const std::string key(target, targetLength);
    if (command <= DravikCommand_Any || command >= DravikCommand_Count)
        return;
    if (command == DravikCommand_Set || command == DravikCommand_SetStr || command == DravikCommand_Upload)
        DebugMsg::print_console("Command: ", XDravikMessage::C_protocolCommand[command],
                                "               Target: ", key);

    DataModelContainer* model = DataModelContainer::GetInstance();
    const bool read = is_read_command(command);
    DataModelValue value;
    if (!read && model->get_data_type(key) == DATA_BYTE_QUEUE)
    {
        // The hardware handler drops a request for a queue key without changing it; it is
        // given the request's bytes alone, not a copy of the queue's whole content.
        value = DataModelVector(bytes_of(data, dataLength));
    }
    else if (!read)
    {
        // Data that is no value of the key's type gives a blank value: the request reaches
        // the key's handler without a value, and the handler's classes store nothing of it
        // (the data model's range check takes no blank for a typed key) or re-apply the
        // key's current value.
        value = model->vector_to_variant(key, bytes_of(data, dataLength));
    }

    int recall = -1;
    const Answer answer = xrequest(
        [&](MsgCallback callback) {
            if (read)
                return dispatch(std::move(callback), command, key);
            return dispatch(SET_DATA_NOTIFY, std::move(callback), command, key, value);
        },
        command == DravikCommand_Set, &recall);

    if (answer.status != DISPATCH_QUEUED)
    {
        DebugMsg::print_console("Replying for undispatchable message");
        if (answers_refusal(command))
            set_segment_result(reply, answer.status == DISPATCH_NO_HANDLER ? C_ResultNoHandler
                                                                              : C_ResultNotAccepted);
        return;
    }
    if (!answer.answered)
    {
        set_segment_result(reply, C_ResultNotAccepted);
        return;
    }

    const bool blank = answer.value.which() == VALUE_BLANK;
    // The key as the reply's text only for the replies that carry it: a write's does not.
    const auto target_text = [&key] { return juce::String(key); };
    switch (command)
    {
        case DravikCommand_Get:
        {
            if (blank)
            {
                set_segment_result(reply, C_ResultBlank);
                break;
            }
            int number = 0;
            // An int is sent as it is; other kinds go through their text, which the reply
            // reads a whole number from.
            if (answer.value.which() == VALUE_INT)
                number = boost::get<int>(answer.value);
            else
                Util::ascii_vector_to_int(DataModelContainer::variant_to_vector(answer.value), number);
            set_segment_result(reply, answer.result);
            static_cast<XDravikNumericMessage*>(reply)->XaddNumericSegment(DravikCommand_Get, target_text(), number);
            break;
        }
        case DravikCommand_GetStr:
        {
            if (blank)
            {
                set_segment_result(reply, C_ResultBlank);
                break;
            }
            const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(answer.value);
            set_segment_result(reply, answer.result);
            static_cast<XDravikStringMessage*>(reply)->XaddStringSegment(
                DravikCommand_GetStr, target_text(),
                juce::String::fromUTF8(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
            break;
        }
        case DravikCommand_Download:
        {
            if (blank)
            {
                set_segment_result(reply, C_ResultBlank);
                break;
            }
            const std::vector<unsigned char> bytes = DataModelContainer::variant_to_vector(answer.value);
            set_segment_result(reply, answer.result);
            static_cast<XDravikBinaryMessage*>(reply)->XaddBinarySegment(DravikCommand_Download, target_text(),
                                                                          bytes.data(),
                                                                          static_cast<uint32_t>(bytes.size()));
            break;
        }
        case DravikCommand_Set:
            xrun_preset_recall(recall);
            set_segment_result(reply, answer.result);
            break;
        case DravikCommand_SetStr:
        case DravikCommand_Upload:
        case DravikCommand_Run:
            set_segment_result(reply, answer.result);
            break;
        default:
            break;
    }
}

void DravikNetwork::xrun_preset_recall(int preset)
{
    if (preset < 0 || preset > C_LastPreset)
        return;
    DravikPlatformLogic* logic = xboard();
    if (logic == nullptr)
        return;
    logic->frontpanel_write_status(C_PresetRecallPanelStatus);
    logic->preset_recall(preset, false);
    logic->frontpanel_write_status(0);
}

// ---- Device-level requests -------------------------------------------------------------------

void DravikNetwork::xawait_restart()
{
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(100));
}

void DravikNetwork::XProcessDeviceReset()
{
    if (DravikPlatformLogic* logic = xboard())
        logic->sys_reset();
    xawait_restart();
}

void DravikNetwork::XProcessDeviceEthernetSetup(const uint8_t* ipAddress, const uint8_t* gateway,
                                                const uint8_t* subnetMask, bool dhcpEnabled, const uint8_t* dnsServer)
{
    if (ipAddress == nullptr || gateway == nullptr || subnetMask == nullptr || dnsServer == nullptr)
        return;
    std::vector<unsigned char> bytes;
    bytes.reserve(17);
    bytes.insert(bytes.end(), ipAddress, ipAddress + 4);
    bytes.insert(bytes.end(), gateway, gateway + 4);
    bytes.insert(bytes.end(), subnetMask, subnetMask + 4);
    bytes.push_back(dhcpEnabled ? 1 : 0);
    bytes.insert(bytes.end(), dnsServer, dnsServer + 4);

    DataModelValue value = DataModelContainer::GetInstance()->vector_to_variant(C_NetworkConfigKey, bytes);
    // The request came by UDP: there is no one to answer.
    xrequest([&](MsgCallback callback) {
        return dispatch(SET_DATA_NOTIFY, std::move(callback), DravikCommand_Upload, C_NetworkConfigKey, value);
    });
}

void DravikNetwork::XClearAllGroupDeviceRequest()
{
    // The old group needs nothing of the front end: the service keeps it, and the stored copy
    // is replaced by the new group. The network GPIO service rereads its configuration once
    // the service has taken the message (start).
}

void DravikNetwork::XUpdateGroupDeviceRequest(const uint64_t* deviceIDs, int count)
{
    std::vector<unsigned char> bytes;
    for (int i = 0; deviceIDs != nullptr && i < count; ++i)
    {
        DebugMsg::print_console(deviceIDs[i]);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(deviceIDs[i] >> shift));
    }
    DataModelContainer::GetInstance()->set_data(SET_DATA_SILENT, C_GroupKey, DataModelValue(DataModelVector(bytes)));
}
