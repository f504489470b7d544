#pragma once
// Helpers of the panel element tests: an element loaded from a "COMPONENT" text, its written
// attributes, and its web page entry as the panel export would ask for it (the element built
// by the factory for its object ID, with a definition, so that the geometry part succeeds).
#include "../model/ModelTestSupport.h"

#include "elements/XControlBaseComponent.h"
#include "elements/XElementObjects.h"
#include "parameter/XPropertyData.h"

#include <map>

namespace dravik::test
{
template <class T>
std::unique_ptr<T> loadedElement(const std::string& text)
{
    auto element = std::make_unique<T>();
    element->XobjectInitialize();
    auto xml = parsed(text);
    EXPECT_NE(xml, nullptr);
    EXPECT_TRUE(xml != nullptr && element->XloadXML(xml.get())) << text;
    return element;
}

/** The element's "COMPONENT" text as a document writes it. */
inline std::string writtenElement(XBaseObject& element, bool flag3 = false)
{
    return writtenBy([&](juce::FileOutputStream* s) { return element.XupdateXML(s, false, false, flag3); }).text;
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

inline bool endsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct WebExport
{
    bool result = false;
    std::string script;
    std::string page;
    int counter = 0;
};

/** Builds the element of the object ID through the factory and exports it once, its entry
    counter starting at the given value; adjust runs on the element first. */
template <class T>
WebExport exportedElement(OrvaneObjectID id, int counter, const std::function<void(T&)>& adjust)
{
    XregisterElementObjects();
    ScopedDefinition definition(id, "ELEMENT", "");
    auto element = make<T>(id);
    EXPECT_NE(element, nullptr);
    WebExport out;
    if (element == nullptr)
        return out;
    adjust(*element);
    element->XsetComponentID(42);

    TempFolder folder;
    XWebParameterPageMap map;
    int pageIndex = 1;
    out.counter = counter;
    {
        std::unique_ptr<juce::FileOutputStream> page(folder.child("page.html").createOutputStream());
        std::unique_ptr<juce::FileOutputStream> script(folder.child("script.js").createOutputStream());
        out.result = element->XgenerateWebFiles(page.get(), script.get(), map, pageIndex, out.counter);
    }
    out.script = folder.child("script.js").loadFileAsString().toStdString();
    out.page = folder.child("page.html").loadFileAsString().toStdString();
    for (XWebParameterPageMap::Iterator i(map); i.next();)
        delete i.getValue();
    return out;
}

/** The entries of the control element base a property list holds, with whether each may be
    edited. */
inline std::map<int, bool> controlEntries(XControlBaseComponent& element, bool flag1 = true, bool flag2 = true)
{
    XPropertyDataList list;
    EXPECT_TRUE(element.XloadPropertyAttributes(list, flag1, flag2));
    std::map<int, bool> found;
    for (const int key : { 13, 14, 15, 16, 17, 18, 19, 23, 24, 25, 95, 138, 139, 140, 141, 142, 143, 144, 145, 160, 161, 163, 202 })
        if (list.XhasData(static_cast<OrvanePropertyID>(key)))
            found[key] = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(key))->XisEditable();
    return found;
}

/** A design module of the class built by the factory, with the current values of two
    channels; null (and the test failed) when the factory builds none. */
template <class Module>
std::unique_ptr<Module> moduleWithValues(OrvaneObjectID id)
{
    auto made = make<Module>(id);
    EXPECT_NE(made, nullptr);
    if (made != nullptr)
        EXPECT_TRUE(made->XsetNumberOfInGroup(2));
    return made;
}

/** Loads the attributes into an element the factory built, so that the export sees them. */
inline void loadAttributes(XBaseObject& element, const std::string& attributes)
{
    auto xml = parsed("<COMPONENT" + attributes + "/>");
    ASSERT_NE(xml, nullptr);
    ASSERT_TRUE(element.XloadXML(xml.get())) << attributes;
}
} // namespace dravik::test

#include "definitions/XDSPModuleDefinition.h"
#include "proxies/XProxyObjects.h"

namespace dravik::test
{
/** A DSP module definition "LEAFTEST" holding the given parameter rows, for the life of the
    object; elements bind to it with leafParameterChild. */
class ScopedLeafModule
{
public:
    static constexpr OrvaneObjectID C_id = 7100417;

    explicit ScopedLeafModule(const std::string& parameters) : scoped(OrvaneDefintionLibraryType_DSPModule, C_id, moduleFrom(parameters)) {}

private:
    static std::unique_ptr<XObjectDefinition> moduleFrom(const std::string& parameters)
    {
        const auto element = parsed("<DEFINITION ID=\"" + std::to_string(C_id) + "\" NAME=\"LEAFTEST\">" + parameters + "</DEFINITION>");
        auto definition = std::make_unique<XDSPModuleDefinition>();
        EXPECT_EQ(definition->XloadXML(element.get()), static_cast<unsigned int>(C_id));
        return definition;
    }

    ScopedDefinition scoped;
};

inline std::string leafParameterChild(int parameterID)
{
    return "<DSP_CONTROL DSP_TYPE=\"1\" MN=\"LEAFTEST\" DEVICE_PERM_ID=\"3\" MT=\"0\" C=\"0\" A=\"0\" P=\"" + std::to_string(parameterID)
           + "\"/>";
}
} // namespace dravik::test

namespace dravik::test
{
/** The target-value entries of an element that sends one chosen value when it is operated (a
    wall controller's item of action type 2, a mini panel's action button): a number typed as
    text (26) when the definition names no values, else a choice among the named values (27).
    The element is loaded with the attributes given. */
template <class T>
void expectTargetValueEdits(const std::string& attributes)
{
    XregisterProxyObjects(); // the element attaches the proxy of its parameter
    ScopedLeafModule module(R"(<DSP_PARAMETER ID="1" NAME="Level" D_MIN="0" D_MAX="100" D_STEP="5" PRECISION="1" UNIT="dB"/>
        <DSP_PARAMETER ID="2" NAME="Mode" D_MIN="0" D_MAX="2" MAP_STR="TRUE" STR_0="Off" STR_1="On" STR_2="Auto"/>)");
    struct Edit
    {
        int id;
        const char* text;
        bool taken;
        int target; // afterwards
    };
    const auto run = [](T& element, const std::vector<Edit>& edits) {
        for (const auto& e : edits)
        {
            juce::var value(e.text);
            EXPECT_EQ(element.XupdatePropertyAttributes(static_cast<OrvanePropertyID>(e.id), value), e.taken) << e.id << " " << e.text;
            EXPECT_EQ(element.XgetUIRawTargetValue(), e.target) << e.id << " " << e.text;
        }
    };
    const auto shown = [](T& element, int id) {
        XPropertyDataList list;
        EXPECT_TRUE(element.XloadPropertyAttributes(list, true, true));
        EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(id == 26 ? 27 : 26))) << id;
        return list.XhasData(static_cast<OrvanePropertyID>(id)) ? list.XgetData(static_cast<OrvanePropertyID>(id)).toString()
                                                                 : juce::String("(not offered)");
    };

    // A level in tenths of a dB: the text is read in display units and must lie in the range.
    auto level = loadedElement<T>("<COMPONENT" + attributes + ">" + leafParameterChild(1) + "</COMPONENT>");
    ASSERT_EQ(level->XgetUIRawTargetValue(), -1);
    EXPECT_EQ(shown(*level, 26), "-0.1dB");
    run(*level, { { 26, "abc", false, -1 }, { 26, "2.5", true, 25 }, { 26, "2.5", false, 25 }, { 26, "10", true, 100 },
                  { 27, "On", false, 100 } });
    EXPECT_EQ(shown(*level, 26), "10.0dB");

    // Named values: the choice is of their texts, the target the value that text names.
    auto mode = loadedElement<T>("<COMPONENT" + attributes + ">" + leafParameterChild(2) + "</COMPONENT>");
    {
        XPropertyDataList list;
        ASSERT_TRUE(mode->XloadPropertyAttributes(list, true, true));
        auto* entry = list.XgetPropertyDataObject(static_cast<OrvanePropertyID>(27));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->XgetOptionTexts(), juce::StringArray({ "Off", "On", "Auto" }));
        EXPECT_EQ(entry->XgetOptionValues(), juce::Array<int>({ 1, 2, 3 }));
        EXPECT_FALSE(list.XhasData(static_cast<OrvanePropertyID>(26)));
    }
    run(*mode, { { 27, "On", true, 1 }, { 27, "On", false, 1 }, { 27, "Auto", true, 2 }, { 27, "Bogus", false, 2 },
                 { 27, "Off", true, 0 }, { 26, "1", true, 1 } });
    EXPECT_EQ(shown(*mode, 27), "On");
}
} // namespace dravik::test
