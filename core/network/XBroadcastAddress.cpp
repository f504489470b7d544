/*
 * Chooses the destination address for broadcasts. An override comes first, then the loopback
 * broadcast on a simulated board, and only when neither applies the real global or subnet address.
 * The override is shared by all threads under one lock, and the choice is made afresh on every
 * call, so a change counts from the next call on.
 */
#include "network/XBroadcastAddress.h"

#include "foundation/XCheckedNumber.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
// A local static is built on first use, so the lock is ready even for calls made while other
// globals are being initialised.
std::mutex& overrideLock()
{
    static std::mutex lock;
    return lock;
}

juce::String& overrideAddress()
{
    static juce::String address;
    return address;
}

bool simulatedBoard()
{
    // Any nonempty value other than exactly "hw" means simulated, so "HW" also stays on loopback.
    // An empty value counts as unset.
    if (const char* board = std::getenv("DRAVIK_BOARD"); board != nullptr && *board != 0)
        return std::strcmp(board, "hw") != 0;
#if defined(__arm__) || defined(__aarch64__)
    return false;
#else
    return true;
#endif
}

/** A dotted IPv4 address of exactly four parts 0 to 255; false for anything else. */
bool parseIPv4(const juce::String& text, juce::uint32& value)
{
    juce::StringArray parts;
    parts.addTokens(text, ".", "");
    if (parts.size() != 4)
        return false;

    value = 0;
    for (const auto& part : parts)
    {
        // The empty test is needed because containsOnly accepts an empty text, as in "1..2.3".
        // Digits alone rule out a sign, so only the upper bound is left to check.
        if (part.isEmpty() || part.length() > 3 || !part.containsOnly("0123456789"))
            return false;
        const int number = XCheckedNumber::XreadInt(part);
        if (number > 255)
            return false;
        value = (value << 8) | static_cast<juce::uint32>(number);
    }
    return true;
}

juce::String formatIPv4(juce::uint32 value)
{
    return juce::String((value >> 24) & 0xFF) + "." + juce::String((value >> 16) & 0xFF) + "."
           + juce::String((value >> 8) & 0xFF) + "." + juce::String(value & 0xFF);
}

/** The steered destination, or empty when the board's own choice applies. */
juce::String steeredDestination()
{
    {
        std::lock_guard<std::mutex> guard(overrideLock());
        // The text is copied into the return value while the lock is still held.
        if (overrideAddress().isNotEmpty())
            return overrideAddress();
    }
    return simulatedBoard() ? juce::String(XBroadcastAddress::C_loopbackBroadcast) : juce::String();
}
} // namespace

juce::String XBroadcastAddress::XgetGlobalBroadcastAddress()
{
    const juce::String steered = steeredDestination();
    return steered.isNotEmpty() ? steered : juce::String(C_globalBroadcast);
}

juce::String XBroadcastAddress::XgetSubnetBroadcastAddress(const juce::String& address, const juce::String& netmask)
{
    juce::uint32 ip = 0;
    juce::uint32 mask = 0;
    // Checked before steering, so malformed input gives an empty result on the simulated board
    // too.
    if (!parseIPv4(address.trim(), ip) || !parseIPv4(netmask.trim(), mask))
        return {};

    const juce::String steered = steeredDestination();
    if (steered.isNotEmpty())
        return steered;
    return formatIPv4(ip | ~mask);
}

juce::String XBroadcastAddress::XresolveDestination(const juce::String& host)
{
    if (host.trim() == C_globalBroadcast)
        return XgetGlobalBroadcastAddress();
    return host;
}

bool XBroadcastAddress::XisBroadcastKeptOnLoopback()
{
    return XgetGlobalBroadcastAddress().startsWith("127.");
}

void XBroadcastAddress::XsetBroadcastOverride(const juce::String& address)
{
    std::lock_guard<std::mutex> guard(overrideLock());
    // Text of spaces alone trims to empty and so removes the override.
    overrideAddress() = address.trim();
}
