#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarn::posix {

// A path as a call confined to the run's folders reaches it: the open folder that holds its last
// part, and that part. Outside the confined folders it is the path itself, relative to the
// working folder.
class ReachedPath {
public:
    ReachedPath(int ownedFolder, int folder, std::string name, int error, bool confined);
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
    // True below a confined folder: the last part must then never be followed either.
    [[nodiscard]] bool confined() const { return m_confined; }

private:
    int m_ownedFolder;
    int m_folder;
    std::string m_name;
    int m_error;
    bool m_confined;
};

// The top folders of a run, opened at its start. A path below one of them is reached from that
// open folder, every folder on the way opened in one call that refuses symbolic links, so that no
// link in the tree, not even one swapped in while the run goes on, takes a call elsewhere; and a
// folder unmounted or replaced at the top's path is not taken for it.
class ConfinedFolders {
public:
    ConfinedFolders();
    ~ConfinedFolders();
    ConfinedFolders(const ConfinedFolders&) = delete;
    ConfinedFolders& operator=(const ConfinedFolders&) = delete;

    // Opens each folder, following a link at the folder itself (the user named it); a folder
    // that cannot be opened is left out and its paths are reached as before.
    void confine(const std::vector<std::string>& folders);
    void release();

    [[nodiscard]] ReachedPath reach(const std::string& path) const;

    // Opens the folder at the path in one call, refusing a link on the way and at its end, when
    // the path lies below a confined folder (`confined` then true); -1 with errno on failure.
    // Outside them `confined` is false and nothing is opened.
    [[nodiscard]] int openFolder(const std::string& path, int flags, bool& confined) const;

private:
    struct Top;
    [[nodiscard]] const Top* holderOf(const std::string& path, std::string& relative) const;
    std::vector<std::unique_ptr<Top>> m_tops;
};

} // namespace tarn::posix
