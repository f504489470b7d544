#pragma once
// Takes the syncs and writes of a child process in hand, to show what a save puts on the disk
// and when: a filter of the process's own system calls fails every fsync and fdatasync, as a
// flash that takes no more writes, or records each one (and lets it succeed) for the test to
// check afterwards, or fails the writes to one descriptor, as a full disk. A filter cannot be
// taken back, so both are for a child process only (see
// exitCodeInChild), forked while the test process runs no other thread (whyNoChildNow).
#include <juce_core/juce_core.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>

namespace dravik::test
{
#if defined(__x86_64__)
constexpr __u32 C_filterArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 C_filterArch = AUDIT_ARCH_AARCH64;
#else
constexpr __u32 C_filterArch = 0;
#endif

/** Puts the rules in place as this process's filter of its own system calls, with the
    system call's number loaded for them (calls of another architecture pass); whether the
    filter is in place. */
inline bool filterSystemCalls(std::initializer_list<sock_filter> rules)
{
    if (C_filterArch == 0)
        return false;
    std::vector<sock_filter> program {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, C_filterArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    program.insert(program.end(), rules.begin(), rules.end());
    const sock_fprog filter { static_cast<unsigned short>(program.size()), program.data() };
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

/** Answers every fsync and fdatasync of this process from now on with the action (one of
    SECCOMP_RET_*, with its data); whether the filter is in place. */
inline bool filterEverySync(__u32 action)
{
    return filterSystemCalls({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fdatasync, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, action),
    });
}

/** From now on every fsync and fdatasync of this process fails with EIO; whether it does. */
inline bool failEverySync()
{
    return filterEverySync(SECCOMP_RET_ERRNO | (EIO & SECCOMP_RET_DATA));
}

/** From now on every write of this process to the descriptor fails with ENOSPC, as on a
    disk that has no room for it; whether the filter is in place. */
inline bool failWritesTo(int fd)
{
    return filterSystemCalls({
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // The descriptor: the low half of the first argument on a little-endian machine.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(fd), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSPC & SECCOMP_RET_DATA)),
    });
}

/** One sync that a recording process made: the file it synced, and the file that stood at the
    watched path at that moment (inode 0 when none did). */
struct RecordedSync
{
    dev_t device = 0;
    ino_t inode = 0;
    ino_t watchedInode = 0;
};

/** What recordEverySync gathers; written by the signal handler only. */
struct SyncRecord
{
    static constexpr int C_capacity = 64;
    RecordedSync syncs[C_capacity];
    std::atomic<int> count { 0 };
    char watchedPath[PATH_MAX] = {};
};

inline SyncRecord g_syncRecord;

/** The register of the interrupted system call that holds its first argument, or that takes
    its result when the handler returns. */
inline long long& syncRegister(ucontext_t& context, bool result)
{
#if defined(__x86_64__)
    return context.uc_mcontext.gregs[result ? REG_RAX : REG_RDI];
#else
    (void) result; // one register for both
    return reinterpret_cast<long long&>(context.uc_mcontext.regs[0]);
#endif
}

/** Runs instead of each sync: notes what it was asked to sync, and answers it with success.
    Only async-signal-safe calls (fstat, stat). */
inline void recordSync(int, siginfo_t*, void* context)
{
    auto& registers = *static_cast<ucontext_t*>(context);
    struct stat synced {}, watched {};
    const bool known = ::fstat(static_cast<int>(syncRegister(registers, false)), &synced) == 0;
    const ino_t watchedInode = ::stat(g_syncRecord.watchedPath, &watched) == 0 ? watched.st_ino : 0;
    const int n = g_syncRecord.count.fetch_add(1);
    if (known && n < SyncRecord::C_capacity)
        g_syncRecord.syncs[n] = { synced.st_dev, synced.st_ino, watchedInode };
    syncRegister(registers, true) = 0;
}

/** From now on every fsync and fdatasync of this process is recorded in g_syncRecord, with the
    file at the watched path at that moment, and succeeds without reaching the disk; whether
    the filter is in place. */
inline bool recordEverySync(const juce::File& watched)
{
    if (C_filterArch == 0)
        return false;
    std::strncpy(g_syncRecord.watchedPath, watched.getFullPathName().toRawUTF8(), sizeof g_syncRecord.watchedPath - 1);
    struct sigaction handler {};
    handler.sa_sigaction = recordSync;
    handler.sa_flags = SA_SIGINFO;
    sigemptyset(&handler.sa_mask);
    return ::sigaction(SIGSYS, &handler, nullptr) == 0 && filterEverySync(SECCOMP_RET_TRAP);
}

/** What the record shows of the file now at the watched path. */
struct SyncsOfTheWatchedFile
{
    /** It was synced while another file, or none, had the path: it was on the disk before
        it was renamed there. */
    bool beforeItsRename = false;
    /** Its folder was synced while it had the path: after the rename. */
    bool folderAfterItsRename = false;
};

/** Read from g_syncRecord once the syncs are over; nothing when the record overflowed. */
inline SyncsOfTheWatchedFile syncsOfTheWatchedFile()
{
    SyncsOfTheWatchedFile seen;
    const juce::File watched(g_syncRecord.watchedPath);
    struct stat file {}, folder {};
    if (::stat(g_syncRecord.watchedPath, &file) != 0 || ::stat(watched.getParentDirectory().getFullPathName().toRawUTF8(), &folder) != 0
        || g_syncRecord.count.load() > SyncRecord::C_capacity)
        return seen;
    for (int n = 0; n < g_syncRecord.count.load(); ++n)
    {
        const RecordedSync& sync = g_syncRecord.syncs[n];
        if (sync.device == file.st_dev && sync.inode == file.st_ino && sync.watchedInode != file.st_ino)
            seen.beforeItsRename = true;
        if (sync.device == folder.st_dev && sync.inode == folder.st_ino && sync.watchedInode == file.st_ino)
            seen.folderAfterItsRename = true;
    }
    return seen;
}
} // namespace dravik::test
