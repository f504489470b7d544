// Content hashes, CRC-32, zip archives, whole-file reads, the design side's device data files
// (FIR coefficients, echo-canceller configuration), the older family's firmware text, the
// editor grid and random numbers.
//
// Archives, firmware texts and data files arrive from outside (uploads, user-picked files), so
// every reader checks sizes and layouts before it touches a buffer and answers a malformed
// input with a logged failure instead of a crash or a read past the end.
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <juce_cryptography/juce_cryptography.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

unsigned int XUtility::C_crcLookupTable[256] = {};
bool XUtility::C_crc32Initialized = false;
const juce::int64 XUtility::C_maxUnzipToMemorySize = 256LL * 1024 * 1024;
const unsigned int XUtility::C_pellanorFirmwareMaxLength = 2101262;

namespace
{
// Constant-initialised, so it is usable from any static initialiser as well.
std::once_flag crcTableOnce;

constexpr int C_zipCompressionLevel = 9;
constexpr size_t C_fileBufferSize = 32768;
constexpr unsigned int C_pellanorTrailerLength = 14;
constexpr unsigned int C_pellanorFirstModelOffset = 0x4000;
constexpr unsigned int C_pellanorSecondModelOffset = 0x4030;
constexpr unsigned int C_crcStandardPolynomial = 0xEDB88320u;

void xlogError(const char* method, const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, juce::String("XUtility::") + method + ": " + text);
}

/** A file given by a path that may also be relative to the working folder ("./data/..."). */
juce::File xfileFromPath(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

juce::String xmd5Text(const void* bytes, size_t count)
{
    static const unsigned char nothing[1] = { 0 };
    return juce::MD5(count == 0 ? nothing : bytes, count).toHexString();
}

bool xwriteSingleFileArchive(const char* method, const juce::String& archivePath, const juce::File& file,
                             const juce::String& entryName)
{
    if (! file.existsAsFile())
    {
        xlogError(method, "File to archive does not exist: " + file.getFullPathName());
        return false;
    }

    try
    {
        juce::ZipFile::Builder builder;
        builder.addFile(file, C_zipCompressionLevel, entryName);

        // The stream appends to an existing file; callers delete an old archive first.
        juce::FileOutputStream out(xfileFromPath(archivePath), C_fileBufferSize);

        if (out.failedToOpen())
        {
            xlogError(method, "Cannot open archive for writing: " + archivePath);
            return false;
        }

        const bool written = builder.writeToStream(out, nullptr);
        out.flush();

        if (! written || out.getStatus().failed())
        {
            xlogError(method, "Writing the archive failed: " + archivePath);
            return false;
        }

        return true;
    }
    catch (...)
    {
        xlogError(method, "Archive code failed: " + archivePath);
        return false;
    }
}

/** Reads an entry of an archive held in memory into the start of output. */
bool xunzipEntryToMemory(const char* method, const void* bytes, unsigned int count, const juce::String* entryName,
                         juce::MemoryBlock& output)
{
    if (bytes == nullptr || count == 0)
    {
        xlogError(method, "No archive data");
        return false;
    }

    try
    {
        juce::MemoryInputStream in(bytes, count, false);
        juce::ZipFile zip(in);
        const int index = entryName != nullptr ? zip.getIndexOfFileName(*entryName, false)
                                               : (zip.getNumEntries() > 0 ? 0 : -1);

        if (index < 0)
        {
            xlogError(method, entryName != nullptr ? "No entry named " + *entryName : juce::String("No entry in archive"));
            return false;
        }

        std::unique_ptr<juce::InputStream> entry(zip.createStreamForEntry(index));

        if (entry == nullptr)
        {
            xlogError(method, "Cannot open archive entry");
            return false;
        }

        // The length comes from the archive's own directory: a forged size must not make
        // us allocate more than any real entry needs.
        const juce::int64 total = entry->getTotalLength();

        if (total <= 0)
        {
            xlogError(method, "Archive entry is empty");
            return false;
        }

        if (total > XUtility::C_maxUnzipToMemorySize)
        {
            xlogError(method, "Archive entry too large: " + juce::String(total) + " bytes");
            return false;
        }

        output.ensureSize(static_cast<size_t>(total));
        auto* destination = static_cast<char*>(output.getData());
        juce::int64 done = 0;

        while (done < total)
        {
            const int got = entry->read(destination + done, static_cast<int>(total - done));

            if (got <= 0)
                break;

            done += got;
        }

        if (done != total)
        {
            xlogError(method, "Archive entry is truncated: " + juce::String(done) + " of " + juce::String(total) + " bytes");
            return false;
        }

        return true;
    }
    catch (...)
    {
        xlogError(method, "Archive code failed");
        return false;
    }
}

/** The value of one hexadecimal digit; any other character counts 0. */
unsigned int xhexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10u;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10u;
    return 0;
}

/** The upper-case digit of the value's nibble at the index (0 = bits 0-3). */
unsigned char xhexChar(unsigned int value, int index)
{
    return static_cast<unsigned char>("0123456789ABCDEF"[(value >> (4 * index)) & 0xFu]);
}

bool xisHexDigit(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

/** The lines that the trailer describes must lie in front of the trailer, each must at least
    hold its checksum, and the image they encode must fit the largest firmware. */
bool xisPellanorLayoutValid(const char* method, unsigned int length, unsigned int lineCount, unsigned int lineLength)
{
    if (lineLength < 2)
    {
        xlogError(method, "Firmware line length " + juce::String(lineLength) + " is too short");
        return false;
    }

    const unsigned long long covered = static_cast<unsigned long long>(lineCount) * lineLength;

    if (covered > length - C_pellanorTrailerLength)
    {
        xlogError(method, "Firmware trailer describes " + juce::String(lineCount) + " lines of "
                              + juce::String(lineLength) + " characters, more than the text of "
                              + juce::String(length) + " characters holds");
        return false;
    }

    const unsigned long long imageSize = static_cast<unsigned long long>(lineCount) * ((lineLength - 2) / 2);

    if (imageSize > XUtility::C_pellanorFirmwareMaxLength)
    {
        xlogError(method, "Firmware image too large");
        return false;
    }

    return true;
}

bool xisPellanorLengthValid(const char* method, const unsigned char* text, unsigned int length)
{
    if (text == nullptr || length <= 13 || length > XUtility::C_pellanorFirmwareMaxLength)
    {
        xlogError(method, "Firmware text missing or of invalid length " + juce::String(length));
        return false;
    }

    return true;
}

void xsnap(int& v, int offset)
{
    v = (v + offset) / 10 * 10;
}
} // namespace

// ---- Hashes and keys ------------------------------------------------------------------------

juce::String XUtility::XgenerateArrayHashCode(const unsigned char* bytes, int count)
{
    if (bytes == nullptr && count > 0)
    {
        xlogError("XgenerateArrayHashCode", "No bytes for a count of " + juce::String(count));
        count = 0;
    }

    return xmd5Text(bytes, count > 0 ? static_cast<size_t>(count) : 0);
}

juce::String XUtility::XgenerateFileHashCode(const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() <= 0)
        return {};

    juce::FileInputStream in(file);

    if (! in.openedOk())
        return {};

    return juce::MD5(in).toHexString();
}

int XUtility::Xgenerate32BitHashForMemoryBlock(const juce::MemoryBlock& block)
{
    return xmd5Text(block.getData(), block.getSize()).hashCode();
}

int XUtility::Xgenerate32BitHashForMemoryBlock(const unsigned char* bytes, int count)
{
    return XgenerateArrayHashCode(bytes, count).hashCode();
}

long long XUtility::Xgenerate64BitHashForMemoryBlock(const juce::MemoryBlock& block)
{
    return xmd5Text(block.getData(), block.getSize()).hashCode64();
}

long long XUtility::Xgenerate64BitHashForMemoryBlock(const unsigned char* bytes, int count)
{
    return XgenerateArrayHashCode(bytes, count).hashCode64();
}

// ---- CRC-32 ---------------------------------------------------------------------------------

void XUtility::XinitializeCRC32Table(unsigned int polynomial)
{
    // Any thread may be first; the table is complete before any reader sees it.
    std::call_once(crcTableOnce, [polynomial] {
        for (unsigned int i = 0; i < 256; ++i)
        {
            unsigned int entry = i;

            for (int bit = 0; bit < 8; ++bit)
                entry = (entry & 1u) != 0 ? (entry >> 1) ^ polynomial : entry >> 1;

            C_crcLookupTable[i] = entry;
        }

        C_crc32Initialized = true;
    });
}

unsigned int XUtility::XcalculateCRC32(unsigned int value, const unsigned char* bytes, int count)
{
    // A table of zeros would give a plausible-looking but wrong checksum; every caller uses
    // the zlib polynomial, so that is the table a forgotten initialisation gets.
    XinitializeCRC32Table(C_crcStandardPolynomial);

    if (bytes == nullptr || count <= 0)
        return value;

    for (int i = 0; i < count; ++i)
        value = (value >> 8) ^ C_crcLookupTable[(value ^ bytes[i]) & 0xFFu];

    return value;
}

// ---- Zip archives ---------------------------------------------------------------------------

bool XUtility::XgenerateZipFile(const juce::File& file)
{
    return xwriteSingleFileArchive("XgenerateZipFile", file.getFullPathName() + ".zip", file, file.getFileName());
}

bool XUtility::XgenerateZipFile(const juce::String& archivePath, const juce::File& file)
{
    return xwriteSingleFileArchive("XgenerateZipFile", archivePath, file, file.getFileName());
}

bool XUtility::XgenerateZipFileWithDefaultName(const juce::String& archivePath, const juce::File& file)
{
    return xwriteSingleFileArchive("XgenerateZipFileWithDefaultName", archivePath, file, "zipFile.zip");
}

bool XUtility::XgenerateDirectoryZipFile(const juce::String& archivePath, const juce::File& directory)
{
    if (! directory.isDirectory())
    {
        xlogError("XgenerateDirectoryZipFile", "Not a directory: " + directory.getFullPathName());
        return false;
    }

    try
    {
        juce::ZipFile::Builder builder;
        // A link back up the tree must not make the listing endless.
        const auto files = directory.findChildFiles(juce::File::findFiles, true, "*",
                                                    juce::File::FollowSymlinks::noCycles);

        for (const auto& file : files)
            builder.addFile(file, C_zipCompressionLevel, file.getRelativePathFrom(directory));

        juce::FileOutputStream out(xfileFromPath(archivePath), C_fileBufferSize);

        if (out.failedToOpen())
        {
            xlogError("XgenerateDirectoryZipFile", "Cannot open archive for writing: " + archivePath);
            return false;
        }

        const bool written = builder.writeToStream(out, nullptr);
        out.flush();

        if (! written || out.getStatus().failed())
        {
            xlogError("XgenerateDirectoryZipFile", "Writing the archive failed: " + archivePath);
            return false;
        }

        return true;
    }
    catch (...)
    {
        xlogError("XgenerateDirectoryZipFile", "Archive code failed: " + archivePath);
        return false;
    }
}

bool XUtility::XunzipFile(const juce::File& archive, const juce::File& targetDirectory)
{
    if (! archive.existsAsFile() || ! targetDirectory.exists())
    {
        xlogError("XunzipFile", "Archive or target missing: " + archive.getFullPathName());
        return false;
    }

    try
    {
        juce::ZipFile zip(archive);

        // A file that is no archive at all opens with no entries; it must not pass as done.
        if (zip.getNumEntries() == 0)
        {
            xlogError("XunzipFile", "No entries in archive: " + archive.getFullPathName());
            return false;
        }

        // Entries that would land outside the target (".." or absolute names) are refused
        // by the archive code and fail the whole extraction.
        const auto result = zip.uncompressTo(targetDirectory, true);

        if (result.failed())
        {
            xlogError("XunzipFile", result.getErrorMessage());
            return false;
        }

        return true;
    }
    catch (...)
    {
        xlogError("XunzipFile", "Archive code failed: " + archive.getFullPathName());
        return false;
    }
}

juce::StringArray XUtility::XgetZipFileNames(const juce::File& archive)
{
    juce::StringArray names;

    if (! archive.existsAsFile())
        return names;

    try
    {
        juce::ZipFile zip(archive);

        for (int i = 0; i < zip.getNumEntries(); ++i)
            if (const auto* entry = zip.getEntry(i))
                names.add(entry->filename);
    }
    catch (...)
    {
        xlogError("XgetZipFileNames", "Archive code failed: " + archive.getFullPathName());
        names.clear();
    }

    return names;
}

bool XUtility::XunzipIndividualFileWithinZipFile(const juce::File& archive, const juce::String& entryName,
                                                 const juce::File& targetDirectory)
{
    if (! archive.existsAsFile())
    {
        xlogError("XunzipIndividualFileWithinZipFile", "Archive missing: " + archive.getFullPathName());
        return false;
    }

    try
    {
        juce::ZipFile zip(archive);
        const int index = zip.getIndexOfFileName(entryName, false);

        if (index < 0)
        {
            xlogError("XunzipIndividualFileWithinZipFile", "No entry named " + entryName);
            return false;
        }

        const auto result = zip.uncompressEntry(index, targetDirectory, true);

        if (result.failed())
        {
            xlogError("XunzipIndividualFileWithinZipFile", result.getErrorMessage());
            return false;
        }

        return true;
    }
    catch (...)
    {
        xlogError("XunzipIndividualFileWithinZipFile", "Archive code failed: " + archive.getFullPathName());
        return false;
    }
}

bool XUtility::XunzipBinaryData(const void* bytes, unsigned int count, const juce::File& targetDirectory)
{
    if (bytes == nullptr || count == 0)
    {
        xlogError("XunzipBinaryData", "No archive data");
        return false;
    }

    try
    {
        juce::MemoryInputStream in(bytes, count, false);
        juce::ZipFile zip(in);

        if (zip.getNumEntries() == 0)
        {
            xlogError("XunzipBinaryData", "No entries in archive");
            return false;
        }

        const auto result = zip.uncompressTo(targetDirectory, true);

        if (result.failed())
        {
            xlogError("XunzipBinaryData", result.getErrorMessage());
            return false;
        }

        return true;
    }
    catch (...)
    {
        xlogError("XunzipBinaryData", "Archive code failed");
        return false;
    }
}

bool XUtility::XisZipData(const void* bytes, unsigned int count)
{
    if (bytes == nullptr || count == 0)
        return false;

    try
    {
        juce::MemoryInputStream in(bytes, count, false);
        juce::ZipFile zip(in);
        return zip.getNumEntries() > 0;
    }
    catch (...)
    {
        return false;
    }
}

bool XUtility::XunzipMemoryToMemory(const void* bytes, unsigned int count, juce::MemoryBlock& output)
{
    return xunzipEntryToMemory("XunzipMemoryToMemory", bytes, count, nullptr, output);
}

bool XUtility::XunzipIndividualFileMemoryToMemory(const void* bytes, unsigned int count, const juce::String& entryName,
                                                  juce::MemoryBlock& output)
{
    return xunzipEntryToMemory("XunzipIndividualFileMemoryToMemory", bytes, count, &entryName, output);
}

void XUtility::XfixFilePath(juce::String&)
{
    // Paths already use "/" on this system; nothing to change.
}

// ---- Whole files and data files ---------------------------------------------------------

bool XUtility::XloadDataFromFile(const juce::String& path, unsigned char*& buffer, unsigned int& length)
{
    buffer = nullptr;
    length = 0;

    const auto file = xfileFromPath(path);

    if (! file.existsAsFile())
        return false;

    juce::FileInputStream in(file);

    if (! in.openedOk())
        return false;

    const juce::int64 size = in.getTotalLength();

    if (size <= 0)
        return false;

    if (size > static_cast<juce::int64>(UINT_MAX) || size > static_cast<juce::int64>(INT_MAX))
    {
        xlogError("XloadDataFromFile", "File too large: " + file.getFullPathName());
        return false;
    }

    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);

    if (data == nullptr)
    {
        xlogError("XloadDataFromFile", "Out of memory for " + file.getFullPathName());
        return false;
    }

    juce::int64 done = 0;

    while (done < size)
    {
        const int got = in.read(data.get() + done, static_cast<int>(size - done));

        if (got <= 0)
            break;

        done += got;
    }

    if (done != size)
    {
        xlogError("XloadDataFromFile", "Short read of " + file.getFullPathName());
        return false;
    }

    buffer = data.release();
    length = static_cast<unsigned int>(size);
    return true;
}

bool XUtility::XsaveImage(const char* bytes, int count, juce::String folder, juce::String fileName)
{
    if (count < 0 || (bytes == nullptr && count > 0))
    {
        xlogError("XsaveImage", "No bytes to save");
        return false;
    }

    const auto file = xfileFromPath(folder + "/" + fileName);

    if (file.exists())
        file.deleteFile();

    if (file.create().failed())
    {
        xlogError("XsaveImage", "Cannot create " + file.getFullPathName());
        return false;
    }

    juce::FileOutputStream out(file, C_fileBufferSize);

    if (out.failedToOpen())
    {
        xlogError("XsaveImage", "Cannot open " + file.getFullPathName());
        return false;
    }

    const bool written = count == 0 || out.write(bytes, static_cast<size_t>(count));
    out.flush();

    if (! written || out.getStatus().failed())
    {
        xlogError("XsaveImage", "Cannot write " + file.getFullPathName());
        return false;
    }

    return true;
}

juce::String XUtility::XgetFileName(juce::File file)
{
    return file.getFileNameWithoutExtension();
}

juce::String XUtility::XgetPath(juce::File file)
{
    const auto fullPath = file.getFullPathName();
    return fullPath.substring(0, fullPath.lastIndexOfChar('/') + 1);
}

bool XUtility::XloadFIRCoefficientFromFile(const juce::File& file, juce::MemoryBlock& output, int maxCount,
                                           juce::String& message)
{
    juce::MemoryBlock content;

    if (! file.existsAsFile() || (file.getSize() > 0 && ! file.loadFileAsData(content)))
    {
        message = XLiteral::XgetString(XLITERAL_CANNOT_OPEN_FILE) + file.getFullPathName();
        xlogError("XloadFIRCoefficientFromFile", message);
        return false;
    }

    const auto* data = static_cast<const unsigned char*>(content.getData());
    const size_t size = content.getSize();
    const auto isSeparator = [](unsigned char c) { return c == '\n' || c == '\r' || c == ' ' || c == ','; };
    const auto canStartNumber = [](unsigned char c) {
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };

    std::vector<float> coefficients;
    size_t i = 0;

    while (i < size)
    {
        if (! canStartNumber(data[i]))
        {
            ++i;
            continue;
        }

        const size_t start = i;
        bool dropped = false;

        while (i < size && ! isSeparator(data[i]))
        {
            if ((data[i] & 0x80u) != 0)
            {
                dropped = true; // not plain text: this number is dropped, the scan goes on after it
                break;
            }

            ++i;
        }

        if (! dropped)
            coefficients.push_back(juce::String(reinterpret_cast<const char*>(data + start), i - start).getFloatValue());

        ++i;
    }

    if (coefficients.empty())
    {
        message = XLiteral::XgetString(XLITERAL_NO_COEFFICIENT_DATA);
        xlogError("XloadFIRCoefficientFromFile", message);
        return false;
    }

    if (coefficients.size() > static_cast<size_t>(juce::jmax(0, maxCount)))
    {
        message = XLiteral::XgetString(XLITERAL_NUMBER_OF_COEFFICIENTS_IS) + juce::String(static_cast<juce::int64>(coefficients.size()))
                  + XLiteral::XgetString(XLITERAL_COEFFICIENTS_EXCEED_TAPS);
        xlogError("XloadFIRCoefficientFromFile", message);
        return false;
    }

    output.reset();

    for (const float coefficient : coefficients)
    {
        juce::uint32 bits = 0;
        std::memcpy(&bits, &coefficient, sizeof(bits));
        const unsigned char bigEndian[4] = { static_cast<unsigned char>(bits >> 24), static_cast<unsigned char>(bits >> 16),
                                             static_cast<unsigned char>(bits >> 8), static_cast<unsigned char>(bits) };
        output.append(bigEndian, sizeof(bigEndian));
    }

    return true;
}

bool XUtility::XloadAECADIConfigFromFile(const juce::File& file, juce::MemoryBlock& output, juce::String& message)
{
    juce::MemoryBlock content;

    // An empty or unreadable configuration is no configuration: the caller must not go on as
    // if it had been loaded.
    if (! file.existsAsFile() || ! file.loadFileAsData(content) || content.isEmpty())
    {
        message = XLiteral::XgetString(XLITERAL_CANNOT_OPEN_FILE) + file.getFullPathName();
        xlogError("XloadAECADIConfigFromFile", message);
        return false;
    }

    output.reset();
    output.append(content.getData(), content.getSize());
    return true;
}

bool XUtility::XgetPellanorFirmwareInfo(const unsigned char* text, unsigned int length, unsigned int& lineCount,
                                        unsigned int& lineLength, unsigned int& thirdValue, unsigned int& fourthValue)
{
    if (! xisPellanorLengthValid("XgetPellanorFirmwareInfo", text, length))
        return false;

    const unsigned char* t = text + length - C_pellanorTrailerLength;
    const auto byteAt = [t](int index) { return xhexDigit(t[index]) * 16 + xhexDigit(t[index + 1]); };

    const unsigned int count = byteAt(0) * 256 + byteAt(2);
    const unsigned int lineChars = byteAt(4) * 256 + byteAt(6);

    if (! xisPellanorLayoutValid("XgetPellanorFirmwareInfo", length, count, lineChars))
        return false;

    lineCount = count;
    lineLength = lineChars;
    thirdValue = byteAt(8);
    fourthValue = byteAt(10);
    return true;
}

bool XUtility::XinsertModelStringIntoPellanorFirmware(unsigned char* text, unsigned int length, unsigned int lineCount,
                                                      unsigned int lineLength, const juce::String& modelName,
                                                      const juce::String& secondModelName)
{
    const char* method = "XinsertModelStringIntoPellanorFirmware";

    if (! xisPellanorLengthValid(method, text, length) || ! xisPellanorLayoutValid(method, length, lineCount, lineLength))
        return false;

    const size_t pairs = (lineLength - 2) / 2;
    const size_t imageSize = static_cast<size_t>(lineCount) * pairs;
    const size_t firstNameLength = modelName.getNumBytesAsUTF8();
    const size_t secondNameLength = secondModelName.getNumBytesAsUTF8();

    // Names beyond the encoded image would be dropped silently by the re-encoding.
    if (C_pellanorFirstModelOffset + firstNameLength > imageSize || C_pellanorSecondModelOffset + secondNameLength > imageSize)
    {
        xlogError(method, "Firmware image of " + juce::String(static_cast<juce::int64>(imageSize))
                              + " bytes does not reach the model name");
        return false;
    }

    // Non-hex characters would decode as 0 and come back as "0": refuse rather than alter
    // the firmware unseen.
    for (size_t line = 0; line < lineCount; ++line)
        for (size_t c = 0; c < pairs * 2; ++c)
            if (! xisHexDigit(text[line * lineLength + c]))
            {
                xlogError(method, "Firmware line " + juce::String(static_cast<juce::int64>(line)) + " holds a non-hex character");
                return false;
            }

    std::vector<unsigned char> image(imageSize, 0);

    for (size_t line = 0; line < lineCount; ++line)
    {
        const unsigned char* chars = text + line * lineLength;
        unsigned char* bytes = image.data() + line * pairs;

        for (size_t l = 0; l < pairs; ++l)
        {
            bytes[l] = static_cast<unsigned char>(bytes[l] + xhexDigit(chars[2 * l]));
            bytes[pairs - 1 - l] = static_cast<unsigned char>(bytes[pairs - 1 - l] + (xhexDigit(chars[2 * l + 1]) << 4));
        }
    }

    std::memcpy(image.data() + C_pellanorFirstModelOffset, modelName.toRawUTF8(), firstNameLength);
    std::memcpy(image.data() + C_pellanorSecondModelOffset, secondModelName.toRawUTF8(), secondNameLength);

    for (size_t line = 0; line < lineCount; ++line)
    {
        unsigned char* chars = text + line * lineLength;
        const unsigned char* bytes = image.data() + line * pairs;
        unsigned int checksum = 0;

        for (size_t l = 0; l < pairs; ++l)
        {
            chars[2 * l] = xhexChar(bytes[l], 0);
            chars[2 * l + 1] = xhexChar(bytes[pairs - 1 - l], 1);
            checksum += chars[2 * l] + chars[2 * l + 1];
        }

        checksum &= 0xFFu;
        chars[2 * pairs] = xhexChar(checksum, 1);
        chars[2 * pairs + 1] = xhexChar(checksum, 0);
    }

    return true;
}

// ---- Grid and random numbers ------------------------------------------------------------

void XUtility::XsnapToGrid(int& v) { xsnap(v, 5); }
void XUtility::XsnapToGrid(int& x, int& y) { xsnap(x, 5); xsnap(y, 5); }
void XUtility::XsnapToGrid(int& x1, int& y1, int& x2, int& y2) { xsnap(x1, 5); xsnap(y1, 5); xsnap(x2, 5); xsnap(y2, 5); }
void XUtility::XsnapToLowerGrid(int& v) { xsnap(v, 0); }
void XUtility::XsnapToLowerGrid(int& x, int& y) { xsnap(x, 0); xsnap(y, 0); }
void XUtility::XsnapToLowerGrid(int& x1, int& y1, int& x2, int& y2) { xsnap(x1, 0); xsnap(y1, 0); xsnap(x2, 0); xsnap(y2, 0); }
void XUtility::XsnapToHigherGrid(int& v) { xsnap(v, 9); }
void XUtility::XsnapToHigherGrid(int& x, int& y) { xsnap(x, 9); xsnap(y, 9); }
void XUtility::XsnapToHigherGrid(int& x1, int& y1, int& x2, int& y2) { xsnap(x1, 9); xsnap(y1, 9); xsnap(x2, 9); xsnap(y2, 9); }

juce::int64 XUtility::XgenerateRandom64BitNumber()
{
    juce::Random random(juce::Time::currentTimeMillis());
    return random.nextInt64();
}
