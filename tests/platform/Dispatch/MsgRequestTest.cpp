// Asking and waiting for the answer: the answer reaches the asker, a wait ends at its limit,
// a dropped message ends the wait at once, a late answer never reaches a later request, and
// several messages (answered from several threads) are waited for together. A desk of the
// test's own plays the handler: it keeps every dispatched message until the test answers it
// (as a handler does, through MsgHandler::reply) or drops it (destroys it without answering).
#include "DataModel/DataModelContainer.h"
#include "Dispatch/MsgHandler.h"
#include "Dispatch/MsgRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using std::chrono::milliseconds;

/** Long enough that a wait that runs into it fails the test's own time check by far. */
constexpr milliseconds C_Long{60000};

// Stands in for the handler side of a request: callables made by queue store messages here, and
// answer or drop take them out again, from whichever thread calls. The mutex covers the list only,
// so replies and message destructors run with no desk lock held. The callables hold a plain
// pointer to the desk, so it must outlive them.
class Desk
{
public:
    /** A dispatch that queues the message here; its index is the number of messages before it. */
    MsgRequest::Dispatch queue(const std::string& key = "/Test/Key")
    {
        // The key is captured by value because the argument may be a temporary that is gone when
        // the request calls the dispatch.
        return [this, key](MsgCallback callback) {
            std::lock_guard<std::mutex> lock(mutex);
            held.emplace_back(new Msg(std::move(callback), SET_DATA_NONE, DravikCommand_Get, key, DataModelValue()));
            return static_cast<int>(DISPATCH_QUEUED);
        };
    }

    /** Answers message i with a result and a value, as a handler does. */
    void answer(size_t i, int32_t result, const DataModelValue& value)
    {
        // Taking the message out first empties its slot but keeps the slot in place, so the
        // indexes of the other messages do not shift: after answer(0), index 1 still means the
        // second message queued.
        std::unique_ptr<Msg> msg = take(i);
        // A null message means a wrong index or a message already answered or dropped. The
        // assertion then returns from this method before the pointer is used, but the calling test
        // goes on.
        ASSERT_TRUE(msg);
        msg->result = result;
        msg->value = value;
        MsgHandler::reply(msg);
    }

    /** Destroys message i without answering it. */
    void drop(size_t i) { take(i).reset(); }

    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return held.size();
    }

private:
    // Hands over ownership of message i under the lock. An index past the end gives null, and so
    // does a second take of the same index, because moving from a unique_ptr leaves null behind.
    std::unique_ptr<Msg> take(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return i < held.size() ? std::move(held[i]) : std::unique_ptr<Msg>();
    }

    std::mutex mutex;
    // Slots are appended and emptied but never erased, which keeps a message's index stable for
    // the life of the desk.
    std::vector<std::unique_ptr<Msg>> held;
};

/** Runs the wait on a thread of its own, so that a wait that should have ended fails the
    test rather than holding it. */
std::future<MsgOutcome> wait_async(MsgRequest& request, milliseconds limit,
                                   MsgWaitLimit counted = MSG_LIMIT_TOTAL)
{
    // The request is captured by reference and must outlive the wait. The tests get this from the
    // order of their locals: the future is declared after the request, so it is destroyed first,
    // and the destructor of a std::async future blocks until its task has ended. A test that
    // leaves early therefore still waits here, at most for the given limit.
    return std::async(std::launch::async, [&request, limit, counted] { return request.wait(limit, counted); });
}

int number_of(const DataModelValue& value)
{
    return DataModelContainer::variant_to_int(value);
}
} // namespace

// Covers both orders of answer and wait. In the first case the answer is complete before send has
// even learned that the message was queued; in the second it comes from another thread, before or
// during the wait. Both must give the same outcome.
TEST(MsgRequestTest, TheHandlersAnswerReachesTheAskerWhenEverItComes)
{
    struct Case
    {
        const char* when;
        bool during_dispatch;
    };
    for (const Case c : {Case{"before the dispatch returned", true}, Case{"from the handler's thread", false}})
    {
        Desk desk;
        MsgRequest request;
        request.begin();
        // The desk's own dispatch is wrapped so that the test can act between the moment the
        // message is queued and the moment its status is returned.
        const int status = request.send([&](MsgCallback callback) {
            const int queued = desk.queue()(std::move(callback));
            if (c.during_dispatch)
                desk.answer(0, 12, 345);
            return queued;
        });
        EXPECT_EQ(DISPATCH_QUEUED, status) << c.when;
        std::future<MsgOutcome> waited = wait_async(request, C_Long);
        std::thread handler;
        if (!c.during_dispatch)
            handler = std::thread([&] { desk.answer(0, 12, 345); });
        // The 30 seconds are half of C_Long, so a wait that missed its answer and would only end
        // at its limit is not ready here and fails the test.
        ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(30))) << c.when;
        if (handler.joinable())
            handler.join();
        const MsgOutcome outcome = waited.get();
        EXPECT_TRUE(outcome.answered_all()) << c.when;
        EXPECT_EQ(MSG_WAIT_ANSWERED, outcome.end) << c.when;
        EXPECT_EQ(DISPATCH_QUEUED, outcome.status) << c.when;
        EXPECT_EQ(1, outcome.sent) << c.when;
        EXPECT_EQ(1, outcome.answered) << c.when;
        EXPECT_EQ(0, outcome.dropped) << c.when;
        EXPECT_EQ(12, outcome.result) << c.when;
        EXPECT_EQ(345, number_of(outcome.value)) << c.when;
    }
}

// An asker that waits alone looks for its answer a moment before it sleeps, and gives the look up
// when a second asker waits. Answers reach their askers whenever they come: during the look,
// after it, and while several askers wait at once.
TEST(MsgRequestTest, AnswersReachTheirAskersWhetherTheyCameDuringTheLookOrAfterIt)
{
    // The delays run from none to 3 ms so that answers fall at different points of the wait; which
    // point each one hits depends on the scheduler, so the checks hold for all of them.
    for (const auto delay : {std::chrono::microseconds(0), std::chrono::microseconds(10), std::chrono::microseconds(30),
                             std::chrono::microseconds(200), std::chrono::microseconds(3000)})
        for (const int askers : {1, 3})
        {
            SCOPED_TRACE(std::to_string(delay.count()) + " us, " + std::to_string(askers) + " askers");
            // A desk contains a mutex and can be neither copied nor moved, so the vector is built
            // at its final size and never grows.
            std::vector<Desk> desks(static_cast<size_t>(askers));
            // The requests are held by pointer because the waiting threads keep references to them
            // while this vector still grows; the objects themselves must not move.
            std::vector<std::unique_ptr<MsgRequest>> requests;
            std::vector<std::future<MsgOutcome>> waits;
            for (int i = 0; i < askers; ++i)
            {
                requests.push_back(std::make_unique<MsgRequest>());
                requests.back()->begin();
                ASSERT_EQ(DISPATCH_QUEUED, requests.back()->send(desks[static_cast<size_t>(i)].queue()));
                waits.push_back(wait_async(*requests.back(), C_Long));
            }
            // One thread answers the askers in turn and sleeps before each answer, so with three
            // askers and 3000 us the last answer comes at least 9 ms after the thread began. The
            // other waits must outlast the answers given before theirs.
            std::thread handler([&] {
                for (int i = 0; i < askers; ++i)
                {
                    std::this_thread::sleep_for(delay);
                    desks[static_cast<size_t>(i)].answer(0, 12, 100 + i);
                }
            });
            for (int i = 0; i < askers; ++i)
            {
                ASSERT_EQ(std::future_status::ready, waits[static_cast<size_t>(i)].wait_for(std::chrono::seconds(30)));
                const MsgOutcome outcome = waits[static_cast<size_t>(i)].get();
                EXPECT_TRUE(outcome.answered_all());
                EXPECT_EQ(1, outcome.answered);
                // Each asker gets its own number, 100, 101 or 102, so an answer delivered to the
                // wrong request shows up as a wrong value.
                EXPECT_EQ(100 + i, number_of(outcome.value));
            }
            handler.join();
        }
}

TEST(MsgRequestTest, AWaitForAMessageNobodyAnswersEndsAtItsLimit)
{
    Desk desk;
    MsgRequest request;
    // The time is taken before ask begins, so the measured span contains the whole wait and cannot
    // come out shorter than the limit because of the test itself.
    const auto begun = std::chrono::steady_clock::now();
    const MsgOutcome outcome = request.ask(desk.queue(), milliseconds(200));
    EXPECT_GE(std::chrono::steady_clock::now() - begun, milliseconds(200));
    EXPECT_EQ(MSG_WAIT_TIMED_OUT, outcome.end);
    EXPECT_FALSE(outcome.answered_all());
    EXPECT_EQ(DISPATCH_QUEUED, outcome.status);
    EXPECT_EQ(1, outcome.sent);
    EXPECT_EQ(0, outcome.answered);
    EXPECT_FALSE(request.pending()) << "the request is over once its wait ended";
}

// The request learns of a drop only through the destruction of the reply callback that the message
// owns. The two cases place that destruction before send returns and after it.
TEST(MsgRequestTest, ADroppedMessageEndsTheWaitAtOnce)
{
    struct Case
    {
        const char* how;
        bool during_dispatch;
    };
    for (const Case c : {Case{"dropped before the dispatch returned", true}, Case{"dropped while waited for", false}})
    {
        Desk desk;
        MsgRequest request;
        request.begin();
        request.send([&](MsgCallback callback) {
            const int queued = desk.queue()(std::move(callback));
            if (c.during_dispatch)
                desk.drop(0);
            return queued;
        });
        std::future<MsgOutcome> waited = wait_async(request, C_Long);
        if (!c.during_dispatch)
            desk.drop(0);
        // Ready within 30 seconds while the limit is 60 means that the drop, not the limit, ended
        // the wait.
        ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(30))) << c.how << ": waits out its limit";
        const MsgOutcome outcome = waited.get();
        EXPECT_EQ(MSG_WAIT_DROPPED, outcome.end) << c.how;
        EXPECT_FALSE(outcome.answered_all()) << c.how;
        EXPECT_EQ(1, outcome.sent) << c.how;
        EXPECT_EQ(0, outcome.answered) << c.how;
        EXPECT_EQ(1, outcome.dropped) << c.how;
    }
}

// A refused message also destroys its callback, just as a dropped one does. Only the status
// returned by the dispatch tells the two apart, so the request has to settle its counts after that
// status is known: three sends here leave one sent and none dropped.
TEST(MsgRequestTest, AMessageTheDispatcherDidNotQueueIsNeitherWaitedForNorCountedAsDropped)
{
    Desk desk;
    MsgRequest request;
    request.begin();
    ASSERT_EQ(DISPATCH_QUEUED, request.send(desk.queue()));
    // The dispatcher deletes a message it does not take, and its reply callback with it.
    EXPECT_EQ(DISPATCH_NO_HANDLER, request.send([](MsgCallback callback) {
        std::unique_ptr<Msg> refused(new Msg(std::move(callback), SET_DATA_NONE, DravikCommand_Get, "/No/Key", DataModelValue()));
        // The callback dies before the status is returned, the order in which a refusal looks most
        // like a drop.
        refused.reset();
        return static_cast<int>(DISPATCH_NO_HANDLER);
    }));
    EXPECT_EQ(DISPATCH_REFUSED, request.send([](MsgCallback) { return static_cast<int>(DISPATCH_REFUSED); }));
    // The two refused sends must not end the request, since the first message is still unanswered.
    EXPECT_TRUE(request.pending());
    desk.answer(0, 0, 7);
    const MsgOutcome outcome = request.wait(C_Long);
    EXPECT_EQ(MSG_WAIT_ANSWERED, outcome.end);
    EXPECT_EQ(1, outcome.sent);
    EXPECT_EQ(1, outcome.answered);
    EXPECT_EQ(0, outcome.dropped);
    EXPECT_EQ(DISPATCH_REFUSED, outcome.status) << "the status of the last message sent";

    // A request of nothing queued is over at once, and is not a request that was answered.
    const MsgOutcome none = request.ask([](MsgCallback) { return static_cast<int>(DISPATCH_NO_HANDLER); }, C_Long);
    EXPECT_EQ(DISPATCH_NO_HANDLER, none.status);
    EXPECT_EQ(0, none.sent);
    // With nothing sent, zero answers equal zero messages, yet answered_all must be false;
    // otherwise a caller would take a refused request for a successful one.
    EXPECT_FALSE(none.answered_all());
}

// The first request times out after 50 ms and leaves its message at the desk. Each case then lets
// something late arrive, either between the two requests or while the second is in flight, and the
// second must end with its own answer and counts untouched.
TEST(MsgRequestTest, AnAnswerToARequestThatGaveUpNeverReachesTheNextOne)
{
    struct Case
    {
        const char* what;
        /** Before the next request begins, or while it is in flight. */
        bool in_flight;
        // A plain function pointer is enough because the case lambdas capture nothing; they get
        // the desk and the request as arguments.
        void (*late)(Desk&, MsgRequest&);
    };
    const std::vector<Case> cases = {
        {"a late answer", true, [](Desk& desk, MsgRequest&) { desk.answer(0, 5, 111); }},
        {"a late drop", true, [](Desk& desk, MsgRequest&) { desk.drop(0); }},
        {"a late answer between the requests", false, [](Desk& desk, MsgRequest&) { desk.answer(0, 5, 111); }},
        {"an answer without a reply callback between the requests", false,
         [](Desk&, MsgRequest& request) {
             // This message has no callback that could tie it to a request, so it is handed to the
             // request directly. With no request in flight, answer must take ownership and leave
             // the pointer null.
             std::unique_ptr<Msg> stray(new Msg(MsgCallback(), SET_DATA_NONE, DravikCommand_Get, "/Test/Key", 111));
             request.answer(stray);
             EXPECT_FALSE(stray) << "a stray answer is deleted";
         }},
    };
    for (const Case& c : cases)
    {
        Desk desk;
        MsgRequest request;
        const uint64_t first = request.begin();
        request.send(desk.queue());
        EXPECT_EQ(MSG_WAIT_TIMED_OUT, request.wait(milliseconds(50)).end) << c.what;
        if (!c.in_flight)
            c.late(desk, request);

        const uint64_t second = request.begin();
        // The growing number is what lets a request be told from the one before it, even though
        // both use the same object.
        EXPECT_GT(second, first) << c.what;
        request.send(desk.queue());
        if (c.in_flight)
            c.late(desk, request);
        // A late answer or drop that was counted for the second request would already have ended
        // it here, as it has only one message out.
        EXPECT_TRUE(request.pending()) << c.what;
        std::future<MsgOutcome> waited = wait_async(request, C_Long);
        // Index 1 is the second request's message, because slot 0 belongs to the first request
        // whether it was emptied or not. Result 0 and value 222 differ from the late answer's 5
        // and 111.
        desk.answer(1, 0, 222);
        ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(30))) << c.what;
        const MsgOutcome outcome = waited.get();
        EXPECT_EQ(MSG_WAIT_ANSWERED, outcome.end) << c.what;
        EXPECT_EQ(1, outcome.answered) << c.what;
        EXPECT_EQ(0, outcome.dropped) << c.what;
        EXPECT_EQ(0, outcome.result) << c.what;
        EXPECT_EQ(222, number_of(outcome.value)) << c.what;
    }
}

// Calling begin again without a wait abandons the earlier request: its message, its counts and its
// hook. The answer to the old message then reaches neither the new counts nor the hook, although
// both requests were given the same hook.
TEST(MsgRequestTest, ARequestThatWasNotWaitedForIsReplacedByTheNext)
{
    Desk desk;
    MsgRequest request;
    std::vector<std::string> hooked;
    std::mutex hooked_mutex;
    const auto hook = [&](std::unique_ptr<Msg>& msg) {
        std::lock_guard<std::mutex> lock(hooked_mutex);
        hooked.push_back(msg->target);
    };
    request.begin(hook);
    request.send(desk.queue("/Old/Key"));
    request.begin(hook);
    request.send(desk.queue("/New/Key"));
    desk.answer(0, 0, 1);
    EXPECT_TRUE(request.pending()) << "the old request's answer does not count for the new one";
    desk.answer(1, 0, 2);
    const MsgOutcome outcome = request.wait(C_Long);
    EXPECT_EQ(1, outcome.sent);
    EXPECT_EQ(1, outcome.answered);
    EXPECT_EQ(2, number_of(outcome.value));
    std::lock_guard<std::mutex> lock(hooked_mutex);
    EXPECT_EQ(std::vector<std::string>{"/New/Key"}, hooked) << "the hook sees the answers of the request in flight only";
}

// Answers and drops race from four threads, and the wait must end only when all 400 messages are
// settled. A single drop makes the end MSG_WAIT_DROPPED but does not cut the wait short, or the
// counts below would fall short.
TEST(MsgRequestTest, SeveralMessagesAreWaitedForTogetherWhoeverAnswersThem)
{
    constexpr int C_Messages = 400;
    Desk desk;
    MsgRequest request;
    // Atomic because the hook may run on several handler threads at once.
    std::atomic<int> hooked{0};
    request.begin([&](std::unique_ptr<Msg>&) { ++hooked; });
    for (int i = 0; i < C_Messages; ++i)
        ASSERT_EQ(DISPATCH_QUEUED, request.send(desk.queue()));

    // Four handler threads; every third message is dropped.
    std::future<MsgOutcome> waited = wait_async(request, C_Long);
    std::vector<std::thread> handlers;
    for (int t = 0; t < 4; ++t)
        handlers.emplace_back([&desk, t] {
            // Thread t owns the indexes t, t + 4, t + 8 and so on, 100 for each thread, so no two
            // threads take the same message. The shuffle is seeded with t, which mixes the order
            // but repeats it from run to run.
            std::vector<int> mine;
            for (int i = t; i < C_Messages; i += 4)
                mine.push_back(i);
            std::shuffle(mine.begin(), mine.end(), std::mt19937(static_cast<unsigned>(t)));
            for (int i : mine)
            {
                if (i % 3 == 0)
                    desk.drop(static_cast<size_t>(i));
                else
                    desk.answer(static_cast<size_t>(i), 0, i);
            }
        });
    for (std::thread& handler : handlers)
        handler.join();
    ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(30)));
    const MsgOutcome outcome = waited.get();
    // Rounds 400 / 3 up, since index 0 is dropped too: 0, 3, ..., 399 are 134 messages, which
    // leaves 266 answers and as many hook calls.
    const int dropped = (C_Messages + 2) / 3;
    EXPECT_EQ(MSG_WAIT_DROPPED, outcome.end);
    EXPECT_EQ(C_Messages, outcome.sent);
    EXPECT_EQ(C_Messages - dropped, outcome.answered);
    EXPECT_EQ(dropped, outcome.dropped);
    EXPECT_EQ(C_Messages - dropped, hooked.load());
}

TEST(MsgRequestTest, ALimitCountedFromTheLatestAnswerLetsAnswersThatKeepComingFinish)
{
    // Five answers 500 ms apart: longer than the limit in all, far shorter between two.
    constexpr int C_Messages = 5;
    const milliseconds limit(1500);
    const milliseconds gap(500);
    struct Case
    {
        MsgWaitLimit counted;
        MsgWaitEnd end;
    };
    // The same answers are run under both ways of counting. The last one comes after about 2500
    // ms: counted in total, the limit of 1500 ms passes first; counted from the latest answer,
    // each gap of 500 ms stays well below it.
    for (const Case c : {Case{MSG_LIMIT_SINCE_LAST_ANSWER, MSG_WAIT_ANSWERED}, Case{MSG_LIMIT_TOTAL, MSG_WAIT_TIMED_OUT}})
    {
        Desk desk;
        MsgRequest request;
        request.begin();
        for (int i = 0; i < C_Messages; ++i)
            request.send(desk.queue());
        std::future<MsgOutcome> waited = wait_async(request, limit, c.counted);
        // The answers go on after a total limit has ended the wait, so the last ones also arrive
        // at a request that is already over.
        for (int i = 0; i < C_Messages; ++i)
        {
            std::this_thread::sleep_for(gap);
            desk.answer(static_cast<size_t>(i), 0, i);
        }
        ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(30)));
        EXPECT_EQ(c.end, waited.get().end) << c.counted;
    }
}

TEST(MsgRequestTest, CancelEndsTheWaitInFlightAndEveryLaterOne)
{
    Desk desk;
    MsgRequest request;
    request.begin();
    request.send(desk.queue());
    std::future<MsgOutcome> waited = wait_async(request, C_Long);
    // The waiting thread may not have entered wait yet. A cancel that comes first must end the
    // wait just as one that comes during it.
    request.cancel();
    ASSERT_EQ(std::future_status::ready, waited.wait_for(std::chrono::seconds(30)));
    EXPECT_EQ(MSG_WAIT_CANCELLED, waited.get().end);

    // Cancelling is permanent for the object: ask begins a new request, but that does not clear
    // the cancelled state.
    EXPECT_EQ(MSG_WAIT_CANCELLED, request.ask(desk.queue(), C_Long).end);
}

// The messages at the desk still own reply callbacks when the request is destroyed at the end of
// the inner scope. Two are sent so that both ways a callback can end are tried afterwards, one by
// an answer and one by a drop, and neither may run the hook.
TEST(MsgRequestTest, AReplyCallbackThatOutlivesItsAskerDoesNothing)
{
    Desk desk;
    bool hooked = false;
    {
        MsgRequest request;
        request.begin([&](std::unique_ptr<Msg>&) { hooked = true; });
        request.send(desk.queue());
        request.send(desk.queue());
    }
    desk.answer(0, 0, 1);
    desk.drop(1);
    EXPECT_FALSE(hooked);
}
