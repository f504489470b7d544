// The framing of the text control port: lines cut out of a byte stream that arrives in
// reads of any size, handed to a listener that may answer or fail.
//
// Property: the processor hands on exactly the lines a plain reading of the whole stream
// finds (each from its first byte that is no CR to the next CR, so empty lines are
// skipped), in order, whatever the read sizes, and a listener that fails costs only its own
// line.
#include "StreamFeed.h"

#include "network/XTCPDravikProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return dravik::fuzz::checkCrTerminatedStream<XTCPDravik3rdPartyControlProcessor>(
        data, size, [](const std::string& stream, size_t position) { return stream.find_first_not_of('\r', position); });
}
