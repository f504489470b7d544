#include "cobs.h"

std::size_t cobs_encode(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    std::size_t codeAt = 0; // where the current run's code byte goes
    std::size_t out = 1;
    std::uint8_t code = 1;
    for (std::size_t i = 0; i < length; ++i)
    {
        if (input[i] == 0)
        {
            output[codeAt] = code;
            codeAt = out++;
            code = 1;
            continue;
        }
        output[out++] = input[i];
        if (++code == 0xFF)
        {
            output[codeAt] = code;
            codeAt = out++;
            code = 1;
        }
    }
    output[codeAt] = code;
    return out;
}

long cobs_decode(const std::uint8_t* input, std::size_t length, std::uint8_t* output)
{
    std::size_t in = 0;
    std::size_t out = 0;
    while (in < length)
    {
        const std::uint8_t code = input[in++];
        if (code == 0 || code - 1u > length - in)
            return -1;
        // The output never runs ahead of the input, so copying forward is safe in place.
        for (std::uint8_t k = 1; k < code; ++k)
            output[out++] = input[in++];
        const bool last = in == length;
        if (last)
        {
            output[out] = 0;
            break;
        }
        if (code < 0xFF)
            output[out++] = 0;
    }
    return static_cast<long>(out);
}
