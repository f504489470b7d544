/*
 * Checks how an XDravikDeviceID compares, copies, goes to XML and back, and behaves when other
 * threads or a forked child use it. fill() gives an identity one known state, and probes() lists
 * single-field changes from that state with the outcome expected of comparison, copy and load, so
 * the field tests run one table through all three. The XML tests pin exact text and order, then
 * load odd values over a filled identity to show what a load resets. The last tests set a writer
 * thread against reads, or hold the text lock across a fork. A new field needs a value in fill()
 * and a row in probes().
 */
#include "identity/XDravikDeviceID.h"
#include "IdentityXmlTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace dravik::test::identity;
using Bytes = std::vector<unsigned char>;

namespace
{
// The exact text of an untouched identity, down to the line break before the element and the one
// before its closing tag. It fixes which attributes are written even when zero, off or empty
// (SCH_HASH, NETLIST_SIZE, NTP as FALSE); those a filled identity adds, such as CONTROL_PORT,
// REMOTE or TIMEZONE, are absent here because their values are zero, false or empty.
const char* const kNewIdentityElement =
    "\n<DEVICE_DRAVIK ID=\"0\" MAC=\"00-00-00-00-00-00\" IP=\"0.0.0.0\" GATEWAY=\"0.0.0.0\""
    " SUBNET_MASK=\"0.0.0.0\" DHCP=\"1\""
    " LAST_RECALLED_PRESET=\"0\" UNINIT=\"0\""
    " DANTE_MAC_1=\"00-00-00-00-00-00\" DANTE_IP_1=\"0.0.0.0\" DANTE_GATEWAY_1=\"0.0.0.0\""
    " DANTE_SUBNET_1=\"0.0.0.0\" DANTE_DHCP_1=\"1\""
    " DANTE_MAC_2=\"00-00-00-00-00-00\" DANTE_IP_2=\"0.0.0.0\" DANTE_GATEWAY_2=\"0.0.0.0\""
    " DANTE_SUBNET_2=\"0.0.0.0\" DANTE_DHCP_2=\"1\""
    " DNS_IP=\"0.0.0.0\" NTP=\"FALSE\" SCHEDULER=\"FALSE\" SCH_HASH=\"\" CONTROLLER=\"FALSE\""
    " CTL_HASH=\"\" PRJ_HASH=\"\" LR_HASH=\"\" NETLIST_SIZE=\"0\" NETLIST_HASH=\"\""
    " SCHEMATIC_SIZE=\"0\" SCHEMATIC_HASH=\"\" SAMPLING_RATE=\"0\">\n</DEVICE_DRAVIK>";

// The two Dante interfaces get addresses that differ from each other and from the main MAC in
// fill(), so a value stored or written under the wrong interface shows up as a mismatch.
const unsigned char kD1Mac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x01 };
const unsigned char kD2Mac[6] = { 0x00, 0x1D, 0xC1, 0x00, 0x00, 0x02 };

/** Every field set to a value other than its default. */
void fill(XDravikDeviceID& id)
{
    // The numbers here are repeated as text in FilledIdentityWritesItsAttributesInOrder and in
    // several later checks, so a change to one of them has to be made there too. The device ID is
    // the MAC read as one number: 0x001DC1102030 is 127793111088, which is how the ID attribute
    // shows it.
    const unsigned char mac[6] = { 0x00, 0x1D, 0xC1, 0x10, 0x20, 0x30 };
    const unsigned char ip[4] = { 192, 168, 10, 50 };
    const unsigned char mask[4] = { 255, 255, 255, 0 };
    const unsigned char gateway[4] = { 192, 168, 10, 1 };
    id.XsetDeviceID(0x001DC1102030ULL);
    id.XsetDeviceName(juce::String("Stage Left"));
    id.XsetDeviceModelName(juce::String("DVK-1616"));
    id.XsetDeviceVersion(juce::String("4.1.2"));
    id.XsetDeviceMac(mac);
    id.XsetDeviceIP(ip);
    id.XsetDeviceGateway(gateway);
    id.XsetDeviceSubnetMask(mask);
    id.XsetDeviceDHCPEnabled(false);
    id.XsetDevicePresetHash(3, "hash3");

    // Each address, gateway and mask of interface 1 differs from its counterpart on interface 2,
    // so crossed setters, getters or attributes can't cancel out.
    const unsigned char d1ip[4] = { 169, 254, 1, 10 }, d1gw[4] = { 169, 254, 1, 1 }, d1mask[4] = { 255, 255, 0, 0 };
    const unsigned char d2ip[4] = { 169, 254, 2, 10 }, d2gw[4] = { 169, 254, 2, 1 }, d2mask[4] = { 255, 255, 255, 0 };
    const unsigned char dns[4] = { 8, 8, 8, 8 };
    id.XsetControlPort(19150);
    id.XsetUpdatePort(19151);
    id.XsetDeviceSerialNumber("SN-0042");
    // Wrapped in juce::String to pick that overload; a bare literal would go to the const char*
    // one, which keeps at most eight bytes.
    id.XsetDeviceLocalPassword(juce::String("typed"));
    id.XsetDevicePassword(juce::String("secret"));
    id.XsetDeviceUpgradeError(4);
    // Zero is the changed value here, because a new identity starts with a DSP status of 1; the
    // upgrade error above likewise moves away from its start value of 255.
    id.XsetDeviceDSPStatus(0);
    id.XsetDeviceLastRecalledPreset(17);
    id.XsetDeviceUninitializedFlag(1);
    id.XsetDeviceSamplingRate(DSP_SAMPLING_RATE_96K);
    id.XsetDeviceSupportQuilletRecovery(true);
    id.XsetDeviceSupport3rdPartyControl(true);
    id.XsetCardDanteID(2000);
    // The board types are plain numbers cast to the enum, since the number is what CARD_DANTETYPE
    // and CARDTYPE_n carry in the XML.
    id.XsetCardDanteType(static_cast<OrvaneDravikDeviceIOBoardType>(7));
    // Slots 0 and 23 are the two ends of the 24 slots, so a loop that starts late or stops early
    // loses one of them. In XML the slots count from 1: these become CARD_1 and CARD_24. The slots
    // between stay empty, which the "card in a new slot" probe and the card configuration test
    // rely on.
    id.XsetCardID(0, 1001);
    id.XsetCardType(0, static_cast<OrvaneDravikDeviceIOBoardType>(3));
    id.XsetCardVersion(0, "1.2");
    id.XsetCardID(23, 1024);
    id.XsetCardType(23, static_cast<OrvaneDravikDeviceIOBoardType>(22));
    id.XsetCardVersion(23, "2.0");
    id.XsetDeviceMainBoardVersion("6.1-2.3");
    id.XsetDeviceDante1Mac(kD1Mac);
    id.XsetDeviceDante1IP(d1ip);
    id.XsetDeviceDante1Gateway(d1gw);
    id.XsetDeviceDante1SubnetMask(d1mask);
    id.XsetDeviceDante1DHCPEnabled(false);
    id.XsetDeviceDante2Mac(kD2Mac);
    id.XsetDeviceDante2IP(d2ip);
    id.XsetDeviceDante2Gateway(d2gw);
    id.XsetDeviceDante2SubnetMask(d2mask);
    id.XsetDeviceDante2DHCPEnabled(false);
    id.XsetDeviceClock("2024-05-01 10:00:00");
    id.XsetDeviceDNSIP(dns);
    id.XsetDeviceNTPEnabled(true);
    id.XsetDeviceTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    id.XsetDeviceNetlistSize(40960);
    id.XsetDeviceNetlistHash("0123456789abcdef0123456789abcdef");
    id.XsetDeviceSchematicSize(2048);
    id.XsetDeviceSchematicHash("fedcba9876543210fedcba9876543210");
    // Six different numbers, so that two counters swapped on the way in or out would be seen; the
    // memory probe changes the sixth alone.
    id.XsetDeviceMemoryUsage(11, 12, 13, 14, 15, 16);
    id.XsetDeviceTemperature(47);
    id.XsetDeviceDSPWriteErrorCount(2);
    id.XsetDeviceBTEnable(true);
    id.XsetDeviceBTBroadcastName("Room BT");
    id.XsetDeviceBTPairing(true);
    id.XsetDeviceBTLedEnable(true);
    id.XsetDeviceBTConnectionMode(BT_CONNECT_MODE_RECONNECT);
    id.XsetDeviceBTSupportedProfile(BT_PROFILE_HFP_A2DP_AVRCP);
    id.XsetDeviceBTPINEnable(true);
    id.XsetDeviceBTPinCode("1234");
    id.XsetDeviceUSBEnable(true);
    id.XsetDeviceUSBName("Room USB");
    id.XsetDeviceUSBConnectionType(USB_CONNECTION_LINE_IN_OUT);
    id.XsetDeviceAmpMicName("Mic");
    id.XsetDeviceAmpMicStatus(1);
    id.XsetDeviceAmpCh1Name("Ch1");
    id.XsetDeviceAmpCh2AutoStatus(2);
    id.XsetDeviceAmpCh3ConfStatus(3);
    id.XsetDeviceAmpCh4Test(4);
    id.XsetDeviceAmpCh1Impedance(8);
    id.XsetDeviceAmpCh4Mute(true);
    id.XsetDeviceAmpTestTone(5);
    id.XsetDeviceAmpTestVolume(6);
    id.XsetDeviceAmpStartTest(1);
    id.XsetDeviceAmpInputPower(230);
    id.XsetDeviceAmpStandby(true);
    id.XsetDeviceAmpMasterMute(true);
    id.XsetSchedulerEnable(true);
    id.XsetControllerEnable(true);
    id.XsetSchedulerHash("sch");
    id.XsetControllerHash("ctl");
    id.XsetProjectFileHash("prj");
    id.XsetLorrinConfigHash("lr");
    id.XsetDeviceUpgrading(true);
    id.XsetDeviceWanBased(true);
}

// What a save followed by a load does to a field. Loaded fields come back with the written value;
// for the other two kinds the loading identity must keep what it had before, so the load test
// treats them alike.
enum class Saved
{
    Loaded,      // written and read back
    WrittenOnly, // written, but a load leaves the field alone
    No           // never written
};

// When XcopyFromIDObject takes a field, depending on its skipHashes argument. UnlessSkippingHashes
// also covers fields that aren't hashes themselves, such as the netlist and schematic sizes and
// the scheduler and controller flags.
enum class Copied
{
    Always,
    UnlessSkippingHashes,
    Never
};

/** One field of the identity: a change away from fill(), how to tell two identities apart in
    it, and what comparison, copy and XML do with it. */
struct Probe
{
    // Names the field in the failure trace, since many probes run through the same assertions.
    const char* what;
    // Must leave the field different from what fill() put there. Where fill() sets nothing, as for
    // the amp ch4 name, the change moves it away from its default instead.
    std::function<void(XDravikDeviceID&)> change;
    // Looks at this one field alone, so it can tell whether a copy or load touched it even when
    // XisTheSameID ignores the field.
    std::function<bool(const XDravikDeviceID&, const XDravikDeviceID&)> equal;
    // Whether a difference in this field alone makes XisTheSameID answer false. It is independent
    // of the copy rule: the upgrading flag is compared but not copied, and the temperature is
    // copied but not compared.
    bool compared;
    Copied copied;
    Saved saved;
};

// A macro rather than a pointer to member, because the getter is pasted with its arguments after
// a. and b.; that lets XgetCardID(23) name one slot.
#define SAME_VALUE(getter) [](const XDravikDeviceID& a, const XDravikDeviceID& b) { return a.getter == b.getter; }

// Values found nowhere in fill(), so setting an address or mask to them is sure to be a change.
const unsigned char kOther4[4] = { 10, 9, 8, 7 };
const unsigned char kOther6[6] = { 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF };

// The table behind the field tests. It holds the fields that the Dravik identity adds; the ID,
// name, MAC, IP and preset hashes belong to the base part and have no row. The copy test across
// families depends on that: it changes the base part and expects every row to stay equal.
const std::vector<Probe>& probes()
{
    using C = Copied;
    using S = Saved;
    // Built on the first call and shared after that. Some changes are deliberately small: the
    // device password goes from "secret" to "Secret", so a comparison that ignores case fails, and
    // the clock moves by one second. A row's three outcomes are the contract of the identity; a
    // field that changes its rule has to change its row.
    static const std::vector<Probe> list = {
        { "control port", [](auto& id) { id.XsetControlPort(5000); }, SAME_VALUE(XgetControlPort()), true, C::Always, S::Loaded },
        { "update port", [](auto& id) { id.XsetUpdatePort(5001); }, SAME_VALUE(XgetUpdatePort()), true, C::Always, S::Loaded },
        { "serial number", [](auto& id) { id.XsetDeviceSerialNumber("SN-1"); }, SAME_VALUE(XgetDeviceSerialNumber()), true, C::Always, S::Loaded },
        { "local password", [](auto& id) { id.XsetDeviceLocalPassword(juce::String("other")); }, SAME_VALUE(XgetDeviceLocalPassword()), false, C::Always, S::Loaded },
        { "device password", [](auto& id) { id.XsetDevicePassword(juce::String("Secret")); }, SAME_VALUE(XgetDevicePassword()), true, C::Always, S::Loaded },
        { "upgrade error", [](auto& id) { id.XsetDeviceUpgradeError(9); }, SAME_VALUE(XgetDeviceUpgradeError()), false, C::Never, S::No },
        { "dsp status", [](auto& id) { id.XsetDeviceDSPStatus(7); }, SAME_VALUE(XgetDeviceDSPStatus()), false, C::Never, S::No },
        { "last recalled preset", [](auto& id) { id.XsetDeviceLastRecalledPreset(3); }, SAME_VALUE(XgetDeviceLastRecalledPreset()), false, C::Never, S::WrittenOnly },
        { "uninitialised", [](auto& id) { id.XsetDeviceUninitializedFlag(0); }, SAME_VALUE(XgetDeviceUninitializedFlag()), false, C::Never, S::WrittenOnly },
        { "sampling rate", [](auto& id) { id.XsetDeviceSamplingRate(DSP_SAMPLING_RATE_192K); }, SAME_VALUE(XgetDeviceSamplingRate()), true, C::Always, S::Loaded },
        { "quillet recovery", [](auto& id) { id.XsetDeviceSupportQuilletRecovery(false); }, SAME_VALUE(XgetDeviceSupportQuilletRecovery()), true, C::Always, S::Loaded },
        { "3rd-party control", [](auto& id) { id.XsetDeviceSupport3rdPartyControl(false); }, SAME_VALUE(XgetDeviceSupport3rdPartyControl()), true, C::Always, S::Loaded },
        { "dante card id", [](auto& id) { id.XsetCardDanteID(2001); }, SAME_VALUE(XgetCardDanteID()), true, C::Always, S::Loaded },
        { "dante card type", [](auto& id) { id.XsetCardDanteType(static_cast<OrvaneDravikDeviceIOBoardType>(8)); }, SAME_VALUE(XgetCardDanteType()), true, C::Always, S::Loaded },
        { "card id", [](auto& id) { id.XsetCardID(23, 1025); }, SAME_VALUE(XgetCardID(23)), true, C::Always, S::Loaded },
        { "card type", [](auto& id) { id.XsetCardType(0, static_cast<OrvaneDravikDeviceIOBoardType>(4)); }, SAME_VALUE(XgetCardType(0)), true, C::Always, S::Loaded },
        { "card version", [](auto& id) { id.XsetCardVersion(0, "1.3"); }, SAME_VALUE(XgetCardVersion(0)), true, C::Always, S::Loaded },
        { "card in a new slot", [](auto& id) { id.XsetCardID(11, 77); }, SAME_VALUE(XgetCardID(11)), true, C::Always, S::Loaded },
        { "main-board version", [](auto& id) { id.XsetDeviceMainBoardVersion("6.2-2.3"); }, SAME_VALUE(XgetDeviceMainBoardVersion()), true, C::Always, S::Loaded },
        { "dante 1 mac", [](auto& id) { id.XsetDeviceDante1Mac(kOther6); }, SAME_VALUE(XgetDeviceDante1Mac()), true, C::Always, S::Loaded },
        { "dante 1 ip", [](auto& id) { id.XsetDeviceDante1IP(kOther4); }, SAME_VALUE(XgetDeviceDante1IP()), true, C::Always, S::Loaded },
        { "dante 1 gateway", [](auto& id) { id.XsetDeviceDante1Gateway(kOther4); }, SAME_VALUE(XgetDeviceDante1Gateway()), true, C::Always, S::Loaded },
        { "dante 1 mask", [](auto& id) { id.XsetDeviceDante1SubnetMask(kOther4); }, SAME_VALUE(XgetDeviceDante1SubnetMask()), true, C::Always, S::Loaded },
        { "dante 1 dhcp", [](auto& id) { id.XsetDeviceDante1DHCPEnabled(true); }, SAME_VALUE(XgetDeviceDante1DHCPEnabled()), true, C::Always, S::Loaded },
        { "dante 2 mac", [](auto& id) { id.XsetDeviceDante2Mac(kOther6); }, SAME_VALUE(XgetDeviceDante2Mac()), true, C::Always, S::Loaded },
        { "dante 2 ip", [](auto& id) { id.XsetDeviceDante2IP(kOther4); }, SAME_VALUE(XgetDeviceDante2IP()), true, C::Always, S::Loaded },
        { "dante 2 gateway", [](auto& id) {
              unsigned char gw[4] = { 169, 254, 2, 2 }; // one byte away
              id.XsetDeviceDante2Gateway(gw);
          }, SAME_VALUE(XgetDeviceDante2Gateway()), true, C::Always, S::Loaded },
        { "dante 2 mask", [](auto& id) { id.XsetDeviceDante2SubnetMask(kOther4); }, SAME_VALUE(XgetDeviceDante2SubnetMask()), true, C::Always, S::Loaded },
        { "dante 2 dhcp", [](auto& id) { id.XsetDeviceDante2DHCPEnabled(true); }, SAME_VALUE(XgetDeviceDante2DHCPEnabled()), true, C::Always, S::Loaded },
        { "clock", [](auto& id) { id.XsetDeviceClock("2024-05-01 10:00:01"); }, SAME_VALUE(XgetDeviceClock()), false, C::Never, S::No },
        { "dns", [](auto& id) { id.XsetDeviceDNSIP(kOther4); }, SAME_VALUE(XgetDeviceDNSIP()), true, C::Always, S::Loaded },
        { "ntp", [](auto& id) { id.XsetDeviceNTPEnabled(false); }, SAME_VALUE(XgetDeviceNTPEnabled()), true, C::Always, S::Loaded },
        { "time zone", [](auto& id) { id.XsetDeviceTimeZone("UTC0"); }, SAME_VALUE(XgetDeviceTimeZone()), true, C::Always, S::Loaded },
        { "netlist size", [](auto& id) { id.XsetDeviceNetlistSize(1); }, SAME_VALUE(XgetDeviceNetlistSize()), false, C::UnlessSkippingHashes, S::Loaded },
        { "netlist hash", [](auto& id) { id.XsetDeviceNetlistHash("x"); }, SAME_VALUE(XgetDeviceNetlistHash()), false, C::UnlessSkippingHashes, S::Loaded },
        { "schematic size", [](auto& id) { id.XsetDeviceSchematicSize(1); }, SAME_VALUE(XgetDeviceSchematicSize()), false, C::UnlessSkippingHashes, S::Loaded },
        { "schematic hash", [](auto& id) { id.XsetDeviceSchematicHash("x"); }, SAME_VALUE(XgetDeviceSchematicHash()), false, C::UnlessSkippingHashes, S::Loaded },
        { "memory usage", [](auto& id) { id.XsetDeviceMemoryUsage(11, 12, 13, 14, 15, 99); }, SAME_VALUE(XgetDeviceUsedEM2()), false, C::Always, S::No },
        { "temperature", [](auto& id) { id.XsetDeviceTemperature(80); }, SAME_VALUE(XgetDeviceTemperature()), false, C::Always, S::No },
        { "dsp write errors", [](auto& id) { id.XsetDeviceDSPWriteErrorCount(9); }, SAME_VALUE(XgetDeviceDSPWriteErrorCount()), false, C::Never, S::No },
        { "bt enable", [](auto& id) { id.XsetDeviceBTEnable(false); }, SAME_VALUE(XgetDeviceBTEnable()), false, C::Always, S::No },
        { "bt name", [](auto& id) { id.XsetDeviceBTBroadcastName("x"); }, SAME_VALUE(XgetDeviceBTBroadcastName()), false, C::Always, S::No },
        { "bt pairing", [](auto& id) { id.XsetDeviceBTPairing(false); }, SAME_VALUE(XgetDeviceBTPairing()), false, C::Always, S::No },
        { "bt led", [](auto& id) { id.XsetDeviceBTLedEnable(false); }, SAME_VALUE(XgetDeviceBTLedEnable()), false, C::Always, S::No },
        { "bt mode", [](auto& id) { id.XsetDeviceBTConnectionMode(BT_CONNECT_MODE_MANUAL); }, SAME_VALUE(XgetDeviceBTConnectionMode()), false, C::Always, S::No },
        { "bt profile", [](auto& id) { id.XsetDeviceBTSupportedProfile(BT_PROFILE_HFP); }, SAME_VALUE(XgetDeviceBTSupportedProfile()), false, C::Always, S::No },
        { "bt pin enable", [](auto& id) { id.XsetDeviceBTPINEnable(false); }, SAME_VALUE(XgetDeviceBTPINEnable()), false, C::Always, S::No },
        { "bt pin", [](auto& id) { id.XsetDeviceBTPinCode("0000"); }, SAME_VALUE(XgetDeviceBTPinCode()), false, C::Always, S::No },
        { "usb enable", [](auto& id) { id.XsetDeviceUSBEnable(false); }, SAME_VALUE(XgetDeviceUSBEnable()), false, C::Always, S::No },
        { "usb name", [](auto& id) { id.XsetDeviceUSBName("x"); }, SAME_VALUE(XgetDeviceUSBName()), false, C::Always, S::No },
        { "usb type", [](auto& id) { id.XsetDeviceUSBConnectionType(USB_CONNECTION_SPEAKERPHONE_PC_AEC); }, SAME_VALUE(XgetDeviceUSBConnectionType()), false, C::Always, S::No },
        { "amp mic name", [](auto& id) { id.XsetDeviceAmpMicName("x"); }, SAME_VALUE(XgetDeviceAmpMicName()), false, C::Always, S::No },
        { "amp mic status", [](auto& id) { id.XsetDeviceAmpMicStatus(0); }, SAME_VALUE(XgetDeviceAmpMicStatus()), false, C::Always, S::No },
        { "amp ch1 name", [](auto& id) { id.XsetDeviceAmpCh1Name("x"); }, SAME_VALUE(XgetDeviceAmpCh1Name()), false, C::Always, S::No },
        { "amp ch4 name", [](auto& id) { id.XsetDeviceAmpCh4Name("x"); }, SAME_VALUE(XgetDeviceAmpCh4Name()), false, C::Always, S::No },
        { "amp ch2 auto", [](auto& id) { id.XsetDeviceAmpCh2AutoStatus(0); }, SAME_VALUE(XgetDeviceAmpCh2AutoStatus()), false, C::Always, S::No },
        { "amp ch3 conf", [](auto& id) { id.XsetDeviceAmpCh3ConfStatus(0); }, SAME_VALUE(XgetDeviceAmpCh3ConfStatus()), false, C::Always, S::No },
        { "amp ch4 test", [](auto& id) { id.XsetDeviceAmpCh4Test(0); }, SAME_VALUE(XgetDeviceAmpCh4Test()), false, C::Always, S::No },
        { "amp ch1 impedance", [](auto& id) { id.XsetDeviceAmpCh1Impedance(4); }, SAME_VALUE(XgetDeviceAmpCh1Impedance()), false, C::Always, S::No },
        { "amp ch2 impedance", [](auto& id) { id.XsetDeviceAmpCh2Impedance(4); }, SAME_VALUE(XgetDeviceAmpCh2Impedance()), false, C::Always, S::No },
        { "amp ch4 mute", [](auto& id) { id.XsetDeviceAmpCh4Mute(false); }, SAME_VALUE(XgetDeviceAmpCh4Mute()), false, C::Always, S::No },
        { "amp ch3 mute", [](auto& id) { id.XsetDeviceAmpCh3Mute(true); }, SAME_VALUE(XgetDeviceAmpCh3Mute()), false, C::Always, S::No },
        { "amp test tone", [](auto& id) { id.XsetDeviceAmpTestTone(0); }, SAME_VALUE(XgetDeviceAmpTestTone()), false, C::Always, S::No },
        { "amp test volume", [](auto& id) { id.XsetDeviceAmpTestVolume(0); }, SAME_VALUE(XgetDeviceAmpTestVolume()), false, C::Always, S::No },
        { "amp start test", [](auto& id) { id.XsetDeviceAmpStartTest(0); }, SAME_VALUE(XgetDeviceAmpStartTest()), false, C::Always, S::No },
        { "amp input power", [](auto& id) { id.XsetDeviceAmpInputPower(0); }, SAME_VALUE(XgetDeviceAmpInputPower()), false, C::Always, S::No },
        { "amp standby", [](auto& id) { id.XsetDeviceAmpStandby(false); }, SAME_VALUE(XgetDeviceAmpStandby()), false, C::Always, S::No },
        { "amp master mute", [](auto& id) { id.XsetDeviceAmpMasterMute(false); }, SAME_VALUE(XgetDeviceAmpMasterMute()), false, C::Always, S::No },
        { "scheduler", [](auto& id) { id.XsetSchedulerEnable(false); }, SAME_VALUE(XgetSchedulerEnable()), false, C::UnlessSkippingHashes, S::Loaded },
        { "controller", [](auto& id) { id.XsetControllerEnable(false); }, SAME_VALUE(XgetControllerEnable()), false, C::UnlessSkippingHashes, S::Loaded },
        { "scheduler hash", [](auto& id) { id.XsetSchedulerHash("x"); }, SAME_VALUE(XgetSchedulerHash()), false, C::UnlessSkippingHashes, S::Loaded },
        { "controller hash", [](auto& id) { id.XsetControllerHash("x"); }, SAME_VALUE(XgetControllerHash()), false, C::UnlessSkippingHashes, S::Loaded },
        { "project hash", [](auto& id) { id.XsetProjectFileHash("x"); }, SAME_VALUE(XgetProjectFileHash()), false, C::UnlessSkippingHashes, S::Loaded },
        { "lorrin hash", [](auto& id) { id.XsetLorrinConfigHash("x"); }, SAME_VALUE(XgetLorrinConfigHash()), false, C::UnlessSkippingHashes, S::Loaded },
        { "upgrading", [](auto& id) { id.XsetDeviceUpgrading(false); }, SAME_VALUE(XgetDeviceUpgrading()), true, C::Never, S::Loaded },
        { "wan based", [](auto& id) { id.XsetDeviceWanBased(false); }, SAME_VALUE(XgetDeviceWanBased()), true, C::Always, S::Loaded },
    };
    return list;
}

// Adds nothing to the base, so it has a base part and no Dravik fields. It stands in for an
// identity of some other family in the comparison and copy tests.
class OtherFamilyID : public XDeviceID
{
};

// Makes an element from the attribute text alone, for tests that care about single values. The
// text goes into the tag unescaped, so it must be valid XML; callers check the result for null
// before they use it.
std::unique_ptr<juce::XmlElement> element(const char* attributes)
{
    return parse(std::string("<DEVICE_DRAVIK ") + attributes + "/>");
}
} // namespace

// ---- Comparison, copy and XML of every field ------------------------------------------------

TEST(DravikIdentityFields, EachFieldTakesItsPartInComparison)
{
    // New identities are made for every probe, so that one change can't hide or cause the result
    // of the next.
    for (const auto& p : probes())
    {
        SCOPED_TRACE(p.what);
        XDravikDeviceID a, b;
        fill(a);
        fill(b);
        // Both start out equal, so a difference found below can only come from the one change.
        ASSERT_TRUE(a.XisTheSameID(&b));
        p.change(b);
        // Without this check, a change that did nothing would let the rows that aren't compared
        // pass for no reason.
        ASSERT_FALSE(p.equal(a, b)) << "the change must change the field";
        // Asked in both directions, because each side runs the comparison with itself as the
        // reference; a rule kept on one side only would show here.
        EXPECT_EQ(a.XisTheSameID(&b), ! p.compared);
        EXPECT_EQ(b.XisTheSameID(&a), ! p.compared);
    }
}

TEST(DravikIdentityFields, CopyTakesEachFieldAsItsRuleSays)
{
    // With hashes skipped, the netlist size must stay at the target's 40960 although the source
    // says 1; without skipping it must become 1. The control port becomes 5000 both times.
    for (bool skipHashes : { true, false })
    {
        for (const auto& p : probes())
        {
            SCOPED_TRACE(std::string(p.what) + (skipHashes ? " (skipping hashes)" : ""));
            // Source and target differ in the probed field alone, and before keeps the target's
            // state from ahead of the copy, as the target itself is overwritten.
            XDravikDeviceID source, target, before;
            fill(source);
            p.change(source);
            fill(target);
            fill(before);

            target.XcopyFromIDObject(&source, skipHashes);

            const bool taken = p.copied == Copied::Always || (p.copied == Copied::UnlessSkippingHashes && ! skipHashes);
            // Checked against both sides: the field must match the source exactly when it was
            // taken, and the old target exactly when it wasn't. This also catches a field that
            // ends up as neither, such as one reset to its default.
            EXPECT_EQ(p.equal(target, source), taken);
            EXPECT_EQ(p.equal(target, before), ! taken);
        }
    }
}

TEST(DravikIdentityFields, SavedFieldsLoadBackAndTheOthersKeepTheLoadingIdentitysValues)
{
    XDravikDeviceID written;
    fill(written);
    auto saved = writeElement(written);
    ASSERT_TRUE(saved.ok);
    // Parsed once and loaded into a new identity for each probe; the text comes from an unchanged
    // fill(), so it holds the original value of every saved field.
    auto e = parse(saved.text);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getTagName(), "DEVICE_DRAVIK");

    for (const auto& p : probes())
    {
        SCOPED_TRACE(p.what);
        // Both get the same change, and only loaded goes through the load. changed then shows what
        // a field looks like when the load left it alone.
        XDravikDeviceID loaded, changed;
        fill(loaded);
        p.change(loaded);
        fill(changed);
        p.change(changed);

        ASSERT_TRUE(loaded.XloadDeviceIDXML(e.get()));
        // The control port starts at 5000 and must come back as the written 19150. The last
        // recalled preset starts at 3 and must still be 3, although the XML carries 17, because it
        // is written but not read.
        if (p.saved == Saved::Loaded)
            EXPECT_TRUE(p.equal(loaded, written));
        else
            EXPECT_TRUE(p.equal(loaded, changed));
    }

    // From defaults instead of a filled state: the load alone must supply every field that the
    // comparison looks at. Fields that aren't loaded, such as the clock, still differ from the
    // written identity, but the comparison ignores them. The preset hash is checked by itself
    // because no probe covers it.
    XDravikDeviceID fresh;
    ASSERT_TRUE(fresh.XloadDeviceIDXML(e.get()));
    EXPECT_TRUE(fresh.XisTheSameID(&written));
    EXPECT_EQ(fresh.XgetDevicePresetHash(3), "hash3");
}

// ---- XML ------------------------------------------------------------------------------------

TEST(DravikIdentityXml, NewIdentityWritesTheBaseAndTheAlwaysWrittenAttributes)
{
    XDravikDeviceID id;
    auto written = writeElement(id);
    EXPECT_TRUE(written.ok);
    EXPECT_EQ(written.text, kNewIdentityElement);

    // Reloaded, both Dante interfaces keep DHCP on and the text is the same again.
    XDravikDeviceID loaded;
    // Turned off first, so that finding it on again proves the load set it from DANTE_DHCP_1
    // rather than the default having stayed.
    loaded.XsetDeviceDante1DHCPEnabled(false);
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_TRUE(loaded.XgetDeviceDante1DHCPEnabled());
    EXPECT_TRUE(loaded.XgetDeviceDante2DHCPEnabled());
    EXPECT_EQ(writeElement(loaded).text, kNewIdentityElement);
}

TEST(DravikIdentityXml, FilledIdentityWritesItsAttributesInOrder)
{
    XDravikDeviceID id;
    fill(id);
    // A slot with a type and a version but no card ID is not saved.
    id.XsetCardType(5, static_cast<OrvaneDravikDeviceIOBoardType>(9));
    // Only the ID decides whether a slot is saved: with the ID of slot 5 at 0, no attribute with
    // the number 6 may appear in the list below, though the slot has a type and a version.
    id.XsetCardVersion(5, "9.9");
    auto e = parse(writeElement(id).text);
    ASSERT_NE(e, nullptr);

    // Compared as a sequence, so order counts as well as content. Two notations for flags live
    // side by side: the DHCP attributes are 0 or 1, the others here TRUE or FALSE. The card series
    // runs by slot with the Dante card after it, and CARD_VER_n follows its own slot's type.
    std::vector<std::pair<std::string, std::string>> expected = {
        { "ID", "127793111088" },
        { "NAME", "Stage Left" },
        { "MODEL_NAME", "DVK-1616" },
        { "VERSION", "4.1.2" },
        { "MAC", "00-1D-C1-10-20-30" },
        { "IP", "192.168.10.50" },
        { "GATEWAY", "192.168.10.1" },
        { "SUBNET_MASK", "255.255.255.0" },
        { "DHCP", "0" },
        { "PRESET_HASH_3", "hash3" },
        { "CONTROL_PORT", "19150" },
        { "UPDATE_PORT", "19151" },
        { "SERIAL_NO", "SN-0042" },
        { "LOCAL_PASS", "typed" },
        { "PASSWORD0", "secret" },
        { "MAIN_VER", "6.1-2.3" },
        { "LAST_RECALLED_PRESET", "17" },
        { "UNINIT", "1" },
        { "DANTE_MAC_1", "00-1D-C1-00-00-01" },
        { "DANTE_IP_1", "169.254.1.10" },
        { "DANTE_GATEWAY_1", "169.254.1.1" },
        { "DANTE_SUBNET_1", "255.255.0.0" },
        { "DANTE_DHCP_1", "0" },
        { "DANTE_MAC_2", "00-1D-C1-00-00-02" },
        { "DANTE_IP_2", "169.254.2.10" },
        { "DANTE_GATEWAY_2", "169.254.2.1" },
        { "DANTE_SUBNET_2", "255.255.255.0" },
        { "DANTE_DHCP_2", "0" },
        { "DNS_IP", "8.8.8.8" },
        { "REMOTE", "TRUE" },
        { "NTP", "TRUE" },
        { "TIMEZONE", "CET-1CEST,M3.5.0,M10.5.0/3" },
        { "SCHEDULER", "TRUE" },
        { "SCH_HASH", "sch" },
        { "CONTROLLER", "TRUE" },
        { "CTL_HASH", "ctl" },
        { "PRJ_HASH", "prj" },
        { "LR_HASH", "lr" },
        { "NETLIST_SIZE", "40960" },
        { "NETLIST_HASH", "0123456789abcdef0123456789abcdef" },
        { "SCHEMATIC_SIZE", "2048" },
        { "SCHEMATIC_HASH", "fedcba9876543210fedcba9876543210" },
        { "SAMPLING_RATE", "1" },
        { "QUILLET_RECOVERY", "TRUE" },
        { "TRD_PARTY_CTL", "TRUE" },
        { "UPGRADING", "TRUE" },
        { "CARD_1", "1001" },
        { "CARDTYPE_1", "3" },
        { "CARD_VER_1", "1.2" },
        { "CARD_24", "1024" },
        { "CARDTYPE_24", "22" },
        { "CARD_VER_24", "2.0" },
        { "CARD_DANTE", "2000" },
        { "CARD_DANTETYPE", "7" },
    };
    EXPECT_EQ(attributesOf(*e), expected);

    // The loading identity already holds a type and version in slot 5. As the element has no
    // attributes for that slot, the load must clear them instead of leaving remains of the old
    // card.
    XDravikDeviceID loaded;
    loaded.XsetCardType(5, static_cast<OrvaneDravikDeviceIOBoardType>(9));
    loaded.XsetCardVersion(5, "9.9");
    ASSERT_TRUE(loaded.XloadDeviceIDXML(e.get()));
    EXPECT_EQ(loaded.XgetCardType(5), 0);
    EXPECT_EQ(loaded.XgetCardVersion(5), "");
}

TEST(DravikIdentityXml, AttributeValuesLoadAsTheirFieldsHoldThem)
{
    // Attributes to load and what the fields must hold afterwards. Each case is loaded over a
    // filled identity, so a field that reads zero or empty was reset by the load and didn't just
    // start out that way.
    struct Case
    {
        const char* attributes;
        std::function<void(const XDravikDeviceID&)> check;
    };
    const unsigned char d2[6] = { 0x00, 0x1D, 0xC1, 0xAB, 0xCD, 0xEF };
    const Case cases[] = {
        // Missing attributes: off, zero or empty, although a new identity has Dante DHCP on.
        { "ID=\"1\"", [](const XDravikDeviceID& id) {
              // The filled identity has these two off already, so this shows that a missing
              // attribute doesn't bring back the default of a new identity, which is on.
              EXPECT_FALSE(id.XgetDeviceDante1DHCPEnabled());
              EXPECT_FALSE(id.XgetDeviceDante2DHCPEnabled());
              EXPECT_EQ(id.XgetControlPort(), 0u);
              EXPECT_EQ(id.XgetDevicePassword(), "");
              EXPECT_EQ(id.XgetCardID(0), 0);
              EXPECT_EQ(id.XgetCardVersion(23), "");
              EXPECT_EQ(id.XgetCardDanteType(), 0);
              EXPECT_EQ(bytes(id.XgetDeviceDante1Mac(), 6), Bytes(6, 0));
              EXPECT_FALSE(id.XgetDeviceWanBased());
          } },
        // Flags are true only for exactly "TRUE".
        { "REMOTE=\"true\" NTP=\"1\" UPGRADING=\"True\" SCHEDULER=\"TRUE\"", [](const XDravikDeviceID& id) {
              // REMOTE and NTP were true after fill(), so a value that isn't recognised turns a
              // flag off; it doesn't leave it as it was.
              EXPECT_FALSE(id.XgetDeviceWanBased());
              EXPECT_FALSE(id.XgetDeviceNTPEnabled());
              EXPECT_FALSE(id.XgetDeviceUpgrading());
              EXPECT_TRUE(id.XgetSchedulerEnable());
          } },
        // ":" separators read like "-"; twelve digits without separators do not parse.
        { "DANTE_MAC_2=\"00:1d:C1:ab:CD:ef\" DANTE_MAC_1=\"001DC1000001\"", [&](const XDravikDeviceID& id) {
              // Hex digits in mixed case read the same. The unparsed address of interface 1
              // becomes six zero bytes rather than keeping the one from fill().
              EXPECT_EQ(bytes(id.XgetDeviceDante2Mac(), 6), bytes(d2, 6));
              EXPECT_EQ(bytes(id.XgetDeviceDante1Mac(), 6), Bytes(6, 0));
          } },
        // The DHCP bytes keep the low 8 bits.
        { "DANTE_DHCP_1=\"256\" DANTE_DHCP_2=\"257\"", [](const XDravikDeviceID& id) {
              // 256 is 0x100, whose low byte is 0, so DHCP is off; 257 is 0x101, whose low byte is
              // 1, so it is on. A plain test for non-zero would turn both on.
              EXPECT_FALSE(id.XgetDeviceDante1DHCPEnabled());
              EXPECT_TRUE(id.XgetDeviceDante2DHCPEnabled());
          } },
        { "DNS_IP=\"8.8.8.256\" DANTE_IP_1=\"1.2.3\"", [](const XDravikDeviceID& id) {
              EXPECT_EQ(bytes(id.XgetDeviceDNSIP(), 4), Bytes(4, 0));
              EXPECT_EQ(bytes(id.XgetDeviceDante1IP(), 4), Bytes(4, 0));
          } },
        // Signed numbers stay signed; sizes written unsigned come back whole.
        { "CARD_3=\"-5\" CARDTYPE_3=\"-1\" SAMPLING_RATE=\"-2\" NETLIST_SIZE=\"4294967295\" CONTROL_PORT=\"abc\"",
          [](const XDravikDeviceID& id) {
              // CARD_3 is slot 2, as the attribute numbers start at 1. The netlist size 4294967295
              // is the largest 32-bit unsigned value; read as a signed 32-bit number it would not
              // come back whole. Text that isn't a number gives port 0.
              EXPECT_EQ(id.XgetCardID(2), -5);
              EXPECT_EQ(static_cast<int>(id.XgetCardType(2)), -1);
              EXPECT_EQ(static_cast<int>(id.XgetDeviceSamplingRate()), -2);
              EXPECT_EQ(id.XgetDeviceNetlistSize(), 4294967295u);
              EXPECT_EQ(id.XgetControlPort(), 0u);
          } },
        // A slot's type and version load even without its card ID (the slot then counts as empty).
        { "CARDTYPE_7=\"4\" CARD_VER_7=\"1.0\"", [](const XDravikDeviceID& id) {
              EXPECT_EQ(id.XgetCardID(6), 0);
              EXPECT_EQ(id.XgetCardType(6), 4);
              EXPECT_EQ(id.XgetCardVersion(6), "1.0");
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.attributes);
        XDravikDeviceID id;
        // Filled before the load so that the checks can tell a reset from an untouched field; see
        // the 17, 1 and 4 expected below, which are the values set by fill().
        fill(id);
        auto e = element(c.attributes);
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(id.XloadDeviceIDXML(e.get()));
        c.check(id);
        // Never read from a file.
        EXPECT_EQ(id.XgetDeviceLastRecalledPreset(), 17);
        EXPECT_EQ(id.XgetDeviceUninitializedFlag(), 1);
        EXPECT_EQ(id.XgetDeviceUpgradeError(), 4);
    }
}

TEST(DravikIdentityXml, ZeroPortsAndEmptyTextsAreLeftOutAndReloadEmpty)
{
    XDravikDeviceID id;
    // Starts from a filled identity and empties a few fields, so each attribute looked for below
    // would have been written without these changes.
    fill(id);
    id.XsetControlPort(0);
    id.XsetUpdatePort(0);
    id.XsetDeviceSerialNumber("");
    id.XsetDevicePassword(juce::String());
    id.XsetDeviceTimeZone("");
    id.XsetCardDanteID(0);
    id.XsetDeviceWanBased(false);
    // The names are searched with a leading space and the equals sign, which keeps CARD_DANTE=
    // from matching CARD_DANTETYPE=, an attribute that must still be there.
    auto text = writeElement(id).text;
    for (const char* name : { " CONTROL_PORT=", " UPDATE_PORT=", " SERIAL_NO=", " PASSWORD0=", " TIMEZONE=",
                              " CARD_DANTE=", " REMOTE=" })
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    // The Dante card type is written on its own when it is not 0.
    EXPECT_NE(text.find(" CARD_DANTETYPE=\"7\""), std::string::npos);

    XDravikDeviceID loaded;
    // Filled first, so the zero ports and the empty password can only come from the load: an
    // attribute left out on writing has to clear the field on reading, or a round trip would keep
    // old values.
    fill(loaded);
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_EQ(loaded.XgetControlPort(), 0u);
    EXPECT_EQ(loaded.XgetUpdatePort(), 0u);
    EXPECT_EQ(loaded.XgetDevicePassword(), "");
    EXPECT_EQ(loaded.XgetCardDanteID(), 0);
    EXPECT_EQ(loaded.XgetCardDanteType(), 7);
}

TEST(DravikIdentityXml, TextsWithMarkupCharactersAreEscapedAndLoadBack)
{
    // Holds all five characters that XML has entities for, between letters that show whether
    // anything was dropped or escaped twice.
    const juce::String tricky("a&b\"c<d>'e");
    XDravikDeviceID id;
    id.XsetDeviceSerialNumber(tricky);
    id.XsetDevicePassword(tricky);
    id.XsetDeviceLocalPassword(tricky);
    id.XsetDeviceMainBoardVersion(tricky);
    id.XsetDeviceNetlistHash(tricky);
    // The slot needs a card ID other than 0, or its version would not be written at all. Slot 2 is
    // written as CARD_VER_3.
    id.XsetCardID(2, 1);
    id.XsetCardVersion(2, tricky);
    auto written = writeElement(id);
    EXPECT_NE(written.text.find("SERIAL_NO=\"a&amp;b&quot;c&lt;d&gt;&apos;e\""), std::string::npos);
    EXPECT_NE(written.text.find("CARD_VER_3=\"a&amp;b&quot;c&lt;d&gt;&apos;e\""), std::string::npos);

    XDravikDeviceID loaded;
    ASSERT_TRUE(roundTrip(id, loaded));
    EXPECT_EQ(loaded.XgetDeviceSerialNumber(), tricky);
    EXPECT_EQ(loaded.XgetDevicePassword(), tricky);
    EXPECT_EQ(loaded.XgetDeviceLocalPassword(), tricky);
    EXPECT_EQ(loaded.XgetDeviceMainBoardVersion(), tricky);
    EXPECT_EQ(loaded.XgetDeviceNetlistHash(), tricky);
    EXPECT_EQ(loaded.XgetCardVersion(2), tricky);
}

TEST(DravikIdentityXml, LoadFailsOnlyWithTheBasePart)
{
    // Held by the base type so that the calls go through virtual dispatch: the load asked of an
    // XDeviceID must still reach the Dravik attributes.
    std::unique_ptr<XDeviceID> id = std::make_unique<XDravikDeviceID>();
    EXPECT_FALSE(id->XloadDeviceIDXMLAttribute(nullptr));
    // Through the base pointer the family's attributes are read as well; the tag is not looked at.
    auto e = parse("<DEVICE ID=\"7\" CONTROL_PORT=\"19150\" CARD_2=\"55\"/>");
    // The tag is DEVICE, not DEVICE_DRAVIK, and the load succeeds all the same. CARD_2 fills slot
    // 1.
    ASSERT_TRUE(id->XloadDeviceIDXML(e.get()));
    auto* dravik = dynamic_cast<XDravikDeviceID*>(id.get());
    EXPECT_EQ(dravik->XgetDeviceID(), 7u);
    EXPECT_EQ(dravik->XgetControlPort(), 19150u);
    EXPECT_EQ(dravik->XgetCardID(1), 55);
}

TEST(DravikIdentityXml, RefusedWriteStopsThereAndLeavesTheElementOpen)
{
    XDravikDeviceID id;
    fill(id);
    auto full = writeElement(id);
    ASSERT_TRUE(full.ok);
    // The cut points are taken from the full text, so they stay on the intended attributes when
    // values in fill() change length.
    const auto controlAt = full.text.find(" CONTROL_PORT=");
    const auto cardAt = full.text.find(" CARD_24=");
    ASSERT_NE(controlAt, std::string::npos);
    ASSERT_NE(cardAt, std::string::npos);

    // In the base part, at the first Dravik attribute, inside the card series, before the end.
    for (rlim_t limit : { rlim_t(30), rlim_t(controlAt + 3), rlim_t(cardAt + 5), rlim_t(full.text.size() - 1) })
    {
        // The limit 30 falls inside the digits of the ID: the line break, the tag and the opening
        // of the attribute take 20 characters and the number has 12. The largest limit lacks just
        // the final character, so even a closing tag without its last bracket has to count as a
        // failed write.
        SCOPED_TRACE(limit);
        auto cut = writeElement(id, limit);
        EXPECT_FALSE(cut.ok);
        // What was accepted before the refusal stays in the output as an exact beginning of the
        // full text; nothing is taken back and nothing later is written past the gap.
        EXPECT_EQ(cut.text, full.text.substr(0, limit));
        EXPECT_EQ(cut.text.find("</DEVICE_DRAVIK>"), std::string::npos);
    }
}

// ---- Setters and slots ----------------------------------------------------------------------

TEST(DravikIdentity, NewIdentityDefaults)
{
    XDravikDeviceID id;
    // These start values aren't zero, and fill() picks its own values with them in mind; the Dante
    // DHCP flags below start on for the same reason that fill() turns them off.
    EXPECT_EQ(id.XgetDeviceUpgradeError(), 255);
    EXPECT_EQ(id.XgetDeviceDSPStatus(), 1);
    EXPECT_TRUE(id.XgetDeviceDante1DHCPEnabled());
    EXPECT_TRUE(id.XgetDeviceDante2DHCPEnabled());
    EXPECT_EQ(bytes(id.XgetDeviceDante1Mac(), 6), Bytes(6, 0));
    EXPECT_EQ(bytes(id.XgetDeviceDante2SubnetMask(), 4), Bytes(4, 0));
    EXPECT_EQ(id.XgetControlPort(), 0u);
    EXPECT_EQ(id.XgetDeviceLastRecalledPreset(), 0);
    EXPECT_EQ(id.XgetDeviceSamplingRate(), 0);
    for (unsigned int slot = 0; slot < 24; ++slot)
        EXPECT_EQ(id.XgetCardID(slot), 0);
    EXPECT_FALSE(id.XgetDeviceUpgrading());
}

TEST(DravikIdentity, SlotsBeyond23ReadEmptyAndIgnoreWrites)
{
    XDravikDeviceID id;
    fill(id);
    // A second filled identity to compare with: a write past the end that landed in a compared
    // field would make the two differ.
    XDravikDeviceID before;
    fill(before);
    id.XsetCardID(24, 5);
    id.XsetCardType(30, static_cast<OrvaneDravikDeviceIOBoardType>(5));
    // The largest unsigned value, beside 24 as the first slot out of range: a bounds check that
    // added one to the slot would wrap to 0 and let it through.
    id.XsetCardVersion(0xFFFFFFFFu, "x");
    EXPECT_EQ(id.XgetCardID(24), 0);
    EXPECT_EQ(id.XgetCardType(24), 0);
    EXPECT_EQ(id.XgetCardVersion(24), "");
    EXPECT_TRUE(id.XisTheSameID(&before));
    EXPECT_TRUE(id.XisTheSameCardConfig(&before));
}

TEST(DravikIdentity, ByteStringPasswordsKeepAtMostEightBytes)
{
    using Setter = void (XDravikDeviceID::*)(const char*);
    using Getter = juce::String (XDravikDeviceID::*)() const;
    // Both passwords go through the same cases. The declared types Setter and Getter pick the
    // const char* overload of each setter, which is the one that shortens its text.
    const std::pair<Setter, Getter> setters[] = {
        { &XDravikDeviceID::XsetDevicePassword, &XDravikDeviceID::XgetDevicePassword },
        { &XDravikDeviceID::XsetDeviceLocalPassword, &XDravikDeviceID::XgetDeviceLocalPassword },
    };
    std::string tenWithFF = "abcdefghij";
    // A byte 0xFF ends the password just as a terminator would: with it at index 4, ten bytes
    // become the four before it, "abcd", well short of the eight-byte limit.
    tenWithFF[4] = '\xFF';
    const std::pair<std::string, std::string> cases[] = {
        { "abcdefghij", "abcdefgh" },
        { "abcdefgh", "abcdefgh" },
        { "abc", "abc" },
        { tenWithFF, "abcd" },
    };
    for (const auto& [set, get] : setters)
        for (const auto& [input, stored] : cases)
        {
            SCOPED_TRACE(input);
            XDravikDeviceID id;
            (id.*set)(input.c_str());
            EXPECT_EQ((id.*get)().toStdString(), stored);
        }

    XDravikDeviceID id;
    // The juce::String overloads don't shorten, so all ten characters stay.
    id.XsetDevicePassword(juce::String("abcdefghij"));
    id.XsetDeviceLocalPassword(juce::String("abcdefghij"));
    EXPECT_EQ(id.XgetDevicePassword(), "abcdefghij");
    EXPECT_EQ(id.XgetDeviceLocalPassword(), "abcdefghij");
}

TEST(DravikIdentity, MainBoardVersionSplitsAtTheFirstDash)
{
    // The version is one text, and its two parts are cut out on request. Without a dash it is all
    // main board; with a leading dash the main board part is empty; in "6.1-2.3-beta" the second
    // dash stays in the front panel part. The stored text itself stays as it was set.
    const struct
    {
        const char* version;
        const char* mainBoard;
        const char* frontPanel;
    } cases[] = {
        { "6.1-2.3", "6.1", "2.3" },
        { "6.1", "6.1", "" },
        { "-2.3", "", "2.3" },
        { "6.1-2.3-beta", "6.1", "2.3-beta" },
        { "", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        XDravikDeviceID id;
        id.XsetDeviceMainBoardVersion(c.version);
        EXPECT_EQ(id.XextractMainBoardVersionFromVersionString(), c.mainBoard);
        EXPECT_EQ(id.XextractFrontPanelVersionFromVersionString(), c.frontPanel);
        EXPECT_EQ(id.XgetDeviceMainBoardVersion(), c.version);
    }
}

TEST(DravikIdentity, SettersDoNotDeriveOneFieldFromAnother)
{
    XDravikDeviceID id;
    // A type alone doesn't fill a slot: the ID stays 0, and the slot is still left out on saving.
    id.XsetCardType(4, static_cast<OrvaneDravikDeviceIOBoardType>(6));
    EXPECT_EQ(id.XgetCardID(4), 0);
    id.XsetDeviceMemoryUsage(1, 2, 3, 4, 5, 6);
    // Also fixes the argument order of XsetDeviceMemoryUsage: DM1, DM2, PM1, PM2, EM1, EM2.
    EXPECT_EQ((std::vector<int> { id.XgetDeviceUsedDM1(), id.XgetDeviceUsedDM2(), id.XgetDeviceUsedPM1(),
                                  id.XgetDeviceUsedPM2(), id.XgetDeviceUsedEM1(), id.XgetDeviceUsedEM2() }),
              (std::vector<int> { 1, 2, 3, 4, 5, 6 }));
    // Each amplifier channel has its own storage.
    id.XsetDeviceAmpCh2Name("two");
    id.XsetDeviceAmpCh3Impedance(4);
    EXPECT_EQ(id.XgetDeviceAmpCh1Name(), "");
    EXPECT_EQ(id.XgetDeviceAmpCh2Name(), "two");
    EXPECT_EQ(id.XgetDeviceAmpCh4Impedance(), 0);
    EXPECT_EQ(id.XgetDeviceAmpCh3Impedance(), 4);
}

// ---- Comparison and copy across families ----------------------------------------------------

TEST(DravikIdentityCompare, OtherFamiliesAndNullAreNeverTheSame)
{
    XDravikDeviceID dravik;
    OtherFamilyID other;
    // The comparison isn't symmetric across families. The base's version looks at the base part
    // alone, which is equal for two new identities, while the Dravik version in the next check
    // also demands a Dravik identity on the other side.
    ASSERT_TRUE(other.XisTheSameID(&dravik)); // equal base parts
    EXPECT_FALSE(dravik.XisTheSameID(&other));
    EXPECT_FALSE(dravik.XisTheSameID(nullptr));
    EXPECT_FALSE(dravik.XisTheSameCardConfig(&other));
    EXPECT_FALSE(dravik.XisTheSameCardConfig(nullptr));
}

TEST(DravikIdentityCompare, CardConfigLooksAtIdsAndTypesOnly)
{
    // One change to a filled identity, and whether the card configuration still counts as the same
    // after it.
    struct Case
    {
        const char* what;
        std::function<void(XDravikDeviceID&)> change;
        bool same;
    };
    // The card version does count for XisTheSameID but not here. A type in slot 12 makes a
    // difference even though that slot has no card ID, so empty slots aren't passed over.
    const Case cases[] = {
        { "card version", [](auto& id) { id.XsetCardVersion(0, "9.9"); }, true },
        { "anything else", [](auto& id) { id.XsetDevicePassword(juce::String("x")); id.XsetDeviceID(1); }, true },
        { "card id", [](auto& id) { id.XsetCardID(23, 1); }, false },
        { "card type", [](auto& id) { id.XsetCardType(0, static_cast<OrvaneDravikDeviceIOBoardType>(1)); }, false },
        { "type in an empty slot", [](auto& id) { id.XsetCardType(12, static_cast<OrvaneDravikDeviceIOBoardType>(1)); }, false },
        { "dante card id", [](auto& id) { id.XsetCardDanteID(0); }, false },
        { "dante card type", [](auto& id) { id.XsetCardDanteType(IO_BOARD_TYPE_NONE); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        XDravikDeviceID a, b;
        fill(a);
        fill(b);
        c.change(b);
        EXPECT_EQ(a.XisTheSameCardConfig(&b), c.same);
    }
}

TEST(DravikIdentityCopy, PresetHashesFollowTheFlagAndStatusWordsStay)
{
    for (bool skipHashes : { true, false })
    {
        SCOPED_TRACE(skipHashes);
        XDravikDeviceID source, target;
        fill(source);
        // The target isn't filled: its preset 9 is one the source doesn't have, and the source's
        // preset 3 is one the target doesn't have. Together they show whether the table was
        // replaced as a whole or left alone, as opposed to merged.
        target.XsetDevicePresetHash(9, "mine9");
        target.XsetDeviceStatusFlag(0x40);
        target.XsetDeviceLocalStatusFlag(0x2);

        target.XcopyFromIDObject(&source, skipHashes);
        // Without skipping, the source's table takes the place of the target's, so preset 9 is
        // gone. With skipping, the target keeps its own table and gets nothing of preset 3.
        EXPECT_EQ(target.XgetDevicePresetHash(9), skipHashes ? "mine9" : "");
        EXPECT_EQ(target.XgetDevicePresetHash(3), skipHashes ? "" : "hash3");
        EXPECT_EQ(target.XgetDeviceStatusFlag(), 0x40u);
        EXPECT_EQ(target.XgetDeviceLocalStatusFlag(), 0x2u);
        // The upgrading flag is compared but never copied.
        EXPECT_FALSE(target.XisTheSameID(&source));
        // Setting this flag by hand is enough to make the two the same, also in the round that
        // skipped the hashes, since a difference in hashes doesn't count in XisTheSameID.
        target.XsetDeviceUpgrading(true);
        EXPECT_TRUE(target.XisTheSameID(&source));
    }
}

TEST(DravikIdentityCopy, FromAnotherFamilyOnlyTheBasePartChanges)
{
    // Only its ID and IP are set; they are enough to show that the base part came over.
    OtherFamilyID source;
    const unsigned char ip[4] = { 10, 1, 1, 1 };
    source.XsetDeviceID(99);
    source.XsetDeviceIP(ip);
    XDravikDeviceID target, before;
    fill(target);
    fill(before);

    target.XcopyFromIDObject(&source, false);
    EXPECT_EQ(target.XgetDeviceID(), 99u);
    EXPECT_EQ(target.XgetDeviceIPString(), "10.1.1.1");
    for (const auto& p : probes())
        EXPECT_TRUE(p.equal(target, before)) << p.what;

    // A Dravik identity hands only its base part to another family.
    OtherFamilyID base;
    // The base's comparison leaves the Dravik fields out, so it can confirm the copied base part
    // although one side is of another family.
    base.XcopyFromIDObject(&before, false);
    EXPECT_TRUE(base.XisTheSameID(&before));
}

TEST(DravikIdentityCopy, CopyOntoItselfChangesNothing)
{
    XDravikDeviceID id, before;
    fill(id);
    fill(before);
    // Source and target are one object, so a copy that emptied the target before it read the
    // source would lose its texts and its preset table here.
    id.XcopyFromIDObject(&id, false);
    for (const auto& p : probes())
        EXPECT_TRUE(p.equal(id, before)) << p.what;
    EXPECT_EQ(id.XgetDevicePresetHash(3), "hash3");
}

// A proxy's identity is rewritten on the thread that hears the device (a newer record copied
// in, a size it reports) while other threads read its numbers and flags. Each number and flag
// is read and written whole: a reader sees the old or the new value, never a mix. The old
// plain accesses were a data race here, which the thread-checking build of the tests reports.
TEST(DravikIdentityCopy, NumbersAndFlagsReadWhileANewerRecordIsCopiedInAreWhole)
{
    // The older and newer values differ in both 16-bit halves, so a half-finished write would make
    // a third value: ports 0x00004ACE (19150) and 0x7FFF0001 could mix to 0x7FFF4ACE, which
    // neither record holds. The device ID is the same in both records and must not be seen
    // changing at all.
    XDravikDeviceID older, newer, live;
    for (auto* id : { &older, &newer })
        id->XsetDeviceID(0x001DC1000301ULL);
    older.XsetControlPort(19150);
    newer.XsetControlPort(0x7FFF0001);
    older.XsetDeviceNetlistSize(8192);
    newer.XsetDeviceNetlistSize(0xFFFF0000);
    newer.XsetDeviceNTPEnabled(true);
    // Done before the writer starts, because the zero port and size of a new identity would
    // otherwise be counted as torn. The hashes aren't skipped, here or in the loop, as the netlist
    // size is copied only then.
    live.XcopyFromIDObject(&older, false);

    std::atomic<bool> done { false };
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
        {
            // Even rounds copy the newer record and odd ones the older, so the last round, 1999,
            // leaves the older port of 19150. The schematic size has to be set after the copy,
            // which overwrites it with the record's own.
            live.XcopyFromIDObject(i % 2 == 0 ? &newer : &older, false);
            live.XsetDeviceSchematicSize(static_cast<std::uint32_t>(i));
        }
        done = true;
    });
    int torn = 0;
    while (! done)
    {
        const auto port = live.XgetControlPort();
        const auto size = live.XgetDeviceNetlistSize();
        // Adds 1 when the value is neither of the two expected. Failures are counted rather than
        // asserted in the loop, so the test gets to join() before it reports; leaving early would
        // destroy a thread that is still joinable, which ends the program.
        torn += port != 19150u && port != 0x7FFF0001u;
        torn += size != 8192u && size != 0xFFFF0000u;
        torn += live.XgetDeviceID() != 0x001DC1000301ULL;
        (void) live.XgetDeviceNTPEnabled();
        (void) live.XgetDeviceSchematicSize();
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(live.XgetControlPort(), 19150u);
    EXPECT_EQ(live.XgetDeviceSchematicSize(), 1999u);
}

// Texts are handles to counted storage: a reader copying one while the thread that hears the
// device replaces it could take a count on storage that the replacement has just released (a
// use after free), and the preset hashes are a table that a set may grow under a reader. Every
// text and the table are read and replaced under the identity texts' lock, and getters hand
// out copies. The old form (references to the members, the table unguarded) is reported by the
// thread-checking build here and may read freed text in any build.
TEST(DravikIdentityCopy, TextsAndPresetHashesReadWhileTheyAreRewrittenAreWhole)
{
    // The newer record has a preset hash for 3 and no other, while the writer sets 0, 7, 14, 21,
    // 28 and 35. Each copy therefore replaces the table, and the following round has to grow it
    // again under the reader.
    XDravikDeviceID newer, live;
    newer.XsetDeviceName(juce::String("newer-name"));
    newer.XsetDeviceNetlistHash("newer-netlist");
    newer.XsetDevicePresetHash(3, "newer-preset");

    // Declared before the stream, so the stream is closed before the temporary file is deleted.
    const juce::TemporaryFile file;
    juce::FileOutputStream stream(file.getFile());
    ASSERT_TRUE(stream.openedOk());

    // The writer waits until the reader is about to start, and goes on rewriting (bounded by
    // the wait limit) until the reader has written the element at least once, so that the
    // reads and the writes of the element really meet the rewrites.
    std::atomic<bool> go { false }, done { false };
    std::atomic<int> writes { 0 };
    // A plain int is enough: the writer alone touches it while it runs, and join() makes its last
    // value visible to the checks at the end.
    int lastRound = -1;
    std::thread writer([&] {
        while (! go)
            std::this_thread::yield();
        auto round = [&](int i) {
            // Texts made afresh each time, so that each replacement releases the one before.
            const juce::String n(i);
            live.XsetDeviceName("name-" + n);
            live.XsetDeviceNetlistHash("netlist-" + n);
            for (unsigned short preset = 0; preset < 40; preset += 7)
                live.XsetDevicePresetHash(preset, "preset-" + n);
            // Every tenth round ends with the newer record in place, so its name, netlist hash and
            // preset table stand until the next round writes over them.
            if (i % 10 == 0)
                live.XcopyFromIDObject(&newer, false);
            lastRound = i;
        };
        int i = 0;
        for (; i < 2000; ++i)
            round(i);
        // Carries on from round 2000, one round per try, until the reader has written an element.
        // If none is ever written, the wait runs out and the check on writes at the end fails.
        dravik::test::eventually([&] {
            round(i++);
            return writes.load() > 0;
        });
        // The last round may have copied the newer record in; end on a round that did not.
        if (lastRound % 10 == 0)
            round(++lastRound);
        live.XsetDeviceName(juce::String("last"));
        done = true;
    });

    auto isOneOf = [](const juce::String& text, const char* prefix, const char* whole) {
        // A text is whole if it is empty, the newer record's text, or the prefix followed by
        // digits alone, such as "name-12". Empty is allowed because the reader may come before the
        // first round, or find a preset that a copy has just taken out of the table.
        return text.isEmpty() || text == whole
            || (text.startsWith(prefix) && text.substring((int) strlen(prefix)).containsOnly("0123456789"));
    };
    int wrong = 0;
    // Released only when everything the reader needs is ready, so the rewriting doesn't run its
    // course before the reading starts.
    go = true;
    while (! done)
    {
        // The writer's last name may come just before it says it is done.
        const juce::String name = live.XgetDeviceName();
        wrong += ! isOneOf(name, "name-", "newer-name") && name != "last";
        wrong += ! isOneOf(live.XgetDeviceNetlistHash(), "netlist-", "newer-netlist");
        wrong += ! isOneOf(live.XgetDevicePresetHash(3), "preset-", "newer-preset");
        wrong += ! isOneOf(live.XgetDevicePresetHash(7), "preset-", "");
        // Stops writing after 200 elements so that the file stays small, while the reads go on
        // until the writer is done. Only writes that succeed are counted, since the writer waits
        // for a real one.
        if (writes < 200 && live.XupdateDeviceIDXML(&stream))
            ++writes;
    }
    writer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(writes, 0);
    const juce::String last(lastRound);
    // The fixed last name shows that the writer's final set came through; the netlist hash and the
    // highest preset must both carry the number of the final round.
    EXPECT_EQ(live.XgetDeviceName(), "last");
    EXPECT_EQ(live.XgetDeviceNetlistHash(), "netlist-" + last);
    EXPECT_EQ(live.XgetDevicePresetHash(35), "preset-" + last);
}

// A process that forks while another thread holds the texts' lock (a proxy reading a name) used
// to hand the child the lock held by a thread the child does not have: a child that then read
// or wrote an identity (a file written in a child) waited for ever. The fork now waits for the
// lock and both sides let it go.
namespace
{
/** Set by the parent's side of every fork of the test program. */
std::atomic<bool> C_forked { false };

void watchForks()
{
    // Registered once however often it is called, as a fork handler can't be taken away again. The
    // handler sits in the parent's slot of pthread_atfork, so it runs in the parent after the fork
    // and the child's copy of the flag isn't set by it.
    static const bool registered = [] {
        ::pthread_atfork(nullptr, [] { C_forked = true; }, nullptr);
        return true;
    }();
    (void) registered;
}

/** Whether a thread waits for the lock: the C library marks a held mutex that has a waiter in
    the mutex's own word. */
bool hasWaiter(std::mutex& lock)
{
#ifdef __GLIBC__
    // In glibc the word is 0 for a free mutex, 1 for a held one and 2 for a held one that somebody
    // may be waiting for. It is read atomically, because the threads that lock and wait change it
    // at the same time.
    return __atomic_load_n(&lock.native_handle()->__data.__lock, __ATOMIC_ACQUIRE) > 1;
#else
    (void) lock;
    // With no way to tell, the holder goes by its other conditions: a finished fork, the release,
    // or the end of its wait.
    return false;
#endif
}
} // namespace

TEST(DravikIdentityCopy, AChildForkedWhileAnotherThreadReadsATextCanReadItToo)
{
    XDravikDeviceID id;
    id.XsetDeviceName(juce::String("Cellar"));
    watchForks();
    // The handler stays in place for the whole program, so an earlier fork may have left the flag
    // set. It has to be cleared before the holder starts, or the holder would let go of the lock
    // at once.
    C_forked = false;

    // The holder keeps the lock until the fork waits for it, or, where the fork does not wait,
    // until the fork is over; so the fork always starts while the lock is held.
    std::atomic<bool> held { false }, release { false };
    // Takes the lock in an inner block, so that it can give the lock up and still live on. Its
    // first wait ends when the fork is seen waiting for the lock; without that condition, a fork
    // that waits for the lock and a holder that waits for the fork would hold each other up until
    // the limit.
    std::thread holder([&] {
        {
            const std::lock_guard<std::mutex> lock(XidentityTextLock());
            held = true;
            dravik::test::eventually([&] { return release || C_forked || hasWaiter(XidentityTextLock()); });
        }
        // The thread stays until the fork is over, so that the child starts from a process in
        // which it still runs rather than one that has not yet joined it.
        dravik::test::eventually([&] { return release || C_forked; });
    });
    // Lets the holder go and joins it on every way out of the test, a failed assertion too.
    struct Joined
    {
        // Declared after the thread it refers to, so it is destroyed first; a std::thread
        // destroyed while still joinable would end the whole test program.
        std::atomic<bool>& release;
        std::thread& thread;
        ~Joined()
        {
            // Set before the join, or a holder still in one of its waits would keep the test there
            // until the limit. The child doesn't come through here: it leaves by _exit, and the
            // holder it would join doesn't run in it.
            release = true;
            if (thread.joinable())
                thread.join();
        }
    } joined { release, holder };

    // The fork may only start once the lock is really held; otherwise the child would find it free
    // and the test would prove nothing.
    ASSERT_TRUE(dravik::test::eventually([&] { return held.load(); }));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has just the thread that called fork, so a lock copied in its held state would
    // have nobody to release it. It reads the name, which takes that lock, and reports through its
    // exit code. _exit leaves without running destructors or the rest of the tests a second time.
    if (child == 0)
        ::_exit(id.XgetDeviceName() == "Cellar" ? 0 : 1);

    int status = 0;
    // Polls instead of blocking, because a child stuck on the lock would never end. waitpid with
    // WNOHANG gives 0 while the child still runs and its process ID once it has ended.
    const bool ended = dravik::test::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    // A stuck child is killed and then waited for, so that neither a running process nor a zombie
    // outlasts the test.
    if (! ended)
    {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the child waited for a lock that no thread of it holds";
    // The status counts only if the child ended by itself: after a kill it describes the signal,
    // not the result of the read.
    EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
