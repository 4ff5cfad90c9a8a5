// QSettings' own reading and writing of an INI file, for the tests that hold the program's
// settings file to what the windows once wrote with QSettings:
//   qsettings_probe read FILE    prints each key and the text QSettings reads for it
//   qsettings_probe write FILE   writes section, key and value triples from standard input
// Keys, values and triples are each ended by a NUL. A key whose value QSettings reads as no
// value at all is printed with the value "<invalid>".
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

QString fromUtf8(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int readKeys(const QString& file)
{
    QSettings settings(file, QSettings::IniFormat);
    for (const QString& key : settings.allKeys()) {
        const QVariant value = settings.value(key);
        const std::string text = value.isValid() ? value.toString().toStdString() : "<invalid>";
        std::cout << key.toStdString() << '\0' << text << '\0';
    }
    // A file with lines QSettings does not take (a comment) reads all the same.
    return std::cout.flush() ? 0 : 1;
}

int writeKeys(const QString& file)
{
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    std::vector<std::string> fields;
    for (std::size_t start = 0, end; (end = input.find('\0', start)) != std::string::npos; start = end + 1)
        fields.push_back(input.substr(start, end - start));
    QSettings settings(file, QSettings::IniFormat);
    for (std::size_t at = 0; at + 3 <= fields.size(); at += 3)
        settings.setValue(fromUtf8(fields[at]) + '/' + fromUtf8(fields[at + 1]), fromUtf8(fields[at + 2]));
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "read")
        return readKeys(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::string_view(argv[1]) == "write")
        return writeKeys(QString::fromLocal8Bit(argv[2]));
    std::cerr << "usage: qsettings_probe read|write FILE\n";
    return 2;
}
