#pragma once

#include <string>

namespace tarn::posix {

// A path as a call reaches it: below a tree's top, the open folder that holds its last part, and
// that part; a whole path is the path itself, relative to the working folder.
class ReachedPath {
public:
    ReachedPath(int ownedFolder, int folder, std::string name, int error);
    ~ReachedPath();
    ReachedPath(ReachedPath&& other) noexcept;
    ReachedPath(const ReachedPath&) = delete;
    ReachedPath& operator=(const ReachedPath&) = delete;
    ReachedPath& operator=(ReachedPath&&) = delete;

    [[nodiscard]] int folder() const { return m_folder; }
    // The folder as a descriptor the caller owns from now on: the one opened for this path where
    // there is one, a copy of the top's otherwise; -1 with errno on failure.
    [[nodiscard]] int takeFolder();
    [[nodiscard]] const char* name() const { return m_name.c_str(); }
    // The errno of a folder on the way that could not be opened: ELOOP for a symbolic link.
    [[nodiscard]] int error() const { return m_error; }

private:
    int m_ownedFolder;
    int m_folder;
    std::string m_name;
    int m_error;
};

// The top folder of a tree, opened when the tree is. A path below it, relative to it, is reached
// from the open folder, every folder on the way opened in one call that refuses symbolic links,
// so that no link in the tree, not even one swapped in while the run goes on, takes a call
// elsewhere; and a folder unmounted or replaced at the top's path is not taken for it.
class TreeTop {
public:
    // Takes over the open folder `fd`.
    TreeTop(std::string path, int fd);
    ~TreeTop();
    TreeTop(const TreeTop&) = delete;
    TreeTop& operator=(const TreeTop&) = delete;

    [[nodiscard]] const std::string& path() const { return m_path; }
    [[nodiscard]] int fd() const { return m_fd; }
    // The whole path of an entry of the tree, for the texts and the questions asked by path.
    [[nodiscard]] std::string whole(const std::string& relative) const;

    // The entry at `relative` ("" for the top itself).
    [[nodiscard]] ReachedPath reach(const std::string& relative) const;
    // Opens the folder at `relative` in one call, refusing a link on the way and at its end;
    // -1 with errno on failure.
    [[nodiscard]] int openFolder(const std::string& relative, int flags) const;

private:
    std::string m_path;
    int m_fd;
};

// A path as a call reaches it: below the top, relative to it, where there is one; otherwise the
// whole path itself, relative to the working folder.
[[nodiscard]] ReachedPath reachPath(const TreeTop* top, const std::string& path);

} // namespace tarn::posix
