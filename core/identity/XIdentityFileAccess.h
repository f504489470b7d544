#pragma once
// Files that hold device identities (the own identity "SystemDevice.xml", the saved device
// list "Devices.xml") carry device passwords in their attributes, so they are readable by
// their owner only. The writers go through a "temp_" file that is renamed over the target; the
// rename keeps the mode, so it is enough to create the temporary file owner-only before any
// byte is written to it.
#include <juce_core/juce_core.h>

#include <functional>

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

    /** The step at which a replacement stopped. */
    enum class ReplaceResult
    {
        Replaced,
        CannotCreate, // the temporary file could not be made
        CannotOpen,   // no stream on it
        WriteFailed,  // the writer said so
        NotOnDisk,    // not every byte reached the disk (full, a size limit)
        CannotCommit  // the rename over the target, or a sync around it, failed
    };

    /** Replaces target with what write puts into a stream, so that a reader (or the next start
        after a crash or a power cut) finds either the old file or the new one, whole: the body
        goes into an owner-only "temp_" sibling, every byte is checked to be on the disk, the
        file is renamed over the target and the folder synced. On any failure the target is
        left as it was and the temporary file removed. The caller tells the failure in its
        own words: nothing is logged here. */
    static ReplaceResult XreplaceOwnerOnlyFile(const juce::File& target,
                                               const std::function<bool(juce::FileOutputStream&)>& write);
    /** The temporary sibling XreplaceOwnerOnlyFile writes: "temp_" and the target's name. */
    static juce::File XtemporaryFileFor(const juce::File& target);
};
