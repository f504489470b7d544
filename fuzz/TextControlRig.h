#pragma once
// The text control as the daemon runs it, without its socket: the data-model keys of a small
// netlist, one handler thread that serves reads and writes of DSP and system keys on the
// data model as the daemon's handlers do, and a text control object with a board that
// records instead of acting. Made once per process.
#include "FuzzSupport.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgHandler.h"
#include "Services/Dravik3rdPartyControl.h"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace dravik::fuzz
{
/** Keys of the small netlist the seeds name. */
inline const std::vector<std::string>& textControlKeys()
{
    static const std::vector<std::string> keys = {
        "/DSP/Gain_0/12/5/3/0/9", "/DSP/Mute_0/13/1/3/0/2", "/DSP/Filter_0/14/5/0/0/4",
        "/DSP/Level_0/15/1/0/0/1", "/DSP/Slope_0/16/5/1/0/5",
    };
    return keys;
}

class TextControlHandler : public MsgHandler
{
public:
    TextControlHandler() : MsgHandler(orvane_linux::thread_arg{"FuzzModel", 0, 17, SCHED_RR, false, 16384}) {}

    void run() override
    {
        for (;;)
        {
            wait(5);
            drain([](std::unique_ptr<Msg>& msg) {
                DataModelContainer* data = DataModelContainer::GetInstance();
                if (msg->cmd == DravikCommand_Set)
                {
                    data->set_data(msg->mode, msg->target, msg->value);
                    if (!(data->get_data(msg->target) == msg->value))
                        msg->result = 14;
                }
                else if (msg->cmd == DravikCommand_Get)
                    msg->value = data->get_data(msg->target);
                else
                    msg->result = 13;
            });
        }
    }
};

/** Presets 1 to 3 exist (0-based 0 to 2), named "A", "B", "C"; nothing is carried out. */
class TextControlBoard : public Dravik3rdPartyBoard
{
public:
    bool have_password() override { return false; }
    void sys_reset() override {}
    bool is_preset_enable(int index) override { return index >= 0 && index < 3; }
    int find_preset_name(const std::string& name) override
    {
        return name == "A" ? 0 : name == "B" ? 1 : name == "C" ? 2 : -1;
    }
    void add_thirdparty_subscription(const std::string&) override {}
    void remove_thirdparty_subscription(const std::string&) override {}
};

class NullTransport : public Dravik3rdPartyTransport
{
public:
    bool send_to_connection(int, const std::string&) override { return true; }
    bool broadcast(const std::string&) override { return true; }
};

/** The one text control of the process, its keys created and its handler running. */
inline Dravik3rdPartyControl& textControl()
{
    static Dravik3rdPartyControl* control = [] {
        prepareProcess();
        DataModelContainer* data = DataModelContainer::GetInstance();
        for (const std::string& key : textControlKeys())
            data->create(key, -100000, 100000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        data->create("/Dev/Password", std::string(), std::string(), std::string(), DATA_STRING, true,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create("/Dev/CurrentPreset", 0, 199, 0, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        data->enable_listeners();
        // Never destroyed: its thread waits on the queue's condition for as long as the
        // process lives, and a condition destroyed under a waiter blocks the exit.
        static TextControlHandler* handler = new TextControlHandler();
        MsgDispatcher::set_handler_source(HANDLER_DSP, [] { return static_cast<MsgHandler*>(handler); });
        MsgDispatcher::set_handler_source(HANDLER_SYS, [] { return static_cast<MsgHandler*>(handler); });
        handler->start(nullptr);
        static TextControlBoard board;
        static NullTransport transport;
        auto* made = new Dravik3rdPartyControl(&board, &transport);
        // The handler answers at once; a line that still waits this long has hung.
        made->set_reply_wait_limit(std::chrono::milliseconds(5000));
        return made;
    }();
    return *control;
}

/** The error codes a reply may carry. */
inline bool knownError(int code)
{
    static const std::set<int> codes = {
        THIRDPARTY_ERR_UNKNOWN_COMMAND, THIRDPARTY_ERR_ARGUMENTS, THIRDPARTY_ERR_VALUE_KIND,
        THIRDPARTY_ERR_UNKNOWN_OBJECT, THIRDPARTY_ERR_INVALID_VALUE, THIRDPARTY_ERR_NOT_SUBSCRIBED,
        THIRDPARTY_ERR_WRONG_PASSWORD, THIRDPARTY_ERR_LOGIN_REQUIRED, THIRDPARTY_ERR_NOT_ENABLED,
        THIRDPARTY_ERR_UNKNOWN_GROUP, THIRDPARTY_ERR_ALREADY_IN_GROUP, THIRDPARTY_ERR_NOT_IN_GROUP,
        THIRDPARTY_ERR_CANNOT_JOIN, THIRDPARTY_ERR_PRESET_NUMBER, THIRDPARTY_ERR_PRESET_NAME,
        THIRDPARTY_ERR_HANDLER_FAILED,
    };
    return codes.count(code) != 0;
}

/** Sends one line (without its CR) on the connection and checks the reply's form; the
    reply. A REBOOT line is not sent: the device would wait for its restart for ever. */
inline std::string sendLine(Dravik3rdPartyControl& control, int connection, const std::string& line)
{
    const std::string framed = line + "\r";
    Dravik3rdPartyPacketContent content;
    if (Dravik3rdPartyControl::parse_packet(reinterpret_cast<const uint8_t*>(framed.data()), framed.size(), content) == 0
        && content.command == "REBOOT")
        return {};

    const auto started = std::chrono::steady_clock::now();
    const std::string reply = control.process_line(connection, framed);
    DRAVIK_FUZZ_CHECK(std::chrono::steady_clock::now() - started < std::chrono::seconds(4),
                      "a line is answered without waiting out the handler limit");
    if (reply.empty())
        return reply;
    DRAVIK_FUZZ_CHECK(reply.back() == '\r', "a reply ends with CR");
    DRAVIK_FUZZ_CHECK(reply.size() <= 1024, "a reply fits the connection's reply block");
    if (reply.compare(0, 6, "ERROR=") == 0)
    {
        const std::string digits = reply.substr(6, reply.size() - 7);
        DRAVIK_FUZZ_CHECK(!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos
                              && knownError(std::stoi(digits)),
                          "an error reply carries a known code: " + reply);
    }
    return reply;
}
} // namespace dravik::fuzz
