#pragma once
// The file work behind the device protocol's file requests: chunks uploaded and appended,
// chunks read for download, a file's size and content hash, and deletion. The front end turns
// each request into a FileMsg for one of the keys "/CPU/File/Upload", "/CPU/File/Download",
// "/CPU/File/Info" and "/CPU/File/Delete"; the key only routes the message, the command acts
// by the message's command number.
//
// A path comes from the network, so it is held to the device's data and temporary folders:
// "/root/data/..." and "/root/tmp/..." (or the same relative to the working folder "/root",
// "./data/..." and "./tmp/..."); the diagnostic report "/root/report" may besides be read (its
// size, hash and content), not written or deleted. A path that names anything else, walks up
// with "..", or reaches a file through a symbolic link is refused (SYS_MSG_REFUSED) before any
// file is touched.
//
// Hashes of large files (firmware archives) are kept in a process-wide cache so that repeated
// information requests do not read the file again. An entry is only trusted while the file is
// the one it was computed from (same file, size and modification and change times): whoever
// writes the file afterwards, this command, another part of the daemon or another program,
// makes the next request compute the hash afresh. Every upload chunk also drops the entry.
//
// A download runs as a series of chunk requests. From a served chunk that starts at the file's
// beginning without reaching its end until the chunk that continues it reaches the end or is
// refused, the file counts as being downloaded, so that a part of the daemon that would rewrite
// it can leave it alone. Each download is followed on its own (the size it asks for and where
// its next chunk begins), so that peers may overlap and a chunk of no running download ends
// none. A download whose peer sends no chunk for C_DownloadStallLimit has ended (stalled ones are
// dropped at every chunk, of any file), and so has
// every download of a file that the daemon rewrote anyway (end_downloads). A peer that starts
// over is a new download; the one it left ends at the stall limit, since chunks carry no peer.
#include "Dispatch/SysCommand.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct FileMsg;

class FileTransferSysMsg : public ISysMsg
{
public:
    /** Where a requested path may lead: true with the device path ("/root/data/x") and the
        path this process opens; false for a path outside the data and temporary folders. */
    static bool resolve_path(const std::string& requested, std::string& device_path, std::string& local_path);
    /** The same for the single files outside those folders that may only be read. */
    static bool resolve_readable_file(const std::string& requested, std::string& device_path, std::string& local_path);

    /** Drops the cached hash of the file that the path names (any spelling that resolves to
        it). For parts of the daemon that rewrite a file and know it. Safe from any thread. */
    static void forget_file_hash(const std::string& path);
    /** True while a download of the file that the path names (any spelling that resolves to
        it) is between its first chunk and its last. Safe from any thread. */
    static bool is_being_downloaded(const std::string& path);
    /** Ends every download of the file that the path names: for a part of the daemon that has
        rewritten the file, whose old content no download can go on with. Safe from any thread. */
    static void end_downloads(const std::string& path);
    /** Downloads of any file followed now, as they were left by the last chunk. For tests. */
    static std::size_t downloads_followed();
    /** Hashes computed from file content since the process started. */
    static std::uint64_t hash_computations();

    /** The file cannot be opened for writing. */
    static constexpr std::int32_t C_ResultCannotOpen = 8;
    /** A write failed, or the file cannot be read or is not of the expected size. */
    static constexpr std::int32_t C_ResultIoFailed = 9;
    /** The most bytes one download chunk carries (the request format's own limit). */
    static constexpr std::uint32_t C_MaxChunkBytes = 1048576;
    /** A file modified this recently is hashed but not cached: file systems keep coarse
        modification times (a second on some), so a rewrite within the same tick could not be
        told apart from the cached state. */
    static constexpr int C_HashSettleSeconds = 2;
    /** The clock that downloads are timed with. */
    using Clock = std::chrono::steady_clock;
    /** A download whose file has had no chunk served for this long has been given up. */
    static constexpr std::chrono::seconds C_DownloadStallLimit{30};
    /** The most downloads of one file followed at once; a newer one takes the place of the one
        whose last chunk is oldest, so that first chunks never finished cannot pile up. */
    static constexpr std::size_t C_MaxDownloadsFollowed = 16;
    /** Replaces the clock downloads are timed with; an empty function restores Clock::now.
        For tests. */
    static void set_download_clock(std::function<Clock::time_point()> now);
    /** Replaces the close of a file an upload chunk was written to (it must close the
        descriptor; its result is the result of ::close); an empty function restores ::close.
        For tests. */
    static void set_upload_close(std::function<int(int)> close);
    /** Flushed after every upload chunk. */
    static constexpr const char* C_DataFolder = "./data/";

    /** Acts on a FileMsg by its command: "GetFileInfo", "UploadFile", "DownloadFile",
        "DeleteFile"; any other message or command is left as it came. */
    void process(std::unique_ptr<Msg>& msg) override;

private:
    class HashCache;
    /** The process-wide hash cache: device path to the hash and the file state it was
        computed from. */
    static HashCache file_hash_cache;

    void upload(FileMsg& msg, const std::string& device_path, const std::string& local_path);
    void download(FileMsg& msg, const std::string& device_path, const std::string& local_path);
    void file_info(FileMsg& msg, const std::string& device_path, const std::string& local_path);
    void remove(const std::string& device_path, const std::string& local_path);
};
