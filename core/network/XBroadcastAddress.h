#pragma once
// Where datagrams for "all devices" go. Everything that broadcasts asks here, so that the
// choice is made in one place:
//  - on the board: the broadcast address of the interface's subnet, or "255.255.255.255";
//  - on the simulated board (a development machine, CI): the loopback broadcast
//    "127.255.255.255", so that no broadcast ever reaches a real network.
//
// Which board it is follows DRAVIK_BOARD ("sim" or "hw"); without the variable a build for
// the board's ARM processor is the board and any other build is the simulated board. The
// simulated board (or a test) may also steer the choice explicitly with XsetBroadcastOverride.
#include <juce_core/juce_core.h>

class XBroadcastAddress
{
public:
    XBroadcastAddress() = delete;

    /** The destination of a broadcast to every network the device is on: "255.255.255.255"
        on the board, the loopback broadcast on the simulated board (or the override). */
    static juce::String XgetGlobalBroadcastAddress();

    /** The broadcast address of the subnet of address and netmask (address OR NOT netmask)
        on the board; the same destination as XgetGlobalBroadcastAddress on the simulated
        board. Empty when either text is no dotted IPv4 address. */
    static juce::String XgetSubnetBroadcastAddress(const juce::String& address, const juce::String& netmask);

    /** Where a datagram addressed to host is really sent: the global broadcast text becomes
        XgetGlobalBroadcastAddress(); any other host is returned unchanged. */
    static juce::String XresolveDestination(const juce::String& host);

    /** True when broadcasts are kept on loopback. */
    static bool XisBroadcastKeptOnLoopback();

    /** Sends every broadcast to the given address instead (the simulated board sets the
        loopback broadcast); an empty text goes back to the choice by board. */
    static void XsetBroadcastOverride(const juce::String& address);

    static constexpr const char* C_globalBroadcast = "255.255.255.255";
    static constexpr const char* C_loopbackBroadcast = "127.255.255.255";
};
