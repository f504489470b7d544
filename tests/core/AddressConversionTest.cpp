#include "foundation/XUtility.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
using Mac = std::array<unsigned char, 6>;
using Ip = std::array<unsigned char, 4>;

// ---- Byte orders of MAC addresses and device IDs ------------------------------------------

struct MacCase
{
    Mac mac;
    long long id;
    Mac reversed; // what the byte-reversed conversion gives for the ID
    const char* text;
    const char* fileName;
};

const MacCase macCases[] = {
    { { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E }, 0x1A2B3C4D5ELL, { 0x5E, 0x4D, 0x3C, 0x2B, 0x1A, 0x00 },
      "00-1A-2B-3C-4D-5E", "001A2B3C4D5E" },
    // Bit 7 of byte 0 set: must not spill into the top 16 bits.
    { { 0x80, 0x00, 0x00, 0x00, 0x00, 0x01 }, 0x800000000001LL, { 0x01, 0x00, 0x00, 0x00, 0x00, 0x80 },
      "80-00-00-00-00-01", "800000000001" },
    { { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, 0xFFFFFFFFFFFFLL, { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF },
      "FF-FF-FF-FF-FF-FF", "FFFFFFFFFFFF" },
    { { 0x02, 0xab, 0xcd, 0xef, 0x01, 0x23 }, 0x02ABCDEF0123LL, { 0x23, 0x01, 0xEF, 0xCD, 0xAB, 0x02 },
      "02-AB-CD-EF-01-23", "02ABCDEF0123" },
};

TEST(AddressConversion, MacAndDeviceIdInEveryByteOrder)
{
    for (const auto& c : macCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(XUtility::XconvertMacAddressToID(c.mac.data()), c.id);

        Mac back;
        back.fill(0xEE);
        XUtility::XconvertCorrectIDToMacAddress(c.id, back.data());
        EXPECT_EQ(back, c.mac);

        Mac reversed;
        reversed.fill(0xEE);
        XUtility::XconvertIDToMacAddress(c.id, reversed.data());
        EXPECT_EQ(reversed, c.reversed);

        EXPECT_EQ(XUtility::XconvertMacAddressToString(c.mac.data()), c.text);
        EXPECT_EQ(XUtility::XconvertMacAddressToFileNameUse(c.mac.data()), c.fileName);

        Mac parsed;
        ASSERT_TRUE(XUtility::XconvertStringToMacAddress(c.text, parsed.data()));
        EXPECT_EQ(parsed, c.mac);
    }
}

TEST(AddressConversion, IdBitsAboveTheMacAreIgnored)
{
    Mac mac;
    XUtility::XconvertCorrectIDToMacAddress(0x7FFF001A2B3C4D5ELL, mac.data());
    EXPECT_EQ(mac, (Mac { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E }));
    XUtility::XconvertCorrectIDToMacAddress(-1, mac.data());
    EXPECT_EQ(mac, (Mac { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
}

struct MacParseCase
{
    const char* text;
    bool ok;
    Mac mac;
};

TEST(AddressConversion, MacTextParse)
{
    const Mac zero {};
    const MacParseCase cases[] = {
        { "00:1a:2B-3c:4D:5e", true, { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E } },
        { "00-1A-2B-3C-4D-5E-77", true, { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E } }, // seventh pair ignored
        { "00-1A-2B-3C-4D-5", true, { 0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x05 } },    // short last pair at the end
        { "001A2B3C4D5E", false, zero },
        { "00-1A-2B-3C-4D", false, zero },
        { "00-1A-2B-3C-4D-", false, zero },
        { "", false, zero },
        { "00 1A 2B 3C 4D 5E", false, zero },
        { "00-1A-2B-3C-4D-5G", false, zero },
        { "0-01A-2B-3C-4D-5E", false, zero },
        { "00-1A-2B-3C-4D-\xC3\xA9", false, zero },
        { "00--1A-2B-3C-4D-5E", false, zero },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Mac out;
        out.fill(0xAA); // a failed parse must not leave stale bytes behind
        EXPECT_EQ(XUtility::XconvertStringToMacAddress(juce::String::fromUTF8(c.text), out.data()), c.ok);
        EXPECT_EQ(out, c.mac);
    }
}

TEST(AddressConversion, MacFileNameBackToText)
{
    EXPECT_EQ(XUtility::XconvertMacFileNameToMacAddressString("001a2b3c4d5e"), "00-1a-2b-3c-4d-5e");
    EXPECT_EQ(XUtility::XconvertMacFileNameToMacAddressString("001A2B3C4D5E"), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(XUtility::XconvertMacFileNameToMacAddressString("001a2b3c4d5"), "");
    EXPECT_EQ(XUtility::XconvertMacFileNameToMacAddressString("001a2b3c4d5e6"), "");
    EXPECT_EQ(XUtility::XconvertMacFileNameToMacAddressString(""), "");
}

// ---- IPv4 addresses ------------------------------------------------------------------------

struct IpParseCase
{
    const char* text;
    bool ok;
    Ip bytes;
};

TEST(AddressConversion, IpTextParseInBothForms)
{
    const Ip zero {};
    const IpParseCase cases[] = {
        { "192.168.1.20", true, { 0xC0, 0xA8, 0x01, 0x14 } },
        { "255.255.255.255", true, { 0xFF, 0xFF, 0xFF, 0xFF } },
        { "-0.0.0.1", true, { 0, 0, 0, 1 } },
        { "010.001.0.9", true, { 10, 1, 0, 9 } },
        { "192.168..20", false, zero },
        { "256.1.1.1", false, zero },
        { "1.2.3.256", false, zero },
        { "192.168.1.", false, zero },
        { ".168.1.20", false, zero },
        { "1.2.3.4.5", false, zero },
        { "1.2.3", false, zero },
        { "", false, zero },
        { "1.2.3.-5", false, zero },
        { "1.2.3.0-", false, zero },
        { "1 .2.3.4", false, zero },
        { "a.b.c.d", false, zero },
        // Would wrap to 1 in 32-bit arithmetic and pass as a valid part.
        { "4294967297.0.0.1", false, zero },
        { "1.2.3.99999999999999999999", false, zero },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Ip out;
        out.fill(0xAA);
        EXPECT_EQ(XUtility::XconvertStringToIPAddress(juce::String(c.text), out.data()), c.ok);
        EXPECT_EQ(out, c.bytes);

        const unsigned int expectedNumber = c.ok ? (unsigned int) ((c.bytes[0] << 24) | (c.bytes[1] << 16)
                                                                   | (c.bytes[2] << 8) | c.bytes[3])
                                                 : 0u;
        EXPECT_EQ(XUtility::XconvertStringToIPAddress(juce::String(c.text)), expectedNumber);
    }
    EXPECT_EQ(XUtility::XconvertStringToIPAddress(juce::String("192.168.1.20")), 0xC0A80114u);
}

TEST(AddressConversion, IpNumbersInEveryByteOrder)
{
    Ip bytes;
    XUtility::XconvertIpAddressToByteArray(0xC0A80114u, bytes.data());
    EXPECT_EQ(bytes, (Ip { 0xC0, 0xA8, 0x01, 0x14 }));
    EXPECT_EQ(XUtility::XconvertIpAddressToInt(bytes.data()), 0xC0A80114u);
    EXPECT_EQ(XUtility::XconvertIpAddressToString(bytes.data()), "192.168.1.20");
    EXPECT_EQ(XUtility::XconvertPellanorIpAddressToString(bytes.data()), "192.168.1.20");
    EXPECT_EQ(XUtility::XconvertIpAddressToString(0xC0A80114u), "192.168.1.20");

    Ip dante;
    XUtility::XconvertDanteIpAddressToByteArray(0xC0A80114u, dante.data());
    EXPECT_EQ(dante, (Ip { 0x14, 0x01, 0xA8, 0xC0 }));

    // The serial gateway's addresses travel byte-reversed; reversing twice restores them.
    XUtility::XreverseIpAddressByteOrder(bytes.data());
    EXPECT_EQ(bytes, (Ip { 0x14, 0x01, 0xA8, 0xC0 }));
    XUtility::XreverseIpAddressByteOrder(bytes.data());
    EXPECT_EQ(bytes, (Ip { 0xC0, 0xA8, 0x01, 0x14 }));

    const Ip high { 0xFF, 0x00, 0x00, 0x01 };
    EXPECT_EQ(XUtility::XconvertIpAddressToInt(high.data()), 0xFF000001u);
    EXPECT_EQ(XUtility::XconvertIpAddressToString(0xFF000001u), "255.0.0.1");

    const Ip same { 0xC0, 0xA8, 0x01, 0x14 };
    const Ip other { 0xC0, 0xA8, 0x01, 0x15 };
    EXPECT_TRUE(XUtility::XisSameIPAddress(bytes.data(), same.data()));
    EXPECT_FALSE(XUtility::XisSameIPAddress(bytes.data(), other.data()));
}

TEST(AddressConversion, NullPointersGiveEmptyResultsAndWriteNothing)
{
    EXPECT_EQ(XUtility::XconvertMacAddressToString(nullptr), "");
    EXPECT_EQ(XUtility::XconvertMacAddressToFileNameUse(nullptr), "");
    EXPECT_FALSE(XUtility::XconvertStringToMacAddress("00-1A-2B-3C-4D-5E", nullptr));
    EXPECT_EQ(XUtility::XconvertMacAddressToID(nullptr), 0);
    XUtility::XconvertIDToMacAddress(1, nullptr);
    XUtility::XconvertCorrectIDToMacAddress(1, nullptr);
    EXPECT_EQ(XUtility::XconvertIpAddressToString(static_cast<const unsigned char*>(nullptr)), "");
    EXPECT_EQ(XUtility::XconvertPellanorIpAddressToString(nullptr), "");
    EXPECT_FALSE(XUtility::XconvertStringToIPAddress("1.2.3.4", nullptr));
    XUtility::XconvertIpAddressToByteArray(1u, nullptr);
    XUtility::XconvertDanteIpAddressToByteArray(1u, nullptr);
    EXPECT_EQ(XUtility::XconvertIpAddressToInt(nullptr), 0u);
    XUtility::XreverseIpAddressByteOrder(nullptr);
    const Ip ip { 1, 2, 3, 4 };
    EXPECT_FALSE(XUtility::XisSameIPAddress(ip.data(), nullptr));
    EXPECT_FALSE(XUtility::XvalidateEthernetSameSubnet(ip.data(), ip.data(), nullptr));
    EXPECT_FALSE(XUtility::XvalidateInterfacesSameSubnet(nullptr, juce::StringArray { "1.2.3.4" }, ip.data()));
    XUtility::XgetSystemMacAddress(0, nullptr);
    XUtility::XgetSystemIPAddress(0, nullptr);
}

// ---- Ethernet set-up ------------------------------------------------------------------------

struct SetupCase
{
    const char* ip;
    const char* gateway;
    const char* mask;
    bool dhcp;
    bool ok;
    const char* message; // nullptr: the message stays as it was
};

TEST(AddressConversion, EthernetSetupCheck)
{
    const char* zeroText = "IP or gateway or subnet mask address cannot be 0.0.0.0. Please fix the issue and try again.";
    const char* segmentText = "IP and gateway need to be on the same network segment. Please fix the issue and try again.";
    const SetupCase cases[] = {
        { "192.168.1.20", "192.168.2.1", "255.255.255.0", false, false, segmentText },
        { "192.168.1.20", "192.168.2.1", "255.255.0.0", false, true, nullptr },
        { "192.168.1.20", "192.168.1.1", "255.255.255.0", false, true, nullptr },
        { "0.0.0.0", "192.168.1.1", "255.255.255.0", false, false, zeroText },
        { "192.168.1.20", "0.0.0.0", "255.255.255.0", false, false, zeroText },
        { "192.168.1.20", "192.168.1.1", "0.0.0.0", false, false, zeroText },
        // With DHCP nothing is checked.
        { "0.0.0.0", "0.0.0.0", "0.0.0.0", true, true, nullptr },
        { "10.0.0.1", "192.168.1.1", "255.255.255.0", true, true, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.ip) + " " + c.gateway + " " + c.mask);
        Ip ip, gateway, mask;
        ASSERT_TRUE(XUtility::XconvertStringToIPAddress(c.ip, ip.data()));
        ASSERT_TRUE(XUtility::XconvertStringToIPAddress(c.gateway, gateway.data()));
        ASSERT_TRUE(XUtility::XconvertStringToIPAddress(c.mask, mask.data()));
        juce::String message = "untouched";
        EXPECT_EQ(XUtility::XvalidateEthernetSetup(ip.data(), gateway.data(), mask.data(), c.dhcp, message), c.ok);
        EXPECT_EQ(message, c.message == nullptr ? juce::String("untouched") : juce::String(c.message));
    }
}

TEST(AddressConversion, EthernetSetupWithMissingAddressFailsLikeZero)
{
    const Ip ip { 192, 168, 1, 20 };
    const Ip mask { 255, 255, 255, 0 };
    juce::String message;
    EXPECT_FALSE(XUtility::XvalidateEthernetSetup(ip.data(), nullptr, mask.data(), false, message));
    EXPECT_TRUE(message.startsWith("IP or gateway or subnet mask address cannot be 0.0.0.0."));
}

TEST(AddressConversion, InterfacesInOneSubnet)
{
    const Ip ip { 192, 168, 1, 20 };
    const Ip mask { 255, 255, 255, 0 };
    EXPECT_TRUE(XUtility::XvalidateInterfacesSameSubnet(ip.data(), { "garbage", "10.0.0.5", "192.168.1.99" }, mask.data()));
    EXPECT_FALSE(XUtility::XvalidateInterfacesSameSubnet(ip.data(), { "10.0.0.5", "192.168.2.20" }, mask.data()));
    EXPECT_FALSE(XUtility::XvalidateInterfacesSameSubnet(ip.data(), {}, mask.data()));

    // A text that does not parse counts as 0.0.0.0.
    const Ip low { 0, 0, 0, 7 };
    EXPECT_TRUE(XUtility::XvalidateInterfacesSameSubnet(low.data(), { "not an address" }, mask.data()));

    const Ip a { 10, 1, 2, 3 };
    const Ip b { 10, 1, 9, 9 };
    const Ip wide { 255, 255, 0, 0 };
    EXPECT_TRUE(XUtility::XvalidateEthernetSameSubnet(a.data(), b.data(), wide.data()));
    EXPECT_FALSE(XUtility::XvalidateEthernetSameSubnet(a.data(), b.data(), mask.data()));
}

// ---- The host's own addresses ------------------------------------------------------------------

TEST(AddressConversion, FiltersDropLoopbackUnsetAndMulticast)
{
    const juce::StringArray ips { "127.0.0.1", "0.0.0.0", "224.0.0.1", "239.255.255.250", "223.255.255.255",
                                  "240.0.0.1", "192.168.1.20", "127.0.0.2" };
    EXPECT_EQ(XUtility::xfilterIPAddressTexts(ips),
              (juce::StringArray { "223.255.255.255", "240.0.0.1", "192.168.1.20", "127.0.0.2" }));

    const juce::StringArray macs { "00-00-00-00-00-00", "02-00-00-00-0a-bc" };
    EXPECT_EQ(XUtility::xfilterMacAddressTexts(macs), (juce::StringArray { "02-00-00-00-0a-bc" }));
}

// Runs probe in a child process inside a network namespace of its own, after the given `ip`
// commands, and answers the probe's "key=value" lines. Nothing of the host's network is
// touched. Answers false (with a reason) when the namespace cannot be had here.
bool probeInOwnNetwork(const std::vector<std::vector<std::string>>& ipCommands,
                       const std::function<std::string()>& probe,
                       std::map<std::string, std::string>& values, std::string& reason)
{
    int fds[2];
    if (pipe(fds) != 0)
    {
        reason = "no pipe";
        return false;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        close(fds[0]);
        if (unshare(CLONE_NEWNET) != 0)
        {
            const uid_t uid = getuid();
            const gid_t gid = getgid();
            if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
                _exit(77);
            const auto writeFile = [](const char* path, const std::string& text) {
                const int fd = open(path, O_WRONLY);
                if (fd < 0)
                    return;
                (void) ! write(fd, text.data(), text.size());
                close(fd);
            };
            writeFile("/proc/self/setgroups", "deny");
            writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
            writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
        }
        for (const auto& command : ipCommands)
        {
            const pid_t runner = fork();
            if (runner == 0)
            {
                std::vector<char*> argv;
                static std::string ip = "ip";
                argv.push_back(ip.data());
                for (const auto& arg : command)
                    argv.push_back(const_cast<char*>(arg.c_str()));
                argv.push_back(nullptr);
                execvp("ip", argv.data());
                _exit(127);
            }
            int status = 0;
            if (runner < 0 || waitpid(runner, &status, 0) != runner || ! WIFEXITED(status) || WEXITSTATUS(status) != 0)
                _exit(78);
        }
        const std::string text = probe();
        (void) ! write(fds[1], text.data(), text.size());
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (! WIFEXITED(status) || WEXITSTATUS(status) == 77)
    {
        reason = "no network namespace can be created here";
        return false;
    }
    if (WEXITSTATUS(status) == 78)
    {
        reason = "the test interfaces could not be set up (ip)";
        return false;
    }
    juce::StringArray lines;
    lines.addLines(juce::String(text));
    for (const auto& line : lines)
        if (line.contains("="))
            values[line.upToFirstOccurrenceOf("=", false, false).toStdString()] =
                line.fromFirstOccurrenceOf("=", false, false).toStdString();
    return true;
}

std::string hexOf(const unsigned char* bytes, int count)
{
    return juce::String::toHexString(bytes, count, 0).toStdString();
}

std::string probeHostAddresses()
{
    std::string out;
    out += "macList=" + XUtility::XgetSystemMacAddressList().toStdString() + "\n";
    juce::StringArray macs { "stale" };
    XUtility::XgetSystemFilteredMacAddressList(macs);
    out += "filteredMacs=" + macs.joinIntoString("|").toStdString() + "\n";
    for (int index : { 0, 1, 99, -1 })
    {
        unsigned char mac[6];
        std::memset(mac, 0xAA, sizeof mac);
        XUtility::XgetSystemMacAddress(index, mac);
        out += "mac" + std::to_string(index) + "=" + hexOf(mac, 6) + "\n";
    }
    out += "ipList=" + XUtility::XgetSystemIPAddressList().toStdString() + "\n";
    juce::StringArray ips { "stale" };
    XUtility::XgetSystemFilteredIPAddressList(ips);
    out += "filteredIps=" + ips.joinIntoString("|").toStdString() + "\n";
    for (int index : { 0, 1, 99, -1 })
    {
        unsigned char ip[4];
        std::memset(ip, 0xAA, sizeof ip);
        XUtility::XgetSystemIPAddress(index, ip);
        out += "ip" + std::to_string(index) + "=" + hexOf(ip, 4) + "\n";
    }
    return out;
}

TEST(AddressConversion, HostWithoutAddressesLeavesOutputsUntouched)
{
    std::map<std::string, std::string> v;
    std::string reason;
    if (! probeInOwnNetwork({}, probeHostAddresses, v, reason))
        GTEST_SKIP() << reason;

    // A fresh namespace has only a loopback that is down: no MAC, no IPv4 address.
    EXPECT_EQ(v["macList"], "");
    EXPECT_EQ(v["filteredMacs"], "");
    EXPECT_EQ(v["mac0"], "aaaaaaaaaaaa");
    EXPECT_EQ(v["mac99"], "aaaaaaaaaaaa");
    EXPECT_EQ(v["ipList"], "");
    EXPECT_EQ(v["filteredIps"], "");
    EXPECT_EQ(v["ip0"], "aaaaaaaa");
    EXPECT_EQ(v["ip99"], "aaaaaaaa");
}

TEST(AddressConversion, HostAddressesAreListedFilteredAndIndexed)
{
    std::map<std::string, std::string> v;
    std::string reason;
    const std::vector<std::vector<std::string>> setup = {
        { "link", "set", "lo", "up" },
        { "addr", "add", "198.51.100.7/24", "dev", "lo" },
        { "addr", "add", "224.1.2.3/32", "dev", "lo" },
        { "link", "add", "h2a", "address", "02:00:00:00:0a:bc", "type", "veth",
          "peer", "name", "h2b", "address", "02:00:00:00:0a:bd" },
    };
    if (! probeInOwnNetwork(setup, probeHostAddresses, v, reason))
        GTEST_SKIP() << reason;

    EXPECT_EQ(v["ipList"], "127.0.0.1, 198.51.100.7, 224.1.2.3");
    EXPECT_EQ(v["filteredIps"], "198.51.100.7");
    EXPECT_EQ(v["ip0"], "7f000001");
    EXPECT_EQ(v["ip1"], "c6336407");
    EXPECT_EQ(v["ip99"], "7f000001"); // beyond the count: the first address
    EXPECT_EQ(v["ip-1"], "7f000001");

    // Loopback's all-zero MAC is not listed; the order is the system's.
    const juce::StringArray macs = juce::StringArray::fromTokens(juce::String(v["macList"]), ", ", "");
    juce::StringArray listed;
    for (const auto& m : macs)
        if (m.isNotEmpty())
            listed.add(m);
    ASSERT_EQ(listed.size(), 2) << v["macList"];
    EXPECT_TRUE(listed.contains("02-00-00-00-0a-bc")) << v["macList"];
    EXPECT_TRUE(listed.contains("02-00-00-00-0a-bd")) << v["macList"];
    EXPECT_EQ(v["filteredMacs"], listed.joinIntoString("|").toStdString());
    EXPECT_EQ(v["mac0"], listed[0].removeCharacters("-").toStdString());
    EXPECT_EQ(v["mac1"], listed[1].removeCharacters("-").toStdString());
    EXPECT_EQ(v["mac99"], v["mac0"]);
    EXPECT_EQ(v["mac-1"], v["mac0"]);
}
} // namespace
