// A condition file of the program folder: reading, saving, and the folders it names.
#include "conditions/condition_file.h"

#include "core/job.h"
#include "core/path_text.h"

#include <cstdlib>
#include <utility>

namespace tarn {

namespace {

// The numbers the read-error message shows for a file that cannot be read.
constexpr int kBadFileName = 52;
constexpr int kFileNotFound = 53;
constexpr int kDeviceError = 57;
constexpr int kDiskFull = 61;
constexpr int kPermissionDenied = 70;
constexpr int kDiskNotReady = 71;
constexpr int kAccessError = 75;
constexpr int kPathNotFound = 76;
constexpr int kOutOfMemory = 7;

// A folder the picker can show: one that opens. A value with a NUL in it would open only the
// part before it, another folder than the one named, so it never counts.
bool opensAsFolder(FileSystem& fs, std::string_view value)
{
    if (value.empty() || value.find('\0') != std::string_view::npos)
        return false;
    return fs.openFolder(std::string(value)).ok();
}

} // namespace

int readErrorNumberOf(const SystemError& error)
{
    switch (error.code) {
    case ErrorFileNotFound:
        return kFileNotFound;
    case ErrorPathNotFound:
        return kPathNotFound;
    case ErrorSharingViolation:
    case ErrorLockViolation:
    case ErrorWriteProtect:
        return kPermissionDenied;
    case ErrorNotReady:
        return kDiskNotReady;
    case ErrorDiskFull:
        return kDiskFull;
    case ErrorIoDevice:
        return kDeviceError;
    case ErrorInvalidName:
    case ErrorFilenameExcedRange:
        return kBadFileName;
    case ErrorNotEnoughMemory:
        return kOutOfMemory;
    default:
        return kAccessError;
    }
}

std::string saveFailedMessage(const std::string& path, const SystemError& error)
{
    return path + "\nを保存できませんでした。\nError Code : " + std::to_string(error.code) + "  "
           + describeError(error);
}

std::string conditionFilePath(const std::string& programFolder, const Job& job)
{
    return joinPath(programFolder, job.state.ConditionFileName);
}

ConditionFileRead readJob(ProgramFiles& files, const std::string& programFolder,
                          const std::string& conditionFileName)
{
    ConditionFileRead read;
    Job& job = read.job;
    ResetConditions(job.conditions);
    job.state.ConditionFileName = conditionFileName;
    if (conditionFileName.empty())
        return read;
    Result<std::string> text = files.readTextFile(conditionFilePath(programFolder, job));
    if (!text.ok()) {
        const std::uint32_t code = text.error().code;
        // A program folder that is missing holds no condition file either.
        if (code == ErrorFileNotFound || code == ErrorPathNotFound)
            return read;
        read.status = ConditionFileStatus::ReadError;
        read.errorNumber = readErrorNumberOf(text.error());
        read.message = readErrorMessage(read.errorNumber);
        return read;
    }
    ConditionFileParse parse = parseConditionFile(text.value(), job.conditions);
    read.status = parse.status;
    read.errorNumber = parse.errorNumber;
    read.allFilesShowable = allFilesShowable(parse);
    read.timeRead = parse.timeRead;
    read.selections = std::move(parse.selections);
    switch (parse.status) {
    case ConditionFileStatus::MalformedLine:
        read.message = malformedLineMessage(conditionFileName);
        break;
    case ConditionFileStatus::ReadError:
        read.message = readErrorMessage(parse.errorNumber);
        break;
    case ConditionFileStatus::NoFile:
    case ConditionFileStatus::Read:
        break;
    }
    return read;
}

std::string unsavableFoldersReason(std::string_view fromText, std::string_view toText)
{
    for (const auto& [name, text] : {std::pair{"From", fromText}, std::pair{"To", toText}}) {
        if (text.find_first_of("\r\n") != std::string_view::npos)
            return std::string(name) + " のフォルダ名に改行が含まれているため、ｔｗｃファイルに保存できません。";
        if (text.find_first_not_of(' ') == std::string_view::npos)
            return std::string(name) + " のフォルダが指定されていないため、ｔｗｃファイルに保存できません。";
    }
    return {};
}

Status writeConditionFile(ProgramFiles& files, const std::string& programFolder, const Job& job,
                          std::string_view fromText, std::string_view toText)
{
    if (job.state.ConditionFileName.empty() || !unsavableFoldersReason(fromText, toText).empty())
        return errorFromCode(ErrorInvalidName);
    return files.replaceTextFile(conditionFilePath(programFolder, job),
                                 conditionFileText(job.conditions, fromText, toText));
}

std::string temporaryFolderText()
{
    const char* set = std::getenv("TMPDIR");
    const std::string folder = set != nullptr && *set != '\0' ? std::string(set) : std::string("/tmp");
    return preparePathText(folder);
}

std::string folderForSelection(FileSystem& fs, Job& job, std::string_view value)
{
    if (opensAsFolder(fs, value))
        return std::string(value);
    job.state.ConditionPathMissing = true;
    // Tried once each, never again: the root is the last place a picker can always show.
    const std::string temporary = temporaryFolderText();
    if (opensAsFolder(fs, temporary))
        return temporary;
    return "/";
}

} // namespace tarn
