#include "Dispatch/MsgRequest.h"

#include "Dispatch/AnswerLook.h"
#include "Utility/WakeSignal.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace
{
/** How long an asker looks for its answer before it sleeps: about what a handler thread takes
    to wake, answer a short message and move the asker's word. */
constexpr std::chrono::microseconds C_AnswerLookTime{40};
} // namespace

/** What the asker and the reply callbacks share. Everything under `lock`. */
struct MsgRequest::Shared
{
    std::mutex lock;
    /** Moved on after every change of the state below: an answer wakes the waiting asker with
        one futex call and no lock to hand over (a condition variable took two hand-offs of
        its mutex on every answer). */
    orvane_linux::WakeSignal signal;

    /** Sleeps with `guard` released until the state changes or the deadline (when given)
        passes. The counter is read under the lock, where the caller last looked at the state:
        a change made after that look moves it, and the sleep does not begin. */
    void sleep(std::unique_lock<std::mutex>& guard, const std::chrono::steady_clock::time_point* deadline)
    {
        const uint32_t seen = signal.current();
        guard.unlock();
        // An answer usually comes within microseconds: an asker that waits alone looks for it
        // before it sleeps.
        const answer_look::Asking asking;
        if (answer_look::askers() == 1 && answer_look::look_for(signal, seen, C_AnswerLookTime, 1))
        {
            guard.lock();
            return;
        }
        if (deadline != nullptr)
            signal.wait_while(seen, *deadline);
        else
            signal.wait_while(seen);
        guard.lock();
    }

    /** The number of the latest request, and whether it may still be answered. */
    uint64_t request = 0;
    bool open = false;
    /** The asker stops: every wait ends at once. */
    bool cancelled = false;
    /** The MsgRequest is gone: nothing is delivered any more. */
    bool closed = false;

    AnswerHook hook;
    /** Answer hooks running now; the MsgRequest is not destroyed under them. */
    int hooks_running = 0;

    int sent = 0;
    int answered = 0;
    int dropped = 0;
    int last_status = DISPATCH_REFUSED;
    int32_t result = 0;
    DataModelValue value;

    /** The messages of the requests are numbered; the one being dispatched now (0 for none),
        and whether its ticket reported a drop during the dispatch. Such a drop counts only
        when the dispatcher queued the message: a message it did not queue is simply not
        part of the request. */
    uint64_t last_message = 0;
    uint64_t sending = 0;
    bool sending_dropped = false;

    bool current(uint64_t number) const { return open && !closed && number == request; }

    void start(AnswerHook answer_hook)
    {
        ++request;
        open = true;
        hook = std::move(answer_hook);
        sent = 0;
        answered = 0;
        dropped = 0;
        last_status = DISPATCH_REFUSED;
        result = 0;
        value = DataModelValue();
        sending = 0;
        sending_dropped = false;
    }

    /** One answer for request `number`: counted when that request is in flight, else deleted. */
    void deliver(uint64_t number, std::unique_ptr<Msg>& msg)
    {
        AnswerHook run;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!current(number))
            {
                // The request is over: its answer must not pass for one of a later request.
                msg.reset();
                return;
            }
            run = hook;
            if (run)
                ++hooks_running;
        }
        if (run)
            run(msg);
        {
            std::lock_guard<std::mutex> guard(lock);
            if (run)
                --hooks_running;
            if (current(number))
            {
                ++answered;
                result = msg ? msg->result : 0;
                value = msg ? std::move(msg->value) : DataModelValue();
            }
        }
        signal.wake();
        msg.reset();
    }

    /** Message `message` of request `number` was destroyed without an answer. */
    void drop(uint64_t number, uint64_t message)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!current(number))
                return;
            if (message == sending)
            {
                sending_dropped = true;
                return;
            }
            ++dropped;
        }
        signal.wake();
    }
};

namespace
{
/** Lives in one reply callback (shared by its copies): the callback called means the message
    was answered; the last copy destroyed without that means a handler dropped the message. */
class MsgTicket
{
public:
    MsgTicket(std::shared_ptr<MsgRequest::Shared> owner, uint64_t request_number, uint64_t message_number)
        : shared(std::move(owner)), request(request_number), message(message_number)
    {
    }
    ~MsgTicket()
    {
        if (!answered.load())
            shared->drop(request, message);
    }
    MsgTicket(const MsgTicket&) = delete;
    MsgTicket& operator=(const MsgTicket&) = delete;

    void answer(std::unique_ptr<Msg>& msg)
    {
        // Called without a message, or a second time: no answer of its own.
        if (!msg || answered.exchange(true))
            return;
        shared->deliver(request, msg);
    }

private:
    std::shared_ptr<MsgRequest::Shared> shared;
    uint64_t request;
    uint64_t message;
    std::atomic<bool> answered{false};
};
} // namespace

MsgRequest::MsgRequest() : shared(std::make_shared<Shared>()) {}

MsgRequest::~MsgRequest()
{
    std::unique_lock<std::mutex> guard(shared->lock);
    shared->closed = true;
    shared->open = false;
    shared->cancelled = true;
    shared->signal.wake();
    while (shared->hooks_running != 0)
        shared->sleep(guard, nullptr);
    shared->hook = AnswerHook();
}

uint64_t MsgRequest::begin(AnswerHook hook)
{
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->start(std::move(hook));
        number = shared->request;
    }
    // A wait for the request this one replaces ends now.
    shared->signal.wake();
    return number;
}

int MsgRequest::send(const Dispatch& dispatch_with)
{
    uint64_t number = 0;
    uint64_t message = 0;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        if (!shared->open)
            shared->start(AnswerHook());
        number = shared->request;
        message = ++shared->last_message;
        shared->sending = message;
        shared->sending_dropped = false;
    }
    MsgCallback callback;
    {
        auto ticket = std::make_shared<MsgTicket>(shared, number, message);
        callback = [ticket](std::unique_ptr<Msg>& msg) { ticket->answer(msg); };
    }
    const int status = dispatch_with(std::move(callback));
    // Whatever the dispatch left here goes before the status decides about a drop.
    callback = MsgCallback();
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        const bool dropped = shared->sending == message && shared->sending_dropped;
        if (shared->sending == message)
        {
            shared->sending = 0;
            shared->sending_dropped = false;
        }
        if (shared->current(number))
        {
            shared->last_status = status;
            if (status == DISPATCH_QUEUED)
            {
                ++shared->sent;
                if (dropped)
                    ++shared->dropped;
            }
        }
    }
    shared->signal.wake();
    return status;
}

MsgOutcome MsgRequest::wait(std::chrono::milliseconds limit, MsgWaitLimit counted)
{
    MsgOutcome outcome;
    std::unique_lock<std::mutex> guard(shared->lock);
    if (!shared->open)
        return outcome;
    const uint64_t number = shared->request;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int progress = shared->answered + shared->dropped;
    for (;;)
    {
        if (shared->cancelled || !shared->current(number))
        {
            outcome.end = MSG_WAIT_CANCELLED;
            break;
        }
        const int settled = shared->answered + shared->dropped;
        if (settled >= shared->sent)
        {
            outcome.end = shared->dropped > 0 ? MSG_WAIT_DROPPED : MSG_WAIT_ANSWERED;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (counted == MSG_LIMIT_SINCE_LAST_ANSWER && settled != progress)
        {
            progress = settled;
            deadline = now + limit;
        }
        if (now >= deadline)
        {
            outcome.end = MSG_WAIT_TIMED_OUT;
            break;
        }
        shared->sleep(guard, &deadline);
    }
    if (shared->request != number)
        return outcome;
    outcome.status = shared->last_status;
    outcome.sent = shared->sent;
    outcome.answered = shared->answered;
    outcome.dropped = shared->dropped;
    outcome.result = shared->result;
    outcome.value = std::move(shared->value);
    // The request is over: whatever still comes for it is dropped.
    shared->open = false;
    shared->hook = AnswerHook();
    return outcome;
}

MsgOutcome MsgRequest::ask(const Dispatch& dispatch_with, std::chrono::milliseconds limit)
{
    begin();
    const int status = send(dispatch_with);
    MsgOutcome outcome = wait(limit);
    outcome.status = status;
    return outcome;
}

void MsgRequest::answer(std::unique_ptr<Msg>& msg)
{
    if (!msg)
        return;
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        number = shared->request;
    }
    shared->deliver(number, msg);
}

void MsgRequest::cancel()
{
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        shared->cancelled = true;
    }
    shared->signal.wake();
}

bool MsgRequest::pending() const
{
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->open && shared->sent > 0;
}

uint64_t MsgRequest::number() const
{
    std::lock_guard<std::mutex> guard(shared->lock);
    return shared->request;
}
