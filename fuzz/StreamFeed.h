#pragma once
// Feeds a connection processor's framing loop a byte stream without a socket: the stream
// arrives in reads of sizes that the input chooses, and the listener records every message
// the processor hands on, sometimes answers it and sometimes throws, as a faulty listener
// would. The loop runs on the calling thread and ends when the stream is used up.
//
// Input: byte 0 chooses the read sizes, byte 1 which messages make the listener throw (0:
// none), the rest is the stream.
//
// A processor hands its listener the message block and a length; the Pellanor processor's
// length is its header's count, two bytes short of the whole frame, so the listener is told
// how many bytes past the length belong to the message.
#include "FuzzSupport.h"

#include "network/XServerListener.h"
#include "network/XTCPProcessor.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravik::fuzz
{
class RecordingProcessListener : public XServerProcessListener
{
public:
    RecordingProcessListener(uint8_t throwEvery, uint32_t beyondLength)
        : m_throwEvery(throwEvery), m_beyondLength(beyondLength)
    {
    }

    void XincomingTCPMessageHandler(int, const juce::MemoryBlock& message, uint32_t length, juce::MemoryBlock& reply,
                                    uint32_t* replyLength, uint8_t*) override
    {
        const size_t whole = size_t(length) + m_beyondLength;
        DRAVIK_FUZZ_CHECK(length > 0 && whole <= message.getSize(), "a message lies in its block");
        messages.emplace_back(static_cast<const char*>(message.getData()), whole);
        const size_t index = messages.size();
        // A reply now and then, of changing size, so that the reply block grows and shrinks.
        if (index % 3 == 0)
        {
            const size_t size = (index * 997) % 5000 + 1;
            if (reply.getSize() < size)
                reply.setSize(size);
            std::fill_n(static_cast<char*>(reply.getData()), size, 'r');
            *replyLength = static_cast<uint32_t>(size);
        }
        if (m_throwEvery != 0 && m_throwEvery < 8 && index % m_throwEvery == 0)
            throw std::runtime_error("listener failed");
    }

    void XincomingUDPMessageHandler(const juce::MemoryBlock&, uint32_t, uint8_t*) override {}

    std::vector<std::string> messages;

private:
    const uint8_t m_throwEvery;
    const uint32_t m_beyondLength;
};

/** The processor of type P with its reads and writes served from memory. */
template <class P>
class FedProcessor : public P
{
public:
    FedProcessor(const std::string& stream, uint8_t readPattern, XServerProcessListener* listener)
        // A socket that was never connected: the loop wants one, and nothing reaches it.
        : P(new juce::StreamingSocket(), listener), m_stream(stream), m_random(readPattern * 2654435761u + 1u)
    {
        static const size_t largest[] = { 1, 2, 3, 7, 16, 64, 256, 4096 };
        m_largestRead = largest[readPattern & 7];
    }

    /** Bytes the processor wrote back. */
    size_t written = 0;

protected:
    int xreadAvailable(void* buffer, size_t maxBytes, int) override
    {
        if (m_position >= m_stream.size())
        {
            // The peer has closed: the loop ends at its next look.
            this->XstopProcessor();
            return -1;
        }
        m_random ^= m_random << 13;
        m_random ^= m_random >> 17;
        m_random ^= m_random << 5;
        const size_t wanted = 1 + m_random % m_largestRead;
        const size_t count = std::min({ wanted, maxBytes, m_stream.size() - m_position });
        std::memcpy(buffer, m_stream.data() + m_position, count);
        m_position += count;
        return static_cast<int>(count);
    }

    bool xwriteFrame(const void*, size_t length) override
    {
        written += length;
        return true;
    }

private:
    const std::string m_stream;
    size_t m_position = 0;
    uint32_t m_random;
    size_t m_largestRead = 1;
};

/** Runs the processor over the stream; the messages it handed on, in order, each with the
    bytes its processor hands on past the length it gives. */
template <class P>
std::vector<std::string> feed(const std::string& stream, uint8_t readPattern, uint8_t throwEvery,
                              uint32_t beyondLength = 0)
{
    RecordingProcessListener listener(throwEvery, beyondLength);
    {
        FedProcessor<P> processor(stream, readPattern, &listener);
        processor.run();
    }
    return listener.messages;
}

/** The messages as one printable line, for a report. */
inline std::string describe(const std::vector<std::string>& messages)
{
    std::string text = std::to_string(messages.size()) + " messages:";
    for (const std::string& m : messages)
    {
        text += " [";
        for (unsigned char c : m.substr(0, 40))
            text += (c >= 0x20 && c < 0x7f) ? std::string(1, static_cast<char>(c)) : "\\" + std::to_string(c);
        text += m.size() > 40 ? "...]" : "]";
    }
    return text;
}
/** The messages a plain reading of the whole stream finds: each from the byte findStart(stream,
    position) names to the next CR, in order; bytes before a start are dropped. */
template <class FindStart>
std::vector<std::string> crTerminated(const std::string& stream, FindStart findStart)
{
    std::vector<std::string> messages;
    size_t position = 0;
    for (;;)
    {
        const size_t start = findStart(stream, position);
        if (start == std::string::npos)
            break;
        const size_t end = stream.find('\r', start + 1);
        if (end == std::string::npos)
            break;
        messages.push_back(stream.substr(start, end - start + 1));
        position = end + 1;
    }
    return messages;
}

/** One input for a processor of CR-terminated messages: a read pattern, a failure pattern,
    then the stream. The processor must hand on exactly what crTerminated finds, whatever the
    read sizes, and a listener that fails costs only its own message. */
template <class P, class FindStart>
int checkCrTerminatedStream(const uint8_t* data, size_t size, FindStart findStart)
{
    prepareProcess();
    Input input(data, size);
    const uint8_t reads = input.byte();
    const uint8_t failures = input.byte();
    const std::string stream = input.rest();
    if (stream.size() > XTCPProcessor::C_maxMessageSize)
        return 0;

    const auto handed = feed<P>(stream, reads, failures);
    const auto expected = crTerminated(stream, findStart);
    DRAVIK_FUZZ_CHECK(handed == expected, "handed " + describe(handed) + "; expected " + describe(expected));
    return 0;
}
} // namespace dravik::fuzz
