#pragma once
// The base of every element a user drags onto a control panel or a drawing: the panel
// elements (XControlBaseComponent) and the drawing elements (XDrawingComponent). It adds two
// questions put to the element's definition.
#include "model/XExpandableComponent.h"

class XDragableComponent : public XExpandableComponent
{
public:
    XDragableComponent() = default;
    ~XDragableComponent() override = default;

    /** Whether the element is offered for the own family's devices only: the control
        definition says so; an element without a control definition counts as such. */
    bool XisDravikOnly() const;
};
