#include "project/XProjectConfigFiles.h"

#include "project/XProjectScheduleComponent.h"
#include "project/XProjectThirdPartyControlComponent.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <exception>
#include <functional>

const juce::String XProjectConfigFiles::C_schedulerFileName("systemScheduler.conf");
const juce::String XProjectConfigFiles::C_siteSchedulerFileName("scheduler.conf");
const juce::String XProjectConfigFiles::C_translatorFileName("translator.conf");
const juce::String XProjectConfigFiles::C_errorMessage("\nError generating config file.");

namespace
{
/** Writes the envelope named listName around what writeLines appends. createFailure is the line
    logged when the file cannot be made (status and message then untouched), exceptionLine the
    one logged when the writing throws (the file then left as written so far, status and message
    untouched). A write that fails, an entry's line or the envelope or the file not taking every
    byte, fails the file as a failed entry does: status 2 and the error line in the message. A
    file not written whole is removed, so that no device is given a cut one; with
    linesFailureKeepsFile, lines that refuse to be written leave the file as it stands instead
    (the translator table stops where its first unusable entry stands). */
bool writeConfigFile(const juce::File& file, const juce::String& listName, const juce::String& createFailure,
                     const juce::String& exceptionLine, const std::function<bool(juce::FileOutputStream*)>& writeLines,
                     OrvaneResultStatus& status, juce::String& message, juce::String& hash, bool linesFailureKeepsFile = false)
{
    hash = {};
    // Written in place: whatever was there goes first, so that a reader never sees an old
    // file's end behind a shorter new one.
    (void) file.deleteFile();
    bool written = false;
    bool linesRefused = false;
    try
    {
        juce::FileOutputStream stream(file, XProjectConfigFiles::C_streamBufferSize);
        if (stream.failedToOpen() || ! file.existsAsFile())
        {
            XLogger::Xlog(XLOG_ERROR, createFailure);
            return false;
        }
        const bool started = XXMLUtility::XappendText(&stream, "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n")
                             && XXMLUtility::XappendText(&stream, "<ORVANE>\n<" + listName + ">\n");
        linesRefused = started && ! writeLines(&stream);
        written = started && ! linesRefused && XXMLUtility::XappendText(&stream, "</" + listName + ">\n</ORVANE>")
                  && XUtility::XflushStreamWhole(stream);
    }
    catch (const std::exception&)
    {
        // The stream is closed by now; what was written before the throw stays, as the next
        // compile deletes and rewrites it.
        XLogger::Xlog(XLOG_ERROR, exceptionLine);
        return false;
    }
    if (! written)
    {
        status = OrvaneResultStatus_Error;
        message += XProjectConfigFiles::C_errorMessage;
        if (! (linesRefused && linesFailureKeepsFile))
            (void) file.deleteFile();
        return false;
    }
    hash = XUtility::XgenerateFileHashCode(file);
    return true;
}
} // namespace

bool XProjectConfigFiles::XwriteSchedulerFile(const juce::File& file, const XBaseContainer& list, OrvaneResultStatus& status,
                                              juce::String& message, juce::String& hash, const juce::String& caller,
                                              const juce::String& lost, bool linesFailureKeepsFile)
{
    return writeConfigFile(
        file, "SCHEDULE_LIST", caller + ": Cannot create config files. Scheduler NOT saved!",
        caller + ": Cannot schedule config files. " + lost + " NOT saved!",
        [&list](juce::FileOutputStream* stream) {
            for (auto* child : list.XgetAllChildrenArray())
            {
                const auto* entry = dynamic_cast<const XProjectScheduleComponent*>(child);
                if (entry != nullptr && ! entry->XgenerateScheduleConfigFile(stream))
                    return false;
            }
            return true;
        },
        status, message, hash, linesFailureKeepsFile);
}

bool XProjectConfigFiles::XwriteTranslatorFile(const juce::File& file, const XBaseContainer& list, const XDeviceIDMap& devices,
                                               OrvaneResultStatus& status, juce::String& message, juce::String& hash,
                                               const juce::String& caller, const juce::String& what,
                                               const juce::String& exceptionLine)
{
    return writeConfigFile(
        file, "TRANSLATOR_TABLE", caller + ": Cannot create config files. " + what + " NOT saved!", exceptionLine,
        [&list, &devices](juce::FileOutputStream* stream) {
            // Every child must be an entry whose device the map resolves (unlike the schedule,
            // an entry of another class is an error); an entry whose line cannot be written
            // says so itself.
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
