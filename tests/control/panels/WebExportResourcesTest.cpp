// The built-in web resources against what the exported pages ask of them: every style sheet and
// script a page names is a resource the site master pushes, and every kind of object an element
// writes into a page's object list is drawn by one of the scripts.
#include "TestSupport.h"

#include "design/XPellanorSMDevice.h"
#include "elements/XControlButtonComponent.h"
#include "elements/XControlDialComponent.h"
#include "elements/XControlMeterComponent.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

namespace
{
// The root is a path fixed at build time, so both tests read the golden page and the web resources
// straight from the source tree.
const juce::File C_source(DRAVIK_TEST_SOURCE_TREE);
const juce::File C_web = C_source.getChildFile("resources/control/web");

/** The kinds the scripts register with XregisterKind. */
std::set<std::string> drawnKinds()
{
    std::set<std::string> kinds;
    // Captures what stands between the brackets, across line breaks too; a call with a space
    // between the parenthesis and the bracket is not found.
    const std::regex call(R"(XregisterKind\(\[([^\]]*)\])");
    // The re delimiter is needed because the pattern itself holds a parenthesis followed by a
    // quote, which would end a plain raw string.
    const std::regex name(R"re("([A-Za-z]+)")re");
    for (const auto& file : C_web.getChildFile("javascript").findChildFiles(juce::File::findFiles, false, "*.js"))
    {
        // Kept in a named string because the regex iterators point into it for the whole loop.
        const std::string text = file.loadFileAsString().toStdString();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it)
        {
            const std::string list = (*it)[1];
            for (auto n = std::sregex_iterator(list.begin(), list.end(), name); n != std::sregex_iterator(); ++n)
                kinds.insert((*n)[1]);
        }
    }
    return kinds;
}
} // namespace

TEST(WebExportResources, EveryFileAPageNamesIsABuiltInResourceTheSiteMasterPushes)
{
    const std::string page = dravik::test::readText(C_source.getChildFile("tests/control/golden/WebExport_Main_Room.html"));
    // Group 1 is the folder and group 2 the file: src="javascript/XObjectList_0.js" gives
    // "javascript" and "XObjectList_0.js". Links to other pages have neither folder and do not
    // match.
    const std::regex named(R"re((?:href|src)="(styles|javascript)/([^"]+)")re");
    int count = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), named); it != std::sregex_iterator(); ++it)
    {
        const juce::String folder((*it)[1].str()), file((*it)[2].str());
        // The object list is written with each page at export, so it is no built-in resource and
        // stays out of the count.
        if (file.startsWith("XObjectList_"))
            continue;
        ++count;
        EXPECT_TRUE(C_web.getChildFile(folder).getChildFile(file).existsAsFile()) << folder << "/" << file;
        const auto& pushed = folder == "styles" ? XPellanorSMDevice::C_styleFileList : XPellanorSMDevice::C_javascriptFileList;
        EXPECT_TRUE(pushed.contains(file)) << folder << "/" << file << " is not pushed";
    }
    // Without this total, a pattern that matched nothing would let the loop pass unchecked. It
    // counts references, so a file named twice counts twice.
    EXPECT_EQ(count, 11 + 11);
    // The server scripts the pages call are pushed too.
    for (const char* script : { "XDSPWrite.php", "XDSPReadPage.php", "XLogin.php" })
        EXPECT_TRUE(XPellanorSMDevice::C_cgiFileList.contains(script) && C_web.getChildFile("cgi").getChildFile(script).existsAsFile())
            << script;
}

TEST(WebExportResources, EveryObjectKindTheElementsWriteIsDrawnByAScript)
{
    // These kinds are listed by hand; the loops below add those that depend on a button, dial or
    // meter type.
    std::set<std::string> written = { "Led",       "Label",          "Image", "PageButton", "PageImageButton", "PresetButton",
                                      "Rectangle", "SolidRectangle", "Ellipse", "SolidEllipse", "Line" };
    // The bounds here are literals: a type numbered above them goes unchecked until they are
    // raised. Types that share a kind merge in the set.
    for (int type = 1; type <= 13; ++type)
        written.insert(XControlButtonComponent::XgetWebObjectType(static_cast<OrvaneControlButtonType>(type)).toStdString());
    for (int type = 1; type <= 12; ++type)
        written.insert(XControlDialComponent::XgetWebObjectType(static_cast<OrvaneControlDialType>(type)).toStdString());
    for (int type = 1; type <= 4; ++type)
        written.insert(XControlMeterComponent::XgetWebObjectType(static_cast<OrvaneControlMeterType>(type)).toStdString());

    const auto drawn = drawnKinds();
    // The check runs one way: a kind that a script registers but no element writes passes.
    for (const auto& kind : written)
        EXPECT_EQ(drawn.count(kind), 1u) << kind << " is drawn by no script";
}
