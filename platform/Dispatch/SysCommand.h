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
    /** Acts on the message by its command number: a read writes its answer into the
        message's value, a write acts and stores. A command the class does not handle leaves
        the message as it came, and the handler answers it so. A failure is logged and left as
        the message's result code; nothing is thrown to the handler. */
    virtual void process(std::unique_ptr<Msg>& msg) = 0;
};

inline ISysMsg::~ISysMsg() = default;

/** Result codes of a system message that was not carried out (0 when it was). The network
    front end sends any other value back in its "Error" reply, so that no client waits for an
    answer that never comes. */
enum SysMsgResult : int32_t
{
    SYS_MSG_DONE = 0,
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

// ---- Addresses ------------------------------------------------------------------------------

/** Four decimal numbers 0 to 255 of one to three digits each, joined by "." (nothing else). */
bool is_valid_ipv4_text(const std::string& text);
