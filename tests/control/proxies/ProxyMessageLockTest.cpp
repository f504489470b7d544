// What the proxy managers do under the message-thread lock from their service threads (telling a
// new device, replacing an outdated one, deleting what the message thread delivers to): short
// holds, taken again and again, which the message thread must have finished handing over before
// the service thread's frame is gone.
#include "JuceMessageLoop.h"
#include "MessageThreadPauses.h"
#include "OneProcessor.h"
#include "TestSupport.h"

#include "foundation/XMessageThreadLock.h"
#include "proxies/XProxyManagerSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace dravik::test;

namespace
{
/** A service thread that tells something under the message-thread lock, as often as asked. */
class TellingThread : public juce::Thread
{
public:
    explicit TellingThread(int times) : juce::Thread("Telling under the message lock"), m_times(times) {}
    ~TellingThread() override { stopThread(10000); }
    void run() override
    {
        for (int i = 0; i < m_times && !threadShouldExit(); ++i)
            if (tellOnce())
                ++told;
        done = true;
    }
    std::atomic<int> told { 0 };
    std::atomic<bool> done { false };

private:
    /** Its own frame, given up after each hold, as a manager's telling is. */
    __attribute__((noinline)) bool tellOnce()
    {
        return XProxyManagerSupport::XunderMessageLock([this] { ++held; });
    }

    const int m_times;
    std::atomic<int> held { 0 };
};

/** A clean-up's lock made, held once and destroyed, as a manager that goes right after its
    last clean-up has it; whether the hold ran. */
__attribute__((noinline)) bool holdOnceAndGo()
{
    XProxyManagerSupport::XAbortableMessageLock lock;
    return lock.XrunLocked([] {}) == XProxyManagerSupport::XAbortableMessageLock::Outcome::Ran;
}
} // namespace

// On one processor whose message thread is taken off it at any instant. Through
// juce::MessageManagerLock the message thread wrote, now and then, into the lock in the service
// thread's given-up frame.
TEST(ProxyMessageLockTest, AServiceThreadsShortHoldsOnOneProcessorEachEndAfterTheMessageThreadsHandOver)
{
    JuceMessageLoop loop;
    const OneProcessor one;
    ASSERT_TRUE(one.ok());
    const MessageThreadPauses pauses;
    ASSERT_TRUE(pauses.ok());
    // The old fault showed in every run of 5000 holds.
    constexpr int C_times = 20000;
    TellingThread telling(C_times);
    telling.startThread();
    ASSERT_TRUE(eventually([&] { return telling.done.load(); }, std::chrono::seconds(120)));
    EXPECT_EQ(telling.told.load(), C_times);
}

// The same for the lock of a clean-up that may be aborted, which its owner destroyed with itself.
TEST(ProxyMessageLockTest, AnAbortableLockHeldOnceAndDestroyedOnOneProcessorEndsAfterTheMessageThreadsHandOver)
{
    JuceMessageLoop loop;
    const OneProcessor one;
    ASSERT_TRUE(one.ok());
    const MessageThreadPauses pauses;
    ASSERT_TRUE(pauses.ok());
    // The old fault showed in two runs out of three of 20000 rounds.
    for (int round = 0; round < 60000; ++round)
        ASSERT_TRUE(holdOnceAndGo()) << round;
}
