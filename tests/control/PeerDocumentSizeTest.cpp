// The documents of the control engine that a peer can put on the device (the custom protocol
// file, the Lua driver cache and driver documents, what scripts keep in "LuaParameter.xml") are
// read through one bound, the size of any document: a file one byte above it is refused unread
// with the reader's line and taken by nothing, one of exactly that size is read.
#include "definitions/DefinitionTestSupport.h"

#include "definitions/XLuaDeviceDriverDefinitionLibrary.h"
#include "definitions/XModuleDefinitionLibraries.h"
#include "foundation/BinaryData.h"
#include "foundation/XDevicePath.h"
#include "foundation/XUtility.h"
#include "lua/XLuaDriverContainer.h"
#include "modules/XCTLLuaScriptBlock.h"
#include "panels/XPanelObjects.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

#include <functional>

#include <unistd.h>

using namespace dravik::test;

namespace
{
constexpr juce::int64 C_bound = juce::int64(64) * 1024 * 1024;

std::string driverRow(unsigned int id, const std::string& name)
{
    return "<DEFINITION ID=\"" + std::to_string(id) + "\" NAME=\"" + name + "\" DESC=\"" + name
           + " driver\" LUA_SCRIPT=\"return 1\"></DEFINITION>\n";
}

/** The document followed by blanks (after its root element, so that it stays well-formed and
    gives the same tree) up to the size. */
bool writePadded(const juce::File& file, const std::string& document, juce::int64 size)
{
    std::string text = document;
    text.resize(static_cast<size_t>(size), ' ');
    return writeText(file, text);
}

/** The reader's answer, its lines kept out of the way. */
bool quietly(const std::function<bool()>& read)
{
    bool answer = false;
    capturedLog([&] { answer = read(); });
    return answer;
}

class PeerDocumentSizeTest : public DefinitionTest
{
protected:
    void SetUp() override
    {
        XregisterPanelObjects();
        previousFolder = XSystemSetting::XgetInstance()->m_settingsFolder;
        XSystemSetting::XgetInstance()->m_settingsFolder = settings.path();
    }
    void TearDown() override { XSystemSetting::XgetInstance()->m_settingsFolder = previousFolder; }

    TempFolder settings;
    juce::String previousFolder;
};

/** A reader of one document: where the document lies, a small one it takes, and whether it
    took the document now on disk (each call starts from nothing). */
struct Reader
{
    const char* name;
    std::function<juce::File()> file;
    std::string document;
    std::function<bool()> reads;
};
} // namespace

TEST_F(PeerDocumentSizeTest, EachReaderRefusesADocumentAbove64MiBWithItsLineAndReadsOneOf64MiB)
{
    ASSERT_EQ(XUtility::C_maxDocumentSize, C_bound);
    int size = 0;
    const char* library = BinaryData::getNamedResource("OrvaneCTLComponentConf_xml", size);
    ASSERT_NE(library, nullptr);
    const std::string libraryText(library, static_cast<size_t>(size));
    const auto deviceFile = [this](const char* devicePath) { return home.child(juce::String(devicePath).substring(1)); };

    // The status of a driver that was installed from a small cache file.
    XLuaDeviceDriverDefinitionLibrary installed;
    const juce::File statusFile = deviceFile("/root/data/LuaDriverCache/Lua_4500061.xml");
    ASSERT_TRUE(statusFile.getParentDirectory().createDirectory());
    ASSERT_TRUE(writeText(statusFile, luaDriverCacheDocument(driverRow(4500061, "Status"), 15, "1.0")));
    ASSERT_TRUE(quietly([&] { return installed.XreInstallLuaDriverXML(luaCachePath(4500061)); }));
    XLuaDeviceDriverDefinition* status = installed.XgetLuaDeviceDriverDefinition(4500061);
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(status->XisDriverCached());

    const Reader readers[] = {
        { "XObjectDefinitionLibrary->XloadLibraryConfigFile",
          [&] { return deviceFile("/root/data/CustomGenericProtocolConf.xml"); }, libraryText,
          [] {
              XCTLDefinitionLibrary fresh;
              return fresh.XloadLibraryConfigFile("/root/data/CustomGenericProtocolConf.xml") && fresh.XgetNumberOfDefinition() > 0;
          } },
        { "XLuaDriverCacheFile::XLuaDriverCacheFile", [&] { return deviceFile("/root/data/LuaDriverCache/Lua_4500060.xml"); },
          luaDriverCacheDocument(driverRow(4500060, "Cached"), 15, "1.0"),
          [] {
              XLuaDeviceDriverDefinitionLibrary fresh;
              return fresh.XreInstallLuaDriverXML(luaCachePath(4500060)) && fresh.XgetLuaDeviceDriverDefinition(4500060) != nullptr;
          } },
        { "XLuaDeviceDriverDefinition::XupdateDriverDefinitionStatus", [&] { return statusFile; },
          luaDriverCacheDocument(driverRow(4500061, "Status"), 15, "1.0"),
          [status] {
              status->XupdateDriverDefinitionStatus();
              return status->XisDriverCached();
          } },
        { "XLuaDriverContainer::XloadDriverXML", [&] { return deviceFile("/root/data/LuaDriverCache/Lua_4500062.xml"); },
          "<ORVANE><LIBRARY><DRIVER_DEF><DEFINITION ID=\"4500062\" NAME=\"Document\" TYPE=\"2\"/></DRIVER_DEF>"
          "<LUA_INTERFACE_DEF/></LIBRARY></ORVANE>",
          [&] {
              XLuaDriverContainer document;
              return document.XloadDriverXML(deviceFile("/root/data/LuaDriverCache/Lua_4500062.xml").getFullPathName())
                     && document.XgetDriverID() == 4500062u;
          } },
        { "XCTLULUA___CComponent::XloadParameterXML", [] { return XCTLULUA___CComponent::XgetParameterFile(); },
          "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<ORVANE><PARAM  NAME=\"kept\" VALUE=\"1\"></PARAM></ORVANE>",
          [] { return XCTLULUA___CComponent::XloadParameterXML() && XCTLULUA___CComponent::XgetParameterNames() == juce::StringArray("kept"); } },
    };

    for (const auto& reader : readers)
    {
        SCOPED_TRACE(reader.name);
        const juce::File file = reader.file();
        ASSERT_TRUE(file.getParentDirectory().createDirectory());

        // One byte above the bound: the reader's line, and nothing taken.
        ASSERT_TRUE(writePadded(file, reader.document, C_bound + 1));
        bool read = true;
        const auto lines = capturedLog([&] { read = reader.reads(); });
        EXPECT_FALSE(read);
        EXPECT_THAT(lines, testing::Contains(errorLine(std::string(reader.name) + ": " + file.getFullPathName().toStdString()
                                                       + " is 67108865 bytes, more than the 67108864 read into memory")));

        // Exactly the bound: read.
        ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), C_bound), 0);
        ASSERT_EQ(file.getSize(), C_bound);
        EXPECT_TRUE(quietly(reader.reads));
        ASSERT_TRUE(file.deleteFile());
    }
}
