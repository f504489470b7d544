#include "identity/XIdentityFileAccess.h"

#include "foundation/XLogger.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool XIdentityFileAccess::XcreateOwnerOnlyFile(const juce::File& file)
{
    const auto path = file.getFullPathName();
    // Whatever stood there before (an old file with wider permissions, a link) goes first, so
    // that the exclusive create below makes a new file with the mode given here.
    if (::unlink(path.toRawUTF8()) != 0 && errno != ENOENT)
    {
        XLogger::Xlog(XLOG_ERROR, "XIdentityFileAccess::XcreateOwnerOnlyFile: cannot replace " + path);
        return false;
    }
    const int fd = ::open(path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
    {
        XLogger::Xlog(XLOG_ERROR, "XIdentityFileAccess::XcreateOwnerOnlyFile: cannot create " + path);
        return false;
    }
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
