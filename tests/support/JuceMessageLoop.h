#pragma once
// A JUCE message loop on a thread of its own, which becomes the message thread for the life
// of the object: for tests of code that is called back through JUCE messages (change
// broadcasters, async updaters, the service discovery list).
#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace dravik::test
{
class JuceMessageLoop
{
public:
    JuceMessageLoop()
    {
        thread = std::thread([this] {
            auto* manager = juce::MessageManager::getInstance();
            running = true;
            manager->runDispatchLoop();
        });
        eventually([&] { return running.load(); });
    }
    ~JuceMessageLoop()
    {
        juce::MessageManager::getInstance()->stopDispatchLoop();
        thread.join();
        // As JUCE's own shutdown does: what it deletes at shutdown (its timer thread above all)
        // goes before the message manager, so that no such thread still runs when the
        // process's statics go.
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
    JuceMessageLoop(const JuceMessageLoop&) = delete;
    JuceMessageLoop& operator=(const JuceMessageLoop&) = delete;

private:
    std::atomic<bool> running { false };
    std::thread thread;
};
} // namespace dravik::test
