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
// Locks: the key map and the two messages are guarded by the front end's subscription lock
// (the "Meters" pass holds it while it fills the messages and wakes the subscription); the
// wake lock guards the wake flag and the pending values. The worker never takes the
// subscription lock, so stopping a subscription under that lock cannot wait on itself.
#include "Dispatch/ServiceLinks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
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

    /** The static subscription: connection 0, no key, no worker. */
    DravikNetworkSubscription();
    /** The subscription of one update connection; no key, no worker. */
    explicit DravikNetworkSubscription(int connection_id, Sender sender = Sender());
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
    /** Under the wake lock: what the worker sends at its next wake-up. */
    PendingValues pending_numbers;
    PendingValues pending_texts;
    std::atomic<uint64_t> sent_frames{0};
};
