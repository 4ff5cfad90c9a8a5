#include "restore/restore_batch_writer.h"

#include "core/path_text.h"
#include "core/run.h"
#include "engine/decide_master_entry.h"
#include "engine/entry_names.h"
#include "report/short_path.h"
#include "restore/restore_batch_text.h"
#include "simulation/simulation_class.h"

namespace tarn {

namespace {

// The batch file while the run writes it: held in memory and put on the disk whole when it is
// closed, through a temporary name and a rename. One that is dropped unclosed never reaches
// the disk.
class WholeBatchFile final : public OutputFile {
public:
    WholeBatchFile(FileSystem& fs, std::string path) : m_fs(fs), m_path(std::move(path)) {}

    Status write(std::string_view text) override
    {
        m_text += text;
        return {};
    }
    Status close() override { return m_fs.replaceTextFile(m_path, m_text); }

private:
    FileSystem& m_fs;
    std::string m_path;
    std::string m_text;
};

std::string errorText(const SystemError& error)
{
    return "Error Code : " + std::to_string(error.code) + "  " + describeError(error);
}

// Drops what the run has written, tells the user and ends the program in order.
void endBatchRun(Run& run, const std::string& text)
{
    run.BatchFileNo.reset();
    Message message;
    message.text = text + "\n\nTarnwick を終了します。";
    message.icon = MessageIcon::Critical;
    message.buttons = MessageButtons::Ok;
    message.title = kErrorTitle;
    (void)run.program.host.showMessage(message);
    run.program.EndRequested = true;
    run.program.host.endProgram();
}

void fromFileLost(Run& run, const std::string& fromPath, const SystemError& error)
{
    endBatchRun(run, restoreBatchPath(run) + " を作成できませんでした。\n" + fromPath +
                         " を読み取れません。 " + errorText(error));
}

void appendLine(std::string& lines, const std::string& line)
{
    lines += line;
    lines += kBatchLineEnd;
}

void openBatch(Run& run, const std::string& fromPath, const std::string& toPath)
{
    run.BatchFileNo = std::make_unique<WholeBatchFile>(run.program.fs, restoreBatchPath(run));
    std::string header;
    for (const std::string& line : batchHeaderLines(SplitAtLastBackslash(fromPath).folder,
                                                    SplitAtLastBackslash(toPath).folder,
                                                    batchStamp(run.now(), run.program.formats)))
        appendLine(header, line);
    (void)run.BatchFileNo->write(header);
}

// The target of the copy line and whether a file is there now. A target that is missing goes
// into its folder under the From file's name. When that folder is missing too, it has no short
// form; the line names it as it is, so the copy can only ever land in its own folder (and fails
// until the folder is made).
std::string targetOf(Run& run, const std::string& toPath, const std::string& fromShort,
                     bool& toExists)
{
    const Result<EntryStat> found = run.program.fs.lookup(toPath);
    toExists = found.ok() && found.value().kind != EntryKind::Folder;
    if (toExists) {
        std::string toShort = ShortPathOf(run.program, toPath);
        if (!toShort.empty())
            return toShort;
        toExists = false;   // gone since the lookup: taken as missing
    }
    const std::string folder = SplitAtLastBackslash(toPath).folder;
    std::string folderShort = ShortPathOf(run.program, folder);
    return joinPath(folderShort.empty() ? folder : folderShort, SplitAtLastBackslash(fromShort).name);
}

} // namespace

std::string restoreBatchPath(const Run& run)
{
    return joinPath(run.program.AppFolder, kBatchFileName);
}

void WriteRestoreBatchLines(Run& run, const std::string& fromPath, const std::string& toPath)
{
    if (run.program.EndRequested || isLeftOutOfBatch(fromPath))
        return;
    if (!batchArgument(fromPath) || !batchArgument(toPath))
        return;
    if (!run.BatchFileNo)
        openBatch(run, fromPath, toPath);

    // Read first, so that a From file that vanished is told with its own error.
    const Result<EntryStat> from = run.program.fs.lookup(fromPath);
    if (!from.ok()) {
        fromFileLost(run, fromPath, from.error());
        return;
    }
    const std::string fromShort = ShortPathOf(run.program, fromPath);
    if (fromShort.empty()) {
        fromFileLost(run, fromPath, errorFromCode(ErrorFileNotFound));
        return;
    }
    bool toExists = false;
    const std::string toShort = targetOf(run, toPath, fromShort, toExists);
    const std::optional<std::string> fromArgument = batchArgument(fromShort);
    const std::optional<std::string> toArgument = batchArgument(toShort);
    if (!fromArgument || !toArgument)
        return;

    const std::uint32_t attributes = attributesOf(SplitAtLastBackslash(fromPath).name, from.value());
    const bool attrib = needsAttrib(attributes);
    std::string lines;
    const auto attribLines = [&](char sign) {
        const std::string command = attribCommand(attributes, sign);
        appendLine(lines, command + *fromArgument);
        if (toExists)
            appendLine(lines, command + *toArgument);
    };
    if (attrib)
        attribLines('-');
    appendLine(lines, "copy " + *fromArgument + " " + *toArgument);
    if (attrib)
        attribLines('+');
    (void)run.BatchFileNo->write(lines);
}

int BatchMasterEntry(Run& run, const std::string& masterFolder, const std::string& backupFolder,
                     std::string_view name, const FileInfo& master, std::string_view backupName)
{
    if (hasLostCharacter(name, run.program.Platform) || master.isFolder() ||
        master.Kind == EntryKind::Special)
        return 0;
    const std::string backupPath = joinPath(backupFolder, backupName.empty() ? name : backupName);
    const FileInfo backup = ReadBackupEntry(run, backupPath);
    const SimulationClass value = ClassifyEntry(master, backup, backupTimesOf(run));
    if ((classCode(value) & 15) != 0)
        WriteRestoreBatchLines(run, joinPath(masterFolder, name), backupPath);
    return 0;
}

int BatchMasterAction::onMasterEntry(Run& run, const std::string& masterFolder,
                                     const std::string& backupFolder, std::string_view name,
                                     std::string_view backupName, const FileInfo& master)
{
    return BatchMasterEntry(run, masterFolder, backupFolder, name, master, backupName);
}

void CloseRestoreBatch(Run& run)
{
    if (!run.BatchFileNo)
        return;
    const std::unique_ptr<OutputFile> file = std::move(run.BatchFileNo);
    const Status closed = file->close();
    if (!closed.ok())
        endBatchRun(run, restoreBatchPath(run) + " を作成できませんでした。 " +
                             errorText(closed.error()));
}

} // namespace tarn
