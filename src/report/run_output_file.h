#pragma once

#include <string>
#include <string_view>

namespace tarn {

struct Run;
struct SystemError;

// The run's open output file (Run::ReportFileNo), the report or the simulation listing: how
// its lines are written, how a failure of it is handled and how the run ends when the user says
// so. The two writers differ only in the line a failure writes into the open file.
class RunOutputFile {
public:
    // How the names in a line reach the file. The report escapes what could break its lines
    // (visibleReportText); the listing quotes its fields itself.
    enum class Names {
        AsGiven,
        ControlsEscaped,
    };

    // `errorPrefix` begins the line of a failure while the file is open
    // ("Report File Error Code : ").
    RunOutputFile(Run& run, std::string_view errorPrefix, Names names = Names::AsGiven)
        : m_run(run), m_errorPrefix(errorPrefix), m_names(names)
    {
    }

    [[nodiscard]] bool isOpen() const;

    // One step of the writer failed. While the file is open the failure goes into it as a line of
    // its own; otherwise the user decides whether the run goes on without it. Nothing once the
    // program is ending.
    void failed(const SystemError& error);

    // Writes one whole line (its line end added) with a single write, so that a line is never
    // torn. Every line of the file passes here, so this is where names are escaped. With no file open (the user chose to go on without one) the line has nowhere to go
    // and is dropped.
    void writeLine(std::string line);

    // Writes "Mirroring from [label]<from> to [label]<to> on <short date>". False when a volume
    // label could not be read: the user has been told and the program is then ending.
    bool writeFoldersLine(const std::string& folderFrom, const std::string& folderTo);

    // Closes the file at the end of its block. The file counts as closed from here on, so a
    // failed close (a delayed write that did not fit on the disk) is put to the user rather than
    // into the file it concerns.
    void close();

    // Ends the program in order: the run takes no further step and writes nothing more.
    void endRun();

private:
    bool appendFolder(const std::string& folder, std::string& line);

    Run& m_run;
    std::string_view m_errorPrefix;
    Names m_names;
};

} // namespace tarn
