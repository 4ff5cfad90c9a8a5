#include "platform/ini_settings_text.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarn {

namespace {

using Units = std::vector<std::uint16_t>;   // UTF-16, the order and the escapes of the file

constexpr char32_t kReplacement = 0xFFFD;

// The character at `at` and its length; a byte that starts none is U+FFFD of length 1.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    char32_t code = lead;
    if (lead < 0x80)
        return {code, 1};
    if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else {
        return {kReplacement, 1};
    }
    if (at + length > text.size())
        return {kReplacement, 1};
    for (std::size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        if ((byte & 0xC0) != 0x80)
            return {kReplacement, 1};
        code = (code << 6) | (byte & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return {kReplacement, 1};
    return {code, length};
}

void appendUtf8(std::string& out, char32_t code)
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

void appendUnits(Units& out, char32_t code)
{
    if (code < 0x10000) {
        out.push_back(static_cast<std::uint16_t>(code));
    } else {
        out.push_back(static_cast<std::uint16_t>(0xD800 + ((code - 0x10000) >> 10)));
        out.push_back(static_cast<std::uint16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
}

Units unitsOf(std::string_view text)
{
    Units units;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodeAt(text, at);
        appendUnits(units, code);
        at += length;
    }
    return units;
}

// Half a character, which an escape can name, reads as a question mark, as the toolkit gave it.
std::string utf8Of(const Units& units)
{
    std::string text;
    for (std::size_t at = 0; at < units.size(); ++at) {
        const std::uint16_t unit = units[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00
            && units[at + 1] <= 0xDFFF) {
            appendUtf8(text, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (units[at + 1] - 0xDC00));
            ++at;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            text += '?';
        } else {
            appendUtf8(text, unit);
        }
    }
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A section or key as the file spells it: "\" for a slash, %XX and %UXXXX for a character by
// number, anything else as UTF-8.
std::string unescapedKey(std::string_view escaped)
{
    Units units;
    for (std::size_t at = 0; at < escaped.size();) {
        const char c = escaped[at];
        if (c == '\\') {
            units.push_back('/');
            ++at;
            continue;
        }
        if (c == '%') {
            const bool wide = at + 1 < escaped.size() && escaped[at + 1] == 'U';
            const std::size_t first = at + (wide ? 2 : 1);
            const std::size_t digits = wide ? 4 : 2;
            std::uint32_t number = 0;
            std::size_t read = 0;
            while (read < digits && first + read < escaped.size() && hexValue(escaped[first + read]) >= 0)
                number = number * 16 + static_cast<std::uint32_t>(hexValue(escaped[first + read++]));
            if (read == digits) {
                units.push_back(static_cast<std::uint16_t>(number));
                at = first + digits;
                continue;
            }
        }
        const auto [code, length] = decodeAt(escaped, at);
        appendUnits(units, code);
        at += length;
    }
    return utf8Of(units);
}

bool isKeyLetter(std::uint16_t unit)
{
    return (unit >= 'a' && unit <= 'z') || (unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')
           || unit == '_' || unit == '-' || unit == '.';
}

std::string escapedKey(std::string_view key)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string escaped;
    for (const std::uint16_t unit : unitsOf(key)) {
        if (unit == '/') {
            escaped += '\\';
        } else if (isKeyLetter(unit)) {
            escaped += static_cast<char>(unit);
        } else if (unit <= 0xFF) {
            escaped += '%';
            escaped += digits[unit >> 4];
            escaped += digits[unit & 0xF];
        } else {
            escaped += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                escaped += digits[(unit >> shift) & 0xF];
        }
    }
    return escaped;
}

// A value as the file holds it (blanks around it and comments taken off): quoted parts, escapes,
// and a comma outside quotes that makes it a list, whose text is "" (the windows never wrote one).
std::string unescapedValue(std::string_view raw, bool& isList)
{
    Units units;
    bool quoted = false;
    isList = false;
    for (std::size_t at = 0; at < raw.size();) {
        const char c = raw[at];
        if (c == '"') {
            quoted = !quoted;
            ++at;
            continue;
        }
        if (c == ',' && !quoted) {
            isList = true;
            ++at;
            continue;
        }
        if (c != '\\') {
            const auto [code, length] = decodeAt(raw, at);
            appendUnits(units, code);
            at += length;
            continue;
        }
        if (++at == raw.size())
            break;
        const char escaped = raw[at++];
        switch (escaped) {
        case 'a': units.push_back('\a'); break;
        case 'b': units.push_back('\b'); break;
        case 'f': units.push_back('\f'); break;
        case 'n': units.push_back('\n'); break;
        case 'r':
            units.push_back('\r');
            break;
        case 't': units.push_back('\t'); break;
        case 'v': units.push_back('\v'); break;
        case '"': case '?': case '\'': case '\\':
            units.push_back(static_cast<std::uint16_t>(escaped));
            break;
        case 'x': {
            std::uint32_t number = 0;
            bool tooLarge = false;
            while (at < raw.size() && hexValue(raw[at]) >= 0) {
                number = number * 16 + static_cast<std::uint32_t>(hexValue(raw[at++]));
                tooLarge = tooLarge || number > 0xFFFF;
            }
            if (!tooLarge)
                units.push_back(static_cast<std::uint16_t>(number));
            break;
        }
        case '\r':   // a line continued
            if (at < raw.size() && raw[at] == '\n')
                ++at;
            break;
        case '\n':
            break;
        default:
            if (escaped >= '0' && escaped <= '7') {
                std::uint32_t number = static_cast<std::uint32_t>(escaped - '0');
                for (int more = 0; more < 2 && at < raw.size() && raw[at] >= '0' && raw[at] <= '7'; ++more)
                    number = number * 8 + static_cast<std::uint32_t>(raw[at++] - '0');
                units.push_back(static_cast<std::uint16_t>(number));
            }
            // Any other escape stands for nothing.
            break;
        }
    }
    return utf8Of(units);
}

// What a value written by hand with a type (QSettings' "@Type(...)") reads as.
std::optional<std::string> typedText(const std::string& text)
{
    if (text.starts_with("@@"))
        return text.substr(1);
    if (!text.starts_with('@') || !text.ends_with(')'))
        return text;
    if (text == "@Invalid()" || text.starts_with("@Variant("))
        return std::nullopt;
    for (const std::string_view type : {"@ByteArray(", "@String("}) {
        if (text.starts_with(type))
            return text.substr(type.size(), text.size() - type.size() - 1);
    }
    if (text.starts_with("@Rect(") || text.starts_with("@Size(") || text.starts_with("@Point("))
        return std::string();
    return text;
}

bool isHexDigit(char32_t code)
{
    return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'f') || (code >= 'A' && code <= 'F');
}

void appendHexEscape(std::string& out, char32_t code)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string number;
    do {
        number.insert(number.begin(), digits[code & 0xF]);
        code >>= 4;
    } while (code != 0);
    out += "\\x" + number;
}

// A text as QSettings writes it: C-like escapes for the characters below a blank (a hexadecimal
// digit right after a numbered escape escaped too, so that it does not run on), quotes where a
// separator is in it or a blank leads or trails, and "@" doubled where it leads.
std::string escapedValue(std::string_view value)
{
    std::string text(value.starts_with('@') ? "@" : "");
    text.append(value);
    std::string out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodeAt(text, at);
        at += length;
        if (code == ';' || code == ',' || code == '=')
            needsQuotes = true;
        if (escapeNextIfDigit && isHexDigit(code)) {
            appendHexEscape(out, code);
            continue;
        }
        escapeNextIfDigit = false;
        switch (code) {
        case U'\0': out += "\\0"; escapeNextIfDigit = true; break;
        case U'\a': out += "\\a"; break;
        case U'\b': out += "\\b"; break;
        case U'\f': out += "\\f"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\v': out += "\\v"; break;
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        default:
            if (code <= 0x1F) {
                appendHexEscape(out, code);
                escapeNextIfDigit = true;
            } else {
                appendUtf8(out, code);
            }
        }
    }
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' ')))
        out = '"' + out + '"';
    return out;
}

// One line of the file, ended by a line end outside quotes or by a comment (";" outside quotes,
// which runs to the line's end); a backslash keeps the next character, a line end included.
struct Line {
    std::string_view text;
    std::size_t equals = std::string_view::npos;
};

Line nextLine(std::string_view text, std::size_t& at)
{
    while (at < text.size() && (text[at] == '\n' || text[at] == '\r' || isBlank(text[at])))
        ++at;
    const std::size_t start = at;
    Line line;
    bool quoted = false;
    std::size_t end = text.size();
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\\') {
            if (at + 2 < text.size() && text[at + 1] == '\r' && text[at + 2] == '\n')
                ++at;
            ++at;
            continue;
        }
        if (c == '"' && line.equals != std::string_view::npos) {
            quoted = !quoted;
        } else if (c == '=' && line.equals == std::string_view::npos) {
            line.equals = at - start;
        } else if (!quoted && (c == '\n' || c == '\r')) {
            end = at;
            break;
        } else if (!quoted && c == ';') {
            end = at;
            while (at < text.size() && text[at] != '\n' && text[at] != '\r')
                ++at;
            break;
        }
    }
    line.text = text.substr(start, std::min(end, text.size()) - start);
    if (line.equals != std::string_view::npos && line.equals >= line.text.size())
        line.equals = std::string_view::npos;
    return line;
}

bool equalsGeneral(std::string_view name)
{
    return name.size() == 7 && std::equal(name.begin(), name.end(), "general", [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
           });
}

bool beforeInUtf16(const std::string& a, const std::string& b)
{
    const Units left = unitsOf(a);
    const Units right = unitsOf(b);
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

bool isWellFormedUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodeAt(text, at);
        if (code == kReplacement && length == 1)
            return false;
        at += length;
    }
    return true;
}

std::string repairedUtf8(std::string_view text)
{
    if (isWellFormedUtf8(text))
        return std::string(text);
    std::string repaired;
    for (std::size_t at = 0; at < text.size();) {
        const auto [code, length] = decodeAt(text, at);
        appendUtf8(repaired, code);
        at += length;
    }
    return repaired;
}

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

IniSettingsText IniSettingsText::parse(std::string_view text)
{
    IniSettingsText parsed;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::string section;   // with its slash; empty for the keys of [General]
    for (std::size_t at = 0; at < text.size();) {
        const Line line = nextLine(text, at);
        if (line.text.empty())
            continue;
        if (line.text.front() == '[') {
            std::string_view name = line.text.substr(1);
            name = name.substr(0, name.find(']'));
            // "[General]" in any case holds the keys outside any section; a section of that
            // name is written "[%General]".
            section = equalsGeneral(name) ? std::string() : name == "%General" ? "General/" : unescapedKey(name) + '/';
            continue;
        }
        if (line.equals == std::string_view::npos)
            continue;
        const std::string key = section + unescapedKey(trimmed(line.text.substr(0, line.equals)));
        const std::string_view raw = trimmed(line.text.substr(line.equals + 1));
        bool isList = false;
        const std::string unescaped = unescapedValue(raw, isList);
        Value value;
        value.text = isList ? std::string() : typedText(unescaped);
        // A list or a typed value is written back as it stood; a text, as a text is written.
        if (isList || (unescaped.starts_with('@') && !unescaped.starts_with("@@")))
            value.written = std::string(raw);
        value.position = parsed.m_nextPosition++;
        const auto [found, added] = parsed.m_values.try_emplace(key, value);
        if (!added) {
            value.position = found->second.position;
            found->second = std::move(value);
        }
    }
    return parsed;
}

std::optional<std::string> IniSettingsText::find(const std::string& wholeKey) const
{
    const auto found = m_values.find(wholeKey);
    if (found == m_values.end())
        return std::nullopt;
    return found->second.text;
}

void IniSettingsText::set(const std::string& wholeKey, const std::string& text)
{
    const auto [found, added] = m_values.try_emplace(wholeKey, Value{text, {}, kNewPosition});
    if (!added) {
        found->second.text = text;
        found->second.written.clear();
    }
}

std::string IniSettingsText::text() const
{
    struct Section {
        std::string name;
        std::size_t position = kNewPosition;
        std::vector<std::pair<std::string, const Value*>> keys;
    };
    std::map<std::string, Section> sections;
    for (const auto& [whole, value] : m_values) {
        const std::size_t slash = whole.find('/');
        const std::string name = slash == std::string::npos ? std::string() : whole.substr(0, slash);
        Section& section = sections[name];
        section.name = name;
        section.position = std::min(section.position, value.position);
        section.keys.emplace_back(slash == std::string::npos ? whole : whole.substr(slash + 1), &value);
    }
    std::vector<Section*> ordered;
    for (auto& [name, section] : sections) {
        std::sort(section.keys.begin(), section.keys.end(),
                  [](const auto& a, const auto& b) { return beforeInUtf16(a.first, b.first); });
        ordered.push_back(&section);
    }
    std::sort(ordered.begin(), ordered.end(), [](const Section* a, const Section* b) {
        return a->position != b->position ? a->position < b->position : beforeInUtf16(a->name, b->name);
    });
    std::string out;
    for (const Section* section : ordered) {
        if (!out.empty())
            out += '\n';
        const std::string name = escapedKey(section->name);
        out += name.empty() ? "[General]" : equalsGeneral(name) ? "[%General]" : '[' + name + ']';
        out += '\n';
        for (const auto& [key, value] : section->keys) {
            out += escapedKey(key);
            out += '=';
            out += value->written.empty() ? escapedValue(value->text.value_or("")) : value->written;
            out += '\n';
        }
    }
    return out;
}

} // namespace tarn
