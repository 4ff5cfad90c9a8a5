/*
 * Stands between a caller and a real file system so that tests can make chosen calls fail and
 * count the calls made. Operations pass through `enter`, which records the call and looks for an
 * armed fault; on a match the error normally goes back at once and the file system beneath is not
 * asked. Trees, folder listings and output files are wrapped as they are handed out, and their
 * calls go to the same `enter`, so one set of faults and one record, both under one mutex, serve
 * them all. The wrappers refer back to this object, which must outlive them.
 */
#include "support/fault_injecting_file_system.h"

#include "platform/path_tree.h"
#include "platform/posix_path.h"
#include "platform/tree_read_ahead.h"

namespace tarn {

namespace {

// Matches whole path components, not mere characters: the prefix /a/b covers /a/b and /a/b/c but
// not /a/bc. An empty prefix covers every path.
bool isUnder(std::string_view path, std::string_view prefix)
{
    if (prefix.empty())
        return true;
    // One closing slash is dropped, so /a/b/ and /a/b mean the same. The size test keeps the root
    // "/" from becoming an empty prefix.
    if (prefix.size() > 1 && prefix.back() == '/')
        prefix.remove_suffix(1);
    if (path.substr(0, prefix.size()) != prefix)
        return false;
    // The sizes are compared first, because with equal sizes there is no character at
    // path[prefix.size()]. The root needs its own test: for /x that character is x, not a slash.
    return path.size() == prefix.size() || prefix == "/" || path[prefix.size()] == '/';
}

// Lets a test fail either the step to the next entry or the examination of one entry. It owns the
// listing beneath and keeps the folder's path only to match faults.
class FaultListing final : public FolderListing {
public:
    FaultListing(FaultInjectingFileSystem& owner, std::string path, std::unique_ptr<FolderListing> inner)
        : m_owner(owner), m_path(std::move(path)), m_inner(std::move(inner))
    {
    }

    // The two faults act differently. ListNext fails the call before the listing beneath is asked,
    // so that listing does not advance. ListEntryLookup comes after a good fetch: the call still
    // succeeds and the entry keeps its name, with the error placed in entry.failure.
    Status next(ListedEntry& entry) override
    {
        if (const SystemError fault = m_owner.enter(FsOperation::ListNext, m_path); fault.failed())
            return fault;
        const Status fetched = m_inner->next(entry);
        if (fetched.ok()) {
            // The entry's own path is matched, so a fault armed with the path of one file spares
            // its neighbours in the folder.
            const std::string path = posix::joinPath(m_path, entry.name);
            if (const SystemError fault = m_owner.enter(FsOperation::ListEntryLookup, path); fault.failed())
                entry.failure = fault;
        }
        return fetched;
    }

    std::optional<FolderIdentity> identity() override { return m_inner->identity(); }

private:
    FaultInjectingFileSystem& m_owner;
    std::string m_path;
    std::unique_ptr<FolderListing> m_inner;
};

class FaultOutputFile final : public OutputFile {
public:
    FaultOutputFile(FaultInjectingFileSystem& owner, std::string path, std::unique_ptr<OutputFile> inner)
        : m_owner(owner), m_path(std::move(path)), m_inner(std::move(inner))
    {
    }

    // A write that is made to fail puts nothing in the file beneath. Each call counts once,
    // whatever the length of the text.
    Status write(std::string_view text) override
    {
        if (const SystemError fault = m_owner.enter(FsOperation::Write, m_path); fault.failed())
            return fault;
        return m_inner->write(text);
    }

    Status close() override
    {
        // A failed close still lets the file go, as a real one does.
        const SystemError fault = m_owner.enter(FsOperation::Close, m_path);
        // Runs even when a fault was found, so no file stays open beneath. The armed error takes
        // precedence over the result of the real close.
        const Status closed = m_inner->close();
        return fault.failed() ? Status{fault} : closed;
    }

private:
    FaultInjectingFileSystem& m_owner;
    std::string m_path;
    std::unique_ptr<OutputFile> m_inner;
};

// A tree of the file system beneath whose every call is first matched against the armed faults.
class FaultTree final : public ConfinedTree {
public:
    FaultTree(FaultInjectingFileSystem& owner, std::unique_ptr<ConfinedTree> inner)
        : m_owner(owner), m_inner(std::move(inner))
    {
    }

    [[nodiscard]] const std::string& top() const override { return m_inner->top(); }

    Result<std::unique_ptr<FolderListing>> listFolder(std::string_view path) override
    {
        return listed(path, false);
    }
    Result<std::unique_ptr<FolderListing>> listFolderKinds(std::string_view path) override
    {
        return listed(path, true);
    }
    Result<EntryStat> lookup(std::string_view path) override
    {
        if (const SystemError fault = enter(FsOperation::Lookup, path); fault.failed())
            return fault;
        return m_inner->lookup(path);
    }
    // The handle comes from the tree beneath and is not wrapped. It can therefore go straight back
    // down in lookupIn, findIn and hintContents, which match faults on the handle's path joined
    // with the name.
    Result<std::unique_ptr<FolderHandle>> openFolder(std::string_view path) override
    {
        if (const SystemError fault = enter(FsOperation::OpenFolder, path); fault.failed())
            return fault;
        return m_inner->openFolder(path);
    }
    Result<EntryStat> lookupIn(FolderHandle& folder, std::string_view name) override
    {
        if (const SystemError fault = m_owner.enter(FsOperation::LookupIn, posix::joinPath(folder.path(), name));
            fault.failed())
            return fault;
        return m_inner->lookupIn(folder, name);
    }
    // There is no room for an error in the result, so an armed fault turns into an empty one and
    // its code is lost to the caller.
    std::optional<EntryStat> findIn(FolderHandle& folder, std::string_view name) override
    {
        // Armed as the lookup it is.
        if (m_owner.enter(FsOperation::LookupIn, posix::joinPath(folder.path(), name)).failed())
            return std::nullopt;
        return m_inner->findIn(folder, name);
    }
    // A fault merely swallows the hint; the caller is told nothing.
    void hintContents(FolderHandle& folder, std::string_view name) override
    {
        if (m_owner.enter(FsOperation::HintContents, posix::joinPath(folder.path(), name)).failed())
            return;
        m_inner->hintContents(folder, name);
    }
    // Both ends are given to `enter`, so a fault armed on the source or on the destination hits
    // the copy. The tree beneath receives the unwrapped source, not this wrapper class.
    Status copyFile(ConfinedTree& source, std::string_view from, std::string_view to) override
    {
        if (const SystemError fault = m_owner.enter(FsOperation::CopyFile, wholePathOf(source, from), whole(to));
            fault.failed())
            return fault;
        return m_inner->copyFile(innerOf(source), from, to);
    }
    // Shares the operation CopyFile with the plain copy, so an nth counts the two kinds of copy
    // together.
    Status copyFileOfKind(ConfinedTree& source, std::string_view from, std::string_view to, EntryKind kind) override
    {
        if (const SystemError fault = m_owner.enter(FsOperation::CopyFile, wholePathOf(source, from), whole(to));
            fault.failed())
            return fault;
        return m_inner->copyFileOfKind(innerOf(source), from, to, kind);
    }
    Status createFolder(std::string_view path, std::uint32_t mode) override
    {
        if (const SystemError fault = enter(FsOperation::CreateFolder, path); fault.failed())
            return fault;
        return m_inner->createFolder(path, mode);
    }
    // Counted as CreateFolder, and only the folder to be made is matched: a fault armed on the
    // master's path does not hit this call.
    Status createFolderLike(std::string_view path, ConfinedTree& source, std::string_view master) override
    {
        if (const SystemError fault = enter(FsOperation::CreateFolder, path); fault.failed())
            return fault;
        return m_inner->createFolderLike(path, innerOf(source), master);
    }
    Status setMode(std::string_view path, std::uint32_t mode) override
    {
        if (const SystemError fault = enter(FsOperation::SetMode, path); fault.failed())
            return fault;
        return m_inner->setMode(path, mode);
    }
    Status removeTree(std::string_view path) override
    {
        if (const SystemError fault = enter(FsOperation::RemoveTree, path); fault.failed())
            return fault;
        return m_inner->removeTree(path);
    }
    Status removeFile(std::string_view path) override
    {
        if (const SystemError fault = enter(FsOperation::RemoveFile, path); fault.failed())
            return fault;
        return m_inner->removeFile(path);
    }
    Status removeFolder(std::string_view path) override
    {
        if (const SystemError fault = enter(FsOperation::RemoveFolder, path); fault.failed())
            return fault;
        return m_inner->removeFolder(path);
    }
    Status moveToTrash(std::string_view path) override
    {
        if (const SystemError fault = enter(FsOperation::MoveToTrash, path); fault.failed())
            return fault;
        return m_inner->moveToTrash(path);
    }
    Status linkFile(std::string_view existing, std::string_view to) override
    {
        if (const SystemError fault = m_owner.enter(FsOperation::LinkFile, whole(existing), whole(to)); fault.failed())
            return fault;
        return m_inner->linkFile(existing, to);
    }
    Status setFolderModified(std::string_view path, std::int64_t seconds, std::uint32_t nanos) override
    {
        if (const SystemError fault = enter(FsOperation::SetFolderModified, path); fault.failed())
            return fault;
        return m_inner->setFolderModified(path, seconds, nanos);
    }
    // This call and the next two go straight down: they are neither recorded nor open to faults.
    Result<std::string> readLinkTarget(std::string_view path) override { return m_inner->readLinkTarget(path); }
    Result<std::string> makeProbe(std::string_view folder) override { return m_inner->makeProbe(folder); }
    bool isVolumeTop(std::string_view folder) override { return m_inner->isVolumeTop(folder); }
    Status flushVolume() override
    {
        if (const SystemError fault = m_owner.enter(FsOperation::FlushVolume, top()); fault.failed())
            return fault;
        return m_inner->flushVolume();
    }

    // Takes one layer of wrapping off a source tree before it is passed down. A tree of another
    // type comes back as it is, so callers need not know which kind they hold. The reference stays
    // valid only as long as the wrapper that owns the inner tree.
    static ConfinedTree& innerOf(ConfinedTree& tree)
    {
        auto* wrapped = dynamic_cast<FaultTree*>(&tree);
        return wrapped != nullptr ? *wrapped->m_inner : tree;
    }

private:
    [[nodiscard]] std::string whole(std::string_view path) const { return wholePathOf(*this, path); }
    // Turns a path within the tree into a whole path first, so that the same prefixes work for
    // trees and for calls made on the file system directly. Operations with two paths call the
    // owner themselves.
    SystemError enter(FsOperation operation, std::string_view path)
    {
        return m_owner.enter(operation, whole(path));
    }
    // Both listings are armed as ListFolder.
    Result<std::unique_ptr<FolderListing>> listed(std::string_view path, bool kindsOnly)
    {
        const std::string folder = whole(path);
        if (const SystemError fault = m_owner.enter(FsOperation::ListFolder, folder); fault.failed())
            return fault;
        Result<std::unique_ptr<FolderListing>> listing =
            kindsOnly ? m_inner->listFolderKinds(path) : m_inner->listFolder(path);
        // A real failure goes up unwrapped, since there is no listing to wrap.
        if (!listing.ok())
            return listing;
        // The listing gets the whole path, not the one within the tree, so faults on its entries
        // match the same prefixes as the call that opened it.
        return std::unique_ptr<FolderListing>(std::make_unique<FaultListing>(m_owner, folder, std::move(listing.value())));
    }

    FaultInjectingFileSystem& m_owner;
    std::unique_ptr<ConfinedTree> m_inner;
};

} // namespace

// Opening a tree is not recorded and cannot be armed itself; faults take effect on the calls made
// through the tree. A failure from beneath is passed on as it is.
Result<std::unique_ptr<ConfinedTree>> FaultInjectingFileSystem::openTree(const std::string& top)
{
    Result<std::unique_ptr<ConfinedTree>> inner = m_inner.openTree(top);
    if (!inner.ok())
        return inner;
    return std::unique_ptr<ConfinedTree>(std::make_unique<FaultTree>(*this, std::move(inner.value())));
}

// The file system beneath is only referred to, not owned, and must outlive this object.
FaultInjectingFileSystem::FaultInjectingFileSystem(FileSystem& inner) : m_inner(inner) {}

FaultInjectingFileSystem::~FaultInjectingFileSystem() = default;

// The nth is counted over matching calls from the arming on: 1 is the next such call, 3 the third,
// and 0 stands for all of them. A fault stays in the list after it has struck, and with an nth
// above 0 it strikes once.
void FaultInjectingFileSystem::failCall(FsOperation operation, std::string pathPrefix, int nth, SystemError error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.push_back(Fault{operation, std::move(pathPrefix), nth, error});
}

// Counts recorded calls, including those that were made to fail. A call with two paths, such as a
// copy, counts when either lies under the prefix, and once when both do.
int FaultInjectingFileSystem::callCount(FsOperation operation, std::string_view pathPrefix) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const Call& call : m_calls) {
        if (call.operation == operation
            && (isUnder(call.path, pathPrefix) || (!call.otherPath.empty() && isUnder(call.otherPath, pathPrefix))))
            ++count;
    }
    return count;
}

SystemError FaultInjectingFileSystem::enter(FsOperation operation, const std::string& path,
                                            const std::string& otherPath)
{
    // The read-ahead's calls come from its own thread, beside the walk's: they are counted and
    // armed apart, so that they never change which of the walk's calls a fault hits, and a test's
    // beforeCall (written for the walk's one thread) does not see them.
    const bool readingAhead = TreeReadAhead::onItsThread();
    // From here on the call goes by ReadAhead whatever it really was, both in the record and in
    // the matching, so only a fault armed for ReadAhead can hit it.
    if (readingAhead)
        operation = FsOperation::ReadAhead;
    {
        // The lock covers only the recording and is released before beforeCall runs. The hook may
        // therefore use failCall or callCount, which take the same non-recursive mutex and would
        // otherwise deadlock.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(Call{operation, path, otherPath});
    }
    // Runs after the call is recorded and before the faults are matched, so a fault armed inside
    // the hook can still hit this very call. For an operation with two paths the hook sees only
    // the first.
    if (beforeCall && !readingAhead)
        beforeCall(operation, path);
    const std::lock_guard<std::mutex> lock(m_mutex);
    SystemError failure{};
    // The loop goes on after a hit so that every matching fault keeps its own count. With faults
    // armed on calls 1 and 2, the first call raises both counts to 1 and the second call hits the
    // other fault; stopping at the first hit would delay that one to call 3. When several strike
    // together, the one armed earliest gives the error.
    for (Fault& fault : m_faults) {
        if (fault.operation != operation
            || !(isUnder(path, fault.prefix) || (!otherPath.empty() && isUnder(otherPath, fault.prefix))))
            continue;
        ++fault.seen;
        if (!failure.failed() && (fault.nth == 0 || fault.seen == fault.nth))
            failure = fault.error;
    }
    return failure;
}

Result<std::unique_ptr<FolderListing>> FaultInjectingFileSystem::listFolder(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::ListFolder, path); fault.failed())
        return fault;
    Result<std::unique_ptr<FolderListing>> listing = m_inner.listFolder(path);
    if (!listing.ok())
        return listing;
    return std::unique_ptr<FolderListing>(std::make_unique<FaultListing>(*this, path, std::move(listing.value())));
}

// Armed as ListFolder like the plain listing, so an nth counts both sorts together.
Result<std::unique_ptr<FolderListing>> FaultInjectingFileSystem::listFolderKinds(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::ListFolder, path); fault.failed())
        return fault;
    Result<std::unique_ptr<FolderListing>> listing = m_inner.listFolderKinds(path);
    if (!listing.ok())
        return listing;
    return std::unique_ptr<FolderListing>(std::make_unique<FaultListing>(*this, path, std::move(listing.value())));
}

Result<EntryStat> FaultInjectingFileSystem::lookup(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::Lookup, path); fault.failed())
        return fault;
    return m_inner.lookup(path);
}

// As in the tree, the handle returned is the one from beneath; later calls on it are matched by
// its path.
Result<std::unique_ptr<FolderHandle>> FaultInjectingFileSystem::openFolder(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::OpenFolder, path); fault.failed())
        return fault;
    return m_inner.openFolder(path);
}

Result<EntryStat> FaultInjectingFileSystem::lookupIn(FolderHandle& folder, std::string_view name)
{
    if (const SystemError fault = enter(FsOperation::LookupIn, posix::joinPath(folder.path(), name)); fault.failed())
        return fault;
    return m_inner.lookupIn(folder, name);
}

void FaultInjectingFileSystem::hintContents(FolderHandle& folder, std::string_view name)
{
    if (enter(FsOperation::HintContents, posix::joinPath(folder.path(), name)).failed())
        return;
    m_inner.hintContents(folder, name);
}

Status FaultInjectingFileSystem::copyFile(const std::string& from, const std::string& to)
{
    // A failed copy changes nothing at `to`, as the real one guarantees.
    if (const SystemError fault = enter(FsOperation::CopyFile, from, to); fault.failed())
        return fault;
    return m_inner.copyFile(from, to);
}

Status FaultInjectingFileSystem::copyFileOfKind(const std::string& from, const std::string& to,
                                                EntryKind kind)
{
    if (const SystemError fault = enter(FsOperation::CopyFile, from, to); fault.failed())
        return fault;
    return m_inner.copyFileOfKind(from, to, kind);
}

Status FaultInjectingFileSystem::createFolder(const std::string& path, std::uint32_t mode)
{
    if (const SystemError fault = enter(FsOperation::CreateFolder, path); fault.failed())
        return fault;
    return m_inner.createFolder(path, mode);
}

// Only the new folder's path is matched, not the master's.
Status FaultInjectingFileSystem::createFolderLike(const std::string& path, const std::string& master)
{
    if (const SystemError fault = enter(FsOperation::CreateFolder, path); fault.failed())
        return fault;
    return m_inner.createFolderLike(path, master);
}

Status FaultInjectingFileSystem::setMode(const std::string& path, std::uint32_t mode)
{
    if (const SystemError fault = enter(FsOperation::SetMode, path); fault.failed())
        return fault;
    return m_inner.setMode(path, mode);
}

Status FaultInjectingFileSystem::removeTree(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::RemoveTree, path); fault.failed())
        return fault;
    return m_inner.removeTree(path);
}

Status FaultInjectingFileSystem::removeFile(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::RemoveFile, path); fault.failed())
        return fault;
    return m_inner.removeFile(path);
}

Status FaultInjectingFileSystem::removeFolder(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::RemoveFolder, path); fault.failed())
        return fault;
    return m_inner.removeFolder(path);
}

Status FaultInjectingFileSystem::moveToTrash(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::MoveToTrash, path); fault.failed())
        return fault;
    return m_inner.moveToTrash(path);
}

Result<DriveSpace> FaultInjectingFileSystem::driveSpace(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::DriveSpace, path); fault.failed())
        return fault;
    return m_inner.driveSpace(path);
}

Result<std::string> FaultInjectingFileSystem::volumeLabel(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::VolumeLabel, path); fault.failed())
        return fault;
    return m_inner.volumeLabel(path);
}

// The result is a plain number with no place for an error, so an armed fault has no effect on it.
// The call is entered for the record and for beforeCall.
int FaultInjectingFileSystem::timeGranularitySeconds(const std::string& path)
{
    (void)enter(FsOperation::TimeGranularity, path);
    return m_inner.timeGranularitySeconds(path);
}

// Opening has its own operation. The file is wrapped with the same path, so later writes and the
// close can be armed under the name it was opened by.
Result<std::unique_ptr<OutputFile>> FaultInjectingFileSystem::openAppendExclusive(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::OpenAppend, path); fault.failed())
        return fault;
    Result<std::unique_ptr<OutputFile>> file = m_inner.openAppendExclusive(path);
    if (!file.ok())
        return file;
    return std::unique_ptr<OutputFile>(std::make_unique<FaultOutputFile>(*this, path, std::move(file.value())));
}

// A fault on the old name or on the new one stops the rename before anything moves.
Status FaultInjectingFileSystem::renameNoReplace(const std::string& from, const std::string& to)
{
    if (const SystemError fault = enter(FsOperation::RenameNoReplace, from, to); fault.failed())
        return fault;
    return m_inner.renameNoReplace(from, to);
}

// Passed straight down, neither recorded nor open to faults.
std::string FaultInjectingFileSystem::resolvePath(const std::string& path)
{
    return m_inner.resolvePath(path);
}

Result<std::string> FaultInjectingFileSystem::readTextFile(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::ReadTextFile, path); fault.failed())
        return fault;
    return m_inner.readTextFile(path);
}

Status FaultInjectingFileSystem::replaceTextFile(const std::string& path, std::string_view contents)
{
    // A failed replacement leaves the earlier file whole, as the real one guarantees.
    if (const SystemError fault = enter(FsOperation::ReplaceTextFile, path); fault.failed())
        return fault;
    return m_inner.replaceTextFile(path, contents);
}

// Matched on the folder alone; the names found and the suffix play no part.
Result<std::vector<std::string>> FaultInjectingFileSystem::listNamesWithSuffix(const std::string& folder,
                                                                               std::string_view suffix)
{
    if (const SystemError fault = enter(FsOperation::ListNamesWithSuffix, folder); fault.failed())
        return fault;
    return m_inner.listNamesWithSuffix(folder, suffix);
}

Result<FolderIdentity> FaultInjectingFileSystem::folderIdentity(const std::string& path)
{
    if (const SystemError fault = enter(FsOperation::FolderIdentity, path); fault.failed())
        return fault;
    return m_inner.folderIdentity(path);
}

Status FaultInjectingFileSystem::setFolderModified(const std::string& path, std::int64_t seconds,
                                                  std::uint32_t nanos)
{
    if (const SystemError fault = enter(FsOperation::SetFolderModified, path); fault.failed())
        return fault;
    return m_inner.setFolderModified(path, seconds, nanos);
}

Status FaultInjectingFileSystem::linkFile(const std::string& existing, const std::string& to)
{
    if (const SystemError fault = enter(FsOperation::LinkFile, existing, to); fault.failed())
        return fault;
    return m_inner.linkFile(existing, to);
}

// A fault can only be shown as false, so the caller sees a path that is not an ordinary file and
// never the armed error.
bool FaultInjectingFileSystem::isOrdinaryFile(const std::string& path)
{
    if (enter(FsOperation::IsOrdinaryFile, path).failed())
        return false;
    return m_inner.isOrdinaryFile(path);
}

Status FaultInjectingFileSystem::flushVolume(const std::string& folder)
{
    if (const SystemError fault = enter(FsOperation::FlushVolume, folder); fault.failed())
        return fault;
    return m_inner.flushVolume(folder);
}

// The lock handed out is the one from beneath, unwrapped, so letting it go is not recorded and
// cannot be made to fail.
Result<std::unique_ptr<FolderLock>> FaultInjectingFileSystem::lockFolder(const std::string& folder)
{
    if (const SystemError fault = enter(FsOperation::LockFolder, folder); fault.failed())
        return fault;
    return m_inner.lockFolder(folder);
}

} // namespace tarn
