#pragma once
// The files embedded in a program, found by resource name (the original file name with the
// full stop replaced by an underscore). Each program links its own table; see DravikEmbed.cmake.
#include <cstdint>

namespace BinaryData
{
extern const char* namedResourceList[];
extern const char* originalFilenames[];
extern const int namedResourceListSize;

/** Answers the resource's bytes (followed by a NUL that is not counted) and stores its size,
    or answers null and stores 0. The name is matched by its hash alone. */
const char* getNamedResource(const char* resourceNameUTF8, int& dataSizeInBytes);

/** Answers the original file name of a resource, or null. */
const char* getNamedResourceOriginalFilename(const char* resourceNameUTF8);

/** The hash by which resources are looked up: h = h * 31 + byte, modulo 2^32; null hashes to 0. */
inline std::uint32_t hashResourceName(const char* name)
{
    std::uint32_t hash = 0;
    if (name != nullptr)
        for (auto* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
            hash = hash * 31u + *p;
    return hash;
}
} // namespace BinaryData
