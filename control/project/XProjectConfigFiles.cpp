#include "project/XProjectConfigFiles.h"

#include "model/XWholeFileWrite.h"

#include "project/XProjectScheduleComponent.h"
#include "project/XProjectThirdPartyControlComponent.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <functional>

const juce::String XProjectConfigFiles::C_schedulerFileName("systemScheduler.conf");
const juce::String XProjectConfigFiles::C_siteSchedulerFileName("scheduler.conf");
const juce::String XProjectConfigFiles::C_translatorFileName("translator.conf");
const juce::String XProjectConfigFiles::C_errorMessage("\nError generating config file.");

bool XProjectConfigFiles::XflushWhole(juce::FileOutputStream& stream)
{
    return XflushWholeFile(stream);
}

namespace
{
/** Writes the envelope named listName around what writeLines appends. The caller's name and
    what the file holds go into the line logged when the file cannot be made; writeFailure is
    the line logged when the file was made but could not be written whole. */
bool writeConfigFile(const juce::File& file, const juce::String& listName, const juce::String& caller, const juce::String& what,
                     const juce::String& writeFailure, const std::function<bool(juce::FileOutputStream*)>& writeLines,
                     OrvaneResultStatus& status, juce::String& message, juce::String& hash)
{
    hash = {};
    // Written in place: whatever was there goes first, so that a reader never sees an old
    // file's end behind a shorter new one.
    (void) file.deleteFile();
    bool written = false;
    {
        juce::FileOutputStream stream(file, XProjectConfigFiles::C_streamBufferSize);
        if (stream.failedToOpen() || ! file.existsAsFile())
        {
            XLogger::Xlog(XLOG_ERROR, caller + ": Cannot create config files. " + what + " NOT saved!");
            return false;
        }
        written = XXMLUtility::XappendText(&stream, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n")
                  && XXMLUtility::XappendText(&stream, "<ORVANE>\n<" + listName + ">\n") && writeLines(&stream)
                  && XXMLUtility::XappendText(&stream, "</" + listName + ">\n</ORVANE>");
        written = written && XProjectConfigFiles::XflushWhole(stream);
    }
    if (! written)
    {
        status = OrvaneResultStatus_Error;
        message += XProjectConfigFiles::C_errorMessage;
        XLogger::Xlog(XLOG_ERROR, writeFailure);
        (void) file.deleteFile();
        return false;
    }
    hash = XUtility::XgenerateFileHashCode(file);
    return true;
}
} // namespace

bool XProjectConfigFiles::XwriteSchedulerFile(const juce::File& file, const XBaseContainer& list, OrvaneResultStatus& status,
                                              juce::String& message, juce::String& hash, const juce::String& caller,
                                              const juce::String& lost)
{
    return writeConfigFile(
        file, "SCHEDULE_LIST", caller, "Scheduler", caller + ": Cannot schedule config files. " + lost + " NOT saved!",
        [&list](juce::FileOutputStream* stream) {
            for (auto* child : list.XgetAllChildrenArray())
            {
                const auto* entry = dynamic_cast<const XProjectScheduleComponent*>(child);
                if (entry != nullptr && ! entry->XgenerateScheduleConfigFile(stream))
                    return false;
            }
            return true;
        },
        status, message, hash);
}

bool XProjectConfigFiles::XwriteTranslatorFile(const juce::File& file, const XBaseContainer& list, const XDeviceIDMap& devices,
                                               OrvaneResultStatus& status, juce::String& message, juce::String& hash,
                                               const juce::String& caller, const juce::String& what)
{
    return writeConfigFile(
        file, "TRANSLATOR_TABLE", caller, what, caller + ": Cannot write " + file.getFullPathName() + ". " + what + " NOT saved!",
        [&list, &devices, &caller](juce::FileOutputStream* stream) {
            for (auto* child : list.XgetAllChildrenArray())
            {
                auto* entry = dynamic_cast<XProjectThirdPartyControlComponent*>(child);
                if (entry == nullptr)
                {
                    XLogger::Xlog(XLOG_ERROR, caller + ": Invalid third party control object!");
                    return false;
                }
                if (! entry->XcompileComponent(devices))
                {
                    XLogger::Xlog(XLOG_ERROR, caller + ": Cannot locate the device of " + entry->XgetComponentName());
                    return false;
                }
                if (! entry->XgenerateThirdPartyConfigFile(stream))
                    return false;
            }
            return true;
        },
        status, message, hash);
}
