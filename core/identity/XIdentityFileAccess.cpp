#include "identity/XIdentityFileAccess.h"

#include "foundation/XUtility.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool XIdentityFileAccess::XcreateOwnerOnlyFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    // Whatever stood there before (an old file with wider permissions, a link) goes first, so
    // that the exclusive create below makes a new file with the mode given here.
    // A failure is the caller's to report, by its own words or by its result alone.
    if (::unlink(path.toRawUTF8()) != 0 && errno != ENOENT)
        return false;
    const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    // The umask can only take bits away; set the mode outright so that it is exactly 0600.
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    return ok;
}

bool XIdentityFileAccess::XrestrictToOwner(const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};
    if (::stat(path.toRawUTF8(), &info) != 0)
        return false;
    return ::chmod(path.toRawUTF8(), info.st_mode & S_IRWXU) == 0;
}

juce::File XIdentityFileAccess::XtemporaryFileFor(const juce::File& target)
{
    return target.getSiblingFile("temp_" + target.getFileName());
}

namespace
{
constexpr int C_streamBufferSize = 32768;

/** Syncs a file or a folder; the descriptor's close is checked too. */
bool syncPath(const juce::File& path, int flags)
{
    const int fd = ::open(path.getFullPathName().toRawUTF8(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}
} // namespace

XIdentityFileAccess::ReplaceResult
XIdentityFileAccess::XreplaceOwnerOnlyFile(const juce::File& target,
                                           const std::function<bool(juce::FileOutputStream&)>& write)
{
    const auto temporary = XtemporaryFileFor(target);
    if (! XcreateOwnerOnlyFile(temporary))
        return ReplaceResult::CannotCreate;

    bool written = false;
    bool whole = false;
    {
        juce::FileOutputStream stream(temporary, C_streamBufferSize);
        if (stream.failedToOpen())
        {
            temporary.deleteFile();
            return ReplaceResult::CannotOpen;
        }
        written = write(stream);
        // flush() writes the buffer out and syncs the file.
        whole = XUtility::XflushStreamWhole(stream);
    }
    if (! written || ! whole || ! syncPath(temporary, O_RDONLY))
    {
        temporary.deleteFile();
        return written ? ReplaceResult::NotOnDisk : ReplaceResult::WriteFailed;
    }
    if (::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return ReplaceResult::CannotCommit;
    }
    // The rename itself is on the disk only once the folder is.
    return syncPath(target.getParentDirectory(), O_RDONLY | O_DIRECTORY) ? ReplaceResult::Replaced
                                                                         : ReplaceResult::CannotCommit;
}
