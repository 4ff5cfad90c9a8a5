// The least a re-run has to do: list every master folder once and look each entry up once in the
// backup, one thread, nothing compared or written. The benchmark's floor for a run of ours.
//
//   tarn_bench_floor MASTER BACKUP
//
// Prints the count of entries listed and of those the backup holds; exit status 1 when a master
// folder could not be read.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

struct Counts {
    long listed = 0;
    long found = 0;
    bool failed = false;
};

int openFolder(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Lists the master folder (owning masterFd) and looks each name up in the backup folder
// (backupFd, or -1 where the backup has no such folder); descends into master folders.
void walk(int masterFd, int backupFd, Counts& counts)
{
    DIR* listing = ::fdopendir(masterFd);
    if (listing == nullptr) {
        ::close(masterFd);
        counts.failed = true;
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat master {};
        if (::fstatat(masterFd, name, &master, AT_SYMLINK_NOFOLLOW) != 0) {
            counts.failed = true;
            continue;
        }
        ++counts.listed;
        struct stat backup {};
        const bool inBackup = backupFd >= 0 && ::fstatat(backupFd, name, &backup, AT_SYMLINK_NOFOLLOW) == 0;
        counts.found += inBackup ? 1 : 0;
        if (!S_ISDIR(master.st_mode))
            continue;
        const int childMaster = openFolder(masterFd, name);
        if (childMaster < 0) {
            counts.failed = true;
            continue;
        }
        const int childBackup = inBackup && S_ISDIR(backup.st_mode) ? openFolder(backupFd, name) : -1;
        walk(childMaster, childBackup, counts);
        if (childBackup >= 0)
            ::close(childBackup);
    }
    ::closedir(listing);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tarn_bench_floor MASTER BACKUP\n");
        return 2;
    }
    const int masterFd = openFolder(AT_FDCWD, argv[1]);
    if (masterFd < 0) {
        std::perror("tarn_bench_floor: master");
        return 1;
    }
    const int backupFd = openFolder(AT_FDCWD, argv[2]);
    Counts counts;
    walk(masterFd, backupFd, counts);
    if (backupFd >= 0)
        ::close(backupFd);
    std::printf("%ld listed, %ld in the backup\n", counts.listed, counts.found);
    return counts.failed ? 1 : 0;
}
