// Whole-file reads and writes, file names and paths, and the design side's device data files
// (FIR coefficients, echo-canceller configuration).
//
// Data files are picked by users, so every reader checks sizes before it touches a buffer and
// answers a malformed file with a failure instead of a crash or a read past the end. The
// readers report through their result (and the device data files through their message), not
// through the log.
#include "foundation/XCheckedNumber.h"
#include "foundation/XLiteral.h"
#include "foundation/XLogger.h"
#include "foundation/XUtility.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
constexpr size_t C_fileBufferSize = 32768;

void xlogError(const char* method, const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, juce::String("XUtility::") + method + ": " + text);
}

/** A file given by a path that may also be relative to the working folder ("./data/..."). */
juce::File xfileFromPath(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}
} // namespace

void XUtility::XfixFilePath(juce::String&)
{
    // Paths already use "/" on this system; nothing to change.
}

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

    // The length travels as an unsigned int and each read takes an int: a longer file would be
    // reported shorter than it is and read into a buffer too small for it.
    if (size > static_cast<juce::int64>(UINT_MAX) || size > static_cast<juce::int64>(INT_MAX))
        return false;

    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);

    if (data == nullptr)
        return false;

    juce::int64 done = 0;

    while (done < size)
    {
        const int got = in.read(data.get() + done, static_cast<int>(size - done));

        if (got <= 0)
            break;

        done += got;
    }

    // A file that yields fewer bytes than its length says would leave the rest of the buffer
    // as it was allocated.
    if (done != size)
        return false;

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

    if (! XflushStreamWhole(out) || ! written)
    {
        xlogError("XsaveImage", "Cannot write " + file.getFullPathName());
        return false;
    }

    return true;
}

bool XUtility::XflushStreamWhole(juce::FileOutputStream& stream)
{
    stream.flush();
    return stream.getStatus().wasOk() && stream.getFile().getSize() == stream.getPosition();
}

bool XUtility::XsyncToDisk(const juce::File& file)
{
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);

    if (fd < 0)
        return false;

    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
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
    if (! file.existsAsFile())
    {
        message = XLiteral::XgetString(XLITERAL_CANNOT_OPEN_FILE) + file.getFullPathName();
        return false;
    }

    // A file that cannot be read yields no bytes, and so no coefficients.
    juce::MemoryBlock content;
    if (! file.loadFileAsData(content))
        content.reset();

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
            coefficients.push_back(static_cast<float>(XCheckedNumber::XreadDouble(juce::String(reinterpret_cast<const char*>(data + start), i - start))));

        ++i;
    }

    if (coefficients.empty())
    {
        message = XLiteral::XgetString(XLITERAL_NO_COEFFICIENT_DATA);
        return false;
    }

    if (coefficients.size() > static_cast<size_t>(juce::jmax(0, maxCount)))
    {
        message = XLiteral::XgetString(XLITERAL_NUMBER_OF_COEFFICIENTS_IS) + juce::String(static_cast<juce::int64>(coefficients.size()))
                  + XLiteral::XgetString(XLITERAL_COEFFICIENTS_EXCEED_TAPS);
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
        return false;
    }

    output.reset();
    output.append(content.getData(), content.getSize());
    return true;
}
