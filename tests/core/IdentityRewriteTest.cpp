// An identity is rewritten by the thread that hears its device (a newer record copied in, an
// address or a list it reports, the progress of a load) while other threads read it: the
// network services read its name and addresses, and every parameter write copies the whole
// record. These cases read while another thread rewrites, and check that each read sees one
// whole value and that a copy or a comparison sees one whole state of the record. Reads through
// pointers into the record, unguarded lists and a plain progress number are data races, which
// the thread-checking build of the tests reports here; a copy taken field by field mixes two
// states, which any build shows.
#include "identity/XCantorelleDeviceID.h"
#include "identity/XDanteDeviceID.h"
#include "identity/XDravikDeviceID.h"
#include "identity/XIP232DeviceID.h"
#include "identity/XPellanorDeviceID.h"
#include "IdentityXmlTestHelpers.h"

#include "foundation/XUtility.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace dravik::test::identity;
using Bytes = std::vector<unsigned char>;

namespace
{
/** Runs write(writer, round) for the given rounds on each of the writer threads while check()
    runs on this thread, and answers how many checks failed. The writers start only when the
    checks do, and the checks go on until every writer is done (at least one check either way).
    Nothing here can leave a thread unjoined. */
int failedChecksWhileWriting(int writers, int rounds, const std::function<void(int, int)>& write,
                             const std::function<bool()>& check)
{
    std::atomic<bool> start { false };
    std::atomic<int> running { writers };
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            while (! start.load())
                std::this_thread::yield();
            for (int i = 0; i < rounds; ++i)
                write(w, i);
            --running;
        });
    int failed = 0;
    start = true;
    do
        failed += check() ? 0 : 1;
    while (running.load() > 0);
    for (auto& t : threads)
        t.join();
    return failed;
}

/** Two whole values of an address: every byte of one differs from the same byte of the other,
    so that any mix of the two is neither. */
const unsigned char kLow[6] = { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 };
const unsigned char kHigh[6] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };

bool isWhole(const Bytes& got, size_t size)
{
    return got == Bytes(kLow, kLow + size) || got == Bytes(kHigh, kHigh + size);
}
} // namespace

// ---- Addresses ----------------------------------------------------------------------------

TEST(IdentityRewrite, AddressesOfEveryFamilyReadWhileTheyAreRewrittenAreWhole)
{
    XDravikDeviceID dravik;
    XPellanorDeviceID pellanor;
    XDanteDeviceID dante;
    XIP232DeviceID gateway;
    XCantorelleDeviceID cantorelle;
    dante.XsetDanteNumOfInterface(2);

    const struct Address
    {
        const char* what;
        size_t size;
        std::function<void(const unsigned char*)> set;
        std::function<Bytes()> get;
    } addresses[] = {
        { "mac", 6, [&](auto b) { dravik.XsetDeviceMac(b); }, [&] { return bytes(dravik.XgetDeviceMac(), 6); } },
        { "ip", 4, [&](auto b) { dravik.XsetDeviceIP(b); }, [&] { return bytes(dravik.XgetDeviceIP(), 4); } },
        { "gateway", 4, [&](auto b) { dravik.XsetDeviceGateway(b); }, [&] { return bytes(dravik.XgetDeviceGateway(), 4); } },
        { "subnet mask", 4, [&](auto b) { dravik.XsetDeviceSubnetMask(b); }, [&] { return bytes(dravik.XgetDeviceSubnetMask(), 4); } },
        // Derived from IP and mask: with both all 0x00 or all 0xFF it is one of the two as well.
        { "broadcast", 4, [](auto) {}, [&] { return bytes(dravik.XgetDeviceBroadcastIP(), 4); } },
        { "dravik dante 1 mac", 6, [&](auto b) { dravik.XsetDeviceDante1Mac(b); }, [&] { return bytes(dravik.XgetDeviceDante1Mac(), 6); } },
        { "dravik dante 2 ip", 4, [&](auto b) { dravik.XsetDeviceDante2IP(b); }, [&] { return bytes(dravik.XgetDeviceDante2IP(), 4); } },
        { "dravik dns", 4, [&](auto b) { dravik.XsetDeviceDNSIP(b); }, [&] { return bytes(dravik.XgetDeviceDNSIP(), 4); } },
        { "pellanor analog info", 2, [&](auto b) { pellanor.XsetDeviceAnalogInfo(b); }, [&] { return bytes(pellanor.XgetDeviceAnalogInfo(), 2); } },
        { "pellanor panel info", 2, [&](auto b) { pellanor.XsetDeviceFrontPanelInfo(b); }, [&] { return bytes(pellanor.XgetDeviceFrontPanelInfo(), 2); } },
        { "pellanor dante 1 ip", 4, [&](auto b) { pellanor.XsetDeviceDante1IP(b); }, [&] { return bytes(pellanor.XgetDeviceDante1IP(), 4); } },
        { "pellanor dante 2 mask", 4, [&](auto b) { pellanor.XsetDeviceDante2SubnetMask(b); }, [&] { return bytes(pellanor.XgetDeviceDante2SubnetMask(), 4); } },
        { "pellanor dns", 4, [&](auto b) { pellanor.XsetDeviceDNSIP(b); }, [&] { return bytes(pellanor.XgetDeviceDNSIP(), 4); } },
        { "dante interface 0 mac", 6, [&](auto b) { dante.XsetDanteDeviceMac(0, b); }, [&] { return bytes(dante.XgetDanteDeviceMac(0), 6); } },
        { "dante interface 1 ip", 4, [&](auto b) { dante.XsetDanteDeviceIP(1, b); }, [&] { return bytes(dante.XgetDanteDeviceIP(1), 4); } },
        { "dante interface 1 dns", 4, [&](auto b) { dante.XsetDanteDeviceDNS(1, b); }, [&] { return bytes(dante.XgetDanteDeviceDNS(1), 4); } },
        { "ro232 target ip", 4, [&](auto b) { gateway.XsetTargetIP(b); }, [&] { return bytes(gateway.XgetTargetIP(), 4); } },
        { "cantorelle dante 2 mac", 6, [&](auto b) { cantorelle.XsetDeviceDante2Mac(b); }, [&] { return bytes(cantorelle.XgetDeviceDante2Mac(), 6); } },
    };

    std::vector<int> torn(std::size(addresses), 0);
    const int failed = failedChecksWhileWriting(1, 20000,
        [&](int, int round) {
            for (const auto& a : addresses)
                a.set(round % 2 == 0 ? kHigh : kLow);
        },
        [&] {
            bool whole = true;
            for (size_t i = 0; i < std::size(addresses); ++i)
                if (! isWhole(addresses[i].get(), addresses[i].size))
                {
                    ++torn[i];
                    whole = false;
                }
            return whole;
        });
    for (size_t i = 0; i < std::size(addresses); ++i)
        EXPECT_EQ(torn[i], 0) << addresses[i].what;
    EXPECT_EQ(failed, 0);
    // The last round wrote the low bytes everywhere (which makes the broadcast address all 0xFF).
    for (const auto& a : addresses)
        EXPECT_EQ(a.get(), std::string(a.what) == "broadcast" ? Bytes(kHigh, kHigh + 4) : Bytes(kLow, kLow + a.size))
            << a.what;
}

// The texts that follow an address are set with it in one step, so a copy holds the text of
// the address it holds.
TEST(IdentityRewrite, ACopyHoldsTheTextOfTheAddressItHolds)
{
    XDravikDeviceID dravik;
    XIP232DeviceID gateway;
    const unsigned char first[4] = { 10, 1, 2, 3 }, second[4] = { 192, 168, 200, 254 };
    const unsigned char mask[4] = { 255, 255, 255, 0 };
    dravik.XsetDeviceSubnetMask(mask);
    dravik.XsetDeviceIP(first);
    gateway.XsetTargetIP(first);
    gateway.XsetVersionStatus(0x21);

    const int failed = failedChecksWhileWriting(1, 5000,
        [&](int, int round) {
            const unsigned char* address = round % 2 == 0 ? second : first;
            dravik.XsetDeviceIP(address);
            gateway.XsetTargetIP(address);
            gateway.XsetVersionStatus(round % 2 == 0 ? 0x1A : 0x21);
        },
        [&] {
            XDravikDeviceID copy;
            copy.XcopyFromIDObject(&dravik, false);
            XIP232DeviceID gatewayCopy;
            gatewayCopy.XcopyFromIDObject(&gateway, false);
            const auto ip = bytes(copy.XgetDeviceIP(), 4);
            const auto broadcast = bytes(copy.XgetDeviceBroadcastIP(), 4);
            const auto target = bytes(gatewayCopy.XgetTargetIP(), 4);
            const auto status = gatewayCopy.XgetVersionStatus();
            return copy.XgetDeviceIPString() == XUtility::XconvertIpAddressToString(ip.data())
                && copy.XgetDeviceBroadcastIPString() == XUtility::XconvertIpAddressToString(broadcast.data())
                && broadcast[3] == 255 && broadcast[0] == ip[0]
                && gatewayCopy.XgetTargetIPString() == XUtility::XconvertIpAddressToString(target.data())
                && gatewayCopy.XgetDeviceVersion() == juce::String(status >> 4) + "." + juce::String(status & 0x0F);
        });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(dravik.XgetDeviceIPString(), "10.1.2.3");
    EXPECT_EQ(dravik.XgetDeviceBroadcastIPString(), "10.1.2.255");
    EXPECT_EQ(gateway.XgetTargetIPString(), "10.1.2.3");
    EXPECT_EQ(gateway.XgetDeviceVersion(), "2.1");
}

// ---- Lists and progress -------------------------------------------------------------------

TEST(IdentityRewrite, NumberListsReadCopiedAndSavedWhileTheyAreReplacedAreWhole)
{
    XDanteDeviceID live;
    XDanteDeviceID::NumberList few, many;
    few.add(44100ULL);
    few.add(48000ULL);
    for (auto rate : { 88200ULL, 96000ULL, 176400ULL, 192000ULL, 352800ULL, 384000ULL })
        many.add(rate);
    auto isOneOf = [&](const XDanteDeviceID::NumberList& list) { return list == few || list == many; };
    auto textIsOneOf = [](const juce::String& text) {
        return text == "44100 48000" || text == "88200 96000 176400 192000 352800 384000";
    };
    live.XsetDanteDeviceAvailableSRate(few);
    live.XsetDanteDeviceAvailableEnc(many);

    int check = 0;
    const int failed = failedChecksWhileWriting(1, 5000,
        [&](int, int round) {
            live.XsetDanteDeviceAvailableSRate(round % 2 == 0 ? many : few);
            live.XsetDanteDeviceAvailableEnc(round % 2 == 0 ? few : many);
        },
        [&] {
            const XDanteDeviceID::NumberList rates = live.XgetDanteDeviceAvailableSRate();
            const XDanteDeviceID::NumberList encodings = live.XgetDanteDeviceAvailabeEnc();
            XDanteDeviceID copy;
            copy.XcopyFromIDObject(&live, false);
            bool whole = isOneOf(rates) && isOneOf(encodings) && isOneOf(copy.XgetDanteDeviceAvailableSRate());
            // Now and then the element is written as the device list writes it.
            if (check++ % 64 == 0)
            {
                const auto written = writeElement(live);
                const auto element = parse(written.text);
                whole = whole && written.ok && element != nullptr
                     && textIsOneOf(element->getStringAttribute("DANTE_AVAIL_SRATE"))
                     && textIsOneOf(element->getStringAttribute("DANTE_AVAIL_ENC"));
            }
            return whole;
        });
    EXPECT_EQ(failed, 0);
    EXPECT_GT(check, 0);
    EXPECT_TRUE(live.XgetDanteDeviceAvailableSRate() == few);
    EXPECT_TRUE(live.XgetDanteDeviceAvailabeEnc() == many);
}

// Two proxy threads (a load and its status poll) report the progress of the same device.
TEST(IdentityRewrite, ProgressReadWhileTwoThreadsReportItIsOneTheyReported)
{
    XDravikDeviceID id;
    const double reported[2][2] = { { 0.125, 0.375 }, { 0.625, 0.875 } };
    const int failed = failedChecksWhileWriting(2, 20000,
        [&](int writer, int round) {
            if (round % 50 == 49)
                id.XclearDeviceCurrentProgress();
            else
                id.XupdateDeviceCurrentProgress(reported[writer][round % 2], writer == 0 ? "Netlist" : "Presets");
        },
        [&] {
            const double progress = id.XgetDeviceCurrentProgress();
            return progress == 0.0 || progress == 0.125 || progress == 0.375 || progress == 0.625 || progress == 0.875;
        });
    EXPECT_EQ(failed, 0);
    // Both writers ended with a clear.
    EXPECT_EQ(id.XgetDeviceCurrentProgress(), 0.0);
    EXPECT_FALSE(id.XisDeviceActionInProgress());
}

// Flags and codes compared or read by other threads while the thread that hears the device sets
// them.
TEST(IdentityRewrite, FlagsAndCodesComparedWhileTheyAreSetAreWhole)
{
    XDravikDeviceID cards, withCard1, withCard2;
    withCard1.XsetCardID(0, 1001);
    withCard2.XsetCardID(0, 1002);
    XPellanorDeviceID pellanor, upgrading, idle;
    upgrading.XsetDeviceUpgrading(true);
    XDanteDeviceID dante;
    dante.XsetDanteNumOfInterface(2);
    XIP232DeviceID gateway;
    cards.XsetCardID(0, 1001);
    gateway.XsetVersionStatus(0x21);

    const int failed = failedChecksWhileWriting(1, 20000,
        [&](int, int round) {
            const bool odd = round % 2 != 0;
            cards.XsetCardID(0, odd ? 1001 : 1002);
            pellanor.XsetDeviceUpgrading(odd);
            pellanor.XsetDeviceDante1DHCPEnabled(odd);
            dante.XsetDanteDeviceDHCP(1, odd);
            gateway.XsetVersionStatus(odd ? 0x21 : 0x1A);
        },
        [&] {
            // The live records are compared and read as the services do; what each answer must
            // be is checked on one copy of each, which holds one state.
            (void) cards.XisTheSameCardConfig(&withCard1);
            (void) pellanor.XisTheSameFirmwareUpgradeStatus(&upgrading);
            (void) pellanor.XgetDeviceDante1DHCPEnabled();
            (void) dante.XgetDanteDeviceDHCP(1);
            XDravikDeviceID cardsNow;
            cardsNow.XcopyFromIDObject(&cards, false);
            XPellanorDeviceID pellanorNow;
            pellanorNow.XcopyFromIDObject(&pellanor, false);
            const auto status = gateway.XgetVersionStatus();
            return cardsNow.XisTheSameCardConfig(&withCard1) != cardsNow.XisTheSameCardConfig(&withCard2)
                && pellanorNow.XisTheSameFirmwareUpgradeStatus(&upgrading) != pellanorNow.XisTheSameFirmwareUpgradeStatus(&idle)
                && (status == 0x21 || status == 0x1A);
        });
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(cards.XisTheSameCardConfig(&withCard1));
    EXPECT_TRUE(pellanor.XisTheSameFirmwareUpgradeStatus(&upgrading));
    EXPECT_TRUE(pellanor.XgetDeviceDante1DHCPEnabled());
    EXPECT_TRUE(dante.XgetDanteDeviceDHCP(1));
    EXPECT_EQ(gateway.XgetDeviceVersion(), "2.1");
}

// ---- Whole records --------------------------------------------------------------------------

namespace
{
/** One of two whole states of a device's record: every field below differs between them. */
void setState(XDravikDeviceID& id, bool second)
{
    const unsigned char mac[2][6] = { { 0x00, 0x1D, 0xC1, 0x10, 0x20, 0x30 }, { 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE } };
    const unsigned char ip[2][4] = { { 192, 168, 10, 50 }, { 10, 20, 30, 40 } };
    const unsigned char mask[2][4] = { { 255, 255, 255, 0 }, { 255, 0, 0, 0 } };
    const unsigned char gw[2][4] = { { 192, 168, 10, 1 }, { 10, 0, 0, 1 } };
    const unsigned char dns[2][4] = { { 8, 8, 8, 8 }, { 9, 9, 9, 9 } };
    const int s = second ? 1 : 0;
    const juce::String tag = second ? "second" : "first";
    id.XsetDeviceID(second ? 0x02AABBCCDDEEULL : 0x001DC1102030ULL);
    id.XsetDeviceName("Stage " + tag);
    id.XsetDeviceModelName("DVK-" + tag);
    id.XsetDeviceVersion("4.1." + juce::String(s));
    id.XsetDeviceMac(mac[s]);
    id.XsetDeviceIP(ip[s]);
    id.XsetDeviceSubnetMask(mask[s]);
    id.XsetDeviceGateway(gw[s]);
    id.XsetDeviceDHCPEnabled(second);
    id.XclearAllPresetHash();
    for (unsigned short preset = 0; preset < 200; preset += 9)
        id.XsetDevicePresetHash(preset, tag + "-preset-" + juce::String(preset));
    id.XsetControlPort(second ? 29150 : 19150);
    id.XsetUpdatePort(second ? 29151 : 19151);
    id.XsetDeviceSerialNumber("SN-" + tag);
    id.XsetDeviceLocalPassword(juce::String("typed-" + tag));
    id.XsetDevicePassword(juce::String("secret-" + tag));
    id.XsetDeviceMainBoardVersion("6." + juce::String(s) + "-2.3");
    id.XsetCardID(0, second ? 1002 : 1001);
    id.XsetCardVersion(0, "1." + juce::String(s));
    id.XsetCardID(23, second ? 1024 : 1023);
    id.XsetCardDanteID(second ? 2001 : 2000);
    id.XsetDeviceDante1Mac(mac[1 - s]);
    id.XsetDeviceDante1IP(ip[1 - s]);
    id.XsetDeviceDante2Gateway(gw[1 - s]);
    id.XsetDeviceDNSIP(dns[s]);
    id.XsetDeviceNTPEnabled(second);
    id.XsetDeviceTimeZone(second ? "UTC0" : "CET-1CEST,M3.5.0,M10.5.0/3");
    id.XsetDeviceNetlistSize(second ? 81920 : 40960);
    id.XsetDeviceNetlistHash(tag + "-netlist");
    id.XsetDeviceSchematicHash(tag + "-schematic");
    id.XsetSchedulerHash(tag + "-scheduler");
    id.XsetProjectFileHash(tag + "-project");
    id.XsetDeviceAmpCh1Name("amp-" + tag);
    id.XsetDeviceBTBroadcastName("bt-" + tag);
    id.XsetDeviceTemperature(second ? 61 : 47);
    id.XsetDeviceMemoryUsage(s, s, s, s, s, second ? 90 : 10);
    id.XsetDeviceSamplingRate(second ? DSP_SAMPLING_RATE_96K : DSP_SAMPLING_RATE_48K);
    id.XsetDeviceWanBased(second);
}

/** The fields of setState, each as a text. */
std::vector<std::function<std::string(const XDravikDeviceID&)>> stateFields()
{
    auto text = [](const juce::String& s) { return s.toStdString(); };
    auto hex = [](const Bytes& b) { return std::string(b.begin(), b.end()); };
    return {
        [](auto& d) { return std::to_string(d.XgetDeviceID()); },
        [=](auto& d) { return text(d.XgetDeviceName()); },
        [=](auto& d) { return text(d.XgetDeviceModelName()); },
        [=](auto& d) { return text(d.XgetDeviceVersion()); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceMac(), 6)); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceIP(), 4)) + text(d.XgetDeviceIPString()); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceSubnetMask(), 4)); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceBroadcastIP(), 4)) + text(d.XgetDeviceBroadcastIPString()); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceGateway(), 4)); },
        [](auto& d) { return std::to_string(d.XgetDeviceDHCPEnabled()); },
        [=](auto& d) { return text(d.XgetDevicePresetHash(0) + d.XgetDevicePresetHash(99) + d.XgetDevicePresetHash(198)); },
        [](auto& d) { return std::to_string(d.XgetControlPort()) + "/" + std::to_string(d.XgetUpdatePort()); },
        [=](auto& d) { return text(d.XgetDeviceSerialNumber()); },
        [=](auto& d) { return text(d.XgetDeviceLocalPassword()); },
        [=](auto& d) { return text(d.XgetDevicePassword()); },
        [=](auto& d) { return text(d.XgetDeviceMainBoardVersion()); },
        [=](auto& d) { return std::to_string(d.XgetCardID(0)) + text(d.XgetCardVersion(0)); },
        [](auto& d) { return std::to_string(d.XgetCardID(23)) + "/" + std::to_string(d.XgetCardDanteID()); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceDante1Mac(), 6)) + hex(bytes(d.XgetDeviceDante1IP(), 4)); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceDante2Gateway(), 4)); },
        [=](auto& d) { return hex(bytes(d.XgetDeviceDNSIP(), 4)); },
        [](auto& d) { return std::to_string(d.XgetDeviceNTPEnabled()); },
        [=](auto& d) { return text(d.XgetDeviceTimeZone()); },
        [](auto& d) { return std::to_string(d.XgetDeviceNetlistSize()); },
        [=](auto& d) { return text(d.XgetDeviceNetlistHash()); },
        [=](auto& d) { return text(d.XgetDeviceSchematicHash()); },
        [=](auto& d) { return text(d.XgetSchedulerHash()); },
        [=](auto& d) { return text(d.XgetProjectFileHash()); },
        [=](auto& d) { return text(d.XgetDeviceAmpCh1Name()); },
        [=](auto& d) { return text(d.XgetDeviceBTBroadcastName()); },
        [](auto& d) { return std::to_string(d.XgetDeviceTemperature()); },
        [](auto& d) { return std::to_string(d.XgetDeviceUsedEM2()); },
        [](auto& d) { return std::to_string(static_cast<int>(d.XgetDeviceSamplingRate())); },
        [](auto& d) { return std::to_string(d.XgetDeviceWanBased()); },
    };
}
} // namespace

// A parameter write copies the record of its device while the thread that hears the device
// copies a newer record in. The copy takes every field in one hold of the identity lock, so it
// is the whole record before or the whole record after; a copy made field by field mixed the
// two.
TEST(IdentityRewrite, ACopyMadeWhileTheRecordAlternatesBetweenTwoStatesIsOneOfThem)
{
    XDravikDeviceID first, second, live;
    setState(first, false);
    setState(second, true);
    live.XcopyFromIDObject(&first, false);
    const auto fields = stateFields();
    std::vector<std::string> firstValues, secondValues;
    for (const auto& f : fields)
    {
        firstValues.push_back(f(first));
        secondValues.push_back(f(second));
    }
    for (size_t i = 0; i < fields.size(); ++i)
        ASSERT_NE(firstValues[i], secondValues[i]) << "field " << i << " must tell the two states apart";

    int mixed = 0;
    const int failed = failedChecksWhileWriting(1, 3000,
        [&](int, int round) { live.XcopyFromIDObject(round % 2 == 0 ? &second : &first, false); },
        [&] {
            XDravikDeviceID copy;
            copy.XcopyFromIDObject(&live, false);
            int ofFirst = 0, ofSecond = 0, ofNeither = 0;
            for (size_t i = 0; i < fields.size(); ++i)
            {
                const auto value = fields[i](copy);
                ofFirst += value == firstValues[i];
                ofSecond += value == secondValues[i];
                ofNeither += value != firstValues[i] && value != secondValues[i];
            }
            const bool whole = ofNeither == 0 && (ofFirst == 0 || ofSecond == 0);
            mixed += whole ? 0 : 1;
            // The copy is the same record as the state it holds.
            return whole && copy.XisTheSameID(ofFirst > 0 ? &first : &second);
        });
    EXPECT_EQ(mixed, 0) << "copies that mixed the two states";
    EXPECT_EQ(failed, 0);
    for (size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i](live), firstValues[i]) << "field " << i;
}

namespace
{
/** One of two card configurations: they differ in the Dante card and in the first and the last
    slot, so that a record read half in one and half in the other matches a third one. */
void setCards(XDravikDeviceID& id, bool second)
{
    const int base = second ? 2000 : 1000;
    id.XsetCardDanteID(base + 99);
    id.XsetCardDanteType(static_cast<OrvaneDravikDeviceIOBoardType>(second ? 9 : 8));
    id.XsetCardID(0, base + 1);
    id.XsetCardType(0, static_cast<OrvaneDravikDeviceIOBoardType>(second ? 3 : 2));
    id.XsetCardID(23, base + 24);
    id.XsetCardType(23, static_cast<OrvaneDravikDeviceIOBoardType>(second ? 5 : 4));
}
} // namespace

// The proxy of a device compares the live record's cards with those a device reports while the
// record may be rewritten by a copy. The comparison reads both records in one hold of the
// identity lock, as the copy writes: it sees the cards before or after the copy, never the
// first slot of one state beside the last of the other (which would make a changed card
// configuration look unchanged, or an unchanged one changed).
TEST(IdentityRewrite, CardsComparedWhileTheRecordIsRewrittenAreOneStateOfThem)
{
    XDravikDeviceID first, second, mixedFirstSlot, mixedLastSlot, live;
    setCards(first, false);
    setCards(second, true);
    // Each mix holds one state's Dante card and first slot and the other's last slot.
    setCards(mixedFirstSlot, false);
    mixedFirstSlot.XsetCardID(23, 2024);
    mixedFirstSlot.XsetCardType(23, static_cast<OrvaneDravikDeviceIOBoardType>(5));
    setCards(mixedLastSlot, true);
    mixedLastSlot.XsetCardID(23, 1024);
    mixedLastSlot.XsetCardType(23, static_cast<OrvaneDravikDeviceIOBoardType>(4));
    live.XcopyFromIDObject(&first, false);

    const int failed = failedChecksWhileWriting(1, 20000,
        [&](int, int round) { live.XcopyFromIDObject(round % 2 == 0 ? &second : &first, false); },
        [&] { return ! live.XisTheSameCardConfig(&mixedFirstSlot) && ! live.XisTheSameCardConfig(&mixedLastSlot); });
    EXPECT_EQ(failed, 0) << "comparisons that saw two states at once";
    EXPECT_TRUE(live.XisTheSameCardConfig(&first));
    EXPECT_FALSE(live.XisTheSameCardConfig(&second));
}

// A copy that maps the cards to board objects does so in its own hold of the identity lock:
// a copy taken of the record meanwhile holds the new card types with their mapped IDs, never
// with the IDs the source carried.
TEST(IdentityRewrite, ACopyTakenWhileTheCardsAreMappedHoldsMappedIDs)
{
    XDravikDeviceID reported[2], live;
    for (int i = 0; i < 2; ++i)
        for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
            reported[i].XsetCardType(slot, static_cast<OrvaneDravikDeviceIOBoardType>(i == 0 ? 2 : 3)); // IDs 0
    const auto boardOf = [](OrvaneDravikDeviceIOBoardType type) { return 5000 + static_cast<int>(type); };
    live.XcopyFromIDObjectMappingCards(&reported[0], true, boardOf);

    const int failed = failedChecksWhileWriting(1, 5000,
        [&](int, int round) { live.XcopyFromIDObjectMappingCards(&reported[(round + 1) % 2], true, boardOf); },
        [&] {
            XDravikDeviceID copy;
            copy.XcopyFromIDObject(&live, false);
            const auto ids = copy.XgetCardIDs();
            for (unsigned int slot = 0; slot < XDravikDeviceID::C_cardSlotCount; ++slot)
                if (ids.slots[slot] != boardOf(copy.XgetCardType(slot)))
                    return false;
            return ids.dante == boardOf(copy.XgetCardDanteType());
        });
    EXPECT_EQ(failed, 0) << "copies holding card types beside IDs not mapped for them";
    EXPECT_EQ(live.XgetCardID(7), 5002); // the last round copied the first report in
    EXPECT_EQ(live.XgetCardIDs().dante, 5000);
}
