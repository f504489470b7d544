#pragma once
// The control engine's application object: brings up the services the engine needs, drains the
// daemon's commands and writes from the control channel every 100 ms on the message thread,
// hands them to the controller, and sends every controller value a pass changed back to the
// daemon.
#include "engine/CtlInterface2.h"
#include "engine/XControlDeviceTimer.h"
#include "engine/XControllerProcessor.h"

#include <juce_events/juce_events.h>

#include <unordered_map>
#include <vector>

class XControlDevice : public XControllerProcessorListener,
                       public XControlDeviceTimerListener,
                       public juce::JUCEApplicationBase
{
public:
    static constexpr const char* C_schematicPath = "/root/data/ProjectControlSchematic.xml";
    /** The longest value text a report carries, in characters before encoding. */
    static constexpr int C_maxReportTextLength = 0xFFFFA;

    /** Opens the board's control channel; tests give a segment name of their own. */
    explicit XControlDevice(const char* segmentName = ctl_channel::C_ShmName);
    ~XControlDevice() override;

    void XModuleParameterUpdated(juce::Array<juce::String*>& targets, juce::StringArray& values) override;
    const juce::String getApplicationName() override { return "Dravik Control System"; }
    const juce::String getApplicationVersion() override { return "4.9.0"; }
    /** False on the board. JUCE's guard is one lock file for the whole machine, while a device
        is its device root: devices simulated side by side on one machine each run an engine. */
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String&) override {}
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException(const std::exception*, const juce::String&, int) override;
    void XtimerCallback() override;

    void XControllerReloadRequest();
    void XControllerStopRequest();

    /** The schematic path as the start-up sets it (under the device root). */
    void XsetSchematicPath(const juce::String& path) { m_schematicPath = path; }
    ctl_engine::CtlInterface2& XgetChannel() { return m_channel; }

    /** Sends one frame to the daemon: the header words, the text and, for a value, a NUL;
        false when it does not fit into ring B. */
    bool XsendToDaemon(uint32_t word0, uint32_t word1, const juce::String& text);

private:
    /** Each service that comes up, in order; false when one cannot start. */
    bool xstartServices();
    void xhandleFrame(const ctl_engine::ctl_comm_cmd_t& payload);
    void xhandleInternalCommand(const ctl_engine::ctl_comm_cmd_t& payload, bool write, int param);

    /** The header words of a report target, decoded once: a pass reports the same targets
        again and again, and decoding one builds its whole control string anew. */
    bool xheaderOf(const juce::String& target, uint32_t& word0, uint32_t& word1);

    ctl_engine::CtlInterface2 m_channel;
    juce::String m_schematicPath;
    /** A decoded target: the address of the block's target string, which a pass hands over
        again and again, its text (which tells a string that took the address later) and its
        header words (word 0 in the upper half). */
    struct XReportHeader
    {
        const juce::String* address;
        juce::String target;
        juce::uint64 words;
    };
    /** In the order the targets were first reported. A pass reports in the order of its
        blocks, so the next report's header is most often the one after the last: it is found
        there without a look-up in the index, walking the list as the pass walks the blocks.
        Only the controller thread reports, so only it uses these. */
    std::vector<XReportHeader> m_reportHeaders;
    std::unordered_map<const juce::String*, size_t> m_reportHeaderIndex;
    size_t m_nextReportHeader = 0;
    bool m_servicesStarted = false;
    bool m_timerStarted = false;
};
