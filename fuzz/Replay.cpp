// The replay program of the normal build: runs one fuzz target over every file of the folders
// (or the files) it is given, in name order, as libFuzzer would run them, so that the seeds
// and every input that once crashed the target are checked by CTest without clang.
//
//   dravik_fuzz_replay <target> [--pending <file>] <folder or file>...
//
// A file listed in the pending file (its path from the fuzz folder, e.g.
// "reproducers/data_file/crash-0a1b...", first word of a line; "#" starts a comment) is
// skipped: its fault is known and being mended. A target that finds no input fails, so that a
// lost corpus does not pass unnoticed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define DRAVIK_FUZZ_TARGET(name) extern "C" int dravikFuzz_##name(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef DRAVIK_FUZZ_TARGET

namespace
{
using Entry = int (*)(const uint8_t*, size_t);

struct Target
{
    const char* name;
    Entry entry;
};

const Target C_targets[] = {
#define DRAVIK_FUZZ_TARGET(name) { #name, &dravikFuzz_##name },
#include "FuzzTargets.inc"
#undef DRAVIK_FUZZ_TARGET
};

std::set<std::string> readPending(const std::string& path)
{
    std::set<std::string> pending;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string first;
        if (words >> first)
            pending.insert(first);
    }
    return pending;
}

/** "reproducers/<target>/<file>": the last three parts of a path. */
std::string pendingKey(const std::filesystem::path& file)
{
    const std::filesystem::path parent = file.parent_path();
    return (parent.parent_path().filename() / parent.filename() / file.filename()).generic_string();
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s <target> [--pending <file>] <folder or file>...\n", argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    const auto target = std::find_if(std::begin(C_targets), std::end(C_targets),
                                     [&](const Target& t) { return name == t.name; });
    if (target == std::end(C_targets))
    {
        std::fprintf(stderr, "no fuzz target %s\n", name.c_str());
        return 2;
    }

    std::set<std::string> pending;
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--pending") == 0 && i + 1 < argc)
        {
            pending = readPending(argv[++i]);
            continue;
        }
        // Absolute: a target may change the working folder (the ones that touch files work
        // in a device root of their own).
        std::error_code error;
        const std::filesystem::path path = std::filesystem::absolute(argv[i], error);
        if (std::filesystem::is_directory(path, error))
        {
            for (const auto& item : std::filesystem::directory_iterator(path, error))
                if (item.is_regular_file() && item.path().filename().string()[0] != '.')
                    inputs.push_back(item.path());
        }
        else if (std::filesystem::is_regular_file(path, error))
            inputs.push_back(path);
    }
    std::sort(inputs.begin(), inputs.end());

    size_t run = 0;
    size_t skipped = 0;
    for (const auto& path : inputs)
    {
        if (pending.count(pendingKey(path)) != 0)
        {
            std::fprintf(stderr, "pending, not run: %s\n", path.c_str());
            ++skipped;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::fprintf(stderr, "running %s (%zu bytes)\n", path.c_str(), bytes.size());
        target->entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        ++run;
    }
    std::fprintf(stderr, "%s: %zu inputs run, %zu pending\n", name.c_str(), run, skipped);
    return run > 0 ? 0 : 1;
}
