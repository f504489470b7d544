#include "Links/Cobs.h"

namespace orvane_linux::cobs
{
int encode(const std::uint8_t* input, int length, std::uint8_t* output)
{
    int write = 1;
    int codeAt = 0;
    std::uint8_t code = 1;
    for (int read = 0; read < length; ++read)
    {
        if (input[read] == 0)
        {
            output[codeAt] = code;
            codeAt = write++;
            code = 1;
            continue;
        }
        output[write++] = input[read];
        if (++code == 0xFF)
        {
            output[codeAt] = code;
            codeAt = write++;
            code = 1;
        }
    }
    output[codeAt] = code;
    return write;
}

int decode(const std::uint8_t* input, int length, std::uint8_t* output)
{
    if (length <= 0)
        return -1;

    int total = 0;
    int read = 0;
    int write = 0;
    while (read < length)
    {
        const std::uint8_t code = input[read++];
        total += code == 0xFF ? 254 : code;
        if (total > length)
            return -1;
        const int copy = code == 0xFF ? 254 : (code == 0 ? 0 : code - 1);
        // The running total alone lags one byte behind the input for every 0xFF block and
        // for every zero code; a block must also fit in what is left of the input.
        if (copy > length - read)
            return -1;
        // write never passes read, so copying forwards works in place.
        for (int i = 0; i < copy; ++i)
            output[write++] = input[read++];
        if (code != 0xFF)
            output[write++] = 0;
    }
    return total - 1;
}
} // namespace orvane_linux::cobs
