// "/Dev/Name" on a booted board: a new name is stored, put into the own identity and announced
// at once (status bit, heartbeat, device information, bit cleared), and shown on a display
// front panel.
#include "Commands/DeviceNameCommand.h"

#include "Dispatch/ServiceLinks.h"

#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class RecordingFrontPanel : public IFrontPanelLink
{
public:
    void accept_new_messages(bool) override {}
    void tx_value(const std::string& key, const std::vector<unsigned char>& bytes) override
    {
        sent.emplace_back(key, std::string(bytes.begin(), bytes.end()));
    }
    std::vector<std::pair<std::string, std::string>> sent;
};

const std::vector<std::string> C_Announced = {"set 256", "heartbeat 256", "info", "clear 256"};

class DeviceNameCommandTest : public BoardServicesFixture
{
protected:
    void SetUp() override
    {
        BoardServicesFixture::SetUp();
        service_links::install_front_panel(&panel);
    }
    void TearDown() override
    {
        service_links::install_front_panel(nullptr);
        BoardServicesFixture::TearDown();
    }

    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, DataModelValue value = DataModelValue(),
                             SetDataMode mode = SET_DATA_NOTIFY)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), mode, cmd, "/Dev/Name", std::move(value)));
        lastConsole = console([&] { DeviceNameSysMsg().process(msg); });
        return msg;
    }

    RecordingFrontPanel panel;
    std::string lastConsole;
};

class DeviceNameWithoutDisplayTest : public DeviceNameCommandTest
{
protected:
    dravik::host::MicroBoardInfo boardInfo() const override
    {
        dravik::host::MicroBoardInfo info;
        info.modelId = "SORNET";
        info.modelName = "SORNET";
        return info;
    }
};
} // namespace

TEST_F(DeviceNameCommandTest, ANewNameIsStoredAnnouncedAndShownOnTheDisplay)
{
    const auto msg = run(DravikCommand_SetStr, std::string("Hall B"));
    EXPECT_EQ("Hall B", text("/Dev/Name"));
    EXPECT_EQ("Hall B", own().XgetDeviceName().toStdString());
    EXPECT_EQ(C_Announced, announcer.taken());
    EXPECT_EQ(0u, XSystemSetting::XgetInstance()->XgetSystemDeviceStatusFlag() & DEVICE_STATUS_INFO_UPDATED);
    EXPECT_NE(std::string::npos, lastConsole.find("New Device Name is: Hall B"));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"/Dev/Name", "Hall B"}}), panel.sent);
    EXPECT_EQ("Hall B", DataModelContainer::variant_to_string(msg->value));
}

TEST_F(DeviceNameCommandTest, AByteBlockIsStoredAsItCameAndTheTextKeyRefusesIt)
{
    // The front end hands the command a text; a byte block is refused by the text key, and the
    // name the key holds is announced again.
    setText("/Dev/Name", "Hall B");
    const auto msg = run(DravikCommand_SetStr, DataModelVector(std::vector<unsigned char>{'S', 't', 'a', 'g', 'e'}));
    EXPECT_EQ("Hall B", text("/Dev/Name"));
    EXPECT_EQ("Hall B", own().XgetDeviceName().toStdString());
    EXPECT_EQ(C_Announced, announcer.taken());
    EXPECT_NE(std::string::npos, lastConsole.find("New Device Name is: Hall B")) << lastConsole;
    EXPECT_EQ(VALUE_VECTOR, msg->value.which()) << "the message is left as it came";
}

TEST_F(DeviceNameCommandTest, AnEmptyNameIsStoredAndAnnouncedToo)
{
    run(DravikCommand_SetStr, std::string());
    EXPECT_EQ("", text("/Dev/Name"));
    EXPECT_EQ("", own().XgetDeviceName().toStdString());
    EXPECT_EQ(C_Announced, announcer.taken());
}

TEST_F(DeviceNameCommandTest, OnlyGetAnswersTheNameAndOnlySetStrWritesIt)
{
    setText("/Dev/Name", "Stored");
    EXPECT_EQ("Stored", DataModelContainer::variant_to_string(run(DravikCommand_Get, std::string("as sent"))->value));
    // The other reads leave the message as it came.
    EXPECT_EQ(VALUE_BLANK, run(DravikCommand_GetStr)->value.which());
    EXPECT_EQ("as sent", DataModelContainer::variant_to_string(run(DravikCommand_GetStr, std::string("as sent"))->value));
    EXPECT_EQ("as sent", DataModelContainer::variant_to_string(run(DravikCommand_Download, std::string("as sent"))->value));
    run(DravikCommand_Set, std::string("Other"));
    run(DravikCommand_SetStr);
    EXPECT_EQ("Stored", text("/Dev/Name"));
    EXPECT_TRUE(announcer.taken().empty());
    EXPECT_TRUE(panel.sent.empty());
}

TEST_F(DeviceNameWithoutDisplayTest, AModelWithoutDisplayIsNotSentTheName)
{
    run(DravikCommand_SetStr, std::string("Lobby"));
    EXPECT_EQ("Lobby", own().XgetDeviceName().toStdString());
    EXPECT_TRUE(panel.sent.empty());
}
