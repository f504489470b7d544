#pragma once
// One row of a device model table: everything the daemon needs to create one system key of
// its data model at start-up. The key is named by its number in the Dravik protocol's system
// target table; the row gives the key's bounds, default, data type, persistence and the handler
// thread that serves it, with that handler's argument.
//
// A row is a plain value. It holds constants and, as handler argument or default, the address
// of an object that lives for the whole process (a hardware-subscription record, a computed
// value's hook); it owns nothing it refers to.
#include "DataModel/DataModel.h"
#include "Models/HwSubscription.h"
#include "protocol/XDravikSystemTarget.h"

#include <cstdint>
#include <string>

struct static_data_object
{
    /** Index into XDravikMessage::C_systemTarget (below C_systemTargetCount). */
    uint32_t target_id;
    /** Lower bound, and the kind of value the key accepts. */
    DataModelValue min_value;
    /** Upper bound, and the kind of value the key accepts. */
    DataModelValue max_value;
    /** The value at creation and after a reset; the file of a file-backed key; the hook of a
        computed key. */
    DataModelValue default_value;
    DataType data_type;
    /** The value goes to the persisted values file. */
    bool persistent;
    DataHandlerType handler_type;
    /** Handler type 1: index into the system-command factory table sys_data_handler;
        type 2: C_HwHandlerArg (not read); type 3: the address of a hw_subscription_struct. */
    std::uintptr_t handler_arg;

    /** The key's name: the system target text at target_id. */
    const char* key() const;
    /** The hardware-subscription record of a DSP row; null for any other row. */
    const hw_subscription_struct* subscription() const;
};

/** The handler argument of every hardware-handler row: all ones, selecting nothing. */
constexpr std::uintptr_t C_HwHandlerArg = 0xFFFFFFFFu;

/** Indices into sys_data_handler, the command classes that a system row names. */
enum ModelSysCommand : uint32_t
{
    SYS_CMD_GENERIC = 0,
    SYS_CMD_DEVICE_NAME = 1,
    SYS_CMD_NETWORK_INFO = 2,
    SYS_CMD_NETLIST_RUN = 3,
    SYS_CMD_PRESET_DELETE = 4,
    SYS_CMD_UPGRADE_RUN = 5,
    SYS_CMD_ANALOG_MUTE = 6,
    SYS_CMD_FRONT_PANEL_FLASH = 7,
    SYS_CMD_FILE_TRANSFER = 8,
    SYS_CMD_CLEAR_USER_DATA = 9,
    SYS_CMD_PRESET_RECALL = 10,
    SYS_CMD_PASSWORD = 11,
    SYS_CMD_CLOCK_TIME_ZONE = 12,
    SYS_CMD_NETLIST_INIT = 13,
    SYS_CMD_SAMPLING_RATE = 15,
    SYS_CMD_SELECTED_PRESET_NUM = 16,
    SYS_CMD_SLOT_INFO = 17,
    SYS_CMD_MODEL_NAME = 18,
    SYS_CMD_SERIAL_NO = 19,
    SYS_CMD_LOG_PREPARE = 20
};
