// The fuzz target's property, fed a few thousand pseudo-random and mutated files from a fixed
// seed, so that every build checks it without a fuzzing compiler.
#include "../../fuzz/condition_file_property.h"

#include <gtest/gtest.h>

#include <random>

namespace tarn {
namespace {

// Pieces a mutation inserts: the characters and words the reader treats specially.
const std::string_view kTokens[] = {
    "=", "\r\n", "\n", "\r", " ", "*", ";", ":", ".", ",", "-", "+", std::string_view("\0", 1), "\xFF",
    "\xEF\xBB\xBF", "DriveA=", "DriveB=", "UpDate=", "Time=", "Timer=", "DateMode=", "NomalMode=",
    "TrashBox=", "Once=", "yes", "YES", "no", "0", "1", "2.5", "1.5", "0.5", "32767", "99999", "7:5",
    "25:00", "23:59:59", "/home/Ann/My Data",
};

std::string seedText(std::mt19937& random)
{
    MirrorConditions conditions;
    conditions.MirrorMode = random() % 2 == 0 ? JobMode::Mirroring : JobMode::BackUp;
    conditions.AllFiles = random() % 2 == 0 ? Selection::AllFiles : Selection::NewerOnly;
    conditions.TimerOn = random() % 2 == 0;
    conditions.DateMode = random() % 2 == 0 ? Schedule::Interval : Schedule::EveryDay;
    conditions.Time = random() % 4 == 0 ? "" : std::to_string(random() % 30) + ":" + std::to_string(random() % 70);
    return conditionFileText(conditions, " /srv/From ", "/srv/To,=x");
}

const std::string_view kKeys[] = {
    "NomalMode", "UpDate", "TrashBox", "Size", "MatchCase", "Report", "ChildDir", "DriveA", "DriveB",
    "Timer", "DateMode", "Once", "Time", "time", " Time ", "XOption",
};

// A line of a key and a value made of a few tokens, as someone editing by hand might write.
std::string keyLine(std::mt19937& random)
{
    std::string line(kKeys[random() % std::size(kKeys)]);
    line += random() % 8 == 0 ? " = " : "=";
    for (int part = static_cast<int>(random() % 4); part > 0; --part)
        line += kTokens[random() % std::size(kTokens)];
    return line + (random() % 2 == 0 ? "\r\n" : "\n");
}

std::string mutated(std::string text, std::mt19937& random)
{
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int step = 0; step < steps; ++step) {
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 6) {
        case 0:
            text.insert(at, kTokens[random() % std::size(kTokens)]);
            break;
        case 1: {
            const std::size_t start = text.rfind('\n', at);
            text.insert(start == std::string::npos ? 0 : start + 1, keyLine(random));
            break;
        }
        case 2:
            text.erase(at, random() % 12);
            break;
        case 3:
            if (at < text.size())
                text[at] = static_cast<char>(random() % 256);
            break;
        case 4: {
            // A line given twice, somewhere else.
            const std::size_t start = text.rfind('\n', at);
            const std::size_t from = start == std::string::npos ? 0 : start + 1;
            const std::string line = text.substr(from, text.find('\n', from) - from + 1);
            text.insert(random() % (text.size() + 1), line);
            break;
        }
        default:
            text += keyLine(random);
            break;
        }
    }
    return text;
}

std::string randomBytes(std::mt19937& random)
{
    std::string text(random() % 200, '\0');
    for (char& c : text)
        c = static_cast<char>(random() % 4 == 0 ? kTokens[random() % 4][0] : static_cast<char>(random() % 256));
    return text;
}

TEST(ConditionFileFuzz, ReadInputsSurviveWritingAndReadingAgain)
{
    std::mt19937 random(20240607);
    constexpr int kInputs = 4000;
    int readFine = 0;
    for (int i = 0; i < kInputs; ++i) {
        const std::string input = i % 4 == 0 ? randomBytes(random) : mutated(seedText(random), random);
        const std::string fault = fuzz::conditionFileRoundTripFault(input);
        ASSERT_EQ(fault, "") << "input " << i << ": " << ::testing::PrintToString(input);
        MirrorConditions conditions;
        if (parseConditionFile(input, conditions).status == ConditionFileStatus::Read)
            ++readFine;
    }
    // The mutations must leave enough files readable for the round trip to be exercised.
    EXPECT_GT(readFine, kInputs / 10);
}

} // namespace
} // namespace tarn
