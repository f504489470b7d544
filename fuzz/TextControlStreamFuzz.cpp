// The framing of the text control port: lines cut out of a byte stream that arrives in
// reads of any size, handed to a listener that may answer or fail.
//
// Property: the processor hands on exactly the lines a plain reading of the whole stream
// finds (each from its first byte that is no CR to the next CR, so empty lines are
// skipped), in order, whatever the read sizes, and a listener that fails costs only its own
// line.
#include "StreamFeed.h"

#include "network/XTCPDravikProcessor.h"

namespace
{
std::vector<std::string> expectedLines(const std::string& stream)
{
    std::vector<std::string> lines;
    size_t position = 0;
    for (;;)
    {
        const size_t start = stream.find_first_not_of('\r', position);
        if (start == std::string::npos)
            break;
        const size_t end = stream.find('\r', start + 1);
        if (end == std::string::npos)
            break;
        lines.push_back(stream.substr(start, end - start + 1));
        position = end + 1;
    }
    return lines;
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

    const auto handed = dravik::fuzz::feed<XTCPDravik3rdPartyControlProcessor>(stream, reads, failures);
    const auto expected = expectedLines(stream);
    DRAVIK_FUZZ_CHECK(handed == expected, "handed " + dravik::fuzz::describe(handed) + "; expected "
                                              + dravik::fuzz::describe(expected));
    return 0;
}
