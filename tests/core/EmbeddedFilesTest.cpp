// The files embedded in the control engine, found by resource name.
#include "BinaryData.h"
#include "EmbeddedDocumentChecks.h"
#include "foundation/XSiteWebResources.h"
#include "foundation/XUtility.h"

#include <set>
#include <string>

using namespace dravik::test;

// The control engine carries its default identity, the older default settings and the six
// definition libraries, in this order, and nothing else in its table; the site master's 40
// built-in web resources that its push looks up by file name (pictures, style sheets, scripts
// and server scripts of the web pages) are embedded beside it, in a table of their own, and
// the program's table does not find them.
TEST(EmbeddedFiles, TheControlEngineTableHoldsItsEightFilesAndTheWebResourcesLieBesideIt)
{
    const char* const documents[] = { "SystemDevice.xml",
                                      "Settings.xml",
                                      "Orvane3rdPartyDeviceConf.xml",
                                      "OrvaneContainerConf.xml",
                                      "OrvaneCTLComponentConf.xml",
                                      "OrvaneDeviceModelComponentConf.xml",
                                      "OrvaneGenericProtocolConf.xml",
                                      "OrvaneDravikDeviceComponentConf.xml" };
    const std::set<std::string> webResources {
        "Dial10X.png",     "Dial1X.png",          "Dial5X.png",       "DialDown.png",     "DialUp.png",
        "HMeterMask.png",  "HorizontalThumb.png", "Image.png",        "RotateThumb.png",  "ToggleButtonOff.png",
        "ToggleButtonOn.png", "VerticalThumb.png", "VMeterMask.png",  "XButton.css",      "XHome.css",
        "XImage.css",      "XLabel.css",          "XMeter.css",       "XOption.css",      "XPresetButton.css",
        "XRectangle.css",  "XSlider.css",         "XTextDial.css",    "XLed.css",         "XBaseCore.js",
        "XButton.js",      "XImage.js",           "XLabel.js",        "XMeter.js",        "XOption.js",
        "XPresetButton.js", "XRectangle.js",      "XSlider.js",       "XTextDial.js",     "XLed.js",
        "XDSPRead.php",    "XDSPReadPage.php",    "XDSPUpdate.php",   "XDSPWrite.php",    "XLogin.php"
    };
    ASSERT_EQ(webResources.size(), 40u);
    ASSERT_EQ(BinaryData::namedResourceListSize, 8);
    ASSERT_EQ(XSiteWebResources::namedResourceListSize, 40);
    const auto resourceName = [](std::string file) {
        file[file.rfind('.')] = '_';
        return file;
    };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_STREQ(BinaryData::originalFilenames[i], documents[i]);
        EXPECT_EQ(BinaryData::namedResourceList[i], resourceName(documents[i]));
    }
    std::set<std::string> web;
    for (int i = 0; i < XSiteWebResources::namedResourceListSize; ++i)
    {
        const char* name = XSiteWebResources::namedResourceList[i];
        web.insert(XSiteWebResources::originalFilenames[i]);
        EXPECT_EQ(name, resourceName(XSiteWebResources::originalFilenames[i]));
        int size = 0;
        EXPECT_NE(XSiteWebResources::getNamedResource(name, size), nullptr);
        EXPECT_GT(size, 0) << XSiteWebResources::originalFilenames[i];
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr) << name;
        EXPECT_EQ(size, 0);
        EXPECT_FALSE(XUtility::XisInternalResource(name)) << name;
    }
    EXPECT_EQ(web, webResources);
}

TEST(EmbeddedFiles, TheDefaultIdentityDocument)
{
    int size = -1;
    const char* data = BinaryData::getNamedResource("SystemDevice_xml", size);
    EXPECT_EQ(data, BinaryData::SystemDevice_xml);
    EXPECT_EQ(BinaryData::SystemDevice_xmlSize, 352);
    expectDefaultIdentityDocument(data, size, 352,
                                  { { "ID", "102" },
                                    { "NAME", "DRAVIK_CONTROL_SYSTEM" },
                                    { "MODEL_NAME", "DRAVIK_CONTROL_SYSTEM" },
                                    { "VIRTUAL", "FALSE" },
                                    { "IP", "192.168.0.21" },
                                    { "MAC", "00:00:00:00:00:66" },
                                    { "GATEWAY", "0.0.0.0" },
                                    { "SUBNET_MASK", "0.0.0.0" },
                                    { "DHCP", "FALSE" } });
}

TEST(EmbeddedFiles, TheOlderDefaultSettingsDocument)
{
    int size = -1;
    const char* data = BinaryData::getNamedResource("Settings_xml", size);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, 367);
    EXPECT_EQ(data[size], '\0');

    auto root = juce::XmlDocument::parse(juce::String::fromUTF8(data, size));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->getChildByName("ORVANE_HEADER"), nullptr);
    EXPECT_EQ(root->getChildByName("ORVANE_HEADER")->getIntAttribute("XML_TYPE"), 7);
    const juce::XmlElement* settings = root->getChildByName("SYSTEM_SETTINGS");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getNumAttributes(), 0);
    AttributeList children;
    for (auto* child : settings->getChildIterator())
        children.emplace_back(child->getTagName().toStdString(), child->getAllSubText().toStdString());
    EXPECT_EQ(children, (AttributeList { { "USER_DIRECTORY", "" },
                                         { "LANGUAGE", "English" },
                                         { "FULL_FEATURE", "TRUE" },
                                         { "LOG_TO_FILE", "FALSE" },
                                         { "REGION", "Others" } }));
}

TEST(EmbeddedFiles, NamesThatAreNotEmbeddedAreNotFound)
{
    const char* names[] = { "Unknown_xml", "", nullptr, "systemdevice_xml", "SYSTEMDEVICE_XML", "SystemDevice.xml",
                            "SystemDevice_xml ", "Settings_xm" };
    for (const char* name : names)
    {
        int size = -1;
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr) << (name ? name : "(null)");
        EXPECT_EQ(size, 0) << (name ? name : "(null)");
    }
}

TEST(EmbeddedFiles, OriginalFileNameByResourceName)
{
    // A name built at run time, not the table's own pointer.
    const std::string name = std::string("Settings") + "_xml";
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(name.c_str()), "Settings.xml");
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename("Unknown_xml"), nullptr);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(""), nullptr);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(nullptr), nullptr);
}

TEST(EmbeddedFiles, NameHash)
{
    const struct
    {
        const char* name;
        std::uint32_t hash;
    } cases[] = {
        { nullptr, 0u },
        { "", 0u },
        { "a", 97u },
        { "ab", 97u * 31u + 98u },
        // Bytes count as 0 to 255, not as signed chars.
        { "\xc3\xa9", 195u * 31u + 169u },
        // Wraps modulo 2^32.
        { "zzzzzzzz", 0x8E275D00u },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BinaryData::hashResourceName(c.name), c.hash) << (c.name ? c.name : "(null)");
}

// The lookup goes by the hash alone, so the table must never hold two names with one hash,
// nor a name that hashes like the empty or null name.
TEST(EmbeddedFiles, EveryResourceHasItsOwnHash)
{
    std::set<std::uint32_t> hashes;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::uint32_t hash = BinaryData::hashResourceName(BinaryData::namedResourceList[i]);
        EXPECT_NE(hash, 0u) << BinaryData::namedResourceList[i];
        EXPECT_TRUE(hashes.insert(hash).second) << BinaryData::namedResourceList[i];

        int size = -1;
        EXPECT_NE(BinaryData::getNamedResource(BinaryData::namedResourceList[i], size), nullptr);
        EXPECT_GT(size, 0);
    }
}
