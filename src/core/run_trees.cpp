/*
 * Opens both trees of a run, each falling back to plain paths on its own.
 */
#include "core/run_trees.h"

#include "core/run.h"
#include "platform/path_tree.h"

namespace tarn {

namespace {

std::unique_ptr<ConfinedTree> openOrReachByPath(FileSystem& fs, const std::string& top)
{
    Result<std::unique_ptr<ConfinedTree>> opened = fs.openTree(top);
    if (opened.ok())
        return std::move(opened.value());
    // The error is dropped and the tree is never null, so inMaster() and inBackup() can
    // dereference it.
    return std::make_unique<PathTree>(fs, top);
}

} // namespace

void openRunTrees(Run& run, const std::string& masterTop, const std::string& backupTop)
{
    run.masterTree = openOrReachByPath(run.program.fs, masterTop);
    run.backupTree = openOrReachByPath(run.program.fs, backupTop);
}

} // namespace tarn
