// The web server of a site master: default pages with names of their own, the editor hooks that
// this system answers without editors, and the element that reads back to the same text.
#include "../model/ModelTestSupport.h"

#include "panels/XControlPanelContainer.h"
#include "project/XProjectObjects.h"
#include "project/XProjectWebServerContainer.h"

#include <gmock/gmock.h>

using namespace dravik::test;

namespace
{
// Each test starts with one empty server, built through the object factory. GoogleTest makes a new
// fixture for each test, so the pages one test creates cannot change the names another test
// expects.
class ProjectWebServerTest : public LogCaptureTest
{
protected:
    ProjectWebServerTest()
    {
        // The engine's classes have to be registered before the first object is made by its ID, so
        // this call stays ahead of make.
        XregisterEngineObjects();
        server = make<XProjectWebServerContainer>(130014);
    }

    // The index must be that of an existing child with a name: the cast result is used without a
    // null check, so callers assert the child count first.
    juce::String pageName(int index) const
    {
        return dynamic_cast<XNamedComponent*>(server->XgetAllChildrenArray()[index])->XgetComponentName();
    }

    std::unique_ptr<XProjectWebServerContainer> server;
};
} // namespace

TEST_F(ProjectWebServerTest, DefaultPagesAreWebPagesWithNamesOfTheirOwn)
{
    // The constructor cannot stop a test, because the fatal ASSERT macros need a function that
    // returns void, so the null check stands here.
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(server->XcreateDefaultChild());
    ASSERT_TRUE(server->XcreateDefaultChild());
    ASSERT_TRUE(server->XcreateDefaultChild());
    ASSERT_EQ(server->XgetNumberOfChild(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(dynamic_cast<XControlPanelWebContainer*>(server->XgetAllChildrenArray()[i]), nullptr);

    // A page keeps the name it was built with; the later pages get the variants the name
    // checker generates from it.
    EXPECT_EQ(pageName(0), make<XControlPanelWebContainer>(130015)->XgetComponentName());
    EXPECT_EQ(pageName(0), "Name");
    EXPECT_EQ(pageName(1), "Name-1");
    EXPECT_EQ(pageName(2), "Name-2");
}

TEST_F(ProjectWebServerTest, TheEditorHooksMakeNoEditorAndKnowOnlyTheirOwnPages)
{
    // Starting at 0 makes the 1 expected below a proof that the hook itself set the type.
    OrvaneEditingPanelType type = static_cast<OrvaneEditingPanelType>(0);
    juce::Array<XBaseObject*> editors;
    EXPECT_TRUE(server->XcreateObjectEditor(nullptr, type, editors)) << "an empty server";
    EXPECT_EQ(type, static_cast<OrvaneEditingPanelType>(1));
    EXPECT_TRUE(editors.isEmpty());

    ASSERT_TRUE(server->XcreateDefaultChild());
    EXPECT_TRUE(server->XcreateObjectEditor(nullptr, type, editors));
    EXPECT_TRUE(editors.isEmpty());

    // The second server has the same ID, so the only thing that sets its page apart is whose child
    // it is.
    auto other = make<XProjectWebServerContainer>(130014);
    ASSERT_TRUE(other->XcreateDefaultChild());
    auto lines = capturedLog([&] { EXPECT_FALSE(server->XcreateObjectEditorForChild(nullptr, other->XgetAllChildrenArray()[0])); });
    EXPECT_TRUE(containsMessage(lines, "XProjectWebServerContainer->XcreateObjectEditorForChild: Child not found!"));
    // Both calls return false, for a foreign page and for the server's own. Only the log line
    // tells the cases apart, so the result alone must not be read as "not found".
    lines = capturedLog([&] { EXPECT_FALSE(server->XcreateObjectEditorForChild(nullptr, server->XgetAllChildrenArray()[0])); });
    EXPECT_FALSE(containsMessage(lines, "Child not found!"));
}

TEST_F(ProjectWebServerTest, TheElementHoldsThePagesAndReadsBackToTheSameText)
{
    ASSERT_TRUE(server->XcreateDefaultChild());
    ASSERT_TRUE(server->XcreateDefaultChild());
    const auto text = writtenBy([&](juce::FileOutputStream* s) { return server->XupdateXML(s, true, true, true); }).text;
    EXPECT_THAT(text, testing::StartsWith("\n<WEB_SERVER DEF_ID=\"130014\""));
    EXPECT_THAT(text, testing::EndsWith("\n</WEB_SERVER>"));

    auto back = make<XProjectWebServerContainer>(130014);
    const auto element = parsed(text);
    ASSERT_NE(element, nullptr) << text;
    ASSERT_TRUE(back->XloadXML(element.get()));
    EXPECT_EQ(back->XgetNumberOfChild(), 2);
    // Comparing the whole text also covers the order, the names and the attributes of the pages,
    // which the count of 2 would miss.
    EXPECT_EQ(writtenBy([&](juce::FileOutputStream* s) { return back->XupdateXML(s, true, true, true); }).text, text);
}
