#pragma once
// The value-read flag and lock of a DSP device proxy: one current-value read runs at a time, and
// it holds the lock from start to end. The proxy shares the gate with a read made without
// holding the proxy, which may outlive it; a waiter for the read (a device's pushed values)
// keeps the gate, not the proxy.
#include <juce_core/juce_core.h>

#include <atomic>

class XValueReadGate
{
public:
    XValueReadGate() = default;
    XValueReadGate(const XValueReadGate&) = delete;
    XValueReadGate& operator=(const XValueReadGate&) = delete;

    /** Claims the read, in one test-and-set: of two reads started at once exactly one runs;
        false when one runs already. */
    bool XclaimRead() { return !m_running.exchange(true); }
    /** Returns once no read holds the lock. */
    void XwaitForRead() const { const juce::ScopedLock lock(m_lock); }

    /** A claimed read for its whole length: the lock held, and the claim let go of at the end. */
    class Reading
    {
    public:
        explicit Reading(XValueReadGate& gate) : m_gate(gate) { m_gate.m_lock.enter(); }
        ~Reading()
        {
            m_gate.m_running = false;
            m_gate.m_lock.exit();
        }
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;

    private:
        XValueReadGate& m_gate;
    };

private:
    std::atomic<bool> m_running { false };
    juce::CriticalSection m_lock;
};
