// The daemon is built around parts it makes once per process: the data model, the handler
// threads and their mappings of the DSP memory, the services and their threads, the timer
// tasks, the links between them, its log opened in the folder it works in, and the board's DSP
// cores. ctest runs every case in a process of its own; a run
// of several cases in one process (a whole program, a suite filter) must give every case the
// same start. After every case, once its fixture has gone, those parts are taken down here, so
// that the next case makes them again, in its own device root, as a new run of the daemon would.
// A case that leaves the process working in another folder, or with other environment variables,
// than it found fails here, and the next case finds them as they were.
#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "Board/NetworkSetup.h"
#include "Board/Platform.h"
#include "Commands/NetlistRunCommand.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/SysMsgHandler.h"
#include "Dispatch/TimerEventManager.h"
#include "Links/SharcInterface.h"
#include "Services/ClockService.h"
#include "Services/CurrentValue.h"
#include "Services/DataLoader.h"
#include "Services/Dravik3rdPartyControl.h"
#include "Services/DravikNetwork.h"
#include "Services/DspTuning.h"
#include "Services/FrontPanel.h"
#include "Services/NetworkGpio.h"
#include "Services/Scheduler.h"
#include "Services/SerialBridge.h"
#include "Utility/Log.h"

#include "sharc/SimSharcCores.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

extern char** environ;

namespace
{
std::string workingFolder()
{
    char here[4096];
    return ::getcwd(here, sizeof here) != nullptr ? std::string(here) : std::string();
}

std::map<std::string, std::string> environment()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

class FreshDaemonForEveryCase : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        folderBefore = workingFolder();
        environmentBefore = environment();
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        putBackTheProcess();
        // The timer tasks first: they reach into the services, the handlers and the data
        // model. Then the services, whose threads use the handlers, then the handlers.
        TimerEventManager::ClearInstance();
        DravikFrontpanel::ClearInstance();
        DravikSerial::ClearInstance();
        DravikScheduler::ClearInstance();
        Dravik3rdPartyControl::ClearInstance();
        DravikAdiTuning::ClearInstance();
        DravikAdiTuning2::ClearInstance();
        XNetworkGPIOService::XclearInstance();
        DravikDataLoader::ClearInstance();
        DravikClock::ClearInstance();
        SysMsgHandler::ClearInstance();
        HwMsgHandler::ClearInstance();
        CtlMsgHandler::ClearInstance();
        DspMsgHandler::ClearInstance();

        // Nothing is plugged in where the next case looks.
        for (DataHandlerType type : {HANDLER_SYS, HANDLER_HW, HANDLER_DSP, HANDLER_CTL})
            MsgDispatcher::set_handler_source(type, nullptr);
        service_links::install_front_end(nullptr);
        service_links::install_front_panel(nullptr);
        service_links::install_text_control(nullptr);
        service_links::install_serial_bridge(nullptr);
        service_links::install_schedule(nullptr);
        service_links::install_network_status(nullptr);
        HwMsgHandler::set_board_logic(nullptr);
        HwMsgHandler::set_preset_recall_listener(nullptr);
        SharcInterface::SetBoardServices(nullptr);
        NetworkSetup::set_board_logic(nullptr);
        DeviceAnnouncer::install(nullptr);
        Platform::GetInstance()->SetLogic(nullptr);
        DravikNetwork::set_task_starter(nullptr);
        NetlistServices::install(nullptr);

        DataModelContainer::ClearInstance();
        DravikNetworkCurrentValue::instance().clear();
        log_inst.close();
        nDspBootMode = C_DspBootNotChosen;
        // The board's transfer counters count from nothing in a new run.
        nReadI2C_TotalCnt = 0;
        nReadI2C_ErrCnt = 0;
        nReadI2C_RetryCnt = 0;
        std::fill(std::begin(nReadSPI_TotalCnt), std::end(nReadSPI_TotalCnt), 0u);
        std::fill(std::begin(nReadSPI_ErrCnt), std::end(nReadSPI_ErrCnt), 0u);
        dravik::host::SimSharcBoard::instance().powerOff();
    }

private:
    void putBackTheProcess()
    {
        if (workingFolder() != folderBefore)
        {
            ADD_FAILURE() << "the case left the process working in \"" << workingFolder() << "\", not in \""
                          << folderBefore << "\"";
            if (::chdir(folderBefore.c_str()) != 0)
                ADD_FAILURE() << "cannot go back to " << folderBefore;
        }
        const std::map<std::string, std::string> now = environment();
        if (now == environmentBefore)
            return;
        for (const auto& [name, value] : now)
            if (environmentBefore.count(name) == 0)
            {
                ADD_FAILURE() << "the case left " << name << "=" << value << " in the environment";
                ::unsetenv(name.c_str());
            }
        for (const auto& [name, value] : environmentBefore)
        {
            const auto found = now.find(name);
            if (found != now.end() && found->second == value)
                continue;
            ADD_FAILURE() << "the case left " << name << (found == now.end() ? " unset" : " as \"" + found->second + "\"")
                          << ", not as \"" << value << "\"";
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        // The time zone a case set is the C library's until it reads TZ again.
        ::tzset();
    }

    std::string folderBefore;
    std::map<std::string, std::string> environmentBefore;
};

[[maybe_unused]] const bool C_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDaemonForEveryCase);
    return true;
}();
} // namespace
