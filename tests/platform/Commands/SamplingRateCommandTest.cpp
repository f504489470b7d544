// "/Dev/SamplingRate" on a booted board: a "Get" answers the code the board started with; a new
// code goes to the microcontroller and the device reboots, leaving the command's thread
// waiting for the reboot.
#include "Commands/SamplingRateCommand.h"

#include "board/XMicroFirmware.h"

#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace
{
class SamplingRateCommandTest : public BoardServicesFixture
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.samplingRate = 1;
        return info;
    }

    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, DataModelValue value = DataModelValue())
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, cmd, "/Dev/SamplingRate", std::move(value)));
        SamplingRateSysMsg().process(msg);
        return msg;
    }

    /** Runs a "Set" on a thread of its own, as the system handler would: it never returns. */
    void setOnItsOwnThread(DataModelValue value)
    {
        std::thread([value]() {
            std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, DravikCommand_Set, "/Dev/SamplingRate", value));
            SamplingRateSysMsg().process(msg);
            ADD_FAILURE() << "the sampling-rate change came back";
        }).detach();
    }

    bool rebootedWithin(std::chrono::milliseconds limit) const
    {
        return dravik::test::eventually([this] { return rebooted(); }, limit);
    }

    bool rebooted() const
    {
        const auto lines = shellLines();
        return std::find(lines.begin(), lines.end(), "SysReset") != lines.end();
    }

    int samplingRateWrites() const
    {
        int count = 0;
        for (const auto& event : micro->busLog())
            if (event.kind == dravik::host::MicroBusEvent::write && event.written.size() >= 6 &&
                (event.written[4] << 8 | event.written[5]) == dravik::micro::C_cmdSetSamplingRate)
                ++count;
        return count;
    }
};
} // namespace

TEST_F(SamplingRateCommandTest, GetAnswersTheCodeTheBoardStartedWith)
{
    data->set_data(SET_DATA_SILENT, "/Dev/SamplingRate", 3);
    const auto msg = run(DravikCommand_Get);
    EXPECT_EQ(VALUE_INT, msg->value.which());
    EXPECT_EQ(1, DataModelContainer::variant_to_int(msg->value));
}

TEST_F(SamplingRateCommandTest, SetHandsTheLowByteToTheMicrocontrollerAndReboots)
{
    micro->clearBusLog();
    setOnItsOwnThread(300);
    ASSERT_TRUE(rebootedWithin(std::chrono::seconds(10)));
    EXPECT_EQ(44, micro->boardInfo().samplingRate);
    EXPECT_EQ(1, samplingRateWrites());
    // Until the board restarts, the code it started with is what reads see.
    EXPECT_EQ(1, DataModelContainer::variant_to_int(run(DravikCommand_Get)->value));
    EXPECT_EQ(0, data->get_data_to_int("/Dev/SamplingRate"));
}

TEST_F(SamplingRateCommandTest, SetWithoutValueAndOtherCommandsDoNothing)
{
    micro->clearBusLog();
    // Only "Get" reads: the other reads, like the other writes, leave the message as it came.
    for (OrvaneDravikCommandID cmd : {DravikCommand_Set, DravikCommand_SetStr, DravikCommand_GetStr,
                                      DravikCommand_Download, DravikCommand_Upload})
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, cmd, "/Dev/SamplingRate", DataModelValue()));
        if (cmd != DravikCommand_Set)
            msg->value = std::string("as sent");
        const DataModelValue carried = msg->value;
        SamplingRateSysMsg().process(msg);
        EXPECT_EQ(carried, msg->value) << cmd;
    }
    EXPECT_EQ(0, samplingRateWrites());
    EXPECT_FALSE(rebooted());
    EXPECT_EQ(1, micro->boardInfo().samplingRate);
}
