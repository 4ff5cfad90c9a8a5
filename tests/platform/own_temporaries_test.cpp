#include "platform/own_temporaries.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace tarn {
namespace {

TEST(OwnTemporaries, EveryNameTheProgramMakesIsRecognised)
{
    for (const std::uint64_t pid : {std::uint64_t{1}, std::uint64_t{4242}, std::uint64_t{4'194'304}, UINT64_MAX}) {
        for (const std::uint64_t counter : {std::uint64_t{1}, std::uint64_t{10}, std::uint64_t{999'999}, UINT64_MAX})
            EXPECT_TRUE(isOwnTemporaryName(ownTemporaryName(pid, counter))) << ownTemporaryName(pid, counter);
    }
    EXPECT_EQ(ownTemporaryName(4242, 7), ".tw32~4242-7");
}

TEST(OwnTemporaries, NoUsersNameIsTakenForOne)
{
    for (const char* name : {
             ".tw32~notes",           // a user's own note beside the pattern
             ".tw32~",                // the prefix alone
             ".tw32~4242",            // no counter
             ".tw32~4242-",           // an empty counter
             ".tw32~-7",              // an empty process id
             ".tw32~4242-7.txt",      // something after the counter
             ".tw32~4242-7-1",        // a second counter
             ".tw32~42a-7",           // a letter in a number
             ".tw32~4242--7",         // two dashes
             ".tw32~0-1",             // leading zeros never come from a number
             ".tw32~4242-07",
             ".tw32~ 4242-7",
             ".TW32~4242-7",          // letter case counts
             "tw32~4242-7",           // without the dot
             "x.tw32~4242-7",
             ".tw32~4242-7 ",
             ".tw32~123456789012345678901-1",   // more digits than any number of ours
             "",
         })
        EXPECT_FALSE(isOwnTemporaryName(name)) << '"' << name << '"';
    EXPECT_FALSE(isOwnTemporaryName(std::string_view(".tw32~1-1\0x", 11)));
}

// A temporary of a run at work now is its copy in flight; one of an ended process is a leftover.
TEST(OwnTemporaries, OnlyThoseOfEndedProcessesAreLeftovers)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(isLeftoverTemporary(ownTemporaryName(static_cast<std::uint64_t>(child), 1)));
    EXPECT_TRUE(isLeftoverTemporary(ownTemporaryName(static_cast<std::uint64_t>(::getpid()), 2)));
    EXPECT_FALSE(isLeftoverTemporary(ownTemporaryName(static_cast<std::uint64_t>(::getppid()), 3)));
    EXPECT_FALSE(isLeftoverTemporary(".tw32~notes"));
}

} // namespace
} // namespace tarn
