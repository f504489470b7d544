#pragma once
// System commands: the work behind the keys of handler type 1 (device name, network set-up,
// netlist, presets, clock, file transfer and the like). One command class per kind of work;
// the system-command handler makes a fresh object for every message, lets it act on the
// message and destroys it. Which class serves a key is named by the key's model-table row,
// through the factory table sys_data_handler below (filled in Commands/SysCommandTable.cpp).
#include "DataModel/DataModel.h"
#include "Dispatch/Msg.h"

#include <cstdint>
#include <memory>
#include <string>

/** One system command. A command class holds no data of its own. */
class ISysMsg
{
public:
    virtual ~ISysMsg() = 0;
    /** Acts on the message: a read (Msg::is_read) goes to answer_read alone, whoever calls,
        so that what a class does for its other commands (storing, muting, flashing, running)
        never happens for a read; every other command goes to act. A failure is logged and
        left as the message's result code; nothing is thrown to the handler. */
    void process(std::unique_ptr<Msg>& msg);
    /** Leaves the key's value in the message's value: the data model's value unless the
        class knows better (a value kept by the board, or one it builds). It stores nothing,
        announces nothing and reaches no board. A key that is never read back leaves the value
        blank, which the front end answers as a segment that cannot be read. */
    virtual void answer_read(std::unique_ptr<Msg>& msg);
    /** True when answer_read gives the data model's value and nothing else, as this base
        class does: such a read needs nothing that the handler's thread owns, and the handler
        may answer it on the asking thread. Every class with a read of its own says false. */
    virtual bool reads_stored_value() const { return true; }

protected:
    /** Carries out every command but a read: a write acts and stores, a run runs, a file
        request works on its file. */
    virtual void act(std::unique_ptr<Msg>& msg) = 0;
};

inline ISysMsg::~ISysMsg() = default;

/** Result codes of a system message that was not carried out (0 when it was). The network
    front end sends any other value back in its "Error" reply, so that no client waits for an
    answer that never comes. */
enum SysMsgResult : int32_t
{
    SYS_MSG_DONE = 0,
    /** No command serves the key (the same code the front end uses for a key without a
        handler). */
    SYS_MSG_NO_COMMAND = 3,
    /** The command failed while it ran. */
    SYS_MSG_FAILED = 12,
    /** The value is not one the key may hold: nothing was stored or done. */
    SYS_MSG_REFUSED = 14,
};

/** Makes a new command object; the caller owns it. */
using SysMsgFactory = ISysMsg* (*)();

/** One entry of the factory table: the command class an index stands for and its factory. */
struct SysCommandEntry
{
    const char* class_name;
    /** Null for an index that names no command. */
    SysMsgFactory factory;
};

/** Number of entries of sys_data_handler: the handler arguments 0 to 20 of the model tables. */
constexpr std::uint32_t C_SysDataHandlerCount = 21;

/** The factory table, indexed by the handler argument of a model-table row of handler type 1.
    Index 14 names no command. */
extern const SysCommandEntry sys_data_handler[C_SysDataHandlerCount];

/** The factory of an index; null outside the table and for an index without command. */
SysMsgFactory sys_command_factory(std::uint32_t index);
/** The class name of an index ("GenericSysMsg" for 0); empty outside the table and for an
    index without command. */
std::string sys_command_class(std::uint32_t index);

// ---- Values of keys that reach command lines and the system clock ------------------------
// Addresses go into the interface set-up, the clock text into the clock setting: a value that
// could widen such a command must never be stored, whoever sends it.

/** Four decimal numbers 0 to 255 of one to three digits each, joined by "." (nothing else). */
bool is_valid_ipv4_text(const std::string& text);
/** A local time "YYYY-MM-DD hh:mm:ss": digits in place, month 1-12, day 1-31, hour 0-23,
    minute 0-59, second 0-60. */
bool is_valid_clock_text(const std::string& text);
/** A time-zone text as the TZ variable takes it: empty (the system's zone), or up to 64
    characters of letters, digits and "+-:,./<>_", without "..". */
bool is_valid_time_zone_text(const std::string& text);

/** True when the key may hold the value: the address keys ("/Sys/Ip", "/Sys/Gateway",
    "/Sys/Subnet", "/Sys/DNSIp") take only addresses, "/Sys/Clock" only a clock text and
    "/Sys/TimeZone" only a time-zone text; every other key, and a blank value, passes. */
bool is_acceptable_sys_value(const std::string& key, const DataModelValue& value);
