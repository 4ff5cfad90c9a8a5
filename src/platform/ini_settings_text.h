#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The settings file's text: sections of keys holding texts, in the INI encoding the windows'
// QSettings wrote before the program kept the file itself, which QSettings still reads back the
// same. Sections and keys are escaped (a slash as "\", %XX for another Latin-1 character, %UXXXX
// for any other), the keys outside any section stand under [General], and a value is plain or
// quoted with C-like escapes. Whatever such a file holds is read (comments, continued lines,
// lists and typed values included), and a key left unchanged is written back as it was.
class IniSettingsText {
public:
    // Every key of the text, the last of a key given twice winning.
    [[nodiscard]] static IniSettingsText parse(std::string_view text);

    // The text the file holds for a whole key ("Section/Key", see wholeSettingsKey()); nothing
    // for a missing key or one that holds no text ("@Invalid()"). A list reads as "" and a
    // typed value as the text it stands for, as QSettings read them for the windows.
    [[nodiscard]] std::optional<std::string> find(const std::string& wholeKey) const;
    void set(const std::string& wholeKey, const std::string& text);

    // The file as QSettings writes it: the sections in the order the file had them, new ones
    // after them by name, the keys of each by name, a blank line between sections.
    [[nodiscard]] std::string text() const;

private:
    struct Value {
        std::optional<std::string> text;   // what a read gives
        std::string written;                // as it stood in the file; empty: written from `text`
        std::size_t position;               // order of the first appearance in the file
    };
    static constexpr std::size_t kNewPosition = static_cast<std::size_t>(-1);   // after the file's
    std::map<std::string, Value> m_values;   // by whole key as the file spells it
    std::size_t m_nextPosition = 0;
};

// The whole key QSettings makes of a section and a key: slashes divide, empty parts are dropped.
[[nodiscard]] std::string wholeSettingsKey(std::string_view section, std::string_view key);

// Whether these bytes are UTF-8 with nothing a decoder would replace.
[[nodiscard]] bool isWellFormedUtf8(std::string_view text);

// The text with each byte that is not part of a UTF-8 character replaced by U+FFFD, as the
// windows' toolkit reads such bytes.
[[nodiscard]] std::string repairedUtf8(std::string_view text);

} // namespace tarn
