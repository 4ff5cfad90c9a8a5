#pragma once

#include "platform/file_system.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::test {

// The real file system, except that volume labels are the ones a test chooses (none unless
// given), so that the header of a report or a listing does not depend on the disks of the machine.
class ChosenLabels final : public FileSystem {
public:
    explicit ChosenLabels(FileSystem& inner) : m_inner(inner) {}

    std::map<std::string, std::string> labels;

    Result<std::string> volumeLabel(const std::string& path) override
    {
        const auto found = labels.find(path);
        return found == labels.end() ? std::string() : found->second;
    }

    Result<std::unique_ptr<FolderListing>> listFolder(const std::string& p) override { return m_inner.listFolder(p); }
    Result<EntryStat> lookup(const std::string& p) override { return m_inner.lookup(p); }
    Result<std::unique_ptr<FolderHandle>> openFolder(const std::string& p) override { return m_inner.openFolder(p); }
    Result<EntryStat> lookupIn(FolderHandle& f, std::string_view n) override { return m_inner.lookupIn(f, n); }
    Status copyFile(const std::string& f, const std::string& t) override { return m_inner.copyFile(f, t); }
    Status createFolder(const std::string& p, std::uint32_t m) override { return m_inner.createFolder(p, m); }
    Status setMode(const std::string& p, std::uint32_t m) override { return m_inner.setMode(p, m); }
    Status removeTree(const std::string& p) override { return m_inner.removeTree(p); }
    Status removeFile(const std::string& p) override { return m_inner.removeFile(p); }
    Status removeFolder(const std::string& p) override { return m_inner.removeFolder(p); }
    Status moveToTrash(const std::string& p) override { return m_inner.moveToTrash(p); }
    Result<DriveSpace> driveSpace(const std::string& p) override { return m_inner.driveSpace(p); }
    int timeGranularitySeconds(const std::string& p) override { return m_inner.timeGranularitySeconds(p); }
    Result<std::unique_ptr<OutputFile>> openAppendExclusive(const std::string& p) override
    {
        return m_inner.openAppendExclusive(p);
    }
    Status renameNoReplace(const std::string& f, const std::string& t) override { return m_inner.renameNoReplace(f, t); }
    std::string resolvePath(const std::string& p) override { return m_inner.resolvePath(p); }
    Result<std::string> readTextFile(const std::string& p) override { return m_inner.readTextFile(p); }
    Status replaceTextFile(const std::string& p, std::string_view c) override { return m_inner.replaceTextFile(p, c); }
    Result<std::vector<std::string>> listNamesWithSuffix(const std::string& f, std::string_view s) override
    {
        return m_inner.listNamesWithSuffix(f, s);
    }
    bool isOrdinaryFile(const std::string& p) override { return m_inner.isOrdinaryFile(p); }
    Status setFolderModified(const std::string& p, std::int64_t s, std::uint32_t n) override
    {
        return m_inner.setFolderModified(p, s, n);
    }
    Status linkFile(const std::string& e, const std::string& t) override { return m_inner.linkFile(e, t); }
    Result<FolderIdentity> folderIdentity(const std::string& p) override { return m_inner.folderIdentity(p); }
    void confineTo(const std::vector<std::string>& f) override { m_inner.confineTo(f); }
    void releaseConfinement() override { m_inner.releaseConfinement(); }
    std::string volumeKey(const std::string& f) override { return m_inner.volumeKey(f); }
    bool namesIgnoreCase(const std::string& p) override { return m_inner.namesIgnoreCase(p); }
    std::optional<TimeRange> storableTimes(const std::string& p) override { return m_inner.storableTimes(p); }
    bool isFuseVolume(const std::string& p) override { return m_inner.isFuseVolume(p); }
    Result<std::string> readLinkTarget(const std::string& p) override { return m_inner.readLinkTarget(p); }
    bool isServedVolume(const std::string& p) override { return m_inner.isServedVolume(p); }
    Result<std::string> makeProbe(const std::string& f) override { return m_inner.makeProbe(f); }
    Status flushVolume(const std::string& f) override { return m_inner.flushVolume(f); }
    Result<std::unique_ptr<FolderLock>> lockFolder(const std::string& f) override { return m_inner.lockFolder(f); }

private:
    FileSystem& m_inner;
};

} // namespace tarn::test
