#include "model/XNamedContainer.h"

void XNamedContainer::XaddChild(XBaseObject* child)
{
    XBaseContainer::XaddChild(child);
    XpropagateParentModifiedState(true);
}

void XNamedContainer::XremoveChild(XBaseObject* child)
{
    XBaseContainer::XremoveChild(child);
    XpropagateParentModifiedState(true);
}

bool XNamedContainer::XpropagateChildModifiedState(bool state)
{
    XComponent::XpropagateChildModifiedState(state);
    XsetChildModifiedState(state);
    return true;
}

void XNamedContainer::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    XComponent::changeListenerCallback(source);
}
