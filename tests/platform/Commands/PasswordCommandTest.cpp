// "/Dev/Password" on a booted board: a new password is stored, put into the own identity and
// announced at once, and never shown in the clear.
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

TEST_F(PasswordCommandTest, ANewPasswordIsStoredAnnouncedAndKeptOutOfTheConsole)
{
    const auto msg = run(DravikCommand_SetStr, std::string("s3cret-Pw"));
    EXPECT_EQ("s3cret-Pw", text("/Dev/Password"));
    EXPECT_EQ("s3cret-Pw", own().XgetDevicePassword().toStdString());
    EXPECT_TRUE(logic->have_password());
    EXPECT_EQ((std::vector<std::string>{"set 256", "heartbeat 256", "info", "clear 256"}), announcer.taken());
    // The written value is left as it was sent.
    EXPECT_EQ("s3cret-Pw", DataModelContainer::variant_to_string(msg->value));
    EXPECT_EQ(std::string::npos, lastConsole.find("s3cret")) << lastConsole;
    EXPECT_NE(std::string::npos, lastConsole.find("New Device Password is: ********"));
    EXPECT_EQ(std::string::npos, daemonLog().find("s3cret"));
}

TEST_F(PasswordCommandTest, TheEmptyPasswordRemovesIt)
{
    run(DravikCommand_SetStr, std::string("pw"));
    run(DravikCommand_SetStr, std::string());
    EXPECT_EQ("", text("/Dev/Password"));
    EXPECT_EQ("", own().XgetDevicePassword().toStdString());
    EXPECT_FALSE(logic->have_password());
    EXPECT_NE(std::string::npos, lastConsole.find("New Device Password is: (none)"));
}

TEST_F(PasswordCommandTest, ReadsAreAnsweredWithoutValueAndOtherWritesWithWhatTheyBrought)
{
    setText("/Dev/Password", "kept");
    for (OrvaneDravikCommandID cmd : {DravikCommand_Set, DravikCommand_Upload})
    {
        const auto msg = run(cmd, std::string("brought"));
        EXPECT_EQ("brought", DataModelContainer::variant_to_string(msg->value)) << cmd;
    }
    // The password is never read back, and a read's data is no answer either.
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr})
        for (const DataModelValue& carried : {DataModelValue(), DataModelValue(std::string("brought"))})
            EXPECT_EQ(VALUE_BLANK, run(cmd, carried)->value.which()) << cmd;
    run(DravikCommand_SetStr);
    EXPECT_EQ("kept", text("/Dev/Password"));
    EXPECT_TRUE(announcer.taken().empty());
}
