#pragma once

#include <cstdint>
#include <string>

namespace tarn {

// Error numbers as the reports and messages show them: one numbering on every platform, the
// Windows system error numbers. errno values are mapped onto them where the platform is POSIX.
enum ErrorNumber : std::uint32_t {
    ErrorSuccess = 0,
    ErrorInvalidFunction = 1,
    ErrorFileNotFound = 2,
    ErrorPathNotFound = 3,
    ErrorTooManyOpenFiles = 4,
    ErrorAccessDenied = 5,
    ErrorNotEnoughMemory = 8,
    ErrorNotSameDevice = 17,
    ErrorNoMoreFiles = 18,
    ErrorWriteProtect = 19,
    ErrorNotReady = 21,
    ErrorSharingViolation = 32,
    ErrorLockViolation = 33,
    ErrorNotSupported = 50,
    ErrorFileExists = 80,
    ErrorInvalidParameter = 87,
    ErrorBrokenPipe = 109,
    ErrorDiskFull = 112,
    ErrorInvalidName = 123,
    ErrorDirNotEmpty = 145,
    ErrorBusy = 170,
    ErrorAlreadyExists = 183,
    ErrorFilenameExcedRange = 206,
    ErrorFileTooLarge = 223,
    ErrorDirectory = 267,
    ErrorAttributesNotStored = 282,   // the copy is kept, without the extended attributes its volume refused
    ErrorFileChanged = 1006,     // the source changed while it was copied; the copy was discarded
    ErrorIoDevice = 1117,
    ErrorCantResolveFilename = 1921,
    ErrorDiskQuotaExceeded = 1295,
    ErrorTimeNotStored = 1901,   // the copy is kept, but its volume cannot hold the master's time
};

// A failed platform call: the number in the one numbering above, and the errno it came from
// (0 when the failure did not come from errno). The description is the system's own text.
struct SystemError {
    std::uint32_t code = ErrorSuccess;
    int osError = 0;

    [[nodiscard]] bool failed() const { return code != ErrorSuccess; }
    friend bool operator==(const SystemError&, const SystemError&) = default;
};

// Maps an errno value that a call has just set. Read errno straight after the failed call,
// before anything else can overwrite it.
[[nodiscard]] SystemError errorFromErrno(int osError);

// Same, for calls on a folder path: a missing folder is "path not found" (3), not 2.
[[nodiscard]] SystemError folderErrorFromErrno(int osError);

// An error that has a number only, such as a code handed on from another layer.
[[nodiscard]] SystemError errorFromCode(std::uint32_t code);

// The system's text for the error: strerror for errno-based errors, a short English text for
// numbers that carry no errno.
[[nodiscard]] std::string describeError(const SystemError& error);

} // namespace tarn
