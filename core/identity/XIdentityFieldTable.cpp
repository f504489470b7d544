#include "identity/XIdentityFieldTable.h"

#include "foundation/XUtility.h"
#include "foundation/XXMLUtility.h"

#include <pthread.h>

namespace
{
std::mutex& textLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

std::mutex& XidentityTextLock()
{
    // A process that forks (to write a file in a child, to start a program) must not hand the
    // child this lock held by a thread that the child does not have: the fork waits for it and
    // both sides let it go again.
    static const bool forkSafe = [] {
        ::pthread_atfork([] { textLock().lock(); }, [] { textLock().unlock(); }, [] { textLock().unlock(); });
        return true;
    }();
    (void) forkSafe;
    return textLock();
}

bool XIdentityXML::XappendAttribute(juce::FileOutputStream* stream, const juce::String& name,
                                    const juce::String& value)
{
    if (stream == nullptr)
        return false;
    return XXMLUtility::XappendText(stream, " " + name + "=\"" + value + "\"");
}

juce::String XIdentityXML::XformatFlag(bool value)
{
    return value ? "TRUE" : "FALSE";
}

bool XIdentityXML::XparseFlag(const juce::String& text)
{
    // Case matters: files written by other tools with "true" or "True" load as false.
    return text == "TRUE";
}

juce::String XIdentityXML::XformatMac(const unsigned char* mac)
{
    return XUtility::XconvertMacAddressToString(mac);
}

juce::String XIdentityXML::XformatIP(const unsigned char* ip)
{
    return XUtility::XconvertIpAddressToString(ip);
}

void XIdentityXML::XparseMac(const juce::String& text, unsigned char* mac)
{
    // The parser zeroes its output on failure; clearing first keeps a missing attribute at
    // all-zero bytes whatever the parser does with an empty text.
    std::memset(mac, 0, 6);
    if (text.isNotEmpty())
        XUtility::XconvertStringToMacAddress(text, mac);
}

void XIdentityXML::XparseIP(const juce::String& text, unsigned char* ip)
{
    std::memset(ip, 0, 4);
    if (text.isNotEmpty())
        XUtility::XconvertStringToIPAddress(text, ip);
}

juce::String XIdentityXML::XescapeText(const juce::String& text)
{
    return XXMLUtility::XconvertTextForXML(text);
}

juce::uint64 XIdentityXML::XparseUnsigned(const juce::String& text)
{
    // As atoll reads it (the number beyond 64 signed bits as the end it passed), but for the
    // values from 2^63 to 2^64 - 1, which the writer writes unsigned: those read back whole.
    return XCheckedNumber::XreadUnsigned64(text);
}
