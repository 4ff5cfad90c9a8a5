/*
 * Detects top folders that overlap, and tops or mounted volumes that change while a run goes on.
 * takeRunIdentities records the starting state in run.guard; masterStillHolds and backupStillThere
 * later ask the file system again and compare with that record, so it has to be taken before them.
 * A top whose identity could not be taken at the start is not checked later. Once removalsHeld is
 * set, nothing here clears it short of taking the identities anew.
 */
#include "engine/run_guard_checks.h"

#include "core/path_text.h"
#include "core/run.h"
#include "engine/report_text.h"
#include "report/report_writer.h"

namespace tarn {

namespace {

// A folder and its ancestors, nearest first, by walking up "..": the kernel resolves ".." after
// links and across mounts, so these are the folders the path really lies in.
std::vector<FolderIdentity> selfAndAncestors(FileSystem& fs, const std::string& folder)
{
    std::vector<FolderIdentity> found;
    std::string path = folder;
    // The bound ends the walk even if no folder ever repeats. A failed lookup keeps what was found
    // so far, so the result is empty only when the folder itself could not be identified.
    for (int depth = 0; depth < 256; ++depth) {
        Result<FolderIdentity> identity = fs.folderIdentity(path);
        if (!identity.ok())
            break;
        if (!found.empty() && identity.value() == found.back())
            break;   // the root is its own parent
        found.push_back(identity.value());
        path += path.back() == kSeparator ? ".." : "/..";
    }
    return found;
}

bool contains(const std::vector<FolderIdentity>& identities, const FolderIdentity& one)
{
    for (const FolderIdentity& identity : identities) {
        if (identity == one)
            return true;
    }
    return false;
}

// Compares text only, and a match must end at a separator: "/a/b/c" is below "/a/b", but "/a/bc"
// is not. A folder that already ends in a separator, such as "/", needs no further one.
bool isAtOrBelow(const std::string& path, const std::string& folder)
{
    return path.compare(0, folder.size(), folder) == 0
           && (path.size() == folder.size() || folder.back() == kSeparator || path[folder.size()] == kSeparator);
}

// Always gives false, so that masterStillHolds can return the result directly.
bool holdRemovals(Run& run, const std::string& folder, const char* why, int& errors)
{
    run.guard.removalsHeld = true;
    errors += reportFailure(run, ReportKind::Error, folder + why);
    return false;
}

} // namespace

bool foldersOverlap(FileSystem& fs, const std::string& master, const std::string& backup)
{
    if (pathsOverlap(fs.resolvePath(master), fs.resolvePath(backup)))
        return true;
    const std::vector<FolderIdentity> masterUp = selfAndAncestors(fs, master);
    const std::vector<FolderIdentity> backupUp = selfAndAncestors(fs, backup);
    // Each list starts with the folder itself, so finding one front in the other list covers both
    // equality and nesting. For master /a and backup /a/b, backupUp holds b, a and the root, and a
    // is found there. The empty checks must come before front().
    return (!masterUp.empty() && contains(backupUp, masterUp.front()))
           || (!backupUp.empty() && contains(masterUp, backupUp.front()));
}

void takeRunIdentities(Run& run, const std::string& master, const std::string& backup)
{
    // Built apart and then moved over run.guard as a whole, so holds and flags set there earlier
    // are lost.
    RunGuard guard;
    guard.masterTopPath = master;
    Result<FolderIdentity> masterTop = run.program.fs.folderIdentity(master);
    Result<FolderIdentity> backupTop = run.program.fs.folderIdentity(backup);
    guard.taken = masterTop.ok();
    if (masterTop.ok())
        guard.masterTop = masterTop.value();
    guard.backupTaken = backupTop.ok();
    if (backupTop.ok())
        guard.backupTop = backupTop.value();
    // The mount table speaks of resolved paths; the walks of the master's own spelling.
    const std::string resolved = run.program.fs.resolvePath(master);
    // The master's own mount point among them: a master that is a mount (a bind mount too) and is
    // not mounted at the next run is to be told from its empty mount point.
    for (MountedFolder mount : run.program.fs.mountsAtOrBelow(master)) {
        // The cut below relies on this test: the mount point must begin with the resolved master,
        // and substr would throw on a shorter one.
        if (!isAtOrBelow(mount.mountPoint, resolved))
            continue;
        // With master "/m" resolving to "/data/src", the mount "/data/src/usb" is kept as
        // "/m/usb". A master resolving to "/" has nothing cut, because that slash is the separator
        // needed after the master's name.
        mount.mountPoint = master + mount.mountPoint.substr(resolved == "/" ? 0 : resolved.size());
        guard.masterMounts.push_back(std::move(mount));
    }
    run.guard = std::move(guard);
}

bool masterStillHolds(Run& run, const std::string& masterFolder, int& errors)
{
    RunGuard& guard = run.guard;
    // The hold was reported when it was set, so later calls refuse without another line or error.
    if (guard.removalsHeld)
        return false;
    if (!guard.taken)
        return true;
    Result<FolderIdentity> top = run.program.fs.folderIdentity(guard.masterTopPath);
    if (!top.ok() || !(top.value() == guard.masterTop)) {
        return holdRemovals(
            run, guard.masterTopPath,
            "(The From folder is no longer the folder this run started with: it was "
            "unmounted, unplugged or replaced. Nothing more is removed in this run)",
            errors);
    }
    // Only mounts that masterFolder lies in are asked about: for "/m/usb/x" that is "/m/usb", not
    // "/m/cam". An answer for one folder therefore says nothing about volumes mounted deeper or
    // beside it.
    for (const MountedFolder& mount : guard.masterMounts) {
        // The top's own mount is told by the top's identity above.
        if (mount.mountPoint == guard.masterTopPath || !isAtOrBelow(masterFolder, mount.mountPoint))
            continue;
        Result<FolderIdentity> now = run.program.fs.folderIdentity(mount.mountPoint);
        // After an unmount the path can still exist as the bare mount point, so a successful
        // lookup is not enough; the device must also match the recorded one.
        if (!now.ok() || now.value().device != mount.device) {
            return holdRemovals(
                run, mount.mountPoint,
                "(The volume mounted here below the From folder is no longer mounted. "
                "Nothing more is removed in this run)",
                errors);
        }
    }
    return true;
}

bool backupStillThere(Run& run, const std::string& backupFolder, int& errors)
{
    if (!run.guard.backupTaken)
        return true;
    Result<FolderIdentity> top = run.program.fs.folderIdentity(backupFolder);
    if (top.ok() && top.value() == run.guard.backupTop)
        return true;
    // No flag is set here, so every call that finds the folder changed writes a line and counts an
    // error again.
    errors += reportFailure(
        run, ReportKind::Error,
        backupFolder + "(The To folder is no longer the folder this run started with: it was "
                       "unmounted, unplugged or replaced. What this run copied may not be in it)");
    return false;
}

bool isHeldBelow(const RunGuard& guard, const std::string& masterFolder)
{
    for (const std::string& held : guard.heldBelow) {
        if (isAtOrBelow(masterFolder, held))
            return true;
    }
    return false;
}

bool isOtherTop(const RunGuard& guard, const FolderIdentity& folder, const FolderIdentity& otherTop)
{
    return guard.taken && folder == otherTop;
}

int reportOtherTreeReached(Run& run, const std::string& path)
{
    return reportFailure(run, ReportKind::Error,
                         path + "(This folder is the other folder of the run, reached through a "
                                "mount: nothing below it is copied or removed)");
}

} // namespace tarn
