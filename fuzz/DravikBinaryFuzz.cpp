// The byte stuffing of binary Dravik segments, both ways.
//
// Properties:
//  - encoding any non-empty data gives at most xmaxEncodedSize bytes, none of them CR (a
//    stuffed segment can never end the frame early), and decoding that gives the data back;
//  - decoding any bytes stays inside them, and whatever decodes completely encodes to bytes
//    that decode to the same data;
//  - a binary frame built from a target and the data is read back as that target and data.
#include "FuzzSupport.h"

#include "protocol/XDravikMessage.h"

#include <string>
#include <vector>

namespace
{
std::string decoded(const uint8_t* bytes, size_t length, bool& complete)
{
    juce::MemoryBlock plain;
    uint32_t plainLength = 0;
    complete = XDravikBinaryMessage::xdecodeBuffer(bytes, static_cast<uint32_t>(length), plain, plainLength);
    DRAVIK_FUZZ_CHECK(plainLength <= length + 1 && plainLength <= plain.getSize(), "decoding stays in its block");
    return std::string(static_cast<const char*>(plain.getData()), plainLength);
}

std::string encoded(const std::string& plain)
{
    std::vector<uint8_t> out(static_cast<size_t>(XDravikBinaryMessage::xmaxEncodedSize(static_cast<uint32_t>(plain.size()))));
    const uint32_t length = XDravikBinaryMessage::xencodeBuffer(reinterpret_cast<const uint8_t*>(plain.data()),
                                                                static_cast<uint32_t>(plain.size()), out.data());
    DRAVIK_FUZZ_CHECK(length <= out.size(), "encoding stays within its bound");
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    XDravikMessage::XinitializeSubSystem();

    // The input as plain data.
    const std::string plain(reinterpret_cast<const char*>(data), size);
    if (!plain.empty())
    {
        const std::string stuffed = encoded(plain);
        DRAVIK_FUZZ_CHECK(stuffed.find('\r') == std::string::npos, "stuffed data holds no CR");
        bool complete = false;
        const std::string back = decoded(reinterpret_cast<const uint8_t*>(stuffed.data()), stuffed.size(), complete);
        DRAVIK_FUZZ_CHECK(complete && back == plain, "stuffed data decodes to what was stuffed");

        // Through a whole frame and its reader.
        XDravikBinaryMessage writer;
        writer.XinitializeMessage(DravikCommand_UploadFile, 9);
        const juce::String target("/root/data/x[0 1 1]");
        DRAVIK_FUZZ_CHECK(writer.XaddBinarySegment(DravikCommand_UploadFile, target, plain.data(),
                                                   static_cast<uint32_t>(plain.size())) == 1,
                          "a binary segment takes any data");
        uint32_t frameLength = 0;
        const char* frame = writer.XgetOutgoingMessageBuffer(frameLength);
        XDravikBinaryMessage reader;
        DRAVIK_FUZZ_CHECK(reader.XinterpretMessageBuffer(frame, frameLength), "a written frame is read");
        const char* readTarget = nullptr;
        const char* readData = nullptr;
        uint32_t targetLength = 0;
        uint32_t dataLength = 0;
        DRAVIK_FUZZ_CHECK(reader.XinterpretNextSegment(readTarget, targetLength, readData, dataLength),
                          "its segment is read");
        DRAVIK_FUZZ_CHECK(std::string(readTarget, targetLength) == target.toStdString()
                              && std::string(readData, dataLength) == plain,
                          "target and data come back as written");
    }

    // The input as stuffed data from the network.
    bool complete = false;
    const std::string got = decoded(data, size, complete);
    if (complete && !got.empty())
    {
        const std::string again = encoded(got);
        bool completeAgain = false;
        DRAVIK_FUZZ_CHECK(decoded(reinterpret_cast<const uint8_t*>(again.data()), again.size(), completeAgain) == got
                              && completeAgain,
                          "decoded data stuffed again decodes the same");
    }
    return 0;
}
