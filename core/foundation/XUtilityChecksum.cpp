// CRC-32 with a lookup table built once for the whole program.
#include "foundation/XUtility.h"

#include <mutex>

unsigned int XUtility::C_crcLookupTable[256] = {};
bool XUtility::C_crc32Initialized = false;

namespace
{
// Constant-initialised, so it is usable from any static initialiser as well.
std::once_flag crcTableOnce;
} // namespace

void XUtility::XinitializeCRC32Table(unsigned int polynomial)
{
    // Any thread may be first; the table is complete before any reader sees it.
    std::call_once(crcTableOnce, [polynomial] {
        for (unsigned int i = 0; i < 256; ++i)
        {
            unsigned int entry = i;

            for (int bit = 0; bit < 8; ++bit)
                entry = (entry & 1u) != 0 ? (entry >> 1) ^ polynomial : entry >> 1;

            C_crcLookupTable[i] = entry;
        }

        C_crc32Initialized = true;
    });
}

unsigned int XUtility::XcalculateCRC32(unsigned int value, const unsigned char* bytes, int count)
{
    if (bytes == nullptr || count <= 0)
        return value;

    for (int i = 0; i < count; ++i)
        value = (value >> 8) ^ C_crcLookupTable[(value ^ bytes[i]) & 0xFFu];

    return value;
}
