#pragma once
// A listener list that several threads may call at the same time.
//
// juce::ListenerList keeps its running iterations in a list inside the object; two threads
// calling at once corrupt that list, and a later add, remove or destruction then writes into
// stack frames that are gone. The servers call their listeners from every connection's or
// processor's thread at once, so they keep them here instead: a call works on a copy of the
// list taken under a lock and calls without holding it, so one slow listener call does not
// hold up the others. Calls go in the order juce::ListenerList uses (last added first).
#include <juce_core/juce_core.h>

template <class ListenerClass>
class XConcurrentListenerList
{
public:
    void add(ListenerClass* listener)
    {
        if (listener == nullptr)
            return;
        const juce::ScopedLock lock(m_lock);
        m_listeners.addIfNotAlreadyThere(listener);
    }

    /** The listener gets no call that starts after this returns; a call already under way
        on another thread may still reach it. */
    void remove(ListenerClass* listener)
    {
        const juce::ScopedLock lock(m_lock);
        m_listeners.removeFirstMatchingValue(listener);
    }

    int size() const
    {
        const juce::ScopedLock lock(m_lock);
        return m_listeners.size();
    }

    template <typename Callback>
    void call(Callback&& callback) const
    {
        juce::Array<ListenerClass*> snapshot;
        {
            const juce::ScopedLock lock(m_lock);
            snapshot = m_listeners;
        }
        for (int i = snapshot.size(); --i >= 0;)
            callback(*snapshot.getUnchecked(i));
    }

private:
    juce::CriticalSection m_lock;
    juce::Array<ListenerClass*> m_listeners;
};
