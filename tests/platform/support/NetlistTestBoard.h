#pragma once
// What the netlist, preset, data-loader and "Meters" tests share:
// - NetlistFile: a netlist file put together field by field;
// - stand-ins for the user services the board logic reaches through its service links (front
//   end, front panel, text control, serial bridge), recording what they are asked;
// - DeviceBoardTest: a device root with the host board (simulated microcontroller and DSP
//   cores), the board logic brought up on it with its model table, the four handlers reachable
//   through the dispatcher, and a control-engine peer that answers the engine's checks.
#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/CtlMsgHandler.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/HwMsgHandler.h"
#include "Dispatch/MsgDispatcher.h"
#include "Dispatch/MsgResponder.h"
#include "Dispatch/ServiceLinks.h"
#include "Dispatch/SysMsgHandler.h"
#include "Startup/DaemonLinks.h"
#include "Startup/NetlistLoad.h"
#include "protocol/XDravikMessage.h"
#include "board/XMicroFirmware.h"

#include "CtlEnginePeer.h"
#include "HostShellFixture.h"
#include "micro/SimulatedMicro.h"
#include "sharc/SimSharcCores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace dravik::test
{
using Bytes = std::vector<std::uint8_t>;

/** A netlist file by its fields; bytes() lays it out. */
struct NetlistFile
{
    /** Core images: the module count (the first word), then the rest of the image. */
    int modules1 = 2;
    Bytes rest1 = {0xAA, 0xBB, 1, 2, 3, 4};
    int modules2 = 1;
    Bytes rest2 = {0xCC, 0xDD, 5, 6, 7, 8};
    /** Overrides of the announced image lengths (-1: the image's real length). */
    int length1 = -1;
    int length2 = -1;
    /** Permanent module ID and placement word (core << 12 | dynamic number). */
    std::vector<std::pair<int, int>> modules = {{12, 0x005}, {30, 0x1007}, {40, 0x003}};
    /** Action-trigger records by number: type byte then data; the rest of a record and the
        unused records are 0xFF. */
    std::map<int, Bytes> triggers;
    /** The parameter records. */
    std::string records;

    Bytes image1() const { return image(modules1, rest1); }
    Bytes image2() const { return image(modules2, rest2); }

    Bytes bytes() const
    {
        using namespace netlist_file;
        Bytes file(C_RecordOffset, 0);
        place(file, C_Image1Offset, image1(), length1);
        place(file, C_Image2Offset, image2(), length2);
        for (int i = 0; i < C_ModuleTableEntries; ++i)
        {
            const bool listed = static_cast<size_t>(i) < modules.size();
            put16(file, C_ModuleIdOffset + 2 * static_cast<size_t>(i), listed ? modules[static_cast<size_t>(i)].first : 0xFFFF);
            put16(file, C_PlacementOffset + 2 * static_cast<size_t>(i), listed ? modules[static_cast<size_t>(i)].second : 0xFFFF);
        }
        std::fill(file.begin() + C_TriggerOffset, file.begin() + C_RecordOffset, 0xFF);
        for (const auto& trigger : triggers)
            std::copy(trigger.second.begin(), trigger.second.end(),
                      file.begin() + static_cast<long>(C_TriggerOffset + C_TriggerSize * static_cast<size_t>(trigger.first)));
        file.insert(file.end(), records.begin(), records.end());
        return file;
    }

    static Bytes image(int count, const Bytes& rest)
    {
        Bytes bytes(2 + rest.size());
        bytes[0] = static_cast<std::uint8_t>(count >> 8);
        bytes[1] = static_cast<std::uint8_t>(count);
        std::copy(rest.begin(), rest.end(), bytes.begin() + 2);
        return bytes;
    }

    static void put16(Bytes& file, size_t at, int value)
    {
        file[at] = static_cast<std::uint8_t>(value >> 8);
        file[at + 1] = static_cast<std::uint8_t>(value);
    }

private:
    static void place(Bytes& file, size_t section, const Bytes& image, int length)
    {
        std::copy(image.begin(), image.end(), file.begin() + static_cast<long>(section));
        put16(file, section + netlist_file::C_ImageLengthOffset, length >= 0 ? length : static_cast<int>(image.size()));
    }
};

/** How many front-panel status words the board logic has written to the microcontroller. */
inline int panel_status_writes(const dravik::host::SimulatedMicro& micro)
{
    int count = 0;
    for (const auto& event : micro.busLog())
        if (event.kind == dravik::host::MicroBusEvent::write && event.written.size() >= 6 &&
            (event.written[4] << 8 | event.written[5]) == dravik::micro::C_cmdFrontPanelStatus)
            ++count;
    return count;
}

/** A preset file: header (number, announced record length, mute flag, name) and records. */
inline Bytes preset_bytes(int number, const std::string& name, std::uint8_t mute, const std::string& records,
                          long announced = -1)
{
    Bytes file(80, 0xFF);
    file[0] = static_cast<std::uint8_t>(number >> 8);
    file[1] = static_cast<std::uint8_t>(number);
    const std::uint32_t length = announced >= 0 ? static_cast<std::uint32_t>(announced) : static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i)
        file[2 + static_cast<size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    file[6] = mute;
    for (size_t i = 0; i < 32; ++i)
        file[7 + i] = i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0;
    file.insert(file.end(), records.begin(), records.end());
    return file;
}

/** The segments of an encoded frame, target to data text. */
inline std::map<std::string, std::string> segments_of(XDravikMessage& reader, const std::string& frame)
{
    std::map<std::string, std::string> found;
    if (!reader.XinterpretMessageBuffer(frame.data(), static_cast<uint32_t>(frame.size())))
        return found;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    while (reader.XinterpretNextSegment(target, targetLength, data, dataLength))
        found[std::string(target, targetLength)] = data != nullptr ? std::string(data, dataLength) : std::string();
    return found;
}

inline std::string frame_of(const XDravikMessage& message)
{
    uint32_t length = 0;
    const char* frame = message.XgetOutgoingMessageBuffer(length);
    return frame != nullptr ? std::string(frame, length) : std::string();
}

/** One subscription of the front end, as the "Meters" pass sees it. */
class FakeSubscription : public IMeterSubscription
{
public:
    FakeSubscription()
    {
        update.XinitializeMessage(DravikCommand_Update);
        text.XinitializeMessage(DravikCommand_UpdateStr);
    }
    explicit FakeSubscription(std::initializer_list<std::string> subscribed) : FakeSubscription()
    {
        for (const std::string& key : subscribed)
            keys[key] = key;
    }

    const std::unordered_map<std::string, std::string>& subscribed_keys() const override { return keys; }
    bool is_transmitting() const override { return transmitting; }
    XDravikNumericMessage& update_message() override
    {
        if (on_message)
            on_message();
        return update;
    }
    XDravikStringMessage& string_update_message() override { return text; }
    void wakeup() override { ++wakeups; }

    std::unordered_map<std::string, std::string> keys;
    bool transmitting = false;
    int wakeups = 0;
    XDravikNumericMessage update;
    XDravikStringMessage text;
    /** Runs whenever the pass reaches for the update message (to change values meanwhile). */
    std::function<void()> on_message;
};

/** The front end as the board logic's work sees it. */
class FakeFrontEnd : public IFrontEndLink
{
public:
    std::mutex& subscription_mutex() override { return subscriptions; }
    void clear_subscriptions() override
    {
        ++clears;
        table.clear();
    }
    IMeterSubscription* static_subscription() override { return fixed; }
    void collect_subscriptions(std::vector<IMeterSubscription*>& out) override
    {
        out.insert(out.end(), table.begin(), table.end());
    }
    void accept_new_messages(bool accept) override
    {
        {
            std::lock_guard<std::mutex> guard(record);
            accepts.push_back(accept);
        }
        if (on_accept)
            on_accept(accept);
    }
    void broadcast_update_message(XDravikMessage& message) override
    {
        std::lock_guard<std::mutex> guard(record);
        broadcasts.push_back(frame_of(message));
    }
    void tx_value_listener(const std::string& key, const DataModelValue&) override { note("int", key); }
    void tx_str_value_listener(const std::string& key, const DataModelValue&) override { note("str", key); }
    void tx_binary_value_listener(const std::string& key, const DataModelValue&) override { note("bin", key); }

    std::vector<std::string> sent(const std::string& kind)
    {
        std::lock_guard<std::mutex> guard(record);
        std::vector<std::string> keys;
        for (const auto& entry : txs)
            if (entry.first == kind)
                keys.push_back(entry.second);
        return keys;
    }
    std::vector<bool> accept_calls()
    {
        std::lock_guard<std::mutex> guard(record);
        return accepts;
    }
    std::vector<std::string> broadcast_frames()
    {
        std::lock_guard<std::mutex> guard(record);
        return broadcasts;
    }

    std::mutex subscriptions;
    IMeterSubscription* fixed = nullptr;
    std::vector<IMeterSubscription*> table;
    int clears = 0;
    std::function<void(bool)> on_accept;

private:
    void note(const char* kind, const std::string& key)
    {
        std::lock_guard<std::mutex> guard(record);
        txs.emplace_back(kind, key);
    }

    std::mutex record;
    std::vector<bool> accepts;
    std::vector<std::pair<std::string, std::string>> txs;
    std::vector<std::string> broadcasts;
};

class FakeFrontPanel : public IFrontPanelLink
{
public:
    void accept_new_messages(bool accept) override { accepts.push_back(accept); }
    void tx_value(const std::string& key, const std::vector<unsigned char>& bytes) override
    {
        values.emplace_back(key, std::string(bytes.begin(), bytes.end()));
    }
    std::vector<bool> accepts;
    std::vector<std::pair<std::string, std::string>> values;
};

class FakeTextControl : public ITextControlLink
{
public:
    void update_all_current_values() override { ++refreshes; }
    std::atomic<int> refreshes{0};
};

class FakeSerialBridge : public ISerialBridgeLink
{
public:
    void clear_network_output_keys() override
    {
        ++clears;
        keys.clear();
    }
    void add_network_output_key(const std::string& key) override { keys.push_back(key); }
    int clears = 0;
    std::vector<std::string> keys;
};

/** Dispatches one message at a time and waits (bounded) for its answer. */
class TestClient : public MsgDispatcher, public MsgResponder
{
public:
    struct Answer
    {
        bool arrived = false;
        int32_t result = -1;
        DataModelValue value;
    };

    void receive_response(std::unique_ptr<Msg>& msg) override
    {
        std::lock_guard<std::mutex> guard(lock);
        answer.arrived = true;
        answer.result = msg->result;
        answer.value = msg->value;
        ready.notify_all();
    }

    Answer send(OrvaneDravikCommandID cmd, const std::string& key, DataModelValue value = DataModelValue(),
                int timeoutMs = 20000)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            answer = Answer();
        }
        const int status = value.which() == VALUE_BLANK ? dispatch(reply_callback(), cmd, key)
                                                         : dispatch(SET_DATA_NOTIFY, reply_callback(), cmd, key, value);
        EXPECT_EQ(DISPATCH_QUEUED, status) << key;
        std::unique_lock<std::mutex> guard(lock);
        eventually(ready, guard, [this] { return answer.arrived; }, std::chrono::milliseconds(timeoutMs));
        return answer;
    }

private:
    std::mutex lock;
    std::condition_variable ready;
    Answer answer;
};

/** The board logic on the host board, with its model table, links and handlers. */
class DeviceBoardTest : public HostShellFixture
{
protected:
    void SetUp() override
    {
        HostShellFixture::SetUp();
        nDspBootMode = 0;
        dravik::host::MicroBoardInfo info; // a Mosk1: display front panel, two cores
        ASSERT_TRUE(dravik::host::SimulatedMicro::writeBoardInfo(root.path().toStdString(), info));
        dravik::host::SimulatedMicro::powerCycle(root.path().toStdString());
        micro = dravik::host::SimulatedMicro::current();
        // An engine that starts (and ends at once): the peer below answers in its place.
        const juce::File engine = root.child("root/DravikControlDevice");
        ASSERT_TRUE(writeText(engine, "#!/bin/sh\n"));
        engine.setExecutePermission(true);
        quietly([this] { logic = std::make_unique<DravikPlatformLogic>(); });
        daemon_links::plug_board_logic(*logic);
        ASSERT_TRUE(logic->sys_structure_init());
        data = DataModelContainer::GetInstance();

        service_links::install_front_end(&frontEnd);
        service_links::install_front_panel(&frontPanel);
        service_links::install_text_control(&textControl);
        service_links::install_serial_bridge(&serialBridge);
        MsgDispatcher::set_handler<SysMsgHandler>(HANDLER_SYS);
        MsgDispatcher::set_handler<HwMsgHandler>(HANDLER_HW);
        MsgDispatcher::set_handler<DspMsgHandler>(HANDLER_DSP);
        MsgDispatcher::set_handler<CtlMsgHandler>(HANDLER_CTL);

        dsp = DspMsgHandler::GetInstance();
        ASSERT_TRUE(dsp->is_core_active(0));
        ctl = CtlMsgHandler::GetInstance();
        peer = std::make_unique<CtlEnginePeer>();
        ASSERT_TRUE(peer->open());
        peer->start(2);
    }

    void TearDown() override
    {
        for (auto& stop : stops)
            stop();
        if (peer)
            peer->stop();
        service_links::install_front_end(nullptr);
        service_links::install_front_panel(nullptr);
        service_links::install_text_control(nullptr);
        service_links::install_serial_bridge(nullptr);
        logic.reset();
        dravik::host::SimSharcBoard::instance().stop();
        HostShellFixture::TearDown();
    }

    /** Runs the action with its console output kept in `console`. */
    void quietly(const std::function<void()>& action)
    {
        testing::internal::CaptureStdout();
        action();
        console = testing::internal::GetCapturedStdout();
    }
    bool consoleHas(const std::string& text) const { return console.find(text) != std::string::npos; }

    void writeNetlist(const NetlistFile& netlist) { ASSERT_TRUE(writeText(root.child("root/data/dravik_netlist"), asText(netlist.bytes()))); }

    bool loadNetlist(const NetlistFile& netlist, bool power_on = true)
    {
        writeNetlist(netlist);
        bool loaded = false;
        quietly([&] { loaded = logic->netlist_init(power_on); });
        return loaded;
    }

    void writePreset(int number, const Bytes& bytes)
    {
        ASSERT_TRUE(writeText(root.child("root/data/dravik_preset_" + juce::String(number)), asText(bytes)));
    }

    /** The engine passes its check, so the control handler counts as configured. */
    void configureController()
    {
        bool ok = false;
        quietly([&] { ok = ctl->check_state(); });
        ASSERT_TRUE(ok);
    }

    /** Starts the handler threads (stopped again at the end). */
    void startHandlers()
    {
        for (MsgHandler* handler : std::initializer_list<MsgHandler*>{HwMsgHandler::GetInstance(), SysMsgHandler::GetInstance(), dsp, ctl})
            handler->start(nullptr);
        stops.push_back([this] {
            dsp->stop_thread();
            ctl->stop_thread();
            SysMsgHandler::GetInstance()->stop_thread();
            HwMsgHandler::GetInstance()->stop_thread();
        });
    }

    static std::string asText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
    static dravik::host::SimSharcCore& core(int index) { return dravik::host::SimSharcBoard::instance().core(index); }

    /** The value a core holds for a parameter of the netlist's module placement. */
    static std::optional<uint32_t> coreValue(int placement, int channel, int aux, int parameter)
    {
        const uint64_t packed = sharc::packCommand(placement & 0xFFF, channel, aux, parameter);
        return core(placement >> 12).parameter(sharc::word0Of(packed), sharc::word1Of(packed));
    }

    std::unique_ptr<DravikPlatformLogic> logic;
    std::shared_ptr<dravik::host::SimulatedMicro> micro;
    DataModelContainer* data = nullptr;
    DspMsgHandler* dsp = nullptr;
    CtlMsgHandler* ctl = nullptr;
    std::unique_ptr<CtlEnginePeer> peer;
    FakeFrontEnd frontEnd;
    FakeFrontPanel frontPanel;
    FakeTextControl textControl;
    FakeSerialBridge serialBridge;
    std::string console;
    std::vector<std::function<void()>> stops;
};
} // namespace dravik::test
