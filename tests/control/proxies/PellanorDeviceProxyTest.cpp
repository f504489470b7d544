// The Pellanor device proxy without a network: what it answers from its model definition and
// its record, the firmware status it derives, the password checks, and the commands whose
// values decide that nothing is sent, and how the loop test counts a probe answered before its
// send returned. (Its network actions are tried against a simulated device in the network
// tests.)
#include "ProxyTestSupport.h"

#include "definitions/XDefinitionLibraryManager.h"
#include "definitions/XDravikDeviceDefinition.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "identity/XPellanorDeviceID.h"
#include "image/XOrvaneFirmware.h"
#include "proxies/XPellanorDeviceProxy.h"

#include <gmock/gmock.h>

#include <array>
#include <memory>
#include <thread>

using namespace dravik::test;
using testing::Contains;
using testing::IsEmpty;

namespace
{
/** A firmware image made of the bytes, of the type given. */
class XTestFirmware : public XOrvaneFirmware
{
public:
    XTestFirmware(OrvaneFirmwareType type, const std::string& bytes)
    {
        m_firmwareType = type;
        auto image = std::make_unique<unsigned char[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), image.get());
        xsetImage(std::move(image), static_cast<unsigned int>(bytes.size()));
    }
};

class PellanorDeviceProxyTest : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        record = new XPellanorDeviceID();
        record->XsetDeviceID(0x020000000051ULL);
        record->XsetDeviceName("Foyer");
        record->XsetDeviceModelName("PELLANOR DSP8");
        record->XsetDeviceVersion("3.2.0");
        proxy = std::make_unique<XPellanorDeviceProxy>(record);
        proxy->XobjectInitialize();
    }
    void TearDown() override
    {
        proxy.reset();
        ProxyTickTest::TearDown();
    }

    /** The program's definition of the model (the libraries loaded on first use). */
    static XDravikDeviceDefinition* definition(const juce::String& model = "PELLANOR DSP8")
    {
        auto* manager = XDefinitionLibraryManager::XgetInstance();
        if (manager->XgetDefinition(model) == nullptr)
            manager->XinitLibraries(OrvaneLibraryMode_ControlEngine);
        return dynamic_cast<XDravikDeviceDefinition*>(manager->XgetDefinition(model));
    }

    XPellanorDeviceID* record = nullptr;
    std::unique_ptr<XPellanorDeviceProxy> proxy;
};
} // namespace

TEST_F(PellanorDeviceProxyTest, WithoutDefinitionItSupportsNothingAndLeavesTheFirmwareUnevaluated)
{
    record->XsetDeviceVersion("1.0.0");
    proxy->XsetDeviceDefinitionCache(nullptr);
    EXPECT_FALSE(proxy->XisSupportFlash());
    EXPECT_FALSE(proxy->XisSupportFWUpgrade());
    EXPECT_FALSE(proxy->XisSupportRemoteReset());
    EXPECT_FALSE(proxy->XisSupportOnlineCheckClock());
    EXPECT_FALSE(proxy->XisDanteDefined());
    EXPECT_EQ(proxy->XgetDeviceImageName(), "device_default_png");
    EXPECT_EQ(proxy->XgetNetworkViewGUIObjectID(), 410000);
    EXPECT_EQ(proxy->XgetDeviceModelDescription(), "PELLANOR DSP8");
    EXPECT_EQ(proxy->XgetNumIOPoints(static_cast<OrvaneIOType>(4), OrvaneIOBehavior_Input), 0);
    EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag(), 0u);
    EXPECT_EQ(proxy->XgetDeviceFirmwareStatus(), 2);
}

TEST_F(PellanorDeviceProxyTest, TheModelDefinitionGivesCapabilitiesAndIOCounts)
{
    auto* model = definition();
    ASSERT_NE(model, nullptr);
    proxy->XsetDeviceDefinitionCache(model);
    EXPECT_TRUE(proxy->XisSupportFlash());
    EXPECT_TRUE(proxy->XisSupportMute());
    EXPECT_TRUE(proxy->XisSupportPassword());
    EXPECT_FALSE(proxy->XisSupportClearAllUserData());
    EXPECT_EQ(proxy->XgetDeviceModelBaseName(), "DSP8");
    EXPECT_EQ(proxy->XgetDeviceBootID(), 0x2020);
    EXPECT_EQ(proxy->XgetDeviceFirmwareType(), OrvaneFirmwareType_PellanorImage);
    EXPECT_EQ(proxy->XgetNetworkViewGUIObjectID(), 400002);
    EXPECT_EQ(proxy->XgetDeviceModelDescription(), "Pellanor DSP processor, 8 inputs and 8 outputs");

    struct Case
    {
        int type;
        OrvaneIOBehavior behaviour;
        int count;
    };
    const Case cases[] = {
        { 4, OrvaneIOBehavior_Input, 8 },  { 4, OrvaneIOBehavior_Output, 8 },
        { 5, OrvaneIOBehavior_Input, 4 },  { 5, OrvaneIOBehavior_Output, 4 },
        { 2, OrvaneIOBehavior_Input, 0 },  { 3, OrvaneIOBehavior_Input, 0 },
        { 4, OrvaneIOBehavior_InputOutput, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(proxy->XgetNumIOPoints(static_cast<OrvaneIOType>(c.type), c.behaviour), c.count)
            << "type " << c.type << " behaviour " << c.behaviour;
}

TEST_F(PellanorDeviceProxyTest, FirmwareStatusComparesTheVersionWithTheModelsMinimum)
{
    auto* model = definition(); // minimum 3.2.0
    ASSERT_NE(model, nullptr);
    struct Case
    {
        const char* version;
        int status;
        std::uint32_t bits;
    };
    const Case cases[] = {
        { "3.2.0", 2, 0 }, { "3.4.1", 2, 0 }, { "3.1.9", 1, 0x4 }, { "2.9.0", 0, 0x8 }, { "", 0, 0x8 },
    };
    proxy->XsetDeviceDefinitionCache(model);
    for (const auto& c : cases)
    {
        // A changed record re-evaluates the status, also from a state with the other bit set.
        XPellanorDeviceID incoming;
        incoming.XcopyFromIDObject(record, false);
        incoming.XsetDeviceVersion(c.version);
        proxy->XcheckAndUpdateDeviceID(&incoming);
        EXPECT_EQ(proxy->XgetDeviceFirmwareStatus(), c.status) << c.version;
        EXPECT_EQ(proxy->XgetDeviceLocalStatusFlag() & 0xCu, c.bits) << c.version;
    }
}

TEST_F(PellanorDeviceProxyTest, LoginComparesTheTypedPasswordWhateverTheForceFlag)
{
    struct Case
    {
        const char* reported;
        const char* typed;
        bool force;
        bool valid;
    };
    const Case cases[] = {
        { "", "anything", false, true },    { "s3cret", "s3cret", false, true }, { "s3cret", "s3cre", true, false },
        { "s3cret", "s3cret!", false, false }, { "s3cret", "", true, false },
    };
    for (const auto& c : cases)
    {
        record->XsetDevicePassword(juce::String(c.reported));
        const auto lines = capturedLog([&] { EXPECT_EQ(proxy->XloginToDevice(c.typed, c.force), c.valid) << c.typed; });
        EXPECT_EQ(proxy->XgetDeviceLocalPassword(), c.typed);
        EXPECT_EQ(proxy->XisDevicePasswordValid(), c.valid) << c.typed;
        EXPECT_EQ(proxy->XisDeviceHasPassword(), juce::String(c.reported).isNotEmpty());
        EXPECT_THAT(lines, IsEmpty()) << "passwords are never logged";
    }
}

TEST_F(PellanorDeviceProxyTest, FirmwareCommandsWithoutUsableFirmwareSendNothing)
{
    struct Case
    {
        const char* what;
        XProxyCommandType command;
        juce::var value;
        bool result;
    };
    const Case cases[] = {
        { "23, recovery type", XProxyCommand_LoadMainFirmware,
          juce::var(new XTestFirmware(OrvaneFirmwareType_Quillet, "abcdef")), false },
        { "23, no firmware", XProxyCommand_LoadMainFirmware, juce::var("firmware.bin"), true },
        { "24, zip package", XProxyCommand_LoadUSBFirmware,
          juce::var(new XTestFirmware(OrvaneFirmwareType_PellanorZip, "abcdef")), true },
        { "24, no firmware", XProxyCommand_LoadUSBFirmware, juce::var(12), true },
    };
    for (const auto& c : cases)
    {
        bool result = !c.result;
        const auto lines = capturedLog(
            [&] { result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, c.command, c.value); });
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_THAT(lines, IsEmpty()) << c.what;
        EXPECT_FALSE(proxy->XisDeviceLoadingInProgress()) << c.what;
    }
}

TEST_F(PellanorDeviceProxyTest, AndroidPackagesOutsideTheirSizesAreRefused)
{
    for (size_t size : { size_t { 13 }, size_t { 40000001 } })
    {
        auto* firmware = new XTestFirmware(OrvaneFirmwareType_AndroidZip, std::string(size, 'a'));
        bool result = true;
        const auto lines = capturedLog([&] {
            result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadMainFirmware,
                                                  juce::var(firmware));
        });
        EXPECT_FALSE(result) << size;
        EXPECT_THAT(lines, testing::ElementsAre(errorLine(
                               "XPellanorDeviceProxy::xloadAndroidDeviceFirmware: Invalid buffer size!")))
            << size;
        EXPECT_FALSE(proxy->XisFirmwareUpgrading());
    }
}

TEST_F(PellanorDeviceProxyTest, SerialUpgradeThisSystemCannotMakeFailsWithALine)
{
    proxy->XsetDeviceDefinitionCache(definition());
    // Two lines of ten characters and the trailer that describes them.
    auto* firmware = new XTestFirmware(OrvaneFirmwareType_PellanorImage, std::string(20, '0') + "0002000A0000..");
    firmware->XsetSerialPortName("/dev/ttyUSB0");

    bool result = true;
    const auto lines = capturedLog([&] {
        result = proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware,
                                              juce::var(firmware));
    });
    EXPECT_FALSE(result);
    EXPECT_THAT(lines, Contains(errorLine("XPellanorDeviceProxy::xprocessPellanorUSBFirmwareUpgrade: No serial link to "
                                          "the device on /dev/ttyUSB0 in this system! Firmware not loaded.")));
    EXPECT_FALSE(proxy->XisUSBFirmwareUpgradeInProgress());
    EXPECT_FALSE(proxy->XisFirmwareUpgrading());
}

TEST_F(PellanorDeviceProxyTest, TheSerialUpgradeWritesTheDevicesModelNamesIntoTheImage)
{
    proxy->XsetDeviceDefinitionCache(definition());
    ASSERT_TRUE(proxy->XgetDeviceModelBaseName().isNotEmpty());
    // 4128 lines of four image bytes each reach past both model names (0x4000 and 0x4030).
    std::string text;
    for (int line = 0; line < 0x1020; ++line)
        text += "00000000" + std::string("00");
    text += "1020000A0000..";
    auto* firmware = new XTestFirmware(OrvaneFirmwareType_PellanorImage, text);
    juce::var held(firmware);
    firmware->XsetSerialPortName("/dev/ttyUSB0");

    // What the device is to get: the image with its model's names in.
    std::vector<unsigned char> expected(text.begin(), text.end());
    ASSERT_TRUE(XUtility::XinsertModelStringIntoPellanorFirmware(expected.data(), static_cast<unsigned int>(expected.size()),
                                                                 0x1020, 10, proxy->XgetDeviceModelBaseName(),
                                                                 proxy->XgetDeviceModelBaseName()));
    ASSERT_NE(std::string(expected.begin(), expected.end()), text);

    capturedLog([&] { proxy->XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_LoadUSBFirmware, held); });
    unsigned int size = 0;
    const unsigned char* image = static_cast<const XOrvaneFirmware*>(firmware)->XgetFirmwareBuffer(size);
    ASSERT_EQ(size, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image)) << "the image went without the device's model names";
}

TEST_F(PellanorDeviceProxyTest, FullVersionTextNamesTheThreeBoards)
{
    const unsigned char analog[2] = { 1, 4 };
    const unsigned char panel[2] = { 2, 17 };
    record->XsetDeviceAnalogInfo(analog);
    record->XsetDeviceFrontPanelInfo(panel);
    EXPECT_EQ(proxy->XgetDeviceFullVersionString(), "Digital(3.2.0) Analog(1:4) Panel(2:17)");
}

namespace
{
/** A proxy whose loop probes are answered before their send returns: the answer is handled
    on a thread of its own, as the service's receiving thread handles it, while the sending
    thread still waits in the send (on loopback a reply can beat the sender back). */
class XAnsweredInsideSendProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;

protected:
    bool xperformUDPTestOnInterface(juce::String&) override
    {
        return xsendUDPProbe([this] {
            std::thread reply([this] { XhandleUDPTestResultMessage(); });
            reply.join();
            return true;
        });
    }
};
} // namespace

TEST_F(PellanorDeviceProxyTest, ALoopProbeAnsweredBeforeItsSendReturnsCountsAsAnswered)
{
    auto* identity = new XPellanorDeviceID();
    identity->XcopyFromIDObject(record, false);
    XAnsweredInsideSendProxy answered(identity);
    answered.XobjectInitialize();
    const auto counts = [&] {
        int sent = -1;
        int received = -1;
        answered.XgetUDPLoopTestReplies(sent, received);
        int lost = -1;
        answered.XgetUDPLoopTestStatistic(sent, lost);
        return std::array<int, 3> { sent, received, lost };
    };

    ASSERT_TRUE(answered.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTestOnInterface,
                                               juce::var("127.0.0.1")));
    EXPECT_EQ(counts(), (std::array<int, 3> { 1, 1, 0 })) << "the reply that came before the send returned was ignored";
    // Each tick finds no probe out and sends the next, answered the same way: none is ever
    // waited for, none is counted lost.
    for (int ticks = 1; ticks <= 6; ++ticks)
    {
        answered.XtimerCallback();
        EXPECT_EQ(counts(), (std::array<int, 3> { 1 + ticks, 1 + ticks, 0 })) << "after tick " << ticks;
    }
    EXPECT_EQ(answered.XgetDeviceUDPTestStatus(), OrvaneNetworkTest_Running);
}

namespace
{
/** A proxy whose loop probes never leave: the send fails. */
class XProbeSendFailsProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::XPellanorDeviceProxy;

protected:
    bool xperformUDPTestOnInterface(juce::String&) override
    {
        return xsendUDPProbe([] { return false; });
    }
};
} // namespace

TEST_F(PellanorDeviceProxyTest, ALoopProbeWhoseSendFailsIsNotCountedAndFailsTheTest)
{
    // Counted before it leaves, the probe must be taken back when it never left: else the loop
    // test shows a probe sent that no reply can answer and counts it lost.
    auto* identity = new XPellanorDeviceID();
    identity->XcopyFromIDObject(record, false);
    XProbeSendFailsProxy failing(identity);
    failing.XobjectInitialize();

    EXPECT_FALSE(failing.XprocessRemoteCommand(XProxyProcessingMode_Sync, XProxyCommand_UDPTestOnInterface,
                                               juce::var("127.0.0.1")));
    int sent = -1;
    int received = -1;
    failing.XgetUDPLoopTestReplies(sent, received);
    int lost = -1;
    failing.XgetUDPLoopTestStatistic(sent, lost);
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(failing.XgetDeviceUDPTestStatus(), OrvaneNetworkTest_Failed);

    // No probe is awaited: a late reply of an earlier probe is not taken for this one.
    failing.XhandleUDPTestResultMessage();
    failing.XgetUDPLoopTestReplies(sent, received);
    EXPECT_EQ(received, 0);
}

namespace
{
/** Opens what a serial transfer works with. */
class XSerialProxy : public XPellanorDeviceProxy
{
public:
    using XPellanorDeviceProxy::xcheckAndClearBufferForBytePattern;
    using XPellanorDeviceProxy::xcheckBufferForBytePattern;
    using XPellanorDeviceProxy::xusbModeSet;
};

struct PatternCase
{
    const char* name;
    std::string buffer;
    std::string pattern;
    bool found;
    std::string rest; // what the buffer holds after the pattern and all before it are dropped
};

class SerialPatterns : public testing::TestWithParam<PatternCase>
{
};

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return { text.begin(), text.end() };
}
} // namespace

TEST_P(SerialPatterns, APatternIsFoundWhereverItStartsAndDroppedWithAllBeforeIt)
{
    const PatternCase& c = GetParam();
    auto buffer = bytesOf(c.buffer);
    const auto pattern = bytesOf(c.pattern);
    // Bytes past the given length are never looked at.
    buffer.push_back('#');
    const int length = static_cast<int>(c.buffer.size());
    EXPECT_EQ(XSerialProxy::xcheckBufferForBytePattern(buffer.data(), length, pattern.data(), static_cast<int>(pattern.size())),
              c.found);

    int cleared = length;
    EXPECT_EQ(XSerialProxy::xcheckAndClearBufferForBytePattern(buffer.data(), cleared, pattern.data(),
                                                              static_cast<int>(pattern.size())),
              c.found);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + cleared), c.found ? c.rest : c.buffer);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialPatterns,
                         testing::Values(PatternCase { "atTheStart", "OKrest", "OK", true, "rest" },
                                         PatternCase { "inTheMiddle", "xxOKyy", "OK", true, "yy" },
                                         PatternCase { "atTheEnd", "xxxxOK", "OK", true, "" },
                                         PatternCase { "firstOfTwo", "aOKbOKc", "OK", true, "bOKc" },
                                         PatternCase { "wholeBuffer", "OK", "OK", true, "" },
                                         PatternCase { "cutByTheLength", "xxO", "OK", false, "" },
                                         PatternCase { "longerThanTheBuffer", "O", "OK!", false, "" },
                                         PatternCase { "absent", "xxyy", "OK", false, "" },
                                         PatternCase { "emptyPattern", "xxyy", "", false, "" }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SerialModes, AModeIsStoredWithItsTimeOutInMilliseconds)
{
    OrvaneUSBUpgradeState state = OrvaneUSBUpgradeState_Idle;
    int timeoutMs = 0;
    XSerialProxy::xusbModeSet(state, timeoutMs, OrvaneUSBUpgradeState_Erasing, 30);
    EXPECT_EQ(state, OrvaneUSBUpgradeState_Erasing);
    EXPECT_EQ(timeoutMs, 30000);
    XSerialProxy::xusbModeSet(state, timeoutMs, OrvaneUSBUpgradeState_Done, 0);
    EXPECT_EQ(state, OrvaneUSBUpgradeState_Done);
    EXPECT_EQ(timeoutMs, 0);
}
