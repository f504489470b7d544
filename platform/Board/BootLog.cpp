#include "Board/BootLog.h"

#include "Board/DravikPlatformLogic.h"
#include "Board/Platform.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Models/ModelSelect.h"
#include "Utility/Log.h"
#include "Utility/NetworkMisc.h"

#include "board/XDeviceIo.h"

#include <cstdio>
#include <string>

namespace
{
std::string hex2(unsigned value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
    return text;
}

std::string colon_mac(const std::array<std::uint8_t, 6>& mac)
{
    std::string text;
    for (size_t i = 0; i < mac.size(); ++i)
        text += (i > 0 ? ":" : "") + hex2(mac[i]);
    return text;
}

std::string or_text(const std::string& text, const char* replacement)
{
    return text.empty() ? std::string(replacement) : text;
}

const char* yes_no(bool on)
{
    return on ? "Yes" : "No";
}

const char* rate_text(int code)
{
    switch (code)
    {
    case 0:
        return "Sampling Rate: 48kHz";
    case 1:
        return "Sampling Rate: 96kHz";
    case 2:
        return "Sampling Rate: 192kHz";
    default:
        return "Sampling Rate: Unknown";
    }
}
} // namespace

namespace boot_log
{
bool write_start_block(DravikPlatformLogic& logic)
{
    DebugMsg::print_console("boot_log_init");
    DataModelContainer* data = DataModelContainer::GetInstance();
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();

    log_inst.print<logging::debug>(
        "=======================================  START OF LOG  ===========================================");
    log_inst.print<logging::debug>(logic.get_model_info().model_name, "  MAC Address: ", NetworkMisc::get_hw_addr("eth0"),
                                   "  Serial #: ", or_text(logic.read_serial_no(), "Unknown"));
    if (logic.get_dante())
        log_inst.print<logging::debug>("Dante Primary Address: ", colon_mac(logic.get_dante_mac(0)),
                                       "  Dante Secondary Address: ", colon_mac(logic.get_dante_mac(1)));
    log_inst.print<logging::debug>("CPU Ver: ", C_DaemonFirmwareVersion, "  JUCE Ver: ", C_DaemonLibraryVersion,
                                   "  DSP Ver: ", dsp->get_dsp_version(), "  Mainboard Ver: ",
                                   or_text(logic.get_board_ver(), "N/A"), "  Frontpanel Ver: ",
                                   or_text(logic.get_frontpanel_ver(), "N/A"), "   OS Ver: ",
                                   or_text(logic.get_os_ver(), "N/A"));
    log_inst.print<logging::debug>("Device Name: ", data->get_data_to_str("/Dev/Name"));
    log_inst.print<logging::debug>(rate_text(logic.get_sampling_rate()));
    log_inst.print<logging::debug>("Password Protected: ", yes_no(logic.have_password()));
    log_inst.print<logging::debug>("NTP Enabled: ", yes_no(data->get_data_to_int("/Sys/NTPEnable") != 0),
                                   "  Timezone: ", or_text(data->get_data_to_str("/Sys/TimeZone"), "Unknown"));
    const std::vector<int> types = logic.get_slot_type();
    for (size_t slot = 0; slot < types.size(); ++slot)
        log_inst.print<logging::debug>("Slot ", slot + 1, " Card Type: 0x", hex2(static_cast<unsigned>(types[slot])),
                                       "  Card Ver: ", logic.get_slot_version(static_cast<int>(slot)));
    return dsp->log_dsp_verification_result();
}
} // namespace boot_log

bool DravikPlatformLogic::boot_log_init()
{
    return boot_log::write_start_block(*this);
}

void DravikPlatformLogic::prepare_log()
{
    using boot_log::C_PackagePath;
    using boot_log::C_PackageTempPath;
    if (std::remove(C_PackagePath) != 0)
        DebugMsg::print_console("Cannot removing previous log package file");
    if (std::remove(C_PackageTempPath) != 0)
        DebugMsg::print_console("Cannot removing previous log package tmp file");

    std::string command = std::string("tar czf ") + C_PackageTempPath + " ";
    for (const char* name : {"orvane.log", "orvane_runtime.log"})
        command += std::string("-C ./tmp/ ") + name + " ";
    if (dravik::io::runShell(command) < 0)
        DebugMsg::print_console("Error creating archive log tmp package");
    if (dravik::io::runShell(std::string("mv ") + C_PackageTempPath + " " + C_PackagePath) < 0)
        DebugMsg::print_console("Error moving archive log tmp package");
}
