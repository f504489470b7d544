/*
 * Builds and reads the one-core netlist image in a single byte buffer. For a new image
 * XinitializeNetlistHeader comes first: it makes the buffer, fixes the section offsets and sets
 * the write positions to 0. The entry writers then append to parallel arrays, each with a position
 * of its own, so a caller keeps them in step by writing one entry to every array per parameter.
 * XobtainParamIDFromIndex turns an entry back into a parameter identity; the names it gives come
 * from the map that XUpdateCacheFromBuffer fills from the buffer. The debug dump prints the same
 * areas as text.
 */
#include "image/XDSPPellanorNetlist.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <cstring>
#include <limits>
#include <string>

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

// The leading number is the decimal byte offset within the area, not a line count: the third line
// of an area starts with 000032. The format has no line feed, so whatever follows the row must end
// the line.
constexpr const char* C_rowFormat = "%06d: %02x %02x %02x %02x  %02x %02x %02x %02x    %02x %02x %02x %02x  %02x %02x %02x %02x";

juce::String xhexRow(unsigned int row, const unsigned char* b)
{
    return juce::String::formatted(C_rowFormat, static_cast<int>(row), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                                   b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

// What follows the 16 hex bytes on a line: nothing, the same bytes as four signed 32-bit numbers,
// or the bytes as characters.
enum class xRowExtra
{
    none,
    values,
    characters
};

/** Appends the text with each line feed written as CR LF, the dump's line end. */
void appendLines(std::string& dump, const juce::String& text)
{
    dump += text.replace("\n", "\r\n").toStdString();
}

/** An area after its title, 16 bytes a line. The module-name lines show the 16 bytes once more
    as the characters they are: each byte itself, as "%c" writes it. */
void appendArea(std::string& dump, const char* title, const unsigned char* area, unsigned int length, xRowExtra extra)
{
    appendLines(dump, title);

    // Full rows only: a tail shorter than 16 bytes would not be printed. The lengths passed in are
    // multiples of 16, so 8192 bytes give 512 lines.
    for (unsigned int row = 0; row + 16 <= length; row += 16)
    {
        const unsigned char* b = area + row;
        appendLines(dump, xhexRow(row, b));

        if (extra == xRowExtra::values)
        {
            // Read as signed, so an entry still holding the 0xFF fill prints as -1.
            const auto value = [b](int i) { return static_cast<std::int32_t>(XImageCacheFile::XgetBigEndian32(b + 4 * i)); };
            appendLines(dump, juce::String::formatted("     (%10d, %10d, %10d, %10d)\n", value(0), value(1), value(2), value(3)));
        }
        else if (extra == xRowExtra::characters)
        {
            // Appended by pointer and length instead of through a formatted string, because a
            // zero-padded name holds zero bytes and the first of them would end a C string. A line
            // covers two name fields of 8 bytes.
            dump += "     (";
            dump.append(reinterpret_cast<const char*>(b), 8);
            dump += ' ';
            dump.append(reinterpret_cast<const char*>(b + 8), 8);
            dump += ")\r\n";
        }
        else
        {
            dump += " \r\n";
        }
    }
}
} // namespace

XDSPPellanorNetlist::XDSPPellanorNetlist() = default;

XDSPPellanorNetlist::~XDSPPellanorNetlist() = default;

void XDSPPellanorNetlist::XinitializeNetlistHeader(unsigned long long deviceID, unsigned int numOfCore)
{
    if (numOfCore != 1)
    {
        logError("XDSPPellanorNetlist::XinitializeNetlistHeader: number of core must be 1");
        return;
    }

    m_maxModulesPerCore = C_maxModules;
    // Must come before the writers are used: it may replace the buffer, and it sets the offsets of
    // the sections. A buffer that already has the right size is kept.
    XreAllocateMemory(1);
    XDSPOrvaneNetlist::XinitializeNetlistHeader(deviceID, 1);
    xresetParameterArrays();
    m_permIDCount = 0;
    m_dynamicIDCount = 0;
}

// Moves the write positions back to the start and leaves the bytes of the buffer alone, so the
// next writes overwrite from entry 0.
void XDSPPellanorNetlist::xresetParameterArrays()
{
    m_moduleNumberCount = 0;
    m_channelNumberCount = 0;
    m_auxNumberCount = 0;
    m_paramNumberCount = 0;
    m_moduleTypeCount = 0;
    m_defaultValueCount = 0;
    m_moduleNamePosition = 0;
}

void XDSPPellanorNetlist::XclearNetlist()
{
    XDSPOrvaneNetlist::XclearNetlist();
    xresetParameterArrays();
    // Nothing of it is left to send. The buffer goes too, so that the next header makes a new
    // one, whose filled length is the whole buffer (a kept buffer keeps its filled length).
    xallocateBuffer(0);
}

void XDSPPellanorNetlist::XreAllocateMemory(unsigned int numOfCore)
{
    // Sized by the count asked for; the family's header takes only one core, so every image
    // it builds or loads has the one section and the parameter areas after it.
    m_maxModulesPerCore = C_maxModules;
    // A count whose buffer an int cannot measure gets none.
    const juce::int64 wanted = static_cast<juce::int64>(numOfCore) * C_sectionSize + C_areasAfterSection;
    // The sum is made in 64 bits so that it cannot wrap before this test. One core gives 4096 +
    // 61440 = 65536. 524,273 cores would give 2147483648, one more than an int holds, and so get
    // size 0.
    const int bufferSize = wanted <= std::numeric_limits<int>::max() ? static_cast<int>(wanted) : 0;
    // The netlist size is the core section part alone, 4096 for one core; the parameter areas
    // count towards the buffer size only.
    const int netlistSize = bufferSize > 0 ? bufferSize - static_cast<int>(C_areasAfterSection) : 0;

    // Both sizes are compared, and the filled length is set only together with a new buffer.
    // Calling this again for the same core count therefore keeps the filled length as it is.
    if (m_buffer == nullptr || m_netlistSize != netlistSize || m_bufferSize != bufferSize)
    {
        m_netlistSize = netlistSize;
        xallocateBuffer(bufferSize);
        m_filledLength = m_bufferSize;
    }

    // Set on each call, also when the buffer is kept. The value -1 marks what this layout does not
    // have: a second section and an action trigger.
    m_sectionOffset[0] = 0;
    m_fillLengthOffset[0] = static_cast<int>(C_sectionSize - C_fillLengthFieldSize);
    m_sectionOffset[1] = -1;
    m_fillLengthOffset[1] = -1;
    m_actionTriggerOffset = -1;
    m_parameterAreaOffset = static_cast<int>(C_moduleNumberOffset);
    m_permIDListOffset = static_cast<int>(C_permIDListOffset);
    m_dynamicIDListOffset = static_cast<int>(C_dynamicIDListOffset);
}

// Appends one big-endian entry at offset + count * width and advances the count only on success.
// The third aux number (count 2) goes to 20480 + 2 * 2 = 20484. The size test matters because
// XreAllocateMemory(0) makes a buffer of 61440 bytes, too short for the areas at their fixed
// offsets. The arrays have room for 4096 entries, but the limit of 4094 leaves the last two
// unwritten.
bool XDSPPellanorNetlist::xwriteEntry(std::uint16_t& count, unsigned int offset, unsigned int width, std::uint32_t value)
{
    if (m_buffer == nullptr || m_bufferSize < static_cast<int>(C_bufferSize) || count >= C_maxParameters)
        return false;

    unsigned char* at = m_buffer.get() + offset + static_cast<unsigned int>(count) * width;

    if (width == 1)
        *at = static_cast<unsigned char>(value);
    else if (width == 2)
        XImageCacheFile::XputBigEndian16(at, static_cast<std::uint16_t>(value));
    else
        XImageCacheFile::XputBigEndian32(at, value);

    ++count;
    return true;
}

// Like the writers below, it advances its own count alone. If a caller leaves out one array for a
// parameter, all later entries of that array slip one index against the others, and
// XobtainParamIDFromIndex then combines values of different parameters.
bool XDSPPellanorNetlist::XwriteModuleNumber(std::uint16_t value)
{
    return xwriteEntry(m_moduleNumberCount, C_moduleNumberOffset, 2, value);
}

bool XDSPPellanorNetlist::XwriteChannelNumber(std::uint16_t value)
{
    return xwriteEntry(m_channelNumberCount, C_channelNumberOffset, 2, value);
}

bool XDSPPellanorNetlist::XwriteAuxNumber(std::uint16_t value)
{
    return xwriteEntry(m_auxNumberCount, C_auxNumberOffset, 2, value);
}

bool XDSPPellanorNetlist::XwriteParamNumber(std::uint16_t value)
{
    return xwriteEntry(m_paramNumberCount, C_paramNumberOffset, 2, value);
}

bool XDSPPellanorNetlist::XwriteModTye(std::uint8_t value)
{
    return xwriteEntry(m_moduleTypeCount, C_moduleTypeOffset, 1, value);
}

// The cast keeps the two's complement bits: -2 is stored as FF FF FF FE.
bool XDSPPellanorNetlist::XwriteDefaultValue(std::int32_t value)
{
    return xwriteEntry(m_defaultValueCount, C_defaultValueOffset, 4, static_cast<std::uint32_t>(value));
}

// The position counts bytes, not names: it grows by 8 and reaches the limit of 4096 after 512
// names. Names must be written in the order of the permanent-ID list, because they are matched by
// index. This changes the buffer only; the name map does not see the name until
// XUpdateCacheFromBuffer runs.
bool XDSPPellanorNetlist::XwriteModuleName(const juce::String& name)
{
    if (m_buffer == nullptr || m_bufferSize < static_cast<int>(C_bufferSize) || m_moduleNamePosition >= C_moduleNameAreaSize)
        return false;

    XUtility::XfillCharArrayWithString(reinterpret_cast<char*>(m_buffer.get() + C_moduleNameOffset + m_moduleNamePosition),
                                       static_cast<int>(C_moduleNameFieldSize), name);
    m_moduleNamePosition = static_cast<std::uint16_t>(m_moduleNamePosition + C_moduleNameFieldSize);
    return true;
}

bool XDSPPellanorNetlist::XobtainParamIDFromIndex(unsigned int& index, XDSPOrvaneParameterID& param)
{
    if (index >= C_maxParameters)
    {
        logError("XDSPPellanorNetlist->XobtainParamIDFromIndex: Index out of range. Max number of module:"
                 + juce::String(XgetTotalNumberOfModules()) + " index:" + juce::String(index));
        return false;
    }

    if (m_buffer == nullptr || m_bufferSize < static_cast<int>(C_bufferSize))
        return false;

    const unsigned char* bytes = m_buffer.get();
    const std::uint16_t moduleNumber = XImageCacheFile::XgetBigEndian16(bytes + C_moduleNumberOffset + 2 * index);

    // The 0xFF fill of a new buffer makes an unwritten entry read as 0xFFFF. The test stands
    // before the first setter so that a refused entry changes nothing in param.
    if (moduleNumber == 0xFFFF)
        return false;

    param.XsetDevicePhysicalID(m_deviceID);
    param.XsetModulePermID(moduleNumber);
    param.XsetDSPModType(bytes[C_moduleTypeOffset + index]);
    // These entries are 16 bits wide but the identity takes one byte: 0x0102 becomes 0x02, and an
    // unwritten 0xFFFF becomes 0xFF.
    param.XsetDSPChannelID(static_cast<unsigned char>(XImageCacheFile::XgetBigEndian16(bytes + C_channelNumberOffset + 2 * index) & 0xFF));
    param.XsetDSPAuxID(static_cast<unsigned char>(XImageCacheFile::XgetBigEndian16(bytes + C_auxNumberOffset + 2 * index) & 0xFF));
    param.XsetDSPParamID(static_cast<unsigned char>(XImageCacheFile::XgetBigEndian16(bytes + C_paramNumberOffset + 2 * index) & 0xFF));

    // The map's key is signed, so 0x8001 is looked up as -32767. The cast has to match the one
    // used when XUpdateCacheFromBuffer inserts the names, or IDs from 0x8000 up would not be
    // found.
    const auto name = m_moduleNameMap.find(static_cast<std::int16_t>(moduleNumber));

    if (name != m_moduleNameMap.end())
        param.XsetModuleDefinitionName(name->second);

    // Stays behind the setters, so that the key is regenerated for the new identity.
    param.XregenerateProxyKey();
    return true;
}

void XDSPPellanorNetlist::XUpdateCacheFromBuffer(unsigned int filledLength)
{
    XDSPOrvaneNetlist::XUpdateCacheFromBuffer(filledLength);

    if (m_buffer == nullptr || m_bufferSize < static_cast<int>(C_bufferSize))
        return;

    // Entries 0 to the module count + 2. With 512 modules the last three entries lie past the
    // lists (their IDs in the dynamic-ID list, their names in the network-configuration area);
    // both stay inside the buffer.
    const unsigned int modules = juce::jmin(static_cast<unsigned int>(XgetTotalNumberOfModules()), C_maxModules);
    // Three modules give entries 0 to 5. At the cap of 512 there are 515 entries: the ID walk ends
    // at 62464 + 1030 = 63494 and the name walk at 57344 + 4120 = 61464, both below 65536.
    const unsigned int entries = modules + 3;
    static_assert(C_permIDListOffset + 2 * (C_maxModules + 3) <= C_bufferSize
                      && C_moduleNameOffset + C_moduleNameFieldSize * (C_maxModules + 3) <= C_bufferSize,
                  "the name map's walk stays inside the buffer");

    for (unsigned int j = 0; j < entries; ++j)
    {
        const std::uint16_t permID = XImageCacheFile::XgetBigEndian16(m_buffer.get() + C_permIDListOffset + 2 * j);

        // The first name for an ID wins, including one that the base rebuild left in the map.
        // Unused list places all read 0xFFFF and share the key -1, so they add one entry at most.
        if (m_moduleNameMap.count(static_cast<std::int16_t>(permID)) > 0)
            continue;

        const char* field = reinterpret_cast<const char*>(m_buffer.get() + C_moduleNameOffset + j * C_moduleNameFieldSize);
        // The name ends at a zero byte only; the image never writes 0xFF into a name.
        m_moduleNameMap.emplace(static_cast<std::int16_t>(permID),
                                XUtility::XcreateStringFromZeroEndedField(field, static_cast<int>(C_moduleNameFieldSize)));
    }
}

void XDSPPellanorNetlist::XdumpParamSection()
{
    if (m_buffer == nullptr || m_bufferSize < static_cast<int>(C_bufferSize))
        return;

    const unsigned char* b = m_buffer.get();
    std::string text;
    appendArea(text, "******** Module Number Section *********** \n", b + C_moduleNumberOffset, 8192, xRowExtra::none);
    appendArea(text, "\n\n******** Channel Number Section *********** \n", b + C_channelNumberOffset, 8192, xRowExtra::none);
    appendArea(text, "\n\n******** Aux Number Section *********** \n", b + C_auxNumberOffset, 8192, xRowExtra::none);
    appendArea(text, "\n\n******** Parameter Number Section *********** \n", b + C_paramNumberOffset, 8192, xRowExtra::none);
    appendArea(text, "\n\n******** Mod Type Section *********** \n", b + C_moduleTypeOffset, 4096, xRowExtra::none);
    appendArea(text, "\n\n******** Default Value Section *********** \n", b + C_defaultValueOffset, 16384, xRowExtra::values);
    appendArea(text, "\n\n******** Module Name Section *********** \n", b + C_moduleNameOffset, 4096, xRowExtra::characters);
    appendArea(text, "\n\n******** Network Config Section *********** \n", b + C_networkConfigOffset, 1024, xRowExtra::none);
    appendArea(text, "\n\n******** Perm ID Section *********** \n", b + C_permIDListOffset, 1024, xRowExtra::none);
    appendArea(text, "\n\n******** Dynamic ID Section *********** \n", b + C_dynamicIDListOffset, 1024, xRowExtra::none);

    const juce::File file = XImageCacheFile::XgetSettingsFile("DSP_paramDebug.txt");
    // The size is passed along because the text may contain zero bytes from the name area.
    XImageCacheFile::XreplaceFileLogged("XDSPPellanorNetlist::XdumpParamSection", "debug", file, text.data(), text.size());
}
