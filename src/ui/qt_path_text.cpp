/*
 * Turns path bytes into UTF-16 text and back without loss, by giving each byte that is not valid
 * UTF-8 a lone low surrogate. One direction splits the bytes with validSequence; the other two
 * functions step through the text with unitAt and differ in what they do with lone surrogates and
 * NULs: textToPath refuses what no path can hold, visiblePathText spells it out.
 */
#include "ui/qt_path_text.h"

#include <cstdint>

namespace tarn {

namespace {

// A byte is added to this to make its placeholder and subtracted to get it back.
constexpr char16_t kPlaceholderBase = 0xDC00;

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when none begins there
// (overlong forms, surrogates and values above U+10FFFF are not valid).
std::size_t validSequence(std::string_view bytes, std::size_t at, char32_t& point)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    // The caller must pass a position inside the bytes, since the lead is read unchecked.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
        point = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1F;
        lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0F;
        lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07;
        lowest = 0x10000;
    } else {
        // Continuation bytes cannot lead, C0 and C1 could only begin overlong forms, and F5
        // upwards would pass U+10FFFF.
        return 0;
    }
    // Checked before the loop reads on: a sequence cut off by the end of the path is not valid.
    if (bytes.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
        // Each continuation byte adds six bits: for C3 A9 the lead gives 3, and 3 shifted by six
        // with 0x29 gives U+00E9.
        point = (point << 6) | (byte(i) & 0x3F);
    }
    // Refusing surrogates keeps the conversion reversible: ED B2 80 would decode to U+DC80, the
    // placeholder of the single byte 80.
    if (point < lowest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 0;
    return length;
}

// Does not check the point; callers sort out lone surrogates first.
void appendUtf8(std::string& out, char32_t point)
{
    const auto put = [&out](unsigned value) { out.push_back(static_cast<char>(value)); };
    if (point < 0x80) {
        put(point);
    } else if (point < 0x800) {
        put(0xC0 | (point >> 6));
        put(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        put(0xE0 | (point >> 12));
        put(0x80 | ((point >> 6) & 0x3F));
        put(0x80 | (point & 0x3F));
    } else {
        put(0xF0 | (point >> 18));
        put(0x80 | ((point >> 12) & 0x3F));
        put(0x80 | ((point >> 6) & 0x3F));
        put(0x80 | (point & 0x3F));
    }
}

bool isPlaceholder(char16_t unit)
{
    // Bytes below 0x80 are valid by themselves, so placeholders start at U+DC80.
    return unit >= kPlaceholderBase + 0x80 && unit <= kPlaceholderBase + 0xFF;
}

// What the text holds at `at`: a whole character (one unit, or a surrogate pair), or a lone
// surrogate. Gives the number of units taken.
struct Unit {
    char32_t point = 0;
    bool lone = false;
    qsizetype length = 1;
};

Unit unitAt(const QString& text, qsizetype at)
{
    const char16_t first = text[at].unicode();
    // A high surrogate takes the low one behind it. pathToText writes high surrogates only in
    // pairs, so its placeholders are never drawn into one.
    if (QChar::isHighSurrogate(first) && at + 1 < text.size() && QChar::isLowSurrogate(text[at + 1].unicode()))
        return Unit{QChar::surrogateToUcs4(first, text[at + 1].unicode()), false, 2};
    return Unit{first, QChar::isSurrogate(first), 1};
}

char hexDigit(unsigned value)
{
    return static_cast<char>(value < 10 ? '0' + value : 'A' + value - 10);
}

} // namespace

QString pathToText(std::string_view path)
{
    QString text;
    text.reserve(static_cast<qsizetype>(path.size()));
    for (std::size_t at = 0; at < path.size();) {
        char32_t point = 0;
        const std::size_t length = validSequence(path, at, point);
        if (length == 0) {
            // Only one byte is consumed, so the next may begin a valid sequence: E9 41 becomes
            // U+DCE9 and then "A".
            text.append(QChar(static_cast<char16_t>(kPlaceholderBase + static_cast<unsigned char>(path[at]))));
            ++at;
            continue;
        }
        if (QChar::requiresSurrogates(point)) {
            text.append(QChar(QChar::highSurrogate(point)));
            text.append(QChar(QChar::lowSurrogate(point)));
        } else {
            text.append(QChar(static_cast<char16_t>(point)));
        }
        at += length;
    }
    return text;
}

std::optional<std::string> textToPath(const QString& text)
{
    std::string path;
    path.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype at = 0; at < text.size();) {
        const Unit unit = unitAt(text, at);
        at += unit.length;
        if (unit.lone) {
            if (!isPlaceholder(static_cast<char16_t>(unit.point)))
                return std::nullopt;
            // U+DCE9 gives back the byte E9.
            path.push_back(static_cast<char>(unit.point - kPlaceholderBase));
            continue;
        }
        // A NUL would end the path early where it is passed on as a C string.
        if (unit.point == 0)
            return std::nullopt;
        appendUtf8(path, unit.point);
    }
    return path;
}

// Cannot fail, unlike textToPath, but is for reading only: "<E9>" may stand for a byte or for
// those four characters in a name.
std::string visiblePathText(const QString& text)
{
    std::string visible;
    for (qsizetype at = 0; at < text.size();) {
        const Unit unit = unitAt(text, at);
        at += unit.length;
        if (unit.lone && isPlaceholder(static_cast<char16_t>(unit.point))) {
            const unsigned byte = unit.point - kPlaceholderBase;
            // The high half of the byte comes first; both halves are within the 0 to 15 that
            // hexDigit needs.
            visible += std::string{'<', hexDigit(byte >> 4), hexDigit(byte & 0xF), '>'};
        } else if (unit.lone) {
            visible += "<?>";
        } else if (unit.point == 0) {
            visible += "<00>";
        } else {
            appendUtf8(visible, unit.point);
        }
    }
    return visible;
}

} // namespace tarn
