#pragma once
// What the IO-task, serial-bridge and network GPIO tests share: a device root with the host
// board, the board logic brought up on a board the test describes (its preset recalls noted
// instead of carried out), the DSP handler's netlist and subscription switches, a front end
// that records the values announced to the network, a recorder of group messages, and a few
// helpers for keys, frames and network GPIO configuration files.
#include "Board/DravikPlatformLogic.h"
#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/ServiceLinks.h"
#include "Links/SharcInterface.h"
#include "protocol/XDravikMessage.h"

#include "HostShellFixture.h"
#include "micro/SimulatedMicro.h"
#include "sharc/SimSharcCores.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace dravik::test
{
using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

/** The board logic with its preset recall noted instead of carried out. */
class RecallNotingBoard : public DravikPlatformLogic
{
public:
    bool preset_recall(int number, bool) override
    {
        recalls.push_back(number);
        return true;
    }
    std::vector<int> recalls;
};

/** The front end as the IO steps and the bridge see it: every value announced to the
    network, with its bytes. */
class RecordingFrontEnd : public IFrontEndLink
{
public:
    std::mutex& subscription_mutex() override { return subscriptions; }
    void clear_subscriptions() override {}
    IMeterSubscription* static_subscription() override { return nullptr; }
    void collect_subscriptions(std::vector<IMeterSubscription*>&) override {}
    void accept_new_messages(bool) override {}
    void broadcast_update_message(XDravikMessage&) override {}
    void tx_value_listener(const std::string&, const DataModelValue&) override {}
    void tx_str_value_listener(const std::string&, const DataModelValue&) override {}
    void tx_binary_value_listener(const std::string& key, const DataModelValue& value) override
    {
        std::lock_guard<std::mutex> guard(record);
        const Bytes bytes = DataModelContainer::variant_to_vector(value);
        announced.emplace_back(key, std::string(bytes.begin(), bytes.end()));
    }

    std::vector<std::pair<std::string, std::string>> taken()
    {
        std::lock_guard<std::mutex> guard(record);
        return announced;
    }

private:
    std::mutex subscriptions;
    std::mutex record;
    std::vector<std::pair<std::string, std::string>> announced;
};

/** The segments of a numeric frame, in order, as "target=data". */
inline std::vector<std::string> numericSegments(const std::string& frame)
{
    std::vector<std::string> found;
    XDravikNumericMessage reader;
    if (!reader.XinterpretMessageBuffer(frame.data(), static_cast<uint32_t>(frame.size())))
        return found;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    while (reader.XinterpretNextSegment(target, targetLength, data, dataLength))
        found.push_back(std::string(target, targetLength) + "=" + (data != nullptr ? std::string(data, dataLength) : ""));
    return found;
}

inline std::string frameOf(const XDravikMessage& message)
{
    uint32_t length = 0;
    const char* frame = message.XgetOutgoingMessageBuffer(length);
    return frame != nullptr ? std::string(frame, length) : std::string();
}

/** A network GPIO configuration file: 64 records of a big-endian device ID and channel. */
inline std::string gpioConfig(const std::map<int, std::pair<uint64_t, int>>& inputs)
{
    std::string file(64 * 12, '\0');
    for (const auto& entry : inputs)
    {
        const size_t at = static_cast<size_t>(entry.first) * 12;
        for (int b = 0; b < 8; ++b)
            file[at + static_cast<size_t>(b)] = static_cast<char>(entry.second.first >> (56 - 8 * b));
        for (int b = 0; b < 4; ++b)
            file[at + 8 + static_cast<size_t>(b)] = static_cast<char>(static_cast<uint32_t>(entry.second.second) >> (24 - 8 * b));
    }
    return file;
}

/** A device root with the host board; each test brings the board logic up on its board. */
class IOTaskBoardTest : public HostShellFixture
{
protected:
    void SetUp() override
    {
        HostShellFixture::SetUp();
        nDspBootMode = C_DspBootOff;
        data = DataModelContainer::GetInstance();
        service_links::install_front_end(&frontEnd);
    }

    void TearDown() override
    {
        service_links::install_front_end(nullptr);
        if (dspStarted)
            DspMsgHandler::GetInstance()->disable_subscription();
        dravik::host::SimSharcBoard::instance().stop();
        logic.reset();
        HostShellFixture::TearDown();
    }

    /** A board of the model with the main-board version and slot cards. */
    static dravik::host::MicroBoardInfo board(const std::string& model, std::array<std::uint8_t, 2> version,
                                              std::vector<std::uint8_t> slots)
    {
        dravik::host::MicroBoardInfo info;
        info.modelId = model;
        info.modelName = model;
        info.mainBoardVersion = version;
        info.slotTypes = std::move(slots);
        return info;
    }

    /** Brings the board logic up on the board and builds the model's data model. */
    void bringUp(const dravik::host::MicroBoardInfo& info)
    {
        logic.reset();
        const std::string rootPath = root.path().toStdString();
        ASSERT_TRUE(dravik::host::SimulatedMicro::writeBoardInfo(rootPath, info));
        dravik::host::SimulatedMicro::powerCycle(rootPath);
        micro = dravik::host::SimulatedMicro::current();
        testing::internal::CaptureStdout();
        logic = std::make_unique<RecallNotingBoard>();
        const bool built = logic->sys_structure_init();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(built);
    }

    /** The DSP handler reports a running netlist (the DSP boot is off, so loading marks both
        cores) and, when asked, enabled subscriptions. */
    void netlistRuns(bool subscriptions = true)
    {
        DspMsgHandler* dsp = DspMsgHandler::GetInstance();
        dspStarted = true;
        dsp->load_netlist(0, nullptr, 0);
        dsp->load_netlist(1, nullptr, 0);
        ASSERT_TRUE(dsp->is_netlist_ok());
        if (subscriptions)
            dsp->enable_subscription();
        else
            dsp->disable_subscription();
    }

    void setUlong(const std::string& key, std::uint32_t value)
    {
        data->set_data(SET_DATA_SILENT, key, DataModelValue(static_cast<DataModelULong>(value)));
    }
    std::uint32_t ulong(const std::string& key) { return data->get_data_to_ulong(key); }

    /** A netlist key holding bytes (as the netlist loading makes the data-block keys). */
    void createBytesKey(const std::string& key, const std::string& content = std::string())
    {
        ASSERT_TRUE(data->create(key, DataModelVector(), DataModelVector(), DataModelVector(bytesOf(content)), DATA_BYTES,
                                 false, CREATION_NETLIST, HANDLER_HW));
    }
    /** A netlist key holding a number. */
    void createNumberKey(const std::string& key, int value = 0)
    {
        ASSERT_TRUE(data->create(key, -2147483647 - 1, 2147483647, value, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_HW));
    }
    std::string bytesIn(const std::string& key)
    {
        const Bytes bytes = DataModelContainer::variant_to_vector(data->get_data(key));
        return std::string(bytes.begin(), bytes.end());
    }
    /** Takes every byte out of a byte-queue key. */
    std::string drainQueue(const std::string& key)
    {
        std::string taken;
        for (;;)
        {
            const Bytes one = DataModelContainer::variant_to_vector(data->get_data(key));
            if (one.empty())
                return taken;
            taken += static_cast<char>(one.front());
        }
    }
    void appendToQueue(const std::string& key, const std::string& bytes)
    {
        ASSERT_TRUE(data->append_data(SET_DATA_SILENT, key, bytesOf(bytes)));
    }

    std::unique_ptr<RecallNotingBoard> logic;
    std::shared_ptr<dravik::host::SimulatedMicro> micro;
    DataModelContainer* data = nullptr;
    RecordingFrontEnd frontEnd;
    bool dspStarted = false;
    /** Frames sent to the device group. */
    std::vector<std::string> groupFrames;
    std::function<bool(XDravikMessage&)> groupSender = [this](XDravikMessage& frame) {
        groupFrames.push_back(frameOf(frame));
        return true;
    };
};
} // namespace dravik::test
