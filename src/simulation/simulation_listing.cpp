#include "simulation/simulation_listing.h"

#include "core/date_time.h"
#include "core/job.h"
#include "report/report_lines.h"
#include "report/run_output_file.h"
#include "simulation/simulation_class.h"

#include <utility>

namespace tarn {

namespace {

constexpr std::string_view kColumns =
    "属性,FileName,DirFrom,TimeFrom,SizeFrom,AttrFrom,DirTo,TimeTo,SizeTo,AttrTo";

// The listing in the run's open-file slot.
RunOutputFile listing(Job& job)
{
    return RunOutputFile(job, "Simulate File Error Code : ");
}

void listingFailure(Job& job, const SystemError& error)
{
    listing(job).failed(error);
}

// Empties (or creates) the listing, then holds it open for appending, so that the listing is only
// ever appended to while the run writes it. The hold is taken first: a listing that another run is
// writing is refused (32) before anything of it is replaced.
void openListing(Job& job)
{
    const std::string& path = job.state.SimulationFile;
    Result<std::unique_ptr<OutputFile>> earlier = job.fs.openAppendExclusive(path);
    if (!earlier.ok()) {
        listingFailure(job, earlier.error());
        return;
    }
    const Status emptied = job.fs.replaceTextFile(path, {});
    Result<std::unique_ptr<OutputFile>> opened =
        emptied.ok() ? job.fs.openAppendExclusive(path) : Result<std::unique_ptr<OutputFile>>(emptied.error());
    // Only held, never written: closing the earlier file cannot lose anything.
    (void)earlier.value()->close();
    if (opened.ok())
        job.state.ReportFileNo = std::move(opened.value());
    else
        listingFailure(job, opened.error());
}

void headerSteps(Job& job, const std::string& folderFrom, const std::string& folderTo)
{
    RunOutputFile file = listing(job);
    // Should the header be asked for again, it goes into the listing already open.
    if (!file.isOpen())
        openListing(job);
    if (!file.isOpen())
        return;

    file.writeLine(simulationTitleLine(job));
    if (!file.writeFoldersLine(folderFrom, folderTo))
        return;
    for (std::string& line : conditionLines(job.conditions))
        file.writeLine(std::move(line));

    file.writeLine("");
    file.writeLine("＜属性説明＞");
    file.writeLine("属性,意味");
    for (const SimulationClass value : kSimulationClasses)
        file.writeLine(std::string(legendLine(value)));
    file.writeLine("");
    file.writeLine(startTimeLine(job.state, job.formats));
    file.writeLine(reportRule());
    file.writeLine(std::string(kColumns));
}

void footerSteps(Job& job)
{
    RunOutputFile file = listing(job);
    file.writeLine(reportRule());
    file.writeLine(finishLine(job.state, job.formats));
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
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string simulationTitleLine(const Job& job)
{
    return titleLine(job, "** File Mirroring Simulate **");
}

std::string listingRow(const Job& job, SimulationClass value, std::string_view name,
                       const std::string& folderFrom, const std::string& folderTo,
                       const FileInfo& master, const FileInfo& backup)
{
    const auto sideFields = [&job](const FileInfo& info) {
        return generalDateTimeText(info.Modified, job.formats) + "," + std::to_string(info.Size)
               + "," + std::to_string(info.Attributes);
    };
    std::string row = " " + std::to_string(classNumber(value)) + ",";
    row += csvField(name) + "," + csvField(folderFrom) + ",";
    row += value == SimulationClass::BackupOnly ? std::string(",,") : sideFields(master);
    row += "," + csvField(folderTo) + ",";
    row += value == SimulationClass::SourceOnly ? std::string(",,") : sideFields(backup);
    return row;
}

void WriteSimulationListingHeader(Job& job, const std::string& folderFrom, const std::string& folderTo)
{
    if (!job.state.EndRequested)
        headerSteps(job, folderFrom, folderTo);
}

void WriteSimulationListingFooter(Job& job)
{
    if (!job.state.EndRequested)
        footerSteps(job);
}

void WriteSimulationListing(Job& job, SimulationClass value, const std::string& folderFrom,
                            const std::string& folderTo, std::string_view name)
{
    if (job.state.EndRequested)
        return;
    listing(job).writeLine(listingRow(job, value, name, folderFrom, folderTo, job.state.MasterInfo,
                                      job.state.BackupInfo));
}

} // namespace tarn
