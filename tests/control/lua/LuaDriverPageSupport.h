#pragma once
// A control element that a Lua driver page can hold, standing in for the panel controls: it is
// written as a "COMPONENT" element, addresses the driver's UI object of its own name (none when
// it has no name) and keeps the driver ID it was given.
#include "../model/ModelTestSupport.h"

#include "panels/XControlPanelContainer.h"
#include "panels/XPanelObjects.h"

namespace dravik::test
{
constexpr OrvaneObjectID C_testUIObjectID = 7100030;

class XTestLuaUIObject : public XTestComponent, public XLuaDriverUIObject
{
public:
    void XupdateUIObjectLuaDriverID(unsigned int id) override { driverID = id; }
    bool XgetLuaDriverUIObjectName(juce::String& name) const override
    {
        name = XgetComponentName();
        return name.isNotEmpty();
    }
    unsigned int driverID = 0;
};

/** The page (130027) and the stand-in element with the factory for the life of the object. */
class ScopedLuaPageRows
{
public:
    ScopedLuaPageRows() : rows { XObjectFactory::XclassRow<XTestLuaUIObject>(C_testUIObjectID, C_testUIObjectID) }
    {
        XregisterPanelObjects();
        EXPECT_TRUE(XObjectFactory::XaddRows(rows));
    }
    ~ScopedLuaPageRows() { XObjectFactory::XremoveRows(rows); }
    ScopedLuaPageRows(const ScopedLuaPageRows&) = delete;
    ScopedLuaPageRows& operator=(const ScopedLuaPageRows&) = delete;

private:
    std::vector<XObjectFactoryRow> rows;
};

/** A stand-in element of the given name, as a page holds it. */
inline juce::String uiObjectElement(int componentID, const juce::String& name)
{
    return "<COMPONENT DEF_ID=\"" + juce::String(C_testUIObjectID) + "\" COMP_ID=\"" + juce::String(componentID)
           + "\" NAME=\"" + XXMLUtility::XconvertTextForXML(name) + "\"></COMPONENT>";
}

/** A page made by the factory, as a driver document's load makes it. */
inline std::unique_ptr<XControlPanelLuaContainer> newLuaPage()
{
    XBaseObject* object = XObjectFactory::XcreateObject(130027, nullptr, nullptr);
    auto* page = dynamic_cast<XControlPanelLuaContainer*>(object);
    if (page == nullptr)
        delete object;
    return std::unique_ptr<XControlPanelLuaContainer>(page);
}
} // namespace dravik::test
