#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// Paths are bytes below the windows; a text box holds UTF-16. The window shows a path through
// these two and nothing else, so that a name that is not UTF-8 (a Latin-1 name on an old disk)
// comes back from the text box byte for byte and never names another folder.
//
// Valid UTF-8 becomes its characters. Each byte that does not begin a valid sequence becomes a
// lone low surrogate U+DC80 to U+DCFF of its own (U+DC00 plus the byte), which no valid UTF-8
// gives and no keyboard types; the box shows it as a placeholder and keeps it through editing.
[[nodiscard]] QString pathToText(std::string_view path);

// The bytes of a text: its characters in UTF-8 and each placeholder as its byte. Nothing for a
// text that no path can hold, one with a NUL or with a surrogate that is none of the
// placeholders (pasted from elsewhere).
[[nodiscard]] std::optional<std::string> textToPath(const QString& text);

// The text for a message: each placeholder as "<E9>" (its byte in hexadecimal), a NUL as
// "<00>", any other lone surrogate as "<?>", the rest as it reads.
[[nodiscard]] std::string visiblePathText(const QString& text);

} // namespace tarn
