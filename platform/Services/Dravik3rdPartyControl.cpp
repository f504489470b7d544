// The text control object: its start, the per-connection session (login, keep-alive, push
// interval, device information, reboot), the processing of one line and the console
// diagnostics. The grammar, the control objects and the commands on them have units of their
// own.
#include "Services/Dravik3rdPartyControl.h"

#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Utility/DaemonInstance.h"
#include "Utility/Log.h"
#include "Utility/Util.h"
#include "board/XDeviceIo.h"

#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace
{
const char* const C_PasswordKey = "/Dev/Password";
const char* const C_IpKey = "/Sys/Ip";
const char* const C_DhcpKey = "/Sys/Dhcp";
const char* const C_NameKey = "/Dev/Name";

orvane_linux::thread_arg thread_args()
{
    return orvane_linux::thread_arg{"Thirdparty", 0, 17, SCHED_RR, false, 16384};
}

} // namespace

// ---- The daemon's board and transport -----------------------------------------------------------

bool Dravik3rdPartyDaemonBoard::have_password()
{
    return !DataModelContainer::GetInstance()->get_data_to_str(C_PasswordKey).empty();
}

void Dravik3rdPartyDaemonBoard::sys_reset()
{
    auto* logic = dynamic_cast<DravikPlatformLogic*>(HwMsgHandler::get_board_logic());
    if (logic != nullptr)
        logic->sys_reset();
    else
    {
        DebugMsg::print_console("Remote Reset.");
        dravik::io::runShell("SysReset");
    }
}

// Presets are the board logic's: it alone knows the preset files' layout and refuses damaged ones.
bool Dravik3rdPartyDaemonBoard::is_preset_enable(int index)
{
    return DravikPlatformLogic::is_preset_enable(index);
}

int Dravik3rdPartyDaemonBoard::find_preset_name(const std::string& name)
{
    return DravikPlatformLogic::find_preset_name(name);
}

void Dravik3rdPartyDaemonBoard::add_thirdparty_subscription(const std::string& key)
{
    DspMsgHandler::GetInstance()->add_thirdparty_subscription(key);
}

void Dravik3rdPartyDaemonBoard::remove_thirdparty_subscription(const std::string& key)
{
    DspMsgHandler::GetInstance()->remove_thirdparty_subscription(key);
}

bool Dravik3rdPartyServiceTransport::send_to_connection(int conn_id, const std::string& bytes)
{
    return XDravik3rdPartyControlService::XgetInstance()->XtcpSendMessage(conn_id, bytes.data(),
                                                                          static_cast<unsigned int>(bytes.size()));
}

bool Dravik3rdPartyServiceTransport::broadcast(const std::string& bytes)
{
    return XDravik3rdPartyControlService::XgetInstance()->XudpSendBroadcastMessage(bytes.data(),
                                                                                   static_cast<unsigned int>(bytes.size()));
}

// ---- Life ----------------------------------------------------------------------------------------

namespace
{
DaemonInstance<Dravik3rdPartyControl> g_instance;
} // namespace

Dravik3rdPartyControl* Dravik3rdPartyControl::GetInstance()
{
    return g_instance.get([] { return new Dravik3rdPartyControl(); });
}

void Dravik3rdPartyControl::ClearInstance()
{
    delete g_instance.take();
}

Dravik3rdPartyControl::Dravik3rdPartyControl(Dravik3rdPartyBoard* ownBoard, Dravik3rdPartyTransport* ownTransport)
    : orvane_linux::Thread(thread_args()),
      board(ownBoard != nullptr ? ownBoard : &own_board),
      transport(ownTransport != nullptr ? ownTransport : &own_transport),
      config(std::make_shared<Config>()),
      listener_link(std::make_shared<ListenerLink>())
{
    listener_link->owner = this;
}

Dravik3rdPartyControl::~Dravik3rdPartyControl()
{
    {
        std::lock_guard<std::mutex> guard(listener_link->mutex);
        listener_link->owner = nullptr;
    }
    if (service_started)
    {
        XDravik3rdPartyControlService* service = XDravik3rdPartyControlService::XgetInstance();
        service->XremoveDravik3rdPartyControlCommandListener(this);
        service->XstopService();
        service->stopThread(10000);
    }
    stop_thread();
}

std::vector<int> Dravik3rdPartyControl::start_service()
{
    XDravik3rdPartyControlService* service = XDravik3rdPartyControlService::XgetInstance();
    service->XaddDravik3rdPartyControlCommandListener(this);
    juce::Array<int> failed;
    service->XstartService(failed);
    service->startThread();
    service_started = true;
    start_push_loop();
    return std::vector<int>(failed.begin(), failed.end());
}

void Dravik3rdPartyControl::start_push_loop()
{
    if (thread_started)
        return;
    {
        std::lock_guard<std::mutex> lock(loop_mutex);
        loop_stopping = false;
    }
    start(nullptr);
    thread_started = true;
}

std::shared_ptr<const Dravik3rdPartyControl::Config> Dravik3rdPartyControl::config_snapshot()
{
    std::lock_guard<std::mutex> lock(config_mutex);
    return config;
}

// ---- Sessions ----------------------------------------------------------------------------------

void Dravik3rdPartyControl::XDravik3rdPartyConnectionDetected(int connID)
{
    DebugMsg::print_console("Dravik3rdPaty Connection Detected");
    std::lock_guard<std::mutex> subscriptions(subscription_mutex);
    std::lock_guard<std::mutex> groups(group_mutex);
    try
    {
        login_map.emplace(connID, 0);
    }
    catch (const std::exception&)
    {
        DebugMsg::print_console("3rdPartyControl - Error creating login map for ConnID = ", connID);
    }
    try
    {
        subscription_map.emplace(connID, Dravik3rdPartyControlSubscription());
    }
    catch (const std::exception&)
    {
        DebugMsg::print_console("3rdPartyControl - Error creating subscription map for ConnID = ", connID);
    }
    try
    {
        group_map.emplace(connID, Dravik3rdPartyControlGroup());
    }
    catch (const std::exception&)
    {
        DebugMsg::print_console("3rdPartyControl - Error creating group map for ConnID = ", connID);
    }
}

void Dravik3rdPartyControl::XDravik3rdPartyConnectionDisconnected(int connID)
{
    DebugMsg::print_console("Dravik3rdPaty Disconnection Detected");
    const std::shared_ptr<const Config> current = config_snapshot();
    std::lock_guard<std::mutex> subscriptions(subscription_mutex);
    std::lock_guard<std::mutex> groups(group_mutex);
    const auto connection = subscription_map.find(connID);
    if (connection != subscription_map.end())
    {
        const Dravik3rdPartyControlSubscription ended = std::move(connection->second);
        subscription_map.erase(connection);
        for (const auto& subscription : ended)
            release_polling_if_unused(*current, subscription.first);
    }
    group_map.erase(connID);
    login_map.erase(connID);
}

void Dravik3rdPartyControl::ensure_session(int connID)
{
    // A connection that was open across a configuration reload lost its state with it; it
    // starts again as a fresh, logged-out session.
    std::lock_guard<std::mutex> subscriptions(subscription_mutex);
    std::lock_guard<std::mutex> groups(group_mutex);
    login_map.emplace(connID, 0);
    subscription_map.emplace(connID, Dravik3rdPartyControlSubscription());
    group_map.emplace(connID, Dravik3rdPartyControlGroup());
}

// ---- One line ----------------------------------------------------------------------------------

void Dravik3rdPartyControl::XProcessDravik3rdPartyControlCommand(int connID, const char* data, unsigned int length,
                                                                 char* reply, unsigned int replySize,
                                                                 unsigned int& replyLength)
{
    replyLength = 0;
    const std::string text = process_line(connID, reinterpret_cast<const uint8_t*>(data), length, replySize);
    if (text.empty() || reply == nullptr || text.size() > replySize)
        return;
    std::memcpy(reply, text.data(), text.size());
    replyLength = static_cast<unsigned int>(text.size());
}

bool Dravik3rdPartyControl::holds_line_alone(const std::string& command)
{
    // A step or toggle reads the value and writes one computed from it; a reboot ends every
    // line.
    return command == "INC" || command == "INCRAW" || command == "DEC" || command == "DECRAW" ||
           command == "TOGGLE" || command == "REBOOT";
}

std::string Dravik3rdPartyControl::process_line(int connID, const uint8_t* data, size_t length, size_t replyLimit)
{
    DebugMsg::print_console("3rd process, commandSize = ", length);

    Dravik3rdPartyPacketContent content;
    int result = parse_packet(data, length, content);
    content.conn_id = connID;
    if (result == 0)
    {
        std::shared_lock<LineLock> shared(line_lock, std::defer_lock);
        std::unique_lock<LineLock> alone(line_lock, std::defer_lock);
        if (holds_line_alone(content.command))
            alone.lock();
        else
            shared.lock();
        ensure_session(connID);
        if (content.command != "LOGIN" && content.command != "KEEPALIVE")
        {
            bool loggedIn = false;
            {
                std::lock_guard<std::mutex> groups(group_mutex);
                const auto entry = login_map.find(connID);
                loggedIn = entry != login_map.end() && entry->second != 0;
            }
            if (!loggedIn && board->have_password())
                result = THIRDPARTY_ERR_LOGIN_REQUIRED;
        }
        if (result == 0)
            result = dispatch_line(content);
    }

    std::string reply;
    switch (result)
    {
    case THIRDPARTY_REPLY_OK:
        reply = "OK\r";
        break;
    case THIRDPARTY_REPLY_NONE:
        break;
    case THIRDPARTY_REPLY_VALUE:
        reply = content.control_object + "=" + content.reply + "\r";
        break;
    case THIRDPARTY_REPLY_TEXT:
        reply = content.reply;
        break;
    default:
        reply = "ERROR=" + std::to_string(result) + "\r";
        break;
    }
    if (reply.empty())
        return reply;
    // A reply that does not fit the service's buffer is dropped.
    if (reply.size() > replyLimit)
        return std::string();
    DebugMsg::print_console("reply string = ", reply);
    return reply;
}

int Dravik3rdPartyControl::dispatch_line(Dravik3rdPartyPacketContent& content)
{
    const std::string& command = content.command;
    if (command == "SET" || command == "SETRAW" || command == "GET" || command == "GETRAW" || command == "INC" ||
        command == "INCRAW" || command == "DEC" || command == "DECRAW" || command == "TOGGLE")
        return control_commands_handler(content);
    if (command == "PRESET")
        return preset_handler(content);
    if (command == "CREATE" || command == "REMOVE" || command == "JOIN" || command == "LEAVE")
        return group_commands_handler(content);
    if (command == "SUBSCRIBE" || command == "UNSUBSCRIBE")
        return subscription_commands_handler(content);
    if (command == "REBOOT")
    {
        board->sys_reset();
        park_forever();
    }
    if (command == "STATUS" || command == "LS" || command == "LG" || command == "LC")
        return internal_commands_handler(command);
    return system_commands_handler(content);
}

void Dravik3rdPartyControl::park_forever()
{
    // The device is restarting: this line keeps the line lock to itself, so no other line
    // starts before the restart, and it is never answered.
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}

// ---- Session commands ----------------------------------------------------------------------------

std::string Dravik3rdPartyControl::devinfo_text()
{
    DataModelContainer* data = DataModelContainer::GetInstance();
    return "IP=\"" + data->get_data_to_str(C_IpKey) + "\"\r" + "DHCP=\"" + (data->get_data_to_bool(C_DhcpKey) ? "1" : "0") +
           "\"\r" + "DevName=\"" + data->get_data_to_str(C_NameKey) + "\"\r";
}

int Dravik3rdPartyControl::system_commands_handler(Dravik3rdPartyPacketContent& content)
{
    const std::string& command = content.command;
    if (command == "LOGIN")
    {
        std::string password = content.value;
        for (char& c : password)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (password != DataModelContainer::GetInstance()->get_data_to_str(C_PasswordKey))
            return THIRDPARTY_ERR_WRONG_PASSWORD;
        std::lock_guard<std::mutex> groups(group_mutex);
        login_map[content.conn_id] = 1;
        return THIRDPARTY_REPLY_OK;
    }
    if (command == "KEEPALIVE")
        return THIRDPARTY_REPLY_NONE;
    if (command == "HEARTBEAT")
        return THIRDPARTY_REPLY_OK;
    if (command == "INTERVAL")
    {
        // Leading digits as an unsigned number ("2.5" is 2). A negative number is no interval:
        // read as unsigned it would become a pause of weeks.
        uint32_t interval = C_DefaultPushInterval;
        errno = 0;
        char* end = nullptr;
        const char* text = content.value.c_str();
        const unsigned long long number = std::strtoull(text, &end, 10);
        if (end == text || errno == ERANGE || content.value[0] == '-' || number > std::numeric_limits<uint32_t>::max())
            DebugMsg::print_console("INTERVAL ERROR");
        else
            interval = static_cast<uint32_t>(number);
        push_interval.store(interval);
        return THIRDPARTY_REPLY_OK;
    }
    if (command == "REFRESH")
    {
        std::vector<Outgoing> outgoing;
        {
            std::lock_guard<std::mutex> values(values_mutex);
            for (const auto& cached : current_values)
                outgoing.push_back(Outgoing{false, content.conn_id, cached.first, cached.second.value});
        }
        send_all(outgoing);
        return THIRDPARTY_REPLY_NONE;
    }
    if (command == "DEVINFO")
    {
        content.reply = devinfo_text();
        return THIRDPARTY_REPLY_TEXT;
    }
    return THIRDPARTY_ERR_UNKNOWN_COMMAND;
}

// ---- Console diagnostics ---------------------------------------------------------------------------

int Dravik3rdPartyControl::internal_commands_handler(const std::string& command)
{
    if (command == "LC")
    {
        const std::shared_ptr<const Config> current = config_snapshot();
        DebugMsg::print_console("Total # of controls: ", current->controls.size());
        for (const auto& control : current->controls)
            DebugMsg::print_console(control.first);
        return THIRDPARTY_REPLY_OK;
    }
    if (command == "LS")
    {
        std::lock_guard<std::mutex> subscriptions(subscription_mutex);
        for (const auto& connection : subscription_map)
        {
            DebugMsg::print_console("Connection ID = ", connection.first);
            for (const auto& subscription : connection.second)
                DebugMsg::print_console("     [", subscription.first, "]");
        }
        return THIRDPARTY_REPLY_OK;
    }
    if (command == "LG")
    {
        std::lock_guard<std::mutex> groups(group_mutex);
        for (const auto& connection : group_map)
        {
            DebugMsg::print_console("Connection ID = ", connection.first);
            for (const auto& group : connection.second)
            {
                DebugMsg::print_console("     [", group.first, "]");
                for (const auto& member : group.second)
                    DebugMsg::print_console("        ", member);
            }
        }
        return THIRDPARTY_REPLY_OK;
    }
    return THIRDPARTY_REPLY_OK;
}
