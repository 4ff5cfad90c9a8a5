#pragma once

#include "platform/result.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// A file opened for appending text, held exclusively: another opener that asks for the same
// exclusive hold is refused with 32 (sharing violation) while this one is open.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    [[nodiscard]] virtual Status write(std::string_view text) = 0;
    // Closing reports the failure of a write that the system delayed (a full disk on close).
    [[nodiscard]] virtual Status close() = 0;
};

// A folder's lock held by one run (see ProgramFiles::lockFolder()); released when the object goes.
class FolderLock {
public:
    virtual ~FolderLock() = default;
};

// The files the program keeps of its own (the report, condition files, the list, settings) and
// the locks of its folders. Paths are texts of bytes, "/" separated, passed through unchanged.
// No call follows a symbolic link unless its contract says so, and no call opens a FIFO, socket
// or device. Every failure is reported as its error number (system_error.h); nothing is thrown.
class ProgramFiles {
public:
    virtual ~ProgramFiles() = default;

    // Opens a text file for appending, creating it when missing, held exclusively (see
    // OutputFile). 32 when another opener holds it. A link in the file's place is never followed:
    // 1921 (ELOOP); anything else that is not a regular file gives 5.
    [[nodiscard]] virtual Result<std::unique_ptr<OutputFile>> openAppendExclusive(const std::string& path) = 0;

    // Renames a file; fails with 183 rather than replace an existing `to`.
    [[nodiscard]] virtual Status renameNoReplace(const std::string& from, const std::string& to) = 0;

    // Reads a whole file into memory. Follows a link to the file it names (reading changes
    // nothing). 2 when the file is missing, 3 when its folder is; 5 when it cannot be read or is
    // no regular file (a folder, a FIFO or a device, none of which is ever opened).
    [[nodiscard]] virtual Result<std::string> readTextFile(const std::string& path) = 0;

    // Replaces the file whole with `contents`, or creates it. The text is written to a temporary
    // name in the same folder (beginning with ".", so no walk lists it), flushed to the disk and
    // renamed over `path`; a link at `path` is replaced, not its target. An existing file's
    // permission bits are kept. On failure the temporary is removed and the earlier file is
    // whole: 3 when the folder is missing, 5 when it cannot be written, 112 when the disk is full.
    [[nodiscard]] virtual Status replaceTextFile(const std::string& path, std::string_view contents) = 0;

    // The names of the regular files of the folder (no links, folders or special entries) that
    // end with `suffix`, ASCII letters compared ignoring case, in the order the listing gives
    // them; nothing is sorted. A missing folder gives 3, an unreadable one 5.
    [[nodiscard]] virtual Result<std::vector<std::string>> listNamesWithSuffix(const std::string& folder,
                                                                               std::string_view suffix) = 0;

    // True when the path names an existing regular file itself, not a link to one. Every
    // failure of the lookup answers false.
    [[nodiscard]] virtual bool isOrdinaryFile(const std::string& path) = 0;

    // Takes the lock of the folder, for one run at a time: the folder itself held with flock, so
    // that nothing is written into it for the lock, no entry shows in it, and a run that is killed
    // leaves no lock behind. 32 (sharing violation) while another holds it; otherwise the failure
    // of the open (3 when the folder is missing) or of flock where the volume cannot lock.
    [[nodiscard]] virtual Result<std::unique_ptr<FolderLock>> lockFolder(const std::string& folder) = 0;
};

} // namespace tarn
