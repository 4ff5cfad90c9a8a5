#pragma once

#include "core/path_text.h"
#include "core/run.h"
#include "engine/run_guard_checks.h"
#include "platform/folder_walker.h"

#include <memory>
#include <string>

namespace tarn {

// What an action says of one entry: go on with the next, go below it first (then `afterBelow`),
// or leave the rest of the folder unread.
template <typename Below>
struct TraversalStep {
    enum class Next : std::uint8_t { Entry, Descend, EndFolder };
    Next next = Next::Entry;
    const WalkedFolder* kept = nullptr;   // the folder's kept listing, where the survey read it
    Below below{};

    static TraversalStep entry() { return {}; }
    static TraversalStep endFolder() { return TraversalStep{Next::EndFolder, nullptr, Below{}}; }
    static TraversalStep descend(const WalkedFolder* kept, Below below)
    {
        return TraversalStep{Next::Descend, kept, std::move(below)};
    }
};

// The one walk over the trees of a run. One tree drives it, depth first in the order the file
// system lists each of its folders; the other (where there is one) is followed by the same names.
// It alone reads each folder (the survey's kept listing, or the folder read now), asks for the
// listing's Scan Error, looks for the other tree's top met through a mount before a folder's first
// entry, answers a Stop, keeps the program's own temporaries from the actions' entries, and lends
// both paths as shared buffers (each entry appends its name and has it cut off again, so no entry
// allocates a path of its own).
//
// What is done with each entry is the actions': the real run's decisions and copies, its removal
// plan, the simulation's rows, the restore batch's lines, the survey's counts, the legacy
// removal of a tree. `Actions` provides:
//   using Below = ...;    what a folder hands to the one below it
//   using Level = ...;    the actions' state for one folder
//   static constexpr bool kPacesEachEntry, kAnswersStop, kPassesOverOwnTemporaries;
//   static constexpr bool kNamesEveryEntry;     false: the paths name only the folders gone into
//   static constexpr bool kFollowsOtherTree;    false: one tree, the other path stays as it is
//   EntryDetail detail() const;
//   void beforeReading(const Below& below);     a folder not kept is about to be read
//   int scanError(const std::string& drivingPath, const SystemError& error, const Below& below);
//   bool isOtherTop(const WalkedFolder& listing);
//   int otherTreeReached(const std::string& drivingPath, const Below& below);
//   std::unique_ptr<Level> enter(const WalkedFolder& listing, const Below& below, int& errors);
//                                            (null: nothing of the folder is visited)
// and `Level`:
//   bool holdsBack();                       true where the folder's walk must end
//   bool ownTemporary(std::string_view name, int& errors);     false: the folder's walk ends
//                                            (with kPassesOverOwnTemporaries; else they are entries)
//   TraversalStep<Below> entry(const WalkedEntry& entry, std::size_t drivingLength,
//                              std::size_t otherLength, int& errors);
//   bool afterBelow(const WalkedEntry& entry, std::size_t drivingLength, std::size_t otherLength,
//                   int& errors);                false: the folder's walk ends
//   void end(bool listingRead, int& errors);   after the whole listing, or after a walk that ended
// `entry` is called with both names appended; it may spell the other side's name otherwise.
template <typename Actions>
class Traversal {
public:
    using Below = typename Actions::Below;

    // `drivingTree` is the tree that `drivingPath` lies in.
    Traversal(Run& run, ConfinedTree& drivingTree, Actions& actions, std::string& drivingPath,
              std::string& otherPath)
        : m_run(run), m_tree(drivingTree), m_actions(actions), m_driving(drivingPath), m_other(otherPath)
    {
    }

    // Walks the folder at the two paths; the number of errors of the whole subtree.
    int walk(const WalkedFolder* kept, const Below& below)
    {
        WalkedFolder read;
        if (kept == nullptr) {
            m_actions.beforeReading(below);
            read = readWalkedFolder(m_tree, m_driving, m_actions.detail());
        }
        const WalkedFolder& listing = kept != nullptr ? *kept : read;
        if (!listing.opened)
            return m_actions.scanError(m_driving, listing.error, below);
        int errors = 0;
        if (m_actions.isOtherTop(listing))
            return m_actions.otherTreeReached(m_driving, below);
        std::unique_ptr<typename Actions::Level> level = m_actions.enter(listing, below, errors);
        if (!level)
            return errors;
        bool listingRead = true;
        for (const WalkedEntry& entry : listing.entries) {
            if constexpr (Actions::kPacesEachEntry)
                m_run.program.host.processEvents();
            if ((Actions::kAnswersStop && m_run.stopping()) || level->holdsBack()) {
                listingRead = false;
                break;
            }
            if (Actions::kPassesOverOwnTemporaries && entry.ownTemporary) {
                if (level->ownTemporary(entry.name, errors))
                    continue;
                listingRead = false;
                break;
            }
            const std::size_t drivingLength = m_driving.size();
            const std::size_t otherLength = m_other.size();
            if constexpr (Actions::kNamesEveryEntry)
                appendNames(entry.name);
            TraversalStep<Below> step = level->entry(entry, drivingLength, otherLength, errors);
            if (step.next == TraversalStep<Below>::Next::Descend) {
                if constexpr (!Actions::kNamesEveryEntry)
                    appendNames(entry.name);
                errors += walk(step.kept, step.below);
                if (!level->afterBelow(entry, drivingLength, otherLength, errors))
                    step.next = TraversalStep<Below>::Next::EndFolder;
            }
            m_driving.resize(drivingLength);
            if constexpr (Actions::kFollowsOtherTree)
                m_other.resize(otherLength);
            if (step.next == TraversalStep<Below>::Next::EndFolder) {
                listingRead = false;
                break;
            }
        }
        if (listingRead && listing.error.failed())
            errors += m_actions.scanError(m_driving, listing.error, below);
        level->end(listingRead, errors);
        return errors;
    }

private:
    void appendNames(std::string_view name)
    {
        appendName(m_driving, name);
        if constexpr (Actions::kFollowsOtherTree)
            appendName(m_other, name);
    }

    Run& m_run;
    ConfinedTree& m_tree;
    Actions& m_actions;
    std::string& m_driving;
    std::string& m_other;
};

// The walks of a run's two trees: each folder is paced and answers a Stop, and the other tree's
// top met through a mount ends the walk below it with an Error line.
struct RunWalkTraits {
    static constexpr bool kPacesEachEntry = true;
    static constexpr bool kAnswersStop = true;
    static constexpr bool kPassesOverOwnTemporaries = true;
    static constexpr bool kNamesEveryEntry = true;
    static constexpr bool kFollowsOtherTree = true;
};

[[nodiscard]] inline bool reachesOtherTop(Run& run, const WalkedFolder& listing,
                                          const FolderIdentity& otherTop)
{
    return listing.identity && isOtherTop(run.guard, *listing.identity, otherTop);
}

} // namespace tarn
