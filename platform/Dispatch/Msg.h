#pragma once
// One request to a handler thread. A message is always owned through one std::unique_ptr<Msg>:
// by the dispatcher while it is built, by the queue while it waits, by the handler thread
// while it is handled, and by whoever takes it in the reply callback afterwards.
#include "DataModel/DataModel.h"
#include "protocol/XDravikProtocolTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

struct Msg;

/** The commands that ask for a key's value: "Get", "GetStr" and "Download". The front end
    dispatches them without a value. Each handler answers a read as its command says. Of the
    commands that act on any command number, clearing user data leaves a read as it came, so
    that a peer's plain read cannot clear the device; the log package does so while the package
    is being downloaded, so that such a read cannot repack it under the download, and the mute
    while a netlist loads, so that such a read cannot unmute the device the load muted; the
    front-panel flash, and the mute otherwise, apply their stored value on a read too, and the
    log package otherwise packs the logs on a read as on any command. */
inline bool is_read_command(OrvaneDravikCommandID cmd)
{
    return cmd == DravikCommand_Get || cmd == DravikCommand_GetStr || cmd == DravikCommand_Download;
}

/** Called by the handler thread once the message is handled, with the message's owning
    pointer; it may take the message out of the pointer. */
using MsgCallback = std::function<void(std::unique_ptr<Msg>&)>;

struct Msg
{
    Msg() = default;
    Msg(MsgCallback reply_callback, SetDataMode set_mode, OrvaneDravikCommandID command, std::string key,
        DataModelValue data)
        : reply_cb(std::move(reply_callback)), mode(set_mode), cmd(command), target(std::move(key)), value(std::move(data))
    {
    }
    virtual ~Msg() = default;

    /** True for a read (see is_read_command). */
    bool is_read() const { return is_read_command(cmd); }

    /** May be empty. */
    MsgCallback reply_cb;
    /** How a carried value is written; SET_DATA_NONE for messages without a value. */
    SetDataMode mode = SET_DATA_NONE;
    OrvaneDravikCommandID cmd = DravikCommand_Any;
    /** The data-model key the message is about. */
    std::string target;
    /** The value to write, or blank; a handler may replace it by the value it read. */
    DataModelValue value;
    /** Result code for the reply, 0 when built; set by the handler when it fails. */
    int32_t result = 0;
};

/** A file request: the file path (text, as given: absolute or relative to the working
    folder) and, for uploads and downloads, the chunk start, the chunk end (exclusive) and the
    expected file size, which the builder fills after construction. */
struct FileMsg : public Msg
{
    FileMsg(MsgCallback reply_callback, OrvaneDravikCommandID command, std::string key, std::string file_name)
        : Msg(std::move(reply_callback), SET_DATA_NONE, command, std::move(key), DataModelValue()),
          filename(std::move(file_name))
    {
    }

    std::string filename;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t total = 0;
};
