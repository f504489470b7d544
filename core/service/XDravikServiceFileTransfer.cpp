// Whole files moved between this program and a Dravik device in chunks of at most 1 MiB, the
// largest part the receiving side accepts, each chunk one request answered "Ok"; file size
// and hash; deletion.
#include "foundation/XCheckedNumber.h"
#include "service/XDravikService.h"

#include "foundation/XLabelText.h"
#include "foundation/XLogger.h"

#include <cstring>

namespace
{
constexpr int C_labelLoadingFile = 281;
constexpr int C_labelReadingFile = 282;

void logError(const juce::String& text)
{
    XLogger::Xlog(XLOG_ERROR, text);
}

uint32_t chunkCount(uint32_t length)
{
    return static_cast<uint32_t>((static_cast<uint64_t>(length) + XDravikService::C_fileChunkSize - 1)
                                 / XDravikService::C_fileChunkSize);
}
} // namespace

juce::String XDravikService::XmakeFileChunkTarget(const juce::String& fileName, uint32_t start, uint32_t end,
                                                  uint32_t total)
{
    return fileName + "[" + juce::String(static_cast<juce::uint64>(start)) + " "
           + juce::String(static_cast<juce::uint64>(end)) + " " + juce::String(static_cast<juce::uint64>(total)) + "]";
}

bool XDravikService::XloadDeviceFile(XDeviceID* device, const juce::String& fileName, const void* bytes,
                                     uint32_t length)
{
    if (device == nullptr)
        return false;
    if (bytes == nullptr && length != 0)
    {
        logError("XDravikService->XloadDeviceFile: No data to send");
        return false;
    }

    const uint64_t deviceID = device->XgetDeviceID();
    const juce::String& text = XLabelText::XgetLabel(static_cast<XLabelTextID>(C_labelLoadingFile));
    xreportProgress(deviceID, true, false, text, 0.0);

    const uint32_t chunks = chunkCount(length);
    const auto* data = static_cast<const uint8_t*>(bytes);
    XDravikBinaryMessage message;
    juce::MemoryBlock reply(C_replyBlockSize);
    // Made once, then reset for each chunk: a message is reset only to the command it has.
    message.XinitializeMessage(DravikCommand_UploadFile);

    for (uint32_t i = 0; i < chunks; ++i)
    {
        const uint32_t start = i * C_fileChunkSize;
        const uint32_t end = static_cast<uint32_t>(juce::jmin<uint64_t>(uint64_t(start) + C_fileChunkSize, length));
        unsigned int replyLength = 0;
        const bool built = message.XresetMessage(DravikCommand_UploadFile)
                           && message.XaddBinarySegment(DravikCommand_UploadFile,
                                                        XmakeFileChunkTarget(fileName, start, end, length),
                                                        data + start, end - start)
                                  != 0;
        if (!built || !xtcpSendControlCommandAndGetReply(device, &message, reply, replyLength))
        {
            logError("XDravikService->XloadDeviceFile: Error sending message");
            return false;
        }
        xreportProgress(deviceID, false, false, text, static_cast<double>(i + 1) / static_cast<double>(chunks));
    }

    xreportProgress(deviceID, false, true, text, 1.0);
    return true;
}

bool XDravikService::XreadDeviceFile(XDeviceID* device, const juce::String& fileName, void* buffer, uint32_t length)
{
    auto* dravik = xrequireDravikDevice(device, "XreadDeviceFile");
    if (dravik == nullptr)
        return false;
    if (buffer == nullptr && length != 0)
    {
        logError("XDravikService->XreadDeviceFile: No buffer to read into");
        return false;
    }

    const uint64_t deviceID = dravik->XgetDeviceID();
    const juce::String& text = XLabelText::XgetLabel(static_cast<XLabelTextID>(C_labelReadingFile));
    xreportProgress(deviceID, true, false, text, 0.0);

    const uint32_t chunks = chunkCount(length);
    auto* out = static_cast<uint8_t*>(buffer);
    XDravikBinaryMessage request;
    XDravikBinaryMessage parsed;
    // A whole chunk fits without growing.
    juce::MemoryBlock reply(C_fileChunkSize);
    // Made once, then reset for each chunk: a message is reset only to the command it has.
    request.XinitializeMessage(DravikCommand_DownloadFile);

    for (uint32_t i = 0; i < chunks; ++i)
    {
        const uint32_t start = i * C_fileChunkSize;
        const uint32_t end = static_cast<uint32_t>(juce::jmin<uint64_t>(uint64_t(start) + C_fileChunkSize, length));
        const bool built = request.XresetMessage(DravikCommand_DownloadFile)
                           && request.XaddBinarySegment(DravikCommand_DownloadFile,
                                                        XmakeFileChunkTarget(fileName, start, end, length), nullptr, 0)
                                  != 0;
        uint32_t replyLength = 0;
        if (!built
            || !xsendAndReceiveOk(*dravik, request, reply, replyLength,
                                  "XDravikService->XreadDeviceFile: Error writing TCP message to remote. Checking whether "
                                  "need to retry..."))
            return false;

        // Every chunk must come back whole: a reply that cannot be read would otherwise leave
        // this part of the buffer as it was and still count as read.
        const char* target = nullptr;
        const char* data = nullptr;
        uint32_t targetLength = 0;
        uint32_t dataLength = 0;
        if (!parsed.XinterpretMessageBuffer(reply.getData(), replyLength)
            || !parsed.XinterpretNextSegment(target, targetLength, data, dataLength) || data == nullptr
            || dataLength != end - start)
        {
            logError("XDravikService->XreadDeviceFile: Error reading back firmware data");
            return false;
        }
        std::memcpy(out + start, data, dataLength);
        xreportProgress(deviceID, false, false, text, static_cast<double>(i + 1) / static_cast<double>(chunks));
    }

    xreportProgress(deviceID, false, true, text, 1.0);
    return true;
}

bool XDravikService::XreadDeviceFileInfo(XDeviceID* device, const juce::String& fileName, uint32_t& size,
                                         juce::String& hash)
{
    size = 0;
    hash.clear();

    auto* dravik = xrequireDravikDevice(device, "XreadDeviceFileInfo");
    if (dravik == nullptr)
        return false;

    XDravikStringMessage request;
    if (!request.XinitializeMessage(DravikCommand_GetFileInfo)
        || request.XaddStringSegment(DravikCommand_GetFileInfo, fileName, "0") == 0)
    {
        logError("XDravikService->XreadDeviceFileInfo: Error building file info request");
        return false;
    }

    juce::MemoryBlock reply(C_replyBlockSize);
    uint32_t replyLength = 0;
    if (!xsendAndReceiveOk(*dravik, request, reply, replyLength,
                           "XDravikService->XreadDeviceFileInfo: Error writing TCP message to remote. Checking whether "
                           "need to retry..."))
        return false;

    static const juce::String sizeTarget("/CPU/File/Info/size");
    static const juce::String hashTarget("/CPU/File/Info/hash");

    XDravikStringMessage parsed;
    if (!parsed.XinterpretMessageBuffer(reply.getData(), replyLength))
        return false;

    bool haveSize = false;
    bool haveHash = false;
    const char* target = nullptr;
    const char* data = nullptr;
    uint32_t targetLength = 0;
    uint32_t dataLength = 0;
    while (parsed.XinterpretNextSegment(target, targetLength, data, dataLength))
    {
        if (targetLength == 0 || data == nullptr || dataLength == 0)
            continue;
        const juce::String name = juce::String::fromUTF8(target, static_cast<int>(targetLength));
        const juce::String value = juce::String::fromUTF8(data, static_cast<int>(dataLength));
        if (name == sizeTarget)
        {
            size = static_cast<uint32_t>(XCheckedNumber::XreadInt64(value));
            haveSize = true;
        }
        else if (name == hashTarget)
        {
            hash = value;
            haveHash = true;
        }
    }
    return haveSize && haveHash;
}

bool XDravikService::XdeleteDeviceFile(XDeviceID* device, const juce::String& fileName)
{
    if (device == nullptr)
        return false;

    XDravikStringMessage message;
    const bool built = message.XinitializeMessage(DravikCommand_DeleteFile)
                       && message.XaddStringSegment(DravikCommand_DeleteFile, fileName, "0") != 0;
    juce::MemoryBlock reply(C_replyBlockSize);
    unsigned int replyLength = 0;
    if (!built || !xtcpSendControlCommandAndGetReply(device, &message, reply, replyLength))
    {
        logError("XDravikService->XdeleteDeviceFile: Error sending file delete message");
        return false;
    }
    return true;
}
