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
#include <sys/stat.h>

#include <string>
#include <system_error>
#include <vector>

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

/** The entry's name as libtar takes it when it extracts (long name, or prefix and name, less
    a leading "/" and every step up to the last ".."); empty when libtar gives none. */
std::string entry_name(TAR* t)
{
    const char* name = th_get_pathname(t);
    return name != nullptr ? std::string(name) : std::string();
}

std::string entry_link(TAR* t)
{
    if (t->th_buf.gnu_longlink != nullptr)
        return t->th_buf.gnu_longlink;
    return field(t->th_buf.linkname, sizeof t->th_buf.linkname);
}

/** A hard link's name of its earlier entry, read as libtar reads entry names: without a leading
    "/" and without every step up to its last "../" ("." when nothing is left). */
std::string hard_link_entry(TAR* t)
{
    const std::string text = entry_link(t);
    size_t start = text.find_first_not_of('/');
    if (start == std::string::npos)
        return ".";
    for (size_t at = start; (at = text.find("../", at)) != std::string::npos; at += 3)
        if (at == start || text[at - 1] == '/')
            start = at + 3;
    return start < text.size() ? text.substr(start) : std::string(".");
}

constexpr int C_MaxLinks = 40;

std::string joined(const std::string& folder, const std::string& name)
{
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string parent_of(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> steps_of(const std::string& path)
{
    std::vector<std::string> steps;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string step = path.substr(start, end - start);
        if (!step.empty() && step != ".")
            steps.push_back(step);
        start = end + 1;
    }
    return steps;
}

/**
 * Walks a relative path from the real folder `from` (inside `root`) as the kernel would, and
 * gives the real path it leads to in `out`. Symbolic links that exist now are followed (the
 * last step's only with `follow_last`); a leading "/" counts for nothing, as libtar joins an
 * entry's name to the destination. False when a step leaves `root`: a ".." above it, a link to
 * an absolute path, too many links.
 *
 * With `lasting` the path is the target of a link that is about to be made: it must stay
 * inside whatever later entries make, so a ".." is taken only from a real folder reached
 * through real folders, never after a name that is a link or does not exist yet (a later
 * entry could make that name a link to anywhere inside, and its ".." would then lead out).
 */
bool walk_inside(const std::string& root, const std::string& from, const std::string& path, bool follow_last,
                 bool lasting, int& links, std::string& out)
{
    std::string at = from;
    bool real = true;
    const std::vector<std::string> steps = steps_of(path);
    for (size_t i = 0; i < steps.size(); ++i)
    {
        const std::string& step = steps[i];
        if (step == "..")
        {
            if (at == root || (lasting && !real))
                return false;
            at = parent_of(at);
            continue;
        }
        const std::string next = joined(at, step);
        struct stat status;
        const bool exists = ::lstat(next.c_str(), &status) == 0;
        const bool last = i + 1 == steps.size();
        if (exists && S_ISLNK(status.st_mode) && (follow_last || !last))
        {
            if (++links > C_MaxLinks)
                return false;
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(next, error).string();
            if (error || target.empty() || target[0] == '/')
                return false;
            if (!walk_inside(root, at, target, true, false, links, at))
                return false;
            real = false;
            continue;
        }
        if (!exists || !S_ISDIR(status.st_mode))
            real = false;
        at = next;
    }
    out = at;
    return true;
}

/** A symbolic link's text that, taken from the folder the link lies in, stays inside root
    whatever later entries make. */
bool link_text_stays_inside(const std::string& root, const std::string& folder, const std::string& text)
{
    int links = 0;
    std::string pointed;
    return !text.empty() && text[0] != '/' && walk_inside(root, folder, text, true, true, links, pointed);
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

    // The destination as the kernel finds it, so that every entry can be followed to where it
    // really lands. An archive comes from outside: no entry may write, or point, outside it.
    std::error_code error;
    std::string root = std::filesystem::weakly_canonical(host_path(destination), error).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (error || root.empty() || root[0] != '/')
    {
        tar_close(t);
        return false;
    }
    int result;
    while ((result = th_read(t)) == 0)
    {
        const std::string name = entry_name(t);
        if (name.empty())
        {
            tar_close(t);
            return false;
        }
        // A name, link text or linked entry of PATH_MAX or more can never be made (the entry's
        // path, symlink(2) and link(2) refuse it), so the entry is refused before its text is
        // walked: the walk looks at every step of the path so far, which on a long text of many
        // steps would take time in the square of its length.
        if (joined(root, name).size() >= PATH_MAX)
        {
            tar_close(t);
            return false;
        }
        const bool replaces = TH_ISSYM(t) || TH_ISLNK(t);
        int links = 0;
        std::string target;
        // A link entry replaces what lies at its name, which the destination itself cannot be.
        bool safe = walk_inside(root, root, name, !replaces, false, links, target) && !(replaces && target == root);
        // A symbolic link's target counts from the folder the link lies in.
        if (safe && TH_ISSYM(t))
        {
            const std::string text = entry_link(t);
            if (text.size() >= PATH_MAX)
            {
                tar_close(t);
                return false;
            }
            safe = link_text_stays_inside(root, parent_of(target), text);
        }
        std::string existing;
        if (safe && TH_ISLNK(t))
        {
            // A hard link names an earlier entry of the archive: below the destination, not
            // where the process happens to work.
            const std::string linked = hard_link_entry(t);
            if (linked.size() >= PATH_MAX)
            {
                tar_close(t);
                return false;
            }
            links = 0;
            safe = walk_inside(root, root, linked, false, false, links, existing) && existing != root;
            // A second name for a symbolic link is a link in another folder: its relative
            // target must stay inside counted from there.
            struct stat status;
            if (safe && ::lstat(existing.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            {
                const std::string text = std::filesystem::read_symlink(existing, error).string();
                safe = !error && link_text_stays_inside(root, parent_of(target), text);
            }
        }
        if (!safe)
        {
            DebugMsg::print_console("LibtarTools::extract_tar: refused entry ", name);
            tar_close(t);
            return false;
        }
        // The entry is made at its name below the destination, as libtar makes it: the checks
        // above followed that name where the system will, so it lands inside, and where the
        // system fails it (below a link to nothing, a folder over a file) it fails here too.
        std::string at = joined(root, name);
        if (at.size() >= PATH_MAX || target.size() >= PATH_MAX || existing.size() >= PATH_MAX)
        {
            tar_close(t);
            return false;
        }
        if (TH_ISLNK(t))
        {
            std::filesystem::create_directories(parent_of(at), error);
            if (::link(existing.c_str(), at.c_str()) != 0)
            {
                tar_close(t);
                return false;
            }
            continue;
        }
        if (tar_extract_file(t, at.data()) != 0)
        {
            tar_close(t);
            return false;
        }
        if (TH_ISSYM(t))
        {
            // libtar may write the link's text otherwise than the archive holds it (it drops
            // steps of it): what counts is the link it made.
            const std::string made = std::filesystem::read_symlink(target, error).string();
            if (error || !link_text_stays_inside(root, parent_of(target), made))
            {
                ::unlink(target.c_str());
                DebugMsg::print_console("LibtarTools::extract_tar: refused entry ", name);
                tar_close(t);
                return false;
            }
        }
    }
    tar_close(t);
    return result == 1;
}
