#include "Commands/FileTransferCommand.h"

#include "DataModel/DataModelContainer.h"
#include "Utility/Log.h"
#include "foundation/XDevicePath.h"
#include "foundation/XUtility.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace
{
/** The folders whose files the network may name, as device paths. */
const char* const C_AllowedFolders[] = {"/root/data", "/root/tmp"};
/** Single files outside those folders that the network may read (size, hash and content),
    never write or delete: the diagnostic report that the design software fetches. */
const char* const C_ReadableFiles[] = {"/root/report"};
/** The daemon's working folder: relative paths are taken from here. */
const char* const C_WorkingFolder = "/root";

/** What identifies one state of a file: a rewrite changes at least one of these. */
struct FileSignature
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileSignature& other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct CachedHash
{
    std::string hash;
    FileSignature signature;
};

} // namespace

class FileTransferSysMsg::HashCache
{
public:
    bool find(const std::string& path, const FileSignature& now, std::string& hash)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = entries.find(path);
        if (it == entries.end())
            return false;
        if (!(it->second.signature == now))
        {
            entries.erase(it);
            return false;
        }
        hash = it->second.hash;
        return true;
    }

    void store(const std::string& path, const std::string& hash, const FileSignature& signature)
    {
        std::lock_guard<std::mutex> guard(lock);
        entries[path] = CachedHash{hash, signature};
    }

    void forget(const std::string& path)
    {
        std::lock_guard<std::mutex> guard(lock);
        entries.erase(path);
    }

private:
    std::mutex lock;
    std::unordered_map<std::string, CachedHash> entries = make_map();

    static std::unordered_map<std::string, CachedHash> make_map()
    {
        std::unordered_map<std::string, CachedHash> map(10);
        map.max_load_factor(1.0f);
        return map;
    }
};

FileTransferSysMsg::HashCache FileTransferSysMsg::file_hash_cache;

namespace
{
std::atomic<std::uint64_t> computed_hashes{0};

/** A download between its first chunk and its last: the file size it asks for, where its next
    chunk begins, and when its last chunk was served. */
struct RunningDownload
{
    uint32_t total = 0;
    uint32_t next = 0;
    FileTransferSysMsg::Clock::time_point last_chunk;
};

/** By device path; a path is here only while a download of it runs. */
std::mutex downloads_lock;
std::map<std::string, std::vector<RunningDownload>> downloads_running;
std::function<FileTransferSysMsg::Clock::time_point()> download_clock;

FileTransferSysMsg::Clock::time_point download_now()
{
    return download_clock ? download_clock() : FileTransferSysMsg::Clock::now();
}

/** Drops the downloads whose peer has sent no chunk for the stall limit: it never sends the
    last one. Called under downloads_lock. */
void drop_stalled_downloads(FileTransferSysMsg::Clock::time_point now)
{
    for (auto it = downloads_running.begin(); it != downloads_running.end();)
    {
        auto& running = it->second;
        running.erase(std::remove_if(running.begin(), running.end(),
                                     [now](const RunningDownload& download) {
                                         return now - download.last_chunk >= FileTransferSysMsg::C_DownloadStallLimit;
                                     }),
                      running.end());
        it = running.empty() ? downloads_running.erase(it) : std::next(it);
    }
}

bool signature_of(const std::string& local_path, FileSignature& signature)
{
    struct stat info;
    if (::lstat(local_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    signature.device = info.st_dev;
    signature.inode = info.st_ino;
    signature.size = info.st_size;
    signature.modified = info.st_mtim;
    signature.changed = info.st_ctim;
    return true;
}

/** True when `path` is `folder` itself or lies inside it. */
bool is_within(const std::string& path, const std::string& folder)
{
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

/** The path with every link resolved; empty with the reason in `error` when it cannot be. */
std::string real_path(const std::string& path, int& error)
{
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
    {
        error = errno;
        return std::string();
    }
    error = 0;
    return std::string(resolved);
}

/** No symbolic link on the way: the folder holding the file, once its links are resolved, is
    still inside the allowed folder, and the file itself is no link. A folder that does not
    exist holds no link (a request for a file in it simply finds nothing). */
bool stays_inside(const std::string& local_path, const std::string& allowed_device_folder)
{
    struct stat info;
    if (::lstat(local_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
        return false;
    const std::string parent = local_path.substr(0, local_path.find_last_of('/'));
    int error = 0;
    const std::string real_parent = real_path(parent, error);
    if (real_parent.empty())
        return error == ENOENT || error == ENOTDIR;
    const std::string real_folder =
        real_path(XgetDevicePath(juce::String(allowed_device_folder)).toStdString(), error);
    return !real_folder.empty() && is_within(real_parent, real_folder);
}

void sync_data_folder()
{
    const int fd = ::open(FileTransferSysMsg::C_DataFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

bool write_all(int fd, const std::vector<unsigned char>& bytes)
{
    size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

/** Reads up to `count` bytes at `offset` into the buffer; bytes past the end stay as they
    are. False on a read error. */
bool read_at(int fd, std::vector<unsigned char>& buffer, off_t offset)
{
    size_t done = 0;
    while (done < buffer.size())
    {
        const ssize_t n = ::pread(fd, buffer.data() + done, buffer.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return true;
}
} // namespace

namespace
{
/** The device path a requested path names ("/root" for a relative one), with "." parts and
    repeated separators taken out; false for a path that walks up with "..". */
bool normal_device_path(const std::string& requested, std::string& normal)
{
    if (requested.empty() || requested.find('\0') != std::string::npos)
        return false;
    const std::string full = requested[0] == '/' ? requested : std::string(C_WorkingFolder) + "/" + requested;

    normal.clear();
    size_t at = 0;
    while (at <= full.size())
    {
        size_t next = full.find('/', at);
        if (next == std::string::npos)
            next = full.size();
        const std::string part = full.substr(at, next - at);
        at = next + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        normal += "/" + part;
    }
    return true;
}
} // namespace

bool FileTransferSysMsg::resolve_path(const std::string& requested, std::string& device_path, std::string& local_path)
{
    std::string normal;
    if (!normal_device_path(requested, normal))
        return false;

    for (const char* folder : C_AllowedFolders)
    {
        // The folder itself is no file to transfer.
        if (normal.size() <= std::string(folder).size() || !is_within(normal, folder))
            continue;
        const std::string local = XgetDevicePath(juce::String(normal)).toStdString();
        if (!stays_inside(local, folder))
            return false;
        device_path = normal;
        local_path = local;
        return true;
    }
    return false;
}

bool FileTransferSysMsg::resolve_readable_file(const std::string& requested, std::string& device_path,
                                               std::string& local_path)
{
    std::string normal;
    if (!normal_device_path(requested, normal))
        return false;
    for (const char* file : C_ReadableFiles)
    {
        if (normal != file)
            continue;
        const std::string local = XgetDevicePath(juce::String(normal)).toStdString();
        const std::string folder = normal.substr(0, normal.find_last_of('/'));
        if (!stays_inside(local, folder))
            return false;
        device_path = normal;
        local_path = local;
        return true;
    }
    return false;
}

void FileTransferSysMsg::forget_file_hash(const std::string& path)
{
    std::string device_path;
    std::string local_path;
    if (resolve_path(path, device_path, local_path))
        file_hash_cache.forget(device_path);
}

bool FileTransferSysMsg::is_being_downloaded(const std::string& path)
{
    std::string device_path;
    std::string local_path;
    if (!resolve_path(path, device_path, local_path))
        return false;
    std::lock_guard<std::mutex> guard(downloads_lock);
    drop_stalled_downloads(download_now());
    return downloads_running.count(device_path) != 0;
}

std::size_t FileTransferSysMsg::downloads_followed()
{
    std::lock_guard<std::mutex> guard(downloads_lock);
    std::size_t count = 0;
    for (const auto& entry : downloads_running)
        count += entry.second.size();
    return count;
}

void FileTransferSysMsg::end_downloads(const std::string& path)
{
    std::string device_path;
    std::string local_path;
    if (!resolve_path(path, device_path, local_path))
        return;
    std::lock_guard<std::mutex> guard(downloads_lock);
    downloads_running.erase(device_path);
}

namespace
{
std::mutex upload_close_lock;
std::function<int(int)> upload_close;

int close_uploaded(int fd)
{
    std::function<int(int)> close;
    {
        std::lock_guard<std::mutex> guard(upload_close_lock);
        close = upload_close;
    }
    return close ? close(fd) : ::close(fd);
}

/** The bytes an upload chunk appends: an integer, signed or unsigned, as its own decimal
    digits (the data model's conversion reads an unsigned number as a signed one, which would
    write 3000000000 as "-1294967296"); any other value as the data model turns it into bytes. */
std::vector<unsigned char> upload_bytes(const DataModelValue& value)
{
    if (const DataModelULong* number = boost::get<DataModelULong>(&value))
    {
        const std::string digits = std::to_string(*number);
        return std::vector<unsigned char>(digits.begin(), digits.end());
    }
    return DataModelContainer::variant_to_vector(value);
}
} // namespace

void FileTransferSysMsg::set_upload_close(std::function<int(int)> close)
{
    std::lock_guard<std::mutex> guard(upload_close_lock);
    upload_close = std::move(close);
}

void FileTransferSysMsg::set_download_clock(std::function<Clock::time_point()> now)
{
    std::lock_guard<std::mutex> guard(downloads_lock);
    download_clock = std::move(now);
}

std::uint64_t FileTransferSysMsg::hash_computations()
{
    return computed_hashes.load();
}

void FileTransferSysMsg::process(std::unique_ptr<Msg>& msg)
{
    FileMsg* file = dynamic_cast<FileMsg*>(msg.get());
    if (file == nullptr)
        return;
    if (msg->cmd != DravikCommand_GetFileInfo && msg->cmd != DravikCommand_UploadFile &&
        msg->cmd != DravikCommand_DownloadFile && msg->cmd != DravikCommand_DeleteFile)
        return;

    std::string device_path;
    std::string local_path;
    const bool reading = msg->cmd == DravikCommand_GetFileInfo || msg->cmd == DravikCommand_DownloadFile;
    if (!resolve_path(file->filename, device_path, local_path)
        && !(reading && resolve_readable_file(file->filename, device_path, local_path)))
    {
        DebugMsg::print_console("File request refused: ", file->filename, " is outside the data and temporary folders");
        msg->result = SYS_MSG_REFUSED;
        return;
    }

    switch (msg->cmd)
    {
    case DravikCommand_GetFileInfo:
        file_info(*file, device_path, local_path);
        return;
    case DravikCommand_UploadFile:
        upload(*file, device_path, local_path);
        return;
    case DravikCommand_DownloadFile:
        download(*file, device_path, local_path);
        return;
    default:
        remove(device_path, local_path);
        return;
    }
}

void FileTransferSysMsg::upload(FileMsg& msg, const std::string& device_path, const std::string& local_path)
{
    // Every chunk changes the file: a hash computed before it is stale.
    file_hash_cache.forget(device_path);
    if (msg.start == 0)
        ::unlink(local_path.c_str());

    const int fd = ::open(local_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        msg.result = C_ResultCannotOpen;
        return;
    }
    const std::vector<unsigned char> bytes = upload_bytes(msg.value);
    bool written = write_all(fd, bytes);
    // A file system may report a failed write only when the file is closed.
    if (close_uploaded(fd) != 0)
        written = false;
    if (!written)
        msg.result = C_ResultIoFailed;
    sync_data_folder();
}

namespace
{
/** Reads the chunk the message asks for into its value; false with result 9 when it cannot. */
bool serve_chunk(FileMsg& msg, const std::string& local_path)
{
    // A chunk that ends before it starts, or is longer than a request may carry, asks for
    // memory the request format never needs.
    if (msg.end < msg.start || msg.end - msg.start > FileTransferSysMsg::C_MaxChunkBytes)
    {
        msg.result = FileTransferSysMsg::C_ResultIoFailed;
        return false;
    }
    const int fd = ::open(local_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        msg.result = FileTransferSysMsg::C_ResultIoFailed;
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) != msg.total)
    {
        ::close(fd);
        msg.result = FileTransferSysMsg::C_ResultIoFailed;
        return false;
    }
    // Zero-filled first: what lies past the end of the file is sent as zero bytes.
    std::vector<unsigned char> chunk(msg.end - msg.start, 0);
    const bool read = read_at(fd, chunk, static_cast<off_t>(msg.start));
    ::close(fd);
    if (!read)
    {
        msg.result = FileTransferSysMsg::C_ResultIoFailed;
        return false;
    }
    msg.value = DataModelVector(std::move(chunk));
    return true;
}
} // namespace

void FileTransferSysMsg::download(FileMsg& msg, const std::string& device_path, const std::string& local_path)
{
    const bool served = serve_chunk(msg, local_path);

    // A served chunk from the beginning that does not reach the end begins a download. A later
    // chunk belongs to the download it continues (the same size asked for, beginning where that
    // download stopped): it moves that download on, and ends it when it reaches the end or is
    // refused, for the peer cannot go on from there. A chunk that continues no download ends
    // none: it may be another peer's, or one of a download that ended already.
    const auto now = download_now();
    std::lock_guard<std::mutex> guard(downloads_lock);
    drop_stalled_downloads(now);
    if (msg.start == 0)
    {
        if (served && msg.end < msg.total)
        {
            auto& running = downloads_running[device_path];
            if (running.size() >= C_MaxDownloadsFollowed)
                running.erase(std::min_element(running.begin(), running.end(),
                                               [](const RunningDownload& a, const RunningDownload& b) {
                                                   return a.last_chunk < b.last_chunk;
                                               }));
            running.push_back({msg.total, msg.end, now});
        }
        return;
    }
    const auto it = downloads_running.find(device_path);
    if (it == downloads_running.end())
        return;
    auto& running = it->second;
    const auto continued = std::find_if(running.begin(), running.end(), [&msg](const RunningDownload& download) {
        return download.total == msg.total && download.next == msg.start;
    });
    if (continued == running.end())
        return;
    if (!served || msg.end >= msg.total)
        running.erase(continued);
    else
    {
        continued->next = msg.end;
        continued->last_chunk = now;
    }
    if (running.empty())
        downloads_running.erase(it);
}

void FileTransferSysMsg::file_info(FileMsg& msg, const std::string& device_path, const std::string& local_path)
{
    FileSignature before;
    const bool exists = signature_of(local_path, before);
    const std::uint32_t size = exists ? static_cast<std::uint32_t>(before.size) : 0;

    std::string hash;
    if (!exists || !file_hash_cache.find(device_path, before, hash))
    {
        hash = XUtility::XgenerateFileHashCode(juce::File(juce::String(local_path))).toStdString();
        ++computed_hashes;
        FileSignature after;
        // Kept only for a file that stood still while it was read and has settled since.
        if (exists && signature_of(local_path, after) && after == before &&
            std::time(nullptr) - after.modified.tv_sec >= C_HashSettleSeconds)
            file_hash_cache.store(device_path, hash, after);
    }

    std::vector<unsigned char> value = {static_cast<unsigned char>(size >> 24), static_cast<unsigned char>(size >> 16),
                                        static_cast<unsigned char>(size >> 8), static_cast<unsigned char>(size)};
    value.insert(value.end(), hash.begin(), hash.end());
    msg.value = DataModelVector(std::move(value));
}

void FileTransferSysMsg::remove(const std::string& device_path, const std::string& local_path)
{
    if (::unlink(local_path.c_str()) == 0)
        file_hash_cache.forget(device_path);
}
