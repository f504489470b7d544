#pragma once
// Holding the JUCE message thread from another thread, as juce::MessageManagerLock does, with a
// lock object that outlives the message thread's last touch of it.
//
// JUCE's lock (juce::MessageManager::Lock) is given by a message that the message thread runs:
// it marks the lock gained, then signals the lock's event, then waits there until the lock is
// released. The taker that finds the lock marked gained goes on without waiting for the event;
// one whose locked section is short (a clean-up with nothing to clean, a listener call) has
// released the lock and destroyed it while the message thread is still inside that signal,
// which then writes into the destroyed lock: on the taker's stack for a juce::MessageManagerLock.
// On a single core that is a message thread preempted between the two steps; the writes land
// in whatever the taker's stack holds by then (the next hold's own event, a mutex: a hold that
// waits for ever, a failed mutex check).
//
// The locks here come from a pool and are never destroyed: given back, a lock waits for its next
// taker, and a late signal only ends that taker's first wait early, which the lock's own loop
// then waits again (it waits until the message thread has marked it gained or aborted). The pool
// holds as many locks as were ever taken at the same time.
#include <juce_events/juce_events.h>

/** A juce::MessageManager::Lock of the pool, for as long as this object lives. */
class XMessageLockLease
{
public:
    XMessageLockLease();
    /** Gives the lock back to the pool (its holder has released it). */
    ~XMessageLockLease();
    XMessageLockLease(const XMessageLockLease&) = delete;
    XMessageLockLease& operator=(const XMessageLockLease&) = delete;

    juce::MessageManager::Lock& XgetLock() const { return *m_lock; }

    /** Locks in the pool, leased or not (for tests). */
    static int XgetPoolSize();

private:
    juce::MessageManager::Lock* m_lock;
};

/** Holds the message thread for the calling thread while it lives, as juce::MessageManagerLock
    does: waits until it is held, giving up when the given thread (the calling one, or null) is
    told to exit. Without a message loop nothing is held (and nothing waits). On the message
    thread, and on a thread that holds it already, it is held at once. */
class XMessageThreadLock : private juce::Thread::Listener
{
public:
    explicit XMessageThreadLock(juce::Thread* threadToCheck);
    ~XMessageThreadLock() override;
    XMessageThreadLock(const XMessageThreadLock&) = delete;
    XMessageThreadLock& operator=(const XMessageThreadLock&) = delete;

    bool XlockWasGained() const { return m_gained; }

private:
    void exitSignalSent() override;

    XMessageLockLease m_lease;
    bool m_gained = false;
};
