/*
 * Writes the simulation listing as comma-separated text into the file held in run.ReportFileNo.
 * The header opens the file and fills in its first block, each later call appends one row, and the
 * footer closes it. The RunOutputFile wrapper is made anew for each step, while the open file
 * itself stays in the run. Once EndRequested is set, the three public writers do nothing.
 */
#include "simulation/simulation_listing.h"

#include "core/date_time.h"
#include "core/run.h"
#include "report/report_lines.h"
#include "report/run_output_file.h"
#include "simulation/simulation_class.h"

#include <utility>

namespace tarn {

namespace {

// listingRow has to produce its ten fields in this order.
constexpr std::string_view kColumns =
    "属性,FileName,DirFrom,TimeFrom,SizeFrom,AttrFrom,DirTo,TimeTo,SizeTo,AttrTo";

// The listing in the run's open-file slot.
RunOutputFile listing(Run& run)
{
    return RunOutputFile(run, "Simulate File Error Code : ");
}

void listingFailure(Run& run, const SystemError& error)
{
    listing(run).failed(error);
}

// Empties (or creates) the listing, then holds it open for appending, so that the listing is only
// ever appended to while the run writes it. The hold is taken first: a listing that another run is
// writing is refused (32) before anything of it is replaced.
void openListing(Run& run)
{
    const std::string& path = run.program.SimulationFile;
    Result<std::unique_ptr<OutputFile>> earlier = run.program.fs.openAppendExclusive(path);
    if (!earlier.ok()) {
        listingFailure(run, earlier.error());
        return;
    }
    const Status emptied = run.program.fs.replaceTextFile(path, {});
    // The file that stays in use is opened after the emptying, and the earlier hold is given up
    // only after this attempt, whether or not it succeeded. A failed emptying is passed on as a
    // failed open, so one branch below reports both.
    Result<std::unique_ptr<OutputFile>> opened =
        emptied.ok() ? run.program.fs.openAppendExclusive(path)
                     : Result<std::unique_ptr<OutputFile>>(emptied.error());
    // Only held, never written: closing the earlier file cannot lose anything.
    (void)earlier.value()->close();
    if (opened.ok())
        run.ReportFileNo = std::move(opened.value());
    else
        listingFailure(run, opened.error());
}

void headerSteps(Run& run, const std::string& folderFrom, const std::string& folderTo)
{
    RunOutputFile file = listing(run);
    // Should the header be asked for again, it goes into the listing already open.
    if (!file.isOpen())
        openListing(run);
    // The second test sees the result of openListing because the wrapper looks at the run's slot,
    // which openListing fills. After a failed opening no header line is written.
    if (!file.isOpen())
        return;

    file.writeLine(simulationTitleLine(run));
    // A false result ends the header here, so the conditions, legend and column line do not
    // follow.
    if (!file.writeFoldersLine(folderFrom, folderTo))
        return;
    for (std::string& line : conditionLines(run.job.conditions, run.program.ExitAfterRun))
        file.writeLine(std::move(line));

    file.writeLine("");
    file.writeLine("＜属性説明＞");
    file.writeLine("属性,意味");
    for (const SimulationClass value : kSimulationClasses)
        file.writeLine(std::string(legendLine(value)));
    file.writeLine("");
    file.writeLine(startTimeLine(run));
    file.writeLine(reportRule());
    file.writeLine(std::string(kColumns));
}

void footerSteps(Run& run)
{
    RunOutputFile file = listing(run);
    file.writeLine(reportRule());
    file.writeLine(finishLine(run));
    file.writeLine("");
    file.writeLine("");
    file.close();
}

bool needsQuotes(std::string_view text)
{
    return text.find_first_of(",\"\r\n") != std::string_view::npos;
}

} // namespace

std::string csvField(std::string_view text)
{
    if (!needsQuotes(text))
        return std::string(text);
    // For example, a"b,c becomes "a""b,c": the inner quote is doubled, the comma stays, and the
    // whole is enclosed.
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string simulationTitleLine(const Run& run)
{
    return titleLine(run, "** File Mirroring Simulate **");
}

std::string listingRow(const Run& run, SimulationClass value, std::string_view name,
                       const std::string& folderFrom, const std::string& folderTo,
                       const FileInfo& master, const FileInfo& backup)
{
    const auto sideFields = [&run](const FileInfo& info) {
        return generalDateTimeText(info.Modified, run.program.formats) + "," +
               std::to_string(info.Size) + "," + std::to_string(info.Attributes);
    };
    std::string row = " " + std::to_string(classNumber(value)) + ",";
    row += csvField(name) + "," + csvField(folderFrom) + ",";
    // The side that has no entry still takes up its three fields, as two commas with nothing
    // around them. A Backup Only row for x in /m and /b thus starts " 6,x,/m,,,,/b," and the
    // backup's time, size and attributes stay in columns eight to ten.
    row += value == SimulationClass::BackupOnly ? std::string(",,") : sideFields(master);
    row += "," + csvField(folderTo) + ",";
    row += value == SimulationClass::SourceOnly ? std::string(",,") : sideFields(backup);
    return row;
}

void WriteSimulationListingHeader(Run& run, const std::string& folderFrom,
                                  const std::string& folderTo)
{
    if (!run.program.EndRequested)
        headerSteps(run, folderFrom, folderTo);
}

void WriteSimulationListingFooter(Run& run)
{
    if (!run.program.EndRequested)
        footerSteps(run);
}

void WriteSimulationListing(Run& run, SimulationClass value, const std::string& folderFrom,
                            const std::string& folderTo, std::string_view name)
{
    if (run.program.EndRequested)
        return;
    listing(run).writeLine(
        listingRow(run, value, name, folderFrom, folderTo, run.MasterInfo, run.BackupInfo));
}

} // namespace tarn
