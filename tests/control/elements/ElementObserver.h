#pragma once
// What a live element told its observer, and running work on the message thread where elements
// live: for the tests of elements on parameter proxies, with a JUCE message loop running.
#include "elements/XControlBaseComponent.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <vector>

namespace dravik::test
{
/** What the element told its observer, recorded on the message thread. */
class ElementObserver : public XControlComponentListener
{
public:
    void XcontrolOnlineStatusChangedHandler(XBaseObject*, bool online) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        states.push_back(online);
    }
    void XcontrolValueUpdatedHandler(XBaseObject*) override
    {
        const std::lock_guard<std::mutex> guard(lock);
        ++values;
    }
    std::vector<bool> onlineStates() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return states;
    }
    int valueUpdates() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return values;
    }

private:
    mutable std::mutex lock;
    std::vector<bool> states;
    int values = 0;
};

/** Runs the action on the message thread and waits for it. */
inline void onMessageThread(std::function<void()> action)
{
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(
        [](void* data) -> void* {
            (*static_cast<std::function<void()>*>(data))();
            return nullptr;
        },
        &action);
}
} // namespace dravik::test
