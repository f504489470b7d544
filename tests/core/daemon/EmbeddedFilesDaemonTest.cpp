// The daemon carries one embedded file: its default own identity.
#include "BinaryData.h"
#include "EmbeddedDocumentChecks.h"

using namespace dravik::test;

TEST(DaemonEmbeddedFiles, OnlyTheDefaultIdentityIsEmbedded)
{
    // Has to stop the test on failure, since the lines below read entry 0 of both lists.
    ASSERT_EQ(BinaryData::namedResourceListSize, 1);
    // Lookups go by the name with an underscore in place of the dot; the real file name is kept in
    // the second list at the same index.
    EXPECT_STREQ(BinaryData::namedResourceList[0], "SystemDevice_xml");
    EXPECT_STREQ(BinaryData::originalFilenames[0], "SystemDevice.xml");

    // Starts at -1, so the 0 below proves that a failed lookup sets the size itself.
    int size = -1;
    EXPECT_EQ(BinaryData::getNamedResource("Settings_xml", size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename("Settings_xml"), nullptr);
}

TEST(DaemonEmbeddedFiles, TheDefaultIdentityDocument)
{
    int size = -1;
    const char* data = BinaryData::getNamedResource("SystemDevice_xml", size);
    EXPECT_EQ(BinaryData::SystemDevice_xmlSize, 338);
    // The size found by name and the generated constant must both be 338. The last byte of the
    // MAC, 0x65, is 101, the same number as the ID.
    expectDefaultIdentityDocument(data, size, 338,
                                  { { "ID", "101" },
                                    { "NAME", "DRAVIK_DEVICE" },
                                    { "MODEL_NAME", "DRAVIK_DEVICE" },
                                    { "VIRTUAL", "FALSE" },
                                    { "IP", "192.168.0.21" },
                                    { "MAC", "00:00:00:00:00:65" },
                                    { "GATEWAY", "0.0.0.0" },
                                    { "SUBNET_MASK", "0.0.0.0" },
                                    { "DHCP", "FALSE" } });
}
