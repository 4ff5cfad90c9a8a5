#include "run/volume_memory.h"

#include "core/path_text.h"
#include "core/run.h"
#include "platform/settings_store.h"

#include <algorithm>
#include <functional>

namespace tarn {

namespace {

constexpr std::string_view kSection = "LastCompleteRun";

// Letters, digits and "_-." stand for themselves; every other byte of a folder's name is written
// as %XX, which no name spells otherwise and both readers of the settings file keep as it is.
void appendNameAsKey(std::string& key, std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.') {
            key += c;
        } else {
            key += '%';
            key += kHex[byte >> 4];
            key += kHex[byte & 0x0F];
        }
    }
}

// The condition file's full path, program folder and name, one group of keys per folder: two
// program folders with a job of one name never share a memory. Runs without a condition file
// share one per program folder.
std::string keyOf(const std::string& programFolder, const Job& job, const char* field)
{
    const std::string& name = job.state.ConditionFileName;
    const std::string path =
        joinPath(programFolder, name.empty() ? std::string("(no file)") : name);
    std::string key;
    for (std::size_t start = 0; start < path.size();) {
        std::size_t end = path.find(kSeparator, start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            appendNameAsKey(key, std::string_view(path).substr(start, end - start));
            key += '/';
        }
        start = end + 1;
    }
    return key + field;
}

// Before the memory was kept by the full path, it was kept by the condition file's name alone,
// shared by every program folder with a job of that name.
std::string nameOnlyKeyOf(const Job& job, const char* field)
{
    const std::string& name = job.state.ConditionFileName;
    return (name.empty() ? std::string("(no file)") : name) + "." + field;
}


std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

VolumeMemory readMemory(SettingsStore& store, const std::function<std::string(const char*)>& keyFor)
{
    VolumeMemory memory;
    memory.masterFolder = store.read(kSection, keyFor("MasterFolder"), "");
    memory.masterVolume = store.read(kSection, keyFor("MasterVolume"), "");
    memory.masterMounts = splitLines(store.read(kSection, keyFor("MasterMounts"), ""));
    memory.backupFolder = store.read(kSection, keyFor("BackupFolder"), "");
    memory.backupVolume = store.read(kSection, keyFor("BackupVolume"), "");
    return memory;
}

} // namespace

VolumeMemory recallVolumes(Program& program, const Job& job, const VolumeMemory& now)
{
    if (program.settings == nullptr)
        return {};
    VolumeMemory memory =
        readMemory(*program.settings,
                   [&program, &job](const char* field) { return keyOf(program.AppFolder, job, field); });
    if (!memory.masterFolder.empty())
        return memory;
    // A memory kept by the name alone may be another program folder's job of that name: it is
    // taken only where it speaks of these very folders, and never written again.
    memory = readMemory(*program.settings,
                        [&job](const char* field) { return nameOnlyKeyOf(job, field); });
    if (memory.masterFolder == now.masterFolder && memory.backupFolder == now.backupFolder)
        return memory;
    return {};
}

VolumeMemory currentVolumes(Run& run, const std::string& master, const std::string& backup)
{
    VolumeMemory now;
    now.masterFolder = master;
    now.masterVolume = run.program.fs.volumeKey(master);
    for (const MountedFolder& mount : run.guard.masterMounts) {
        const std::string below = mount.mountPoint.substr(std::min(master.size(), mount.mountPoint.size()));
        now.masterMounts.push_back(below.empty() ? "." : below);
    }
    now.backupFolder = backup;
    now.backupVolume = run.program.fs.volumeKey(backup);
    return now;
}

void rememberVolumes(Program& program, const Job& job, const VolumeMemory& memory)
{
    if (program.settings == nullptr || memory.masterVolume.empty())
        return;
    SettingsStore& store = *program.settings;
    store.write(kSection, keyOf(program.AppFolder, job, "MasterFolder"), memory.masterFolder);
    store.write(kSection, keyOf(program.AppFolder, job, "MasterVolume"), memory.masterVolume);
    store.write(kSection, keyOf(program.AppFolder, job, "MasterMounts"), joinLines(memory.masterMounts));
    store.write(kSection, keyOf(program.AppFolder, job, "BackupFolder"), memory.backupFolder);
    store.write(kSection, keyOf(program.AppFolder, job, "BackupVolume"), memory.backupVolume);
}

namespace {

constexpr std::string_view kBegunText = "begun, not ended\r\n";

// The mark is a small file of its own beside the condition file, so that it is kept by the
// file's full path as the job is, and one flushed write makes it lasting before the run's first
// copy: the settings file could only be saved through the windows program.
std::string markPath(const std::string& programFolder, const Job& job)
{
    const std::string& name = job.state.ConditionFileName;
    return joinPath(programFolder,
                    (name.empty() ? std::string("TarnWk32") : name) + ".unended");
}

} // namespace

bool lastRunLeftUnended(Program& program, const Job& job)
{
    return !program.AppFolder.empty() && program.fs.isOrdinaryFile(markPath(program.AppFolder, job));
}

bool markRunBegun(Program& program, const Job& job)
{
    return program.AppFolder.empty() ||
           program.fs.replaceTextFile(markPath(program.AppFolder, job), kBegunText).ok();
}

void markRunEnded(Program& program, const Job& job)
{
    // One that cannot be removed only makes the next run compare sizes too.
    if (!program.AppFolder.empty())
        (void)program.fs.removeFile(markPath(program.AppFolder, job));
}

std::vector<std::string> mastersNotAsRemembered(const VolumeMemory& then, const VolumeMemory& now)
{
    if (then.masterFolder.empty() || then.masterFolder != now.masterFolder)
        return {};
    if (then.masterVolume != now.masterVolume)
        return {now.masterFolder};
    std::vector<std::string> held;
    for (const std::string& mount : then.masterMounts) {
        if (std::find(now.masterMounts.begin(), now.masterMounts.end(), mount) == now.masterMounts.end())
            held.push_back(mount == "." ? now.masterFolder : now.masterFolder + mount);
    }
    return held;
}

bool backupNotAsRemembered(const VolumeMemory& then, const VolumeMemory& now, const std::string& rootVolume)
{
    if (then.backupFolder.empty() || then.backupFolder != now.backupFolder || now.backupVolume.empty()
        || then.backupVolume == now.backupVolume)
        return false;
    return now.backupVolume == rootVolume || now.backupVolume == now.masterVolume;
}

} // namespace tarn
