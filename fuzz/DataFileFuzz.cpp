// The data file "./data/dravik_data.bin" as the data model and the clock service read it at
// start-up.
//
// Properties:
//  - reading never leaves the file's bytes and never asks for more memory than the file
//    could fill, whatever its counts and lengths say;
//  - a file that reads completely is written again into bytes that read back to the same
//    values, key for key.
#include "FuzzSupport.h"

#include "DataModel/DataModelArchive.h"

#include <cstring>
#include <string>

namespace
{
bool sameValue(const DataModelValue& a, const DataModelValue& b)
{
    if (a.which() != b.which())
        return false;
    if (a.which() == VALUE_FLOAT)
    {
        // NaN is a value too: the bits must survive.
        const float x = boost::get<float>(a);
        const float y = boost::get<float>(b);
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    return a == b;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dravik::fuzz::prepareProcess();
    if (size > 1024 * 1024)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    DataFileStorage storage;
    if (!storage.read_from_bytes(bytes))
        return 0;

    std::string written;
    DRAVIK_FUZZ_CHECK(storage.write_to(written), "what was read is written");
    DataFileStorage again;
    DRAVIK_FUZZ_CHECK(again.read_from_bytes(written), "what was written is read");
    DRAVIK_FUZZ_CHECK(again.data.size() == storage.data.size(), "as many keys come back as were written");
    for (const auto& entry : storage.data)
    {
        const auto found = again.data.find(entry.first);
        DRAVIK_FUZZ_CHECK(found != again.data.end() && sameValue(found->second, entry.second),
                          "every key comes back with its value: " + entry.first);
    }

    // The file path as well, as the data model reads it.
    dravik::fuzz::writeFile("./data/dravik_data.bin", bytes);
    DataFileStorage fromFile;
    DRAVIK_FUZZ_CHECK(fromFile.read_from_file("./data/dravik_data.bin") && fromFile.data.size() == storage.data.size(),
                      "the file reads as its bytes do");
    return 0;
}
