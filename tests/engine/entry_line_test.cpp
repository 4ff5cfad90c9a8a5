#include "engine/entry_line.h"

#include "core/run.h"
#include "platform/posix_file_system.h"
#include "report/report_writer.h"
#include "support/fixed_clock.h"
#include "support/recording_host.h"
#include "support/temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

using test::readFile;

// A queue that holds every line given to it until it is asked for them, and then hands them to
// the report writer in their order, as the copies in flight do once their copies are made.
class HeldLines final : public CopyQueue {
public:
    void start(Run& /*run*/, QueuedCopy /*copy*/) override {}
    bool queueLine(Run& /*run*/, ReportKind kind, const std::string& text, bool reportOn) override
    {
        if (m_writing)
            return false;
        m_held.push_back(Line{kind, text, reportOn});
        return true;
    }
    void writeLinesBefore(Run& run) override
    {
        if (m_writing)
            return;
        m_writing = true;
        for (const Line& line : m_held)
            WriteReportEntry(run, line.kind, line.text, line.reportOn);
        m_held.clear();
        m_writing = false;
    }
    [[nodiscard]] std::size_t held() const { return m_held.size(); }

private:
    struct Line {
        ReportKind kind;
        std::string text;
        bool reportOn;
    };
    std::vector<Line> m_held;
    bool m_writing = false;
};

struct EntryLineFixture : testing::Test {
    EntryLineFixture()
    {
        program.AppFolder = app.path();
        job.conditions.WriteReport = true;
        WriteReportHeader(run, true, "/data", "/backup");
    }
    void hold()
    {
        run.copies = &queue;
        run.linesWaiting = &queue;
    }
    [[nodiscard]] std::string report() const { return readFile(app / "report.twr"); }

    test::TempDir app;
    PosixFileSystem posix;
    test::RecordingHost host;
    test::FixedClock clock{863'412'720};
    Program program{posix, host, clock};
    Job job;
    HeldLines queue;
    tarn::Run run{program, job};
};

TEST_F(EntryLineFixture, AWalksLineGoesToTheReportAtOnceWhereNoCopiesAreUnderWay)
{
    writeEntryLine(run, ReportKind::PlainLine, "first line", true);
    EXPECT_NE(report().find("first line"), std::string::npos);
}

// The walk goes on while its lines wait in the queue; a line the report writer is given
// directly, and its footer, come after every line held back.
TEST_F(EntryLineFixture, AWalksLineWaitsInTheQueueAndTheWritersOwnLinesComeAfterIt)
{
    hold();
    writeEntryLine(run, ReportKind::PlainLine, "held one", true);
    writeEntryLine(run, ReportKind::PlainLine, "held two", true);
    EXPECT_EQ(queue.held(), 2U);
    EXPECT_EQ(report().find("held one"), std::string::npos);

    WriteReportEntry(run, ReportKind::PlainLine, "written directly", true);
    EXPECT_EQ(queue.held(), 0U);
    writeEntryLine(run, ReportKind::PlainLine, "held three", true);
    WriteReportFooter(run, true);

    const std::string text = report();
    const std::size_t one = text.find("held one");
    const std::size_t two = text.find("held two");
    const std::size_t direct = text.find("written directly");
    const std::size_t three = text.find("held three");
    ASSERT_NE(three, std::string::npos);
    EXPECT_LT(one, two);
    EXPECT_LT(two, direct);
    EXPECT_LT(direct, three);
    EXPECT_EQ(run.ErrorLines.errors, 0);
}

} // namespace
} // namespace tarn
