// Holding the message thread from another thread: the lock outlives the message thread's hand-over
// however short the hold, a thread told to exit gives up its wait, and a thread that holds the
// message thread already (or is it) holds it at once.
#include "foundation/XMessageThreadLock.h"

#include "JuceMessageLoop.h"
#include "MessageThreadPauses.h"
#include "OneProcessor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace dravik::test;

namespace
{
/** Takes the message thread once, for the caller's thread; whether it was held. */
__attribute__((noinline)) bool holdOnce(juce::Thread* thread)
{
    const XMessageThreadLock lock(thread);
    return lock.XlockWasGained();
}

/** A thread of JUCE's that asks for the message thread once. */
class AskingThread : public juce::Thread
{
public:
    AskingThread() : juce::Thread("Asking for the message thread") {}
    ~AskingThread() override { stopThread(10000); }
    void run() override
    {
        asking = true;
        gained = holdOnce(this);
        done = true;
    }
    std::atomic<bool> asking { false };
    std::atomic<bool> gained { false };
    std::atomic<bool> done { false };
};
} // namespace

// Held and released at once, again and again, on one processor whose message thread is taken
// off it at any instant: the message thread may still be finishing its hand-over of the lock when
// the hold is over and the caller's frame is gone. Done through juce::MessageManagerLock, the
// message thread wrote into that frame now and then (a use of a returned frame in the address
// build); the locks here are kept, and a few serve every hold.
TEST(MessageThreadLockTest, HeldAndReleasedAtOnceOffTheMessageThreadOnOneProcessorItOutlivesEveryHandOver)
{
    JuceMessageLoop loop;
    const OneProcessor one;
    ASSERT_TRUE(one.ok());
    const MessageThreadPauses pauses;
    ASSERT_TRUE(pauses.ok());
    const int before = XMessageLockLease::XgetPoolSize();
    for (int round = 0; round < 20000; ++round)
        ASSERT_TRUE(holdOnce(nullptr)) << round;
    EXPECT_LE(XMessageLockLease::XgetPoolSize(), before + 1) << "one lock at a time serves every hold";
}

TEST(MessageThreadLockTest, AThreadToldToExitGivesUpItsWaitAndItsLockServesTheNextHold)
{
    JuceMessageLoop loop;
    // The message thread is busy until the gate opens: nobody can hold it meanwhile.
    Gate busy;
    juce::MessageManager::callAsync([&busy] { busy.wait(); });
    ASSERT_TRUE(busy.someoneWaits());
    {
        AskingThread asking;
        asking.startThread();
        ASSERT_TRUE(eventually([&] { return asking.asking.load(); }));
        asking.signalThreadShouldExit();
        ASSERT_TRUE(eventually([&] { return asking.done.load(); })) << "the wait ended with the exit signal";
        EXPECT_FALSE(asking.gained.load());
    }
    busy.release();
    // The lock given back after the abort holds the message thread for the next taker.
    EXPECT_TRUE(holdOnce(nullptr));
}

TEST(MessageThreadLockTest, OnTheMessageThreadAndOnAThreadThatHoldsItAlreadyItIsHeldAtOnce)
{
    JuceMessageLoop loop;
    std::atomic<int> onMessageThread { -1 };
    juce::MessageManager::callAsync([&onMessageThread] { onMessageThread = holdOnce(nullptr) ? 1 : 0; });
    ASSERT_TRUE(eventually([&] { return onMessageThread.load() != -1; }));
    EXPECT_EQ(onMessageThread.load(), 1);

    auto* manager = juce::MessageManager::getInstance();
    {
        const XMessageThreadLock outer(nullptr);
        ASSERT_TRUE(outer.XlockWasGained());
        // Waiting for the message thread here would wait for itself.
        EXPECT_TRUE(holdOnce(nullptr));
        EXPECT_TRUE(manager->currentThreadHasLockedMessageManager()) << "the inner hold gave nothing back";
    }
    EXPECT_FALSE(manager->currentThreadHasLockedMessageManager());
}
