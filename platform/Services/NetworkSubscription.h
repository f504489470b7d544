#pragma once
// One subscription of the device-protocol front end: the keys one update connection (TCP
// 19151) subscribed, and a worker thread that sends that connection's pending value updates.
// The front end's static subscription (connection 0) is one more of these, holding the keys
// the DSP and control handlers report without being subscribed.
//
// The "Meters" task fills the two messages of each subscription with the values that changed
// (an "Update" for DSP values, an "UpdateStr" for control and data-block texts) and then wakes
// the subscription. Waking takes what the task put into the messages over into the worker's
// pending values, key by key (a key that changed again keeps only its newest value), and
// empties the messages for the next pass. The worker sends the pending values from a frame of
// its own, so the messages the task fills are never in the worker's hands: a pass never has to
// leave a connection out because it is still sending, and a change that another connection
// took first still reaches a connection that was busy. A slow client delays only its own
// updates, and what waits for it is bounded by the number of keys it subscribed.
//
// The front end's pushes (a value listener's change, the value a "Subscribe" asks for, the data
// loader's broadcast) are handed to the worker too, each a frame of its own, and the worker
// sends them in the order they came: the thread that changed a value (which holds the data
// model's lock) never waits for a connection, however slowly that connection reads. What waits
// is bounded (C_MaxQueuedPushes frames, C_MaxQueuedPushBytes bytes); a connection that lets more
// pile up does not keep up with its updates: its waiting frames are dropped, it is closed with a
// console line, and it takes nothing more. A client that connects again subscribes again and so
// gets every value anew.
//
// Locks: the key map and the two messages are guarded by the front end's subscription lock
// (the "Meters" pass holds it while it fills the messages and wakes the subscription); the
// wake lock guards the wake flag, the pending values and the pushed frames. The worker never
// takes the subscription lock, so stopping a subscription under that lock cannot wait on itself.
#include "Dispatch/ServiceLinks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class XDravikMessage;
class XDravikNumericMessage;
class XDravikStringMessage;

class DravikNetworkSubscription : public IMeterSubscription
{
public:
    /** Writes one frame on an update connection; true when it was written. */
    using Sender = std::function<bool(int connection_id, XDravikMessage& frame)>;
    /** Closes an update connection that does not keep up with what is pushed to it. */
    using Closer = std::function<void(int connection_id)>;

    /** The static subscription: connection 0, no key, no worker. */
    DravikNetworkSubscription();
    /** The subscription of one update connection; no key, no worker. Without a sender or a
        closer the protocol service's are used. */
    explicit DravikNetworkSubscription(int connection_id, Sender sender = Sender(), Closer closer = Closer());
    /** Stops the worker. */
    ~DravikNetworkSubscription() override;

    DravikNetworkSubscription(const DravikNetworkSubscription&) = delete;
    DravikNetworkSubscription& operator=(const DravikNetworkSubscription&) = delete;

    /** Starts the worker and gives the subscription fresh "Update" and "UpdateStr" messages.
        Called only while no worker runs (a new entry, or the static subscription after stop). */
    void start();
    /** Stops and joins the worker (within about 10 ms of the send it is in finishing), then
        empties the key map. On a subscription that was never started it only empties the
        key map. */
    void stop();
    /** Hands what the "Meters" pass put into the messages to the worker and wakes it; does
        nothing without a running worker or once a stop has begun. Called with the front
        end's subscription lock held. */
    void wakeup() override;

    /** Hands one frame to the worker, which sends it after the frames pushed before it. Never
        waits for the connection. False, and the frame is not sent, without a running worker,
        once a stop has begun, or when the connection does not keep up (see above: the frame
        that finds the bound passed closes it). The frame is not changed afterwards; the same
        frame may go to several subscriptions. */
    bool push(std::shared_ptr<XDravikMessage> frame);
    /** True once the connection was found not to keep up with its pushes. */
    bool is_overrun() const;

    /** True while the worker sends (from its wake-up until it waits again). */
    bool is_sending() const { return transmitting.load(); }
    /** The "Meters" pass may always fill this subscription's messages: the worker sends
        frames of its own. Hence always false. */
    bool is_transmitting() const override { return false; }

    const std::unordered_map<std::string, std::string>& subscribed_keys() const override { return keys; }
    XDravikNumericMessage& update_message() override;
    XDravikStringMessage& string_update_message() override;

    /** The key map (key to key), under the front end's subscription lock. */
    std::unordered_map<std::string, std::string>& key_map() { return keys; }
    int connection_id() const { return connection; }
    bool has_worker() const { return worker.joinable(); }
    /** Frames the worker has written since start (for diagnostics and tests). */
    uint64_t frames_sent() const { return sent_frames.load(); }

    /** The worker's body: wait, send, wait again, until stopped. */
    void send_update_message();

    /** The pause between two wake-ups while a stop waits for the worker to leave. */
    static constexpr int C_StopPollMs = 10;
    /** What may wait for one connection: frames pushed and not yet sent. A burst of changes
        (a preset recall, a data load) stays well within both; a frame larger than the byte
        bound is still taken when nothing waits before it. */
    static constexpr size_t C_MaxQueuedPushes = 16384;
    static constexpr size_t C_MaxQueuedPushBytes = 4u << 20;

private:
    /** One pending value of a key, in the order the keys first changed. */
    struct PendingValues
    {
        std::vector<std::pair<std::string, std::string>> values;
        std::unordered_map<std::string, size_t> index;

        void put(std::string key, std::string value);
        bool empty() const { return values.empty(); }
        void clear()
        {
            values.clear();
            index.clear();
        }
    };

    /** The worker's wait: until the wake flag is set (the transmitting flag clear meanwhile). */
    void wait();
    /** Moves the segments of a filled message into the pending values and empties it. */
    static void harvest(XDravikMessage& message, XDravikMessage& reader, PendingValues& into, int command);
    bool send(XDravikMessage& frame);
    /** Takes what the connection gets next: the pushed frames and the pending values, under
        the wake lock. True when the connection is to be closed now. */
    bool take_work(std::deque<std::shared_ptr<XDravikMessage>>& pushes, PendingValues& numbers, PendingValues& texts);

    std::condition_variable wake_signal;
    std::mutex wake_lock;
    std::thread worker;
    int connection = 0;
    bool wake_flag = false;
    std::atomic<bool> transmitting{false};
    /** 0 running, 1 stop requested, 2 worker finished. */
    std::atomic<int> stop_state{0};
    std::unique_ptr<XDravikNumericMessage> update;
    std::unique_ptr<XDravikStringMessage> string_update;
    std::unordered_map<std::string, std::string> keys;

    Sender sender;
    Closer closer;
    /** Under the wake lock: what the worker sends at its next wake-up. */
    PendingValues pending_numbers;
    PendingValues pending_texts;
    std::deque<std::shared_ptr<XDravikMessage>> pushed;
    size_t pushed_bytes = 0;
    /** The connection let more pile up than the bounds allow; set once (under the wake lock),
        until start. */
    std::atomic<bool> overrun{false};
    /** The worker has closed the connection for it. */
    bool closed = false;
    std::atomic<uint64_t> sent_frames{0};
};
