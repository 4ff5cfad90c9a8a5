// The settings file read without Qt must read every file it takes as QSettings reads it, and
// take no file QSettings could read another way.
#include "platform/plain_settings_file.h"
#include "platform/settings_store.h"

#include "support/scoped_env.h"
#include "support/temp_tree.h"

#include <sys/stat.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarn {
namespace {

using test::ScopedEnv;
using Texts = std::map<std::string, std::string>;

class PlainSettings : public ::testing::Test {
protected:
    // What QSettings (through the store every start of the windows uses) reads for the key.
    std::string qtRead(const std::string& section, const std::string& key)
    {
        IniSettingsStore store;
        return store.read(section, key, "<none>");
    }

    void writeSettingsFile(const std::string& text)
    {
        test::makeFolder(dir / "config/TarnWk32");
        test::writeFile(file, text);
    }

    test::TempDir dir;
    const ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    const std::string file = dir / "config/TarnWk32/TarnWk32.ini";
};

TEST_F(PlainSettings, ReadsWhatQSettingsWroteAsQSettingsReadsIt)
{
    // Keys and values as the program writes them: names of condition files and folders, the
    // mounts one per line, and every character QSettings escapes or quotes.
    const std::vector<SettingWrite> writes = {
        {"LastCompleteRun", "(no file).MasterFolder", "/media/usb disk/master"},
        {"LastCompleteRun", "daily.twc.MasterMounts", "./photos\n./music\n"},
        {"LastCompleteRun", "daily.twc.BackupVolume", "dev:254:0 /"},
        {"LastCompleteRun", "j\xC3\xBCrgen.twc.MasterFolder", "/home/j\xC3\xBCrgen"},
        {"LastCompleteRun", "\xE2\x82\xAC \xF0\x9F\x98\x80.twc.MasterFolder", "\xE2\x82\xAC"},
        {"LastCompleteRun", "a=b;c,d\\e%f[g]\"h.twc.BackupFolder", "x"},
        {"LastCompleteRun", "empty.twc.MasterMounts", ""},
        {"Editor", "FileName", " leading and trailing "},
        {"Editor", "Arguments", "a, b; c"},
        {"Editor", "Quotes", "say \"hi\" \\ back\\slash\ttab"},
        {"Editor", "At", "@at the start"},
        {"Editor", "Equals", "=x=y"},
        {"Mirroring", "RemovalLimitPercent", "50"},
    };
    {
        IniSettingsStore store;
        for (const SettingWrite& write : writes)
            store.write(write.section, write.key, write.value);
        ASSERT_TRUE(store.sync());
    }
    const std::optional<Texts> texts = plainSettingsTexts(test::readFile(file));
    ASSERT_TRUE(texts) << test::readFile(file);
    EXPECT_EQ(texts->size(), writes.size());
    for (const SettingWrite& write : writes) {
        SCOPED_TRACE(write.key);
        EXPECT_EQ(qtRead(write.section, write.key), write.value);
        const auto found = texts->find(wholeSettingsKey(write.section, write.key));
        ASSERT_NE(found, texts->end());
        EXPECT_EQ(found->second, write.value);
    }
    std::optional<PlainSettingsFile> opened = PlainSettingsFile::open();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->read("Editor", "FileName", "-"), " leading and trailing ");
    EXPECT_EQ(opened->read("Editor", "Missing", "fallback"), "fallback");
}

TEST_F(PlainSettings, AnswersOnlyAsQSettingsDoes)
{
    // Each text by hand: the reader either gives exactly what QSettings gives for every key
    // named, or gives nothing and leaves the file to QSettings.
    struct Case {
        const char* name;
        std::string text;
        std::optional<Texts> expected;   // nothing: left to QSettings
    };
    const std::vector<Case> cases = {
        {"keys before a section and in [General]", "top=1\n[General]\nsecond=2\n[S]\nk=v\n",
         Texts{{"top", "1"}, {"second", "2"}, {"S/k", "v"}}},
        {"escaped keys and sections, one section twice", "[A%62]\nc%20d=1\n[S]\na\\b=2\n[Ab]\ne=3\n",
         Texts{{"Ab/c d", "1"}, {"S/a/b", "2"}, {"Ab/e", "3"}}},
        {"a quoted value with escapes and separators", "[S]\nk=\"a;b,c \\\"d\\\" \"\n",
         Texts{{"S/k", "a;b,c \"d\" "}}},
        {"a doubled at, an empty value, no last line end", "[S]\na=@@x\nb=\nc=\"\"", 
         Texts{{"S/a", "@x"}, {"S/b", ""}, {"S/c", ""}}},
        {"a comment", "; mine\n[S]\nk=v\n", std::nullopt},
        {"a comment after a value", "[S]\nk=v ;mine\n", std::nullopt},
        {"a list", "[S]\nk=a, b\n", std::nullopt},
        {"a typed value", "[S]\nk=@ByteArray(abc)\n", std::nullopt},
        {"an invalid value", "[S]\nk=@Invalid()\n", std::nullopt},
        {"an escape by number", "[S]\nk=a\\x41\n", std::nullopt},
        {"an octal escape", "[S]\nk=\\101\n", std::nullopt},
        {"a line continued", "[S]\nk=a\\\nb\n", std::nullopt},
        {"Windows line ends", "[S]\r\nk=v\r\n", std::nullopt},
        {"a byte-order mark", "\xEF\xBB\xBF[S]\nk=v\n", std::nullopt},
        {"a blank before a key", "[S]\n k=v\n", std::nullopt},
        {"blanks around the equals sign", "[S]\nk = v\n", std::nullopt},
        {"a blank after a plain value", "[S]\nk=v \n", std::nullopt},
        {"general in small letters", "[general]\nk=v\n", std::nullopt},
        {"the escaped General", "[%General]\nk=v\n", std::nullopt},
        {"a key given twice", "[S]\nk=1\n[S]\nk=2\n", std::nullopt},
        {"a key with an empty part", "[S]\na\\\\b=1\n", std::nullopt},
        {"a key that is not escaped", "[S]\nj\xC3\xBCrgen=1\n", std::nullopt},
        {"half a character", "[S]\n%UD83D.twc=1\n", std::nullopt},
        {"a value that is not UTF-8", "[S]\nk=l\xE9\n", std::nullopt},
        {"a line without a value", "[S]\nk\n", std::nullopt},
        {"an open quote", "[S]\nk=\"abc\n", std::nullopt},
        {"text after a section", "[S] x\nk=v\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Texts> texts = plainSettingsTexts(c.text);
        EXPECT_EQ(texts, c.expected);
        if (!c.expected)
            continue;
        writeSettingsFile(c.text);
        for (const auto& [key, value] : *c.expected) {
            const std::size_t slash = key.find('/');
            const std::string section = slash == std::string::npos ? "" : key.substr(0, slash);
            EXPECT_EQ(qtRead(section, key.substr(slash == std::string::npos ? 0 : slash + 1)), value) << key;
        }
    }
}

TEST_F(PlainSettings, OpensOnlyAFileOfItsOwn)
{
    // No file yet: no settings, and the writes are kept in order for the store that saves them.
    std::optional<PlainSettingsFile> none = PlainSettingsFile::open();
    ASSERT_TRUE(none);
    none->write("LastCompleteRun", "daily.twc.MasterFolder", "/m");
    none->write("Editor", "ReportSize", "64");
    EXPECT_EQ(none->read("LastCompleteRun", "daily.twc.MasterFolder", ""), "/m");
    EXPECT_EQ(none->writes(), (std::vector<SettingWrite>{{"LastCompleteRun", "daily.twc.MasterFolder", "/m"},
                                                         {"Editor", "ReportSize", "64"}}));

    writeSettingsFile("[Editor]\nReportSize=64\n");
    EXPECT_TRUE(PlainSettingsFile::open());
    // A link, a FIFO (which must not hang the start) and a file QSettings alone reads right.
    std::filesystem::rename(file, dir / "real.ini");
    std::filesystem::create_symlink(dir / "real.ini", file);
    EXPECT_FALSE(PlainSettingsFile::open());
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_FALSE(PlainSettingsFile::open());
    std::filesystem::remove(file);
    writeSettingsFile("[Editor]\nReportSize=64, 65\n");
    EXPECT_FALSE(PlainSettingsFile::open());
    // Without a home the windows tell where the settings went.
    const ScopedEnv home{"HOME", nullptr};
    const ScopedEnv noConfig{"XDG_CONFIG_HOME", nullptr};
    EXPECT_FALSE(PlainSettingsFile::open());
}

} // namespace
} // namespace tarn
