// The IO-card steps of the serial-IO task on the host board: USB cards, logic and control
// inputs, logic outputs, relays and serial-card triggers, the mirror of the network GPIO
// service and the preset triggers.
#include "Tasks/IOCardSteps.h"

#include "Dispatch/TimerEventManager.h"
#include "Services/NetworkGpio.h"
#include "Tasks/SerialIOTask.h"

#include "support/IOTaskTestBoard.h"

#include "board/XMicroFirmware.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace dravik::test;
using dravik::host::MicroFault;

namespace
{
std::string usbKey(int slot, int code)
{
    return DravikPlatformLogic::generate_target_string("DSP", "DVKANLG0", 2, 3, 2 * slot, 0, code);
}

std::string triggerTextKey(int slot)
{
    return DravikPlatformLogic::generate_target_string("D_B", "DVKANLG0", 2, 0, slot, 0, 5);
}

std::string networkSerialKey(int slot)
{
    return DravikPlatformLogic::generate_target_string("D_B", "DVKANLG0", 2, 0, slot, 0, 6);
}

std::vector<bool> nibble(unsigned value)
{
    return {(value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0};
}

class IOCardStepsTest : public IOTaskBoardTest
{
protected:
    void start(std::vector<std::uint8_t> slots, const std::string& model = "DRAVIK_MOSK1")
    {
        bringUp(board(model, {3, 4}, std::move(slots)));
        task = std::make_unique<DravikSerialIOTimerEvent>(logic.get(), TimerEventManager::timerevent_thread_arg("SerialIO"),
                                                          "SerialIO", 47, false);
        task->set_group_sender(groupSender);
    }

    /** The card kinds as the design software stores them: one little-endian word per slot. */
    void slotKinds(const std::vector<std::uint32_t>& kinds)
    {
        Bytes info;
        for (std::uint32_t kind : kinds)
            for (int b = 0; b < 4; ++b)
                info.push_back(static_cast<std::uint8_t>(kind >> (8 * b)));
        data->set_data(SET_DATA_SILENT, "/Dev/SlotInfo", DataModelValue(DataModelVector(info)));
        testing::internal::CaptureStdout();
        logic->config_slots();
        testing::internal::GetCapturedStdout();
    }

    void usbKeys(int slot)
    {
        for (int code : {20, 21, 24, 25, 26, 27})
            createNumberKey(usbKey(slot, code));
    }

    std::string readUsb()
    {
        testing::internal::CaptureStdout();
        task->read_usb();
        return testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<DravikSerialIOTimerEvent> task;
};

// ---- Logic and control inputs ---------------------------------------------------------------

TEST_F(IOCardStepsTest, InputCardsFillTheirGroupWordsAndControlKeys)
{
    // Slot 2 is a configurable card set up for inputs; slot 5 is no input card.
    start({8, 8, 11, 8, 8, 1});
    slotKinds({0, 0, 600103, 0, 0, 0});
    micro->setLogicInput(0, 0, true);
    micro->setLogicInput(1, 3, true);
    micro->setLogicInput(2, 1, true);
    micro->setLogicInput(3, 2, true);
    micro->setLogicInput(4, 0, true);
    micro->setLogicInput(4, 3, true);
    micro->setControlVoltage(1, 2, 0x0102);
    micro->setControlVoltage(4, 3, 7);

    task->read_gpio();

    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), 0x04020801u);
    // The second group has only two slots: its word is stored all the same, slot 4 lowest.
    EXPECT_EQ(ulong("/CPU/Logic/Input/2"), 0x09u);
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/7"), 258000u);
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/20"), 7000u);
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/1"), 0u);
}

TEST_F(IOCardStepsTest, FailedInputReadKeepsTheControlValuesAndCountsNoLogic)
{
    start({8});
    micro->setLogicInput(0, 0, true);
    micro->setControlVoltage(0, 0, 3);
    task->read_gpio();
    ASSERT_EQ(ulong("/CPU/Logic/Input/1"), 0x01u);
    ASSERT_EQ(ulong("/CPU/Logic/ControlIn/1"), 3000u);

    micro->setControlVoltage(0, 0, 9);
    micro->injectFault(MicroFault::noReply, 3);
    testing::internal::CaptureStdout();
    task->read_gpio();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/1"), 3000u);
    EXPECT_EQ(ulong("/CPU/Logic/Input/1"), 0u);
}

// ---- Logic outputs, relays and serial triggers -------------------------------------------------

TEST_F(IOCardStepsTest, BoardWithTwoSlotsStillGetsItsOutputs)
{
    start({9, 20});
    setUlong("/CPU/Logic/Output/1", 0x35);
    unsigned cursor = 0;

    task->write_gpio(cursor);
    EXPECT_EQ(micro->logicOutputs(0), nibble(0x5));
    EXPECT_EQ(cursor, 1u);
    task->write_gpio(cursor);
    EXPECT_EQ(micro->relayOutputs(1), (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(cursor, 0u);
}

TEST_F(IOCardStepsTest, EachCycleVisitsAThirdOfTheSlots)
{
    // Slot 4 is a configurable card set up for outputs.
    start({9, 1, 1, 9, 11, 1});
    slotKinds({0, 0, 0, 0, 600120, 0});
    setUlong("/CPU/Logic/Output/1", 0xC00Fu);
    setUlong("/CPU/Logic/Output/2", 0x0006u);
    unsigned cursor = 0;

    task->write_gpio(cursor);
    EXPECT_EQ(micro->logicOutputs(0), nibble(0xF));
    EXPECT_EQ(micro->logicOutputs(3), nibble(0x0));
    EXPECT_EQ(cursor, 2u);

    task->write_gpio(cursor);
    EXPECT_EQ(micro->logicOutputs(3), nibble(0xC));
    EXPECT_EQ(micro->logicOutputs(4), nibble(0x0));
    EXPECT_EQ(cursor, 4u);

    task->write_gpio(cursor);
    EXPECT_EQ(micro->logicOutputs(4), nibble(0x6));
    EXPECT_EQ(cursor, 0u);
}

TEST_F(IOCardStepsTest, SerialTriggerSendsItsTextOncePerRisingChannel)
{
    start({10});
    createBytesKey(triggerTextKey(0), "48656C6C6F");
    const std::string queue = DravikPlatformLogic::serial_output_key(0);
    unsigned cursor = 0;

    setUlong("/CPU/Logic/Output/1", 0x1);
    task->write_gpio(cursor);
    EXPECT_EQ(drainQueue(queue), "Hello");
    ASSERT_EQ(frontEnd.taken().size(), 1u);
    EXPECT_EQ(frontEnd.taken()[0], std::make_pair(networkSerialKey(0), std::string("Hello")));

    // Still 1: nothing more.
    task->write_gpio(cursor);
    EXPECT_EQ(drainQueue(queue), "");
    EXPECT_EQ(frontEnd.taken().size(), 1u);

    setUlong("/CPU/Logic/Output/1", 0x0);
    task->write_gpio(cursor);
    setUlong("/CPU/Logic/Output/1", 0x1);
    task->write_gpio(cursor);
    EXPECT_EQ(drainQueue(queue), "Hello");
    EXPECT_EQ(frontEnd.taken().size(), 2u);
}

TEST_F(IOCardStepsTest, ATriggeredTextIsAddedBehindBytesThePortHasNotSentYet)
{
    start({10});
    createBytesKey(triggerTextKey(0), "48656C6C6F");
    const std::string queue = DravikPlatformLogic::serial_output_key(0);
    DataModelContainer::GetInstance()->append_data(SET_DATA_SILENT, queue, {'w', 'a', 'i', 't'});
    unsigned cursor = 0;

    setUlong("/CPU/Logic/Output/1", 0x1);
    task->write_gpio(cursor);
    EXPECT_EQ(drainQueue(queue), "waitHello");
}

TEST_F(IOCardStepsTest, TriggersFasterThanThePortSendsFillTheQueueOnlyToItsLimit)
{
    // A 1000-byte text, triggered again and again while the port sends nothing: the queue
    // takes whole texts up to its limit and drops the rest, saying so once.
    start({10});
    createBytesKey(triggerTextKey(0), [] { std::string hex; for (int i = 0; i < 1000; ++i) hex += "44"; return hex; }());
    const std::string queue = DravikPlatformLogic::serial_output_key(0);
    const size_t fitting = DataModel::C_ByteQueueLimit / 1000;
    unsigned cursor = 0;
    testing::internal::CaptureStdout();
    for (size_t edge = 0; edge < fitting + 20; ++edge)
    {
        setUlong("/CPU/Logic/Output/1", 0x0);
        task->write_gpio(cursor);
        setUlong("/CPU/Logic/Output/1", 0x1);
        task->write_gpio(cursor);
    }
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console, "[DEBUG] Byte queue " + queue + " is full: 1000 bytes dropped\n");
    EXPECT_EQ(frontEnd.taken().size(), fitting) << "a dropped text is not reported as sent";
    EXPECT_EQ(drainQueue(queue), std::string(fitting * 1000, 'D'));

    // Once the port has sent them, the next trigger is queued again.
    setUlong("/CPU/Logic/Output/1", 0x0);
    task->write_gpio(cursor);
    setUlong("/CPU/Logic/Output/1", 0x1);
    task->write_gpio(cursor);
    EXPECT_EQ(drainQueue(queue), std::string(1000, 'D'));
    EXPECT_EQ(frontEnd.taken().size(), fitting + 1);
}

TEST_F(IOCardStepsTest, EmptyTriggerTextSendsNothing)
{
    start({10});
    createBytesKey(triggerTextKey(0), "");
    unsigned cursor = 0;
    setUlong("/CPU/Logic/Output/1", 0x1);
    task->write_gpio(cursor);
    EXPECT_EQ(drainQueue(DravikPlatformLogic::serial_output_key(0)), "");
    EXPECT_TRUE(frontEnd.taken().empty());
}

// ---- USB cards --------------------------------------------------------------------------------

TEST_F(IOCardStepsTest, FirstUsbCardWithoutFirmwareKeepsEveryUsbKey)
{
    start({12, 1, 12});
    usbKeys(0);
    usbKeys(2);
    micro->setUsbVersion(0, 0, 0);
    micro->setUsbHidHook(2, 1);
    micro->setUsbHidMute(2, 1);

    readUsb();
    EXPECT_EQ(data->get_data_to_int(usbKey(2, 27)), 0);
    EXPECT_EQ(data->get_data_to_int(usbKey(2, 26)), 0);

    micro->setUsbVersion(0, 5, 1);
    const std::string later = readUsb();
    EXPECT_NE(later.find("USB [0] connected, Version = 05.01"), std::string::npos) << later;
    EXPECT_EQ(data->get_data_to_int(usbKey(2, 27)), 1);
    EXPECT_EQ(data->get_data_to_int(usbKey(2, 26)), 1);
    EXPECT_NE(later.find("read hid mute : " + usbKey(2, 26) + " = 1"), std::string::npos) << later;

    micro->setUsbVersion(0, 0, 0);
    const std::string gone = readUsb();
    EXPECT_NE(gone.find("USB [0] disconnected."), std::string::npos) << gone;
}

TEST_F(IOCardStepsTest, UsbValuesAreStoredUnderTheSlotsKeys)
{
    start({1, 12});
    usbKeys(1);
    // The card's own values, written as its firmware keeps them.
    const std::uint8_t volume0[] = {1, 0x00, 0x01, 0x02, 0x03};
    const std::uint8_t volume1[] = {1, 0xFF, 0xFF, 0xFF, 0xFE};
    const std::uint8_t mute0[] = {1, 1};
    const std::uint8_t mute1[] = {1, 1};
    logic->write(0, dravik::micro::C_cmdUsbVolume0, volume0, 5);
    logic->write(0, dravik::micro::C_cmdUsbVolume1, volume1, 5);
    logic->write(0, dravik::micro::C_cmdUsbMute0, mute0, 2);
    logic->write(0, dravik::micro::C_cmdUsbMute1, mute1, 2);

    const std::string console = readUsb();
    EXPECT_EQ(data->get_data_to_int(usbKey(1, 20)), 0x00010203);
    EXPECT_EQ(data->get_data_to_int(usbKey(1, 24)), -2);
    EXPECT_EQ(data->get_data_to_int(usbKey(1, 21)), 1);
    EXPECT_EQ(data->get_data_to_int(usbKey(1, 25)), 1);
    EXPECT_NE(console.find("read usb mute : " + usbKey(1, 21) + " = 1"), std::string::npos) << console;
}

TEST_F(IOCardStepsTest, HidMuteFromTheNetworkHoldsTheReadBackForTenCycles)
{
    start({12});
    usbKeys(0);
    // The network's write: the key and the card get 1, and the read-back is held.
    data->set_data(SET_DATA_SILENT, usbKey(0, 26), DataModelValue(1));
    logic->set_usb_hid_mute(0, 1, DravikSerialIOTimerEvent::C_HidMuteHoldCycles);
    // The card has not taken it yet and still reports 0.
    micro->setUsbHidMute(0, 0);

    for (int cycle = 0; cycle < 10; ++cycle)
    {
        readUsb();
        ASSERT_EQ(data->get_data_to_int(usbKey(0, 26)), 1) << cycle;
    }
    readUsb();
    EXPECT_EQ(data->get_data_to_int(usbKey(0, 26)), 0);
}

TEST_F(IOCardStepsTest, OffHookResetsTheEchoCanceller)
{
    start({12});
    usbKeys(0);
    micro->setUsbHidHook(0, 1);
    const std::string console = readUsb();
    EXPECT_NE(console.find("read hid hook : " + usbKey(0, 27) + " = 1"), std::string::npos) << console;
    EXPECT_NE(console.find("Off-hook - reset ADI AEC"), std::string::npos) << console;
}

// ---- Preset triggers --------------------------------------------------------------------------

TEST_F(IOCardStepsTest, RisingTriggerRecallsItsPresetOnceAndTellsTheGroup)
{
    start({1});
    std::vector<ActionTrigger> triggers(64);
    triggers[37] = ActionTrigger{1, {0x00, 0x05}};
    triggers[38] = ActionTrigger{1, {0x00, 0x07}};
    triggers[39] = ActionTrigger{2, {0x00, 0x09}};
    logic->set_action_triggers(triggers);

    setUlong("/CPU/Logic/PresetTrigger/3", 1u << 5);
    task->do_preset_trigger();
    EXPECT_EQ(logic->recalls, std::vector<int>{5});
    ASSERT_EQ(groupFrames.size(), 1u);
    EXPECT_EQ(numericSegments(groupFrames[0]), std::vector<std::string>{"/Dev/CurrentPreset=5"});

    task->do_preset_trigger();
    EXPECT_EQ(logic->recalls.size(), 1u);
    EXPECT_EQ(groupFrames.size(), 1u);

    // Two rising together make one message in trigger order; a trigger that recalls no
    // preset and a bit above 15 add nothing.
    setUlong("/CPU/Logic/PresetTrigger/3", 0);
    task->do_preset_trigger();
    setUlong("/CPU/Logic/PresetTrigger/3", (1u << 6) | (1u << 5) | (1u << 7) | (1u << 16));
    task->do_preset_trigger();
    EXPECT_EQ(logic->recalls, (std::vector<int>{5, 5, 7}));
    ASSERT_EQ(groupFrames.size(), 2u);
    EXPECT_EQ(numericSegments(groupFrames[1]), (std::vector<std::string>{"/Dev/CurrentPreset=5", "/Dev/CurrentPreset=7"}));
}

// ---- Network GPIO -----------------------------------------------------------------------------

TEST(IOStepsBitPairs, ReverseTheOrderOfTheFourPairs)
{
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0b11100100, 0b00011011}, {0b01000000, 0b00000001}, {0b00010000, 0b00000100}, {0xFF, 0xFF}, {0x00, 0x00}};
    for (const auto& c : cases)
        EXPECT_EQ(io_steps::reverse_bit_pairs(c.first), c.second) << int(c.first);
}

TEST_F(IOCardStepsTest, NetworkGpioTablesAreMirroredBothWays)
{
    start({1});
    const uint64_t peer = 0x0000001DC1A0B0C1ull;
    ASSERT_TRUE(writeDevice("/root/data/NetworkLogicConfig.xml", gpioConfig({{0, {peer, 2}}, {5, {peer, 9}}})));
    ASSERT_TRUE(writeDevice("/root/data/NetworkVoltageConfig.xml", gpioConfig({{3, {peer, 0}}})));
    XNetworkGPIOService gpio;
    gpio.XreloadNetworkLogicConfig();
    gpio.XreloadNetworkVoltageConfig();
    task->set_network_gpio(&gpio);

    Bytes logicTable(64, 0);
    logicTable[2] = 1;
    logicTable[9] = 1;
    Bytes voltageTable(128, 0);
    voltageTable[0] = 0x01;
    voltageTable[1] = 0x02;
    for (const auto& table : {std::make_pair(DravikTarget_Dev_GPIO_Logic, logicTable),
                              std::make_pair(DravikTarget_Dev_GPIO_Voltage, voltageTable)})
    {
        XDravikBinaryMessage upload;
        upload.XinitializeMessage(DravikCommand_Upload);
        upload.XaddBinarySystemSegment(DravikCommand_Upload, table.first, table.second.data(),
                                       static_cast<uint32_t>(table.second.size()));
        const std::string frame = frameOf(upload);
        gpio.XdravikMessageHandler(peer, "127.0.0.1", 10009, juce::MemoryBlock(frame.data(), frame.size()),
                                   static_cast<uint32_t>(frame.size()));
    }

    setUlong("/CPU/Logic/Output/5", 0x8001u);
    setUlong("/CPU/Logic/Output/8", 0x0008u);
    setUlong("/CPU/Logic/ControlOut/65", 12345u);
    setUlong("/CPU/Logic/ControlOut/128", 99u);
    task->rw_network_gpio();

    // Inputs 0 and 5 went high: pair 01 of each, moved to the bottom of their byte.
    EXPECT_EQ(ulong("/CPU/Logic/Input/5"), 0x0401u);
    EXPECT_EQ(ulong("/CPU/Logic/Input/6"), 0u);
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/68"), 25800u);
    EXPECT_EQ(ulong("/CPU/Logic/ControlIn/65"), 0u);

    std::uint8_t channels[64];
    gpio.XcopyLocalLogic(channels);
    for (int c = 0; c < 64; ++c)
        EXPECT_EQ(channels[c], (c == 0 || c == 15 || c == 51) ? 1 : 0) << c;
    std::uint16_t levels[64];
    gpio.XcopyLocalVoltage(levels);
    EXPECT_EQ(levels[0], 123);
    EXPECT_EQ(levels[63], 0);

    // The next read finds the change reported already: the pairs are 11 now.
    task->rw_network_gpio();
    EXPECT_EQ(ulong("/CPU/Logic/Input/5"), 0x0C03u);
}

TEST_F(IOCardStepsTest, ModelWithoutNetworkGpioLeavesItsKeysAlone)
{
    start({1}, "DRAVIK_MOSK2");
    XNetworkGPIOService gpio;
    task->set_network_gpio(&gpio);
    setUlong("/CPU/Logic/Input/5", 77);
    setUlong("/CPU/Logic/Output/5", 1);
    task->rw_network_gpio();
    EXPECT_EQ(ulong("/CPU/Logic/Input/5"), 77u);
    std::uint8_t channels[64];
    gpio.XcopyLocalLogic(channels);
    EXPECT_EQ(channels[0], 0);
}
} // namespace
