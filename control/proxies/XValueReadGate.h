#pragma once
// The value-read flag and lock of a DSP device proxy. A read tests the flag and, finding it
// clear, sets it: one that finds a read running ends at once. Two reads that both test the flag
// before either sets it both run: the own family's one after the other, each holding the lock
// from start to end (a waiter for the read, a device's pushed values, waits for the lock); the
// older family's takes no lock, and such reads run side by side. The proxy shares the gate with
// a read made without holding the proxy, which may outlive it; a waiter keeps the gate, not the
// proxy.
#include <juce_core/juce_core.h>

#include <atomic>

class XValueReadGate
{
public:
    XValueReadGate() = default;
    XValueReadGate(const XValueReadGate&) = delete;
    XValueReadGate& operator=(const XValueReadGate&) = delete;

    /** Claims the read: false when the flag says one runs already, else the flag is set. */
    bool XclaimRead()
    {
        if (m_running.load())
            return false;
        m_running.store(true);
        return true;
    }
    /** Returns once no read holds the lock. */
    void XwaitForRead() const { const juce::ScopedLock lock(m_lock); }

    /** A claimed read for its whole length, the claim let go of at the end; with the lock held
        throughout (the own family's reads) or without it (the older family's). */
    class Reading
    {
    public:
        Reading(XValueReadGate& gate, bool locked) : m_gate(gate), m_locked(locked)
        {
            if (m_locked)
                m_gate.m_lock.enter();
        }
        ~Reading()
        {
            m_gate.m_running = false;
            if (m_locked)
                m_gate.m_lock.exit();
        }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        XValueReadGate& m_gate;
        const bool m_locked;
    };

private:
    std::atomic<bool> m_running { false };
    juce::CriticalSection m_lock;
};
