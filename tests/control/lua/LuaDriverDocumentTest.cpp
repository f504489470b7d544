// The design side's Lua driver document: its driver file round trip through the temporary file
// in the settings folder, the loads it refuses, and the setters that mark it modified.
#include "../../core/CapturedLog.h"
#include "TestSupport.h"

#include "lua/XLuaDriverContainer.h"
#include "model/XObjectFactory.h"
#include "panels/XControlPanelContainer.h"
#include "panels/XPanelObjects.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
class LuaDriverDocument : public ::testing::Test
{
protected:
    void SetUp() override
    {
        XregisterPanelObjects();
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder; }

    juce::String write(const std::string& text)
    {
        const juce::File file = files.child("driver.xml");
        writeText(file, text);
        return file.getFullPathName();
    }

    TempFolder settings;
    TempFolder files;
    juce::String previousFolder;
};

TEST_F(LuaDriverDocument, ADriverFileRoundTripsThroughTheTemporaryFile)
{
    XLuaDriverContainer document;
    document.XsetDriverID(4500003);
    document.XsetDriverName("Projector & <Screen>");
    document.XsetDriverDescription("Drives \"the\" projector");
    document.XsetDriverManufacturer("Maker");
    document.XsetDriverVersion("2.1.0");
    document.XsetScriptBody("function LuaDriverInitialization(pid) if pid < 2 and pid > 0 then x = '&' end end");
    document.XsetNumInput(2);
    document.XsetNumNetOutput(1);
    int position = 0;
    document.XnewDeviceIDParameterDescription(position)->XsetName("port");
    ASSERT_TRUE(document.XisModified());

    const juce::String target = files.child(XLuaDriverContainer::C_defaultFileName).getFullPathName();
    ASSERT_TRUE(document.XsaveDriverXML(target));
    EXPECT_FALSE(document.XisModified());
    EXPECT_FALSE(settings.child("temp_LuaDriver.xml").exists()); // moved over the target
    EXPECT_FALSE(document.XgetDriverSignature().isEmpty());
    EXPECT_FALSE(document.XgetDriverModifiedDate().isEmpty());

    XLuaDriverContainer loaded;
    ASSERT_TRUE(loaded.XloadDriverXML(target));
    EXPECT_FALSE(loaded.XisModified());
    EXPECT_EQ(loaded.XgetDriverID(), 4500003u);
    EXPECT_EQ(loaded.XgetDriverName(), "Projector & <Screen>");
    EXPECT_EQ(loaded.XgetDriverDescription(), "Drives \"the\" projector");
    EXPECT_EQ(loaded.XgetDriverManufacturer(), "Maker");
    EXPECT_EQ(loaded.XgetDriverVersion(), "2.1.0");
    EXPECT_EQ(loaded.XgetScriptBody(), document.XgetScriptBody());
    EXPECT_EQ(loaded.XgetNumInput(), 2);
    EXPECT_EQ(loaded.XgetNumNetOutput(), 1);
    EXPECT_EQ(loaded.XgetDriverSignature(), document.XgetDriverSignature());
    ASSERT_EQ(loaded.XgetNumberOfDeviceParameters(), 1);
    EXPECT_EQ(loaded.XgetDeviceIDParameterDescription(0)->XgetName(), "port");
}

TEST_F(LuaDriverDocument, ANewDriverGetsItsFirstPage)
{
    XLuaDriverContainer document;
    ASSERT_TRUE(document.XcreateDefaultChild());
    ASSERT_EQ(document.XgetNumberOfChild(), 1);
    auto* page = dynamic_cast<XControlPanelLuaContainer*>(document.XgetAllChildrenArray()[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->XgetComponentName(), "Page 1");
    EXPECT_TRUE(document.XisModified());
}

TEST_F(LuaDriverDocument, SettingAValueItHoldsAlreadyLeavesItUnmodified)
{
    XLuaDriverContainer document;
    document.XsetDriverName("Same");
    document.XpropagateChildModifiedState(false);
    document.XsetDriverName("Same");
    document.XsetNumInput(document.XgetNumInput());
    EXPECT_FALSE(document.XisModified());
    document.XsetNumInput(3);
    EXPECT_TRUE(document.XisModified());
}

struct BadFile
{
    const char* name;
    std::string text;
    bool missing;
    std::vector<std::string> lines;
};

class LuaDriverDocumentLoad : public LuaDriverDocument, public testing::WithParamInterface<BadFile>
{
};

TEST_P(LuaDriverDocumentLoad, IsRefusedWithItsLine)
{
    const juce::String path = GetParam().missing ? files.child("absent.xml").getFullPathName() : write(GetParam().text);
    XLuaDriverContainer document;
    bool loaded = true;
    const auto lines = capturedLog([&] { loaded = document.XloadDriverXML(path); });
    EXPECT_FALSE(loaded);
    std::vector<std::string> messages;
    for (const auto& line : lines)
        if (line.message.rfind("XLuaDriverContainer", 0) == 0)
            messages.push_back(line.message);
    std::vector<std::string> expected = GetParam().lines;
    for (auto& line : expected)
        if (line.back() == ':')
            line += path.toStdString();
    EXPECT_EQ(messages, expected);
}

const std::string C_definition = R"(<DEFINITION ID="4500009" NAME="First" TYPE="2"/>)";

INSTANTIATE_TEST_SUITE_P(
    Files, LuaDriverDocumentLoad,
    testing::Values(BadFile { "missing", "", true, { "XLuaDriverContainer::XloadDriverXML: Driver file does not exists :" } },
                    BadFile { "not_orvane", "<OTHER><LIBRARY/></OTHER>", false, {} },
                    BadFile { "no_interface", "<ORVANE><LIBRARY><DRIVER_DEF>" + C_definition + "</DRIVER_DEF></LIBRARY></ORVANE>",
                              false, { "XLuaDriverContainer::XloadXML: Interface tag not found!" } },
                    BadFile { "no_driver", "<ORVANE><LIBRARY><LUA_INTERFACE_DEF/></LIBRARY></ORVANE>", false,
                              { "XLuaDriverContainer::XloadXML: Driver tag not found!" } }),
    [](const testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });
} // namespace
