// The Cantorelle DSP proxy's reading of a control list into parameter proxies: the element
// counts a control's "size" gives (hexadecimal text, a number, none, too many), controls that
// share their proxies, a list read again, and the references given back with the proxy.
#include "ProxyTestSupport.h"

#include "foundation/XLogger.h"
#include "identity/XCantorelleDeviceID.h"
#include "parameter/XDSPCantorelleParameterID.h"
#include "proxies/XCantorelleDeviceProxy.h"
#include "proxies/XDSPProxyManager.h"
#include "setting/XSystemSetting.h"

#include <gmock/gmock.h>

using namespace dravik::test;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{
// Used both for the identity of the device proxy and for the lookup keys, which must agree for a
// parameter proxy to be found. It fits in 48 bits, so the casts to long long keep it positive.
constexpr std::uint64_t C_deviceID = 0x001122334455ULL;

// Gives each test an initialised device proxy for one device ID. The parameter proxies it makes
// are held by the XDSPProxyManager singleton, so the tests look them up there and compare them
// with the count the device proxy reports.
class CantorelleDSPProxy : public ProxyTickTest
{
protected:
    void SetUp() override
    {
        ProxyTickTest::SetUp();
        auto* identity = new XCantorelleDeviceID();
        identity->XsetDeviceID(C_deviceID);
        proxy = std::make_unique<XCantorelleDSPDeviceProxy>(identity);
        proxy->XobjectInitialize();
    }
    void TearDown() override
    {
        // The device proxy goes first, because on its way out it gives back its references to the
        // parameter proxies, which the manager holds. The manager is cleared after that, so
        // nothing carries over into the next test.
        proxy.reset();
        XDSPProxyManager::XclearInstance();
        ProxyTickTest::TearDown();
    }

    // JUCE answers a void value for text it cannot parse, so a slip in one of the JSON literals
    // would reach the proxy as something that is not an array.
    static juce::var json(const char* text) { return juce::JSON::parse(juce::String(text)); }
    /** The parameter proxy of the control element, if there is one. */
    static XDSPProxy* parameter(const char* module, const char* handle, int offset)
    {
        // The proxy key is derived from the four values set here, so it is regenerated after the
        // last setter. The lookup is the one for existing proxies only, which lets a null answer
        // prove that a list made no such element.
        XDSPCantorelleParameterID key;
        key.XsetDevicePhysicalID(C_deviceID);
        key.XsetAWModuleName(module);
        key.XsetAWHandle(handle);
        key.XsetAWOffset(offset);
        return XDSPProxyManager::XgetInstance()->XgetExistingDSPProxyObject(static_cast<long long>(C_deviceID), key.XregenerateProxyKey());
    }

    std::unique_ptr<XCantorelleDSPDeviceProxy> proxy;
};

// One control list and the number of parameter proxies it should lead to. Google Test puts the
// name into the test's name, so it must be unique and hold only letters, digits or underscores.
struct SizeCase
{
    const char* name;
    const char* list;
    int proxies;
};

class ControlSizes : public CantorelleDSPProxy, public testing::WithParamInterface<SizeCase>
{
};

TEST_P(ControlSizes, TheSizeIsAHexadecimalCountOfElements)
{
    const SizeCase& c = GetParam();
    // The answer is true in every case, also for a list that is no array or names no elements, so
    // only the proxy count tells the cases apart.
    EXPECT_TRUE(proxy->XinterpretDSPControlList(json(c.list)));
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), c.proxies);
    if (c.proxies > 0)
    {
        // Offsets count from 0: with 16 elements the last is at offset 15, held by one reference,
        // and nothing exists at offset 16.
        XDSPProxy* last = parameter("Gain1", "gain", c.proxies - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->XgetReferenceCount(), 1);
        EXPECT_EQ(parameter("Gain1", "gain", c.proxies), nullptr);
    }
}

// The digits 10 mean sixteen in all three spellings, even as a JSON number, which is not taken as
// ten. A missing size and one without hexadecimal digits give no elements, and so does a list or a
// "ctrlList" that is an object instead of an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlSizes,
    testing::Values(SizeCase { "hexText", R"([{"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain","size":"10"}]}])", 16 },
                    SizeCase { "prefixedHex", R"([{"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain","size":"0x10"}]}])", 16 },
                    SizeCase { "number", R"([{"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain","size":10}]}])", 16 },
                    SizeCase { "missing", R"([{"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain"}]}])", 0 },
                    SizeCase { "noHexDigits", R"([{"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain","size":"zz"}]}])", 0 },
                    SizeCase { "noControlArray", R"([{"mod_name":"Gain1","ctrlList":{"ctrl_name":"gain","size":"10"}}])", 0 },
                    SizeCase { "notAnArray", R"({"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain","size":"10"}]})", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CantorelleDSPProxy, ACountAboveTheMaximumIsRefusedBeforeAnyProxyIsMade)
{
    // 0x1001 elements: one more than a control may name. The next control is still read.
    std::vector<LoggedLine> lines = capturedLog([&] {
        // The first size is 4097, one above the limit of 4096, and the second does not even fit in
        // 32 bits. Both fall into the same group of the message, which counts them and describes
        // only the first.
        EXPECT_TRUE(proxy->XinterpretDSPControlList(json(R"([{"mod_name":"Matrix","ctrlList":[
            {"ctrl_name":"xp","size":"1001"},{"ctrl_name":"huge","size":"FFFFFFFFFFFF"},{"ctrl_name":"gain","size":"2"}]}])")));
    });
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 2);
    EXPECT_EQ(parameter("Matrix", "xp", 0), nullptr);
    EXPECT_THAT(lines, ElementsAre(errorLine("XCantorelleDSPDeviceProxy->XinterpretDSPControlList: skipped 2 controls naming fewer "
                                             "than 0 or more than 4096 elements (the first: control \"xp\" of module \"Matrix\", "
                                             "4097 elements)")));
}

TEST_F(CantorelleDSPProxy, AListNamesAtMost16384ElementsAndTheDeviceHoldsNoMoreProxiesThanThat)
{
    // Three controls of 4096 and one of 4095 elements, a control of one that fills the list to
    // 16384, then one that would go beyond it: skipped, with one line.
    const std::string first = R"([{"mod_name":"M","ctrlList":[{"ctrl_name":"c0","size":"1000"},{"ctrl_name":"c1","size":"1000"},)"
                              R"({"ctrl_name":"c2","size":"1000"},{"ctrl_name":"c3","size":"FFF"},{"ctrl_name":"fill","size":"1"},)"
                              R"({"ctrl_name":"over","size":"1"}]}])";
    std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_TRUE(proxy->XinterpretDSPControlList(json(first.c_str()))); });
    // 3 * 4096 + 4095 = 16383, and the control of one element makes it 16384. The limit itself is
    // thus still allowed, and "over" would be element 16385.
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 16384);
    EXPECT_NE(parameter("M", "fill", 0), nullptr);
    EXPECT_EQ(parameter("M", "over", 0), nullptr);
    EXPECT_THAT(lines, ElementsAre(errorLine("XCantorelleDSPDeviceProxy->XinterpretDSPControlList: skipped 1 control that would take "
                                             "the list beyond 16384 elements (the first: control \"over\" of module \"M\")")));

    // The device came online again with other controls: the proxy holds as many as it may.
    lines = capturedLog([&] {
        // This list names only 4 elements, far below the limit for one list. What stops it is the
        // number the device already holds: reading a new list does not drop the proxies of the
        // earlier one.
        EXPECT_TRUE(proxy->XinterpretDSPControlList(json(R"([{"mod_name":"N","ctrlList":[{"ctrl_name":"a","size":"2"},{"ctrl_name":"b","size":"2"}]}])")));
    });
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 16384);
    EXPECT_EQ(parameter("N", "a", 0), nullptr);
    EXPECT_EQ(parameter("N", "b", 0), nullptr);
    EXPECT_THAT(lines, ElementsAre(errorLine("XCantorelleDSPDeviceProxy->XinterpretDSPControlList: the device's proxy holds 16384 "
                                             "parameter proxies; no more are made")));
}

// A reply of many small controls past the bounds: the list is told in one line that counts
// what was skipped, not in a line per control (which wrote more log than the reply had bytes).
TEST_F(CantorelleDSPProxy, TheControlsAListSkipsAreCountedInOneLine)
{
    std::string list = R"([{"mod_name":"M","ctrlList":[)";
    // Four controls of 0x1000 elements use up all 16384, so each later control of one element goes
    // beyond the list.
    for (int k = 0; k < 4; ++k)
        list += R"({"ctrl_name":"c)" + std::to_string(k) + R"(","size":"1000"},)";
    // The two kinds of refused controls alternate, so the reader must keep a count and a first
    // example for each kind instead of reporting runs of the same kind.
    for (int k = 0; k < 3000; ++k)
        list += R"({"ctrl_name":"small)" + std::to_string(k) + R"(","size":"1"},{"ctrl_name":"big)" + std::to_string(k)
                + R"(","size":"1001"},)";
    // Ends the list without a trailing comma and adds one more small control, which is why 3001
    // and not 3000 are counted beyond the limit.
    list += R"({"ctrl_name":"last","size":"1"}]}])";

    // On the second reading the device is already full, but the elements that fit are the ones it
    // holds. The log is therefore the same single line, with no word about the proxy being full.
    for (int reading = 0; reading < 2; ++reading)
    {
        std::vector<LoggedLine> lines = capturedLog([&] { EXPECT_TRUE(proxy->XinterpretDSPControlList(json(list.c_str()))); });
        EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 16384);
        EXPECT_EQ(parameter("M", "small0", 0), nullptr);
        EXPECT_EQ(parameter("M", "last", 0), nullptr);
        ASSERT_EQ(lines.size(), 1u) << "reading " << reading;
        EXPECT_THAT(lines, ElementsAre(errorLine("XCantorelleDSPDeviceProxy->XinterpretDSPControlList: skipped 3000 controls naming "
                                                 "fewer than 0 or more than 4096 elements (the first: control \"big0\" of module "
                                                 "\"M\", 4097 elements), 3001 controls that would take the list beyond 16384 "
                                                 "elements (the first: control \"small0\" of module \"M\")")))
            << "reading " << reading;
    }
}

TEST_F(CantorelleDSPProxy, ControlsOfOneNameShareTheirProxiesAndARereadAddsNoReference)
{
    // The first "band" names offsets 0 to 2 and the second 0 to 3, so together they make four
    // proxies and not seven. The entry without any names adds the fifth.
    const char* list = R"([{"mod_name":"Eq","ctrlList":[{"ctrl_name":"band","size":"3"},{"ctrl_name":"band","size":"4"}]},
                           {"ctrlList":[{"size":"1"}]}])";
    EXPECT_TRUE(proxy->XinterpretDSPControlList(json(list)));
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 5) << "offsets 0..3 of Eq/band and the unnamed control";
    // A missing module or control name is read as an empty string and still makes a proxy that can
    // be found under it.
    EXPECT_NE(parameter("", "", 0), nullptr);

    EXPECT_TRUE(proxy->XinterpretDSPControlList(json(list)));
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 5);
    // After two readings offsets 0 to 2 have been named four times each, yet the device proxy
    // holds one reference to each. A count that grew with every reading could not be given back by
    // a single release.
    for (int offset = 0; offset < 4; ++offset)
        EXPECT_EQ(parameter("Eq", "band", offset)->XgetReferenceCount(), 1) << offset;
}

TEST_F(CantorelleDSPProxy, AProxyThatExistedBeforeIsNeitherListedNorReferenced)
{
    XDSPCantorelleParameterID key;
    key.XsetDevicePhysicalID(C_deviceID);
    key.XsetAWModuleName("Gain1");
    key.XsetAWHandle("gain");
    key.XregenerateProxyKey();
    // No offset was set in the key, and the list below matches it as offset 0: of its offsets 0
    // and 1, only the second is new, hence the count of 1.
    XDSPProxy* inUse = XDSPProxyManager::XgetInstance()->XgetDSPProxyObject(static_cast<long long>(C_deviceID), &key);
    ASSERT_NE(inUse, nullptr);
    inUse->XaddReference(); // as an IO module holds it

    EXPECT_TRUE(proxy->XinterpretDSPControlList(json(R"([{"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain","size":"2"}]}])")));
    EXPECT_EQ(proxy->XgetNumOfDSPProxy(), 1);
    // The one reference is the test's own. Had the device proxy added another, it would be 2 here.
    EXPECT_EQ(inUse->XgetReferenceCount(), 1);
    // Gives back the reference taken above, so that the count is balanced before the fixture
    // clears the manager.
    inUse->XremoveReference();
}

TEST_F(CantorelleDSPProxy, TheProxyGivesItsReferencesBackWhenItGoes)
{
    EXPECT_TRUE(proxy->XinterpretDSPControlList(json(R"([{"mod_name":"Gain1","ctrlList":[{"ctrl_name":"gain","size":"2"}]}])")));
    XDSPProxy* first = parameter("Gain1", "gain", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->XgetReferenceCount(), 1);
    proxy.reset();
    // The parameter proxy can still be read because it belongs to the manager, which outlives the
    // device proxy until the fixture clears it.
    EXPECT_EQ(first->XgetReferenceCount(), 0);
}

TEST_F(CantorelleDSPProxy, OnlineChangesAreAnnouncedFollowTheTickAndQueueTheCameOnlineWork)
{
    JuceMessageLoop loop;
    ActionRecorder recorder;
    proxy->addActionListener(&recorder);
    XSystemSetting::XgetInstance()->m_offlineTolerance = 2;

    // No service runs: the came-online work fails its three attempts (the pauses return at
    // once) and leaves the proxy not ready.
    int onTick = 0; // the proxy and the worker pool its command made
    const auto lines = capturedLog([&] {
        EXPECT_TRUE(proxy->XsetDeviceOnlineStatus(true));
        EXPECT_FALSE(proxy->XsetDeviceOnlineStatus(true));
        // Taken while the proxy is online and listening. The pool listens too, so the later check
        // compares with this number minus one instead of a fixed count.
        onTick = timer->XgetNumberOfListeners();
        // The came-online work must be over before the ticks begin, so that its failure is logged
        // while the proxy is still online and does not mix with the change to offline.
        ASSERT_TRUE(proxy->XwaitForRunningCommands(10000));
        tick(3); // the countdown of 2 runs out on the third tick
        ASSERT_TRUE(proxy->XwaitForRunningCommands(10000));
    });
    EXPECT_FALSE(proxy->XgetProxyOnlineStatus());
    EXPECT_EQ(timer->XgetNumberOfListeners(), onTick - 1) << "offline, the proxy left the tick";
    EXPECT_EQ(proxy->XisDeviceReady(), OrvaneDeviceReadyStatus_NotReady);
    // Contains and not ElementsAre, because this check is about the final failure only and leaves
    // room for other lines logged on the way there.
    EXPECT_THAT(lines, testing::Contains(errorLine("XCantorelleDSPDeviceProxy->XperformRemoteCommand: Online Full Read action failed after all retry.")));
    proxy->XsendActionMessage(XProxyAction_Firmware);
    // One "c" for going online and one for going offline. The repeated call with true changed
    // nothing and sent nothing; "j" is the marker that closes the list.
    EXPECT_THAT(recorder.untilMarker("j"), ElementsAre("c", "c"));
    removeOnMessageThread(*proxy, recorder);
}

TEST_F(CantorelleDSPProxy, CommandsOtherThanOnlineAndOfflineAreTheBases)
{
    const auto lines = capturedLog([&] {
        EXPECT_FALSE(proxy->XperformRemoteCommand(XProxyCommand_ReadAllDSPValues));
        // The online command is served without arguments only. With one argument it falls through
        // to the base, which logs its number, 6, and answers false.
        EXPECT_FALSE(proxy->XperformRemoteCommand(XProxyCommand_DeviceOnline, juce::var(1)));
    });
    EXPECT_THAT(lines, ElementsAre(errorLine("XBaseProxy->XperformRemoteCommand: unknown command with 0 argument :15"),
                                   errorLine("XBaseProxy->XperformRemoteCommand: unknown command with 1 argument :6")));
    // Answers true although this proxy never went online, so the command does not depend on an
    // earlier online state.
    EXPECT_TRUE(proxy->XperformRemoteCommand(XProxyCommand_DeviceOffline));
}
} // namespace
