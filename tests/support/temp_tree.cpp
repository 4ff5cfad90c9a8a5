/*
 * Builds file trees for tests, reads them back and removes them. writeTree goes down a described
 * tree through makeFolder and writeFile, which set modes and times explicitly so that the result
 * does not depend on the umask or the current time. describeTree turns a tree on disk into sorted
 * text lines, so two trees can be compared as lists. Queries look at links themselves and do not
 * follow them, except readFile, which opens the target. TempDir owns a unique folder and deletes
 * it with its contents when it goes.
 */
#include "support/temp_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarn::test {

namespace {

void setTimes(const std::string& path, std::int64_t modified)
{
    // Access and modification time get the same whole second, with zero nanoseconds.
    const timespec times[2] = {{static_cast<time_t>(modified), 0}, {static_cast<time_t>(modified), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat " + path + ": " + std::strerror(errno));
}

// Adds a line for each entry below root, a folder's own line coming before those of its contents.
// Names are built relative to root, so equal trees in different places give equal lines. A file
// "a" in "sub" might read "sub/a mode=644 mtime=1700000000 file=text".
void describeInto(const std::string& root, const std::string& relative,
                  std::vector<std::string>& lines)
{
    const std::string folder = relative.empty() ? root : root + "/" + relative;
    for (const std::string& name : folderNames(folder)) {
        const std::string rel = relative.empty() ? name : relative + "/" + name;
        const std::string full = root + "/" + rel;
        struct stat st {};
        ::lstat(full.c_str(), &st);
        std::ostringstream line;
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
        // The stream goes back to decimal for the mtime that follows.
        line << rel << " mode=" << std::oct << (st.st_mode & 07777) << std::dec;
        // A folder's mtime is left out, because the system changes it whenever an entry is added
        // or removed inside.
        if (S_ISDIR(st.st_mode)) {
            line << " folder";
            lines.push_back(line.str());
            describeInto(root, rel, lines);
            continue;
        }
        line << " mtime=" << st.st_mtim.tv_sec;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            // readlink adds no terminating zero, so the text is built from the returned length; a
            // failure gives an empty target.
            const ssize_t n = ::readlink(full.c_str(), target, sizeof target);
            line << " link=" << std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISREG(st.st_mode)) {
            line << " file=" << readFile(full);
        } else {
            line << " special";
        }
        lines.push_back(line.str());
    }
}

} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset; otherwise the folder would land directly under the root.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarn-test-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // Errors are swallowed here because a destructor must not throw.
    std::error_code ignored;
    // Give back write permission first so that a test's read-only folder goes too.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_path, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so without the second test chmod would reach a folder
        // outside the tree. The change comes before the iterator steps on, which is when it opens
        // the folder.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            ::chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::operator/(const std::string& relative) const
{
    return m_path + "/" + relative;
}

void makeFolder(const std::string& path, std::uint32_t mode)
{
    // Creates missing parents too and accepts an existing folder. The mode is applied by chmod to
    // the last folder only, free of the umask.
    std::filesystem::create_directories(path);
    ::chmod(path.c_str(), mode);
}

void writeFile(const std::string& path, const std::string& contents, std::int64_t modified,
               std::uint32_t mode)
{
    {
        // The inner block closes the stream before the time is set; a later flush would replace
        // the chosen mtime with the current time.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot write " + path);
        out << contents;
    }
    ::chmod(path.c_str(), mode);
    setTimes(path, modified);
}

void writeTree(const std::string& root, const TreeFolder& tree)
{
    makeFolder(root, tree.mode);
    for (const auto& [name, entry] : tree.entries) {
        const std::string path = root + "/" + name;
        // An entry is a file, a link or a folder; what is neither of the first two goes down as a
        // folder.
        if (const auto* file = std::get_if<TreeFile>(&entry)) {
            writeFile(path, file->contents, file->modified, file->mode);
        } else if (const auto* link = std::get_if<TreeLink>(&entry)) {
            // The target is stored as given and need not exist, so a tree can hold a dangling
            // link.
            if (::symlink(link->target.c_str(), path.c_str()) != 0)
                throw std::runtime_error("symlink " + path);
        } else {
            writeTree(path, std::get<TreeFolder>(entry));
        }
    }
}

std::string readFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, just like an empty file; entryExists
    // tells a missing one apart.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool entryExists(const std::string& path)
{
    struct stat st {};
    // lstat makes a dangling link count as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::int64_t modifiedSeconds(const std::string& path)
{
    // Zeroed first, so a path that cannot be examined gives 0 instead of a random value; modeOf
    // does the same.
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mtim.tv_sec;
}

std::uint32_t modeOf(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

std::vector<std::string> describeTree(const std::string& root)
{
    std::vector<std::string> lines;
    describeInto(root, "", lines);
    return lines;
}

// Gives the names in byte order, since readdir promises no order. Hidden names are included. A
// folder that cannot be opened gives an empty list, the same as an empty one.
std::vector<std::string> folderNames(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tarn::test
