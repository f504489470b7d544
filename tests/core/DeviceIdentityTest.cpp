#include "identity/XDeviceID.h"
#include "IdentityXmlTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace dravik::test::identity;
using Bytes = std::vector<unsigned char>;

namespace
{
const unsigned char kMac[6] = { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E };
const unsigned char kIP[4] = { 192, 168, 1, 20 };
const unsigned char kGateway[4] = { 192, 168, 1, 1 };
const unsigned char kMask[4] = { 255, 255, 255, 0 };

void fill(XDeviceID& id)
{
    id.XsetDeviceID(0x1A2B3C4D5EULL);
    id.XsetDeviceName(juce::String("Hall & \"Main\""));
    id.XsetDeviceModelName(juce::String("DVK-808"));
    id.XsetDeviceVersion(juce::String("4.9.0"));
    id.XsetDeviceMac(kMac);
    id.XsetDeviceIP(kIP);
    id.XsetDeviceGateway(kGateway);
    id.XsetDeviceSubnetMask(kMask);
    id.XsetDeviceDHCPEnabled(false);
    id.XsetDevicePresetHash(5, "55555555555555555555555555555555");
    id.XsetDevicePresetHash(0, "0123456789abcdef0123456789abcdef");
}

/** An identity of a family other than the ones under test. */
class OtherFamilyID : public XDeviceID
{
};
} // namespace

// ---- XML ------------------------------------------------------------------------------------

TEST(DeviceIdentityXml, NewIdentityWritesOnlyTheAlwaysWrittenAttributes)
{
    XDeviceID id;
    auto written = writeElement(id);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.text,
              "\n<DEVICE ID=\"0\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\" GATEWAY=\"0.0.0.0\""
              " SUBNET_MASK=\"0.0.0.0\" DHCP=\"1\">\n</DEVICE>");
}

TEST(DeviceIdentityXml, FilledIdentityWritesEveryAttributeInOrderAndLoadsBack)
{
    XDeviceID id;
    fill(id);
    auto written = writeElement(id);
    ASSERT_TRUE(written.ok);
    // Texts are escaped in the file itself.
    EXPECT_NE(written.text.find("NAME=\"Hall &amp; &quot;Main&quot;\""), std::string::npos);

    auto element = parse(written.text);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->getTagName(), "DEVICE");
    std::vector<std::pair<std::string, std::string>> expected = {
        { "ID", "112394521950" },
        { "NAME", "Hall & \"Main\"" },
        { "MODEL_NAME", "DVK-808" },
        { "VERSION", "4.9.0" },
        { "MAC", "00-1A-2B-3C-4D-5E" },
        { "IP", "192.168.1.20" },
        { "GATEWAY", "192.168.1.1" },
        { "SUBNET_MASK", "255.255.255.0" },
        { "DHCP", "0" },
        { "PRESET_HASH_0", "0123456789abcdef0123456789abcdef" },
        { "PRESET_HASH_5", "55555555555555555555555555555555" },
    };
    EXPECT_EQ(attributesOf(*element), expected);

    XDeviceID loaded;
    ASSERT_TRUE(loaded.XloadDeviceIDXML(element.get()));
    EXPECT_TRUE(loaded.XisTheSameID(&id));
    EXPECT_EQ(loaded.XgetDeviceID(), 0x1A2B3C4D5EULL);
    EXPECT_EQ(loaded.XgetDeviceName(), "Hall & \"Main\"");
    EXPECT_EQ(bytes(loaded.XgetDeviceMac(), 6), bytes(kMac, 6));
    EXPECT_FALSE(loaded.XgetDeviceDHCPEnabled());
    EXPECT_EQ(loaded.XgetDevicePresetHash(0), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(loaded.XgetDevicePresetHash(5), "55555555555555555555555555555555");
    EXPECT_EQ(loaded.XgetDevicePresetHash(1), "");
    // Derived values are rebuilt by the load.
    EXPECT_EQ(loaded.XgetDeviceIPString(), "192.168.1.20");
    EXPECT_EQ(loaded.XgetDeviceBroadcastIPString(), "192.168.1.255");
    EXPECT_EQ(bytes(loaded.XgetDeviceBroadcastIP(), 4), (Bytes { 192, 168, 1, 255 }));
}

TEST(DeviceIdentityXml, MissingAttributesLoadAsEmptyValuesAndLeaveTheStatusAlone)
{
    XDeviceID id;
    fill(id);
    id.XsetDeviceStatusFlag(0x84);
    id.XsetDeviceLocalStatusFlag(0x2);
    id.XupdateDeviceCurrentProgress(0.5, "Loading");
    auto element = parse("<DEVICE/>");

    ASSERT_TRUE(id.XloadDeviceIDXML(element.get()));
    EXPECT_EQ(id.XgetDeviceID(), 0u);
    EXPECT_EQ(id.XgetDeviceName(), "");
    EXPECT_EQ(id.XgetDeviceModelName(), "");
    EXPECT_EQ(id.XgetDeviceVersion(), "");
    EXPECT_EQ(bytes(id.XgetDeviceMac(), 6), Bytes(6, 0));
    EXPECT_EQ(bytes(id.XgetDeviceIP(), 4), Bytes(4, 0));
    EXPECT_EQ(bytes(id.XgetDeviceGateway(), 4), Bytes(4, 0));
    EXPECT_EQ(bytes(id.XgetDeviceSubnetMask(), 4), Bytes(4, 0));
    // Off, although a new identity starts with DHCP on.
    EXPECT_FALSE(id.XgetDeviceDHCPEnabled());
    EXPECT_EQ(id.XgetDevicePresetHash(0), "");
    EXPECT_EQ(id.XgetDevicePresetHash(5), "");
    EXPECT_EQ(id.XgetDeviceIPString(), "0.0.0.0");
    EXPECT_EQ(id.XgetDeviceBroadcastIPString(), "255.255.255.255");

    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0x84u);
    EXPECT_EQ(id.XgetDeviceLocalStatusFlag(), 0x3u);
    EXPECT_EQ(id.XgetDeviceCurrentProgress(), 0.5);
    EXPECT_EQ(id.XgetDeviceCurrentProgressName(), "Loading");
}

TEST(DeviceIdentityXml, NewIdentityReloadsWithDhcpOn)
{
    XDeviceID id, loaded;
    loaded.XsetDeviceDHCPEnabled(false);
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_TRUE(loaded.XgetDeviceDHCPEnabled());
}

TEST(DeviceIdentityXml, MalformedValuesLoadAsTheirEmptyFormAndLoadingGoesOn)
{
    struct Case
    {
        const char* element;
        std::function<void(const XDeviceID&)> check;
    };
    const Case cases[] = {
        { "<DEVICE MAC=\"001A2B3C4D5E\"/>", [](const XDeviceID& id) { EXPECT_EQ(bytes(id.XgetDeviceMac(), 6), Bytes(6, 0)); } },
        { "<DEVICE MAC=\"00:1a:2B-3c:4D:5e\"/>", [](const XDeviceID& id) { EXPECT_EQ(bytes(id.XgetDeviceMac(), 6), bytes(kMac, 6)); } },
        { "<DEVICE MAC=\"00-1A\"/>", [](const XDeviceID& id) { EXPECT_EQ(bytes(id.XgetDeviceMac(), 6), Bytes(6, 0)); } },
        { "<DEVICE IP=\"192.168..1\"/>", [](const XDeviceID& id) { EXPECT_EQ(id.XgetDeviceIPString(), "0.0.0.0"); } },
        { "<DEVICE IP=\"192.168.1.256\"/>", [](const XDeviceID& id) { EXPECT_EQ(bytes(id.XgetDeviceIP(), 4), Bytes(4, 0)); } },
        { "<DEVICE GATEWAY=\"1.2.3.4.5\"/>", [](const XDeviceID& id) { EXPECT_EQ(bytes(id.XgetDeviceGateway(), 4), Bytes(4, 0)); } },
        { "<DEVICE SUBNET_MASK=\"\"/>", [](const XDeviceID& id) { EXPECT_EQ(id.XgetDeviceBroadcastIPString(), "255.255.255.255"); } },
        { "<DEVICE ID=\"abc\"/>", [](const XDeviceID& id) { EXPECT_EQ(id.XgetDeviceID(), 0u); } },
        { "<DEVICE ID=\"12abc\"/>", [](const XDeviceID& id) { EXPECT_EQ(id.XgetDeviceID(), 12u); } },
        // A leading plus sign is the number's own, as for atoll and atoi.
        { "<DEVICE ID=\" +5\" DHCP=\"+1\"/>", [](const XDeviceID& id) {
              EXPECT_EQ(id.XgetDeviceID(), 5u);
              EXPECT_TRUE(id.XgetDeviceDHCPEnabled());
          } },
        { "<DEVICE ID=\"+-5\" DHCP=\"++1\"/>", [](const XDeviceID& id) {
              EXPECT_EQ(id.XgetDeviceID(), 0u);
              EXPECT_FALSE(id.XgetDeviceDHCPEnabled());
          } },
        { "<DEVICE DHCP=\"256\"/>", [](const XDeviceID& id) { EXPECT_FALSE(id.XgetDeviceDHCPEnabled()); } },
        { "<DEVICE DHCP=\"257\"/>", [](const XDeviceID& id) { EXPECT_TRUE(id.XgetDeviceDHCPEnabled()); } },
        { "<DEVICE DHCP=\"on\"/>", [](const XDeviceID& id) { EXPECT_FALSE(id.XgetDeviceDHCPEnabled()); } },
        { "<DEVICE PRESET_HASH_200=\"abc\" PRESET_HASH_007=\"abc\"/>", [](const XDeviceID& id) {
              EXPECT_EQ(id.XgetDevicePresetHash(200), "");
              EXPECT_EQ(id.XgetDevicePresetHash(7), "");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.element);
        XDeviceID id;
        fill(id);
        auto element = parse(c.element);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(id.XloadDeviceIDXML(element.get()));
        c.check(id);
    }
}

TEST(DeviceIdentityXml, EmptyPresetHashInTheElementRemovesTheStoredOne)
{
    XDeviceID id;
    fill(id);
    auto element = parse("<DEVICE PRESET_HASH_5=\"\" PRESET_HASH_199=\"ff\"/>");
    ASSERT_TRUE(id.XloadDeviceIDXML(element.get()));
    EXPECT_EQ(id.XgetDevicePresetHash(5), "");
    EXPECT_EQ(id.XgetDevicePresetHash(0), "");
    EXPECT_EQ(id.XgetDevicePresetHash(199), "ff");
}

TEST(DeviceIdentityXml, RefusedWriteStopsAtOnceAndLeavesTheElementOpen)
{
    XDeviceID id;
    fill(id);
    auto full = writeElement(id);
    ASSERT_TRUE(full.ok);

    // Cut inside the opening tag, inside an attribute, and just before the closing text.
    for (rlim_t limit : { rlim_t(0), rlim_t(5), rlim_t(60), rlim_t(full.text.size() - 3) })
    {
        SCOPED_TRACE(limit);
        auto cut = writeElement(id, limit);
        EXPECT_FALSE(cut.ok);
        EXPECT_EQ(cut.text, full.text.substr(0, limit));
        EXPECT_EQ(cut.text.find("</DEVICE>"), std::string::npos);
    }
}

// ---- Setters --------------------------------------------------------------------------------

TEST(DeviceIdentity, BroadcastAddressFollowsIpAndMaskOnly)
{
    struct Case
    {
        Bytes ip, mask, broadcast;
        const char* text;
    };
    const Case cases[] = {
        { { 192, 168, 1, 20 }, { 255, 255, 255, 0 }, { 192, 168, 1, 255 }, "192.168.1.255" },
        { { 10, 0, 0, 7 }, { 255, 0, 0, 0 }, { 10, 255, 255, 255 }, "10.255.255.255" },
        { { 172, 16, 5, 4 }, { 0, 0, 0, 0 }, { 255, 255, 255, 255 }, "255.255.255.255" },
        { { 172, 16, 5, 4 }, { 255, 255, 255, 255 }, { 172, 16, 5, 4 }, "172.16.5.4" },
        { { 10, 1, 2, 3 }, { 255, 255, 240, 0 }, { 10, 1, 15, 255 }, "10.1.15.255" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Either order of setting IP and mask ends with the same broadcast address.
        XDeviceID ipFirst, maskFirst;
        ipFirst.XsetDeviceIP(c.ip.data());
        ipFirst.XsetDeviceSubnetMask(c.mask.data());
        maskFirst.XsetDeviceSubnetMask(c.mask.data());
        maskFirst.XsetDeviceIP(c.ip.data());
        for (XDeviceID* id : { &ipFirst, &maskFirst })
        {
            EXPECT_EQ(bytes(id->XgetDeviceBroadcastIP(), 4), c.broadcast);
            EXPECT_EQ(id->XgetDeviceBroadcastIPString(), c.text);
        }
        const unsigned char gateway[4] = { 1, 1, 1, 1 };
        ipFirst.XsetDeviceGateway(gateway);
        EXPECT_EQ(ipFirst.XgetDeviceBroadcastIPString(), c.text);
    }
}

TEST(DeviceIdentity, NewIdentityHasNoIpTextButAFullBroadcastText)
{
    XDeviceID id;
    EXPECT_EQ(id.XgetDeviceIPString(), "");
    EXPECT_EQ(id.XgetDeviceBroadcastIPString(), "255.255.255.255");
    EXPECT_TRUE(id.XgetDeviceDHCPEnabled());
    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0u);
    EXPECT_EQ(id.XgetDeviceLocalStatusFlag(), 0u);
}

TEST(DeviceIdentity, ByteStringSettersKeepAtMostTheirFieldWidth)
{
    using Setter = void (XDeviceID::*)(const char*);
    using Getter = juce::String (XDeviceID::*)() const;
    struct Case
    {
        const char* what;
        Setter set;
        Getter get;
        std::string input;
        std::string stored;
    };
    const std::string letters40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    std::string with0xFF = letters40;
    with0xFF[9] = '\xFF';
    const Case cases[] = {
        { "name 33", &XDeviceID::XsetDeviceName, &XDeviceID::XgetDeviceName, letters40.substr(0, 33), letters40.substr(0, 32) },
        { "name 32", &XDeviceID::XsetDeviceName, &XDeviceID::XgetDeviceName, letters40.substr(0, 32), letters40.substr(0, 32) },
        { "name 20", &XDeviceID::XsetDeviceName, &XDeviceID::XgetDeviceName, letters40.substr(0, 20), letters40.substr(0, 20) },
        { "name 40, 0xFF at 10", &XDeviceID::XsetDeviceName, &XDeviceID::XgetDeviceName, with0xFF, letters40.substr(0, 9) },
        { "model 40", &XDeviceID::XsetDeviceModelName, &XDeviceID::XgetDeviceModelName, letters40, letters40.substr(0, 32) },
        { "version 17", &XDeviceID::XsetDeviceVersion, &XDeviceID::XgetDeviceVersion, letters40.substr(0, 17), letters40.substr(0, 16) },
        { "version 16", &XDeviceID::XsetDeviceVersion, &XDeviceID::XgetDeviceVersion, letters40.substr(0, 16), letters40.substr(0, 16) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XDeviceID id;
        (id.*c.set)(c.input.c_str());
        EXPECT_EQ((id.*c.get)().toStdString(), c.stored);
    }
    // The text forms store the text whole.
    XDeviceID id;
    id.XsetDeviceName(juce::String(letters40));
    EXPECT_EQ(id.XgetDeviceName().toStdString(), letters40);
}

TEST(DeviceIdentity, PresetHashesExistOnlyForPresetsBelow200)
{
    XDeviceID id;
    id.XsetDevicePresetHash(200, "abc");
    id.XsetDevicePresetHash(65535, "abc");
    id.XsetDevicePresetHash(199, "def");
    id.XsetDevicePresetHash(3, "");
    EXPECT_EQ(id.XgetDevicePresetHash(200), "");
    EXPECT_EQ(id.XgetDevicePresetHash(199), "def");

    // An empty hash is an entry of its own and is written.
    auto element = parse(writeElement(id).text);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->hasAttribute("PRESET_HASH_3"));
    EXPECT_TRUE(element->hasAttribute("PRESET_HASH_199"));
    EXPECT_FALSE(element->hasAttribute("PRESET_HASH_200"));

    id.XclearAllPresetHash();
    EXPECT_EQ(id.XgetDevicePresetHash(199), "");
}

// ---- Status ---------------------------------------------------------------------------------

TEST(DeviceIdentityStatus, EachTestReadsItsOwnBit)
{
    using Test = bool (XDeviceID::*)() const;
    const std::pair<Test, std::uint32_t> tests[] = {
        { &XDeviceID::XisDeviceBusy, 0x1 },
        { &XDeviceID::XisDeviceFlashing, 0x2 },
        { &XDeviceID::XisDeviceMute, 0x4 },
        { &XDeviceID::XisDeviceOverheat, 0x8 },
        { &XDeviceID::XisDeviceDSPError, 0x10 },
        { &XDeviceID::XisDeviceLoadingNetlist, 0x20 },
        { &XDeviceID::XisDeviceUpgradingFW, 0x40 },
        { &XDeviceID::XisDeviceUpdatingConfig, 0x80 },
        { &XDeviceID::XisDeviceInfoUpdated, 0x100 },
        { &XDeviceID::XisDeviceDSPCore1Overload, 0x200 },
        { &XDeviceID::XisDeviceDSPCore2Overload, 0x400 },
        { &XDeviceID::XisDeviceRecoveryInProgress, 0x800 },
        { &XDeviceID::XisDeviceSamplingRateMismatch, 0x1000 },
        { &XDeviceID::XisDeviceFirmwareUpgradeError, 0x2000 },
        { &XDeviceID::XisDeviceFaultDCVoltage, 0x4000 },
        { &XDeviceID::XisDeviceFaultOverCurrent, 0x8000 },
        { &XDeviceID::XisDeviceFaultOverVoltage, 0x10000 },
        { &XDeviceID::XisDeviceFaultUnderVoltage, 0x20000 },
        { &XDeviceID::XisDeviceFaultOverTempShutdown, 0x40000 },
        { &XDeviceID::XisDeviceFaultOverTempWarning, 0x80000 },
        { &XDeviceID::XisDeviceFaultAmpShutdown, 0x100000 },
        { &XDeviceID::XisDeviceDanteError, 0x200000 },
    };
    XDeviceID id;
    for (const auto& [test, bit] : tests)
    {
        SCOPED_TRACE(bit);
        id.XsetDeviceStatusFlag(bit);
        EXPECT_TRUE((id.*test)());
        id.XsetDeviceStatusFlag(~bit);
        EXPECT_FALSE((id.*test)());
        // The local word is a different word.
        id.XsetDeviceStatusFlag(0);
        id.XsetDeviceLocalStatusFlag(bit);
        EXPECT_FALSE((id.*test)());
        id.XsetDeviceLocalStatusFlag(0);
    }
}

TEST(DeviceIdentityStatus, UpdateAnswersWhetherTheWordChanged)
{
    XDeviceID id;
    id.XsetDeviceStatusFlag(0x80000000u); // meaningless bits are kept
    EXPECT_TRUE(id.XupdateDeviceStatus(DEVICE_STATUS_MUTE, true));
    EXPECT_FALSE(id.XupdateDeviceStatus(DEVICE_STATUS_MUTE, true));
    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0x80000004u);
    EXPECT_TRUE(id.XupdateDeviceStatus(DEVICE_STATUS_MUTE, false));
    EXPECT_FALSE(id.XupdateDeviceStatus(DEVICE_STATUS_MUTE, false));
    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0x80000000u);

    // A mask of several bits is set only when none of them is set, cleared when any is.
    id.XsetDeviceStatusFlag(0x1);
    EXPECT_FALSE(id.XupdateDeviceStatus(static_cast<OrvaneDeviceStatusFlag>(0x5), true));
    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0x1u);
    EXPECT_TRUE(id.XupdateDeviceStatus(static_cast<OrvaneDeviceStatusFlag>(0x5), false));
    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0x0u);

    EXPECT_TRUE(id.XupdateDeviceLocalStatus(LOCAL_STATUS_LOAD_ERROR, true));
    EXPECT_FALSE(id.XupdateDeviceLocalStatus(LOCAL_STATUS_LOAD_ERROR, true));
    EXPECT_EQ(id.XgetDeviceLocalStatusFlag(), 0x40u);
    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0x0u);
}

TEST(DeviceIdentityStatus, ClockErrorAndAheadAreSeparateBits)
{
    struct Case
    {
        std::uint32_t local;
        bool error, ahead;
    };
    for (const auto& c : { Case { 0x2 | 0x10, true, true }, Case { 0x10, false, true },
                           Case { 0x2, true, false }, Case { 0xFFFFFFED, false, false } })
    {
        SCOPED_TRACE(c.local);
        XDeviceID id;
        id.XsetDeviceLocalStatusFlag(c.local);
        bool ahead = ! c.ahead;
        EXPECT_EQ(id.XisDeviceRTCError(ahead), c.error);
        EXPECT_EQ(ahead, c.ahead);
    }
}

TEST(DeviceIdentityStatus, ProgressMarksAndClearsTheActionBit)
{
    XDeviceID id;
    id.XsetDeviceLocalStatusFlag(LOCAL_STATUS_LOAD_ERROR);
    id.XupdateDeviceCurrentProgress(0.25, "Netlist");
    id.XupdateDeviceCurrentProgress(0.75, "Presets");
    EXPECT_TRUE(id.XisDeviceActionInProgress());
    EXPECT_EQ(id.XgetDeviceCurrentProgress(), 0.75);
    EXPECT_EQ(id.XgetDeviceCurrentProgressName(), "Presets");

    id.XclearDeviceCurrentProgress();
    EXPECT_FALSE(id.XisDeviceActionInProgress());
    EXPECT_EQ(id.XgetDeviceCurrentProgress(), 0.0);
    EXPECT_EQ(id.XgetDeviceCurrentProgressName(), "");
    EXPECT_EQ(id.XgetDeviceLocalStatusFlag(), static_cast<std::uint32_t>(LOCAL_STATUS_LOAD_ERROR));
}

TEST(DeviceIdentityStatus, ConcurrentUpdatesOfDifferentBitsLoseNone)
{
    // The own identity's words are changed by several threads at once; each thread owns one
    // bit of each word, so every one of its updates must change the word.
    XDeviceID id;
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<bool> go { false };
    std::atomic<int> lostUpdates { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            const auto bit = static_cast<OrvaneDeviceStatusFlag>(1u << t);
            const auto localBit = static_cast<OrvaneDeviceLocalStatusFlag>(1u << t);
            while (! go.load())
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i)
            {
                lostUpdates += id.XupdateDeviceStatus(bit, true) ? 0 : 1;
                lostUpdates += id.XupdateDeviceStatus(bit, false) ? 0 : 1;
                if (t == 0)
                {
                    // The action bit is driven through the progress operations.
                    id.XupdateDeviceCurrentProgress(0.5, "Load");
                    lostUpdates += id.XisDeviceActionInProgress() ? 0 : 1;
                    id.XclearDeviceCurrentProgress();
                    lostUpdates += id.XisDeviceActionInProgress() ? 1 : 0;
                }
                else
                {
                    lostUpdates += id.XupdateDeviceLocalStatus(localBit, true) ? 0 : 1;
                    lostUpdates += id.XupdateDeviceLocalStatus(localBit, false) ? 0 : 1;
                }
            }
            id.XupdateDeviceStatus(bit, true);
            if (t == 0)
                id.XupdateDeviceCurrentProgress(1.0, "Done");
            else
                id.XupdateDeviceLocalStatus(localBit, true);
        });
    }
    go = true;
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(lostUpdates.load(), 0);
    EXPECT_EQ(id.XgetDeviceStatusFlag(), 0xFFu);
    EXPECT_EQ(id.XgetDeviceLocalStatusFlag(), 0xFFu);
}

// ---- Comparison and copy --------------------------------------------------------------------

TEST(DeviceIdentityCompare, OnlyTheSavedIdentityFieldsCount)
{
    struct Case
    {
        const char* what;
        std::function<void(XDeviceID&)> change;
        bool same;
    };
    const unsigned char otherByte[4] = { 192, 168, 1, 21 };
    const Case cases[] = {
        { "preset hash", [](XDeviceID& id) { id.XsetDevicePresetHash(7, "77"); }, true },
        { "status word", [](XDeviceID& id) { id.XsetDeviceStatusFlag(0x4); }, true },
        { "local status", [](XDeviceID& id) { id.XsetDeviceLocalStatusFlag(0x40); }, true },
        { "progress", [](XDeviceID& id) { id.XupdateDeviceCurrentProgress(0.3, "x"); }, true },
        { "dhcp", [](XDeviceID& id) { id.XsetDeviceDHCPEnabled(true); }, false },
        { "device id", [](XDeviceID& id) { id.XsetDeviceID(1); }, false },
        { "name case", [](XDeviceID& id) { id.XsetDeviceName(juce::String("hall & \"Main\"")); }, false },
        { "model", [](XDeviceID& id) { id.XsetDeviceModelName(juce::String("DVK-809")); }, false },
        { "version", [](XDeviceID& id) { id.XsetDeviceVersion(juce::String("4.9.1")); }, false },
        { "mac", [](XDeviceID& id) { const unsigned char m[6] = { 0, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F }; id.XsetDeviceMac(m); }, false },
        { "ip", [&](XDeviceID& id) { id.XsetDeviceIP(otherByte); }, false },
        { "gateway", [&](XDeviceID& id) { id.XsetDeviceGateway(otherByte); }, false },
        { "mask", [&](XDeviceID& id) { id.XsetDeviceSubnetMask(otherByte); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XDeviceID a, b;
        fill(a);
        fill(b);
        ASSERT_TRUE(a.XisTheSameID(&b));
        c.change(b);
        EXPECT_EQ(a.XisTheSameID(&b), c.same);
        EXPECT_EQ(b.XisTheSameID(&a), c.same);
    }
    XDeviceID a;
    EXPECT_FALSE(a.XisTheSameID(nullptr));
}

TEST(DeviceIdentityCompare, PartialComparisons)
{
    XDeviceID a, b;
    fill(a);
    fill(b);
    b.XsetDeviceName(juce::String("HALL & \"MAIN\""));
    EXPECT_FALSE(a.XisTheSameName(&b));
    EXPECT_TRUE(a.XisTheSameDeviceIDNumber(&b));
    EXPECT_TRUE(a.XisTheSameDeviceModelName(&b));
    b.XsetDeviceID(2);
    b.XsetDeviceModelName(juce::String("dvk-808"));
    EXPECT_FALSE(a.XisTheSameDeviceIDNumber(&b));
    EXPECT_FALSE(a.XisTheSameDeviceModelName(&b));
}

TEST(DeviceIdentityCompare, EthernetConfigAgainstTexts)
{
    struct Case
    {
        const char *ip, *gateway, *mask;
        bool dhcp, same;
    };
    const Case cases[] = {
        { "192.168.1.20", "192.168.1.1", "255.255.255.0", false, true },
        { "192.168.1.20", "192.168.1.1", "255.255.255.0", true, false },
        { "192.168.1.21", "192.168.1.1", "255.255.255.0", false, false },
        { "192.168.1.20", "192.168.1.254", "255.255.255.0", false, false },
        { "192.168.1.20", "192.168.1.1", "255.255.0.0", false, false },
        { "192.168.001.020", "192.168.1.1", "255.255.255.0", false, false },
    };
    XDeviceID id;
    fill(id);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ip);
        EXPECT_EQ(id.XisTheSameEthernetConfig(c.ip, c.gateway, c.mask, c.dhcp), c.same);
    }
}

TEST(DeviceIdentityCopy, FlagKeepsTheTargetsPresetHashesAndStatusIsNeverCopied)
{
    for (bool keep : { true, false })
    {
        SCOPED_TRACE(keep);
        XDeviceID source, target;
        fill(source);
        source.XsetDeviceStatusFlag(0x4);
        source.XupdateDeviceCurrentProgress(0.5, "Source");
        target.XsetDevicePresetHash(9, "target9");
        target.XsetDevicePresetHash(5, "target5");
        target.XsetDeviceLocalStatusFlag(0x40);

        target.XcopyFromIDObject(&source, keep);

        EXPECT_TRUE(target.XisTheSameID(&source));
        EXPECT_EQ(target.XgetDeviceIPString(), "192.168.1.20");
        EXPECT_EQ(target.XgetDeviceBroadcastIPString(), "192.168.1.255");
        EXPECT_EQ(bytes(target.XgetDeviceBroadcastIP(), 4), (Bytes { 192, 168, 1, 255 }));
        EXPECT_EQ(target.XgetDevicePresetHash(9), keep ? "target9" : "");
        EXPECT_EQ(target.XgetDevicePresetHash(5), keep ? "target5" : "55555555555555555555555555555555");
        EXPECT_EQ(target.XgetDevicePresetHash(0), keep ? "" : "0123456789abcdef0123456789abcdef");
        EXPECT_EQ(target.XgetDeviceStatusFlag(), 0u);
        EXPECT_EQ(target.XgetDeviceLocalStatusFlag(), 0x40u);
        EXPECT_EQ(target.XgetDeviceCurrentProgressName(), "");
    }
}

TEST(DeviceIdentityCopy, CopyOntoItselfKeepsThePresetHashes)
{
    XDeviceID id;
    fill(id);
    id.XcopyFromIDObject(&id, false);
    EXPECT_EQ(id.XgetDevicePresetHash(5), "55555555555555555555555555555555");
    EXPECT_EQ(id.XgetDevicePresetHash(0), "0123456789abcdef0123456789abcdef");
}

TEST(DeviceIdentityCopy, BasePartCopiesBetweenFamilies)
{
    OtherFamilyID source;
    fill(source);
    XDeviceID target;
    target.XcopyFromIDObject(&source, false);
    EXPECT_TRUE(target.XisTheSameID(&source));
    EXPECT_TRUE(source.XisTheSameID(&target));
}

TEST(DeviceIdentity, NetworkConfigStartsAllZero)
{
    XOrvaneNetworkConfig::Ptr config = new XOrvaneNetworkConfig();
    EXPECT_EQ(bytes(config->ipAddress, 4), Bytes(4, 0));
    EXPECT_EQ(bytes(config->subnetMask, 4), Bytes(4, 0));
    EXPECT_EQ(bytes(config->gateway, 4), Bytes(4, 0));
    EXPECT_EQ(bytes(config->dnsServer, 4), Bytes(4, 0));
    EXPECT_FALSE(config->dhcpEnabled);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(bytes(config->interfaceIPAddress[i], 4), Bytes(4, 0));
        EXPECT_EQ(bytes(config->interfaceSubnetMask[i], 4), Bytes(4, 0));
        EXPECT_EQ(bytes(config->interfaceGateway[i], 4), Bytes(4, 0));
        EXPECT_FALSE(config->interfaceDHCPEnabled[i]);
    }
    // Handed around in a juce::var by reference count.
    juce::var held(config.get());
    EXPECT_EQ(dynamic_cast<XOrvaneNetworkConfig*>(held.getObject()), config.get());
}

// ---- The field table itself ---------------------------------------------------------------
// The identity families describe their fields with these rules; a small record shows each.

namespace
{
struct Record
{
    XIdentityText name;
    std::uint8_t written = 0;
    bool flag = false;
    int runtime = 0;
    XIdentityText own;
    int count = 0;
    XIdentityBytes<4> entries[2];

    static const XIdentityFieldTable<Record>& table()
    {
        static const XIdentityFieldTable<Record> t = [] {
            XIdentityFieldTable<Record> t;
            t.Xadd<XTextField>("NAME", XIDENTITY_MEMBER(name)).writtenUnlessEmpty();
            t.Xadd<XNumberField<std::uint8_t>>("WRITTEN", XIDENTITY_MEMBER(written)).notLoaded();
            t.Xadd<XFlagField>("FLAG", XIDENTITY_MEMBER(flag)).writtenOnlyWhenSet();
            t.Xadd<XNumberField<int>>(nullptr, XIDENTITY_MEMBER(runtime)).neverCopied().notCompared();
            t.Xadd<XTextField>("OWN", XIDENTITY_MEMBER(own)).copiedUnlessKeeping().notCompared();
            t.Xadd<XNumberField<int>>("COUNT", XIDENTITY_MEMBER(count));
            t.Xadd<XIPField>("ENTRY_0", XIDENTITY_MEMBER(entries[0])).activeOnlyIf([](const Record& r) { return r.count > 0; });
            t.Xadd<XIPField>("ENTRY_1", XIDENTITY_MEMBER(entries[1])).activeOnlyIf([](const Record& r) { return r.count > 1; });
            return t;
        }();
        return t;
    }
};

std::string writeRecord(const Record& r)
{
    dravik::test::TempFolder folder;
    auto file = folder.child("record.xml");
    {
        juce::FileOutputStream stream(file);
        EXPECT_TRUE(Record::table().XwriteAttributes(r, &stream));
    }
    return dravik::test::readText(file);
}
} // namespace

TEST(IdentityFieldTable, WriteAndLoadRules)
{
    Record r;
    r.written = 7;
    r.runtime = 3;
    r.count = 1;
    r.entries[0].setByte(0, 10);
    r.entries[1].setByte(0, 11);
    EXPECT_EQ(writeRecord(r), " WRITTEN=\"7\" OWN=\"\" COUNT=\"1\" ENTRY_0=\"10.0.0.0\"");

    r.name = "a<b";
    r.flag = true;
    r.count = 2;
    EXPECT_EQ(writeRecord(r),
              " NAME=\"a&lt;b\" WRITTEN=\"7\" FLAG=\"TRUE\" OWN=\"\" COUNT=\"2\" ENTRY_0=\"10.0.0.0\" ENTRY_1=\"11.0.0.0\"");

    // Loading reads entries only below the count it has just read; unsaved and written-only
    // fields keep their values.
    Record loaded;
    loaded.written = 99;
    loaded.runtime = 5;
    loaded.entries[1].setByte(0, 42);
    auto element = parse("<R NAME=\"x\" WRITTEN=\"1\" FLAG=\"TRUE\" COUNT=\"1\" ENTRY_0=\"1.2.3.4\" ENTRY_1=\"5.6.7.8\"/>");
    Record::table().XreadAttributes(loaded, *element);
    EXPECT_EQ(loaded.name, "x");
    EXPECT_EQ(loaded.written, 99);
    EXPECT_TRUE(loaded.flag);
    EXPECT_EQ(loaded.runtime, 5);
    EXPECT_EQ(bytes(loaded.entries[0].get()), (Bytes { 1, 2, 3, 4 }));
    EXPECT_EQ(loaded.entries[1].get()[0], 42);
}

TEST(IdentityFieldTable, CopyAndCompareRules)
{
    Record source;
    source.name = "n";
    source.runtime = 8;
    source.own = "source";
    source.count = 1;
    source.entries[0].setByte(3, 1);
    source.entries[1].setByte(3, 2);

    for (bool keep : { true, false })
    {
        SCOPED_TRACE(keep);
        Record target;
        target.runtime = 1;
        target.own = "target";
        Record::table().XcopyFields(target, source, keep);
        EXPECT_EQ(target.name, "n");
        EXPECT_EQ(target.runtime, 1);
        EXPECT_EQ(target.own, keep ? "target" : "source");
        EXPECT_EQ(target.entries[0].get()[3], 1);
        EXPECT_EQ(target.entries[1].get()[3], 0); // beyond the count: not copied
        EXPECT_TRUE(Record::table().XisSame(target, source));
    }

    Record a, b;
    a.count = b.count = 1;
    b.entries[1].setByte(0, 9); // beyond the count: not compared
    b.own = "other";
    EXPECT_TRUE(Record::table().XisSame(a, b));
    b.entries[0].setByte(0, 9);
    EXPECT_FALSE(Record::table().XisSame(a, b));
}
