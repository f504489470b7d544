#pragma once
// Bytes placed so that they end exactly at a page that may not be touched: a read or write
// one byte past the end faults at once instead of passing unnoticed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dravik::test
{
class GuardedBuffer
{
public:
    explicit GuardedBuffer(const std::string& bytes) : GuardedBuffer(bytes.data(), bytes.size()) {}

    GuardedBuffer(const void* bytes, size_t size) : length(size)
    {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        usablePages = (size + page - 1) / page;
        if (usablePages == 0)
            usablePages = 1;
        mappedSize = (usablePages + 1) * page;

        void* mapped = mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base = static_cast<unsigned char*>(mapped);

        if (mprotect(base + usablePages * page, page, PROT_NONE) != 0)
            throw std::runtime_error("mprotect failed");

        start = base + usablePages * page - size;
        if (size != 0)
            std::memcpy(start, bytes, size);
    }

    ~GuardedBuffer() { munmap(base, mappedSize); }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    unsigned char* data() { return start; }
    size_t size() const { return length; }
    std::string contents() const { return std::string(reinterpret_cast<const char*>(start), length); }

private:
    unsigned char* base = nullptr;
    unsigned char* start = nullptr;
    size_t length = 0;
    size_t usablePages = 0;
    size_t mappedSize = 0;
};
} // namespace dravik::test
