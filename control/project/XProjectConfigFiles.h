#pragma once
// The two configuration files a project's lists become: the scheduler file the device's
// scheduler reads and the translator table of the published third-party controls. The
// project's schedule list and a site master's compile both write them here, so that every
// writer produces the same envelope:
//
//   <?xml version="1.0" encoding="utf-8" ?>\n<ORVANE>\n<SCHEDULE_LIST>\n
//   one line per entry, in child order
//   </SCHEDULE_LIST>\n</ORVANE>            (no line feed after the root)
//
// (TRANSLATOR_TABLE in place of SCHEDULE_LIST for the translator table). Neither file carries
// an ORVANE_HEADER. An existing file is deleted and the file written in place. A file that
// cannot be written whole is deleted again, so that no truncated file reaches a device; the
// failure is told by the status and the message, as the failure of an entry is.
#include "compilable/OrvaneResultStatus.h"

#include "design/XBaseDevice.h"

#include "model/XBaseContainer.h"

class XProjectConfigFiles
{
public:
    static const juce::String C_schedulerFileName;     // "systemScheduler.conf", the project's
    static const juce::String C_siteSchedulerFileName; // "scheduler.conf", a site master's
    static const juce::String C_translatorFileName;    // "translator.conf"
    static constexpr int C_streamBufferSize = 32768;
    static const juce::String C_errorMessage; // "\nError generating config file."

    /** Writes the scheduler file from the schedule entries among the list's children (other
        children are passed over). True with the file's MD5 in hash; false when the file
        cannot be made ("<caller>: Cannot create config files. Scheduler NOT saved!" logged;
        status and message untouched), when an entry, the envelope or the file's end cannot be
        written (status 2 and the error line appended to the message; the file is then gone,
        but with linesFailureKeepsFile an entry that cannot be written leaves the file as
        written so far) or when the writing throws ("<caller>: Cannot schedule config files.
        <lost> NOT saved!" logged; what was written stays). The hash is then empty. */
    static bool XwriteSchedulerFile(const juce::File& file, const XBaseContainer& list, OrvaneResultStatus& status,
                                    juce::String& message, juce::String& hash,
                                    const juce::String& caller = "XProjectConfigFiles::XwriteSchedulerFile",
                                    const juce::String& lost = "Data", bool linesFailureKeepsFile = false);

    /** Writes the translator table: each child must be a third-party control entry whose
        device the map resolves (XcompileComponent), and writes its line. The first child that
        fails ends the write with status 2 and the error line, the file left as written so far;
        a file the disk does not take whole fails the same way and is removed, as the scheduler
        file is. A file that cannot be made logs "<caller>: Cannot create config files. <what>
        NOT saved!", writing that throws logs exceptionLine and leaves what was written. */
    static bool XwriteTranslatorFile(const juce::File& file, const XBaseContainer& list, const XDeviceIDMap& devices,
                                     OrvaneResultStatus& status, juce::String& message, juce::String& hash,
                                     const juce::String& caller = "XProjectConfigFiles::XwriteTranslatorFile",
                                     const juce::String& what = "Translator table",
                                     const juce::String& exceptionLine =
                                         "XProjectConfigFiles::XwriteTranslatorFile: Cannot translation config files. Translator table NOT saved!");
};
