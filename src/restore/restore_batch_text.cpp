/*
 * Builds the text pieces of a restore batch from paths, attribute bits and a time, keeping no
 * state between calls. batchArgument decides whether a path can appear at all and in what form.
 * attribCommand supplies the start of a line that such an argument completes, and the header
 * functions put the stamp and folders into REM lines.
 */
#include "restore/restore_batch_text.h"

#include "core/file_info.h"
#include "core/path_text.h"
#include "platform/locale_formats.h"
#include "platform/passed_over_names.h"

namespace tarn {

namespace {

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isControl(char c)
{
    // Where char is signed, UTF-8 bytes are negative and would pass for controls without this
    // cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The separator after the first field of a date or time pattern: "yyyy/MM/dd" -> "/",
// "dd.MM.yy" -> ".", "H:mm:ss" -> ":". The fallback when the pattern shows none.
std::string separatorOf(std::string_view pattern, std::string_view fallback)
{
    std::size_t at = 0;
    while (at < pattern.size() && !isLetter(pattern[at]))
        ++at;
    while (at < pattern.size() && isLetter(pattern[at]))
        ++at;
    std::string separator;
    while (at < pattern.size() && !isLetter(pattern[at]))
        separator += pattern[at++];
    // A separator counts only between two fields: "dd.MM.yy" stops at the first M with ".", while
    // "yyyy" or "d." runs to the end and takes the fallback.
    if (separator.empty() || at == pattern.size())
        return std::string(fallback);
    return separator;
}

std::string twoDigits(int value)
{
    // 2005 leaves 5 and gives "05". The value must not be negative, or the remainder would give
    // characters below '0'.
    const int kept = value % 100;
    return std::string(1, static_cast<char>('0' + kept / 10)) + static_cast<char>('0' + kept % 10);
}

std::string withoutControls(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown) {
        if (isControl(c))
            c = '?';
    }
    return shown;
}

// Characters a path may hold and still be written without quotes. Bytes above 127 are the
// letters of UTF-8 names, which no command interpreter reads specially.
bool isPlain(char c)
{
    if (static_cast<unsigned char>(c) >= 0x80 || isLetter(c) || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '/':
    case '\\':
    case ':':
    case '.':
    case '_':
    case '-':
    case '~':
    case '#':
    case '$':
    case '@':
        return true;
    default:
        return false;
    }
}

} // namespace

PathParts SplitAtLastBackslash(std::string_view path)
{
    const std::size_t last = path.rfind(kSeparator);
    if (last == std::string_view::npos)
        return {std::string(path), std::string()};
    PathParts parts;
    parts.name = std::string(path.substr(last + 1));
    // For "/a" the text before the separator is empty, so the root is named explicitly.
    parts.folder = last == 0 ? std::string(1, kSeparator) : std::string(path.substr(0, last));
    return parts;
}

bool isLeftOutOfBatch(std::string_view fromPath)
{
    // Without a separator rfind gives npos, and adding 1 wraps to 0, so the whole text is the
    // name.
    const std::string_view name = fromPath.substr(fromPath.rfind(kSeparator) + 1);
    return isOwnTemporaryName(name) || isSwapFileName(name);
}

std::string batchStamp(DateTime now, const LocaleFormats& formats)
{
    const CivilTime civil = civilFromDateTime(now);
    const std::string date = separatorOf(formats.shortDate, "/");
    const std::string time = separatorOf(formats.longTime, ":");
    return twoDigits(civil.year) + date + twoDigits(civil.month) + date + twoDigits(civil.day) + " "
           + twoDigits(civil.hour) + time + twoDigits(civil.minute);
}

std::array<std::string, 5> batchHeaderLines(std::string_view fromFolder, std::string_view toFolder,
                                            const std::string& stamp)
{
    return {
        "REM " + withoutControls(fromFolder) + " -> " + withoutControls(toFolder) + "   " + stamp,
        "REM Ｗｉｎｄｏｗｓのリストア用のバッチファイルです。",
        "REM 以下のファイルは、ＴＷＫ３２で書き換えることができませんでした。",
        "REM ＤＯＳモードで再起動し、このバッチファイルを実行してください。",
        "REM",
    };
}

bool needsAttrib(std::uint32_t attributes)
{
    return (attributes & (AttributeReadOnly | AttributeHidden | AttributeSystem)) != 0;
}

std::string attribCommand(std::uint32_t attributes, char sign)
{
    std::string command = "attrib ";
    const auto flag = [&](std::uint32_t bit, char letter) {
        // Read-only and hidden with '-' give "attrib -r -h "; the last blank parts the flags from
        // the path that follows.
        if ((attributes & bit) != 0) {
            command += sign;
            command += letter;
            command += ' ';
        }
    };
    flag(AttributeReadOnly, 'r');
    flag(AttributeSystem, 's');
    flag(AttributeHidden, 'h');
    return command;
}

std::optional<std::string> batchArgument(std::string_view path)
{
    // An empty path starts as not plain and so comes out as a pair of quotes.
    bool plain = !path.empty();
    std::string escaped;
    escaped.reserve(path.size() + 2);
    for (const char c : path) {
        if (c == '"' || c == '*' || c == '?' || isControl(c))
            return std::nullopt;
        // Judged on the original character: "%" is not plain, so "50%.txt" becomes "50%%.txt"
        // inside quotes.
        plain = plain && isPlain(c);
        escaped += c;
        if (c == '%')
            escaped += '%';
    }
    return plain ? escaped : "\"" + escaped + "\"";
}

} // namespace tarn
