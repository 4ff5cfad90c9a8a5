/*
 * Checks three translations: errno values into error codes and texts, a kernel release string into
 * a packed version number, and locale settings into date, time and number formats. The first two
 * are tried on fixed values, and the version also against what uname reports. Formats depend on
 * the environment, so a child process reads them for each language and hands them back as lines of
 * text, which the parent parses.
 */
#include "platform/locale_formats.h"
#include "platform/platform_version.h"
#include "platform/system_error.h"

#include "support/child_output.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tarn {
namespace {

TEST(PlatformErrors, ErrnoValuesMapOntoTheOneNumbering)
{
    // On Linux EAGAIN equals EWOULDBLOCK and ENOTSUP equals EOPNOTSUPP, so those rows repeat a
    // value; a table allows that where the case labels of a switch would not compile.
    const struct {
        int osError;
        std::uint32_t code;
    } cases[] = {
        {ENOENT, 2},  {ENOTDIR, 3},  {EACCES, 5},     {EPERM, 5},      {EISDIR, 5},   {EMFILE, 4},
        {ENFILE, 4},  {ENOMEM, 8},   {EXDEV, 17},     {EROFS, 19},     {EBUSY, 32},   {ETXTBSY, 32},
        {EAGAIN, 33}, {EWOULDBLOCK, 33}, {ENOTSUP, 50}, {EOPNOTSUPP, 50}, {ENOSYS, 50}, {EINVAL, 87},
        {EPIPE, 109}, {ENOSPC, 112}, {EDQUOT, 1295},  {ENOTEMPTY, 145}, {EEXIST, 183}, {ENAMETOOLONG, 206},
        {EFBIG, 223}, {ELOOP, 1921}, {EIO, 1117},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorFromErrno(c.osError).code, c.code) << std::strerror(c.osError);
        EXPECT_EQ(errorFromErrno(c.osError).osError, c.osError);
    }
    // Unmapped values keep the errno, marked, and are never success.
    EXPECT_EQ(errorFromErrno(ECONNRESET).code, 0x20000000U | static_cast<std::uint32_t>(ECONNRESET));
    // Even errno 0 gives a failure, so a call that failed without setting errno is not reported as
    // a success.
    EXPECT_TRUE(errorFromErrno(0).failed());

    EXPECT_EQ(folderErrorFromErrno(ENOENT).code, ErrorPathNotFound);
    EXPECT_EQ(folderErrorFromErrno(ENOTDIR).code, ErrorPathNotFound);
    EXPECT_EQ(folderErrorFromErrno(EACCES).code, ErrorAccessDenied);
    EXPECT_EQ(errorFromCode(18), (SystemError{18, 0}));
}

TEST(PlatformErrors, DescriptionIsTheSystemsTextOrAShortEnglishOne)
{
    // An error with an errno takes strerror's text. One made from a code alone has osError 0 and
    // takes a fixed English text, or just its number, as 4242 does.
    EXPECT_EQ(describeError(errorFromErrno(ENOSPC)), std::strerror(ENOSPC));
    EXPECT_EQ(describeError(errorFromCode(ErrorLockViolation)),
              "The process cannot access the file because another process has locked a portion of the file");
    EXPECT_EQ(describeError(errorFromCode(ErrorNoMoreFiles)), "There are no more files");
    EXPECT_EQ(describeError(errorFromCode(4242)), "Error number 4242");
}

// The copy's own two failures are told by their numbers alone: no errno may ever give them.
TEST(PlatformErrors, TheCopysOwnFailuresComeFromNoErrno)
{
    for (int osError = 1; osError < 256; ++osError) {
        EXPECT_NE(errorFromErrno(osError).code, ErrorFileChanged) << osError;
        EXPECT_NE(errorFromErrno(osError).code, ErrorTimeNotStored) << osError;
    }
    EXPECT_EQ(describeError(errorFromCode(ErrorFileChanged)), "The file changed while it was copied");
    EXPECT_EQ(describeError(errorFromCode(ErrorTimeNotStored)), "The time cannot be stored on the backup volume");
}

TEST(PlatformVersion, KernelReleaseGivesMajorAndMinor)
{
    // The major number fills the low byte and the minor the next: 6.1 is 6 + 256 = 262, and 5.15
    // is 5 + 15 * 256 = 3845. A missing part counts as zero.
    EXPECT_EQ(versionValueOfRelease("6.1.0-18-amd64"), 6U | 1U << 8);
    EXPECT_EQ(versionValueOfRelease("5.15.133.1-microsoft-standard-WSL2"), 5U | 15U << 8);
    EXPECT_EQ(versionValueOfRelease("6"), 6U);
    EXPECT_EQ(versionValueOfRelease(""), 0U);

    utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const PlatformVersion version = GetVersion();
    EXPECT_EQ(version.family, PlatformFamily::Linux);
    EXPECT_EQ(version.value, versionValueOfRelease(names.release));
    EXPECT_EQ(kernelVersionText(),
              std::to_string(version.value & 0xFF) + "." + std::to_string(version.value >> 8 & 0xFF));
    // rfind from position 0 can match only at the start. The added dot keeps a text of 6.1 from
    // matching a release such as 6.10.3.
    EXPECT_EQ(std::string(names.release).rfind(kernelVersionText() + ".", 0), 0U);
}

TEST(PlatformLocale, LongTimeIsTheShortTimeWithSeconds)
{
    // The seconds go right after the minutes, ahead of any AP, and repeat the mark before the
    // minutes: H.mm gives H.mm.ss. Where there is no such mark, as in Hmm, a colon is used.
    const struct {
        const char* shortTime;
        const char* longTime;
    } cases[] = {
        {"H:mm", "H:mm:ss"},           // Japanese
        {"h:mm AP", "h:mm:ss AP"},     // US English
        {"HH:mm", "HH:mm:ss"},
        {"H.mm", "H.mm.ss"},           // a locale that separates with a point
        {"ap h:m", "ap h:m:ss"},
        {"Hmm", "Hmm:ss"},
        {"HH:mm:ss", "HH:mm:ss"},      // has seconds already
        {"H 'h' mm", "H 'h' mm:ss"},   // quoted text is not a pattern
    };
    for (const auto& c : cases)
        EXPECT_EQ(withSecondsAfterMinutes(c.shortTime), c.longTime) << c.shortTime;
}

// Each language is read in a child of its own, so that no test here changes the test process's
// environment.
LocaleFormats formatsUnder(const char* lang)
{
    // LC_ALL outranks LC_TIME and LC_NUMERIC, which outrank LANG. All three are removed first, or
    // the settings of whoever runs the tests would decide the result instead of lang.
    const std::string text = test::outputOfChild([lang] {
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_TIME");
        ::unsetenv("LC_NUMERIC");
        ::setenv("LANG", lang, 1);
        const LocaleFormats read = readLocaleFormats();
        const std::string lines = read.shortDate + "\n" + read.longTime + "\n" + read.decimalPoint + "\n"
                                  + read.amText + "\n" + read.pmText + "\n";
        const ssize_t written = ::write(STDOUT_FILENO, lines.data(), lines.size());
        ::_exit(written == static_cast<ssize_t>(lines.size()) ? 0 : 1);
    }).text;
    LocaleFormats formats;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    // The child writes five lines, and an empty text still counts as one because its newline is
    // there. Any other count means the child failed, and the default formats are returned for the
    // caller's expectations to judge.
    if (lines.size() == 5) {
        formats = LocaleFormats{lines[0], lines[1], lines[2].empty() ? '?' : lines[2][0], lines[3], lines[4]};
    }
    return formats;
}

TEST(PlatformLocale, FormatsFollowLang)
{
    const LocaleFormats japanese = formatsUnder("ja_JP.UTF-8");
    EXPECT_EQ(japanese.shortDate, "yyyy/MM/dd");
    EXPECT_EQ(japanese.longTime, "H:mm:ss");
    EXPECT_EQ(japanese.decimalPoint, '.');

    const LocaleFormats american = formatsUnder("en_US.UTF-8");
    EXPECT_EQ(american.longTime, "h:mm:ss AP");
    EXPECT_EQ(american.amText, "AM");
    EXPECT_EQ(american.pmText, "PM");

    const LocaleFormats german = formatsUnder("de_DE.UTF-8");
    EXPECT_EQ(german.shortDate, "dd.MM.yy");
    EXPECT_EQ(german.longTime, "HH:mm:ss");
    EXPECT_EQ(german.decimalPoint, ',');
}

} // namespace
} // namespace tarn
