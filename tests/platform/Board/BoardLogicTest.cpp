// The board logic against the host board's simulated microcontroller: what the bring-up reads
// and selects, what each microcontroller operation puts on the bus (and what its slot guard
// keeps off it), the slot configuration, the mute, and the data model built from the model
// table.
#include "Board/DravikPlatformLogic.h"
#include "Board/NetworkSetup.h"
#include "Board/Platform.h"
#include "Startup/DaemonLinks.h"

#include "DataModel/DataModelContainer.h"
#include "Dispatch/DspMsgHandler.h"
#include "Dispatch/SysMsgHandler.h"
#include "Models/ModelSelect.h"
#include "Models/ModelTables.h"
#include "Utility/NetworkMisc.h"
#include "Utility/Util.h"

#include "HostShellFixture.h"
#include "micro/SimMicroFrame.h"
#include "micro/SimulatedMicro.h"
#include "sharc/SimSharcCores.h"

#include "board/XMicroFirmware.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <new>
#include <ostream>
#include <thread>

using dravik::host::MicroBoardInfo;
using dravik::host::MicroFault;
using dravik::host::SimulatedMicro;
using dravik::test::eventually;
using Bytes = std::vector<std::uint8_t>;

namespace
{
/** The board logic with its preset recall noted instead of carried out. */
class RecallNotingLogic : public DravikPlatformLogic
{
public:
    // Returning true tells the caller that the recall worked, so do_action_trigger() runs its
    // whole path without a preset being loaded. This works because preset_recall() is virtual and
    // bringUp() can construct this class in place of the plain board logic.
    bool preset_recall(int number, bool keep_mute) override
    {
        recalls.push_back(number);
        keepMute.push_back(keep_mute);
        return true;
    }
    // Both vectors grow by one entry in each call, so entry i of recalls and entry i of keepMute
    // belong to the same recall.
    std::vector<int> recalls;
    std::vector<bool> keepMute;
};

// Holds one board logic at a time together with the simulated microcontroller it talks to. A test
// describes a board, brings the logic up on it and then compares what the logic returns with what
// the simulation recorded. Settings that matter during construction, such as nDspBootMode, have to
// be made before bringUp(), because the bring-up takes place in the constructor.
class BoardLogicTest : public HostShellFixture
{
protected:
    void SetUp() override
    {
        HostShellFixture::SetUp();
        // nDspBootMode is a global that a bring-up can change, so each test starts from a known
        // value. Tests that need running cores set it to 0 before they call bringUp().
        nDspBootMode = C_DspBootOff;
    }

    void TearDown() override
    {
        // The board logic must go before the base fixture is taken down. Its destructor takes it
        // out of the static links it was plugged into, so no later test finds a pointer to it
        // there.
        logic.reset();
        HostShellFixture::TearDown();
    }

    std::string rootPath() const { return root.path().toStdString(); }

    /** The board as the next bring-up finds it (a power cycle of the microcontroller). */
    void describe(const MicroBoardInfo& info)
    {
        // The description has to be written before the power cycle, since the restarted
        // microcontroller reports what it finds at that moment. ASSERT_TRUE leaves just this
        // function when it fails, and it can be used here because the function returns void.
        ASSERT_TRUE(SimulatedMicro::writeBoardInfo(rootPath(), info));
        SimulatedMicro::powerCycle(rootPath());
    }

    /** Brings the board logic up on the described board and keeps its console output. */
    template <typename Logic = DravikPlatformLogic>
    Logic& bringUp(const MicroBoardInfo& info = MicroBoardInfo())
    {
        // The previous board logic is destroyed before its microcontroller is power cycled. Any
        // reference returned by an earlier bringUp() is dangling from here on, so a test that
        // brings up a second board must go on with the new reference.
        logic.reset();
        describe(info);
        // Fetched after the power cycle, so that counters and logs read through micro belong to
        // the simulation this bring-up talks to.
        micro = SimulatedMicro::current();
        // Covers the constructor alone. GoogleTest allows one stdout capture at a time, so this
        // one has to end before the test starts its own, and a test must not have one open when it
        // calls bringUp().
        testing::internal::CaptureStdout();
        auto made = std::make_unique<Logic>();
        console = testing::internal::GetCapturedStdout();
        daemon_links::plug_board_logic(*made);
        // The reference is taken before the move, because made is null afterwards. The object
        // itself stays where it is, owned by logic.
        Logic& ref = *made;
        logic = std::move(made);
        return ref;
    }

    // Searches the text of the last bring-up only. What later calls print has to be captured by
    // the test itself.
    bool consoleHas(const std::string& text) const { return console.find(text) != std::string::npos; }

    // Tests take this count before and after a call. An equal count proves that the call was
    // turned down on the host side, before anything reached the bus.
    size_t busEvents() const { return micro->busLog().size(); }

    static dravik::host::SimSharcCore& core(int index) { return dravik::host::SimSharcBoard::instance().core(index); }

    /** The values of the IO commands of one parameter and channel that core 0 took, in order. */
    static std::vector<uint32_t> ioValues(int parameter, int channel)
    {
        // A command is recognised by both of its packed words. The write flag is masked out of the
        // second word before the comparison, so the match does not depend on it. The values keep
        // the order in which the core took them, which lets a test check a sequence such as mute,
        // then unmute.
        const uint64_t packed = sharc::packCommand(sharc::C_SystemModule, channel, 0, parameter);
        std::vector<uint32_t> values;
        for (const comm_cmd_struct& c : core(0).commandsTaken())
            if (c.word0 == sharc::word0Of(packed) && (c.word1 & ~sharc::C_WriteFlag) == sharc::word1Of(packed))
                values.push_back(c.value);
        return values;
    }

    std::unique_ptr<DravikPlatformLogic> logic;
    // Shared, so that a helper thread can hold its own reference and does not depend on how long
    // the fixture lives.
    std::shared_ptr<SimulatedMicro> micro;
    std::string console;
};

// Copies the characters alone, without a closing NUL. Expected values that include one have to
// spell it out.
Bytes bytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}
} // namespace

// ---- Bring-up --------------------------------------------------------------------------------

TEST_F(BoardLogicTest, BringUpReadsTheBoardAndSelectsItsModel)
{
    // The version is expected as the first seven characters of the first line: "4.19.123-rt" comes
    // back as "4.19.12". The second line is there to show that it does not leak into the result.
    ASSERT_TRUE(writeDevice("/usr/share/os_ver.txt", "4.19.123-rt\nsecond line\n"));
    MicroBoardInfo info;
    info.modelId = "DRAVIK_MOSK1";
    info.modelName = "Mosk One";
    info.hardwareId = 0x0A0B;
    // The high byte is the major part and the low byte the minor part, so 0x0105 appears on the
    // console as v01.05.
    info.bootVersion = 0x0105;
    info.fpgaType = 0x2C;
    info.samplingRate = 1;
    info.mainBoardVersion = {3, 4};
    info.frontPanelVersion = {1, 2};
    // Given in decimal here but printed in hexadecimal: types 12 and 17 appear as [0C] and [11].
    // The types lie on both sides of 8, the first type whose version is taken from the card.
    info.slotTypes = {1, 3, 8, 12, 17};
    info.slotVersions = {{2, 1}, {2, 2}, {4, 5}, {6, 7}, {1, 9}};
    DravikPlatformLogic& board = bringUp(info);

    EXPECT_EQ("DRAVIK", board.PlatformName);
    EXPECT_EQ("DRAVIK_MOSK1", board.get_model_info().model_id);
    EXPECT_EQ("Mosk One", board.get_model_info().model_name);
    EXPECT_EQ(&static_data_table_Mosk1, board.get_model_info().model_table);
    EXPECT_EQ(0x0A0B, board.get_hardware_id());
    EXPECT_EQ(0x2C, board.get_fpga_type());
    EXPECT_EQ(1, board.get_sampling_rate());
    EXPECT_EQ(2, board.get_dsp_platform());
    EXPECT_EQ("4.19.12", board.get_os_ver());
    EXPECT_EQ("3.4", board.get_board_ver());
    EXPECT_EQ("1.2", board.get_frontpanel_ver());
    EXPECT_EQ(std::vector<int>({1, 3, 8, 12, 17}), board.get_slot_type());
    // Cards below type 8 carry no firmware of their own, whatever they answer.
    const std::vector<std::string> versions = {"N/A", "N/A", "4.5", "6.7", "1.9"};
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(versions[static_cast<size_t>(s)], board.get_slot_version(s)) << s;
    // With five cards the valid slots are 0 to 4. An index outside that range throws, which keeps
    // it apart from a card without firmware, for which the answer is "N/A".
    EXPECT_THROW(board.get_slot_version(5), std::out_of_range);
    EXPECT_THROW(board.get_slot_version(-1), std::out_of_range);
    EXPECT_TRUE(board.get_dante());
    EXPECT_EQ((std::array<std::uint8_t, 6>{0x00, 0x1D, 0xC1, 0x10, 0x20, 0x30}), board.get_dante_mac(0));
    EXPECT_EQ((std::array<std::uint8_t, 6>{0x00, 0x1D, 0xC1, 0x10, 0x20, 0x31}), board.get_dante_mac(1));
    // Index 1 selects the secondary address. The 7 shows that an index beyond the two ports is
    // answered with the primary one instead of an error.
    EXPECT_EQ(board.get_dante_mac(0), board.get_dante_mac(7));
    EXPECT_NE(0u, board.get_linux_end_time());

    // The host has taken over, and the display shows the start.
    EXPECT_EQ(1, micro->hostStartCount());
    EXPECT_EQ(1, micro->frontPanelStatus());
    // The links hand out pointers to a base type. Casting them back down makes both sides the same
    // type, so the comparison is about the object and not about the address of one of its base
    // parts.
    EXPECT_EQ(&board, static_cast<DravikPlatformLogic*>(HwMsgHandler::get_board_logic()));
    EXPECT_EQ(&board, static_cast<DravikPlatformLogic*>(SharcInterface::GetBoardServices()));

    // Each text is searched with its line ending, so a change from "\r\n" to "\n" in the bring-up
    // output fails here as well.
    for (const std::string line :
         {"Wait for main board to initialize \r\n", "FPGA Start = 120   FPGA End = 860\r\n",
          "Dante Start = 900   Dante End = 2400\r\n", "[DEBUG] OS Version = 4.19.12\n", "[DEBUG] Serial # = SIM00000001\n",
          "[DEBUG] Hardware ID: 0x0A0B\n", "[DEBUG] Boot Ver: v01.05\n", "[DEBUG] FPGA Type: 2C\n",
          "[DEBUG] Sampling Rate Configured: 1\n", "[DEBUG] Main Board Version: 3.4\n", "[DEBUG] Slots: [01] [03] [08] [0C] [11]\n",
          "[DEBUG] Slot Version:  [N/A] [N/A] [4.5] [6.7] [1.9]\n", "[DEBUG] Frontpanel Version: 1.2\n",
          "[DEBUG] Dante Primary: 00:1D:C1:10:20:30   Dante Secondary: 00:1D:C1:10:20:31\n"})
        EXPECT_TRUE(consoleHas(line)) << line << "\nin:\n" << console;
    // This address is read from the machine that runs the test, so the expected text is built with
    // the same call instead of a constant.
    EXPECT_TRUE(consoleHas("[DEBUG] Device MAC address: " + NetworkMisc::get_hw_addr("eth0") + "\n"));
}

// An empty slot list is the edge case of the version query: the front panel's version has to come
// out right with no slot versions before it. Slot 0 is then already out of range, and the two
// console lines about slots are left out altogether.
TEST_F(BoardLogicTest, ABoardWithoutSlotCardsAsksTheFrontPanelNextToTheMainBoard)
{
    MicroBoardInfo info;
    info.slotTypes = {};
    info.frontPanelVersion = {7, 8};
    DravikPlatformLogic& board = bringUp(info);
    EXPECT_TRUE(board.get_slot_type().empty());
    EXPECT_THROW(board.get_slot_version(0), std::out_of_range);
    EXPECT_EQ("7.8", board.get_frontpanel_ver());
    EXPECT_FALSE(consoleHas("Slots:"));
    EXPECT_FALSE(consoleHas("Slot Version:"));
    // This test writes no version file. Its absence costs a console line and leaves the version
    // empty, but it does not stop the bring-up.
    EXPECT_TRUE(consoleHas("[DEBUG] Cannot open OS version file\n"));
    EXPECT_EQ("", board.get_os_ver());
}

TEST_F(BoardLogicTest, DanteIsPresentOnlyWithAPrimaryAddress)
{
    struct Case
    {
        std::string model;
        std::array<std::uint8_t, 6> primary;
        bool present;
        std::string line;
    };
    // An all-zero primary address means that there is no card, and one non-zero byte is enough for
    // presence, as the last case shows. The text printed for a missing card depends on the model,
    // so two models are tried without one.
    const std::vector<Case> cases = {
        {"DRAVIK_VINT", {0, 0, 0, 0, 0, 0}, false, "[DEBUG] Ultimo card is not installed, DSP is forced to be disabled\n"},
        {"DRAVIK_MOSK1", {0, 0, 0, 0, 0, 0}, false,
         "[DEBUG] Brooklyn-II is not installed, DSP running with local oscillator\n"},
        {"ORSK", {0, 0, 0, 0, 0, 1}, true, "[DEBUG] Dante Primary: 00:00:00:00:00:01"},
    };
    for (const auto& c : cases)
    {
        MicroBoardInfo info;
        info.modelId = c.model;
        info.dantePrimary = c.primary;
        // A valid secondary address is given in every case, to show that it does not make the card
        // count as present when the primary one is zero.
        info.danteSecondary = {0x00, 0x1D, 0xC1, 0, 0, 9};
        DravikPlatformLogic& board = bringUp(info);
        EXPECT_EQ(c.present, board.get_dante()) << c.model;
        EXPECT_TRUE(consoleHas(c.line)) << c.model << "\n" << console;
    }
}

TEST_F(BoardLogicTest, TheModelRecordNamesTheModelWithFullLengthTexts)
{
    MicroBoardInfo info;
    info.modelId = "SORNET";
    info.modelName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"; // 32 characters, no NUL in the record
    DravikPlatformLogic& board = bringUp(info);
    // The name fills its 32-byte field completely. Reading it must stop at the field's end: a
    // search for a NUL would run on into whatever follows, and keeping one place for a NUL would
    // lose the final '5'.
    EXPECT_EQ("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", board.get_model_info().model_name);
    EXPECT_EQ("SORNET", board.get_model_info().model_id);
    EXPECT_EQ(2, board.get_model_info().frontpanel_type);
    EXPECT_EQ(-1, micro->frontPanelStatus()) << "only a display front panel is told the start";
}

// An unknown identifier does not make the constructor fail. The board logic exists, reports
// platform 0 and an unknown model, and then sys_structure_init() refuses to build anything, so
// callers have to look at that return value.
TEST_F(BoardLogicTest, AnUnknownModelBuildsNoDataModel)
{
    MicroBoardInfo info;
    info.modelId = "DRAVIK_MOSK9";
    DravikPlatformLogic& board = bringUp(info);
    EXPECT_FALSE(board.get_model_info().is_known());
    EXPECT_EQ(0, board.get_dsp_platform());
    EXPECT_TRUE(consoleHas("Unknown model identifier: \"DRAVIK_MOSK9\""));
    EXPECT_EQ(-1, micro->frontPanelStatus());

    DataModelContainer* data = DataModelContainer::GetInstance();
    // The container is a singleton, so its size is compared with the size just before the call and
    // not with zero.
    const size_t before = data->get_data_objects().size();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(board.sys_structure_init());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(before, data->get_data_objects().size());
}

TEST_F(BoardLogicTest, BringUpWaitsUntilTheMainBoardIsReady)
{
    // The steps of bringUp() are written out here because the microcontroller has to be made not
    // ready after its power cycle and before the constructor starts to poll it.
    describe(MicroBoardInfo());
    micro = SimulatedMicro::current();
    micro->setMainBoardReady(false);
    // The constructor blocks until the main board is ready, so the change has to come from another
    // thread. The thread captures the simulation by value and so keeps it alive by itself.
    std::thread powerGood([m = micro] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        m->setMainBoardReady(true);
    });
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStdout();
    logic = std::make_unique<DravikPlatformLogic>();
    console = testing::internal::GetCapturedStdout();
    daemon_links::plug_board_logic(*logic);
    powerGood.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    // The dots show the waiting: a board that is ready at once prints none, as the first bring-up
    // test expects, and this delay has to give exactly two.
    EXPECT_TRUE(consoleHas("Wait for main board to initialize ..\r\n")) << console;
    EXPECT_EQ(1, micro->hostStartCount()) << "the host announces itself only once the board is up";
    EXPECT_EQ("DRAVIK_MOSK1", logic->get_model_info().model_id);
}

TEST_F(BoardLogicTest, WithoutMemoryForItsModelTheBringUpStopsForGood)
{
    // The bring-up that cannot make its model information does not try again: it stops
    // there, before the rest of the board is read. The test's stop unwinds instead.
    struct Parked
    {
    };
    // Owned jointly by the hooks, the thread and the test. If the bring-up hangs, the test returns
    // and leaves the thread running, so nothing that thread touches may live on the test's stack.
    struct State
    {
        std::atomic<int> attempts{0};
        std::promise<void> parked;
    };
    auto state = std::make_shared<State>();
    board_bring_up::Hooks hooks;
    // Throwing std::bad_alloc is what a failed allocation would do at this point. The counter is
    // raised first, so a second attempt would show up in the check at the end.
    hooks.make_model_info = [state](const std::string&, const std::string&) -> std::unique_ptr<DravikModelInfo> {
        ++state->attempts;
        throw std::bad_alloc();
    };
    // Signals the test and then throws, which unwinds the constructor and lets the thread end. The
    // promise can be set once only; another set_value() would throw std::future_error in place of
    // Parked.
    hooks.park = [state] {
        state->parked.set_value();
        throw Parked();
    };
    board_bring_up::set_hooks(hooks);
    // The hooks apply to the whole process. The guard puts empty ones back on every way out of the
    // test, including the early return made by FAIL().
    struct Restore
    {
        ~Restore() { board_bring_up::set_hooks(board_bring_up::Hooks()); }
    } restore;

    describe(MicroBoardInfo());
    micro = SimulatedMicro::current();
    // The future is taken before the thread starts, so the test already holds its end of the
    // promise when park fires.
    std::future<void> parked = state->parked.get_future();
    testing::internal::CaptureStdout();
    std::thread bringing_up([state] {
        try
        {
            // The constructor leaves by exception, so this object never comes into being: its
            // destructor does not run, and it is not plugged into any link.
            DravikPlatformLogic never_made;
        }
        catch (const Parked&)
        {
        }
    });
    // A wait with a time limit turns a bring-up that keeps retrying into a failed test instead of
    // a test run that hangs.
    const bool stopped = parked.wait_for(dravik::test::scaled(std::chrono::seconds(20))) == std::future_status::ready;
    if (!stopped)
    {
        // Destroying a std::thread that is still joinable ends the process, and joining this one
        // could block forever, so it is let go before the test fails.
        bringing_up.detach();
        testing::internal::GetCapturedStdout();
        FAIL() << "the bring-up neither stopped nor gave up: it waits to try again";
    }
    bringing_up.join();
    console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, state->attempts.load());
    // A complete bring-up prints the sampling rate after the model has been chosen. Its absence
    // shows that the constructor went no further.
    EXPECT_FALSE(consoleHas("Sampling Rate")) << console;
}

TEST_F(BoardLogicTest, ASamplingRateMismatchTurnsTheDspBootOffExceptForTheDiagnostic)
{
    MicroBoardInfo info;
    info.status = dravik::micro::C_statusSamplingRateMismatch;
    for (int mode : {0, 1, 3})
    {
        // Set anew in each round, because the bring-up before it may have overwritten the value.
        // Modes 0 and 1 become C_DspBootOff and mode 3 stays 3, while the console line is expected
        // in all three rounds.
        nDspBootMode = mode;
        bringUp(info);
        EXPECT_EQ(mode == 3 ? 3 : C_DspBootOff, nDspBootMode) << mode;
        EXPECT_TRUE(consoleHas("[DEBUG] Sampling Rate Mismatched, DSP will be disabled\n"));
    }
    // The counter-check: with the status bit gone, mode 1 survives the bring-up, so the changes
    // above came from the mismatch and not from the bring-up as such.
    info.status = 0;
    nDspBootMode = 1;
    bringUp(info);
    EXPECT_EQ(1, nDspBootMode);
}

// ---- Microcontroller operations ------------------------------------------------------------

TEST_F(BoardLogicTest, BoardOperationsReachTheMicrocontroller)
{
    DravikPlatformLogic& board = bringUp();
    testing::internal::CaptureStdout();

    EXPECT_TRUE(board.set_k10_fan_speed(77));
    EXPECT_EQ(77, micro->fanSpeed());
    EXPECT_TRUE(board.set_k10_led(1, 5));
    EXPECT_EQ(5, micro->led(1));
    EXPECT_TRUE(board.flash_k10_led(true));
    EXPECT_EQ(1, micro->flashLed());
    EXPECT_TRUE(board.set_error_led(true));
    EXPECT_EQ(1, micro->errorLed());
    // Compared with the count just before the call, since refreshes made earlier would otherwise
    // be counted too.
    const int refreshes = micro->watchdog().refreshes;
    board.refresh_wdt();
    EXPECT_EQ(refreshes + 1, micro->watchdog().refreshes);

    // The request bit is read back before and after ip_reset_complete(). That call is what clears
    // it: the status goes from the request bit to 0.
    EXPECT_TRUE(board.set_k10_status(dravik::micro::C_statusIpResetRequest, 1));
    EXPECT_EQ(dravik::micro::C_statusIpResetRequest, board.get_k10_status());
    EXPECT_TRUE(board.ip_reset_complete());
    EXPECT_EQ(1, micro->ipResetCompleteCount());
    EXPECT_EQ(0, board.get_k10_status());
    EXPECT_TRUE(board.clear_k10_data());
    EXPECT_EQ(1, micro->clearDataCount());

    EXPECT_TRUE(board.set_time(1700000000u));
    bool ok = false;
    // The clock runs on between setting and reading, so the check allows five seconds. The ok flag
    // is needed to tell a failed read from a time value, because a failure returns 0.
    const std::uint32_t now = board.get_time(ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(now, 1700000000u);
    EXPECT_LE(now, 1700000005u);

    EXPECT_TRUE(board.set_baud_rate(4, 38400));
    EXPECT_EQ(38400, micro->baudRate(4));
    EXPECT_TRUE(board.set_relay_output(2, 1, 0));
    EXPECT_EQ((std::array<std::uint8_t, 2>{1, 0}), micro->relayOutputs(2));
    EXPECT_TRUE(board.set_gpio_mode(3, 2));
    EXPECT_EQ(2, micro->gpioMode(3));
    EXPECT_TRUE(board.write_serial_buffer(4, bytesOf("Hello")));
    EXPECT_EQ(bytesOf("Hello"), micro->serialOutput(4));
    // A frame carries up to 230 bytes of serial data. A longer buffer is refused as a whole and
    // not cut, unlike an overlong USB name.
    EXPECT_FALSE(board.write_serial_buffer(4, Bytes(231, 'x'))) << "one byte more than a frame carries";

    const Bytes record = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_TRUE(board.set_io_sp_clip(record));
    EXPECT_EQ(record, micro->signalClipRecord());
    // The record must be exactly 16 bytes. One of 15 is refused, and the microcontroller keeps the
    // record it got before.
    EXPECT_FALSE(board.set_io_sp_clip(Bytes(15, 0)));
    EXPECT_EQ(record, micro->signalClipRecord());

    EXPECT_TRUE(board.frontpanel_write_status(0x0102));
    EXPECT_EQ(0x0102, micro->frontPanelStatus());
    // The NUL is part of the data: the length is passed separately, so all three bytes have to
    // arrive.
    const std::uint8_t panel[] = {'A', 'B', 0};
    EXPECT_TRUE(board.frontpanel_write_data(panel, 3));
    EXPECT_EQ(Bytes({'A', 'B', 0}), micro->frontPanelWrites().back());
    EXPECT_TRUE(board.frontpanel_polling(true));
    EXPECT_TRUE(micro->frontPanelPolling());
    EXPECT_TRUE(board.frontpanel_polling(false));
    EXPECT_FALSE(micro->frontPanelPolling());

    // Default board: slot 0 takes microphones, slot 3 is a logic-output card with LED sinks.
    EXPECT_TRUE(board.set_miclevel(1, 40));
    EXPECT_EQ(40, micro->micLevel(1));
    // LED sinks are numbered four to a slot: 13 / 4 = 3, so this one lies on the logic-output card
    // in slot 3. Microphone channels go two to a slot on this model, which puts channel 1 above in
    // slot 0.
    EXPECT_TRUE(board.set_ledsink(13, 1));
    EXPECT_EQ(1, micro->ledSink(13));

    EXPECT_TRUE(board.device_mute(true));
    EXPECT_EQ(1, micro->muted());

    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Start polling for messages from front panel display!\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Stop polling for messages from front panel display!\n"));
    EXPECT_NE(std::string::npos, out.find("[DEBUG] Device muted\n"));
    EXPECT_TRUE(micro->refusedCommands().empty()) << "every frame was one the firmware takes";
}

TEST_F(BoardLogicTest, AFailedReadKeepsTheLastStatusAndReportsTheClock)
{
    DravikPlatformLogic& board = bringUp();
    micro->setStatusBits(dravik::micro::C_statusIpResetRequest, true);
    EXPECT_EQ(dravik::micro::C_statusIpResetRequest, board.get_k10_status());
    micro->setStatusBits(dravik::micro::C_statusIpResetRequest, false);
    // The fault spoils one exchange. The first read therefore falls back to the remembered request
    // bit, although the bit is already cleared, and the second read gets the true 0. The status
    // read does not repeat a failed exchange by itself.
    micro->injectFault(MicroFault::noReply);
    EXPECT_EQ(dravik::micro::C_statusIpResetRequest, board.get_k10_status()) << "the last good status stands";
    EXPECT_EQ(0, board.get_k10_status());

    micro->injectFault(MicroFault::badCrc);
    // Starts as true, so that the false checked below can only have been written by get_time().
    bool ok = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, board.get_time(ok));
    EXPECT_EQ("[DEBUG] Failed to update RTC\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(ok);
}

TEST_F(BoardLogicTest, TheAesFormatFollowsTheSamplingRate)
{
    struct Case
    {
        std::uint8_t rate;
        // Bytes 0 and 4 of the six-byte format, the two that change with the sampling rate; the
        // other four are the same in every case. Rate 5 stands for a value without an entry of its
        // own and gives 0 for both.
        std::uint8_t a, b;
    };
    MicroBoardInfo info;
    info.slotTypes = {17, 17};
    for (const Case c : {Case{0, 129, 0}, Case{1, 1, 16}, Case{2, 1, 24}, Case{5, 0, 0}})
    {
        info.samplingRate = c.rate;
        // The sampling rate is read from the board at bring-up, so each case needs a bring-up of
        // its own.
        DravikPlatformLogic& board = bringUp(info);
        // Slot 1 gets mode 0 and slot 0 gets mode 1. Using two slots keeps the format sent for
        // mode 0 from hiding whether mode 1 sent one too.
        EXPECT_TRUE(board.set_aes_mode(1, 0));
        EXPECT_EQ(0, micro->aesMode(1));
        EXPECT_EQ(Bytes({c.a, 128, 44, 0, c.b, 0}), micro->aesFormat(1)) << int(c.rate);
        EXPECT_TRUE(board.set_aes_mode(0, 1));
        EXPECT_EQ(1, micro->aesMode(0));
        EXPECT_TRUE(micro->aesFormat(0).empty()) << "mode 1 sends no format";
    }
}

TEST_F(BoardLogicTest, SlotOperationsSendNothingToACardOfAnotherType)
{
    DravikPlatformLogic& board = bringUp(); // slots: 1, 1, 8, 9, 10, 12
    const size_t before = busEvents();
    struct Op
    {
        const char* name;
        std::function<bool()> call;
    };
    // The USB calls take a slot number, the others a channel from which the slot is worked out.
    // Phantom channel 4 is slot 4 / 2 = 2, a control card; microphone channel 7 is slot 7 / 2 = 3,
    // a logic card; LED sink 16 is slot 16 / 4 = 4, the serial card. Negative and overlarge
    // numbers have to be refused as well, before they index the slot list.
    const std::vector<Op> ops = {
        {"usb volume on a mic card", [&] { return board.set_usb_volume(0, 0, 100); }},
        {"usb mute on a serial card", [&] { return board.set_usb_mute(4, 1, 1); }},
        {"usb enable beyond the slots", [&] { return board.set_usb_enable(6, 1); }},
        {"usb enable before slot 0", [&] { return board.set_usb_enable(-1, 1); }},
        {"usb device ID", [&] { return board.set_usb_dev_id(2, 1); }},
        {"usb speaker bypass", [&] { return board.set_usb_spkr_bypass(3, 1); }},
        {"usb HID mute", [&] { return board.set_usb_hid_mute(0, 1, 10); }},
        {"usb name", [&] { return board.set_usb_name(1, "/Dev/UsbName", "x"); }},
        {"usb ID list", [&] { return board.set_usb_id_list(0, 1); }},
        {"phantom on a control card", [&] { return board.set_phantom(4, 1); }},
        {"phantom beyond the slots", [&] { return board.set_phantom(40, 1); }},
        {"phantom on a negative channel", [&] { return board.set_phantom(-1, 1); }},
        {"mic level on a logic card", [&] { return board.set_miclevel(7, 10); }},
        {"LED sink on a mic card", [&] { return board.set_ledsink(0, 1); }},
        {"LED sink on a serial card", [&] { return board.set_ledsink(16, 1); }},
    };
    for (const Op& op : ops)
        EXPECT_FALSE(op.call()) << op.name;
    EXPECT_EQ(before, busEvents()) << "nothing went over the bus";
    // A refused call must leave no trace on the host side either: the volume and mute calls
    // started no read hold-off, and the debounce of 10 offered for slot 0 was not kept.
    EXPECT_EQ(0, board.get_usb_read_holdoff());
    EXPECT_EQ(0, board.get_hid_mute_debounce(0));
}

TEST_F(BoardLogicTest, UsbCardsTakeTheirSettings)
{
    DravikPlatformLogic& board = bringUp(); // slot 5 holds the USB card
    DataModelContainer* data = DataModelContainer::GetInstance();
    // The key must exist before the last naming step, in which the board logic writes the default
    // name back to the data model.
    const std::string nameKey = "/DSP/DVKANLG0/2/3/10/0/28";
    data->create(nameKey, DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTES, false, CREATION_NETLIST,
                 HANDLER_HW);

    EXPECT_TRUE(board.set_usb_enable(5, 1));
    EXPECT_TRUE(board.set_usb_dev_id(5, 3));
    EXPECT_TRUE(board.set_usb_spkr_bypass(5, 1));
    EXPECT_TRUE(board.set_usb_volume(5, 0, 0x01020304));
    // The volume travels as a 32-bit pattern, so -2 arrives as its two's complement, 0xFFFFFFFE.
    EXPECT_TRUE(board.set_usb_volume(5, 1, -2));
    EXPECT_TRUE(board.set_usb_mute(5, 0, 1));
    EXPECT_TRUE(board.set_usb_mute(5, 2, 1));
    EXPECT_TRUE(board.set_usb_hid_mute(5, 1, 10));
    // A snapshot of the card at this moment. Later checks call usbCard(5) again, because this copy
    // does not follow further commands.
    dravik::host::MicroUsbCard card = micro->usbCard(5);
    EXPECT_EQ(1, card.enabled);
    EXPECT_EQ(3, card.deviceId);
    EXPECT_EQ(1, card.speakerBypass);
    EXPECT_EQ(0x01020304u, card.volume[0]);
    EXPECT_EQ(0xFFFFFFFEu, card.volume[1]);
    EXPECT_EQ((std::array<std::uint8_t, 2>{1, 1}), card.mute) << "any selector but 0 is the second";
    EXPECT_EQ(1, card.hidMute);
    EXPECT_EQ(10, board.get_hid_mute_debounce(5));
    EXPECT_TRUE(board.set_usb_hid_mute(5, 0, 0));
    EXPECT_EQ(10, board.get_hid_mute_debounce(5)) << "no hold given, the old one stays";

    const std::vector<std::pair<int, Bytes>> lists = {{0, {4, 3}}, {1, {4, 5}}, {2, {4, 0}}};
    for (const auto& l : lists)
    {
        EXPECT_TRUE(board.set_usb_id_list(5, l.first));
        EXPECT_EQ(l.second, micro->usbCard(5).idList) << l.first;
    }
    // No list is known for kind 3: the command still goes, without the list's two bytes.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(board.set_usb_id_list(5, 3));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    // Kind 2 had left {4, 0} on the card, so the zeros prove that the command for kind 3 did
    // arrive.
    EXPECT_EQ(Bytes({0, 0}), micro->usbCard(5).idList);

    EXPECT_TRUE(board.set_usb_name(5, nameKey, "Desk"));
    EXPECT_EQ("Desk", micro->usbCard(5).name);
    EXPECT_TRUE(board.set_usb_name(5, nameKey, std::string(40, 'L')));
    EXPECT_EQ(std::string(31, 'L'), micro->usbCard(5).name) << "31 characters and the NUL fill the frame";

    testing::internal::CaptureStdout();
    EXPECT_TRUE(board.set_usb_name(5, nameKey, ""));
    const std::string out = testing::internal::GetCapturedStdout();
    // An empty name asks for the default one, built from the eth0 address and the slot counted
    // from one: slot 5 gives "(6)".
    const std::string expected = "ZQ-SUB " + NetworkMisc::get_hw_addr("eth0") + " (6)";
    EXPECT_EQ(expected, micro->usbCard(5).name);
    EXPECT_EQ("[DEBUG] Changed default USB name to : " + expected + "\n", out);
    // The data model does not hold the raw name but the characters of the text form that Util
    // makes of its bytes. The expected value goes through the same function for that reason.
    const std::string hex = Util::u8vector_to_binary_str(bytesOf(expected));
    EXPECT_EQ(bytesOf(hex), DataModelContainer::variant_to_vector(data->get_data(nameKey)));
    EXPECT_TRUE(micro->refusedCommands().empty());
}

TEST_F(BoardLogicTest, UsbReadsWaitForTheCardAfterAWrite)
{
    DravikPlatformLogic& board = bringUp();
    ASSERT_TRUE(board.set_usb_volume(5, 0, 1234));
    EXPECT_EQ(10, board.get_usb_read_holdoff());
    UsbReadout readout;
    const size_t before = busEvents();
    // The hold-off counts calls to read_usb(), not time. A volume write sets it to 10, so ten
    // passes return false without a transfer and the eleventh reads the card.
    for (int pass = 0; pass < 10; ++pass)
        EXPECT_FALSE(board.read_usb(readout)) << pass;
    EXPECT_EQ(before, busEvents()) << "held-off passes do not touch the bus";
    EXPECT_TRUE(board.read_usb(readout));
    // The volume comes most significant byte first: 1234 is 0x04D2, which gives 0, 0, 0x04, 0xD2.
    EXPECT_EQ(Bytes({0, 0, 0x04, 0xD2}), readout.volume0);
    EXPECT_EQ(Bytes({1, 0}), readout.versions);
    EXPECT_EQ(1u, readout.hid_hook.size());

    // A mute write holds reads off longer than a volume write, 30 passes against 10.
    ASSERT_TRUE(board.set_usb_mute(5, 0, 1));
    EXPECT_EQ(30, board.get_usb_read_holdoff());
}

TEST_F(BoardLogicTest, UsbReadsGiveUpAfterThreeIncompleteAttempts)
{
    DravikPlatformLogic& board = bringUp();
    UsbReadout readout;
    readout.mute0 = {9};
    // Three faults use up all three attempts of a single read_usb() call. The 9 put into the
    // readout beforehand is a marker that would be gone if a partial result were copied out.
    micro->injectFault(MicroFault::noReply, 3);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(board.read_usb(readout));
    EXPECT_EQ("[DEBUG] Failed to read USB IN 3 times\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(Bytes({9}), readout.mute0) << "an incomplete read leaves the caller's values";

    MicroBoardInfo info;
    info.slotTypes = {1, 8};
    // From here on board refers to a destroyed object and micro to the newly started simulation,
    // so the event count is taken afresh. Without a USB card the read fails before it uses the
    // bus.
    DravikPlatformLogic& noUsb = bringUp(info);
    const size_t before = busEvents();
    EXPECT_FALSE(noUsb.read_usb(readout));
    EXPECT_EQ(before, busEvents());
}

TEST_F(BoardLogicTest, SerialNumbersHoldUpTo24Characters)
{
    DravikPlatformLogic& board = bringUp();
    const std::string full(24, '7');
    EXPECT_TRUE(board.write_serial_no(full));
    EXPECT_EQ(full, micro->boardInfo().serialNumber);
    EXPECT_EQ(full, board.read_serial_no());
    // 25 characters are refused instead of cut, and the number stored before stays in place.
    EXPECT_FALSE(board.write_serial_no(full + "8"));
    EXPECT_EQ(full, micro->boardInfo().serialNumber);
    // The shorter number follows a full-length one on purpose: reading it back must not bring up
    // leftover sevens behind "AB12".
    EXPECT_TRUE(board.write_serial_no("AB12"));
    EXPECT_EQ("AB12", board.read_serial_no());

    MicroBoardInfo blank;
    blank.serialNumber = "";
    DravikPlatformLogic& unnumbered = bringUp(blank);
    EXPECT_EQ("", unnumbered.read_serial_no());
    EXPECT_TRUE(consoleHas("[DEBUG] Invalid or no Serial #.\n"));
}

TEST_F(BoardLogicTest, ControlInputsAreReadPerCardAndAllAtOnce)
{
    MicroBoardInfo info;
    info.slotTypes = {8, 11, 1, 8};
    DravikPlatformLogic& board = bringUp(info);
    micro->setLogicInput(0, 1, true);
    micro->setLogicInput(0, 3, true);
    micro->setControlVoltage(0, 0, 0x0102);
    micro->setControlVoltage(0, 3, 0xA0B0);
    micro->setControlVoltage(3, 1, 0x0007);

    std::vector<std::uint8_t> record;
    EXPECT_TRUE(board.read_ctl_in(0, record));
    // A record has nine bytes: one with a bit per logic input, then four voltages, high byte
    // first. Inputs 1 and 3 give 0x02 + 0x08 = 0x0A. Voltage 0 is 0x0102 in bytes 1 and 2, and
    // voltage 3 is 0xA0B0 in bytes 7 and 8.
    EXPECT_EQ(Bytes({0x0A, 0x01, 0x02, 0, 0, 0, 0, 0xA0, 0xB0}), record);

    // The configurable card in slot 1 counts once it is set to take logic inputs.
    DataModelContainer* data = DataModelContainer::GetInstance();
    data->create("/Dev/SlotInfo", DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTES, true,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    // One 32-bit word per slot, least significant byte first. The second word, 0x77 0x28 0x09
    // 0x00, is 0x00092877 = 600183 and belongs to slot 1.
    data->set_data(SET_DATA_SILENT, "/Dev/SlotInfo", DataModelVector({0, 0, 0, 0, 0x77, 0x28, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(board.config_slots());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(std::vector<int>({0, 600183, 0, 0}), board.get_slot_ctl_type());
    EXPECT_EQ(0, micro->gpioMode(1));
    std::vector<std::uint8_t> all;
    EXPECT_TRUE(board.read_ctl_in2(all)) << "600183 is no input kind: the two control cards only";
    ASSERT_EQ(18u, all.size());
    EXPECT_EQ(record, Bytes(all.begin(), all.begin() + 9));

    // Changing 0x77 to 0x37 makes the word for slot 1 600119, which does take logic inputs. The
    // combined read then holds three records, 3 * 9 = 27 bytes.
    data->set_data(SET_DATA_SILENT, "/Dev/SlotInfo", DataModelVector({0, 0, 0, 0, 0x37, 0x28, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(board.config_slots());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(std::vector<int>({0, 600119, 0, 0}), board.get_slot_ctl_type());
    EXPECT_EQ(1, micro->gpioMode(1));
    EXPECT_TRUE(board.read_ctl_in2(all));
    ASSERT_EQ(27u, all.size());
    EXPECT_EQ(record, Bytes(all.begin(), all.begin() + 9));
    // Records follow in slot order, so slot 3 comes third, at offset 18. Its voltage 1 takes bytes
    // 3 and 4 of the record, which puts the 0x07 of 0x0007 in byte 4.
    EXPECT_EQ(Bytes({0, 0, 0, 0, 0x07, 0, 0, 0, 0}), Bytes(all.begin() + 18, all.end()));
}

TEST_F(BoardLogicTest, ControlInputReadsRetryThreeTimesAndCountEveryAttempt)
{
    MicroBoardInfo info;
    info.slotTypes = {8};
    DravikPlatformLogic& board = bringUp(info);
    // The counters are global and keep running across tests, so their starting values are noted
    // and only the differences are checked.
    const std::uint32_t total = nReadI2C_TotalCnt;
    const std::uint32_t errors = nReadI2C_ErrCnt;
    const std::uint32_t givenUp = nReadI2C_RetryCnt;

    std::vector<std::uint8_t> record = {0xEE};
    micro->injectFault(MicroFault::badCrc, 2);
    EXPECT_TRUE(board.read_ctl_in(0, record)) << "the third attempt answers";
    EXPECT_EQ(9u, record.size());
    // Two spoiled attempts and one good one make three transfers and two errors. nReadI2C_RetryCnt
    // stays put, because it counts reads that were given up and not repeated attempts.
    EXPECT_EQ(total + 3, nReadI2C_TotalCnt);
    EXPECT_EQ(errors + 2, nReadI2C_ErrCnt);
    EXPECT_EQ(givenUp, nReadI2C_RetryCnt);

    record = {0xEE};
    micro->injectFault(MicroFault::wrongEcho, 3);
    EXPECT_FALSE(board.read_ctl_in(0, record));
    // A read that is given up leaves the caller's record alone. The totals now stand at 3 + 3 = 6
    // transfers and 2 + 3 = 5 errors, with one read given up.
    EXPECT_EQ(Bytes({0xEE}), record);
    EXPECT_EQ(total + 6, nReadI2C_TotalCnt);
    EXPECT_EQ(errors + 5, nReadI2C_ErrCnt);
    EXPECT_EQ(givenUp + 1, nReadI2C_RetryCnt);

    micro->injectFault(MicroFault::noReply, 3);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(board.read_ctl_in2(record));
    EXPECT_EQ("[DEBUG] Failed to read CTL IN 3 times\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(givenUp + 2, nReadI2C_RetryCnt);
}

TEST_F(BoardLogicTest, TheMicrocontrollersTransferCountersAreTakenFromA192ByteReply)
{
    DravikPlatformLogic& board = bringUp();
    EXPECT_EQ(28, board.get_spi_error()) << "the boot time stamps are no counters";
    EXPECT_EQ(0u, nReadSPI_TotalCnt[0]);

    // Builds 24 pairs of a transfer count and an error count, each a 32-bit number with its high
    // byte first: 24 * 2 * 4 = 192 bytes. Pair i holds 1000 + i and i, so a swapped or shifted
    // pair shows at once; pair 5, for example, is 1005 and 5.
    Bytes counters;
    for (std::uint32_t i = 0; i < 24; ++i)
        for (std::uint32_t v : {1000 + i, i})
            for (int shift : {24, 16, 8, 0})
                counters.push_back(static_cast<std::uint8_t>(v >> shift));
    // The reply carries the same command code as the boot time stamps. It is the length of its
    // data that marks it as counters, so the frame is encoded properly and differs in nothing but
    // its content.
    micro->setNextRawReply(dravik::host::microframe::encodeReply(dravik::micro::C_cmdBootStamps, counters));
    EXPECT_EQ(1023, board.get_spi_error());
    EXPECT_EQ(1000u, nReadSPI_TotalCnt[0]);
    EXPECT_EQ(5u, nReadSPI_ErrCnt[5]);
    EXPECT_EQ(1023u, nReadSPI_TotalCnt[23]);
}

TEST_F(BoardLogicTest, ARemoteResetRebootsThroughTheShell)
{
    DravikPlatformLogic& board = bringUp();
    testing::internal::CaptureStdout();
    board.sys_reset();
    EXPECT_EQ("[DEBUG] Remote Reset.\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, reboots);
    const auto lines = shellLines();
    // Checked with ASSERT because back() on an empty list is undefined behaviour.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("SysReset", lines.back());
}

TEST_F(BoardLogicTest, ABoardLogicThatGoesTakesItselfOutOfEveryLinkItWasPluggedInto)
{
    DravikPlatformLogic& board = bringUp();
    ASSERT_EQ(nullptr, Platform::GetInstance()->GetDravikLogic());
    EXPECT_EQ(&board, HwMsgHandler::get_board_logic());
    EXPECT_EQ(&board, SharcInterface::GetBoardServices());
    EXPECT_EQ(&board, NetworkSetup::board_logic());

    // The destructor has to clear every link by itself, since nothing else tells the handlers that
    // their pointer has become invalid.
    logic.reset();
    EXPECT_EQ(nullptr, HwMsgHandler::get_board_logic());
    EXPECT_EQ(nullptr, SharcInterface::GetBoardServices());
    EXPECT_EQ(nullptr, NetworkSetup::board_logic()) << "the network set-up would reach a board logic that is gone";
}

// ---- Slots, mute and triggers ------------------------------------------------------------

TEST_F(BoardLogicTest, SlotsAreConfiguredByTheirCardKind)
{
    nDspBootMode = 0; // the IO ramps go to running cores
    MicroBoardInfo info;
    // Nine cards, one for each treatment: three configurable ones, two of type 17, a serial card
    // in slot 5, and three in slots 6 to 8 whose channels get a ramp.
    info.slotTypes = {11, 11, 11, 17, 17, 10, 1, 12, 3};
    DravikPlatformLogic& board = bringUp(info);
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    ASSERT_TRUE(dsp->is_core_active(0));

    DataModelContainer* data = DataModelContainer::GetInstance();
    data->create("/Dev/SlotInfo", DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTES, true,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    const std::string baudKey = "/DSP/DVKANLG0/2/2/5/0/7";
    // The serial card in slot 5 gets its baud rate from this key, so 19200 is expected at the
    // microcontroller although no word in the slot information says so.
    data->create(baudKey, 0, 1000000, 19200, DATA_NUMBER, false, CREATION_NETLIST, HANDLER_HW);
    const std::vector<int> kinds = {600119, 600122, 600121, 600131, 600130, 1, 2, 3, 4, 600200};
    // Writes each kind as four bytes, low byte first: 600119 is 0x00092837 and becomes 0x37, 0x28,
    // 0x09, 0x00. There are ten words for nine slots, so the last one has no card.
    Bytes words;
    for (int k : kinds)
        for (int shift : {0, 8, 16, 24})
            words.push_back(static_cast<std::uint8_t>(k >> shift));
    data->set_data(SET_DATA_SILENT, "/Dev/SlotInfo", DataModelVector(words));

    testing::internal::CaptureStdout();
    EXPECT_TRUE(board.config_slots());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(kinds, board.get_slot_ctl_type()) << "a word beyond the slots is kept too";
    // The first three slots hold the same type of card, so the differing modes come from the
    // configured kind: 600119 gives 1, 600122 gives 2 and 600121 gives 0.
    EXPECT_EQ(1, micro->gpioMode(0));
    EXPECT_EQ(2, micro->gpioMode(1));
    EXPECT_EQ(0, micro->gpioMode(2));
    EXPECT_EQ(0, micro->aesMode(3));
    EXPECT_FALSE(micro->aesFormat(3).empty());
    EXPECT_EQ(1, micro->aesMode(4));
    EXPECT_EQ(19200, micro->baudRate(5));
    // The console counts slots from one, so "Slot 6: 1" is the entry at index 5.
    for (const std::string line : {"[DEBUG] Slot 1: 600119\n", "[DEBUG] Slot 4: 600131\n", "[DEBUG] Slot 6: 1\n"})
        EXPECT_NE(std::string::npos, out.find(line)) << line;

    // Slots 6 (type 1), 7 (USB) and 8 (type 3), two channels each on this model.
    // The ramps reach core 0 through its ring, which the core empties on its own thread.
    ASSERT_TRUE(eventually([&] {
        for (int channel : {12, 13, 14, 15, 16, 17})
            if (ioValues(sharc::C_ParamIoRamp, channel).empty())
                return false;
        return true;
    }));
    // Exactly one ramp command per channel, with the value 3. The channels follow from two per
    // slot: slot 6 has 12 and 13, slot 7 has 14 and 15, slot 8 has 16 and 17.
    for (int channel : {12, 13, 14, 15, 16, 17})
        EXPECT_EQ(std::vector<uint32_t>({3}), ioValues(sharc::C_ParamIoRamp, channel)) << channel;
    EXPECT_TRUE(ioValues(sharc::C_ParamIoRamp, 0).empty());
}

TEST_F(BoardLogicTest, UnusableSlotInformationConfiguresNothing)
{
    DravikPlatformLogic& board = bringUp(); // six slots
    DataModelContainer* data = DataModelContainer::GetInstance();
    data->create("/Dev/SlotInfo", DataModelVector(), DataModelVector(), DataModelVector(), DATA_BYTES, true,
                 CREATION_MODEL_TABLE, HANDLER_SYS);
    // Neither vector can describe six slots, for which 6 * 4 = 24 bytes are needed: one is empty,
    // and the other ends in the middle of its second word.
    for (const Bytes& info : {Bytes{}, Bytes{1, 2, 3, 4, 5, 6}})
    {
        data->set_data(SET_DATA_SILENT, "/Dev/SlotInfo", DataModelVector(info));
        const size_t before = busEvents();
        testing::internal::CaptureStdout();
        EXPECT_FALSE(board.config_slots());
        EXPECT_EQ("[DEBUG] slot vector size = " + std::to_string(info.size()) + "\n", testing::internal::GetCapturedStdout());
        // Each slot keeps the value 999999 for "not configured". In particular, the one whole word
        // in the six-byte vector is not taken over for slot 0.
        EXPECT_EQ(std::vector<int>(6, 999999), board.get_slot_ctl_type());
        EXPECT_EQ(before, busEvents());
    }
}

TEST_F(BoardLogicTest, UnmutingNeedsAGoodNetlist)
{
    DravikPlatformLogic& board = bringUp();
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();

    testing::internal::CaptureStdout();
    board.device_mute(true);
    EXPECT_EQ(1, micro->muted());
    // Without a usable netlist a request to unmute ends as another mute. That is why the console
    // shows "Device muted" a second time and the microcontroller still reports mute.
    board.device_mute(false);
    EXPECT_EQ("[DEBUG] Device muted\n[DEBUG] Netlist not ready, forced to stay muted.\n[DEBUG] Device muted\n",
              testing::internal::GetCapturedStdout());
    EXPECT_EQ(1, micro->muted());
    EXPECT_FALSE(core(0).unmuted());

    // With the DSP boot off a loaded netlist counts as good.
    const std::uint8_t image[4] = {1, 2, 3, 4};
    dsp->init_netlist(image, 4, image, 4);
    ASSERT_TRUE(dsp->is_netlist_ok());
    testing::internal::CaptureStdout();
    board.device_mute(false);
    EXPECT_EQ("[DEBUG] Device unmuted\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(0, micro->muted());
    // The mute acts in two places, the microcontroller and the cores. Both must follow, so that
    // neither one is left silent while the other is open.
    EXPECT_TRUE(core(0).unmuted());
    EXPECT_TRUE(core(1).unmuted());
    board.device_mute(true);
    EXPECT_FALSE(core(0).unmuted());
}

TEST_F(BoardLogicTest, PhantomPowerIsSwitchedWhileTheChannelIsMuted)
{
    nDspBootMode = 0;
    MicroBoardInfo info;
    info.slotTypes = {8, 3};
    DravikPlatformLogic& board = bringUp(info);
    ASSERT_TRUE(DspMsgHandler::GetInstance()->is_core_active(0));
    // With two channels per slot, channel 3 lies on slot 3 / 2 = 1, the card of type 3.
    EXPECT_TRUE(board.set_phantom(3, 1));
    EXPECT_EQ(1, micro->phantom(3));
    // The core empties its ring on its own thread, so the test waits for both commands. The exact
    // comparison afterwards also catches a third one.
    EXPECT_TRUE(eventually([&] { return ioValues(sharc::C_ParamIoMute, 3).size() >= 2; }));
    // The lowest bit is the mute and the ramp sits above it: 1 mutes with no ramp, while 500 << 1
    // = 1000 has the lowest bit clear and so unmutes.
    EXPECT_EQ(std::vector<uint32_t>({1, 500u << 1}), ioValues(sharc::C_ParamIoMute, 3))
        << "muted at once, unmuted with a ramp of 500";
}

TEST_F(BoardLogicTest, PresetTriggersRecallPresetsUpTo199)
{
    RecallNotingLogic& board = bringUp<RecallNotingLogic>();
    // Type 1 is a preset trigger, with the preset number in two bytes, high byte first: {0x01,
    // 0x2C} is 256 + 44 = 300. Another type, or a preset trigger with a single byte, has no preset
    // and answers -1, as does an index outside the list.
    board.set_action_triggers({{1, {0, 5}}, {2, {0, 1}}, {1, {0x01, 0x2C}}, {1, {7}}, {1, {0, 199}}});
    EXPECT_EQ(5, board.get_action_trigger_preset(0));
    EXPECT_EQ(-1, board.get_action_trigger_preset(1));
    EXPECT_EQ(300, board.get_action_trigger_preset(2));
    EXPECT_EQ(-1, board.get_action_trigger_preset(3));
    EXPECT_EQ(-1, board.get_action_trigger_preset(5));
    EXPECT_EQ(-1, board.get_action_trigger_preset(-1));

    // The return value is the trigger's type, or 0 when there is no trigger at that index. It does
    // not tell whether a preset was recalled.
    EXPECT_EQ(1, board.do_action_trigger(0));
    EXPECT_EQ(2, board.do_action_trigger(1));
    EXPECT_EQ(1, board.do_action_trigger(2)) << "a preset trigger, even one beyond the presets";
    EXPECT_EQ(1, board.do_action_trigger(4));
    EXPECT_EQ(0, board.do_action_trigger(5));
    EXPECT_EQ(0, board.do_action_trigger(-3));
    // Presets 5 and 199 are recalled and 300 is not, so 199 still lies within the range.
    EXPECT_EQ(std::vector<int>({5, 199}), board.recalls);
    EXPECT_EQ(std::vector<bool>({false, false}), board.keepMute);
}

TEST_F(BoardLogicTest, APasswordIsAStoredNonEmptyText)
{
    DravikPlatformLogic& board = bringUp();
    // At this point the key does not exist at all. That counts as having no password, the same as
    // the empty text created next.
    EXPECT_FALSE(board.have_password());
    DataModelContainer* data = DataModelContainer::GetInstance();
    data->create("/Dev/Password", std::string(), std::string(), std::string(), DATA_STRING, true, CREATION_MODEL_TABLE,
                 HANDLER_SYS);
    EXPECT_FALSE(board.have_password());
    data->set_data(SET_DATA_SILENT, "/Dev/Password", std::string("secret"));
    EXPECT_TRUE(board.have_password());
}

// ---- Data model ----------------------------------------------------------------------------

TEST_F(BoardLogicTest, TheModelTableBecomesTheDataModel)
{
    MicroBoardInfo info;
    info.modelId = "DRAVIK_MOSK1";
    DravikPlatformLogic& board = bringUp(info);
    DataModelContainer* data = DataModelContainer::GetInstance();
    // A key that exists already keeps its first definition.
    data->create("/Sys/Version", std::string(), std::string(), std::string("kept"), DATA_STRING, false, CREATION_NETLIST,
                 HANDLER_NONE);

    EXPECT_TRUE(board.sys_structure_init());
    const ModelTable& table = static_data_table_Mosk1;
    SysMsgHandler* sys = SysMsgHandler::GetInstance();
    size_t systemKeys = 0;
    for (const static_data_object& row : table)
    {
        const std::string key = row.key();
        ASSERT_TRUE(data->is_exist(key)) << key;
        // This key was created before the table was loaded, so the row's own settings do not apply
        // to it. It is checked separately after the loop.
        if (key == "/Sys/Version")
            continue;
        EXPECT_EQ(row.handler_type, data->get_handler_type(key)) << key;
        EXPECT_EQ(row.data_type, data->get_data_type(key)) << key;
        EXPECT_EQ(CREATION_MODEL_TABLE, data->get_data_mode(key)) << key;
        if (row.handler_type == HANDLER_SYS)
        {
            ++systemKeys;
            // A system row becomes a command only if the factory knows its number. Other system
            // rows still exist as data, but the handler does not accept their keys.
            EXPECT_EQ(sys_command_factory(static_cast<std::uint32_t>(row.handler_arg)) != nullptr, sys->is_valid(key))
                << key;
        }
        else
            EXPECT_FALSE(sys->is_valid(key)) << key;
    }
    // Guards against a table without system rows, with which the checks inside the loop would pass
    // without testing anything.
    EXPECT_GT(systemKeys, 0u);
    EXPECT_EQ("kept", data->get_data_to_str("/Sys/Version"));
    EXPECT_EQ(HANDLER_NONE, data->get_handler_type("/Sys/Version"));
}

// Sornet and Orsk boards carry their identifier in capitals or in mixed case: either spelling
// builds the model's data model.
struct ModelSpelling
{
    const char* name;
    const char* id;
    const ModelTable* table;
    int frontPanel;
};

// GoogleTest finds this overload through the parameter's namespace, so it has to stay next to
// ModelSpelling. Without it, failures would show the struct as raw bytes.
void PrintTo(const ModelSpelling& c, std::ostream* out)
{
    *out << c.name;
}

// Adds parameters to the existing fixture, so the parameterised tests use the same bringUp() and
// console as the others.
class ModelSpellingTest : public BoardLogicTest, public ::testing::WithParamInterface<ModelSpelling>
{
};

TEST_P(ModelSpellingTest, EitherSpellingOfTheModelRecordBuildsThatModelsDataModel)
{
    const ModelSpelling& c = GetParam();
    MicroBoardInfo info;
    info.modelId = c.id;
    DravikPlatformLogic& board = bringUp(info);
    ASSERT_TRUE(board.get_model_info().is_known()) << console;
    EXPECT_EQ(c.id, board.get_model_info().model_id) << "kept as the record has it";
    EXPECT_EQ(c.table, board.get_model_info().model_table);
    EXPECT_EQ(c.frontPanel, board.get_model_info().frontpanel_type);
    EXPECT_FALSE(consoleHas("Unknown model identifier")) << console;

    ASSERT_TRUE(board.sys_structure_init());
    DataModelContainer* data = DataModelContainer::GetInstance();
    for (const static_data_object& row : *c.table)
        EXPECT_TRUE(data->is_exist(row.key())) << row.key();
    // The loop shows that no key of the table is missing. The equal count then shows that nothing
    // else was added, which holds as long as the table names each key once and the container
    // starts out empty.
    EXPECT_EQ(c.table->size(), data->get_data_objects().size()) << "the model's keys and no others";
}

// The last argument supplies the test names. They must be unique and alphanumeric, and the two
// spellings of a model differ in case alone, so a filter for them has to respect case.
INSTANTIATE_TEST_SUITE_P(Records, ModelSpellingTest,
                         ::testing::Values(ModelSpelling{"SORNET", "SORNET", &static_data_table_Sornet, 2},
                                           ModelSpelling{"Sornet", "Sornet", &static_data_table_Sornet, 2},
                                           ModelSpelling{"ORSK", "ORSK", &static_data_table_Orsk, 0},
                                           ModelSpelling{"Orsk", "Orsk", &static_data_table_Orsk, 0}),
                         [](const ::testing::TestParamInfo<ModelSpelling>& info) { return std::string(info.param.name); });

TEST_F(BoardLogicTest, DspRowsOfTheModelTableAreExchangedWithTheirCore)
{
    nDspBootMode = 0;
    MicroBoardInfo info;
    info.modelId = "ORSK";
    DravikPlatformLogic& board = bringUp(info);
    DspMsgHandler* dsp = DspMsgHandler::GetInstance();
    ASSERT_TRUE(dsp->is_core_active(0));
    ASSERT_TRUE(board.sys_structure_init());

    // The core takes one word more than the length counts: the buffer holds it.
    const std::uint8_t image[12] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0};
    testing::internal::CaptureStdout();
    // The same eight bytes serve as both images. They are expected to count as one entry of the
    // hardware map, and verify_netlist() has to succeed before the subscription part means
    // anything.
    dsp->init_netlist(image, 8, image, 8);
    const bool verified = dsp->verify_netlist();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(verified);
    EXPECT_NE(std::string::npos, out.find("[DEBUG] size of hardware map = 1\n"));

    // "/CPU/Input/SP/1": core 0, the words of the first input-signal record.
    const hw_subscription_struct& record = DravikPlatformLogic::input_signals[0];
    // The value is placed in the core before the exchange starts, under the same two words that
    // the board logic subscribes with, so the polling thread can pick it up on any pass.
    core(0).setParameter(record.first_word, record.second_word, 4321);
    dsp->start(nullptr);
    dsp->enable_subscription();
    DataModelContainer* data = DataModelContainer::GetInstance();
    // The result of the wait is not checked here, because the comparison after the thread has
    // stopped reports the value actually found. No ASSERT stands between start() and
    // stop_thread(), so the thread is stopped on the failing path as well.
    eventually([&] { return data->get_data_to_ulong("/CPU/Input/SP/1") == 4321u; });
    dsp->stop_thread();
    EXPECT_EQ(4321u, data->get_data_to_ulong("/CPU/Input/SP/1"));
}
