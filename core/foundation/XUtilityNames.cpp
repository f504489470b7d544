// The rules for names and versions: acceptable Dante and third-party names, the texts of
// subscriptions and action events, firmware version comparison, clock agreement, signed text
// files and simple passwords. Names and versions come from peers and files, so every rule
// answers false or empty for text it cannot read, never more.
#include "foundation/XCheckedNumber.h"
#include "foundation/XUtility.h"

namespace
{
// Collects, each once and in the order of the set, the characters of the set that occur.
juce::String charactersOfSetIn(const juce::String& text, const juce::String& set)
{
    juce::String found;
    for (auto p = set.getCharPointer(); ! p.isEmpty(); ++p)
        if (text.containsChar(*p))
            found += juce::String::charToString(*p);
    return found;
}

struct Version
{
    int major = 0, minor = 0, build = 0;
};

// Up to three numbers between separators; a fourth and later numbers are ignored.
Version readVersion(const juce::String& text)
{
    const juce::String& separators = XUtility::C_versionSeparatorChar;
    Version v;
    const int first = text.indexOfAnyOf(separators);
    if (first < 0)
    {
        v.major = XCheckedNumber::XreadInt(text);
        return v;
    }
    v.major = XCheckedNumber::XreadInt(text.substring(0, first));
    const int second = text.indexOfAnyOf(separators, first + 1);
    if (second < 0)
    {
        v.minor = XCheckedNumber::XreadInt(text.substring(first + 1));
        return v;
    }
    v.minor = XCheckedNumber::XreadInt(text.substring(first + 1, second));
    const int third = text.indexOfAnyOf(separators, second + 1);
    v.build = XCheckedNumber::XreadInt(third < 0 ? text.substring(second + 1) : text.substring(second + 1, third));
    return v;
}

constexpr int signatureOffset = 11; // past FILE_HASH, "=" and the opening quote
constexpr int signatureLength = 32;
} // namespace

bool XUtility::XisOrvaneDanteName(const juce::String& name)
{
    if (name.getNumBytesAsUTF8() != 17)
        return false;
    const char* bytes = name.toRawUTF8();
    for (int position : { 2, 5, 8, 11, 14 })
        if (bytes[position] != '-')
            return false;
    return true;
}

bool XUtility::XvalidateDanteDeviceName(const juce::String& name, juce::String& invalidChars)
{
    juce::String offending;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (! C_validDanteDeviceNameChar.containsChar(*p))
            offending += juce::String::charToString(*p);
    if (offending.isEmpty())
        return true;
    invalidChars = offending;
    return false;
}

bool XUtility::XvalidateDanteLabelName(const juce::String& label, juce::String& invalidChars)
{
    const juce::String found = charactersOfSetIn(label, C_invalidDanteLabelChar);
    if (found.isEmpty())
        return true;
    invalidChars = found;
    return false;
}

bool XUtility::XvalidateTimeWithSystemClock(const juce::String& timeText, bool& ahead)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::String later = (now + juce::RelativeTime::seconds(30)).formatted(C_timeFormat);
    const juce::String earlier = (now - juce::RelativeTime::seconds(30)).formatted(C_timeFormat);
    // The fixed-width texts order chronologically, so plain text comparison is enough.
    ahead = later.compare(timeText) < 0;
    return earlier.compare(timeText) < 0 && timeText.compare(later) < 0;
}

void XUtility::XbreakDanteConnectionName(const juce::String& connectionName, juce::String& deviceName,
                                         juce::String& channelName)
{
    const int at = connectionName.indexOfChar('@');
    if (at <= 0)
    {
        deviceName = {};
        channelName = {};
        return;
    }
    deviceName = connectionName.substring(at + 1);
    channelName = connectionName.substring(0, at);
}

bool XUtility::XcompareDanteConnectionName(const juce::String& connectionName, const juce::String& deviceName,
                                           const juce::String& channelName)
{
    return connectionName == XconstructDanteConnectionName(deviceName, channelName);
}

juce::String XUtility::XconstructDanteConnectionName(const juce::String& deviceName, const juce::String& channelName)
{
    return channelName + "@" + deviceName;
}

juce::String XUtility::XconstructActionEventString(const juce::String& actionName, int number)
{
    return actionName + "@" + juce::String(number);
}

void XUtility::XbreakActionEventString(const juce::String& eventText, juce::String& actionName, int& number)
{
    const int at = eventText.indexOfChar('@');
    if (at <= 0)
    {
        actionName = eventText;
        number = 0;
        return;
    }
    actionName = eventText.substring(0, at);
    number = XCheckedNumber::XreadInt(eventText.substring(at + 1));
}

bool XUtility::XcheckDeviceVersion(const juce::String& requiredVersion, const juce::String& actualVersion)
{
    if (requiredVersion.isEmpty())
        return true;
    if (actualVersion.isEmpty())
        return false;
    const Version required = readVersion(requiredVersion);
    const Version actual = readVersion(actualVersion);
    if (actual.major != required.major)
        return actual.major > required.major;
    if (actual.minor != required.minor)
        return actual.minor > required.minor;
    return actual.build >= required.build;
}

bool XUtility::XcheckDeviceMajorVersion(const juce::String& requiredVersion, const juce::String& actualVersion)
{
    if (requiredVersion.isEmpty())
        return true;
    if (actualVersion.isEmpty())
        return false;
    return readVersion(actualVersion).major >= readVersion(requiredVersion).major;
}

bool XUtility::XvalidateFileSignature(const juce::File& file)
{
    if (! file.existsAsFile())
        return false;
    const juce::String content = file.loadFileAsString();
    const int nameStart = content.indexOf(C_signatureHashName);
    if (nameStart < 0)
        return false;
    const int start = nameStart + signatureOffset;
    // A file cut short inside the attribute has no signature to compare.
    if (start + signatureLength > content.length())
        return false;
    const juce::String stored = content.substring(start, start + signatureLength);
    const juce::String blanked = content.substring(0, start) + C_signatureEmptyHash
                               + content.substring(start + signatureLength);
    const juce::String computed = XgenerateArrayHashCode(
        reinterpret_cast<const unsigned char*>(blanked.toRawUTF8()), static_cast<int>(blanked.getNumBytesAsUTF8()));
    return computed == stored;
}

bool XUtility::Xvalidate3rdPartyControlName(const juce::String& name, juce::String& invalidChars)
{
    const juce::String found = charactersOfSetIn(name, C_invalid3rdPartyNameChar);
    if (found.isEmpty())
        return true;
    invalidChars = found;
    return false;
}

bool XUtility::Xvalidate3rdPartyControlNameLength(const juce::String& name)
{
    return name.length() <= 32;
}

bool XUtility::XvalidateSimplePassword(const juce::String& password)
{
    if (password.isEmpty())
        return true;
    return password.length() == 4 && password.containsOnly(C_validSimplePasswordCharacter);
}
