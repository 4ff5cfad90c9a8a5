#pragma once

namespace tarn {

// The kinds of the report's event lines, in the order of their labels.
enum class ReportKind {
    RemoveDirectory,
    DeleteFile,
    MakeDirectory,
    NewFile,
    UpDateFile,
    AllFiles,
    Attribute,
    Skipped,
    DiskFull,
    Error,
    Size,
    ScanError,
    CopyDirectory,
    PlainLine,   // the text alone, its own label included
};

} // namespace tarn
