/*
 * Holds the binary image of a DSP netlist in one buffer: an equal-sized section per core, plus two
 * lists of module IDs. A build clears the image, zeroes the core headers, sets header fields and
 * appends record words and IDs, then stamps each section's fill length before hashing. An image
 * that arrives whole, from the cache file or from memory, is copied in instead, and
 * XUpdateCacheFromBuffer derives the module counts and ID map from its bytes. The same call sets
 * the filled length, which decides how much is saved.
 */
#include "image/XDSPOrvaneNetlist.h"

#include "foundation/XLogger.h"
#include "foundation/XUtility.h"
#include "image/XImageCacheFile.h"

#include <cstring>
#include <new>
#include <vector>

const char* const XDSPOrvaneNetlist::C_cacheFileSuffix = "_Netlist.dat";

namespace
{
void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

// Offsets of the header fields within a core section.
constexpr unsigned int C_headerModules = 0;
constexpr unsigned int C_headerAudioIOBuffers = 2;
constexpr unsigned int C_headerIOPins = 4;
constexpr unsigned int C_headerIIR = 6;
constexpr unsigned int C_headerEQ = 8;
constexpr unsigned int C_headerBands = 10;
constexpr unsigned int C_headerInterCoreAudioBuffers = 14;
constexpr unsigned int C_headerFIR = 16;
constexpr unsigned int C_headerLogicIOBuffers = 20;
} // namespace

XDSPOrvaneNetlist::XDSPOrvaneNetlist() = default;

XDSPOrvaneNetlist::~XDSPOrvaneNetlist() = default;

// The core count is stored before the loop because xsection needs it to work out the section size.
// Without a buffer only the ID and the count are kept.
void XDSPOrvaneNetlist::XinitializeNetlistHeader(unsigned long long deviceID, unsigned int numOfCore)
{
    m_deviceID = deviceID;
    m_numOfCore = numOfCore;

    for (unsigned int core = 0; core < juce::jmin(numOfCore, C_maxCoreSlots); ++core)
        if (unsigned char* section = xsection(core))
            std::memset(section, 0, C_coreHeaderSize);
}

// Empties the image but keeps the allocation, device ID and core count. The fill covers the core
// headers as well, so XinitializeNetlistHeader has to run afterwards for a new build; otherwise a
// two-byte header field that is not set would read 0xFFFF.
void XDSPOrvaneNetlist::XclearNetlist()
{
    if (m_buffer != nullptr)
        std::memset(m_buffer.get(), 0xFF, static_cast<size_t>(m_bufferSize));

    m_hash.clear();
    m_filledLength = 0;

    for (unsigned int core = 0; core < C_maxCoreSlots; ++core)
    {
        m_writePosition[core] = C_coreHeaderSize;
        m_moduleCount[core] = 0;
    }

    m_moduleNameMap.clear();
    m_permToDynamicMap.clear();
    m_permIDCount = 0;
    m_dynamicIDCount = 0;
}

// ---- Places in the buffer -------------------------------------------------------------------

unsigned int XDSPOrvaneNetlist::xsectionSize() const
{
    // The division drops a remainder: a netlist size of 1002 over 4 cores gives sections of 250
    // bytes. With no cores the result is 0 rather than a division by zero.
    return m_numOfCore == 0 ? 0u : static_cast<unsigned int>(m_netlistSize) / m_numOfCore;
}

// A pointer returned from here has a whole section of bytes behind it within the buffer, so
// callers can use offsets below xsectionSize() without a further check. A negative offset marks a
// slot with no section. The core is held only against the slot count; comparing it with
// m_numOfCore is left to the callers.
unsigned char* XDSPOrvaneNetlist::xsection(unsigned int core) const
{
    if (m_buffer == nullptr || core >= C_maxCoreSlots || m_sectionOffset[core] < 0)
        return nullptr;

    if (m_sectionOffset[core] + static_cast<juce::int64>(xsectionSize()) > m_bufferSize)
        return nullptr;

    return m_buffer.get() + m_sectionOffset[core];
}

// The old buffer is released before the new one is requested, so after a failure there is none and
// the size is 0, which agrees with the bounds checks elsewhere.
bool XDSPOrvaneNetlist::xallocateBuffer(int size)
{
    m_buffer.reset();
    m_bufferSize = 0;

    if (size <= 0)
        return false;

    m_buffer.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);

    if (m_buffer == nullptr)
    {
        logError("XDSPOrvaneNetlist::xallocateBuffer: Out of memory for " + juce::String(size) + " bytes");
        return false;
    }

    std::memset(m_buffer.get(), 0xFF, static_cast<size_t>(size));
    m_bufferSize = size;
    return true;
}

bool XDSPOrvaneNetlist::xisValidCore(unsigned int core, const char* method) const
{
    if (core >= m_numOfCore || core >= C_maxCoreSlots)
    {
        logError(juce::String(method) + ": Invalid core number :" + juce::String(core));
        return false;
    }

    return true;
}

// ---- Core header ----------------------------------------------------------------------------

void XDSPOrvaneNetlist::xsetHeader16(unsigned int core, unsigned int offset, std::uint16_t value, const char* method)
{
    // With no cores set the call is dropped without a log entry; a wrong core number is logged
    // under the caller's name. A value of 300 is stored as 01 2C.
    if (m_numOfCore == 0 || ! xisValidCore(core, method))
        return;

    if (unsigned char* section = xsection(core))
        XImageCacheFile::XputBigEndian16(section + offset, value);
}

// Changes the image only. XgetNumberOfModulesForCore returns the cached count, which follows when
// XUpdateCacheFromBuffer reads this field back.
void XDSPOrvaneNetlist::XsetHeaderNumOfModule(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerModules, value, "XDSPOrvaneNetlist::XsetHeaderNumOfModule");
}

void XDSPOrvaneNetlist::XsetHeaderNumOfAudioIOBuffer(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerAudioIOBuffers, value, "XDSPOrvaneNetlist::XsetHeaderNumOfAudioIOBuffer");
}

void XDSPOrvaneNetlist::XsetHeaderNumOfIOPin(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerIOPins, value, "XDSPOrvaneNetlist::XsetHeaderNumOfIOPin");
}

void XDSPOrvaneNetlist::XsetHeaderNumOfIIR(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerIIR, value, "XDSPOrvaneNetlist::XsetHeaderNumOfIIR");
}

void XDSPOrvaneNetlist::XsetHeaderNumOfEQ(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerEQ, value, "XDSPOrvaneNetlist::XsetHeaderNumOfEQ");
}

void XDSPOrvaneNetlist::XsetHeaderNumOfBand(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerBands, value, "XDSPOrvaneNetlist::XsetHeaderNumOfBand");
}

void XDSPOrvaneNetlist::XsetHeaderNumOfInterCoreAudioBuffer(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerInterCoreAudioBuffers, value, "XDSPOrvaneNetlist::XsetHeaderNumOfInterCoreAudioBuffer");
}

void XDSPOrvaneNetlist::XsetHeaderNumOfFIR(unsigned int core, std::uint32_t value)
{
    if (m_numOfCore == 0 || ! xisValidCore(core, "XDSPOrvaneNetlist::XsetHeaderNumOfFIR"))
        return;

    if (unsigned char* section = xsection(core))
        XImageCacheFile::XputBigEndian32(section + C_headerFIR, value);
}

void XDSPOrvaneNetlist::XsetHeaderNumOfLogicIOBuffer(unsigned int core, std::uint16_t value)
{
    xsetHeader16(core, C_headerLogicIOBuffers, value, "XDSPOrvaneNetlist::XsetHeaderNumOfLogicIOBuffer");
}

void XDSPOrvaneNetlist::XsetHeaderSamplingRate(unsigned int core, std::uint8_t value)
{
    if (m_numOfCore == 0 || ! xisValidCore(core, "XDSPOrvaneNetlist::XsetHeaderSamplingRate"))
        return;

    if (unsigned char* section = xsection(core))
        section[C_samplingRateOffset] = value;
}

// ---- Records and ID lists -------------------------------------------------------------------

bool XDSPOrvaneNetlist::XwriteBinaryDataArray(unsigned int core, std::uint16_t word)
{
    // With no cores there is nowhere to write; the word is dropped and reported as a success,
    // unlike a bad core number.
    if (m_numOfCore == 0)
        return true;

    if (! xisValidCore(core, "XDSPOrvaneNetlist::XwriteBinaryDataArray"))
        return false;

    unsigned char* section = xsection(core);

    if (section == nullptr)
        return false;

    const unsigned int sectionSize = xsectionSize();

    // Records end where the fill-length field begins: a word placed in the last four bytes
    // would be overwritten by XupdateNetlistSize and the DSP would read the fill length as
    // the module's last record word.
    const unsigned int recordLimit = sectionSize - C_fillLengthFieldSize;

    // In a 1000-byte section with a 4-byte length field the last word goes in at 994; at 996 the
    // test 998 <= 996 fails.
    if (static_cast<unsigned int>(m_writePosition[core]) + 2 <= recordLimit)
    {
        XImageCacheFile::XputBigEndian16(section + m_writePosition[core], word);
        m_writePosition[core] = static_cast<std::uint16_t>(m_writePosition[core] + 2);
        return true;
    }

    // In that example the position jumps to 1000, so every later word is refused as well until
    // XclearNetlist resets it.
    m_writePosition[core] = static_cast<std::uint16_t>(sectionSize);
    return false;
}

// Entry n of a list lies at its offset plus 2n, so with an offset of 5000 and three IDs written
// the next one goes to 5006. The count is a reference to the member of the list concerned and
// moves on only after the ID is stored, so a refused ID leaves it unchanged. A negative offset
// means there is no list.
bool XDSPOrvaneNetlist::xappendID(int listOffset, std::uint16_t& count, std::uint16_t id)
{
    if (m_numOfCore == 0)
        return true;

    const unsigned int capacity = m_maxModulesPerCore * m_numOfCore;

    if (count >= capacity || m_buffer == nullptr || listOffset < 0)
        return false;

    const juce::int64 at = listOffset + 2 * static_cast<juce::int64>(count);

    if (at + 2 > m_bufferSize)
        return false;

    XImageCacheFile::XputBigEndian16(m_buffer.get() + at, id);
    ++count;
    return true;
}

// The permanent and dynamic lists are matched by position when read back, so a module's two IDs
// have to be appended at the same index in both.
bool XDSPOrvaneNetlist::XwritePermID(std::uint16_t id)
{
    return xappendID(m_permIDListOffset, m_permIDCount, id);
}

bool XDSPOrvaneNetlist::XwriteDynamicID(std::uint16_t id)
{
    return xappendID(m_dynamicIDListOffset, m_dynamicIDCount, id);
}

// Has to follow the last record word and precede XgenerateHash, because it changes bytes inside
// each section. The length counts from the section start, header included: three words after a
// clear make it C_coreHeaderSize + 6.
void XDSPOrvaneNetlist::XupdateNetlistSize()
{
    const unsigned int sectionSize = xsectionSize();

    for (unsigned int core = 0; core < juce::jmin(m_numOfCore, C_maxCoreSlots); ++core)
    {
        if (unsigned char* section = xsection(core))
        {
            XImageCacheFile::XputBigEndian16(section + sectionSize - 4, m_writePosition[core]);
            XImageCacheFile::XputBigEndian16(section + sectionSize - 2, 0);
        }
    }
}

// ---- Hash and buffers -----------------------------------------------------------------------

juce::String XDSPOrvaneNetlist::XgenerateHash()
{
    // At most the first m_netlistSize bytes are hashed, so a change in the buffer beyond them
    // leaves the hash the same.
    const int count = m_buffer != nullptr ? juce::jmin(m_netlistSize, m_bufferSize) : 0;
    m_hash = XUtility::XgenerateArrayHashCode(m_buffer.get(), count);
    return m_hash;
}

// Appending words does not move the size reported here; it is 0 after XclearNetlist and is set by
// XUpdateCacheFromBuffer. The buffer stays owned by this object, and the pointer may be null.
unsigned char* XDSPOrvaneNetlist::XgetFilledNetlistBuffer(unsigned int& size)
{
    size = static_cast<unsigned int>(juce::jmax(0, m_filledLength));
    return m_buffer.get();
}

// After bytes are written through this pointer, XUpdateCacheFromBuffer has to run, or the counts,
// ID map and filled length still describe the earlier content.
unsigned char* XDSPOrvaneNetlist::XgetEntireNetlistBuffer(unsigned int& size)
{
    size = static_cast<unsigned int>(juce::jmax(0, m_bufferSize));
    return m_buffer.get();
}

unsigned int XDSPOrvaneNetlist::XgetNetlistPos(unsigned int core)
{
    if (! xisValidCore(core, "XDSPOrvaneNetlist::XgetNetlistPos"))
        return 0;

    return m_writePosition[core];
}

unsigned int XDSPOrvaneNetlist::XgetNumberOfModulesForCore(unsigned int core)
{
    if (! xisValidCore(core, "XDSPOrvaneNetlist::XgetNumberOfModulesForCore"))
        return 0;

    return m_moduleCount[core];
}

unsigned int XDSPOrvaneNetlist::xcappedModuleTotal() const
{
    // Summed wide: two large per-core counts must not wrap round to a small total.
    unsigned int total = 0;

    for (unsigned int core = 0; core < juce::jmin(m_numOfCore, C_maxCoreSlots); ++core)
        total += m_moduleCount[core];

    // The counts come from image headers, so the total is capped at what the ID lists can hold.
    // With 2 cores and a limit of 500 each, headers claiming 800 and 700 give 1000, not 1500.
    return juce::jmin(total, m_maxModulesPerCore * m_numOfCore);
}

std::uint16_t XDSPOrvaneNetlist::XgetTotalNumberOfModules() const
{
    return static_cast<std::uint16_t>(xcappedModuleTotal());
}

// The keys are signed 16-bit, so ID 0xFFFE is looked up as -2, the same cast used when the map is
// filled. An unknown ID leaves dynamicID as the caller set it.
bool XDSPOrvaneNetlist::XgetDynamicModuleID(std::uint16_t permID, std::uint16_t& dynamicID) const
{
    const auto found = m_permToDynamicMap.find(static_cast<std::int16_t>(permID));

    if (found == m_permToDynamicMap.end())
        return false;

    dynamicID = found->second;
    return true;
}

juce::String XDSPOrvaneNetlist::XgetModuleName(std::uint16_t permID) const
{
    const auto found = m_moduleNameMap.find(static_cast<std::int16_t>(permID));
    return found == m_moduleNameMap.end() ? juce::String() : found->second;
}

void XDSPOrvaneNetlist::XenableDravikDSPOptions(bool webInterface, bool scheduler, bool controller)
{
    m_webInterfaceEnabled = webInterface;
    m_schedulerEnabled = scheduler;
    m_controllerEnabled = controller;
}

// ---- Rebuilding the cached state ------------------------------------------------------------

void XDSPOrvaneNetlist::XUpdateCacheFromBuffer(unsigned int filledLength)
{
    // The length comes from whoever wrote the buffer (a device transfer among them); it is
    // later used to send and cache the image, so it may never reach past the buffer.
    if (filledLength > static_cast<unsigned int>(juce::jmax(0, m_bufferSize)))
    {
        logError("XDSPOrvaneNetlist::XUpdateCacheFromBuffer: Filled length larger than buffer :"
                 + juce::String(filledLength) + " buffer:" + juce::String(m_bufferSize));
        filledLength = static_cast<unsigned int>(juce::jmax(0, m_bufferSize));
    }

    m_filledLength = static_cast<int>(filledLength);

    for (unsigned int core = 0; core < C_maxCoreSlots; ++core)
    {
        // Slots past the core count get 0, so no count from a larger earlier setup remains.
        const unsigned char* section = core < m_numOfCore ? xsection(core) : nullptr;
        m_moduleCount[core] = section != nullptr ? XImageCacheFile::XgetBigEndian16(section) : std::uint16_t(0);
    }

    // Names are not among what is read back here, so the name map is empty after this call.
    m_moduleNameMap.clear();
    m_permToDynamicMap.clear();

    if (m_buffer == nullptr || m_permIDListOffset < 0 || m_dynamicIDListOffset < 0)
        return;

    const unsigned int modules = xcappedModuleTotal();

    for (unsigned int i = 0; i < modules; ++i)
    {
        const juce::int64 permAt = m_permIDListOffset + 2 * static_cast<juce::int64>(i);
        const juce::int64 dynamicAt = m_dynamicIDListOffset + 2 * static_cast<juce::int64>(i);

        if (permAt + 2 > m_bufferSize || dynamicAt + 2 > m_bufferSize)
            break;

        const auto permID = static_cast<std::int16_t>(XImageCacheFile::XgetBigEndian16(m_buffer.get() + permAt));
        const std::uint16_t dynamicID = XImageCacheFile::XgetBigEndian16(m_buffer.get() + dynamicAt);

        // A permanent ID listed twice keeps the dynamic ID of its first entry.
        m_permToDynamicMap.emplace(permID, dynamicID);
    }
}

// ---- Cache file and memory ------------------------------------------------------------------

juce::File XDSPOrvaneNetlist::XgetCacheFile() const
{
    return XImageCacheFile::XgetCacheFile(m_deviceID, C_cacheFileSuffix);
}

bool XDSPOrvaneNetlist::XloadFromCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvaneNetlist->XloadFromCacheFile: Cannot load, device ID 0");
        return false;
    }

    const juce::File file = XgetCacheFile();

    if (! file.existsAsFile())
    {
        logError("XDSPOrvaneNetlist->XloadFromCacheFile: File Not Found" + file.getFullPathName());
        return false;
    }

    // A file that exists but cannot be opened, or ends before its length, is no netlist: the
    // load fails and the image keeps what it held.
    const std::unique_ptr<juce::InputStream> stream = XImageCacheFile::XopenForReading(file);

    if (stream == nullptr)
    {
        logError("XDSPOrvaneNetlist->XloadFromCacheFile: Cannot open netlist File:" + file.getFullPathName());
        return false;
    }

    juce::InputStream& in = *stream;
    // The stream is open by now, so a file that cannot be opened returns before the memory is
    // touched. The buffer and both sizes are looked at only after this call.
    XreAllocateMemory(m_numOfCore);

    const juce::int64 length = in.getTotalLength();

    if (m_buffer == nullptr || length < m_netlistSize || length > m_bufferSize)
    {
        logError("XDSPOrvaneNetlist->XloadFromCacheFile: File data less than netlist size or larger than buffer. Invalid netlist file"
                 + file.getFullPathName());
        return false;
    }

    // Read aside first: a file that turns out shorter than announced must not leave the
    // image half old, half new.
    std::vector<unsigned char> bytes(static_cast<size_t>(length));

    if (! XImageCacheFile::XreadFully(in, bytes.data(), bytes.size()))
    {
        logError("XDSPOrvaneNetlist->XloadFromCacheFile: Cannot read netlist File:" + file.getFullPathName());
        return false;
    }

    std::memcpy(m_buffer.get(), bytes.data(), bytes.size());
    // Counts and map are read from the buffer, so the copy has to come first. m_hash is not
    // updated by either step.
    XUpdateCacheFromBuffer(static_cast<unsigned int>(length));
    return true;
}

// Takes the same length range as the file load. The bytes are copied, so the caller keeps its own,
// and memcpy demands that they do not overlap m_buffer.
bool XDSPOrvaneNetlist::XloadFromMemoryBuffer(const unsigned char* bytes, int length)
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvaneNetlist->XloadFromMemoryBuffer: Cannot load, device ID 0");
        return false;
    }

    XreAllocateMemory(m_numOfCore);

    if (bytes == nullptr || m_buffer == nullptr || length < m_netlistSize || length > m_bufferSize)
    {
        logError("XDSPOrvaneNetlist->XloadFromMemoryBuffer: data less than netlist size or larger than buffer.");
        return false;
    }

    std::memcpy(m_buffer.get(), bytes, static_cast<size_t>(length));
    XUpdateCacheFromBuffer(static_cast<unsigned int>(length));
    return true;
}

// Only the first m_filledLength bytes are saved, so an image built after XclearNetlist needs
// XUpdateCacheFromBuffer before this call, or the file comes out empty.
bool XDSPOrvaneNetlist::XwriteToCacheFile()
{
    if (m_deviceID == 0)
    {
        logError("XDSPOrvaneNetlist->XwriteToCacheFile: Cannot read, device ID 0");
        return false;
    }

    const juce::File file = XgetCacheFile();

    // A filled length of 0 replaces the cache with an empty file: the device holds no netlist
    // now, and the old file must not be loaded in its place at a later start. Only a length
    // the buffer cannot back is refused.
    if (m_filledLength < 0 || (m_filledLength > 0 && m_buffer == nullptr))
    {
        logError("XDSPOrvaneNetlist->XwriteToCacheFile: No netlist data to write to File:" + file.getFullPathName());
        return false;
    }

    switch (XImageCacheFile::XreplaceFile(file, m_buffer.get(), static_cast<size_t>(m_filledLength)))
    {
        case XImageCacheFile::XReplaceOk:
            return true;
        case XImageCacheFile::XReplaceCannotCreate:
            logError("XDSPOrvaneNetlist->XwriteToCacheFile: Cannot create netlist File:" + file.getFullPathName());
            return false;
        case XImageCacheFile::XReplaceWriteFailed:
            logError("XDSPOrvaneNetlist->XwriteToCacheFile: error writing netlist File:" + file.getFullPathName());
            return false;
        case XImageCacheFile::XReplaceCannotRename:
            logError("XDSPOrvaneNetlist->XwriteToCacheFile: error removing old netlist File:" + file.getFullPathName());
            return false;
    }

    return false;
}

// ---- Debugging ------------------------------------------------------------------------------

void XDSPOrvaneNetlist::XdumpDebug(unsigned int core)
{
    if (m_numOfCore == 0 || ! xisValidCore(core, "XDSPOrvaneNetlist::XdumpDebug"))
        return;

    const unsigned char* section = xsection(core);

    if (section == nullptr)
        return;

    juce::MemoryOutputStream text;
    const unsigned int sectionSize = xsectionSize();

    // Each line shows four bytes in image order, such as 0x0102a0ff, and one to three bytes left
    // over at the end are omitted.
    for (unsigned int i = 0; i + 4 <= sectionSize; i += 4)
        text << juce::String::formatted("0x%02x%02x%02x%02x,", section[i], section[i + 1], section[i + 2], section[i + 3])
             << "\r\n";

    // The name holds the core but not the device, so a new dump of a core replaces the one before
    // it.
    const juce::File file = XImageCacheFile::XgetSettingsFile("DSP_debug_" + juce::String(core) + ".txt");

    if (XImageCacheFile::XreplaceFile(file, text.getData(), text.getDataSize()) != XImageCacheFile::XReplaceOk)
        logError("XDSPOrvaneNetlist::XdumpDebug: Cannot write " + file.getFullPathName());
}
