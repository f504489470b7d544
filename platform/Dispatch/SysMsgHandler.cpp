#include "Dispatch/SysMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"

#include <exception>

namespace
{
const orvane_linux::thread_arg C_SysThreadArg{"SYS", 0, 17, SCHED_RR, false, 16384};

bool is_write(OrvaneDravikCommandID cmd)
{
    return cmd == DravikCommand_Set || cmd == DravikCommand_SetStr || cmd == DravikCommand_Upload;
}
} // namespace

SysMsgHandler::SysMsgHandler() : MsgHandler(C_SysThreadArg), command_map(10)
{
    command_map.max_load_factor(1.0f);
}

SysMsgHandler::~SysMsgHandler() = default;

SysMsgHandler* SysMsgHandler::GetInstance()
{
    static SysMsgHandler* instance = new SysMsgHandler();
    return instance;
}

void SysMsgHandler::run()
{
    while (!stopping.load())
        run_cycle(C_QueueWaitMs);
}

void SysMsgHandler::stop_thread()
{
    stopping.store(true);
    wakeup();
    join();
}

void SysMsgHandler::run_cycle(int waitMs)
{
    wait(waitMs);
    const auto pass = begin_pass();
    drain([this](std::unique_ptr<Msg>& msg) { handle(msg, true); },
          [this](std::unique_ptr<Msg>& msg) { handle(msg, false); });
}

bool SysMsgHandler::serve_read(std::unique_ptr<Msg>& msg)
{
    return serve_read_between_passes(msg, [this](std::unique_ptr<Msg>& read) {
        const Factory factory = factory_of(read->target);
        if (factory == nullptr)
            return false;
        // A command object says whether its read is the stored value; one that reads the
        // board or builds its answer is left to the thread.
        std::unique_ptr<ISysMsg> command(factory());
        if (!command->reads_stored_value())
            return false;
        handle(read, *command, true);
        return true;
    });
}

void SysMsgHandler::handle(std::unique_ptr<Msg>& msg, bool read)
{
    const Factory factory = factory_of(msg->target);
    if (factory == nullptr)
    {
        msg->result = SYS_MSG_NO_COMMAND;
        return;
    }
    if (is_write(msg->cmd) && !is_acceptable_sys_value(msg->target, msg->value))
    {
        DebugMsg::print_console("SysMsgHandler: value refused for ", msg->target);
        msg->result = SYS_MSG_REFUSED;
        return;
    }

    std::unique_ptr<ISysMsg> command(factory());
    handle(msg, *command, read);
}

void SysMsgHandler::handle(std::unique_ptr<Msg>& msg, ISysMsg& command, bool read)
{
    try
    {
        if (read)
            command.answer_read(msg);
        else
            command.process(msg);
    }
    catch (const std::exception& e)
    {
        // A command must not take the thread, and with it every later system message, down.
        DebugMsg::print_console("SysMsgHandler::run: ", msg ? msg->target : std::string(), ": ", e.what());
        if (msg)
            msg->result = SYS_MSG_FAILED;
    }
    catch (const char* e)
    {
        DebugMsg::print_console("SysMsgHandler::run: ", msg ? msg->target : std::string(), ": ", e);
        if (msg)
            msg->result = SYS_MSG_FAILED;
    }
}

SysMsgHandler::Factory SysMsgHandler::factory_of(const std::string& key)
{
    std::shared_lock<std::shared_mutex> lock(map_mutex);
    auto it = command_map.find(key);
    return it == command_map.end() ? nullptr : it->second;
}

void SysMsgHandler::set_handler(const std::string& key, Factory factory)
{
    std::unique_lock<std::shared_mutex> lock(map_mutex);
    command_map[key] = factory;
}

bool SysMsgHandler::is_valid(const std::string& key)
{
    return factory_of(key) != nullptr;
}

void SysMsgHandler::clear_user_data()
{
    DataModelContainer::GetInstance()->clear(CREATION_MODEL_TABLE);
}
