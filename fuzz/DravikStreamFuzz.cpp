// The framing of the Dravik TCP ports: frames cut out of a byte stream that arrives in reads
// of any size, handed to a listener that may answer or fail.
//
// Property: the processor hands on exactly the frames a plain reading of the whole stream
// finds (each from an ESC to the next CR, bytes before an ESC dropped), in order, whatever
// the read sizes, and a listener that fails costs only its own frame.
#include "StreamFeed.h"

#include "network/XTCPDravikProcessor.h"

namespace
{
std::vector<std::string> expectedFrames(const std::string& stream)
{
    std::vector<std::string> frames;
    size_t position = 0;
    for (;;)
    {
        const size_t start = stream.find('\x1b', position);
        if (start == std::string::npos)
            break;
        const size_t end = stream.find('\r', start + 1);
        if (end == std::string::npos)
            break;
        frames.push_back(stream.substr(start, end - start + 1));
        position = end + 1;
    }
    return frames;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    dravik::fuzz::Input input(data, size);
    const uint8_t reads = input.byte();
    const uint8_t failures = input.byte();
    const std::string stream = input.rest();
    if (stream.size() > XTCPProcessor::C_maxMessageSize)
        return 0;

    const auto handed = dravik::fuzz::feed<XTCPDravikProcessor>(stream, reads, failures);
    const auto expected = expectedFrames(stream);
    DRAVIK_FUZZ_CHECK(handed == expected, "handed " + dravik::fuzz::describe(handed) + "; expected "
                                              + dravik::fuzz::describe(expected));
    return 0;
}
