/*
 * Carries out system messages on one thread: each cycle waits on the queue, then drains it through
 * handle, which finds the key's factory, makes a command and lets it process the message. The
 * command map may be read from other threads too, so a shared mutex guards it. Stopping goes
 * through an atomic flag that the loop tests between cycles.
 */
#include "Dispatch/SysMsgHandler.h"

#include "DataModel/DataModelContainer.h"
#include "Utility/DaemonInstance.h"
#include "Utility/Log.h"

#include <exception>

namespace
{
const orvane_linux::thread_arg C_SysThreadArg{"SYS", 0, 17, SCHED_RR, false, 16384};
} // namespace

SysMsgHandler::SysMsgHandler() : MsgHandler(C_SysThreadArg), command_map(10)
{
    command_map.max_load_factor(1.0f);
}

SysMsgHandler::~SysMsgHandler() = default;

namespace
{
DaemonInstance<SysMsgHandler> g_instance;
} // namespace

SysMsgHandler* SysMsgHandler::GetInstance()
{
    return g_instance.get([] { return new SysMsgHandler(); });
}

void SysMsgHandler::ClearInstance()
{
    SysMsgHandler* instance = g_instance.take();
    if (instance == nullptr)
        return;
    // Skipped when the thread never ran or was already told to stop, so it is not joined a second
    // time.
    if (instance->is_started() && !instance->stopping.load())
        instance->stop_thread();
    delete instance;
}

void SysMsgHandler::run()
{
    while (!stopping.load())
        run_cycle(C_QueueWaitMs);
}

void SysMsgHandler::stop_thread()
{
    // Set before the wake-up, so that the woken thread finds the flag at its next loop test
    // instead of waiting again.
    stopping.store(true);
    wakeup();
    join();
}

void SysMsgHandler::run_cycle(int waitMs)
{
    wait(waitMs);
    const auto pass = begin_pass();
    drain([this](std::unique_ptr<Msg>& msg) { handle(msg); });
}

void SysMsgHandler::handle(std::unique_ptr<Msg>& msg)
{
    const Factory factory = factory_of(msg->target);
    if (factory == nullptr)
    {
        // Destroying the message also destroys its reply callback; for a MsgRequest that reports a
        // drop and ends the wait early.
        msg.reset();
        return;
    }
    std::unique_ptr<ISysMsg> command(factory());
    try
    {
        command->process(msg);
    }
    catch (const std::exception& e)
    {
        // A command must not take the thread, and with it every later system message, down.
        DebugMsg::print_console("SysMsgHandler::run: ", msg ? msg->target : std::string(), ": ", e.what());
        // The command gets the pointer by reference and may have emptied it before throwing.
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
    // Held for the lookup only, so a long-running command does not block set_handler.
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
