#include "Utility/LibtarTools.h"

#include "Utility/Log.h"
#include "foundation/XDevicePath.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <libtar.h>

namespace
{
std::string host_path(const std::string& device_path)
{
    return XgetDevicePath(juce::String::fromUTF8(device_path.c_str())).toStdString();
}

std::string field(const char* text, size_t size)
{
    return std::string(text, strnlen(text, size));
}

/** The entry's name as the header holds it (long name, or prefix and name). */
std::string entry_name(TAR* t)
{
    if (t->th_buf.gnu_longname != nullptr)
        return t->th_buf.gnu_longname;
    const std::string prefix = field(t->th_buf.prefix, sizeof t->th_buf.prefix);
    const std::string name = field(t->th_buf.name, sizeof t->th_buf.name);
    return prefix.empty() ? name : prefix + "/" + name;
}

std::string entry_link(TAR* t)
{
    if (t->th_buf.gnu_longlink != nullptr)
        return t->th_buf.gnu_longlink;
    return field(t->th_buf.linkname, sizeof t->th_buf.linkname);
}

/** A relative path without a ".." step: it cannot leave the folder it is taken in. */
bool stays_inside(const std::string& path)
{
    if (path.empty() || path[0] == '/')
        return false;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

/** A symbolic link may point anywhere inside the destination, counted from its own folder. */
bool link_stays_inside(const std::string& entry, const std::string& target)
{
    if (target.empty() || target[0] == '/')
        return false;
    int depth = 0;
    for (char c : entry)
        if (c == '/')
            ++depth;
    size_t start = 0;
    while (start <= target.size())
    {
        size_t end = target.find('/', start);
        if (end == std::string::npos)
            end = target.size();
        const std::string step = target.substr(start, end - start);
        if (step == "..")
        {
            if (--depth < 0)
                return false;
        }
        else if (!step.empty() && step != ".")
            ++depth;
        start = end + 1;
    }
    return true;
}
} // namespace

bool LibtarTools::create_tar(const std::string& archive_path, const std::vector<std::string>& file_paths)
{
    TAR* t = nullptr;
    if (tar_open(&t, host_path(archive_path).c_str(), nullptr, O_WRONLY | O_CREAT, 0644, 0) == -1)
        return false;

    for (const std::string& path : file_paths)
    {
        // A relative path that begins "./" is stored from its "/" on.
        std::string stored = !path.empty() && path[0] == '.' ? path.substr(1) : path;
        if (tar_append_file(t, host_path(path).c_str(), stored.data()) != 0)
        {
            DebugMsg::print_console("error");
            tar_close(t);
            return false;
        }
    }
    const bool ended = tar_append_eof(t) == 0;
    tar_close(t);
    return ended;
}

int LibtarTools::list_tar(const std::string& archive_path)
{
    TAR* t = nullptr;
    if (tar_open(&t, host_path(archive_path).c_str(), nullptr, O_RDONLY, 0, 0) == -1)
        return 0;
    while (th_read(t) == 0)
    {
        th_print_long_ls(t);
        if (TH_ISREG(t) && tar_skip_regfile(t) != 0)
        {
            tar_close(t);
            return 0;
        }
    }
    std::fflush(stdout);
    tar_close(t);
    return 1;
}

bool LibtarTools::extract_tar(const std::string& archive_path, const std::string& destination)
{
    TAR* t = nullptr;
    if (tar_open(&t, host_path(archive_path).c_str(), nullptr, O_RDONLY, 0, 0) == -1)
        return false;

    const std::string prefix = host_path(destination);
    int result;
    while ((result = th_read(t)) == 0)
    {
        // An archive comes from outside: no entry may write, or point, outside the folder.
        const std::string name = entry_name(t);
        bool safe = stays_inside(name);
        if (safe && TH_ISSYM(t))
            safe = link_stays_inside(name, entry_link(t));
        if (safe && TH_ISLNK(t))
            safe = stays_inside(entry_link(t));
        if (!safe)
        {
            DebugMsg::print_console("LibtarTools::extract_tar: refused entry ", name);
            tar_close(t);
            return false;
        }
        std::string target = prefix + "/" + name;
        if (target.size() >= PATH_MAX)
        {
            tar_close(t);
            return false;
        }
        if (TH_ISLNK(t))
        {
            // libtar would take the link's target relative to the working folder; it names an
            // earlier entry, which lies below the destination.
            std::error_code error;
            std::filesystem::create_directories(std::filesystem::path(target).parent_path(), error);
            const std::string existing = prefix + "/" + entry_link(t);
            if (::link(existing.c_str(), target.c_str()) != 0)
            {
                tar_close(t);
                return false;
            }
            continue;
        }
        if (tar_extract_file(t, target.data()) != 0)
        {
            tar_close(t);
            return false;
        }
    }
    tar_close(t);
    return result == 1;
}
