/*
 * Builds and reads a DSP netlist image held in one buffer, and keeps the card list, protocol
 * description and network tables deployed beside it. XreAllocateMemory fixes the offset of every
 * area, so it has to run before anything is written; XinitializeNetlistHeader calls it and then
 * resets the rest. Records are then appended to the target area, where m_targetFill and
 * m_filledLength must advance together, since one counts from the area's start and the other from
 * the buffer's. After an image is loaded, XUpdateCacheFromBuffer derives the first from the
 * second. The network tables are independent of the buffer and hold big-endian or host-order
 * entries, depending on whether they were last set or reloaded.
 */
#include "image/XDSPDravikNetlist.h"

#include "foundation/XDevicePath.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"
#include "image/XImageRecordReader.h"
#include "parameter/XDSPOrvaneParameterID.h"

#include <cstring>
#include <new>

const char* const XDSPDravikNetlist::C_networkLogicConfigFile = "/root/data/NetworkLogicConfig.xml";
const char* const XDSPDravikNetlist::C_networkVoltageConfigFile = "/root/data/NetworkVoltageConfig.xml";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

/** Appends rows of 16 bytes as the debug dumps show them. */
void appendHexRows(juce::String& text, const unsigned char* bytes, unsigned int length)
{
    // Only whole rows are written, so up to 15 bytes at the end would be left out; the ID lists of
    // 4096 bytes give exactly 256 rows, the last labelled 004080.
    for (unsigned int row = 0; row + 16 <= length; row += 16)
    {
        const unsigned char* b = bytes + row;
        text << juce::String::formatted("%06d: %02x %02x %02x %02x  %02x %02x %02x %02x    "
                                        "%02x %02x %02x %02x  %02x %02x %02x %02x \n",
                                        static_cast<int>(row), b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                                        b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
}
} // namespace

XDSPDravikNetlist::XDSPDravikNetlist() = default;

XDSPDravikNetlist::~XDSPDravikNetlist() = default;

void XDSPDravikNetlist::XinitializeNetlistHeader(unsigned long long deviceID, unsigned int numOfCore)
{
    // Refused before any member changes, so the image built earlier stays as it was.
    if (numOfCore > C_maxCores)
    {
        logError("XDSPDravikNetlist::XinitializeNetlistHeader: exceed max number of core");
        return;
    }

    m_maxModulesPerCore = C_maxModulesPerCore;
    XreAllocateMemory(numOfCore);
    XDSPOrvaneNetlist::XinitializeNetlistHeader(deviceID, numOfCore);

    m_targetFill = 0;
    m_permIDCount = 0;
    m_dynamicIDCount = 0;
    // The ID lists and trigger slots count as filled even while there are no records: 16384 +
    // 24576 = 40960 bytes, which is also where the first record goes.
    m_filledLength = m_buffer != nullptr ? m_netlistSize + static_cast<int>(C_targetAreaStart) : 0;
    XclearCardConfig();
    // Must follow the base call, because an idle section copies its sampling rate from the first
    // core's section.
    xwriteIdleSections();
}

void XDSPDravikNetlist::XupdateNetlistSize()
{
    XDSPOrvaneNetlist::XupdateNetlistSize();
    xwriteIdleSections();
}

// Does nothing for a design on two cores, where the loop has no section left to visit. The size
// check keeps the writes inside the buffer when the netlist part is shorter than two sections.
void XDSPDravikNetlist::xwriteIdleSections()
{
    if (m_buffer == nullptr || m_numOfCore == 0 || m_netlistSize < static_cast<int>(C_maxCores * C_sectionSize))
        return;

    const unsigned char* first = xsection(0);
    for (unsigned int core = m_numOfCore; core < C_maxCores; ++core)
    {
        // The position is computed here because m_sectionOffset holds -1 for a core the design
        // does not use.
        unsigned char* section = m_buffer.get() + core * C_sectionSize;
        std::memset(section, 0, C_coreHeaderSize);
        section[C_samplingRateOffset] = first != nullptr ? first[C_samplingRateOffset] : 0;
        // The field at the section's end is written as two 16-bit halves: the length of the bare
        // header, then zero. For core 1 they lie at 16380 and 16382.
        XImageCacheFile::XputBigEndian16(section + C_sectionSize - C_fillLengthFieldSize, C_coreHeaderSize);
        XImageCacheFile::XputBigEndian16(section + C_sectionSize - 2, 0);
    }
}

void XDSPDravikNetlist::XreAllocateMemory(unsigned int numOfCore)
{
    // A larger count is cut to two here, whereas XinitializeNetlistHeader refuses it.
    numOfCore = juce::jmin(numOfCore, C_maxCores);

    // Both board cores' sections, also for a design on one core.
    const int netlistSize = numOfCore == 0 ? 0 : static_cast<int>(C_maxCores * C_sectionSize);
    // With one or two cores this is 16384 + 24576 + 1048576 = 1089536 bytes. With no core the
    // sections drop out and the areas start at offset 0.
    const int bufferSize = netlistSize + static_cast<int>(C_areasAfterSections);

    // Going from one core to two keeps the buffer and its contents, since both need the same size;
    // only the offsets below change. The filled length is reset only together with a new buffer.
    if (m_buffer == nullptr || m_netlistSize != netlistSize || m_bufferSize != bufferSize)
    {
        m_netlistSize = netlistSize;
        xallocateBuffer(bufferSize);
        m_filledLength = 0;
    }

    for (unsigned int core = 0; core < C_maxCoreSlots; ++core)
    {
        const bool present = core < numOfCore;
        m_sectionOffset[core] = present ? static_cast<int>(core * C_sectionSize) : -1;
        // -1 marks a slot without a core. Core 1 of a two-core design has its section at 8192 and
        // its fill length at 16380.
        m_fillLengthOffset[core] = present ? static_cast<int>((core + 1) * C_sectionSize - C_fillLengthFieldSize) : -1;
    }

    // With the sections present, the four areas start at 16384, 20480, 24576 and 40960. The order
    // and sizes must agree with C_targetAreaStart, from which the target area is placed.
    m_permIDListOffset = netlistSize;
    m_dynamicIDListOffset = netlistSize + static_cast<int>(C_idListSize);
    m_actionTriggerOffset = netlistSize + static_cast<int>(2 * C_idListSize);
    m_parameterAreaOffset = netlistSize + static_cast<int>(C_targetAreaStart);
}

void XDSPDravikNetlist::XUpdateCacheFromBuffer(unsigned int filledLength)
{
    XDSPOrvaneNetlist::XUpdateCacheFromBuffer(filledLength);
    // Needs the filled length of the loaded image, so it comes after the base call. A filled
    // length of 41000 gives a target fill of 40, and the next record is appended there.
    m_targetFill = xtargetAreaLength();
}

// ---- Parameter-target area ------------------------------------------------------------------

unsigned char* XDSPDravikNetlist::xtargetArea() const
{
    // The whole 1 MiB has to lie inside the buffer, otherwise there is no area at all. This lets
    // xappendTarget pass the full area size as the limit. The sum is made in 64 bits so that it
    // cannot overflow an int.
    if (m_buffer == nullptr || m_parameterAreaOffset < 0
        || m_parameterAreaOffset + static_cast<juce::int64>(C_targetAreaSize) > m_bufferSize)
        return nullptr;

    return m_buffer.get() + m_parameterAreaOffset;
}

unsigned int XDSPDravikNetlist::xtargetAreaLength() const
{
    // A loaded image may end before the target area: then it has no records, rather than a
    // length that wraps round to four billion.
    const juce::int64 length = static_cast<juce::int64>(m_filledLength) - (m_netlistSize + static_cast<juce::int64>(C_targetAreaStart));

    // A filled length of 30000 lies 10960 bytes before the area at 40960, so the signed difference
    // is negative and no records are reported.
    if (length <= 0)
        return 0;

    return static_cast<unsigned int>(juce::jmin(length, static_cast<juce::int64>(C_targetAreaSize)));
}

bool XDSPDravikNetlist::xappendTarget(const juce::String& target, const juce::String& value, bool textValue)
{
    unsigned char* area = xtargetArea();

    if (area == nullptr)
        return false;

    // The segment writer advances this copy. The members take it over only after success, so a
    // record that does not fit leaves both fill counts alone.
    unsigned int fill = m_targetFill;
    const auto* targetBytes = reinterpret_cast<const unsigned char*>(target.toRawUTF8());
    const auto* valueBytes = reinterpret_cast<const unsigned char*>(value.toRawUTF8());
    // The lengths are in UTF-8 bytes, not characters, and leave out the terminating zero.
    const auto targetLength = static_cast<unsigned int>(target.getNumBytesAsUTF8());
    const auto valueLength = static_cast<unsigned int>(value.getNumBytesAsUTF8());

    const bool written = textValue
                             ? XUtility::XaddNextStringSegmentToBuffer(area, C_targetAreaSize, fill, targetBytes,
                                                                      targetLength, valueBytes, valueLength)
                             : XUtility::XaddNextNumericSegmentToBuffer(area, C_targetAreaSize, fill, targetBytes,
                                                                       targetLength, valueBytes, valueLength);

    if (! written)
        return false;

    m_targetFill = fill;
    // Records are the last thing in the image, so its filled length is the area's offset plus the
    // target fill: 40 bytes of records give 41000.
    m_filledLength = m_parameterAreaOffset + static_cast<int>(m_targetFill);
    return true;
}

bool XDSPDravikNetlist::XwriteParameterTarget(const juce::String& target, int value)
{
    // The number is passed on as its decimal text, -5 as "-5"; the flag selects the numeric kind
    // of segment.
    return xappendTarget(target, juce::String(value), false);
}

bool XDSPDravikNetlist::XwriteParameterTarget(const juce::String& target, const juce::String& value)
{
    return xappendTarget(target, value, true);
}

bool XDSPDravikNetlist::XobtainParamIDAndValueFromBuffer(unsigned int& index, XDSPOrvaneParameterID& param, int& value)
{
    const unsigned int areaLength = xtargetAreaLength();

    // The limit is the filled part of the area, not its full size, so bytes after the last record
    // are never taken for one.
    if (index >= C_targetAreaSize || index >= areaLength)
    {
        logError("XDSPDravikNetlist->XobtainParamIDAndValueFromBuffer: BufferIndex out of range. Max size of buffer:"
                 + juce::String(C_targetAreaSize) + " pointer:" + juce::String(index));
        return false;
    }

    return XImageRecordReader::XreadNextParameter("XDSPDravikNetlist->XobtainParamIDAndValueFromBuffer", xtargetArea(),
                                                  areaLength, index, m_deviceID, param, value);
}

bool XDSPDravikNetlist::XwritePresetActionTriggerParameter(std::uint8_t slot, OrvaneDSPActionTriggerType type,
                                                           std::uint16_t value)
{
    if (slot >= C_triggerSlotCount || m_buffer == nullptr || m_actionTriggerOffset < 0)
        return false;

    // Slot 2 starts at 24576 + 2 × 256 = 25088. The filled length needs no update, because the
    // slots lie before the target area and are already counted by XinitializeNetlistHeader.
    unsigned char* at = m_buffer.get() + m_actionTriggerOffset + slot * C_triggerSlotSize;
    // Wipes what an earlier trigger left in the slot. Bytes 0 to 2 are then overwritten, a value
    // of 300 becoming 01 2C, and the remaining 253 stay 0xFF.
    std::memset(at, 0xFF, C_triggerSlotSize);
    at[0] = static_cast<unsigned char>(type);
    XImageCacheFile::XputBigEndian16(at + 1, value);
    return true;
}

// ---- IO cards -------------------------------------------------------------------------------

void XDSPDravikNetlist::XclearCardConfig()
{
    std::memset(m_cardIDs, 0, sizeof(m_cardIDs));
    m_cardCount = 0;
}

void XDSPDravikNetlist::XaddCardIDToList(int cardID)
{
    if (m_cardCount < C_maxCards)
        m_cardIDs[m_cardCount++] = cardID;
}

void XDSPDravikNetlist::XsetHardcodeCardConfig(unsigned int count, const juce::Array<int>& cardIDs)
{
    // Both checks come before the first write, so a refused call keeps the old list; the second
    // also covers the unchecked array access below.
    if (count > C_maxCards || static_cast<unsigned int>(cardIDs.size()) < count)
        return;

    for (unsigned int i = 0; i < count; ++i)
        m_cardIDs[i] = cardIDs.getUnchecked(static_cast<int>(i));

    // Entries beyond the new count keep their old values in the array, but the count hides them
    // from readers.
    m_cardCount = count;
}

const int* XDSPDravikNetlist::XgetCardConfigBuffer(unsigned int& size) const
{
    // The size is in bytes, 12 for three cards. The pointer leads into this object, so later
    // changes to the list show through it.
    size = m_cardCount * static_cast<unsigned int>(sizeof(int));
    return m_cardIDs;
}

// ---- Generic-protocol description -----------------------------------------------------------

unsigned char* XDSPDravikNetlist::XcreateGenericProtocolBuffer(unsigned int size)
{
    // The old buffer is freed first, even if the new one cannot be had. Pointers obtained earlier
    // are invalid after this call.
    XclearGenericProtocol();

    if (size == 0)
        return nullptr;

    // The nothrow form returns null when memory runs out instead of throwing, which makes the
    // check below work.
    m_genericProtocolBuffer.reset(new (std::nothrow) unsigned char[size]);

    if (m_genericProtocolBuffer == nullptr)
    {
        logError("XDSPDravikNetlist::XcreateGenericProtocolBuffer: Out of memory for " + juce::String(size) + " bytes");
        return nullptr;
    }

    // Set only once the memory exists, so size and buffer always agree: both present, or zero and
    // null.
    m_genericProtocolSize = size;
    return m_genericProtocolBuffer.get();
}

unsigned char* XDSPDravikNetlist::XgetGenericProtocolBuffer(unsigned int& size) const
{
    // The object keeps ownership; the pointer lasts until the description is cleared or created
    // anew.
    size = m_genericProtocolSize;
    return m_genericProtocolBuffer.get();
}

void XDSPDravikNetlist::XclearGenericProtocol()
{
    m_genericProtocolBuffer.reset();
    m_genericProtocolSize = 0;
}

// ---- Network GPIO routing tables ------------------------------------------------------------

void XDSPDravikNetlist::xsetNetworkEntry(unsigned char* table, int index, unsigned long long deviceID, int point,
                                         const char* invalidIndexMessage)
{
    if (index < 0 || index >= static_cast<int>(C_networkConfigEntries))
    {
        logError(juce::String(invalidIndexMessage) + juce::String(index));
        return;
    }

    // Entry 5 starts at byte 60, with the device ID in bytes 60 to 67 and the point in 68 to 71.
    unsigned char* entry = table + index * C_networkConfigEntrySize;
    XImageCacheFile::XputBigEndian64(entry, deviceID);
    // The cast keeps the bit pattern of a negative point: -1 is stored as FF FF FF FF and comes
    // back as -1 when the reload casts it to signed again.
    XImageCacheFile::XputBigEndian32(entry + 8, static_cast<std::uint32_t>(point));
}

void XDSPDravikNetlist::XsetNetworkLogicConfig(int index, unsigned long long deviceID, int point)
{
    xsetNetworkEntry(m_networkLogicTable, index, deviceID, point, "XDSPDravikNetlist->XsetNetworkLogicConfig: Invalid Index : ");
}

void XDSPDravikNetlist::XsetNetworkVoltageConfig(int index, unsigned long long deviceID, int point)
{
    xsetNetworkEntry(m_networkVoltageTable, index, deviceID, point, "XDSPDravikNetlist->XsetNetworkVoltageConfig: Invalid Index : ");
}

const unsigned char* XDSPDravikNetlist::XgetNetworkLogicBuffer(unsigned int& size) const
{
    size = m_networkLogicSize;
    return m_networkLogicTable;
}

const unsigned char* XDSPDravikNetlist::XgetNetworkVoltageBuffer(unsigned int& size) const
{
    size = m_networkVoltageSize;
    return m_networkVoltageTable;
}

void XDSPDravikNetlist::xreloadNetworkTable(unsigned char* table, const char* deviceFile, const char* notFoundMessage)
{
    // Zeroed before the file is looked at, so every early return leaves an empty table and a short
    // file leaves zeros after its last whole entry.
    std::memset(table, 0, C_networkConfigSize);

    const juce::File file(XgetDevicePath(deviceFile));

    if (! file.existsAsFile())
    {
        logError(juce::String(notFoundMessage) + file.getFullPathName());
        return;
    }

    juce::FileInputStream in(file);

    if (in.failedToOpen())
    {
        logError(juce::String(notFoundMessage) + file.getFullPathName());
        return;
    }

    // The file is uploaded from the network: only the 64 entries are read, whatever its size.
    unsigned char bytes[C_networkConfigSize];
    unsigned int got = 0;

    // A stream may deliver fewer bytes than asked for, so reading goes on until the buffer is full
    // or nothing more comes.
    while (got < C_networkConfigSize)
    {
        const int read = in.read(bytes + got, static_cast<int>(C_networkConfigSize - got));

        if (read <= 0)
            break;

        got += static_cast<unsigned int>(read);
    }

    // Only complete entries are converted: 100 bytes hold 8 entries, and the last 4 bytes are
    // dropped.
    for (unsigned int i = 0; (i + 1) * C_networkConfigEntrySize <= got; ++i)
    {
        const unsigned char* entry = bytes + i * C_networkConfigEntrySize;
        const std::uint64_t deviceID = XImageCacheFile::XgetBigEndian64(entry);
        const std::int32_t point = static_cast<std::int32_t>(XImageCacheFile::XgetBigEndian32(entry + 8));

        // Entries are 12 bytes apart, so entry 1 starts at byte 12, where a 64-bit value is not
        // aligned; copying bytes avoids a misaligned access.
        std::memcpy(table + i * C_networkConfigEntrySize, &deviceID, sizeof(deviceID));
        std::memcpy(table + i * C_networkConfigEntrySize + 8, &point, sizeof(point));
    }
}

void XDSPDravikNetlist::XreloadNetworkLogicConfigFile()
{
    // From here on the table holds host-order values, while XsetNetworkLogicConfig writes
    // big-endian ones into the same table. Whoever reads it must know which of the two filled it
    // last.
    xreloadNetworkTable(m_networkLogicTable, C_networkLogicConfigFile,
                        "XDSPDravikNetlist::XreloadNetworkLogicConfigFile: File Not Found : ");
}

void XDSPDravikNetlist::XreloadNetworkVoltageConfigFile()
{
    xreloadNetworkTable(m_networkVoltageTable, C_networkVoltageConfigFile,
                        "XDSPDravikNetlist::XreloadNetworkVoltageConfigFile: File Not Found ");
}

void XDSPDravikNetlist::XgetHostOrderNetworkEntry(const unsigned char* table, int index, unsigned long long& deviceID,
                                                  int& point)
{
    // Set first so that a null table or a bad index gives 0 and 0, the same answer as an entry of
    // zeros.
    deviceID = 0;
    point = 0;

    if (table == nullptr || index < 0 || index >= static_cast<int>(C_networkConfigEntries))
        return;

    // Copied without any byte swap, so the result is right only for a table filled by a reload,
    // not for entries set one by one.
    std::uint64_t id = 0;
    std::int32_t p = 0;
    std::memcpy(&id, table + index * C_networkConfigEntrySize, sizeof(id));
    std::memcpy(&p, table + index * C_networkConfigEntrySize + 8, sizeof(p));
    deviceID = id;
    point = p;
}

// ---- Debugging ------------------------------------------------------------------------------

void XDSPDravikNetlist::XdumpParamSection()
{
    // Without a buffer or offsets there is nothing to print, and no file is written.
    if (m_buffer == nullptr || m_permIDListOffset < 0)
        return;

    juce::String text;
    text << "\n\n******** Perm ID Section *********** \n";
    appendHexRows(text, m_buffer.get() + m_permIDListOffset, C_idListSize);
    text << "\n\n******** Dynamic ID Section *********** \n";
    appendHexRows(text, m_buffer.get() + m_dynamicIDListOffset, C_idListSize);

    text << "******** Action Trigger section *********** \n";

    for (unsigned int slot = 0; slot < C_triggerSlotCount; ++slot)
    {
        text << "     * Channel : " << juce::String(slot) << "\n";
        const unsigned char* bytes = m_buffer.get() + m_actionTriggerOffset + slot * C_triggerSlotSize;

        for (unsigned int row = 0; row < C_triggerSlotSize; row += 16)
        {
            const unsigned char* b = bytes + row;
            text << juce::String::formatted("        %02x %02x %02x %02x  %02x %02x %02x %02x    "
                                            "%02x %02x %02x %02x  %02x %02x %02x %02x\n",
                                            b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7],
                                            b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
        }
    }

    text << "******** Parameter section *********** \n";

    unsigned char* area = xtargetArea();
    // Taken from the filled length, so the dump shows the records of a loaded image as well as
    // appended ones.
    const unsigned int areaLength = xtargetAreaLength();
    unsigned int position = 0;
    unsigned char* target = nullptr;
    unsigned char* value = nullptr;
    unsigned int targetLength = 0;
    unsigned int valueLength = 0;

    // The image's bytes become text only when they are valid UTF-8.
    const auto recordText = [](const unsigned char* bytes, unsigned int length, const char* none) {
        juce::String part;
        // A missing part gets its placeholder before the conversion, so a null pointer never
        // reaches it.
        if (bytes == nullptr)
            return juce::String(none);
        if (! XUtility::XconvertUTF8ToString(bytes, length, part))
            return juce::String("Not UTF-8");
        return part;
    };
    // Each call moves the position past one record and sets both parts; the walk ends when no
    // further pair is found.
    while (XUtility::XobtainNextTargetDataPairFromBuffer(area, areaLength, position, target, targetLength, value, valueLength))
        text << recordText(target, targetLength, "Null Target") << " : " << recordText(value, valueLength, "Null Data") << "\n";

    // The text is built with bare line feeds and converted once at the end, so nothing appended
    // above may already contain a carriage return pair.
    const juce::String lines = text.replace("\n", "\r\n");
    const juce::File file = XImageCacheFile::XgetSettingsFile("DSP_paramDebug.txt");

    // The byte count excludes the terminating zero, so none ends up in the file. The text is held
    // in a named variable because the raw pointer is valid only as long as that string lives.
    if (XImageCacheFile::XreplaceFile(file, lines.toRawUTF8(), lines.getNumBytesAsUTF8()) != XImageCacheFile::XReplaceOk)
        logError("XDSPDravikNetlist::XdumpParamSection: Cannot write " + file.getFullPathName());
}
