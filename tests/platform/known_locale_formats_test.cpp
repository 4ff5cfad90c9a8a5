// The locale's formats come from the table the program keeps; where the tools are built, each
// environment's answer is compared with Qt's own, which the windows once asked.
#include "platform/known_locale_formats.h"
#include "platform/locale_formats.h"

#include "support/child_output.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace tarn {
namespace {

using test::ScopedEnv;

#ifdef TARN_LOCALE_TABLE_GENERATOR_PATH
// What Qt's system locale gives under this process's environment, as the generator's --system
// prints it. Qt reads the system locale once per process, so each environment takes a child.
std::string qtAnswer()
{
    const test::ChildOutput answer = test::outputOfChild([] {
        const char* program = TARN_LOCALE_TABLE_GENERATOR_PATH;
        ::execl(program, program, "--system", nullptr);
    });
    return answer.succeeded ? answer.text : "child failed: " + answer.text;
}
#endif

[[maybe_unused]] std::string lineOf(const LocaleFormats& formats)
{
    return formats.shortDate + '\t' + formats.longTime + '\t' + formats.decimalPoint + '\t' +
           formats.amText + '\t' + formats.pmText + '\n';
}

struct Environment {
    const char* name;
    const char* lcAll;
    const char* lcTime;
    const char* lcNumeric;
    const char* lang;
    const char* language;
    const char* lcMessages;
};

// The variables that could touch the answer; null unsets one.
const Environment environments[] = {
    // name, LC_ALL, LC_TIME, LC_NUMERIC, LANG, LANGUAGE, LC_MESSAGES
    {"nothing set", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {"LANG empty", nullptr, nullptr, nullptr, "", nullptr, nullptr},
    {"C", nullptr, nullptr, nullptr, "C", nullptr, nullptr},
    {"POSIX", nullptr, nullptr, nullptr, "POSIX", nullptr, nullptr},
    {"C.UTF-8", nullptr, nullptr, nullptr, "C.UTF-8", nullptr, nullptr},
    {"US English, 12 hours", nullptr, nullptr, nullptr, "en_US.UTF-8", nullptr, nullptr},
    {"German", nullptr, nullptr, nullptr, "de_DE.UTF-8", nullptr, nullptr},
    {"French, utf8 spelling", nullptr, nullptr, nullptr, "fr_FR.utf8", nullptr, nullptr},
    {"Japanese", nullptr, nullptr, nullptr, "ja_JP.UTF-8", nullptr, nullptr},
    {"Arabic, non-ASCII decimal", nullptr, nullptr, nullptr, "ar_EG.UTF-8", nullptr, nullptr},
    {"Korean, AM/PM before", nullptr, nullptr, nullptr, "ko_KR.UTF-8", nullptr, nullptr},
    {"Hong Kong, AP glued", nullptr, nullptr, nullptr, "zh_HK.UTF-8", nullptr, nullptr},
    {"Hindi, lower-case am/pm", nullptr, nullptr, nullptr, "hi_IN", nullptr, nullptr},
    {"LC_ALL over everything",
     "ja_JP.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", nullptr, nullptr},
    {"LC_ALL empty counts unset", "", nullptr, nullptr, "de_DE.UTF-8", nullptr, nullptr},
    {"LC_TIME, LC_NUMERIC apart",
     nullptr, "en_US.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", nullptr, nullptr},
    {"LC_TIME alone", nullptr, "ko_KR.UTF-8", nullptr, "de_DE.UTF-8", nullptr, nullptr},
    {"LC_NUMERIC empty", nullptr, nullptr, "", "de_DE.UTF-8", nullptr, nullptr},
    {"LANGUAGE and LC_MESSAGES",
     nullptr, nullptr, nullptr, "en_US.UTF-8", "fr", "ja_JP.UTF-8"},
    {"unknown LC_MESSAGES", nullptr, nullptr, nullptr, "en_US.UTF-8", nullptr, "xx_YY"},
    // Spellings the table lacks:
    {"unknown LANG", nullptr, nullptr, nullptr, "xx_YY.UTF-8", nullptr, nullptr},
    {"unknown spelling", nullptr, nullptr, nullptr, "de_DE.UTF-8@euro", nullptr, nullptr},
    {"unknown LC_ALL", "en_US.UTF8", nullptr, nullptr, "en_US.UTF-8", nullptr, nullptr},
    {"unknown LC_NUMERIC only",
     nullptr, "en_US.UTF-8", "de_AT.ISO-8859-1", "en_US.UTF-8", nullptr, nullptr},
    {"a language alone", nullptr, nullptr, nullptr, "de", nullptr, nullptr},
    {"an unknown country of a known language", nullptr, nullptr, nullptr, "fr_XX.UTF-8", nullptr, nullptr},
};

TEST(KnownLocaleFormats, AnswerAsQtDoes)
{
#ifndef TARN_LOCALE_TABLE_GENERATOR_PATH
    GTEST_SKIP() << "the tools, which ask Qt, are built only with the windows";
#else
    for (const Environment& e : environments) {
        SCOPED_TRACE(e.name);
        const ScopedEnv all("LC_ALL", e.lcAll), time("LC_TIME", e.lcTime),
            numeric("LC_NUMERIC", e.lcNumeric), lang("LANG", e.lang),
            language("LANGUAGE", e.language), messages("LC_MESSAGES", e.lcMessages);
        EXPECT_EQ(lineOf(readLocaleFormats()), qtAnswer());
    }
#endif
}

// Spellings the table lacks are brought down to the locale's name, then to its language.
TEST(KnownLocaleFormats, OtherSpellingsFindTheirLocale)
{
    const std::pair<const char*, const char*> cases[] = {
        // name, its short date (null: not known)
        {"de_DE.UTF-8", "dd.MM.yy"},  {"de_DE.UTF-8@euro", "dd.MM.yy"}, {"de_DE@euro", "dd.MM.yy"},
        {"de", "dd.MM.yy"},           {"de_XX.UTF-8", "dd.MM.yy"},      {"en_US.UTF8", "M/d/yy"},
        {"C", "d MMM yyyy"},          {"xx_YY.UTF-8", nullptr},         {"", nullptr},
    };
    for (const auto& [name, shortDate] : cases) {
        SCOPED_TRACE(name);
        const std::optional<LocaleFormats> found = knownLocaleFormats(name);
        ASSERT_EQ(found.has_value(), shortDate != nullptr);
        if (found) {
            EXPECT_EQ(found->shortDate, shortDate);
        }
    }
}

// Qt's answers themselves, so that a child that printed the same wrong line would not pass, and
// the checked-in table is tested where Qt is not there at all.
TEST(KnownLocaleFormats, EachFormatComesFromItsCategory)
{
    const ScopedEnv all("LC_ALL", nullptr), time("LC_TIME", "en_US.UTF-8"),
        numeric("LC_NUMERIC", "de_DE.UTF-8"), lang("LANG", "ja_JP.UTF-8");
    const LocaleFormats read = readLocaleFormats();
    EXPECT_EQ(read.shortDate, "M/d/yy");
    EXPECT_EQ(read.longTime, "h:mm:ss AP");
    EXPECT_EQ(read.amText, "AM");
    EXPECT_EQ(read.decimalPoint, ',');
    const ScopedEnv unknown("LC_TIME", "xx_YY.UTF-8");
    EXPECT_EQ(readLocaleFormats().shortDate, "d MMM yyyy");   // C's
}

} // namespace
} // namespace tarn
