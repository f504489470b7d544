/*
 * Sends changed values and ready-made frames to one connection from a worker thread. wakeup()
 * moves the values collected in the two messages into pending tables, where a newer value replaces
 * an unsent older one, and push() queues whole frames in order up to a limit. Both raise wake_flag
 * under wake_lock; the worker then takes everything at once and sends it with the lock released:
 * pushes, then numbers, then texts. stop_state is 0 while running, 1 once a stop is asked for and
 * 2 when the worker has left its loop. Without a started worker, wakeup() and push() take nothing.
 */
#include "Services/NetworkSubscription.h"

#include "Utility/Log.h"
#include "protocol/XDravikMessage.h"
#include "service/XDravikService.h"

#include <chrono>
#include <system_error>

namespace
{
bool send_through_service(int connection_id, XDravikMessage& frame)
{
    return XDravikService::XgetInstance()->XsendDSPTCPUpdateMessage(connection_id, &frame);
}

void close_through_service(int connection_id)
{
    XDravikService::XgetInstance()->XcloseUpdateConnection(connection_id);
}

size_t size_of(const XDravikMessage& frame)
{
    uint32_t length = 0;
    frame.XgetOutgoingMessageBuffer(length);
    return length;
}
} // namespace

// Keeps one entry per key, at the place of its first arrival: putting a=1, b=2, a=3 leaves a=3,
// b=2.
void DravikNetworkSubscription::PendingValues::put(std::string key, std::string value)
{
    const auto it = index.find(key);
    if (it != index.end())
    {
        values[it->second].second = std::move(value);
        return;
    }
    // The index is written first: values.size() is the position the new entry is about to get, and
    // key is still intact before the move.
    index.emplace(key, values.size());
    values.emplace_back(std::move(key), std::move(value));
}

DravikNetworkSubscription::DravikNetworkSubscription() : DravikNetworkSubscription(0) {}

DravikNetworkSubscription::DravikNetworkSubscription(int connection_id, Sender send_frame, Closer close_connection)
    : connection(connection_id), keys(10), sender(send_frame ? std::move(send_frame) : Sender(&send_through_service)),
      closer(close_connection ? std::move(close_connection) : Closer(&close_through_service))
{
}

// Destroying a std::thread that is still joinable ends the process, so the worker has to be joined
// here.
DravikNetworkSubscription::~DravikNetworkSubscription()
{
    stop();
}

// Clears what an earlier run left, including an overrun. No worker may be running: assigning to a
// joinable std::thread ends the process.
void DravikNetworkSubscription::start()
{
    {
        std::lock_guard<std::mutex> guard(wake_lock);
        wake_flag = false;
        pending_numbers.clear();
        pending_texts.clear();
        pushed.clear();
        pushed_bytes = 0;
        overrun.store(false);
        closed = false;
    }
    // An earlier stop leaves 2 here, with which wakeup() and push() would refuse all work.
    stop_state.store(0);
    // The messages exist before the worker can be woken, so a pass that finds the
    // subscription in the table always finds them.
    update.reset(new XDravikNumericMessage());
    update->XinitializeMessage(DravikCommand_Update);
    string_update.reset(new XDravikStringMessage());
    string_update->XinitializeMessage(DravikCommand_UpdateStr);
    worker = std::thread([this] { send_update_message(); });
}

// Returns only after the worker has ended; a repeated call just clears the keys. It must not be
// called on the worker's own thread, for instance from the sender or closer, because it would wait
// for a 2 that only the worker can set.
void DravikNetworkSubscription::stop()
{
    if (worker.joinable())
    {
        // Set before the wake-up, so that the worker finds the 1 when it wakes.
        stop_state.store(1);
        // The worker may be in the middle of a send: it is woken again until it has left its
        // loop, so a stop never depends on one notification arriving at the right moment.
        while (stop_state.load() != 2)
        {
            {
                std::lock_guard<std::mutex> guard(wake_lock);
                wake_flag = true;
            }
            wake_signal.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(C_StopPollMs));
        }
        try
        {
            worker.join();
        }
        catch (const std::system_error&)
        {
            // Nothing is left to wait for: the worker has finished its loop.
        }
        std::lock_guard<std::mutex> guard(wake_lock);
        pushed.clear();
        pushed_bytes = 0;
    }
    keys.clear();
}

// Creates the message if start() has not run yet. start() replaces the object, so a reference
// fetched before it must not be used afterwards.
XDravikNumericMessage& DravikNetworkSubscription::update_message()
{
    if (!update)
    {
        update.reset(new XDravikNumericMessage());
        update->XinitializeMessage(DravikCommand_Update);
    }
    return *update;
}

XDravikStringMessage& DravikNetworkSubscription::string_update_message()
{
    if (!string_update)
    {
        string_update.reset(new XDravikStringMessage());
        string_update->XinitializeMessage(DravikCommand_UpdateStr);
    }
    return *string_update;
}

// Writes the message out as a frame and parses that frame again to get at its segments, which are
// copied into the pending table. The reset happens even if parsing fails, so such values are
// dropped; a segment without data becomes an empty string.
void DravikNetworkSubscription::harvest(XDravikMessage& message, XDravikMessage& reader, PendingValues& into,
                                        int command)
{
    if (message.XgetNumberOfSegments() == 0)
        return;
    uint32_t length = 0;
    const char* frame = message.XgetOutgoingMessageBuffer(length);
    if (frame != nullptr && reader.XinterpretMessageBuffer(frame, length))
    {
        const char* target = nullptr;
        const char* data = nullptr;
        uint32_t targetLength = 0;
        uint32_t dataLength = 0;
        while (reader.XinterpretNextSegment(target, targetLength, data, dataLength))
            into.put(std::string(target, targetLength),
                     data != nullptr ? std::string(data, dataLength) : std::string());
    }
    message.XresetMessage(static_cast<OrvaneDravikCommandID>(command));
}

// While no worker runs, the values stay in their messages. Otherwise calls made during a slow send
// merge: levels 1, 2 and 3 for one key, each followed by a wakeup(), go out as a single 3.
void DravikNetworkSubscription::wakeup()
{
    if (!worker.joinable() || stop_state.load() != 0)
        return;
    {
        std::lock_guard<std::mutex> guard(wake_lock);
        if (update)
        {
            XDravikNumericMessage reader;
            harvest(*update, reader, pending_numbers, DravikCommand_Update);
        }
        if (string_update)
        {
            XDravikStringMessage reader;
            harvest(*string_update, reader, pending_texts, DravikCommand_UpdateStr);
        }
        wake_flag = true;
    }
    wake_signal.notify_all();
}

// False means the frame was not queued: it is null, the worker is not running, or the connection
// has overrun, perhaps through this very frame.
bool DravikNetworkSubscription::push(std::shared_ptr<XDravikMessage> frame)
{
    if (!frame)
        return false;
    const size_t bytes = size_of(*frame);
    bool taken = true;
    {
        std::lock_guard<std::mutex> guard(wake_lock);
        if (!worker.joinable() || stop_state.load() != 0 || overrun.load())
            return false;
        // An empty queue accepts a frame of any size, so one large frame alone is no overrun. With
        // a byte limit of 1000, a frame of 1500 would enter an empty queue, but one of 600 would
        // overrun a queue holding 500.
        if (!pushed.empty() && (pushed.size() >= C_MaxQueuedPushes || pushed_bytes + bytes > C_MaxQueuedPushBytes))
        {
            // The connection does not keep up: what waits for it is dropped, and the worker
            // closes it.
            overrun.store(true);
            pushed.clear();
            pushed_bytes = 0;
            taken = false;
        }
        else
        {
            pushed.push_back(std::move(frame));
            pushed_bytes += bytes;
        }
        // Raised after an overrun too, since it is the worker that closes the connection.
        wake_flag = true;
    }
    wake_signal.notify_all();
    return taken;
}

bool DravikNetworkSubscription::is_overrun() const
{
    return overrun.load();
}

// Swaps the queued work with the caller's containers, which must be empty or their old content
// would be queued again. Returns true only for the first call after an overrun, so the closer runs
// once per start().
bool DravikNetworkSubscription::take_work(std::deque<std::shared_ptr<XDravikMessage>>& pushes, PendingValues& numbers,
                                          PendingValues& texts)
{
    std::lock_guard<std::mutex> guard(wake_lock);
    std::swap(numbers, pending_numbers);
    std::swap(texts, pending_texts);
    pushes.swap(pushed);
    pushed_bytes = 0;
    if (!overrun.load() || closed)
        return false;
    closed = true;
    return true;
}

// The flag remembers a wake-up that arrives during a send, when nobody waits on the signal.
// Several of them lead to one pass, and transmitting goes false only when no further pass is due.
void DravikNetworkSubscription::wait()
{
    std::unique_lock<std::mutex> guard(wake_lock);
    while (!wake_flag)
    {
        transmitting.store(false);
        wake_signal.wait(guard);
    }
    // Cleared before the work is taken: anything added later raises it again and gets its own
    // pass.
    wake_flag = false;
}

// Runs without wake_lock, so a slow connection does not block producers. A frame that fails is
// neither counted nor retried.
bool DravikNetworkSubscription::send(XDravikMessage& frame)
{
    const bool written = sender(connection, frame);
    if (written)
        ++sent_frames;
    return written;
}

void DravikNetworkSubscription::send_update_message()
{
    // Made once, then reset for each pass: a message is reset only to the command it has.
    XDravikNumericMessage numbers;
    numbers.XinitializeMessage(DravikCommand_Update);
    XDravikStringMessage texts;
    texts.XinitializeMessage(DravikCommand_UpdateStr);
    PendingValues numbers_now;
    PendingValues texts_now;
    std::deque<std::shared_ptr<XDravikMessage>> pushes_now;
    for (;;)
    {
        wait();
        // Work still queued at a stop is not sent.
        if (stop_state.load() == 1)
            break;
        transmitting.store(true);
        const bool close_now = take_work(pushes_now, numbers_now, texts_now);
        if (close_now)
        {
            DebugMsg::print_console("DravikNetwork: update connection ", connection,
                                    " does not keep up with its updates, closing it");
            closer(connection);
        }
        // Tests the flag itself rather than close_now, which is true in one pass only; later
        // passes must discard their work as well.
        if (overrun.load())
        {
            // Nothing more goes to a connection that was closed for not keeping up.
            pushes_now.clear();
            numbers_now.clear();
            texts_now.clear();
            continue;
        }
        // The pushes first, in their order. A stop does not wait for the rest of them, nor does
        // a close for not keeping up (found meanwhile: the next round closes the connection).
        for (const auto& frame : pushes_now)
        {
            if (stop_state.load() == 1 || overrun.load())
                break;
            send(*frame);
        }
        pushes_now.clear();
        if (stop_state.load() == 1 || overrun.load())
        {
            numbers_now.clear();
            texts_now.clear();
            continue;
        }
        if (!numbers_now.empty())
        {
            // All values of a pass share one frame: 40 changed keys give 40 segments, not 40
            // frames.
            numbers.XresetMessage(DravikCommand_Update);
            for (const auto& value : numbers_now.values)
                numbers.XaddNumericSegment(DravikCommand_Update, juce::String(value.first),
                                           juce::String::fromUTF8(value.second.data(),
                                                                  static_cast<int>(value.second.size())));
            send(numbers);
        }
        if (!texts_now.empty())
        {
            texts.XresetMessage(DravikCommand_UpdateStr);
            for (const auto& value : texts_now.values)
                texts.XaddStringSegment(DravikCommand_UpdateStr, juce::String(value.first),
                                        juce::String::fromUTF8(value.second.data(),
                                                               static_cast<int>(value.second.size())));
            send(texts);
        }
        // Leaves the containers empty for the swap in the next take_work().
        numbers_now.clear();
        texts_now.clear();
    }
    transmitting.store(false);
    // Has to be the last step, as stop() goes on to join once it reads the 2.
    stop_state.store(2);
}
