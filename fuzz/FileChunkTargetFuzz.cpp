// The target of a file chunk, "<path>[<start> <end> <total>]", as UploadFile and
// DownloadFile requests carry it.
//
// Properties:
//  - a target that is taken names a range the device may act on: start < end <= total and
//    at most 1048576 bytes, with the path ending at the "[" of the last bracket group;
//  - the numbers are the leading decimal digits of the group's first three blank-separated
//    tokens, read as a plain reader reads them (saturating, never wrapping into a small,
//    acceptable number);
//  - the path and range written back in the writer's form are taken again with the same
//    numbers and the same path.
#include "FuzzSupport.h"

#include "protocol/XDravikMessage.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
/** Leading digits of a token, saturated at 2^32 - 1. */
uint64_t leading(const std::string& token)
{
    uint64_t value = 0;
    for (char c : token)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFull;
    }
    return value;
}

bool isBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > 4096)
        return 0;
    // Exactly the target's bytes, so that a read past them is seen.
    const std::string target(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> bytes(new char[size > 0 ? size : 1]);
    std::memcpy(bytes.get(), target.data(), size);

    uint32_t pathLength = 0;
    juce::Array<uint32_t> numbers;
    const bool taken = XDravikMessage::XinterpretFileTargetInfo(bytes.get(), static_cast<uint32_t>(size), pathLength,
                                                                numbers);
    if (!taken)
        return 0;

    DRAVIK_FUZZ_CHECK(numbers.size() == 3, "a taken target has three numbers");
    const uint32_t start = numbers[0], end = numbers[1], total = numbers[2];
    DRAVIK_FUZZ_CHECK(start < end && end <= total && end - start <= XDravikMessage::C_maxFileChunkSize,
                      "a taken range is valid");
    DRAVIK_FUZZ_CHECK(pathLength < size && target[pathLength] == '[' && target.back() == ']'
                          && target.find('[', pathLength + 1) == std::string::npos,
                      "the path ends at the last bracket group");

    // The group's tokens as a plain reader splits them (quotes keep blanks inside a token).
    const std::string group = target.substr(pathLength + 1, size - pathLength - 2);
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    for (char c : group)
    {
        if (c == '"')
            quoted = !quoted;
        if (!quoted && isBreak(c))
        {
            tokens.push_back(token);
            token.clear();
        }
        else
            token += c;
    }
    tokens.push_back(token);
    DRAVIK_FUZZ_CHECK(tokens.size() >= 3 && leading(tokens[0]) == start && leading(tokens[1]) == end
                          && leading(tokens[2]) == total,
                      "the numbers are the leading digits of the first three tokens: " + group);

    // Written back in the writer's form.
    const std::string path = target.substr(0, pathLength);
    const std::string rewritten = path + "[" + std::to_string(start) + " " + std::to_string(end) + " "
                                  + std::to_string(total) + "]";
    uint32_t pathAgain = 0;
    juce::Array<uint32_t> numbersAgain;
    DRAVIK_FUZZ_CHECK(XDravikMessage::XinterpretFileTargetInfo(rewritten.data(), static_cast<uint32_t>(rewritten.size()),
                                                               pathAgain, numbersAgain)
                          && pathAgain == pathLength && numbersAgain == numbers,
                      "the rewritten target is taken alike");
    return 0;
}
