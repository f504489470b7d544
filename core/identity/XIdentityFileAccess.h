#pragma once
// Files that hold device identities (the own identity "SystemDevice.xml", the saved device
// list "Devices.xml") carry device passwords in their attributes, so they are readable by
// their owner only. The writers go through a "temp_" file that is renamed over the target; the
// rename keeps the mode, so it is enough to create the temporary file owner-only before any
// byte is written to it.
#include <juce_core/juce_core.h>

class XIdentityFileAccess
{
public:
    XIdentityFileAccess() = delete;

    /** Creates the file empty with read and write permission for its owner only, replacing a
        file of that name (a link in its place is removed, not followed). True when the file
        now exists with that mode. */
    static bool XcreateOwnerOnlyFile(const juce::File& file);
    /** Takes every permission of group and others away from an existing file. */
    static bool XrestrictToOwner(const juce::File& file);
};
