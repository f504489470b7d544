#pragma once
// What the Lua driver document and the Lua-driven devices need of the driver's pages and of
// the control elements on them. The pages ("LUA_PANEL", object 130027) are control panel
// documents and the elements panel controls, both of higher folders, which implement these
// interfaces there; the document finds its pages among its children by a cross cast.
#include <juce_core/juce_core.h>

/** A control element as a Lua driver page sees it. */
class XLuaDriverUIObject
{
public:
    virtual ~XLuaDriverUIObject() = default;
    /** Binds the element to the driver, when its first parameter is one of a described protocol. */
    virtual void XupdateUIObjectLuaDriverID(unsigned int driverID) = 0;
    /** The name of the driver's UI object the element addresses (its first parameter's key
        attribute 0); false when it is not driven by a Lua driver or has no such name. */
    virtual bool XgetLuaDriverUIObjectName(juce::String& name) const = 0;
};

/** A page of a Lua driver document, as the document drives it. */
class XLuaDriverPage
{
public:
    virtual ~XLuaDriverPage() = default;
    /** Every element of the page that a Lua driver can drive addresses this one. */
    virtual void XupdateUIObjectLuaDriverID(unsigned int driverID) = 0;
    /** Inserts the names of the page's named UI objects into names, each once, in ascending
        order among those already there (which are not sorted again). */
    virtual void XgetAllNamedUIObjects(juce::StringArray& names) const = 0;
};
