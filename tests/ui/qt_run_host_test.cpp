// The program's host during a run: how often the window gets its turn, and that a Stop is seen
// at the next entry whether or not the window had its turn.
#include "ui/qt_run_host.h"

#include "run/run_mirror_job.h"
#include "support/job_fixture.h"
#include "support/memory_settings.h"
#include "support/scoped_env.h"
#include "ui/process_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPushButton>

#include <gmock/gmock.h>

#include <csignal>
#include <string>
#include <vector>

namespace tarn::test {
namespace {

class ManualClock final : public MillisecondClock {
public:
    std::int64_t nowMilliseconds() override { return now; }
    std::int64_t now = 1'000;
};

class OkPresenter final : public MessagePresenter {
public:
    MessageAnswer present(const Message& message) override
    {
        texts.push_back(message.text);
        return MessageAnswer::Ok;
    }
    std::vector<std::string> texts;
};

// Counts the events posted to it that the event loop delivered.
class Counter final : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        ++delivered;
        return true;
    }
    int delivered = 0;
};

TEST(QtRunHostPace, PendingEventsRunOncePerFifteenMillisecondsOfTheClock)
{
    MemorySettings settings;
    OkPresenter presenter;
    QtRunHost host(settings, presenter);
    ManualClock clock;
    host.setEventClock(clock);
    Counter counter;
    int yields = 0;
    host.onInterruptCheck = [&yields] { ++yields; };

    // A thousand entries while the clock stands still: the events run at the first yield only.
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    host.processEvents();
    EXPECT_EQ(counter.delivered, 1);
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    for (int entry = 0; entry < 1000; ++entry)
        host.processEvents();
    EXPECT_EQ(counter.delivered, 1);
    // Every yield still looks for an interrupt.
    EXPECT_EQ(yields, 1001);

    // 14 ms later they still wait; at 15 ms they run, and once only.
    clock.now += 14;
    host.processEvents();
    EXPECT_EQ(counter.delivered, 1);
    clock.now += 1;
    host.processEvents();
    EXPECT_EQ(counter.delivered, 2);
    QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
    host.processEvents();
    EXPECT_EQ(counter.delivered, 2);
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
    int paints = 0;
};

TEST(QtRunHostPace, WithoutADisplayTheProgressWindowPaintsNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    MemorySettings settings;
    OkPresenter presenter;
    QtRunHost host(settings, presenter);
    ManualClock clock;
    host.setEventClock(clock);
    host.showProgressWindow();
    ASSERT_NE(host.progressWindow(), nullptr);
    EXPECT_TRUE(host.progressWindow()->isVisible());   // shown, as far as the run can tell
    PaintCounter counter;
    host.progressWindow()->ProgressBar1->installEventFilter(&counter);
    host.progressWindow()->Label6->installEventFilter(&counter);
    for (int entry = 1; entry <= 100; ++entry) {
        host.setProgressBar(entry, 100);
        host.setEstimate(std::to_string(entry) + " s");
        clock.now += 20;
        host.processEvents();
    }
    EXPECT_EQ(host.progressWindow()->ProgressBar1->value(), 100);
    EXPECT_EQ(counter.paints, 0);
    host.unloadProgressWindow();
}

// The desktop's opener, a script in a folder put first in the PATH, that ends with the status.
struct OpenerCase {
    const char* name;
    const char* exit;
    bool opened;
};

class QtRunHostOpener : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(QtRunHostOpener, AnOpenerThatEndsWithAFailureIsNoOpening)
{
    TempDir dir;
    writeFile(dir / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.out\"\nexit " + std::string(GetParam().exit) + "\n",
              1'700'000'000, 0755);
    const ScopedEnv path("PATH", (dir.path() + ":/usr/bin:/bin").c_str());
    MemorySettings settings;
    OkPresenter presenter;
    QtRunHost host(settings, presenter);
    EXPECT_EQ(host.openWithAssociatedProgram(dir / "simulate.csv"), GetParam().opened);
    EXPECT_EQ(readFile(dir / "xdg-open.out"), dir / "simulate.csv");
    // The editor for the report is watched the same way.
    EXPECT_EQ(host.startProgram(dir / "xdg-open", {dir / "report.twr"}, dir.path()), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(Table, QtRunHostOpener,
                         ::testing::Values(OpenerCase{"HandedOver", "0", true},
                                           OpenerCase{"NoProgramForTheFile", "3", false}),
                         [](const ::testing::TestParamInfo<OpenerCase>& param) { return std::string(param.param.name); });

TEST(QtRunHostOpenerMissing, NoOpenerIsNoOpening)
{
    TempDir dir;
    const ScopedEnv path("PATH", dir.path().c_str());
    MemorySettings settings;
    OkPresenter presenter;
    QtRunHost host(settings, presenter);
    EXPECT_FALSE(host.openWithAssociatedProgram(dir / "simulate.csv"));
}

// How the Stop reaches the run while the walk copies the third master file.
enum class StopWay {
    Flag,            // the button's click already delivered: the flag is set
    Interrupt,       // a signal arrived: the program's interrupt check sets the flag
    QueuedClick,     // the click waits in the event queue, and the interval has passed
};

struct StopCase {
    const char* name;
    StopWay way;
};

class QtRunHostStop : public JobFixture, public testing::WithParamInterface<StopCase> {
protected:
    QtRunHostStop()
    {
        for (int i = 0; i < 8; ++i)
            writeFile(master + "/f" + std::to_string(i), "x");
        setUpLikeTheFixture(runProgram);
        run.conditions = job.conditions;
        run.conditions.MirrorMode = JobMode::Mirroring;
        qtHost.setEventClock(eventClock);
        qtHost.setStopFlag(&runProgram.StopRequested);
        qtHost.onInterruptCheck = [this] {
            if (interrupted != 0)
                runProgram.StopRequested = true;
        };
    }

    MemorySettings settings;
    OkPresenter presenter;
    QtRunHost qtHost{settings, presenter};
    ManualClock eventClock;
    Program runProgram{fs, qtHost, clock};
    Job run;
    volatile std::sig_atomic_t interrupted = 0;
};

TEST_P(QtRunHostStop, AStopBetweenTwoEntriesEndsTheWalkAtTheNextEntry)
{
    std::vector<std::string> copied;
    fs.beforeCall = [&](FsOperation operation, const std::string& path) {
        if (operation != FsOperation::CopyFile || path.rfind(master, 0) != 0)
            return;
        copied.push_back(path);
        if (copied.size() != 3)
            return;
        // The clock has stood still since the survey: the window has had no turn since.
        switch (GetParam().way) {
        case StopWay::Flag:
            qtHost.progressWindow()->Command1->click();
            break;
        case StopWay::Interrupt:
            interrupted = 1;
            break;
        case StopWay::QueuedClick:
            QMetaObject::invokeMethod(qtHost.progressWindow()->Command1, "click", Qt::QueuedConnection);
            eventClock.now += EventPace::kIntervalMilliseconds;
            break;
        }
    };

    const RunOutcome outcome = RunMirrorJob(runProgram, run, master, backup, 1);

    EXPECT_EQ(outcome.end, RunEnd::Stopped);
    EXPECT_EQ(copied.size(), 3U);
    EXPECT_EQ(describeTree(backup).size(), 3U);
    EXPECT_THAT(reportLines(), testing::Contains(testing::StartsWith("Stopped in the working : ")));
}

INSTANTIATE_TEST_SUITE_P(Ways, QtRunHostStop,
                         testing::Values(StopCase{"Flag", StopWay::Flag},
                                         StopCase{"Interrupt", StopWay::Interrupt},
                                         StopCase{"QueuedClick", StopWay::QueuedClick}),
                         [](const testing::TestParamInfo<StopCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tarn::test
