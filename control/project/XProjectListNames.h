#pragma once
// The rename that the project's named lists (schedules, third-party controls) share: the
// messages 273 (no such entry) and 274 (empty name), the entry's own name again accepted as it
// is, and the list's own message when the unique-name checker finds the name taken.
#include "model/XBaseContainer.h"
#include "model/XNamedComponent.h"

#include "foundation/XLiteral.h"

namespace XProjectListNames
{
/** Renames entry, an entry of list or null when the caller found none. message is replaced by
    the refusal's text; the list is unchanged on a refusal. */
inline bool XrenameEntry(XBaseContainer& list, XNamedComponent* entry, const juce::String& name, juce::String& message,
                         XLiteralID nameUsedText)
{
    if (entry == nullptr)
    {
        message = XLiteral::XgetString(static_cast<XLiteralID>(273));
        return false;
    }
    if (name.isEmpty())
    {
        message = XLiteral::XgetString(static_cast<XLiteralID>(274));
        return false;
    }
    if (name == entry->XgetComponentName())
        return true;
    // The checker ignores letter case, so the entry's own name in other letters counts as taken.
    if (list.XobtainAvailableName(name) != name)
    {
        message = XLiteral::XgetString(nameUsedText);
        return false;
    }
    return entry->XreplaceName(name);
}
} // namespace XProjectListNames
