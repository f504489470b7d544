#pragma once
// The handler thread of the system keys (handler type 1). The dispatcher queues every message
// for such a key here; the handler looks the key up in its command map, makes a fresh command
// object of the key's class, lets it act on the message and answers the message through its
// reply callback. Messages are handled strictly one after another, so a command that blocks
// (a firmware hand-over, a netlist load) holds up every later system message.
//
// A message whose key has no command is destroyed without a reply; the asker learns of it from
// its reply callback going unanswered (Dispatch/MsgRequest.h).
#include "Dispatch/MsgHandler.h"
#include "Dispatch/SysCommand.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

class SysMsgHandler : public MsgHandler
{
public:
    using Factory = SysMsgFactory;

    /** The one handler, created on the first call: a thread "SYS" on core 0, SCHED_RR
        priority 17, 16 KiB stack, with an empty command map. The daemon's start-up starts its
        thread after the hardware handler's. */
    static SysMsgHandler* GetInstance();
    /** Deletes the daemon's handler (its thread, when it runs, stopped first): the next
        GetInstance() makes a new one. The daemon never does; a test does, so that the next
        test meets the handler a new run of the daemon would. Nothing may use the handler
        meanwhile. */
    static void ClearInstance();
    ~SysMsgHandler() override;

    /** The thread body: waits up to C_QueueWaitMs for messages, then handles the batch queued
        by then. */
    void run() override;

    /** A new command object of class T, for the factory table. */
    template <typename T>
    static ISysMsg* make()
    {
        return new T();
    }

    /** Names the command class that serves a key (the system-structure step of the start-up,
        before the thread runs); a later call for the same key replaces the factory, and a
        null factory leaves the key without command. */
    void set_handler(const std::string& key, Factory factory);
    /** True when a command serves the key. */
    bool is_valid(const std::string& key);
    /** Resets every key created from the model table to its default. */
    void clear_user_data();

    /** Ends the thread's loop after its current batch and waits for it (the daemon never
        does; tests do, so that nothing runs while the process winds down). */
    void stop_thread();

    /** The longest wait of the thread for a message. */
    static constexpr int C_QueueWaitMs = 8;

protected:
    SysMsgHandler();
    /** Waits up to waitMs for messages, then handles and answers the batch queued by then. */
    void run_cycle(int waitMs);

private:
    /** Serves one message by its key's command; a failure the command throws is logged and
        answered. A message whose key has no command is destroyed here. */
    void handle(std::unique_ptr<Msg>& msg);
    Factory factory_of(const std::string& key);

    /** Shared by the lookups; held alone only to register a command. */
    std::shared_mutex map_mutex;
    std::unordered_map<std::string, Factory> command_map;
    std::atomic<bool> stopping{false};
};
