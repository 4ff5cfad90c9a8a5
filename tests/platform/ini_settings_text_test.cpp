// The settings file is the program's own, and was QSettings' before: every file QSettings wrote
// must read the same, and every file written must read the same in QSettings. Where the tools are
// built, QSettings itself (the probe) answers beside the expected values.
#include "platform/ini_settings_text.h"
#include "platform/settings_store.h"

#include "support/child_output.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tarn {
namespace {

using test::ScopedEnv;
using Texts = std::map<std::string, std::string>;   // whole key -> text

// One setting to store. The same list of these goes to IniSettingsText::set and, through
// qtWritten, to QSettings, so both writers work from equal input in equal order.
struct Write {
    std::string section;
    std::string key;
    std::string value;
};

#ifdef TARN_QSETTINGS_PROBE_PATH
// What QSettings reads from the file: each key and its text ("<invalid>": no value).
Texts qtRead(const std::string& file)
{
    // execl returns only when it fails. On success the probe replaces the child, and what it
    // prints comes back as output.text.
    const test::ChildOutput output = test::outputOfChild([&file] {
        ::execl(TARN_QSETTINGS_PROBE_PATH, TARN_QSETTINGS_PROBE_PATH, "read", file.c_str(), nullptr);
    });
    Texts texts;
    std::vector<std::string> fields;
    // The probe ends each field with a NUL, since keys and values may hold line ends themselves.
    // "S/a\0x\0" gives the fields "S/a" and "x"; anything after the last NUL is dropped.
    for (std::size_t at = 0, end; (end = output.text.find('\0', at)) != std::string::npos; at = end + 1)
        fields.push_back(output.text.substr(at, end - at));
    // Fields come in pairs of key and text. Adding 2 on the left, rather than subtracting from
    // size(), keeps the unsigned arithmetic right for an empty list, and an odd last field is
    // passed over.
    for (std::size_t at = 0; at + 2 <= fields.size(); at += 2)
        texts[fields[at]] = fields[at + 1];
    // A failure becomes a key that no expected map holds, so the caller's comparison fails and
    // names the cause.
    if (!output.succeeded)
        texts["<probe failed>"] = "";
    return texts;
}

// The file QSettings writes for these writes into an empty file.
std::string qtWritten(const test::TempDir& dir, const std::vector<Write>& writes)
{
    // Three fields for each write, each ended by a NUL: {"Sec", "B", "5"} adds the eight bytes
    // "Sec\0B\0" "5\0". Adding the character '\0' to a std::string appends it; a literal "\0"
    // would append nothing.
    std::string input;
    for (const Write& write : writes)
        input += write.section + '\0' + write.key + '\0' + write.value + '\0';
    const std::string inputFile = dir / "qt-input";
    const std::string file = dir / "qt-written.ini";
    test::writeFile(inputFile, input);
    // The path is the same for each call with this folder, and QSettings would merge into a file
    // left there. Removing a file that does not exist is no error.
    std::filesystem::remove(file);
    const test::ChildOutput output = test::outputOfChild([&] {
        // The probe takes its writes from standard input, so the input file must be complete
        // before the child starts.
        const int fd = ::open(inputFile.c_str(), O_RDONLY);
        ::dup2(fd, STDIN_FILENO);
        ::execl(TARN_QSETTINGS_PROBE_PATH, TARN_QSETTINGS_PROBE_PATH, "write", file.c_str(), nullptr);
    });
    return output.succeeded ? test::readFile(file) : "<probe failed>";
}
#endif

// Each text is parsed here and, where the probe is built, read by QSettings too, against one
// expected map. A wrong expectation therefore shows up even if the parser agrees with it.
TEST(IniSettingsText, ReadsEveryFileAsQSettingsReadsIt)
{
    struct Case {
        const char* name;
        std::string text;
        Texts expected;   // every key QSettings finds, with its text
    };
    // Numbers in the texts are character codes, while the expected values are UTF-8. %FC is
    // U+00FC, so C3 BC; %UD83D%UDE00 is a surrogate pair for U+1F600, so F0 9F 98 80; \x263a gives
    // E2 98 BA; \101 is octal 65, "A". Lists and @Rect have no text of their own and read as
    // empty, not as missing. Literals such as "\x01" "a" are split because C++ would otherwise
    // take the "a" into the hex escape.
    const std::vector<Case> cases = {
        {"keys before a section and in [General]", "top=1\n[General]\nsecond=2\n[S]\nk=v\n",
         {{"top", "1"}, {"second", "2"}, {"S/k", "v"}}},
        {"escaped keys and sections, one section twice", "[A%62]\nc%20d=1\n[S]\na\\b=2\n[Ab]\ne=3\n",
         {{"Ab/c d", "1"}, {"S/a/b", "2"}, {"Ab/e", "3"}}},
        {"keys by number and as UTF-8", "[S]\nj%FCrgen=1\n%U20AC%UD83D%UDE00=2\nj\xC3\xBCrgen2=3\n",
         {{"S/j\xC3\xBCrgen", "1"}, {"S/\xE2\x82\xAC\xF0\x9F\x98\x80", "2"}, {"S/j\xC3\xBCrgen2", "3"}}},
        {"a quoted value with escapes and separators", "[S]\nk=\"a;b,c \\\"d\\\" \"\n",
         {{"S/k", "a;b,c \"d\" "}}},
        {"the escapes QSettings writes",
         "[S]\na=\\a\\b\\f\\n\\r\\t\\v\\\\\nb=ctl\\x1\\x61\nd=\\x1f\n",
         {{"S/a", "\a\b\f\n\r\t\v\\"}, {"S/b", "ctl\x01" "a"}, {"S/d", "\x1F"}}},
        {"escapes by number written by hand", "[S]\na=\\x263a\nb=\\101\nc=\\x41\\x4142\n",
         {{"S/a", "\xE2\x98\xBA"}, {"S/b", "A"}, {"S/c", "A\xE4\x85\x82"}}},
        {"a doubled at, an empty value, no last line end", "[S]\na=@@x\nb=\nc=\"\"",
         {{"S/a", "@x"}, {"S/b", ""}, {"S/c", ""}}},
        {"comments, blanks, Windows line ends and a byte-order mark",
         "\xEF\xBB\xBF; mine\r\n[S]\r\n k = v ;c\r\nq=\"a;b\" ;c\r\n\r\nt=a\tb\t\r\n",
         {{"S/k", "v"}, {"S/q", "a;b"}, {"S/t", "a\tb"}}},
        {"lines continued, a quote over a line end",
         "[S]\na=x\\\n  y\nb=a\\\r\nb\nc=\"open\nd=2\"\n",
         {{"S/a", "x  y"}, {"S/b", "ab"}, {"S/c", "open\nd=2"}}},
        {"typed values", "[S]\na=@ByteArray(abc)\nb=@Invalid()\nc=@String(s)\nd=@foo\ne=@Rect(1 2 3 4)\n",
         {{"S/a", "abc"}, {"S/b", "<invalid>"}, {"S/c", "s"}, {"S/d", "@foo"}, {"S/e", ""}}},
        {"lists", "[S]\na=x, y\nb=\"x,y\",z\nc=a,\n", {{"S/a", ""}, {"S/b", ""}, {"S/c", ""}}},
        {"general in small letters, the escaped General",
         "[general]\nk=v\n[%General]\nk=w\n", {{"k", "v"}, {"General/k", "w"}}},
        {"a key given twice, in either case", "[S]\nk=1\nK=3\n[S]\nk=2\n", {{"S/k", "2"}, {"S/K", "3"}}},
        {"a line without a value, a hash, text after a section, an open section",
         "[S] x\nk\n#h=1\n[T\nk=w\n", {{"S/#h", "1"}, {"T/k", "w"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IniSettingsText parsed = IniSettingsText::parse(c.text);
        // find gives nothing for @Invalid() as it does for an absent key; value_or turns that into
        // the mark the probe prints, so one expected map serves both readers.
        for (const auto& [key, value] : c.expected)
            EXPECT_EQ(parsed.find(key).value_or("<invalid>"), value) << key;
        // An absent key must differ from a key with an empty value, which is found as "".
        EXPECT_EQ(parsed.find("S/missing"), std::nullopt);
#ifdef TARN_QSETTINGS_PROBE_PATH
        test::TempDir dir;
        test::writeFile(dir / "file.ini", c.text);
        // The whole maps are compared, so a key that QSettings finds and the case does not list
        // fails here too.
        EXPECT_EQ(qtRead(dir / "file.ini"), c.expected);
#endif
    }
}

// Checks both directions: the text made here must equal QSettings' file byte for byte, and each
// reader must get the original values back from it.
TEST(IniSettingsText, WritesWhatQSettingsWritesAndReadsItBack)
{
    // Keys and values as the program writes them: names of condition files and folders, the
    // mounts one per line, and every character QSettings escapes or quotes.
    const std::vector<Write> writes = {
        {"LastCompleteRun", "(no file).MasterFolder", "/media/usb disk/master"},
        {"LastCompleteRun", "daily.twc.MasterMounts", "./photos\n./music\n"},
        {"LastCompleteRun", "daily.twc.BackupVolume", "dev:254:0 /"},
        {"LastCompleteRun", "j\xC3\xBCrgen.twc.MasterFolder", "/home/j\xC3\xBCrgen"},
        {"LastCompleteRun", "\xE2\x82\xAC \xF0\x9F\x98\x80.twc.MasterFolder", "\xE2\x82\xAC"},
        {"LastCompleteRun", "\xEF\xBF\xBD.twc.MasterFolder", "\xF0\x9F\x98\x80"},
        {"LastCompleteRun", "a=b;c,d\\e%f[g]\"h.twc.BackupFolder", "x"},
        {"LastCompleteRun", "empty.twc.MasterMounts", ""},
        {"Editor", "FileName", " leading and trailing "},
        {"Editor", "Arguments", "a, b; c"},
        {"Editor", "Quotes", "say \"hi\" \\ back\\slash\ttab"},
        {"Editor", "Controls", "\x01" "f\x01" "g\x7F\x1F"},
        {"Editor", "At", "@at the start"},
        {"Editor", "Typed", "@ByteArray(x)"},
        {"Editor", "Equals", "=x=y"},
        {"Editor", "Hash", "#not a comment [x]"},
        {"Mirroring", "RemovalLimitPercent", "50"},
        {"", "TopLevel", "1"},
        {"general", "Lower", "2"},
        {"A b", "K", "3"},
        {"Sec", "a/b", "4"},
        {"Sec", "B", "5"},
        {"Sec", "_", "6"},
    };
    IniSettingsText written;
    Texts expected;
    for (const Write& write : writes) {
        written.set(wholeSettingsKey(write.section, write.key), write.value);
        expected[wholeSettingsKey(write.section, write.key)] = write.value;
    }
    // A section spelt "general" is written as QSettings writes it, and read back as "General".
    expected.erase("general/Lower");
    expected["General/Lower"] = "2";
    const std::string text = written.text();
    const IniSettingsText reread = IniSettingsText::parse(text);
    // An optional is compared with a string here, so a key that was not found fails just as a
    // wrong value does.
    for (const auto& [key, value] : expected)
        EXPECT_EQ(reread.find(key), value) << key;
    // Keys without a section come first, under [General], although TopLevel was set late in the
    // list. The blank in "A b" is written as %20.
    EXPECT_THAT(text, ::testing::StartsWith("[General]\nTopLevel=1\n\n[A%20b]\nK=3\n\n[Editor]\n"));
    // Keys are ordered by byte value, not alphabetically: B is 0x42, _ is 0x5F, a is 0x61. The
    // slash inside a key becomes a backslash. The section set as "general" follows [Sec] because
    // small g sorts after capital S.
    EXPECT_THAT(text, ::testing::HasSubstr("\n\n[Sec]\nB=5\n_=6\na\\b=4\n\n[%General]\nLower=2\n"));
#ifdef TARN_QSETTINGS_PROBE_PATH
    test::TempDir dir;
    EXPECT_EQ(text, qtWritten(dir, writes));
    test::writeFile(dir / "ours.ini", text);
    EXPECT_EQ(qtRead(dir / "ours.ini"), expected);
#endif
}

TEST(IniSettingsText, KeepsTheFilesOrderAndWhatItDidNotChange)
{
    // Sections stay where the file had them, new ones follow by name; a list and a typed value
    // nobody changed are written back as they stood.
    IniSettingsText text = IniSettingsText::parse(
        "; mine\n[Zed]\nk=1\n[Alpha]\nlist=a, b\ntyped=@Rect(1 2 3 4)\nz=1\na=\"x;y\"\n");
    text.set("Beta/k", "new");
    text.set("Zed/k", "2");
    // Only the sections keep the file's order. Within [Alpha] the keys come out sorted, so a moves
    // before list, and the comment line is not written back.
    EXPECT_EQ(text.text(), "[Zed]\nk=2\n\n[Alpha]\na=\"x;y\"\nlist=a, b\ntyped=@Rect(1 2 3 4)\nz=1\n\n"
                           "[Beta]\nk=new\n");
    // With no keys there is no [General] header either.
    EXPECT_EQ(IniSettingsText().text(), "");
}

// The store over a settings file of a temporary home.
class SettingsFileStore : public ::testing::Test {
protected:
    // Declared first because the members below are initialised from it, and members are
    // initialised in order of declaration.
    test::TempDir dir;
    const ScopedEnv home{"HOME", dir.path().c_str()};
    // With this and HOME both inside the temporary folder, the tests stay away from the settings
    // of the user who runs them.
    const ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    const std::string file = dir / "config/TarnWk32/TarnWk32.ini";

    std::vector<std::string> folderNames()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "config/TarnWk32"))
            names.push_back(entry.path().filename());
        // directory_iterator gives entries in no fixed order, so the names are sorted before they
        // are compared with a list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(SettingsFileStore, SavesOnlyWhatItChangedIntoTheFileAsItIsThen)
{
    // No folder yet: the first save makes it, with a file of the umask's rights.
    {
        IniSettingsStore first;
        // A key that is absent gives the caller's default, and the write below is visible to read
        // before any sync.
        EXPECT_EQ(first.read("Editor", "ReportSize", "512"), "512");
        first.write("Editor", "ReportSize", "64");
        EXPECT_EQ(first.read("Editor", "ReportSize", "512"), "64");
        ASSERT_TRUE(first.sync());
    }
    EXPECT_EQ(test::readFile(file), "[Editor]\nReportSize=64\n");
    // umask can be read only by setting it, so it is set to 0 and put straight back. With a mask
    // of 022 the new file must have 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // Rights that differ from the default, so that the check after the later saves can tell kept
    // rights from newly made ones.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);

    // Two stores read the file; each saves its own key, and the other's stays.
    IniSettingsStore one;
    // Both stores must exist before either saves; otherwise the second would already have read the
    // first one's key and the merge would go untested.
    IniSettingsStore other;
    one.write("MainForm", "Top", "100");
    other.write("MainForm", "Left", "200");
    other.write("Editor", "ReportSize", "128");
    ASSERT_TRUE(one.sync());
    // By now the file holds Top=100, which this store has never read. Writing out its own view
    // would lose that key, so it has to apply just its two changes to the file's present content.
    ASSERT_TRUE(other.sync());
    EXPECT_EQ(test::readFile(file), "[Editor]\nReportSize=128\n\n[MainForm]\nLeft=200\nTop=100\n");
    EXPECT_EQ(one.read("MainForm", "Left", ""), "");   // read when it was made ...
    one.write("MainForm", "Top", "101");
    ASSERT_TRUE(one.sync());
    EXPECT_EQ(one.read("MainForm", "Left", ""), "200");   // ... and when it saved
    EXPECT_EQ(one.read("Editor", "ReportSize", ""), "128");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    // The lock file stays after a save, but no temporary does.
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"TarnWk32.ini", "TarnWk32.ini.lck"}));
}

// Four threads, each with its own store, make 100 saves to one file. Each save reads, merges and
// replaces the whole file, so two that overlapped without a lock would drop a key.
TEST_F(SettingsFileStore, TwoWritersAtOnceLoseNothing)
{
    constexpr int kWriters = 4;
    constexpr int kKeys = 25;
    std::vector<std::thread> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        // The number is captured by value, because the loop changes its variable while the threads
        // run.
        writers.emplace_back([writer] {
            IniSettingsStore store;
            for (int key = 0; key < kKeys; ++key) {
                store.write("W" + std::to_string(writer), "K" + std::to_string(key), std::to_string(key));
                EXPECT_TRUE(store.sync());
            }
        });
    }
    // The check below needs all saves finished, and destroying a thread that was not joined would
    // end the program.
    for (std::thread& writer : writers)
        writer.join();
    IniSettingsStore after;
    for (int writer = 0; writer < kWriters; ++writer) {
        for (int key = 0; key < kKeys; ++key) {
            // The fallback "lost" is no number, so a missing key cannot pass for a stored one.
            EXPECT_EQ(after.read("W" + std::to_string(writer), "K" + std::to_string(key), "lost"),
                      std::to_string(key));
        }
    }
}

// The file made immutable, so that the rename over it fails while the folder takes the
// temporary; undone however the test ends.
class ImmutableFile {
public:
    // A read-only descriptor is enough for the flag calls, and the destructor uses the same one to
    // undo the change.
    explicit ImmutableFile(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        int flags = 0;
        // The present flags are read first so that the others are kept when the new one is added.
        // m_set becomes true only if each step worked; setting this flag needs a privilege and a
        // file system that supports it.
        m_set = m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0
                && (flags |= FS_IMMUTABLE_FL, ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0);
    }
    // An immutable file cannot be deleted, even by root, so leaving the flag on would also keep
    // the temporary folder from being cleared away.
    ~ImmutableFile()
    {
        int flags = 0;
        if (m_set && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            (void)::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would clear the flag early and close the same descriptor twice.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    [[nodiscard]] bool set() const { return m_set; }

private:
    // -1 if the file could not be opened; the destructor then closes nothing.
    int m_fd;
    bool m_set = false;
};

TEST_F(SettingsFileStore, AFailedRenameLeavesTheOldFileAndKeepsTheChange)
{
    test::makeFolder(dir / "config/TarnWk32");
    test::writeFile(file, "[Editor]\nReportSize=64\n");
    // Made while the file can still be replaced, so the failure below comes from the save alone.
    IniSettingsStore store;
    store.write("Editor", "ReportSize", "128");
    {
        // Lives only to the end of this block; the second sync further down relies on the flag
        // being gone by then.
        const ImmutableFile immutable(file);
        if (!immutable.set())
            GTEST_SKIP() << "the file system or this user cannot make a file immutable";
        EXPECT_FALSE(store.sync());
        EXPECT_EQ(test::readFile(file), "[Editor]\nReportSize=64\n");
        // The failed save must also remove the temporary it had written.
        EXPECT_EQ(folderNames(), (std::vector<std::string>{"TarnWk32.ini", "TarnWk32.ini.lck"}));
    }
    // The change is still pending after the failure, so the next sync saves it without a second
    // write.
    EXPECT_EQ(store.read("Editor", "ReportSize", ""), "128");
    EXPECT_TRUE(store.sync());
    EXPECT_EQ(test::readFile(file), "[Editor]\nReportSize=128\n");
}

TEST_F(SettingsFileStore, ReadsAndKeepsAFileQSettingsWrote)
{
    // A file of the windows' QSettings with what only it wrote: the program changes one key
    // and leaves the rest as QSettings would.
    test::makeFolder(dir / "config/TarnWk32");
    test::writeFile(file, "[General]\nlist=a, b\n\n[LastCompleteRun]\nj%FCrgen.twc.MasterFolder=/home/j\\x1\n\n"
                          "[MainForm]\nTop=9000\n");
    {
        IniSettingsStore store;
        EXPECT_EQ(store.read("LastCompleteRun", "j\xC3\xBCrgen.twc.MasterFolder", ""), "/home/j\x01");
        // No sync follows: the store saves its pending change when it is destroyed, which is why
        // the block ends before the file is checked.
        store.write("MainForm", "Top", "1");
    }
    // The \x1 was decoded for read, yet it is written back in its old spelling, as is the list.
    // Only Top differs from the text above.
    EXPECT_EQ(test::readFile(file), "[General]\nlist=a, b\n\n[LastCompleteRun]\nj%FCrgen.twc.MasterFolder=/home/j\\x1\n\n"
                                    "[MainForm]\nTop=1\n");
}

} // namespace
} // namespace tarn
