/*
 * Checks that knownLocaleFormats() gives the formats Qt gives, or nothing at all. One test puts a
 * row of variables into this process, asks the function, then runs the table generator in a child
 * that inherits the same variables, and compares both answers as one tab-separated line. The other
 * checks fixed texts, with a different language for each category.
 */
#include "platform/known_locale_formats.h"

#include "support/child_output.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace tarn {
namespace {

using test::ScopedEnv;

// What readLocaleFormats() reads under this process's environment, as the generator's --system
// prints it. Qt reads the system locale once per process, so each environment takes a child.
std::string qtAnswer()
{
    // The child inherits this process's environment at the moment of the call, so the ScopedEnv
    // objects of the row must still be alive here.
    const test::ChildOutput answer = test::outputOfChild([] {
        // execl() returns only when the program could not be started.
        const char* program = TARN_LOCALE_TABLE_GENERATOR_PATH;
        ::execl(program, program, "--system", nullptr);
    });
    // The prefix keeps a failed child from passing for an answer: the comparison fails and its
    // message shows what the child printed.
    return answer.succeeded ? answer.text : "child failed: " + answer.text;
}

// Puts the fields into the order and separators that the generator prints under --system; a change
// on one side needs the same change on the other.
std::string lineOf(const LocaleFormats& formats)
{
    // The chain starts with a string, so the tabs and the single char decimalPoint are appended as
    // characters and not added up as integers.
    return formats.shortDate + '\t' + formats.longTime + '\t' + formats.decimalPoint + '\t' +
           formats.amText + '\t' + formats.pmText + '\n';
}

// One row of the table below. The rows fill the fields by position and six of them have the same
// pointer type, so swapping two fields here would compile and silently test other variables.
struct Environment {
    const char* name;
    const char* lcAll;
    const char* lcTime;
    const char* lcNumeric;
    const char* lang;
    const char* language;
    const char* lcMessages;
    bool known; // whether the table must answer
};

// The variables that could touch the answer; null unsets one.
const Environment environments[] = {
    // name, LC_ALL, LC_TIME, LC_NUMERIC, LANG, LANGUAGE, LC_MESSAGES, whether the table answers
    {"nothing set", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true},
    {"LANG empty", nullptr, nullptr, nullptr, "", nullptr, nullptr, true},
    {"C", nullptr, nullptr, nullptr, "C", nullptr, nullptr, true},
    {"POSIX", nullptr, nullptr, nullptr, "POSIX", nullptr, nullptr, true},
    {"C.UTF-8", nullptr, nullptr, nullptr, "C.UTF-8", nullptr, nullptr, true},
    {"US English, 12 hours", nullptr, nullptr, nullptr, "en_US.UTF-8", nullptr, nullptr, true},
    {"German", nullptr, nullptr, nullptr, "de_DE.UTF-8", nullptr, nullptr, true},
    {"French, utf8 spelling", nullptr, nullptr, nullptr, "fr_FR.utf8", nullptr, nullptr, true},
    {"Japanese", nullptr, nullptr, nullptr, "ja_JP.UTF-8", nullptr, nullptr, true},
    {"Arabic, non-ASCII decimal", nullptr, nullptr, nullptr, "ar_EG.UTF-8", nullptr, nullptr, true},
    {"Korean, AM/PM before", nullptr, nullptr, nullptr, "ko_KR.UTF-8", nullptr, nullptr, true},
    {"Hong Kong, AP glued", nullptr, nullptr, nullptr, "zh_HK.UTF-8", nullptr, nullptr, true},
    {"Hindi, lower-case am/pm", nullptr, nullptr, nullptr, "hi_IN", nullptr, nullptr, true},
    {"LC_ALL over everything",
     "ja_JP.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", nullptr, nullptr, true},
    {"LC_ALL empty counts unset", "", nullptr, nullptr, "de_DE.UTF-8", nullptr, nullptr, true},
    {"LC_TIME, LC_NUMERIC apart",
     nullptr, "en_US.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8", nullptr, nullptr, true},
    {"LC_TIME alone", nullptr, "ko_KR.UTF-8", nullptr, "de_DE.UTF-8", nullptr, nullptr, true},
    {"LC_NUMERIC empty", nullptr, nullptr, "", "de_DE.UTF-8", nullptr, nullptr, true},
    {"LANGUAGE and LC_MESSAGES",
     nullptr, nullptr, nullptr, "en_US.UTF-8", "fr", "ja_JP.UTF-8", true},
    {"unknown LC_MESSAGES", nullptr, nullptr, nullptr, "en_US.UTF-8", nullptr, "xx_YY", true},
    {"unknown LANG", nullptr, nullptr, nullptr, "xx_YY.UTF-8", nullptr, nullptr, false},
    {"unknown spelling", nullptr, nullptr, nullptr, "de_DE.UTF-8@euro", nullptr, nullptr, false},
    {"unknown LC_ALL", "en_US.UTF8", nullptr, nullptr, "en_US.UTF-8", nullptr, nullptr, false},
    {"unknown LC_NUMERIC only",
     nullptr, "en_US.UTF-8", "de_AT.ISO-8859-1", "en_US.UTF-8", nullptr, nullptr, false},
};

TEST(KnownLocaleFormats, AnswerAsQtDoesOrNotAtAll)
{
    for (const Environment& e : environments) {
        SCOPED_TRACE(e.name);
        // All six are set or unset for each row, so that a variable from the shell that started
        // the test cannot leak in. They live to the end of the loop body, past the call of
        // qtAnswer().
        const ScopedEnv all("LC_ALL", e.lcAll), time("LC_TIME", e.lcTime),
            numeric("LC_NUMERIC", e.lcNumeric), lang("LANG", e.lang),
            language("LANGUAGE", e.language), messages("LC_MESSAGES", e.lcMessages);
        const std::optional<LocaleFormats> known = knownLocaleFormats();
        // A wrong row ends the whole test here, and the rows after it are not tried.
        ASSERT_EQ(known.has_value(), e.known);
        // Where the table declines there is nothing to compare, so no child is started.
        if (known) {
            EXPECT_EQ(lineOf(*known), qtAnswer());
        }
    }
}

// Qt's answers themselves, so that a child that printed the same wrong line would not pass.
TEST(KnownLocaleFormats, EachFormatComesFromItsCategory)
{
    // A mix-up of categories shows in the values: falling back to LANG would give the Japanese
    // date yyyy/MM/dd, and taking the number format from LC_TIME would give a point where German
    // has a comma.
    const ScopedEnv all("LC_ALL", nullptr), time("LC_TIME", "en_US.UTF-8"),
        numeric("LC_NUMERIC", "de_DE.UTF-8"), lang("LANG", "ja_JP.UTF-8");
    const std::optional<LocaleFormats> known = knownLocaleFormats();
    ASSERT_TRUE(known);
    EXPECT_EQ(known->shortDate, "M/d/yy");
    EXPECT_EQ(known->longTime, "h:mm:ss AP");
    EXPECT_EQ(known->amText, "AM");
    EXPECT_EQ(known->decimalPoint, ',');
}

} // namespace
} // namespace tarn
