/*
 * Checks that a path, which is any bytes but NUL, survives the trip into a QString and back.
 * pathToText must take whatever the file system holds, valid UTF-8 or not, and textToPath must
 * return the same bytes, or nothing for a text that no path can give. visiblePathText serves
 * display only and writes the odd parts in angle brackets. The tests go from named cases through
 * exhaustive pairs and random strings to a real text box.
 */
#include "ui/qt_path_text.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace tarn {
namespace {

struct PathCase {
    const char* name;
    std::string bytes;
    bool utf8;   // valid UTF-8: the text reads as the characters themselves
};

// GoogleTest finds this by its name and prints the case name in failures instead of the raw bytes
// of the struct.
void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.name;
}

// The invalid rows break UTF-8 in different ways: stray bytes, cut sequences, an overlong form, a
// surrogate, and a value past U+10FFFF. The last row passes its length, 8, which is the three
// characters of "/a/" and five control characters.
const PathCase kPathCases[] = {
    {"Ascii", "/home/ann/My Data", true},
    {"Japanese", "/media/バックアップ/日本語", true},
    {"OutsideTheBasicPlane", "/srv/\xF0\x9F\x93\x81 files", true},
    {"Latin1Byte", "/media/backup\xE9", false},
    {"Latin1BeforeAscii", "/media/caf\xE9/sub", false},
    {"Latin1PairThatIsNoSequence", "/a/\xE9\xE9", false},
    {"TruncatedAtTheEnd", "/a/\xE6\x97", false},
    {"TruncatedBeforeAscii", "/a/\xE6\x97x", false},
    {"Overlong", "/a/\xC0\xAF", false},
    {"EncodedSurrogate", "/a/\xED\xA0\x80", false},
    {"BeyondUnicode", "/a/\xF4\x90\x80\x80", false},
    {"LoneContinuation", "/a/\x80\xBF", false},
    {"FfAndFe", "/a/\xFF\xFE", false},
    {"ControlCharacters", std::string("/a/\t\x1B\x7F\r\n", 8), true},
};

class PathTextCases : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathTextCases, EveryPathComesBackByteForByte)
{
    const PathCase& c = GetParam();
    const QString text = pathToText(c.bytes);
    // textToPath gives an optional, so this fails for a refused text as well as for wrong bytes.
    EXPECT_EQ(textToPath(text), c.bytes);
    if (c.utf8)
        EXPECT_EQ(text, QString::fromUtf8(c.bytes.data(), static_cast<qsizetype>(c.bytes.size())));
    else
        EXPECT_NE(text.toStdString(), c.bytes);   // Qt's own conversion would lose the byte
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PathTextCases, ::testing::ValuesIn(kPathCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PathText, EveryShortByteStringComesBack)
{
    // Starts at 1 because a path cannot hold NUL; this makes 255 × 255 = 65,025 pairs.
    for (int first = 1; first < 256; ++first) {
        for (int second = 1; second < 256; ++second) {
            const std::string bytes{static_cast<char>(first), static_cast<char>(second)};
            ASSERT_EQ(textToPath(pathToText(bytes)), bytes) << first << " " << second;
        }
    }
    // The fixed seed makes a failure at a given index repeatable. Lengths run from 1 to 7, enough
    // for the three- and four-byte sequences that pairs cannot form.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(1 + random() % 7, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(1 + random() % 255);
        ASSERT_EQ(textToPath(pathToText(bytes)), bytes) << i;
    }
}

TEST(PathText, ATextBoxKeepsTheBytesThroughEditing)
{
    QLineEdit box;
    box.setText(pathToText("/media/backup\xE9"));
    box.setFocus();
    // Moves the cursor to the end without selecting, so the typed text is appended and replaces
    // nothing.
    box.end(false);
    QTest::keyClicks(&box, "/sub");
    EXPECT_EQ(textToPath(box.text()), "/media/backup\xE9/sub");
    box.home(false);
    QTest::keyClick(&box, Qt::Key_Delete);
    EXPECT_EQ(textToPath(box.text()), "media/backup\xE9/sub");
}

TEST(PathText, WhatNoPathCanHoldIsRefusedAndShownVisibly)
{
    const QString nul = QStringLiteral("/a") + QChar(u'\0') + QStringLiteral("b");
    const QString loneHigh = QStringLiteral("/a") + QChar(char16_t{0xD83D});
    // A low surrogate just under those that stand for raw bytes, so it must not be turned into a
    // byte.
    const QString lowBelowThePlaceholders = QStringLiteral("/a") + QChar(char16_t{0xDC7F});
    for (const QString& text : {nul, loneHigh, lowBelowThePlaceholders})
        EXPECT_EQ(textToPath(text), std::nullopt) << visiblePathText(text);
    EXPECT_EQ(visiblePathText(nul), "/a<00>b");
    EXPECT_EQ(visiblePathText(loneHigh), "/a<?>");
    EXPECT_EQ(visiblePathText(pathToText("/b\xE9/日本")), "/b<E9>/日本");
}

} // namespace
} // namespace tarn
