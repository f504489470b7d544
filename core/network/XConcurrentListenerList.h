#pragma once
// A listener list that several threads may call at the same time.
//
// juce::ListenerList keeps its running iterations in a list inside the object; two threads
// calling at once corrupt that list, and a later add, remove or destruction then writes into
// stack frames that are gone. The servers call their listeners from every connection's or
// processor's thread at once, so they keep them here instead: a call works on the list as it
// stood when the call began and calls the listeners without holding a lock, so one slow
// listener call does not hold up the others. Calls go in the order juce::ListenerList uses
// (last added first).
//
// Every request of every connection makes a call, and the list changes rarely: a change makes
// a new list and puts it in place whole, and a call only takes a reference to the list in
// place. (Copying the list under a lock made the connections of a busy server queue on that
// lock, each copy an allocation.)
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

template <class ListenerClass>
class XConcurrentListenerList
{
public:
    XConcurrentListenerList() : m_listeners(std::make_shared<const Listeners>()) {}

    void add(ListenerClass* listener)
    {
        if (listener == nullptr)
            return;
        const std::lock_guard<std::mutex> lock(m_change);
        const std::shared_ptr<const Listeners> now = std::atomic_load(&m_listeners);
        if (std::find(now->begin(), now->end(), listener) != now->end())
            return;
        auto next = std::make_shared<Listeners>(*now);
        next->push_back(listener);
        std::atomic_store(&m_listeners, std::shared_ptr<const Listeners>(std::move(next)));
    }

    /** The listener gets no call that starts after this returns; a call already under way
        on another thread may still reach it. */
    void remove(ListenerClass* listener)
    {
        const std::lock_guard<std::mutex> lock(m_change);
        const std::shared_ptr<const Listeners> now = std::atomic_load(&m_listeners);
        const auto found = std::find(now->begin(), now->end(), listener);
        if (found == now->end())
            return;
        auto next = std::make_shared<Listeners>(*now);
        next->erase(next->begin() + (found - now->begin()));
        std::atomic_store(&m_listeners, std::shared_ptr<const Listeners>(std::move(next)));
    }

    int size() const { return static_cast<int>(std::atomic_load(&m_listeners)->size()); }

    template <typename Callback>
    void call(Callback&& callback) const
    {
        const std::shared_ptr<const Listeners> snapshot = std::atomic_load(&m_listeners);
        for (size_t i = snapshot->size(); i-- > 0;)
            callback(*(*snapshot)[i]);
    }

private:
    using Listeners = std::vector<ListenerClass*>;
    std::mutex m_change;
    std::shared_ptr<const Listeners> m_listeners;
};
