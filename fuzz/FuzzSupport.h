#pragma once
// What every fuzz target shares: a quiet, private device root for the targets that touch
// files, the check that turns a broken property into a crash the fuzzer keeps, and small
// helpers to split one input into parts.
//
// Each target defines LLVMFuzzerTestOneInput. Built with clang's libFuzzer every target is a
// program of its own; in the normal build the replay program (Replay.cpp) links all of them
// under names of their own and runs them over their saved inputs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dravik::fuzz
{
/** Runs once per process, before a target's first input: silences the class library's
    logger and the daemon's console lines (every refused input would write one), and makes a
    device root of its own under the system's temporary folder, with "data" and "tmp" in
    its "root", as the working folder. DRAVIK_ROOT and HOME point there. */
void prepareProcess();

/** The device root's folder ($DRAVIK_ROOT) and its working folder ($DRAVIK_ROOT/root). */
const std::string& deviceRoot();
const std::string& workingFolder();

/** Writes bytes to a file, replacing it; false when that fails. */
bool writeFile(const std::string& path, const void* bytes, size_t length);
bool writeFile(const std::string& path, const std::string& bytes);
/** A whole file, empty when it cannot be read. */
std::string readFile(const std::string& path);

/** Reports a broken property and aborts, so that the fuzzer keeps the input as a crash and
    the replay fails on it. */
[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& detail);

/** Takes an input apart from the front: numbers, then the rest. */
class Input
{
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool empty() const { return m_position >= m_size; }
    size_t remaining() const { return m_size - m_position; }
    /** The next byte, 0 when none is left. */
    uint8_t byte();
    /** The next count bytes (fewer at the end). */
    std::string bytes(size_t count);
    /** Everything that is left. */
    std::string rest();
    /** Bytes up to the next occurrence of the separator (or the end), the separator dropped. */
    std::string until(const std::string& separator);

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};
} // namespace dravik::fuzz

/** A property of the code under test; a broken one crashes the run with its detail. */
#define DRAVIK_FUZZ_CHECK(condition, detail)                                                            \
    do                                                                                                  \
    {                                                                                                   \
        if (!(condition))                                                                               \
            ::dravik::fuzz::fail(__FILE__, __LINE__, #condition, (detail));                             \
    } while (false)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
