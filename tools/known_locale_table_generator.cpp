// Writes the table of known locales (platform/known_locale_table.h) from Qt's own answers, run
// by hand when the table is to take in what a Qt release knows:
//   known_locale_table_generator src/platform/known_locale_table.cpp
// The program never asks Qt for these formats, so both programs write the same dates whatever Qt
// is installed. With --system it prints instead Qt's answer for this process's environment, on
// one line of tab-separated fields, which is what the tests compare the table with.

#include "platform/known_locale_table.h"
#include "platform/locale_formats.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// The formats of one Qt locale as the program uses them: the short date, the short time with the
// seconds after the minutes, an ASCII decimal point (else '.'), the AM and PM texts.
tarn::LocaleFormats localeFormatsOf(const QLocale& locale)
{
    tarn::LocaleFormats formats;
    formats.shortDate = locale.dateFormat(QLocale::ShortFormat).toStdString();
    formats.longTime = tarn::withSecondsAfterMinutes(locale.timeFormat(QLocale::ShortFormat).toStdString());
    const QString decimal = locale.decimalPoint();
    if (decimal.size() == 1 && decimal.at(0).unicode() < 0x80)
        formats.decimalPoint = static_cast<char>(decimal.at(0).unicode());
    formats.amText = locale.amText().toStdString();
    formats.pmText = locale.pmText().toStdString();
    return formats;
}

// The names an environment is likely to carry: each locale Qt knows as ll_CC, bare or with the
// two common spellings of the UTF-8 code set, and each language alone (ll, as Qt completes it).
// Other spellings are brought down to these by the program's lookup.
std::set<std::string> candidateNames()
{
    std::set<std::string> names{"C", "POSIX", "C.UTF-8", "C.utf8"};
    const QList<QLocale> known =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : known) {
        const std::string name = locale.name().toStdString();
        names.insert(name);
        names.insert(name + ".UTF-8");
        names.insert(name + ".utf8");
        const std::string language = name.substr(0, name.find('_'));
        if (language != "C")
            names.insert(language);
    }
    return names;
}

// Where the category's locale has an empty text, Qt's system locale may answer its fallback
// locale's instead, which LC_MESSAGES and LANGUAGE choose: such a locale is left out, and the
// program's lookup takes the next shorter name. (Qt 6.4 has none.)
bool hasEmptyText(const QLocale& locale)
{
    return locale.dateFormat(QLocale::ShortFormat).isEmpty() ||
           locale.timeFormat(QLocale::ShortFormat).isEmpty() || locale.decimalPoint().isEmpty() ||
           locale.amText().isEmpty() || locale.pmText().isEmpty();
}

// One text of NUL-ended strings, each stored once.
class Text {
public:
    std::uint32_t offsetOf(const std::string& value)
    {
        const auto offset = static_cast<std::uint32_t>(m_text.size());
        const auto [at, added] = m_offsets.try_emplace(value, offset);
        if (added)
            m_text.append(value).push_back('\0');
        return at->second;
    }
    const std::string& bytes() const { return m_text; }

private:
    std::map<std::string, std::uint32_t> m_offsets;
    std::string m_text;
};

// A C++ string literal of any bytes: octal escapes of three digits, which never run on into the
// next character.
std::string literal(const std::string& bytes)
{
    std::string out = "\"";
    std::size_t lineStart = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
            out += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
            out += escaped;
        }
        if (byte == '\0' && at + 1 < bytes.size() && out.size() - lineStart > 90) {
            out += "\"\n    \"";
            lineStart = out.size();
        }
    }
    return out + "\"";
}

int writeTable(const std::filesystem::path& output)
{
    Text text;
    using Record = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, char>;
    std::map<Record, std::uint32_t> recordIndex;
    std::vector<Record> records;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> names;
    for (const std::string& name : candidateNames()) {
        const QLocale locale(QString::fromLatin1(name));
        if (hasEmptyText(locale))
            continue;
        const tarn::LocaleFormats formats = localeFormatsOf(locale);
        const Record record{text.offsetOf(formats.shortDate), text.offsetOf(formats.longTime),
                            text.offsetOf(formats.amText), text.offsetOf(formats.pmText),
                            formats.decimalPoint};
        const auto index = static_cast<std::uint32_t>(records.size());
        const auto [at, added] = recordIndex.try_emplace(record, index);
        if (added)
            records.push_back(record);
        names.emplace_back(text.offsetOf(name), at->second);
    }

    std::filesystem::path partial = output;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << "// Written by tools/known_locale_table_generator from Qt " << qVersion()
            << "; do not edit.\n"
            << "#include \"platform/known_locale_table.h\"\n\n"
            << "namespace tarn::known_locales {\n\n"
            << "extern const char text[] =\n    " << literal(text.bytes()) << ";\n\n"
            << "extern const Formats formats[] = {\n";
        for (const auto& [date, time, am, pm, decimal] : records)
            out << "    {" << date << ", " << time << ", " << am << ", " << pm << ", "
                << static_cast<int>(decimal) << "},\n";
        out << "};\n\nextern const Name names[] = {\n";
        for (const auto& [name, record] : names)
            out << "    {" << name << ", " << record << "},\n";
        out << "};\n\nextern const std::size_t nameCount = " << names.size() << ";\n\n"
            << "} // namespace tarn::known_locales\n";
        if (!out.flush()) {
            std::cerr << "known_locale_table_generator: cannot write " << partial << "\n";
            return 1;
        }
    }
    std::filesystem::rename(partial, output);
    std::cout << "known locales: " << names.size() << " names, " << records.size()
              << " distinct formats, "
              << text.bytes().size() + 1 + records.size() * sizeof(tarn::known_locales::Formats) +
                     names.size() * sizeof(tarn::known_locales::Name)
              << " bytes\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--system") {
        const tarn::LocaleFormats formats = localeFormatsOf(QLocale::system());
        std::cout << formats.shortDate << '\t' << formats.longTime << '\t' << formats.decimalPoint
                  << '\t' << formats.amText << '\t' << formats.pmText << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    if (argc != 2) {
        std::cerr << "usage: known_locale_table_generator OUTPUT.cpp | --system\n";
        return 2;
    }
    return writeTable(argv[1]);
}
