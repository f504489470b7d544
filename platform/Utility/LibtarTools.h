#pragma once
// Tar archives through libtar. The daemon packs its logs and unpacks uploads with the shell's
// tar and unzip; these operations are for tools that need an archive without a shell.
#include <string>
#include <vector>

class LibtarTools
{
public:
    LibtarTools() = default;
    ~LibtarTools() = default;

    /** Writes the files into the archive (created with mode 0644 when missing), then the end
        blocks. Each file is stored under its path without a leading "." (so "./tmp/a.log" is
        stored as "/tmp/a.log"). True when the end blocks were written; a file that cannot be
        added prints "[DEBUG] error" and gives false (the archive is closed without end
        blocks). */
    static bool create_tar(const std::string& archive_path, const std::vector<std::string>& file_paths);
    /** Prints the long listing line of every entry to standard output. 1 when the reader
        reached the end (or a header it cannot read), 0 when the archive cannot be opened or a
        file's data cannot be skipped. */
    static int list_tar(const std::string& archive_path);
    /** Extracts every entry below the destination folder. False when the archive cannot be
        opened, an entry cannot be extracted, or an entry would land outside the destination or
        make a link that points out of it; entries before such an entry stay extracted. A name
        is taken below the destination as the kernel would follow it there (a leading "/"
        counts for nothing; ".." steps and links made by earlier entries are followed), and
        a hard link names an earlier entry, below the destination too. */
    static bool extract_tar(const std::string& archive_path, const std::string& destination);
};
