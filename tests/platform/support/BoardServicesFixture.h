#pragma once
// A booted board for the daemon's services: the simulated board with its microcontroller, the
// board logic brought up on it, the data model built from the model's table, the daemon's own
// device identity, and an announcer that notes the heartbeats and device-information rebuilds
// the protocol service would make (the status bits and the identity are the real ones).
#include "Board/DeviceAnnouncer.h"
#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Links/SharcInterface.h"
#include "Services/ClockService.h"
#include "Services/FrontPanel.h"
#include "Startup/DaemonLinks.h"
#include "Utility/NetworkMisc.h"
#include "identity/XDravikDeviceID.h"
#include "setting/XSystemSetting.h"

#include "HostShellFixture.h"
#include "micro/SimulatedMicro.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

/** Notes every step of an announced change: "set 128", "heartbeat 128" (the status bits at
    the heartbeat), "info", "clear 128". */
class RecordingAnnouncer : public DeviceAnnouncer
{
public:
    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

protected:
    void set_status(OrvaneDeviceStatusFlag bit, bool on) override
    {
        DeviceAnnouncer::set_status(bit, on);
        note((on ? "set " : "clear ") + std::to_string(bit));
    }
    void send_heartbeat() override
    {
        note("heartbeat " + std::to_string(XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag()));
    }
    void rebuild_device_info() override { note("info"); }

private:
    void note(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    std::mutex mutex;
    std::vector<std::string> events;
};

class BoardServicesFixture : public HostShellFixture
{
protected:
    void SetUp() override
    {
        HostShellFixture::SetUp();
        // The device's own system folder, where its name server is written.
        ASSERT_TRUE(deviceFile("/etc").createDirectory());
        nDspBootMode = C_DspBootOff;
        const std::string rootPath = root.path().toStdString();
        ASSERT_TRUE(dravik::host::SimulatedMicro::writeBoardInfo(rootPath, boardInfo()));
        dravik::host::SimulatedMicro::powerCycle(rootPath);
        micro = dravik::host::SimulatedMicro::current();
        testing::internal::CaptureStdout();
        logic = std::make_unique<DravikPlatformLogic>();
        daemon_links::plug_board_logic(*logic);
        const bool built = logic->sys_structure_init();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(built);
        data = DataModelContainer::GetInstance();
        XSystemSetting::XgetInstance()->XinitializeSystemDevice(new XDravikDeviceID(), NetworkMisc::get_hw_addr("eth0"),
                                                                "10.0.0.2", {});
        DeviceAnnouncer::install(&announcer);
    }

    void TearDown() override
    {
        DeviceAnnouncer::install(nullptr);
        // A case may have plugged the board logic into the daemon's front panel and clock
        // (daemon_links::plug): they let go of it while it is still there.
        DravikFrontpanel::ClearInstance();
        DravikClock::ClearInstance();
        logic.reset();
        HostShellFixture::TearDown();
    }

    /** The board the test boots (a model with a display front panel unless changed). */
    virtual dravik::host::MicroBoardInfo boardInfo() const { return dravik::host::MicroBoardInfo(); }

    XDravikDeviceID& own() const
    {
        return *dynamic_cast<XDravikDeviceID*>(XSystemSetting::XgetInstance()->XgetSystemDevice());
    }

    /** What the action printed on the console. */
    static std::string console(const std::function<void()>& action)
    {
        testing::internal::CaptureStdout();
        action();
        return testing::internal::GetCapturedStdout();
    }

    /** The shell lines recorded after the first `from`. */
    std::vector<std::string> shellLinesSince(size_t from) const
    {
        const std::vector<std::string> all = shellLines();
        return std::vector<std::string>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }

    /** The daemon log "./tmp/orvane.log" as it stands. */
    static std::string daemonLog()
    {
        std::ifstream file("./tmp/orvane.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static size_t occurrences(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }

    void setText(const std::string& key, const std::string& value) { data->set_data(SET_DATA_SILENT, key, value); }
    std::string text(const std::string& key) const { return data->get_data_to_str(key); }

    std::unique_ptr<DravikPlatformLogic> logic;
    std::shared_ptr<dravik::host::SimulatedMicro> micro;
    DataModelContainer* data = nullptr;
    RecordingAnnouncer announcer;
};
