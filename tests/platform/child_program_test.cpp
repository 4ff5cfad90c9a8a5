#include "platform/child_program.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace tarn
