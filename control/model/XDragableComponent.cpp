/*
 * Asks the element's cached definition through a dynamic_cast, answering true when it fails.
 */
#include "model/XDragableComponent.h"

#include "definitions/XContainerDefinition.h"

bool XDragableComponent::XisDravikOnly() const
{
    if (const auto* control = dynamic_cast<const XControlDefinition*>(XgetObjectDefinitionCache()))
        return control->XisDravikOnly();

    return true;
}
