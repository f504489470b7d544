#pragma once
// Listeners of one event of the object model, not owned, told on the caller's thread. A
// listener may add or remove listeners (itself included) while it is told: a call goes to the
// listeners present when it began that are still present when their turn comes. No locks.
#include <algorithm>
#include <vector>

template <class Listener>
class XListenerList
{
public:
    /** Adds a listener unless it is already in the list. */
    void add(Listener* listener)
    {
        if (listener != nullptr && ! contains(listener))
            m_listeners.push_back(listener);
    }

    void remove(Listener* listener)
    {
        m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener), m_listeners.end());
    }

    bool contains(Listener* listener) const
    {
        return std::find(m_listeners.begin(), m_listeners.end(), listener) != m_listeners.end();
    }

    int size() const { return static_cast<int>(m_listeners.size()); }

    template <class Callback>
    void call(Callback&& callback)
    {
        const std::vector<Listener*> snapshot = m_listeners;

        for (Listener* listener : snapshot)
            if (contains(listener))
                callback(*listener);
    }

private:
    std::vector<Listener*> m_listeners;
};
