#include "platform/child_program.h"
#include "support/scoped_env.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <string>

namespace tarn {
namespace {

TEST(ChildProgram, GetsItsInputAndFinishesThroughAnInterrupt)
{
    // The interrupt a whole group gets (here sent by the child to itself) waits until the
    // child has done its work.
    const ChildOutcome outcome = runChildProgram(
        "/bin/sh", {"-c", "kill -TERM $$; read line; test \"$line\" = given && exit 7"}, "given\n");
    EXPECT_TRUE(outcome.exited) << outcome.failure;
    EXPECT_EQ(outcome.status, 7);
}

TEST(ChildProgram, SaysWhyItDidNotRun)
{
    const ChildOutcome missing = runChildProgram("/nowhere/program", {}, "");
    EXPECT_FALSE(missing.exited);
    EXPECT_EQ(missing.failure, "No such file or directory");
    const ChildOutcome killed = runChildProgram("/bin/sh", {"-c", "kill -KILL $$"}, "");
    EXPECT_FALSE(killed.exited);
    EXPECT_EQ(killed.failure, "ended by a signal: Killed");
}

// ---- A program a file is handed to ------------------------------------------------------------

namespace test_handover {

// A folder of the test's own holding one executable script.
struct ScriptFolder {
    ScriptFolder(const std::string& name, const std::string& body) : path(dir / name)
    {
        tarn::test::writeFile(path, "#!/bin/sh\n" + body + "\n", 1'700'000'000, 0755);
    }
    tarn::test::TempDir dir;
    std::string path;
};

struct HandOverCase {
    const char* name;
    const char* body;
    bool taken;
};

class HandOver : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(HandOver, FailsOnlyWhenTheProgramSaysSoWithinTheWait)
{
    const ScriptFolder script("opener", GetParam().body);
    int waits = 0;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(handOverToProgram(script.path, {"file"}, {}, 300, [&waits] { ++waits; }), GetParam().taken);
    // A program that stays (an editor) is left to run once the wait is over.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_GT(waits, 0);
    // What still runs is ended here, by the process id it wrote.
    if (const std::string pid = tarn::test::readFile(script.path + ".pid"); !pid.empty())
        ::kill(std::stoi(pid), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Table, HandOver,
                         ::testing::Values(HandOverCase{"EndsWithZero", "exit 0", true},
                                           HandOverCase{"NoProgramForTheFile", "exit 3", false},
                                           HandOverCase{"EndedByASignal", "kill -KILL $$", false},
                                           HandOverCase{"StillAtWork", "echo $$ > \"$0.pid\"; exec sleep 30", true},
                                           HandOverCase{"FailsAfterTheWait", "echo $$ > \"$0.pid\"; sleep 1; exit 3", true}),
                         [](const ::testing::TestParamInfo<HandOverCase>& param) { return std::string(param.param.name); });

TEST(HandOverTo, AProgramFromThePathGetsItsArgumentsAsTheyAreInItsFolder)
{
    const ScriptFolder script("fake-opener", "pwd > \"$0.out\"; printf '%s\\n' \"$@\" >> \"$0.out\"");
    tarn::test::TempDir work;
    const tarn::test::ScopedEnv path("PATH", (script.dir.path() + ":/usr/bin:/bin").c_str());
    EXPECT_TRUE(handOverToProgram("fake-opener", {"a b; touch pwned", "$(x)"}, work.path(), 3000, {}));
    EXPECT_EQ(tarn::test::readFile(script.path + ".out"), work.path() + "\na b; touch pwned\n$(x)\n");
}

TEST(HandOverTo, NothingWhereNoProgramIsFound)
{
    const ScriptFolder script("fake-opener", "exit 0");
    // An empty entry of the PATH would be the working folder: never looked in.
    const tarn::test::ScopedEnv path("PATH", ":/nowhere");
    EXPECT_FALSE(handOverToProgram("fake-opener", {}, script.dir.path(), 300, {}));
    EXPECT_FALSE(handOverToProgram("/nowhere/opener", {}, {}, 300, {}));
    EXPECT_FALSE(handOverToProgram(script.dir.path(), {}, {}, 300, {}));   // a folder
}

} // namespace test_handover

} // namespace
} // namespace tarn
