#pragma once
// What the engine's tests share: the engine's objects and block library, a message thread, a
// temporary home and device root, a control schematic file written from block elements, and a
// controller whose cycles the test steps one at a time.
#include "../modules/BlockTestKit.h"
#include "../../core/CapturedLog.h"
#include "JuceMessageLoop.h"

#include "engine/XControllerProcessor.h"
#include "generic/XGenericDSPService.h"

#include <condition_variable>
#include <mutex>

namespace dravik::test
{
/** Lets the controller thread run one cycle per release; open() lets it run freely. */
class CycleGate
{
public:
    XControllerProcessor::XCycleWait wait()
    {
        return [this](juce::Thread& thread) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return permits > 0 || opened || thread.threadShouldExit(); });
            if (permits > 0)
                --permits;
        };
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++permits;
        changed.notify_all();
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int permits = 0;
    bool opened = false;
};

/** Records the reports of each pass. */
struct PassRecorder : XControllerProcessorListener
{
    void XModuleParameterUpdated(juce::Array<juce::String*>& targets, juce::StringArray& values) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<std::pair<std::string, std::string>> pass;
        for (int i = 0; i < targets.size(); ++i)
            pass.emplace_back(targets[i]->toStdString(), values[i].toStdString());
        passes.push_back(pass);
    }
    std::vector<std::vector<std::pair<std::string, std::string>>> taken()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return passes;
    }
    std::mutex mutex;
    std::vector<std::vector<std::pair<std::string, std::string>>> passes;
};

class EngineTest : public LogCaptureTest
{
protected:
    void TearDown() override
    {
        XGenericDSPService* generic = XGenericDSPService::XgetInstance();
        generic->XstopService();
        generic->stopThread(5000);
        generic->XstopClient();
    }

    /** The schematic file of the blocks, MAX_IO_BUF maxBuffer; its path. */
    juce::String writeSchematic(const juce::String& components, int maxBuffer)
    {
        const juce::File file = juce::File(home.path()).getChildFile("ProjectControlSchematic.xml");
        EXPECT_TRUE(file.replaceWithText(controlSchematicText(components, maxBuffer)));
        return file.getFullPathName();
    }

    /** A numeric constant block: its channels report their start values in the first pass, and
        a write from the daemon to channel k (aux 0, parameter 0) puts the value on output k. */
    static juce::String constantBlock(int id, int dynamicID, int firstOutput, int outputs = 2)
    {
        std::vector<StartValue> values;
        for (int k = 0; k < outputs; ++k)
            values.push_back({9, k, 0, 2, juce::String(k + 1) + ".5"});
        return blockElement(800300, id, dynamicID, "NUM_IN=\"" + juce::String(outputs) + "\"" + bufferAttributes(0, 0, outputs, firstOutput),
                            pointElements({}, std::vector<int>(static_cast<size_t>(outputs), 18)) + currentValues(values));
    }

    JuceMessageLoop messageLoop;
    ScopedControlEngineObjects objects;
};
} // namespace dravik::test
