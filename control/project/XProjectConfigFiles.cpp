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
    the line logged when the file was made but could not be written whole, and the file is
    removed then. With linesFailureKeepsFile, lines that refuse to be written end the write with
    the status and the text alone, the file left as it stands. */
bool writeConfigFile(const juce::File& file, const juce::String& listName, const juce::String& caller, const juce::String& what,
                     const juce::String& writeFailure, const std::function<bool(juce::FileOutputStream*)>& writeLines,
                     OrvaneResultStatus& status, juce::String& message, juce::String& hash, bool linesFailureKeepsFile = false)
{
    hash = {};
    // Written in place: whatever was there goes first, so that a reader never sees an old
    // file's end behind a shorter new one.
    (void) file.deleteFile();
    bool written = false;
    bool linesRefused = false;
    {
        juce::FileOutputStream stream(file, XProjectConfigFiles::C_streamBufferSize);
        if (stream.failedToOpen() || ! file.existsAsFile())
        {
            XLogger::Xlog(XLOG_ERROR, caller + ": Cannot create config files. " + what + " NOT saved!");
            return false;
        }
        const bool started = XXMLUtility::XappendText(&stream, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n")
                             && XXMLUtility::XappendText(&stream, "<ORVANE>\n<" + listName + ">\n");
        linesRefused = started && ! writeLines(&stream);
        written = started && ! linesRefused && XXMLUtility::XappendText(&stream, "</" + listName + ">\n</ORVANE>")
                  && XProjectConfigFiles::XflushWhole(stream);
    }
    if (! written)
    {
        status = OrvaneResultStatus_Error;
        message += XProjectConfigFiles::C_errorMessage;
        if (linesRefused && linesFailureKeepsFile)
            return false;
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
        [&list, &devices](juce::FileOutputStream* stream) {
            // Unlike the schedule, an entry of another class is an error, as is one whose
            // device the map does not hold.
            for (auto* child : list.XgetAllChildrenArray())
            {
                auto* entry = dynamic_cast<XProjectThirdPartyControlComponent*>(child);
                if (entry == nullptr || ! entry->XcompileComponent(devices) || ! entry->XgenerateThirdPartyConfigFile(stream))
                    return false;
            }
            return true;
        },
        status, message, hash, true);
}
