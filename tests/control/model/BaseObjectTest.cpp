// The root object: reading the object ID of an element, the base writer, cloning and
// initialising the identity fields, and the component-ID property.
#include "ModelTestSupport.h"

using namespace dravik::test;

namespace
{
TEST(BaseObject, ObjectTypeOfAnElement)
{
    struct Case
    {
        const char* xml;
        OrvaneObjectID id;
    };
    // An element without DEF_ID reads as 9999999, but a DEF_ID with no leading number reads as 0,
    // so a caller can tell a missing ID from an unreadable one. The number is taken from the front
    // of the text and the rest dropped: "12x" gives 12, and a minus sign is kept.
    for (const Case& c : { Case { "<C/>", 9999999 }, Case { "<C DEF_ID=\"abc\"/>", 0 }, Case { "<C DEF_ID=\"130022\"/>", 130022 },
                           Case { "<C DEF_ID=\"-5\"/>", -5 }, Case { "<C DEF_ID=\"12x\"/>", 12 } })
    {
        auto element = parsed(c.xml);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(XBaseObject::XgetXMLObjectType(element.get()), c.id) << c.xml;
    }
}

TEST(BaseObject, NoReaderReadsAMissingElement)
{
    ScopedTestRows rows;
    for (OrvaneObjectID id : { 231000, C_testComponentID, C_testDocumentID })
    {
        std::unique_ptr<XBaseObject> made(XBaseObject::XcreateObject(id, nullptr, nullptr));
        ASSERT_NE(made, nullptr);
        EXPECT_FALSE(made->XloadXML(nullptr)) << id;
        EXPECT_FALSE(made->XloadXMLAttribute(nullptr)) << id;
    }
}

TEST(BaseObject, BaseWriterWritesTheObjectIdAndClosesTheStartTag)
{
    std::unique_ptr<XBaseObject> attributes(XBaseObject::XcreateObject(231000, nullptr, nullptr));
    ASSERT_NE(attributes, nullptr);

    // The qualified call runs the base writer itself, not the override of the created class. Its
    // text starts with a space and ends with ">", so whoever calls it must already have written
    // "<" and the element name, and must write the end tag afterwards.
    const Written written = writtenBy([&](juce::FileOutputStream* s) { return attributes->XBaseObject::XupdateXML(s, true, true, true); });

    EXPECT_TRUE(written.result);
    EXPECT_EQ(written.text, " DEF_ID=\"231000\">");
}

TEST(BaseObject, CloneCopiesOnlyFamilyComponentIdAndDisplayOrder)
{
    XBaseObject targetParent;
    std::unique_ptr<XBaseObject> source(XBaseObject::XcreateObject(231000, nullptr, nullptr));
    // The target gets an ID and a parent that differ from the source's, so a clone that copied
    // either would show up below. The parent is declared first and therefore outlives the target.
    std::unique_ptr<XBaseObject> target(XBaseObject::XcreateObject(231001, &targetParent, nullptr));
    source->XsetComponentID(17);
    source->XsetDisplayOrder(4);
    source->XsetManagedByUndoSystem(true);

    source->XBaseObject::XobjectClone(target.get(), false);

    EXPECT_EQ(target->XgetObjectID(), 231001);
    EXPECT_EQ(target->XgetParent(), &targetParent);
    EXPECT_FALSE(target->XisManagedByUndoSystem());
    EXPECT_EQ(target->XgetComponentID(), 17);
    EXPECT_EQ(target->XgetDisplayOrder(), 4);
    EXPECT_EQ(target->XgetClassFamilyCode(), source->XgetClassFamilyCode());
}

TEST(BaseObject, InitialisingKeepsTheComponentIdAndResetsTheRest)
{
    XBaseObject object;
    // Each field gets a value other than its initial one; otherwise a reset that did nothing would
    // pass unnoticed.
    object.XsetComponentID(9);
    object.XsetDisplayOrder(3);
    object.XsetManagedByUndoSystem(true);

    object.XobjectInitialize();

    EXPECT_EQ(object.XgetComponentID(), 9);
    EXPECT_EQ(object.XgetDisplayOrder(), -1);
    EXPECT_FALSE(object.XisManagedByUndoSystem());
    EXPECT_EQ(object.XgetClassFamilyCode(), C_noClassFamilyCode);
}

TEST(BaseObject, ComponentIdPropertyIsUnsignedAndReadOnly)
{
    XBaseObject object;
    // 65535 is the largest 16-bit value. Passed through a signed short it would arrive in the
    // property list as -1.
    object.XsetComponentID(65535);
    XPropertyDataList list;

    EXPECT_TRUE(object.XloadPropertyAttributes(list, true, true));

    ASSERT_TRUE(list.XhasData(static_cast<OrvanePropertyID>(0)));
    EXPECT_EQ(static_cast<int>(list.XgetData(static_cast<OrvanePropertyID>(0))), 65535);
    EXPECT_FALSE(list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(0))->XisEditable());
}
} // namespace
