// The framing of the Pellanor TCP port: frames cut out of a byte stream that arrives in
// reads of any size, handed to a listener that may answer or fail.
//
// Properties:
//  - every frame handed on starts with the start byte, holds the length its header
//    announces (16-bit, or 32-bit at offset 21 behind the 0xFFFF mark) plus two, and ends
//    with the end byte; the frames handed on are pieces of the stream, in stream order,
//    none overlapping another;
//  - a stream made of whole frames only is handed on frame for frame, whatever the read
//    sizes, and a listener that fails costs only its own frame.
#include "StreamFeed.h"

#include "pellanor/XPellanorMessage.h"
#include "network/XTCPPellanorProcessor.h"

namespace
{
/** The announced size of the frame at the start of the bytes; 0 when the bytes cannot tell. */
uint64_t announcedSize(const std::string& bytes, size_t at)
{
    if (at + 3 > bytes.size())
        return 0;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    uint64_t length = XPellanorBytes::XgetU16(p + 1);
    if (length == XPellanorMessage::C_extendedLengthMark)
    {
        if (at + 25 > bytes.size())
            return 0;
        length = XPellanorBytes::XgetU32(p + 21);
    }
    return length + 2;
}

/** The frames of a stream made of whole frames only; false when it is not one. */
bool wholeFrames(const std::string& stream, std::vector<std::string>& frames)
{
    size_t position = 0;
    while (position < stream.size())
    {
        if (static_cast<uint8_t>(stream[position]) != XPellanorMessage::C_startByte)
            return false;
        const uint64_t size = announcedSize(stream, position);
        if (size < 3 || size > stream.size() - position
            || static_cast<uint8_t>(stream[position + size - 1]) != XPellanorMessage::C_endByte)
            return false;
        frames.push_back(stream.substr(position, static_cast<size_t>(size)));
        position += static_cast<size_t>(size);
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    dravik::fuzz::Input input(data, size);
    const uint8_t reads = input.byte();
    const uint8_t failures = input.byte();
    const std::string stream = input.rest();
    if (stream.size() > (1u << 20))
        return 0;

    // The listener is given the header's count, the frame is two bytes longer.
    const auto handed = dravik::fuzz::feed<XTCPPellanorProcessor>(stream, reads, failures, 2);

    size_t searchFrom = 0;
    for (const std::string& frame : handed)
    {
        DRAVIK_FUZZ_CHECK(static_cast<uint8_t>(frame.front()) == XPellanorMessage::C_startByte
                              && static_cast<uint8_t>(frame.back()) == XPellanorMessage::C_endByte
                              && announcedSize(frame, 0) == frame.size(),
                          "a frame handed on is whole: " + dravik::fuzz::describe({ frame }));
        const size_t at = stream.find(frame, searchFrom);
        DRAVIK_FUZZ_CHECK(at != std::string::npos, "the frames handed on are pieces of the stream, in order");
        searchFrom = at + frame.size();
    }

    std::vector<std::string> frames;
    if (wholeFrames(stream, frames))
        DRAVIK_FUZZ_CHECK(handed == frames, "a stream of whole frames is handed on frame for frame: handed "
                                                + dravik::fuzz::describe(handed) + "; expected "
                                                + dravik::fuzz::describe(frames));
    return 0;
}
