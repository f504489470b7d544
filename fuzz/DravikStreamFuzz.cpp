// The framing of the Dravik TCP ports: frames cut out of a byte stream that arrives in reads
// of any size, handed to a listener that may answer or fail.
//
// Property: the processor hands on exactly the frames a plain reading of the whole stream
// finds (each from an ESC to the next CR, bytes before an ESC dropped), in order, whatever
// the read sizes, and a listener that fails costs only its own frame.
#include "StreamFeed.h"

#include "network/XTCPDravikProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return dravik::fuzz::checkCrTerminatedStream<XTCPDravikProcessor>(
        data, size, [](const std::string& stream, size_t position) { return stream.find('\x1b', position); });
}
