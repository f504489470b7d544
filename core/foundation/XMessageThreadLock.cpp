#include "foundation/XMessageThreadLock.h"

#include <mutex>
#include <vector>

namespace
{
struct LockPool
{
    std::mutex mutex;
    std::vector<juce::MessageManager::Lock*> free;
    int size = 0;
};

/** Never destroyed, nor are its locks: the message thread may still be signalling one when the
    program's statics go. */
LockPool& pool()
{
    static LockPool* const instance = new LockPool();
    return *instance;
}
} // namespace

XMessageLockLease::XMessageLockLease()
{
    LockPool& locks = pool();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    if (locks.free.empty())
    {
        m_lock = new juce::MessageManager::Lock();
        ++locks.size;
        return;
    }
    m_lock = locks.free.back();
    locks.free.pop_back();
}

XMessageLockLease::~XMessageLockLease()
{
    LockPool& locks = pool();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    locks.free.push_back(m_lock);
}

int XMessageLockLease::XgetPoolSize()
{
    LockPool& locks = pool();
    const std::lock_guard<std::mutex> guard(locks.mutex);
    return locks.size;
}

XMessageThreadLock::XMessageThreadLock(juce::Thread* threadToCheck)
{
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    juce::MessageManager::Lock& lock = m_lease.XgetLock();
    if (threadToCheck != nullptr)
        threadToCheck->addListener(this);
    bool entered = false;
    // A try may end without the lock for an abort meant for an earlier holder of this lock
    // (a stop that came as it was released): it is tried again.
    while (threadToCheck == nullptr || !threadToCheck->threadShouldExit())
        if ((entered = lock.tryEnter()))
            break;
    if (threadToCheck != nullptr)
        threadToCheck->removeListener(this);
    // A stop that came as the lock was gained still counts: the caller gives up, and the
    // destructor releases what was gained.
    m_gained = entered && (threadToCheck == nullptr || !threadToCheck->threadShouldExit());
}

XMessageThreadLock::~XMessageThreadLock()
{
    // Nothing when the lock was never gained (or was held already by this thread before).
    m_lease.XgetLock().exit();
}

void XMessageThreadLock::exitSignalSent()
{
    m_lease.XgetLock().abort();
}
