#pragma once

#include "platform/confined_tree.h"
#include "platform/entry_stat.h"
#include "platform/folder_identity.h"
#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// One entry of a folder listing. The name stays valid until the next call of next().
struct ListedEntry {
    std::string_view name;
    EntryStat stat;
    // Set when the entry is listed but could not be looked up (an I/O error, a stale handle,
    // access denied to it alone): `stat` then tells nothing, and the listing goes on.
    SystemError failure{};
};

// An open listing of one folder. "." and ".." never appear. Entries come in the order the
// file system keeps them; nothing is sorted.
class FolderListing {
public:
    virtual ~FolderListing() = default;

    // Fills the next entry. At the end of the listing the error is 18 (no more files); an entry
    // that vanished between the listing and its lookup is passed over; an entry whose lookup
    // fails otherwise comes with its `failure` set; any other failure (for instance 5 when the
    // folder became unreadable) is that failure and ends the listing.
    [[nodiscard]] virtual Status next(ListedEntry& entry) = 0;

    // The identity of the listed folder itself, as it was opened; empty when it cannot be known.
    [[nodiscard]] virtual std::optional<FolderIdentity> identity() = 0;
};

// A folder kept open so that many names in it can be looked up without resolving the whole
// path again.
class FolderHandle {
public:
    virtual ~FolderHandle() = default;
    [[nodiscard]] virtual const std::string& path() const = 0;
    // True when the folder lies on a volume served through FUSE (VolumeQueries::isFuseVolume()),
    // asked of the open folder itself: a folder mounted over meanwhile is not asked for.
    [[nodiscard]] virtual bool onFuseVolume() const = 0;
};

// The operations on the entries of trees: listing, lookup, copy, creation, removal, trash, links,
// modes, times and identities. A run makes them on the entries below its top folders through the
// trees it opens from them (openTree(), confined_tree.h), by paths relative to the top; the
// calls here take whole paths and reach them as the path leads, for the folders outside a run's
// trees and the tops themselves before a run. Paths are texts of bytes, "/"
// separated, passed through unchanged. No call follows a symbolic link unless its contract says
// so, and no call opens a FIFO, socket or device. Every failure is reported as its error number
// (system_error.h); nothing is thrown.
class TreeOperations {
public:
    virtual ~TreeOperations() = default;

    // Opens a listing of the folder. A missing folder, or a path whose last part is not a
    // folder, gives 3 (path not found); an unreadable one 5.
    [[nodiscard]] virtual Result<std::unique_ptr<FolderListing>>
    listFolder(const std::string& path) = 0;

    // The same listing where only the kind of each entry is wanted: the file system's own
    // record of the kind is used and no entry is looked up one by one where that record is
    // there. The other fields of the entries are then 0. Same errors as listFolder().
    [[nodiscard]] virtual Result<std::unique_ptr<FolderListing>>
    listFolderKinds(const std::string& path) = 0;

    // Looks up one exact path (letter case counts, as the file system compares names).
    // A missing entry gives 2; a missing or non-folder parent gives 3.
    [[nodiscard]] virtual Result<EntryStat> lookup(const std::string& path) = 0;

    // Opens a folder for lookups by name (3 when missing or not a folder, 5 when unreadable).
    [[nodiscard]] virtual Result<std::unique_ptr<FolderHandle>>
    openFolder(const std::string& path) = 0;

    // Looks up one name in an open folder; same errors as lookup().
    [[nodiscard]] virtual Result<EntryStat> lookupIn(FolderHandle& folder, std::string_view name) = 0;

    // Asks the system to read the contents of the regular file `name` of the open folder into
    // memory, where they are not there already, so that a copy made soon after finds them there.
    // Only a hint: nothing changes, nothing is reported, and a link, a folder or a special entry
    // is never opened.
    virtual void hintContents(FolderHandle& folder, std::string_view name) = 0;

    // Copies a regular file or a symbolic link from `from` to `to`, replacing what `to` holds.
    // The contents go to a temporary name in the target folder (own_temporaries.h: beginning with
    // ".", so no walk lists it); holes of a sparse file stay holes. Run as root, the owner and
    // group of `from` are carried over; the set-user-ID and set-group-ID bits are kept only where
    // the owner and group were, and cleared otherwise. The permission bits and the modification
    // time of `from` are set on the temporary, which is then renamed over `to`, and so are the
    // extended attributes a backup keeps (user.*, the POSIX access ACL, and run as root
    // security.capability and trusted.*). On failure the temporary is removed and `to` is as it
    // was.
    // A link copied onto a served volume (isServedVolume) gets neither owner nor time there: its
    // server would set them on what the link names.
    // A `from` that is a folder or a special file gives 5 and nothing is opened.
    // Two failures of their own:
    // - 1006 (ErrorFileChanged): `from` changed while it was copied (its size, modification time
    //   or change time, looked at again through the open file, differ from those it had when it
    //   was opened). The copy is discarded and `to` is as it was; a later copy takes the new
    //   contents.
    // - 1901 (ErrorTimeNotStored): the copy is whole and HAS replaced `to`, but the volume of `to`
    //   could not store the modification time of `from` (ext4 clamps after 2446, FAT keeps 1980 to
    //   2107): read back, it differs by more than FAT's two-second step. The time of `to` is then
    //   the one the volume chose, and a comparison of the two times will find them different.
    // - 282 (ErrorAttributesNotStored): the copy is whole and HAS replaced `to`, but the volume of
    //   `to` refused one of the extended attributes of `from` (FAT, many FUSE volumes), or one could
    //   not be read. Where the ACL is missing, the group bits of `to` are what the ACL grants the
    //   owning group, never its mask: the copy opens to nobody whom the master kept out.
    [[nodiscard]] virtual Status copyFile(const std::string& from, const std::string& to) = 0;

    // The same copy where the caller has just listed `from` and knows its kind: a regular file
    // is then not looked up once more (it is still opened only if it is one).
    [[nodiscard]] virtual Status copyFileOfKind(const std::string& from, const std::string& to,
                                                EntryKind kind) = 0;

    // Creates one folder with the given permission bits (not narrowed by the umask).
    // 183 when the name exists, 3 when the parent is missing. A folder that was made but could
    // not be given its bits is removed again.
    [[nodiscard]] virtual Status createFolder(const std::string& path, std::uint32_t mode) = 0;

    // Creates one folder as the copy of the folder `master`: its permission bits and, run as
    // root, its owner and group; the set-user-ID and set-group-ID bits only where the owner and
    // group were carried over; its extended attributes as copyFile() carries them, the default
    // ACL too. Fails as createFolder() does, and with the lookup's error when `master` is missing
    // (267 when it is no folder). 282 as for copyFile(): the folder is made, without what its
    // volume refused.
    [[nodiscard]] virtual Status createFolderLike(const std::string& path, const std::string& master) = 0;

    // Sets the permission bits of an entry (never of a link's target; on a link it does nothing).
    [[nodiscard]] virtual Status setMode(const std::string& path, std::uint32_t mode) = 0;

    // Removes a file, a link, a special entry or a whole folder tree for good. Links inside the
    // tree are removed as links; their targets are never touched. Stops at the first entry that
    // cannot be removed and gives its error; what was removed before stays removed.
    // The removal never crosses into another volume (as rm --one-file-system): a folder below
    // `path` on which another volume is mounted (a bind mount too) is neither entered nor
    // removed, nor are the folders that hold it, and the rest goes; the result is then 170
    // (ErrorBusy). An entry that is itself a mount point gives 170 with nothing touched.
    [[nodiscard]] virtual Status removeTree(const std::string& path) = 0;

    // Removes one file, link or special entry (not a folder).
    [[nodiscard]] virtual Status removeFile(const std::string& path) = 0;

    // Removes one empty folder.
    [[nodiscard]] virtual Status removeFolder(const std::string& path) = 0;

    // Moves an entry into the freedesktop.org trash of its volume (home trash for the home
    // volume, $topdir/.Trash-$uid elsewhere) with its .trashinfo. When the trash cannot take it
    // (a trash folder that is a link or no folder, no home trash without a home) the entry stays
    // where it is and the error is given; it is never deleted instead. A folder that is, or
    // holds, a mount point of another volume is not moved: 170 (ErrorBusy).
    [[nodiscard]] virtual Status moveToTrash(const std::string& path) = 0;

    // Gives the regular file `existing` the further name `to` (a hard link; both on one volume),
    // replacing what `to` holds unless it is a folder: the name is made under a temporary name
    // and renamed over `to`, so that on failure `to` is as it was. A link at `existing` is never
    // linked: 5, as for anything but a regular file; 2 when it is missing. 50 where the file
    // system keeps no hard links (FAT refuses them as not permitted); any other refusal (too
    // many names of one file) as its own error.
    [[nodiscard]] virtual Status linkFile(const std::string& existing, const std::string& to) = 0;

    // Sets the modification time of the folder at the path (its access time becomes now). A link in the
    // folder's place is never followed (1921, or 267 where something else is there); 3 when it
    // is missing. 50 where the file system cannot set it.
    [[nodiscard]] virtual Status setFolderModified(const std::string& path, std::int64_t seconds,
                                                   std::uint32_t nanos) = 0;

    // The target text of the link at the path, byte for byte; the link is never followed. 2 when
    // it is missing, 87 (invalid parameter) when the entry is no link.
    [[nodiscard]] virtual Result<std::string> readLinkTarget(const std::string& path) = 0;

    // Makes an empty file of the program's own temporary naming (own_temporaries.h) in the folder,
    // never in place of an entry there, and gives its name; the caller removes it. Fails as a
    // copy into the folder would (5 where it cannot be written, 19 on a read-only volume).
    [[nodiscard]] virtual Result<std::string> makeProbe(const std::string& folder) = 0;

    // The identity of the folder that the path names; a link at the path itself is followed (the
    // top folders of a run are the folders the user named). 3 when it is missing or no folder.
    [[nodiscard]] virtual Result<FolderIdentity> folderIdentity(const std::string& path) = 0;

    // The path with links, "." and ".." resolved as far as the path exists; the part that does
    // not exist yet is appended lexically. Used to tell whether two folders overlap.
    [[nodiscard]] virtual std::string resolvePath(const std::string& path) = 0;

    // True when listFolder(), listFolderKinds() and isVolumeTop() may be called from several
    // threads at once (while no other call is made), so that a tree can be read by several.
    [[nodiscard]] virtual bool callableFromThreads() const = 0;

    // True when copyFileOfKind() may run on several threads at once, beside the calls of one
    // other thread (lookups, folders made, listings).
    [[nodiscard]] virtual bool copiesFromThreads() const = 0;

    // Opens the tree below the folder `top` (a link at the top itself is followed: the user named
    // it), held open for as long as the value lives; 3 when it is missing or no folder, 5 when
    // it cannot be opened. The run reaches every entry below its two top folders through theirs.
    [[nodiscard]] virtual Result<std::unique_ptr<ConfinedTree>> openTree(const std::string& top) = 0;
};

} // namespace tarn
