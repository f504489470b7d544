#pragma once
// A container that is also a named component: it has a name, a rectangle, colours, a modified
// state and a parent like any component. Adding or removing a child marks it modified (and,
// on a change, its ancestors); a modified state given to it from above passes down to every
// child. The factory hands it out as its XBaseObject part, which lies in the named-component
// part: convert with dynamic_cast.
#include "model/XBaseContainer.h"
#include "model/XNamedComponent.h"

class XNamedContainer : public XBaseContainer, public XNamedComponent
{
public:
    XNamedContainer() = default;
    ~XNamedContainer() override = default;
    XBaseContainer* XasContainer() override { return this; }

    void XaddChild(XBaseObject* child) override;
    void XremoveChild(XBaseObject* child) override;
    using XBaseContainer::XremoveChild;
    bool XpropagateChildModifiedState(bool state) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
};
