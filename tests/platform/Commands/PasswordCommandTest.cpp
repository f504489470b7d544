// "/Dev/Password" on a booted board: a new password is stored, put into the own identity and
// announced at once, without a console line; it is never read back.
#include "Commands/PasswordCommand.h"

#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class PasswordCommandTest : public BoardServicesFixture
{
protected:
    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, DataModelValue value = DataModelValue())
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), SET_DATA_NOTIFY, cmd, "/Dev/Password", std::move(value)));
        lastConsole = console([&] { PasswordSysMsg().process(msg); });
        return msg;
    }

    std::string lastConsole;
};
} // namespace

TEST_F(PasswordCommandTest, ANewPasswordIsStoredAndAnnouncedWithoutAConsoleLine)
{
    const auto msg = run(DravikCommand_SetStr, std::string("s3cret-Pw"));
    EXPECT_EQ("s3cret-Pw", text("/Dev/Password"));
    EXPECT_EQ("s3cret-Pw", own().XgetDevicePassword().toStdString());
    EXPECT_TRUE(logic->have_password());
    EXPECT_EQ((std::vector<std::string>{"set 256", "heartbeat 256", "info", "clear 256"}), announcer.taken());
    // The written value is left as it was sent.
    EXPECT_EQ("s3cret-Pw", DataModelContainer::variant_to_string(msg->value));
    EXPECT_EQ("", lastConsole);
    EXPECT_EQ(std::string::npos, daemonLog().find("s3cret"));
}

TEST_F(PasswordCommandTest, AByteBlockIsStoredAsItCameAndTheTextKeyRefusesIt)
{
    setText("/Dev/Password", "kept");
    run(DravikCommand_SetStr, DataModelVector(std::vector<unsigned char>{'n', 'e', 'w'}));
    EXPECT_EQ("kept", text("/Dev/Password"));
    EXPECT_EQ("kept", own().XgetDevicePassword().toStdString());
    EXPECT_EQ((std::vector<std::string>{"set 256", "heartbeat 256", "info", "clear 256"}), announcer.taken());
}

TEST_F(PasswordCommandTest, TheEmptyPasswordRemovesIt)
{
    run(DravikCommand_SetStr, std::string("pw"));
    run(DravikCommand_SetStr, std::string());
    EXPECT_EQ("", text("/Dev/Password"));
    EXPECT_EQ("", own().XgetDevicePassword().toStdString());
    EXPECT_FALSE(logic->have_password());
    EXPECT_EQ("", lastConsole);
}

TEST_F(PasswordCommandTest, ReadsAndOtherWritesLeaveTheMessageWithWhatItBrought)
{
    setText("/Dev/Password", "kept");
    // The password is never read back: a read is answered with what it brought (the front
    // end's reads bring nothing).
    for (OrvaneDravikCommandID cmd :
         {DravikCommand_Set, DravikCommand_Upload, DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
        for (const DataModelValue& carried : {DataModelValue(), DataModelValue(std::string("brought"))})
        {
            const auto msg = run(cmd, carried);
            EXPECT_EQ(carried, msg->value) << cmd;
            EXPECT_EQ(0, msg->result) << cmd;
        }
    run(DravikCommand_SetStr);
    EXPECT_EQ("kept", text("/Dev/Password"));
    EXPECT_TRUE(announcer.taken().empty());
}
