#pragma once
// What the text control tests share: a device root of their own, control-object files built
// record by record, a board and a transport that record what the text control asks of them,
// and a handler thread that carries requests out on the data model as the DSP and system
// handlers do (and can be made to fail or to drop a request).
#include "DataModel/DataModelContainer.h"
#include "DataModelTestRoot.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgHandler.h"
#include "Services/Dravik3rdPartyControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace textcontrol
{
/** One 128-byte record of "./data/dravik_thirdparty". */
struct ObjectRecord
{
    std::string name;
    uint8_t flags = 0;
    uint8_t table = 0;
    uint8_t decimals = 0;
    int32_t scale = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    std::string key;
    /** Written as the design software writes an unused record: all 0xFF. */
    bool unused = false;
};

inline uint8_t flags_of(int form, bool toggle, bool step)
{
    return static_cast<uint8_t>(form << 2 | (step ? 2 : 0) | (toggle ? 1 : 0));
}

inline void put_be32(std::vector<uint8_t>& bytes, size_t offset, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    bytes[offset] = static_cast<uint8_t>(v >> 24);
    bytes[offset + 1] = static_cast<uint8_t>(v >> 16);
    bytes[offset + 2] = static_cast<uint8_t>(v >> 8);
    bytes[offset + 3] = static_cast<uint8_t>(v);
}

/** The file's bytes; count is the record count written in the header (-1: the records). */
inline std::vector<uint8_t> config_bytes(const std::vector<ObjectRecord>& records, int count = -1)
{
    const size_t written = count < 0 ? records.size() : static_cast<size_t>(count);
    std::vector<uint8_t> bytes(2 + 128 * records.size(), 0);
    bytes[0] = static_cast<uint8_t>(written >> 8);
    bytes[1] = static_cast<uint8_t>(written);
    for (size_t i = 0; i < records.size(); ++i)
    {
        const ObjectRecord& r = records[i];
        const size_t at = 2 + 128 * i;
        if (r.unused)
        {
            std::fill(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 128), 0xFF);
            continue;
        }
        std::copy(r.name.begin(), r.name.begin() + static_cast<long>(std::min<size_t>(r.name.size(), 33)),
                  bytes.begin() + static_cast<long>(at));
        bytes[at + 33] = r.flags;
        bytes[at + 34] = r.table;
        bytes[at + 35] = r.decimals;
        put_be32(bytes, at + 36, r.scale);
        put_be32(bytes, at + 40, r.minimum);
        put_be32(bytes, at + 44, r.maximum);
        std::copy(r.key.begin(), r.key.begin() + static_cast<long>(std::min<size_t>(r.key.size(), 64)),
                  bytes.begin() + static_cast<long>(at + 48));
        std::fill(bytes.begin() + static_cast<long>(at + 112), bytes.begin() + static_cast<long>(at + 128), 0xFF);
    }
    return bytes;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_config(const std::vector<ObjectRecord>& records, int count = -1)
{
    write_file(Dravik3rdPartyControl::C_ConfigPath, config_bytes(records, count));
}

/** The daemon's password check on the data model, with presets, DSP polling and the reboot
    recorded instead of carried out. */
class RecordingBoard : public Dravik3rdPartyDaemonBoard
{
public:
    void sys_reset() override { ++resets; }
    bool is_preset_enable(int index) override { return presets.count(index) != 0; }
    int find_preset_name(const std::string& name) override
    {
        const auto it = preset_names.find(name);
        return it == preset_names.end() ? -1 : it->second;
    }
    void add_thirdparty_subscription(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++polled[key];
    }
    void remove_thirdparty_subscription(const std::string& key) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        polled.erase(key);
    }
    bool is_polled(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return polled.count(key) != 0;
    }
    int poll_requests(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = polled.find(key);
        return it == polled.end() ? 0 : it->second;
    }

    std::set<int> presets;
    std::map<std::string, int> preset_names;
    std::atomic<int> resets{0};

private:
    std::mutex mutex;
    std::map<std::string, int> polled;
};

/** Keeps every line the text control sends. */
class RecordingTransport : public Dravik3rdPartyTransport
{
public:
    bool send_to_connection(int conn_id, const std::string& bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.emplace_back(conn_id, bytes);
        return true;
    }
    bool broadcast(const std::string& bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        broadcasts.push_back(bytes);
        return true;
    }
    std::vector<std::string> sent_to(int conn_id)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::string> lines;
        for (const auto& s : sent)
            if (s.first == conn_id)
                lines.push_back(s.second);
        return lines;
    }
    std::vector<std::string> broadcast_lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return broadcasts;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        sent.clear();
        broadcasts.clear();
    }

private:
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> sent;
    std::vector<std::string> broadcasts;
};

/** Serves "Set" and "Get" on the data model the way the daemon's handlers do: a write the key
    refuses is answered as failed, a read returns the stored value. Keys can be made to fail
    or to be dropped without an answer. */
class ModelHandler : public MsgHandler
{
public:
    ModelHandler() : MsgHandler(orvane_linux::thread_arg{"TestModel", 0, 17, SCHED_RR, false, 16384}) {}
    ~ModelHandler() override { stop(); }

    void launch()
    {
        start(nullptr);
        started = true;
    }
    void stop()
    {
        if (!started)
            return;
        stopping = true;
        wakeup();
        join();
        started = false;
    }

    void run() override
    {
        while (!stopping)
        {
            wait(5);
            drain([this](std::unique_ptr<Msg>& msg) {
                DataModelContainer* data = DataModelContainer::GetInstance();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    seen.push_back(std::make_pair(msg->cmd, msg->target));
                    if (drop_keys.count(msg->target) != 0)
                    {
                        msg.reset();
                        return;
                    }
                    if (slow_keys.count(msg->target) != 0)
                        std::this_thread::sleep_for(slow_keys[msg->target]);
                    if (fail_keys.count(msg->target) != 0)
                    {
                        msg->result = 12;
                        return;
                    }
                }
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
                // Carried out, but its answer waits until the test releases it.
                std::lock_guard<std::mutex> lock(mutex);
                if (held_commands.count(std::make_pair(msg->cmd, msg->target)) != 0)
                    held.push_back(std::move(msg));
            });
        }
    }

    void fail(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        fail_keys.insert(key);
    }
    void drop(const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        drop_keys.insert(key);
    }
    /** Answers requests for the key only after the given time. */
    void slow(const std::string& key, std::chrono::milliseconds delay)
    {
        std::lock_guard<std::mutex> lock(mutex);
        slow_keys[key] = delay;
    }
    /** Requests of that command for the key are carried out, but not answered until
        release_held. */
    void hold(OrvaneDravikCommandID cmd, const std::string& key)
    {
        std::lock_guard<std::mutex> lock(mutex);
        held_commands.insert(std::make_pair(cmd, key));
    }
    /** How many requests wait for their answer. */
    size_t held_count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held.size();
    }
    /** Holds nothing more and answers every request held so far, on the caller's thread. */
    void release_held()
    {
        std::vector<std::unique_ptr<Msg>> answering;
        {
            std::lock_guard<std::mutex> lock(mutex);
            held_commands.clear();
            answering.swap(held);
        }
        for (std::unique_ptr<Msg>& msg : answering)
            MsgHandler::reply(msg);
    }
    size_t requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
    std::vector<std::pair<OrvaneDravikCommandID, std::string>> seen_requests()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }

private:
    std::atomic<bool> stopping{false};
    bool started = false;
    std::mutex mutex;
    std::set<std::string> fail_keys;
    std::set<std::string> drop_keys;
    std::map<std::string, std::chrono::milliseconds> slow_keys;
    std::set<std::pair<OrvaneDravikCommandID, std::string>> held_commands;
    std::vector<std::unique_ptr<Msg>> held;
    std::vector<std::pair<OrvaneDravikCommandID, std::string>> seen;
};

inline ModelHandler*& installed_handler()
{
    static ModelHandler* handler = nullptr;
    return handler;
}

// Keys of a small netlist: "/DSP/<module>/<mod>/<type>/<ch>/<aux>/<param>".
const std::string C_GainKey = "/DSP/Gain_0/12/5/3/0/9";
const std::string C_Gain2Key = "/DSP/Gain_0/16/5/4/0/9";
const std::string C_MuteKey = "/DSP/Mute_0/13/1/3/0/2";
const std::string C_FilterKey = "/DSP/Filter_0/14/5/0/0/4";
const std::string C_RawKey = "/DSP/Level_0/15/1/0/0/1";
const std::string C_LockedKey = "/DSP/Gain_0/17/5/5/0/9";

/** The control objects most tests use. */
inline std::vector<ObjectRecord> standard_objects()
{
    return {
        {"Gain", flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -1000, 100, C_GainKey},
        {"Gain2", flags_of(THIRDPARTY_FORM_SCALED, false, true), 0, 1, 10, -1000, 100, C_Gain2Key},
        {"Mute", flags_of(THIRDPARTY_FORM_BOOLEAN, true, false), 0, 0, 1, 0, 1, C_MuteKey},
        {"Filter", flags_of(THIRDPARTY_FORM_NAMED, false, false), 1, 0, 1, 0, 3, C_FilterKey},
        {"Raw", flags_of(THIRDPARTY_FORM_RAW, true, true), 0, 0, 1, -50, 50, C_RawKey},
        {"Locked", flags_of(THIRDPARTY_FORM_SCALED, false, false), 0, 1, 10, -1000, 100, C_LockedKey},
    };
}

/** A device root, the data-model keys of the standard objects and the system keys the text
    control reads, a handler thread for DSP and system keys, and a text control object with a
    recording board and transport. */
class TextControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = DataModelContainer::GetInstance();
        for (const std::string& key : {C_GainKey, C_Gain2Key, C_MuteKey, C_FilterKey, C_RawKey, C_LockedKey})
            data->create(key, -100000, 100000, 0, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_DSP);
        data->create("/Dev/Password", std::string(), std::string(), std::string(), DATA_STRING, true,
                     CREATION_MODEL_TABLE, HANDLER_SYS);
        data->create("/Dev/CurrentPreset", 0, 199, 0, DATA_NUMBER, true, CREATION_MODEL_TABLE, HANDLER_SYS);
        data->enable_listeners();

        installed_handler() = &handler;
        MsgDispatcher::set_handler_source(HANDLER_DSP, [] { return static_cast<MsgHandler*>(installed_handler()); });
        MsgDispatcher::set_handler_source(HANDLER_SYS, [] { return static_cast<MsgHandler*>(installed_handler()); });
        handler.launch();

        control.reset(new Dravik3rdPartyControl(&board, &transport));
    }

    void TearDown() override
    {
        handler.release_held();
        control.reset();
        handler.stop();
    }

    /** Writes the objects and loads them. */
    void load(const std::vector<ObjectRecord>& records = standard_objects())
    {
        write_config(records);
        ASSERT_EQ(1, control->init_config());
    }

    /** One line as a client sends it (the carriage return added) and its reply. */
    std::string send(int conn, const std::string& text) { return control->process_line(conn, text + "\r"); }

    void open(int conn) { control->XDravik3rdPartyConnectionDetected(conn); }

    DataModelTestRoot root;
    DataModelContainer* data = nullptr;
    ModelHandler handler;
    RecordingBoard board;
    RecordingTransport transport;
    std::unique_ptr<Dravik3rdPartyControl> control;
};
} // namespace textcontrol
