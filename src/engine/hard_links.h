#pragma once

#include "engine/decide_master_entry.h"
#include "platform/entry_stat.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarn {

struct Run;

// The master files of more than one name within the master tree (as rsync -H keeps them): the
// first name met is copied as any file is, and each further name becomes a further name of that
// copy. The further names are made at the end of the pass, once the copies made beside the walk
// are done. Only entries of more than one name are remembered.
class HardLinks {
public:
    // The name of one master file whose backup entry the further names are linked to: the first
    // name met, or a later one whose backup file is the master's where the first one's is not.
    struct FirstName {
        std::string backupPath;
        bool backupKnown = false;   // the identity below is its backup entry's, not written since
        std::uint64_t backupDevice = 0;
        std::uint64_t backupInode = 0;
        bool holdsMaster = false;   // its backup file has the master file's size and time
    };

    // The first name of the master file `master` (of more than one name). Where this is its first
    // name (`isFirst`), it is remembered now with its backup entry as `listed` shows it (null where
    // the backup has none).
    [[nodiscard]] FirstName& nameOf(const Run& run, const EntryStat& master,
                                    const std::string& backupPath, const EntryStat* listed,
                                    bool& isFirst);

    // Where the first name's backup file is not the master's (kept by the conditions, as a newer
    // one with All Files off) and this further name's is: this name becomes the one the others are
    // linked to, and needs nothing itself. True when it did.
    [[nodiscard]] static bool takeInstead(const Run& run, FirstName& first, const EntryStat& master,
                                          const std::string& backupPath, const EntryStat* listed);

    // True when the backup entry `listed` of a further name is a name of the first name's backup
    // entry already, which was not written since it was listed. Where the backup volume's
    // identities tell nothing, a further name whose backup file holds the master file, as the
    // first name's does, is taken for one: linking it again would only rewrite it at every run.
    [[nodiscard]] static bool linkedAlready(const Run& run, const FirstName& first,
                                            const EntryStat& master, const EntryStat* listed);

    // A further name to be made at the end of the pass, with the line it then gives.
    void add(const std::string& masterPath, const std::string& backupPath, const FirstName& first,
             const EntryStat& master, ChangeLine line);

    // Makes each further name a name of its first name's backup copy where that copy holds what
    // the master file does (its size and time), and a copy of its own otherwise (a link the volume
    // refuses, a first name that was not copied). One line for each, as a copy gives. A backup
    // file that is up to date but a file of its own is only linked, where the volume can: on one
    // that keeps no hard links it stays, without a line. Nothing after a Stop. Gives the error
    // count.
    [[nodiscard]] int make(Run& run);

  private:
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& identity) const
        {
            return std::hash<std::uint64_t>{}(identity.inode * 0x9E3779B97F4A7C15ULL ^ identity.device);
        }
    };
    struct FurtherName {
        std::string masterPath;
        std::string backupPath;
        std::string firstBackupPath;
        EntryStat master;
        ChangeLine line;
    };

    std::unordered_map<Identity, FirstName, IdentityHash> m_firstNames;
    std::vector<FurtherName> m_furtherNames;
};

} // namespace tarn
