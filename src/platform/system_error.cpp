#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace tarn {

namespace {

// An errno that has no number of its own in the one numbering keeps its value, marked so that it
// can never be mistaken for one of the numbers above nor for success.
constexpr std::uint32_t kUnmappedErrnoFlag = 0x20000000;

std::uint32_t codeForErrno(int osError)
{
    switch (osError) {
    case ENOENT:
        return ErrorFileNotFound;
    case ENOTDIR:
        return ErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ErrorAccessDenied;
    case EMFILE:
    case ENFILE:
        return ErrorTooManyOpenFiles;
    case ENOMEM:
        return ErrorNotEnoughMemory;
    case EXDEV:
        return ErrorNotSameDevice;
    case EROFS:
        return ErrorWriteProtect;
    case EBUSY:
    case ETXTBSY:
        return ErrorSharingViolation;
    case EAGAIN:
        return ErrorLockViolation;
    case ENOTSUP:
    case ENOSYS:
        return ErrorNotSupported;
    case EINVAL:
        return ErrorInvalidParameter;
    case EPIPE:
        return ErrorBrokenPipe;
    case ENOSPC:
        return ErrorDiskFull;
    case EDQUOT:
        return ErrorDiskQuotaExceeded;
    case ENOTEMPTY:
        return ErrorDirNotEmpty;
    case EEXIST:
        return ErrorAlreadyExists;
    case ENAMETOOLONG:
        return ErrorFilenameExcedRange;
    case EFBIG:
        return ErrorFileTooLarge;
    case ELOOP:
        return ErrorCantResolveFilename;
    case EIO:
        return ErrorIoDevice;
    default:
        break;
    }
    // EWOULDBLOCK and EOPNOTSUPP share their values with EAGAIN and ENOTSUP on Linux; elsewhere
    // they may not, so they are tested here rather than as duplicate case labels.
    if (osError == EWOULDBLOCK)
        return ErrorLockViolation;
    if (osError == EOPNOTSUPP)
        return ErrorNotSupported;
    return kUnmappedErrnoFlag | static_cast<std::uint32_t>(osError);
}

struct CodeText {
    std::uint32_t code;
    const char* text;
};

// The texts shown for numbers that reach the report without an errno behind them.
constexpr CodeText kCodeTexts[] = {
    {ErrorInvalidFunction, "Incorrect function"},
    {ErrorFileNotFound, "The system cannot find the file specified"},
    {ErrorPathNotFound, "The system cannot find the path specified"},
    {ErrorTooManyOpenFiles, "The system cannot open the file"},
    {ErrorAccessDenied, "Access is denied"},
    {ErrorNotEnoughMemory, "Not enough storage is available to process this command"},
    {ErrorNotSameDevice, "The system cannot move the file to a different disk drive"},
    {ErrorNoMoreFiles, "There are no more files"},
    {ErrorWriteProtect, "The media is write protected"},
    {ErrorNotReady, "The device is not ready"},
    {ErrorSharingViolation,
     "The process cannot access the file because it is being used by another process"},
    {ErrorLockViolation,
     "The process cannot access the file because another process has locked a portion of the file"},
    {ErrorNotSupported, "The request is not supported"},
    {ErrorFileExists, "The file exists"},
    {ErrorInvalidParameter, "The parameter is incorrect"},
    {ErrorBrokenPipe, "The pipe has been ended"},
    {ErrorDiskFull, "There is not enough space on the disk"},
    {ErrorInvalidName, "The filename, directory name, or volume label syntax is incorrect"},
    {ErrorDirNotEmpty, "The directory is not empty"},
    {ErrorBusy, "The requested resource is in use"},
    {ErrorAlreadyExists, "Cannot create a file when that file already exists"},
    {ErrorFilenameExcedRange, "The filename or extension is too long"},
    {ErrorFileTooLarge, "The file size exceeds the limit allowed and cannot be saved"},
    {ErrorDirectory, "The directory name is invalid"},
    {ErrorAttributesNotStored, "The backup volume cannot store extended attributes or access control lists"},
    {ErrorFileChanged, "The file changed while it was copied"},
    {ErrorIoDevice, "The request could not be performed because of an I/O device error"},
    {ErrorCantResolveFilename, "The name of the file cannot be resolved by the system"},
    {ErrorDiskQuotaExceeded, "The disk quota has been exceeded"},
    {ErrorTimeNotStored, "The time cannot be stored on the backup volume"},
};

// strerror_r comes in two shapes (XSI returns int, GNU returns the text); these take either.
[[maybe_unused]] const char* strerrorText(int result, const char* buffer)
{
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* strerrorText(const char* result, const char*)
{
    return result;
}

} // namespace

SystemError errorFromErrno(int osError)
{
    // A call that failed without setting errno still failed.
    if (osError == 0)
        return SystemError{ErrorInvalidFunction, 0};
    return SystemError{codeForErrno(osError), osError};
}

SystemError folderErrorFromErrno(int osError)
{
    if (osError == ENOENT || osError == ENOTDIR)
        return SystemError{ErrorPathNotFound, osError};
    return errorFromErrno(osError);
}

SystemError errorFromCode(std::uint32_t code)
{
    return SystemError{code, 0};
}

std::string describeError(const SystemError& error)
{
    if (error.osError != 0) {
        char buffer[256] = {};
        const char* text = strerrorText(::strerror_r(error.osError, buffer, sizeof buffer), buffer);
        if (text != nullptr && *text != '\0')
            return text;
    }
    for (const CodeText& entry : kCodeTexts) {
        if (entry.code == error.code)
            return entry.text;
    }
    return "Error number " + std::to_string(error.code);
}

} // namespace tarn
