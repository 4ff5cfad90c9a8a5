/*
 * Reads the program's settings file directly as long as it keeps to a narrow, plain form of the
 * INI text QSettings writes, and gives nothing as soon as one line departs from it, so that no
 * setting is half understood. open() reads the file and plainSettingsTexts turns it into a map
 * from whole keys to texts. read() answers from that map; write() changes it and also queues the
 * change, which sync() hands to `saver`. The file itself is not written here.
 */
#include "platform/plain_settings_file.h"

#include "platform/program_folder.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tarn {

namespace {

using Texts = std::map<std::string, std::string>;

// Larger than any file of this program's settings; a larger one is left to QSettings.
constexpr std::size_t kLargestPlainFile = 4 * 1024 * 1024;

// Each byte after the first carries six bits: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
// Surrogate halves are not checked for, so callers must join or refuse them first.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')   // QSettings writes its escapes in capitals
        return c - 'A' + 10;
    return -1;
}

// An empty run gives 0 and a cut-off one a smaller number, so the caller must check that all its
// digits were there. Four digits at most are passed, which cannot overflow.
std::optional<std::uint32_t> hexNumber(std::string_view digits)
{
    std::uint32_t number = 0;
    for (const char c : digits) {
        const int value = hexValue(c);
        if (value < 0)
            return std::nullopt;
        number = number * 16 + static_cast<std::uint32_t>(value);
    }
    return number;
}

// A key as QSettings escapes it: letters, digits, "_-.", "\" for a slash, %XX for a Latin-1
// character and %UXXXX for any other. Anything else it would read some way of its own.
std::optional<std::string> unescapedKey(std::string_view escaped)
{
    std::string key;
    for (std::size_t at = 0; at < escaped.size();) {
        const char c = escaped[at];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
            || c == '-' || c == '.') {
            key += c;
            ++at;
        } else if (c == '\\') {
            key += '/';
            ++at;
        } else if (c == '%' && at + 1 < escaped.size() && escaped[at + 1] == 'U') {
            // The digits may have been cut short by the end of the key, which the length test
            // catches. A low half (0xDC00 to 0xDFFF) with no high half before it is refused.
            std::optional<std::uint32_t> code = hexNumber(escaped.substr(at + 2, 4));
            if (at + 6 > escaped.size() || !code || (*code >= 0xDC00 && *code <= 0xDFFF))
                return std::nullopt;
            at += 6;
            // A character beyond the first 65536 is written as its two UTF-16 halves.
            if (*code >= 0xD800 && *code <= 0xDBFF) {
                // The second half must follow at once in the same "%U" form; a high half alone is
                // refused.
                const std::optional<std::uint32_t> low = escaped.substr(at, 2) == "%U"
                                                             ? hexNumber(escaped.substr(at + 2, 4))
                                                             : std::nullopt;
                if (at + 6 > escaped.size() || !low || *low < 0xDC00 || *low > 0xDFFF)
                    return std::nullopt;
                // Each half brings ten bits: "%UD83D%UDE00" gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                at += 6;
            }
            appendUtf8(key, *code);
        } else if (c == '%') {
            // Two digits reach no further than 0xFF, so "%E9" is the character 0xE9 and comes out
            // as two bytes of UTF-8, not as the raw byte.
            const std::optional<std::uint32_t> code = hexNumber(escaped.substr(at + 1, 2));
            if (at + 3 > escaped.size() || !code)
                return std::nullopt;
            appendUtf8(key, *code);
            at += 3;
        } else {
            return std::nullopt;
        }
    }
    return key;
}

// The character a simple escape stands for ("\n" and the like), or 0 for any other.
char simplyEscaped(char c)
{
    switch (c) {
    case 'a': return '\a';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case '"': return '"';
    case '?': return '?';
    case '\'': return '\'';
    case '\\': return '\\';
    default: return 0;
    }
}

// A value as QSettings writes a text: plain, or in quotes when blanks lead or trail or it holds
// a separator. Lists (a comma outside quotes), comments, numbered escapes and typed values
// ("@ByteArray(...)" and the like) are not taken.
std::optional<std::string> unescapedValue(std::string_view raw)
{
    const bool quoted = !raw.empty() && raw.front() == '"';
    if (quoted) {
        // A lone quote is both first and last character, hence the test of the size.
        if (raw.size() < 2 || raw.back() != '"')
            return std::nullopt;
        raw = raw.substr(1, raw.size() - 2);
    } else if (!raw.empty() && (raw.front() == ' ' || raw.front() == '\t' || raw.back() == ' '
                                || raw.back() == '\t')) {
        return std::nullopt;
    }
    std::string value;
    for (std::size_t at = 0; at < raw.size(); ++at) {
        const char c = raw[at];
        // In a quoted value the outer quotes are already gone, so a quote met here is a stray one
        // or the end of a list's first item, as in "a", "b". Carriage returns are refused too, and
        // with them files with Windows line ends.
        if (c == '"' || c == '\r' || c == '\0' || (!quoted && (c == ',' || c == ';')))
            return std::nullopt;
        if (c != '\\') {
            value += c;
            continue;
        }
        // A backslash with nothing after it also shows a closing quote that was really an escaped
        // one.
        if (++at == raw.size())
            return std::nullopt;
        const char escaped = simplyEscaped(raw[at]);
        if (escaped == 0)
            return std::nullopt;
        value += escaped;
    }
    if (!isWellFormedUtf8(value))
        return std::nullopt;
    // A leading "@" marks a typed value, and a text that begins with one is written with it
    // doubled: "@@home" is the text "@home", while "@Invalid()" is refused.
    if (value.starts_with("@@"))
        value.erase(0, 1);
    else if (value.starts_with('@'))
        return std::nullopt;
    return value;
}

} // namespace

// Decodes each sequence and checks the number it gives, since well-placed bytes alone do not make
// it valid. Empty text is well formed.
bool isWellFormedUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        std::uint32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else if (lead >= 0xE0) {
            // Leads from 0xF5 up fall through to this branch as well; the length of 0 marks them
            // as refused.
            length = lead <= 0xEF ? 3 : 0;
            code = lead & 0x0F;
        } else if (lead >= 0xC2) {
            // 0xC0 and 0xC1 could only begin overlong forms, so they drop to the branch below.
            // With 0xC2 as the lowest lead no overlong test for two bytes is needed.
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        if (length == 0 || at + length > text.size())
            return false;
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[at + next]);
            if ((byte & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte & 0x3F);
        }
        // 0xE0 0x80 0xAF decodes to 0x2F, which fits in one byte, and is refused as overlong.
        const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        at += length;
    }
    return true;
}

// Joins section and key with single slashes and drops empty parts: "a//b" and "/c" give "a/b/c".
// Lookups and the parser share this form; with an empty key it also serves as a test of whether a
// text is already in it.
std::string wholeSettingsKey(std::string_view section, std::string_view key)
{
    std::string whole;
    const auto addParts = [&whole](std::string_view text) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t end = text.find('/', start);
            if (end == std::string_view::npos)
                end = text.size();
            if (end > start) {
                if (!whole.empty())
                    whole += '/';
                whole.append(text.substr(start, end - start));
            }
            start = end + 1;
        }
    };
    addParts(section);
    addParts(key);
    return whole;
}

// One line that is not understood refuses the whole text. Empty lines are skipped, the last line
// may lack its newline, and comment lines count as not understood.
std::optional<Texts> plainSettingsTexts(std::string_view text)
{
    Texts texts;
    std::string section;   // with its slash; empty for the keys of [General]
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.size() < 3 || line.back() != ']')
                return std::nullopt;
            const std::string_view name = line.substr(1, line.size() - 2);
            const std::optional<std::string> unescaped = unescapedKey(name);
            // The name must have no empty parts, so "[a\b]" is taken and "[\a]" is not. One that
            // starts with an escape is refused even where it could be decoded.
            if (!unescaped || unescaped->empty() || name.front() == '%'
                || wholeSettingsKey(*unescaped, "") != *unescaped)
                return std::nullopt;
            // "[General]" holds the keys outside any section; QSettings takes the word in any
            // case, and a section of that name is written otherwise.
            std::string lower = *unescaped;
            for (char& c : lower)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            // The raw name is compared, not the decoded one, so "[Gener%61l]" is refused just like
            // "[general]".
            if (lower == "general" && name != "General")
                return std::nullopt;
            section = lower == "general" ? std::string() : *unescaped + '/';
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            return std::nullopt;
        const std::optional<std::string> key = unescapedKey(line.substr(0, equals));
        const std::optional<std::string> value = unescapedValue(line.substr(equals + 1));
        if (!key || !value)
            return std::nullopt;
        // The same key may be reached by two ways, "b\c" in "[a]" and "c" in "[a\b]" both being
        // "a/b/c". A second one refuses the file, as emplace would silently keep the first.
        std::string whole = section + *key;
        // A key with empty parts is kept by QSettings as it stands and found by no lookup.
        if (wholeSettingsKey(whole, "") != whole || !texts.emplace(std::move(whole), *value).second)
            return std::nullopt;
    }
    return texts;
}

// Nothing means that this reader cannot stand in for the file; a file that does not exist is a
// good one with no settings.
std::optional<PlainSettingsFile> PlainSettingsFile::open()
{
    if (!missingHomeNote().empty())
        return std::nullopt;
    const std::string path = settingsFilePath();
    struct stat st {};
    // lstat does not follow a link, so a settings path that is a link fails the test for a regular
    // file below.
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? std::optional<PlainSettingsFile>(PlainSettingsFile({})) : std::nullopt;
    if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > kLargestPlainFile)
        return std::nullopt;
    // The path may have changed since lstat: O_NOFOLLOW makes the open fail on a link, and
    // O_NONBLOCK keeps it from waiting on a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string text;
    char buffer[16384];
    ssize_t got = 0;
    // The size is tested again because the file may have grown since lstat. The loop stops after
    // at most one buffer beyond the limit, and the test after it refuses the text.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= kLargestPlainFile)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    if (got < 0 || text.size() > kLargestPlainFile)
        return std::nullopt;
    std::optional<Texts> texts = plainSettingsTexts(text);
    if (!texts)
        return std::nullopt;
    return PlainSettingsFile(std::move(*texts));
}

std::string PlainSettingsFile::read(std::string_view section, std::string_view key, std::string_view fallback)
{
    // A key stored with an empty value is found and gives the empty text, not the fallback.
    const auto found = m_texts.find(wholeSettingsKey(section, key));
    return found == m_texts.end() ? std::string(fallback) : found->second;
}

void PlainSettingsFile::write(std::string_view section, std::string_view key, std::string_view value)
{
    // The map is changed at once, so read() sees the new value before any sync(). The queue keeps
    // section and key apart, as given, and holds repeated writes of one key in their order.
    m_texts[wholeSettingsKey(section, key)] = std::string(value);
    m_writes.push_back({std::string(section), std::string(key), std::string(value)});
}

bool PlainSettingsFile::sync()
{
    if (m_writes.empty())
        return true;
    // Without a saver, or when it fails, the queue stays whole and the next sync() offers the same
    // writes again. With nothing queued the saver is not needed at all.
    if (!saver || !saver(m_writes))
        return false;
    m_writes.clear();
    return true;
}

} // namespace tarn
