// The generic store of the system keys: reads answer the current value, writes that carry a
// value store it with the message's own write mode.
#include "Commands/GenericStoreCommand.h"

#include "support/BoardServicesFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
class GenericStoreCommandTest : public BoardServicesFixture
{
protected:
    std::unique_ptr<Msg> run(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue(),
                             SetDataMode mode = SET_DATA_NOTIFY)
    {
        std::unique_ptr<Msg> msg(new Msg(MsgCallback(), mode, cmd, key, std::move(value)));
        GenericSysMsg().process(msg);
        return msg;
    }

    /** Counts the notifications of a key from now on. */
    int* watch(const std::string& key)
    {
        notifications[key] = 0;
        int* count = &notifications[key];
        data->set_listener(key, [count](const std::string&, const DataModelValue&) { ++*count; });
        data->enable_listeners();
        return count;
    }

    std::map<std::string, int> notifications;
};
} // namespace

TEST_F(GenericStoreCommandTest, EveryReadAnswersTheCurrentValue)
{
    setText("/Dev/ProjectID", "P-17");
    for (OrvaneDravikCommandID cmd : {DravikCommand_Get, DravikCommand_GetStr, DravikCommand_Download})
        EXPECT_EQ("P-17", DataModelContainer::variant_to_string(run(cmd, "/Dev/ProjectID", std::string("stale"))->value)) << cmd;
}

TEST_F(GenericStoreCommandTest, EveryWriteStoresWithTheMessagesWriteMode)
{
    int* notified = watch("/Dev/ProjectID");
    for (OrvaneDravikCommandID cmd : {DravikCommand_Set, DravikCommand_SetStr, DravikCommand_Upload})
    {
        *notified = 0;
        const std::string value = "P-" + std::to_string(cmd);
        run(cmd, "/Dev/ProjectID", value, SET_DATA_NOTIFY);
        EXPECT_EQ(value, text("/Dev/ProjectID")) << cmd;
        EXPECT_EQ(1, *notified) << cmd;
        run(cmd, "/Dev/ProjectID", value + "-silent", SET_DATA_SILENT);
        EXPECT_EQ(value + "-silent", text("/Dev/ProjectID")) << cmd;
        EXPECT_EQ(1, *notified) << cmd;
    }
}

TEST_F(GenericStoreCommandTest, WritesWithoutValueOrModeAndOtherCommandsChangeNothing)
{
    data->set_data(SET_DATA_SILENT, "/Dev/PowerOnPreset", 5);
    run(DravikCommand_Set, "/Dev/PowerOnPreset");
    run(DravikCommand_Set, "/Dev/PowerOnPreset", 9, SET_DATA_NONE);
    for (OrvaneDravikCommandID cmd : {DravikCommand_Subscribe, DravikCommand_Run, DravikCommand_Update})
    {
        const auto msg = run(cmd, "/Dev/PowerOnPreset", 7);
        EXPECT_EQ(7, DataModelContainer::variant_to_int(msg->value)) << cmd;
    }
    EXPECT_EQ(5, data->get_data_to_int("/Dev/PowerOnPreset"));
}

TEST_F(GenericStoreCommandTest, AnUploadToAFileBackedKeyWritesItsFile)
{
    run(DravikCommand_Upload, "/Dev/3rdPartyConfig", DataModelVector(std::vector<unsigned char>{0, 2, 'x'}));
    EXPECT_EQ(std::string("\0\2x", 3), readDevice("/root/data/dravik_thirdparty"));
    EXPECT_EQ((std::vector<unsigned char>{0, 2, 'x'}),
              DataModelContainer::variant_to_vector(run(DravikCommand_Download, "/Dev/3rdPartyConfig")->value));
}
