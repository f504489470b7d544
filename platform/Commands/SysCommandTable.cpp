// The factory table of the system commands: the one place that knows every command class.
#include "Dispatch/SysCommand.h"

#include "Commands/BoardCommands.h"
#include "Commands/ClearUserData.h"
#include "Commands/ClockCommand.h"
#include "Commands/DeviceNameCommand.h"
#include "Commands/FileTransferCommand.h"
#include "Commands/GenericStoreCommand.h"
#include "Commands/LogPackage.h"
#include "Commands/NetlistRunCommand.h"
#include "Commands/NetworkSetupCommand.h"
#include "Commands/PasswordCommand.h"
#include "Commands/PresetSysMsg.h"
#include "Commands/SamplingRateCommand.h"
#include "Commands/UpgradeCommand.h"
#include "Dispatch/SysMsgHandler.h"

// Every command class a model-table row can name, at the index the row names.
const SysCommandEntry sys_data_handler[C_SysDataHandlerCount] = {
    {"GenericSysMsg", &SysMsgHandler::make<GenericSysMsg>},               // 0
    {"DeviceNameSysMsg", &SysMsgHandler::make<DeviceNameSysMsg>},         // 1
    {"NetworkInfoSysMsg", &SysMsgHandler::make<NetworkInfoSysMsg>},       // 2
    {"NetlistRunSysMsg", &SysMsgHandler::make<NetlistRunSysMsg>},         // 3
    {"PresetDeleteSysMsg", &SysMsgHandler::make<PresetDeleteSysMsg>},     // 4
    {"UpgradeRunSysMsg", &SysMsgHandler::make<UpgradeRunSysMsg>},         // 5
    {"AnalogMuteSysMsg", &SysMsgHandler::make<AnalogMuteSysMsg>},         // 6
    {"FrontPanelFlashSysMsg", &SysMsgHandler::make<FrontPanelFlashSysMsg>}, // 7
    {"FileTransferSysMsg", &SysMsgHandler::make<FileTransferSysMsg>},     // 8
    {"ClearUserDataSysMsg", &SysMsgHandler::make<ClearUserDataSysMsg>},   // 9
    {"PresetRecallSysMsg", &SysMsgHandler::make<PresetRecallSysMsg>},     // 10
    {"PasswordSysMsg", &SysMsgHandler::make<PasswordSysMsg>},             // 11
    {"ClockTimeZoneSysMsg", &SysMsgHandler::make<ClockTimeZoneSysMsg>},   // 12
    {"NetlistInitSysMsg", &SysMsgHandler::make<NetlistInitSysMsg>},       // 13
    {"", nullptr},                                                        // 14: no command
    {"SamplingRateSysMsg", &SysMsgHandler::make<SamplingRateSysMsg>},     // 15
    {"SelectedPresetNumSysMsg", &SysMsgHandler::make<SelectedPresetNumSysMsg>}, // 16
    {"SlotInfoSysMsg", &SysMsgHandler::make<SlotInfoSysMsg>},             // 17
    {"ModelNameSysMsg", &SysMsgHandler::make<ModelNameSysMsg>},           // 18
    {"SerialNoSysMsg", &SysMsgHandler::make<SerialNoSysMsg>},             // 19
    {"LogPrepareSysMsg", &SysMsgHandler::make<LogPrepareSysMsg>},         // 20
};

SysMsgFactory sys_command_factory(std::uint32_t index)
{
    return index < C_SysDataHandlerCount ? sys_data_handler[index].factory : nullptr;
}

std::string sys_command_class(std::uint32_t index)
{
    if (index >= C_SysDataHandlerCount || sys_data_handler[index].factory == nullptr)
        return std::string();
    return sys_data_handler[index].class_name;
}
