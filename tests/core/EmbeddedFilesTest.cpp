// The files embedded in the control engine, found by resource name.
#include "BinaryData.h"
#include "EmbeddedDocumentChecks.h"

#include <set>

using namespace dravik::test;

TEST(EmbeddedFiles, TheControlEngineTableStartsWithItsDefaultDocuments)
{
    ASSERT_GE(BinaryData::namedResourceListSize, 2);
    EXPECT_STREQ(BinaryData::namedResourceList[0], "SystemDevice_xml");
    EXPECT_STREQ(BinaryData::originalFilenames[0], "SystemDevice.xml");
    EXPECT_STREQ(BinaryData::namedResourceList[1], "Settings_xml");
    EXPECT_STREQ(BinaryData::originalFilenames[1], "Settings.xml");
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
