#pragma once
// The caller's side of going online: the nine lists, the backup answers, the message and the
// status that one check fills, and the check run with them.
#include "project/XProjectContainer.h"

namespace dravik::test
{
struct ProjectOnlineLists
{
    juce::Array<XBaseDevice*> devices;
    juce::Array<juce::String> names, physicalNames;
    juce::Array<bool> mapped, online, selected, loadNeeded, backups;
    juce::Array<OrvaneDSPNetlistModifiedType> types;
    juce::String backupMessage, message;
    bool backupAllowed = false;
    OrvaneResultStatus status = OrvaneResultStatus_None;

    bool checkOnline(XProjectContainer& project)
    {
        return project.XgoOnlinePreProcessingCheck(devices, names, mapped, physicalNames, online, selected, types, loadNeeded,
                                                   backups, backupMessage, backupAllowed, message, status);
    }
};
} // namespace dravik::test
